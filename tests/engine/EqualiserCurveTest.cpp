#include "EqualiserCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

namespace
{
    constexpr float sentinel = -123.0f;
    constexpr int guardEntries = 8;

    // A working point as the processor builds it from the parameters: y flipped so larger is louder.
    EQpoint fromParameters (float eqX, float eqY)
    {
        return { eqX, 1.0f - eqY, false };
    }

    // The gain the table holds where the curve value is exactly v (no clamping needed).
    float exactGain (float eqGainDb, float v)
    {
        return std::pow (10.0f, (eqGainDb * 0.1f) * (v - 0.5f));
    }

    // Sorts the points, fills a sentinel-filled table of numBins entries plus a guard band, and
    // checks that the guard band past the end was never touched.
    struct FilledTable
    {
        FilledTable (std::vector<EQpoint> pointsToUse, int numBinsToUse, float eqGainDbToUse)
            : points (std::move (pointsToUse)), numBins (numBinsToUse), eqGainDb (eqGainDbToUse)
        {
            for (auto& p : points)
                order.push_back (&p);

            sortEqualiserPoints (order.data(), (int) order.size());
            sorted.assign (order.begin(), order.end());

            table.assign ((size_t) (numBins + guardEntries), sentinel);
            written = fillEqualiserGainTable (sorted.data(), (int) sorted.size(), eqGainDb,
                                              table.data(), numBins);

            for (int i = numBins; i < numBins + guardEntries; ++i)
                EXPECT_EQ (table[(size_t) i], sentinel) << "wrote past the table at " << i;
        }

        FilledTable (const FilledTable&) = delete;   // order and sorted point into points
        FilledTable& operator= (const FilledTable&) = delete;

        float operator[] (int i) const { return table[(size_t) i]; }

        // Double-precision model of the curve on segment s (1-based, from sorted[s-1] to sorted[s]).
        double reference (int s, double x) const
        {
            const int n = (int) sorted.size();
            const double x0 = sorted[(size_t) s - 1]->x, x1 = sorted[(size_t) s]->x;
            const double p0 = sorted[(size_t) std::max (s - 2, 0)]->y;
            const double p1 = sorted[(size_t) s - 1]->y;
            const double p2 = sorted[(size_t) s]->y;
            const double p3 = sorted[(size_t) std::min (s + 1, n - 1)]->y;
            const double t = (x - x0) / (x1 - x0);

            const double v = 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t + (3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t);
            const double u = std::clamp (v, 0.0, 1.0) - 0.5;
            return std::pow (10.0, eqGainDb * 0.1 * u);
        }

        std::vector<EQpoint> points;
        std::vector<EQpoint*> order;
        std::vector<const EQpoint*> sorted;
        std::vector<float> table;
        int numBins;
        float eqGainDb;
        int written = 0;
    };

    void expectNear (double actual, double expected, double relativeTolerance, int entry)
    {
        EXPECT_NEAR (actual, expected, std::abs (expected) * relativeTolerance) << "entry " << entry;
    }
}   // namespace

//==============================================================================
TEST (EqualiserCurve, DefaultPointsGiveUnityEverywhere)
{
    for (int numBins : { 1024, 2048, 4096 })
    {
        for (float eqGainDb : { 2.0f, 12.0f, 24.0f })
        {
            FilledTable t ({ fromParameters (0.0f, 0.5f), fromParameters (1.0f, 0.5f) }, numBins, eqGainDb);

            EXPECT_EQ (t.written, numBins);

            for (int i = 0; i < numBins; ++i)
                ASSERT_EQ (t[i], 1.0f) << "B " << numBins << ", G " << eqGainDb << ", entry " << i;
        }
    }
}

TEST (EqualiserCurve, TopAndBottomGiveFullDepthAndOvershootIsClamped)
{
    // Two neighbours at the top and two at the bottom: the spline bulges above the top between
    // the first pair and below the bottom between the second, and must be clamped there.
    for (float eqGainDb : { 2.0f, 12.0f, 24.0f })
    {
        FilledTable t ({ fromParameters (0.0f, 0.5f), fromParameters (0.25f, 0.0f), fromParameters (0.5f, 0.0f),
                         fromParameters (0.75f, 1.0f), fromParameters (1.0f, 1.0f) },
                       1024, eqGainDb);

        const float boost = std::pow (10.0f, (eqGainDb * 0.1f) * 0.5f);
        const float cut = std::pow (10.0f, (eqGainDb * 0.1f) * -0.5f);
        SCOPED_TRACE (eqGainDb);

        EXPECT_NEAR (boost, std::pow (10.0, eqGainDb / 20.0), 1e-5 * boost);   // +G dB as amplitude
        EXPECT_NEAR (cut, std::pow (10.0, -eqGainDb / 20.0), 1e-5 * cut);      // -G dB
        EXPECT_EQ (t.written, 1024);
        EXPECT_EQ (t[0], 1.0f);   // eqY 0.5 is 0 dB

        // Segments (0.25, 0.5) and (0.5, 0.75) start at entries 257 and 514; all between is at
        // or over the top.
        for (int i = 257; i <= 514; ++i)
            ASSERT_EQ (t[i], boost) << "entry " << i;

        // Segment (0.75, 1) starts at entry 771 and dips below the bottom until the table is full.
        for (int i = 771; i < 1024; ++i)
            ASSERT_EQ (t[i], cut) << "entry " << i;

        for (int i = 0; i < 1024; ++i)
            ASSERT_TRUE (t[i] >= cut && t[i] <= boost) << "entry " << i;
    }
}

TEST (EqualiserCurve, ThreePointsSampleTheJoinTwiceAndDropTheEnd)
{
    const float eqGainDb = 24.0f;
    FilledTable t ({ { 0.0f, 0.2f, false }, { 0.5f, 0.9f, false }, { 1.0f, 0.4f, false } }, 1024, eqGainDb);

    EXPECT_EQ (t.written, 1024);

    // First segment: entries 0..512 at x = 0 .. 0.5.
    for (int m = 0; m <= 512; ++m)
        expectNear (t[m], t.reference (1, m / 1024.0), 2e-5, m);

    // Second segment: starts again at x = 0.5 in entry 513 and ends at x = 0.998046875.
    for (int m = 513; m < 1024; ++m)
        expectNear (t[m], t.reference (2, 0.5 + (m - 513) / 1024.0), 2e-5, m);

    EXPECT_EQ (t[513], exactGain (eqGainDb, 0.9f));

    // The last entry is told apart from the curve at x = 1023 / 1024 by the tolerance above.
    ASSERT_GT (std::abs (t.reference (2, 0.998046875) - t.reference (2, 1023.0 / 1024.0)),
               10 * 2e-5 * t.reference (2, 0.998046875));
    expectNear (t[1023], t.reference (2, 0.998046875), 2e-5, 1023);
}

TEST (EqualiserCurve, PointsNotSpanningTheAxisFillOnlyTheirRange)
{
    const float eqGainDb = 12.0f;
    FilledTable t ({ { 0.25f, 0.8f, false }, { 0.75f, 0.3f, false } }, 1024, eqGainDb);

    // x runs 0.25 .. 0.75 in 1/1024 steps: 513 entries from entry 0.
    EXPECT_EQ (t.written, 513);
    EXPECT_EQ (t[0], exactGain (eqGainDb, 0.8f));
    expectNear (t[256], t.reference (1, 0.5), 2e-5, 256);
    expectNear (t[512], t.reference (1, 0.75), 2e-5, 512);

    for (int i = 513; i < 1024; ++i)
        ASSERT_EQ (t[i], sentinel) << "entry " << i;
}

TEST (EqualiserCurve, FewerThanTwoPointsWriteNothing)
{
    for (int count : { 0, 1 })
    {
        std::vector<EQpoint> points (1, EQpoint { 0.5f, 1.0f, false });
        points.resize ((size_t) count);
        FilledTable t (points, 1024, 12.0f);

        EXPECT_EQ (t.written, 0);
        EXPECT_EQ (std::count (t.table.begin(), t.table.end(), sentinel), 1024 + guardEntries);
    }
}

TEST (EqualiserCurve, EqualXKeepsIndexOrderAndZeroLengthSegmentWritesOneEntry)
{
    // Given out of order; A (index 1) and B (index 3) share x = 0.5.
    const float eqGainDb = 12.0f;
    FilledTable t ({ { 1.0f, 0.5f, false }, { 0.5f, 0.9f, false }, { 0.0f, 0.5f, false }, { 0.5f, 0.1f, true } },
                   1024, eqGainDb);

    ASSERT_EQ (t.sorted[1], &t.points[1]);
    ASSERT_EQ (t.sorted[2], &t.points[3]);
    EXPECT_EQ (t.written, 1024);

    // 0 .. 0.5 fills entries 0..512; the zero-length segment A -> B writes only entry 513, at A;
    // B -> 1 starts at entry 514, at B.
    EXPECT_EQ (t[513], exactGain (eqGainDb, 0.9f));
    EXPECT_EQ (t[514], exactGain (eqGainDb, 0.1f));
    expectNear (t[1023], t.reference (3, 0.5 + 509.0 / 1024.0), 2e-5, 1023);
}

//==============================================================================
TEST (EqualiserPointOrder, ComparatorLooksAtXOnly)
{
    struct Case
    {
        EQpoint a, b;
        int expected;
    };

    const Case cases[] = {
        { { 0.1f, 0.9f, false }, { 0.2f, 0.1f, false }, -1 },
        { { 0.2f, 0.1f, false }, { 0.1f, 0.9f, true }, 1 },
        { { 0.3f, 0.0f, true }, { 0.3f, 1.0f, false }, 0 },
        { { -0.0f, 0.5f, false }, { 0.0f, 0.5f, false }, 0 },
        { { 0.0f, 0.5f, false }, { 1.0f, 0.5f, false }, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FloatElementComparator::compareElements (&c.a, &c.b), c.expected)
            << c.a.x << " vs " << c.b.x;
}

TEST (EqualiserPointOrder, SortIsStableForAnyCountUpToSixteen)
{
    std::mt19937 rng (1234);
    const float xs[] = { 0.0f, 0.25f, 0.5f, 0.5f, 0.75f, 1.0f };
    std::uniform_int_distribution<int> pick (0, 5);

    for (int trial = 0; trial < 500; ++trial)
    {
        const int count = trial % 17;
        std::vector<EQpoint> points ((size_t) count);

        for (auto& p : points)
            p = { xs[pick (rng)], 0.5f, false };

        std::vector<EQpoint*> actual, expected;

        for (auto& p : points)
            actual.push_back (&p);

        expected = actual;
        std::stable_sort (expected.begin(), expected.end(),
                          [] (const EQpoint* a, const EQpoint* b) { return a->x < b->x; });

        sortEqualiserPoints (actual.data(), count);
        ASSERT_EQ (actual, expected) << "trial " << trial << ", count " << count;
    }
}

//==============================================================================
TEST (EqualiserBinPositions, KnownBinsAt44100)
{
    const int numBins = 1024;
    std::vector<float> positions (numBins + guardEntries, sentinel);
    fillEqualiserBinPositions (44100.0f / 2048.0f, positions.data(), numBins);

    struct Case
    {
        int bin;
        float expected;
        float tolerance;
    };

    const Case cases[] = {
        { 0, 0.0f, 0.0f },           // below 40 Hz
        { 1, 0.0f, 0.0f },           // 21.5 Hz
        { 2, 113.83f, 0.005f },      // 43.07 Hz
        { 100, 583.26f, 0.005f },    // 2153.3 Hz
        { 500, 875.45f, 0.005f },    // 10766.6 Hz
        { 930, 1022.82f, 0.005f },   // 20025.9 Hz
        { 1023, 1023.0f, 0.0f },     // above 20040 Hz
    };

    for (const auto& c : cases)
        EXPECT_NEAR (positions[(size_t) c.bin], c.expected, c.tolerance) << "bin " << c.bin;

    for (int i = numBins; i < numBins + guardEntries; ++i)
        EXPECT_EQ (positions[(size_t) i], sentinel);
}

TEST (EqualiserBinPositions, InvertTheFrequencyWarpAtEverySize)
{
    struct Case
    {
        float sampleRate;
        int windowSize;
    };

    const Case cases[] = { { 44100.0f, 2048 }, { 48000.0f, 4096 }, { 88200.0f, 4096 }, { 96000.0f, 8192 }, { 192000.0f, 8192 } };

    for (const auto& c : cases)
    {
        const int numBins = c.windowSize / 2;
        const float binWidth = c.sampleRate / (float) c.windowSize;
        const float lastPosition = (float) (numBins - 1);
        std::vector<float> positions ((size_t) numBins);
        fillEqualiserBinPositions (binWidth, positions.data(), numBins);

        SCOPED_TRACE (c.sampleRate);

        for (int k = 0; k < numBins; ++k)
        {
            const float position = positions[(size_t) k];
            const double frequency = k * (double) binWidth;

            ASSERT_TRUE (position >= 0.0f && position <= lastPosition) << "bin " << k;

            if (k > 0)
            {
                ASSERT_GE (position, positions[(size_t) k - 1]) << "bin " << k;
            }

            if (frequency <= 40.0)
            {
                ASSERT_EQ (position, 0.0f) << "bin " << k;
            }
            else if (frequency >= 20040.0)
            {
                ASSERT_EQ (position, lastPosition) << "bin " << k;
            }
            else
            {
                ASSERT_NEAR (eqXToFrequency (position / lastPosition), frequency, 1e-5 * frequency)
                    << "bin " << k;
            }
        }
    }
}

TEST (EqualiserAxis, XToFrequency)
{
    struct Case
    {
        float x;
        float hz;
    };

    const Case cases[] = { { 0.0f, 40.0f }, { 0.25f, 118.125f }, { 0.5f, 1290.0f }, { 1.0f, 20040.0f } };

    for (const auto& c : cases)
        EXPECT_EQ (eqXToFrequency (c.x), c.hz) << "x " << c.x;

    // 0.75^4 * 20000 + 40 = 6368.125 exactly in single precision as well.
    EXPECT_EQ (eqXToFrequency (0.75f), 6368.125f);
}
