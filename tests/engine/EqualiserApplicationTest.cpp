#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <thread>
#include <vector>

using namespace enginetest;

namespace
{
    /** Writes whole tables from two functions of the table index. */
    struct TableOwner : public SpecVocoderOwner
    {
        bool fillEqualiserTables (SpecVocoder& engine) override
        {
            for (int k = 0; k < engine.numBins; ++k)
            {
                engine.eqGainTable[k] = gainAt (k);
                engine.eqBinPosition[k] = positionAt (k);
            }

            return true;
        }

        std::function<float (int)> gainAt = [] (int) { return 1.0f; };
        std::function<float (int)> positionAt = [] (int) { return 0.0f; };
    };

    struct EqualiserFixture : public ::testing::Test
    {
        EqualiserFixture()
        {
            engine.audioProcessor = &owner;
            engine.Initialise (44100.0f);
            setNeutral (engine);
            std::fill (engine.onsetCounter, engine.onsetCounter + b, 1);
        }

        /** Publishes the owner's current tables (as a re-initialisation does). */
        void rebuild()
        {
            engine.Initialise (44100.0f);
            std::fill (engine.onsetCounter, engine.onsetCounter + b, 1);
        }

        /** Resynthesises unit cosine magnitude in the given bins of the left channel. */
        void synthesise (std::initializer_list<int> bins)
        {
            std::fill (engine.magnitudeLeft, engine.magnitudeLeft + b, 0.0f);
            std::fill (engine.phasorLeft, engine.phasorLeft + n, 0.0f);

            for (const int k : bins)
            {
                engine.magnitudeLeft[k] = 1.0f;
                engine.phasorLeft[k] = 1.0f;
            }

            for (auto& v : engine.displaySpectra[engine.displayWriteIndex.load()])
                v = 0.0f;

            engine.Synthesis (engine.frameLeft, engine.phasorLeft, engine.magnitudeLeft, b);
        }

        /** The magnitude that bin 0 was rebuilt with (a lone cosine bin: frame[0] = m * outputScale). */
        float rebuiltBinZero()
        {
            synthesise ({ 0 });
            return engine.frameLeft[0] / engine.outputScale;
        }

        float displayPoint (int i) { return engine.displaySpectra[engine.displayWriteIndex.load()][i].load(); }

        TableOwner owner;
        SpecVocoder engine;
        const int n = 2048, b = 1024;
    };
}

TEST_F (EqualiserFixture, FactorInterpolatesTheGainTableAtTheBinsPosition)
{
    // Leave NaN in the published tables beyond entry B - 1: a read past the table's end would show.
    owner.gainAt = [] (int) { return std::numeric_limits<float>::quiet_NaN(); };
    engine.Initialise (96000.0f);

    owner.gainAt = [] (int i) { return (float) (i + 1); };

    struct Case
    {
        float position, fade, factor;
    };
    const Case cases[] = { { 0.0f, 1.0f, 1.0f },
                           { 5.25f, 1.0f, 6.25f },
                           { 1022.5f, 1.0f, 1023.5f },
                           { 1023.0f, 1.0f, 1024.0f },   // the last position takes the last entry
                           { 5.25f, 0.0f, 1.0f } };      // dry: no equaliser

    for (const auto c : cases)
    {
        owner.positionAt = [p = c.position] (int) { return p; };
        rebuild();
        engine.activeFade = c.fade;
        EXPECT_FLOAT_EQ (rebuiltBinZero(), c.factor) << c.position << " " << c.fade;
    }
}

TEST_F (EqualiserFixture, FlatTableIsExactlyUnity)
{
    owner.positionAt = [] (int k) { return (float) k * 0.37f; };
    rebuild();

    const std::vector<float> bass { 1.0f, 0.3f, 7.0f, 0.125f, 2.5f, 1.0e-3f, 3.0f, 1.0f, 9.0f, 0.7f, 1.5f };
    std::fill (engine.magnitudeLeft, engine.magnitudeLeft + b, 0.0f);
    std::copy (bass.begin(), bass.end(), engine.magnitudeLeft);
    engine.Synthesis (engine.frameLeft, engine.phasorLeft, engine.magnitudeLeft, b);

    float sum = 0.0f;

    for (const float m : bass)
        sum += m;

    EXPECT_EQ (engine.lowBandLevel, sum / (float) n);
}

// The band sums take the magnitudes after the equaliser, before the gain, and leave out the edges.
TEST_F (EqualiserFixture, BandLevelsSumTheBandsInteriors)
{
    ASSERT_EQ (engine.lowBandEnd, 11);
    ASSERT_EQ (engine.highBandStart, 510);
    ASSERT_EQ (engine.highBandEnd, 696);

    owner.gainAt = [] (int) { return 2.0f; };
    rebuild();
    engine.gain = 3.0f;

    struct Case
    {
        std::initializer_list<int> bins;
        float low, high;
    };
    const Case cases[] = { { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 11.0f, 0.0f },
                           { { 11, 200, 510, 696, 1000 }, 0.0f, 0.0f },
                           { { 511, 600, 695 }, 0.0f, 3.0f },
                           { { 10, 511 }, 1.0f, 1.0f } };

    for (const float fade : { 1.0f, 0.0f })
    {
        engine.activeFade = fade;
        const float eq = fade > 0.0f ? 2.0f : 1.0f;

        for (const auto& c : cases)
        {
            synthesise (c.bins);
            EXPECT_EQ (engine.lowBandLevel, eq * c.low / (float) n) << fade << " " << c.low;
            EXPECT_EQ (engine.highBandLevel, eq * c.high / ((float) n * 0.3f)) << fade << " " << c.high;
        }
    }
}

// Each display point weighs two neighbouring bins by its fractional bin position on the axis
// 40 + 20000 x^4 Hz: the ratio of the two weights gives the position back.
TEST_F (EqualiserFixture, DisplayPointsFollowTheWarpedAxis)
{
    struct Case
    {
        int point;
        double bin, tolerance;
        float fade;
    };
    const Case cases[] = { { 0, 1.858, 0.002, 1.0f }, { 128, 5.486, 0.002, 1.0f }, { 256, 59.9, 0.06, 1.0f }, { 384, 295.7, 0.06, 1.0f }, { 511, 923.4, 0.06, 1.0f }, { 128, 5.486, 0.002, 0.0f } };

    engine.gain = 2.0f;

    for (const auto c : cases)
    {
        // The rebuilt frame's scale: the gain counts only while processing.
        engine.activeFade = c.fade;
        const float s = (c.fade > 0.0f ? 2.0f : 1.0f) * engine.outputScale;

        const int j = (int) c.bin;
        synthesise ({ j });
        const double lower = displayPoint (c.point);
        synthesise ({ j + 1 });
        const double upper = displayPoint (c.point);

        const double fraction = std::sqrt (upper) / (std::sqrt (lower) + std::sqrt (upper));
        EXPECT_NEAR (j + fraction, c.bin, c.tolerance) << c.point;
        EXPECT_NEAR (std::sqrt (lower) + std::sqrt (upper), s, 1.0e-5 * s) << c.point;

        // Both halves of a bin count: a sine-phase bin shows the same as a cosine-phase one.
        std::fill (engine.magnitudeLeft, engine.magnitudeLeft + b, 0.0f);
        std::fill (engine.phasorLeft, engine.phasorLeft + n, 0.0f);
        engine.magnitudeLeft[j] = 1.0f;
        engine.phasorLeft[b + j] = 1.0f;

        for (auto& v : engine.displaySpectra[engine.displayWriteIndex.load()])
            v = 0.0f;

        engine.Synthesis (engine.frameLeft, engine.phasorLeft, engine.magnitudeLeft, b);
        EXPECT_FLOAT_EQ (displayPoint (c.point), (float) lower) << c.point;
    }
}

//==============================================================================
namespace
{
    std::vector<float> lastDisplay (const SpecVocoder& engine)
    {
        const auto& slot = engine.displaySpectra[(engine.displayWriteIndex.load() - 1) & 3];
        std::vector<float> values;

        for (const auto& v : slot)
            values.push_back (v.load());

        return values;
    }
}

TEST (DisplaySpectrum, MonoInputShowsTwiceOneChannel)
{
    const auto x = noise (4 * 2048 + 17, 31);
    const std::vector<float> silence (x.size(), 0.0f);

    SpecVocoder mono, single;

    for (auto* engine : { &mono, &single })
    {
        engine->Initialise (44100.0f);
        setNeutral (*engine);
    }

    process (mono, x, x);
    process (single, x, silence);

    const auto both = lastDisplay (mono);
    const auto one = lastDisplay (single);

    for (int i = 0; i < SpecVocoder::displaySize; ++i)
    {
        ASSERT_GT (one[(size_t) i], 0.0f) << i;
        ASSERT_NEAR (both[(size_t) i], 2.0f * one[(size_t) i], 1.0e-5f * one[(size_t) i]) << i;
    }
}

// Below about 39800 Hz the top points lie above the highest bin: they show nothing, and nothing is
// read past bin B - 1 of either half of a frame (the unused tail of the frames holds NaN here).
TEST (DisplaySpectrum, PointsAboveTheHighestBinStayEmpty)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (const float rate : { 22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        SpecVocoder engine;
        engine.Initialise (rate);
        setNeutral (engine);

        const int n = engine.windowSize;
        std::fill (engine.frameLeft + n, engine.frameLeft + SpecVocoder::maxWindowSize, nan);
        std::fill (engine.frameRight + n, engine.frameRight + SpecVocoder::maxWindowSize, nan);

        const auto x = noise (4 * n + 5, 32);
        process (engine, x, x);
        const auto display = lastDisplay (engine);
        const double nyquist = 0.5 * rate;   // the frequency of bin B

        for (int i = 0; i < SpecVocoder::displaySize; ++i)
        {
            const double x4 = std::pow (i / 512.0, 4.0);
            const bool aboveTopBin = 40.0 + 20000.0 * x4 >= nyquist;

            if (aboveTopBin)
                ASSERT_EQ (display[(size_t) i], 0.0f) << i;
            else
                ASSERT_GT (display[(size_t) i], 0.0f) << i;   // finite and positive: no NaN was read
        }

        EXPECT_TRUE (std::isfinite (engine.lowBandLevel));
        EXPECT_TRUE (std::isfinite (engine.highBandLevel));
    }
}

//==============================================================================
namespace
{
    /** Writes whole tables of one value per rebuild (gain = generation, position = generation mod B)
        and notes any two rebuilds that overlap. */
    struct GenerationOwner : public SpecVocoderOwner
    {
        bool fillEqualiserTables (SpecVocoder& engine) override
        {
            if (inside.fetch_add (1) != 0)
                overlapped = true;

            const int g = ++generation;

            for (int k = 0; k < engine.numBins; ++k)
            {
                engine.eqGainTable[k] = (float) g;
                engine.eqBinPosition[k] = (float) (g % engine.numBins);
            }

            inside.fetch_sub (1);
            return true;
        }

        std::atomic<int> generation { 0 }, inside { 0 };
        std::atomic<bool> overlapped { false };
    };

    /** True when the tables the audio thread reads come whole from one rebuild, and the last
        resynthesis (the right channel's, neutral otherwise) applied exactly that table's gain. */
    ::testing::AssertionResult publishedTablesAreWhole (const SpecVocoder& engine)
    {
        const int b = engine.numBins;
        const float* gain = engine.publishedGainTable();
        const float* position = engine.publishedBinPosition();
        const int g = (int) gain[0];

        for (int k = 0; k < b; ++k)
            if (gain[k] != gain[0] || position[k] != (float) (g % b))
                return ::testing::AssertionFailure() << "entry " << k << ": gain " << gain[k] << ", position "
                                                     << position[k] << " in a table of generation " << g;

        float low = 0.0f, high = 0.0f;

        for (int k = 0; k < engine.lowBandEnd; ++k)
            low += engine.magnitudeRight[k] * gain[0];

        for (int k = engine.highBandStart + 1; k < engine.highBandEnd; ++k)
            high += engine.magnitudeRight[k] * gain[0];

        if (engine.lowBandLevel != low / (float) engine.windowSize
            || engine.highBandLevel != high / ((float) engine.windowSize * 0.3f))
            return ::testing::AssertionFailure() << "the frame did not apply generation " << g;

        return ::testing::AssertionSuccess();
    }
}

// Two threads rebuild the tables while the audio thread runs frames (and is re-initialised now and
// then): every table a frame uses comes whole from one rebuild, rebuilds never overlap, and the
// last one reaches the audio thread. The writers run at most a few rebuilds ahead of the frames,
// and each frame waits until a table newer than the last one it used has been published, so that
// on any number of cores every frame takes a new table while the writers go on rebuilding.
TEST (EqualiserPublishing, FramesNeverSeeAHalfWrittenTable)
{
    GenerationOwner owner;
    SpecVocoder engine;
    engine.audioProcessor = &owner;
    engine.Initialise (44100.0f);
    setNeutral (engine);

    constexpr int frames = 400;
    constexpr int rebuildsPerFrame = 32;
    std::atomic<int> buildUpTo { 0 };

    // Joined also when an assertion leaves the test early.
    struct Writers
    {
        std::atomic<bool> stop { false };
        std::vector<std::thread> threads;

        void join()
        {
            stop = true;

            for (auto& t : threads)
                if (t.joinable())
                    t.join();
        }

        ~Writers() { join(); }
    } writers;

    for (int t = 0; t < 2; ++t)
        writers.threads.emplace_back ([&] {
            while (! writers.stop.load())
            {
                if (owner.generation.load() < buildUpTo.load())
                    engine.requestEqualiserRebuild();
                else
                    std::this_thread::yield();
            }
        });

    // Only a hang ends the wait: on a busy machine the writers are late, never stopped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    std::set<int> seen;
    int lastSeen = (int) engine.publishedGainTable()[0];

    for (int frame = 0; frame < frames; ++frame)
    {
        if (frame % 100 == 99)
            engine.Initialise (frame % 200 == 99 ? 48000.0f : 44100.0f);

        // Rebuilds are serialised and each publishes its table before the next begins: once two
        // have begun since the table last seen, a newer one is waiting for this frame.
        buildUpTo = std::max (buildUpTo.load(), lastSeen + 2);

        while (owner.generation.load() < lastSeen + 2)
        {
            ASSERT_TRUE (std::chrono::steady_clock::now() < deadline) << "the writers stopped rebuilding";
            std::this_thread::yield();
        }

        // The writers go on while the frame reads its table.
        buildUpTo = owner.generation.load() + rebuildsPerFrame;
        runSilentFrames (engine, 1);

        ASSERT_TRUE (publishedTablesAreWhole (engine)) << "frame " << frame + 1;
        lastSeen = (int) engine.publishedGainTable()[0];
        seen.insert (lastSeen);
    }

    writers.join();
    EXPECT_EQ (seen.size(), (size_t) frames) << "every frame takes the newest table";
    EXPECT_FALSE (owner.overlapped.load());

    runSilentFrames (engine, 1);
    EXPECT_TRUE (publishedTablesAreWhole (engine));
    EXPECT_EQ (engine.publishedGainTable()[0], (float) owner.generation.load());
}

namespace
{
    /** Builds tables of the value current when a rebuild starts; can hold one rebuild in the middle. */
    struct HoldingOwner : public SpecVocoderOwner
    {
        bool fillEqualiserTables (SpecVocoder& engine) override
        {
            ++calls;
            const float v = value.load();

            if (holdNext.exchange (false))
            {
                held = true;

                while (! release.load())
                    std::this_thread::yield();
            }

            std::fill (engine.eqGainTable, engine.eqGainTable + engine.numBins, v);
            return true;
        }

        std::atomic<float> value { 1.0f };
        std::atomic<bool> holdNext { false }, held { false }, release { false };
        std::atomic<int> calls { 0 };
    };
}

TEST (EqualiserPublishing, RequestDuringAnotherThreadsRebuildIsNotLost)
{
    HoldingOwner owner;
    SpecVocoder engine;
    engine.audioProcessor = &owner;
    engine.Initialise (44100.0f);
    setNeutral (engine);
    ASSERT_EQ (owner.calls.load(), 1);

    owner.holdNext = true;
    std::thread other ([&] { engine.requestEqualiserRebuild(); });

    while (! owner.held.load())
        std::this_thread::yield();

    // The other thread is inside a rebuild of value 1: this request returns at once without building.
    owner.value = 2.0f;
    engine.requestEqualiserRebuild();
    EXPECT_EQ (owner.calls.load(), 2);

    owner.release = true;
    other.join();

    EXPECT_EQ (owner.calls.load(), 3);
    runSilentFrames (engine, 1);
    EXPECT_EQ (engine.publishedGainTable()[0], 2.0f);
    EXPECT_EQ (engine.publishedGainTable()[engine.numBins - 1], 2.0f);
}
