/*
 * Tests the SpecVocoder engine through its public state and the enginetest helpers. One part
 * checks transparency: at neutral settings the processed output is the input delayed by exactly
 * window size + 1 samples. Other tests cover the sizes, band edges and window derived from the
 * sample rate in Initialise. They also check what re-initialising resets and what it keeps, and
 * the fade ramp, onset counters and display index advanced by Spectrum. A last group checks
 * recovery from a non-finite Shape target on both the per-sample Spectrum path and the block
 * process path. Most tests call Initialise, then setNeutral, then feed samples; the fields they
 * read are only meaningful in that order.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace enginetest;

namespace
{
    // One parameter set: the sample rate and whether the stereo input is a pair of sines or two
    // seeded noise signals.
    struct TransparencyCase
    {
        float rate;
        bool useSine;
    };

    class Transparency : public ::testing::TestWithParam<TransparencyCase>
    {};
}

// At neutral settings the processed path returns the input N + 1 samples later. The error comes from
// single-precision rounding in the two transforms and the magnitude/phasor split: the largest
// deviation measured 5e-7 .. 7.2e-7 of the signal's RMS at every rate; asserted at 3e-6.
TEST_P (Transparency, NeutralOutputIsInputDelayedByWindowPlusOne)
{
    const auto param = GetParam();
    SpecVocoder engine;
    engine.Initialise (param.rate);
    setNeutral (engine);

    // The window size depends on the rate, so the delay under test is N + 1 for the rate used,
    // e.g. 2049 at 44100 Hz.
    const int n = engine.windowSize;
    const int length = 6 * n;
    // The sines differ in frequency and level between channels, so a swap or a shared channel
    // would not pass.
    const auto left = param.useSine ? sine (length, 1000.3, param.rate) : noise (length, 1);
    const auto right = param.useSine ? sine (length, 2345.6, param.rate, 0.3f) : noise (length, 2);
    const auto out = process (engine, left, right);

    // From the very first sample: silence (to rounding) for N + 1 samples, then the input.
    const double errorLeft = maxDelayedError (out.left, left, n + 1) / rms (left);
    const double errorRight = maxDelayedError (out.right, right, n + 1) / rms (right);
    EXPECT_LT (errorLeft, 3.0e-6);
    EXPECT_LT (errorRight, 3.0e-6);

    // One sample off is far off: the delay is exactly N + 1.
    EXPECT_GT (maxDelayedError (out.left, left, n) / rms (left), 1.0e-2);
    EXPECT_GT (maxDelayedError (out.left, left, n + 2) / rms (left), 1.0e-2);
}

INSTANTIATE_TEST_SUITE_P (Rates, Transparency,
                          ::testing::Values (TransparencyCase { 44100.0f, false }, TransparencyCase { 44100.0f, true },
                                             TransparencyCase { 48000.0f, false }, TransparencyCase { 48000.0f, true },
                                             TransparencyCase { 96000.0f, false }, TransparencyCase { 96000.0f, true }));

TEST (SpecVocoderCore, FadeZeroGivesRingContentExactlyWindowSizeBack)
{
    SpecVocoder engine;
    engine.Initialise (44100.0f);
    setNeutral (engine);
    // With the fade at 0 the output comes straight from the ring, N samples back rather than N +
    // 1.
    engine.activeFade = 0.0f;

    const int n = engine.windowSize;
    auto left = noise (4 * n, 3);
    auto right = noise (4 * n, 4);
    left[(size_t) n] = 0.0f;   // shows the offsets alone
    right[(size_t) n] = 0.0f;
    const auto out = process (engine, left, right);

    // The first N output samples are exactly zero, before the ring holds any input.
    for (int t = 0; t < n; ++t)
    {
        ASSERT_EQ (out.left[(size_t) t], 0.0f);
        ASSERT_EQ (out.right[(size_t) t], 0.0f);
    }

    // Each later sample is the input N back with a constant offset of +1e-12 on the left and
    // −1e-12 on the right, compared exactly.
    for (int t = n; t < 4 * n; ++t)
    {
        ASSERT_EQ (out.left[(size_t) t], left[(size_t) (t - n)] + 1e-12f) << t;
        ASSERT_EQ (out.right[(size_t) t], right[(size_t) (t - n)] - 1e-12f) << t;
    }

    // Index 2N reads the zeroed input sample at N, so the offsets show with nothing added.
    EXPECT_EQ (out.left[(size_t) (2 * n)], 1e-12f);
    EXPECT_EQ (out.right[(size_t) (2 * n)], -1e-12f);
    EXPECT_EQ (engine.activeFade.load(), 0.0f);
}

TEST (SpecVocoderCore, FadeRampEndsExactlyAtItsEndAndClearsTheStep)
{
    struct Case
    {
        float from, step, end;
    };

    // Both ramp directions: 0 up to 1 and 1 down to 0, each over 1 / 1e-4 = 10000 samples.
    for (const auto c : { Case { 0.0f, 1.0e-4f, 1.0f }, Case { 1.0f, -1.0e-4f, 0.0f } })
    {
        SpecVocoder engine;
        engine.Initialise (44100.0f);
        setNeutral (engine);
        engine.activeFade = c.from;
        engine.activeFadeStep = c.step;

        float l, r, previous = c.from;
        int samples = 0;

        // The 20000-sample cap stops the loop if the step never clears.
        while (engine.activeFadeStep.load() != 0.0f && samples < 20000)
        {
            engine.Spectrum (0.0f, 0.0f, l, r);
            ++samples;
            const float fade = engine.activeFade.load();
            // The fade must move strictly toward its end on every sample; it can't stall or
            // overshoot and come back.
            ASSERT_TRUE (c.step > 0 ? fade > previous : fade < previous) << samples;
            previous = fade;
        }

        // Float accumulation of 1e-4 can end the ramp a few samples early or late, hence the
        // tolerance of 5.
        EXPECT_NEAR (samples, 10000, 5);
        EXPECT_EQ (engine.activeFade.load(), c.end);
        EXPECT_EQ (engine.activeFadeStep.load(), 0.0f);

        // Idle afterwards.
        engine.Spectrum (0.0f, 0.0f, l, r);
        EXPECT_EQ (engine.activeFade.load(), c.end);
    }
}

TEST (SpecVocoderCore, SizesFollowTheSampleRate)
{
    struct Case
    {
        float rate;
        int n;
    };
    // Windows are 2048 below 48 kHz, 4096 from 48 kHz to below 96 kHz and 8192 from 96 kHz; a NaN
    // rate gives 2048.
    const Case cases[] = { { 22050.0f, 2048 }, { 44100.0f, 2048 }, { 47999.0f, 2048 }, { 48000.0f, 4096 }, { 88200.0f, 4096 }, { 95999.0f, 4096 }, { 96000.0f, 8192 }, { 192000.0f, 8192 }, { std::numeric_limits<float>::quiet_NaN(), 2048 } };

    for (const auto c : cases)
    {
        SCOPED_TRACE (c.rate);
        SpecVocoder engine;
        engine.Initialise (c.rate);

        EXPECT_EQ (engine.windowSize, c.n);
        EXPECT_EQ (engine.numBins, c.n / 2);
        EXPECT_EQ (engine.hopSize, c.n / 4);
        EXPECT_EQ (engine.overlapLength, c.n - c.n / 4);
        EXPECT_EQ (engine.inputMask, 2 * c.n - 1);
        EXPECT_EQ (engine.outputMask, 2 * c.n - 1);
        EXPECT_EQ (engine.outputScale, 1.0f / (float) (2 * c.n));
        // Each window value is sqrt(0.5 − 0.5 cos(2πj/N)) in double precision rounded once to
        // float, and the checks compare exactly.
        EXPECT_EQ (engine.fht->fhtSize, c.n);
        // Square-root Hann, computed in double precision and rounded once.
        for (int j = 0; j < c.n; ++j)
            ASSERT_EQ (engine.analysisWindow[j], (float) std::sqrt (0.5 - 0.5 * std::cos (6.283185307179586 * j / c.n))) << j;

        // The ends of the sqrt-Hann curve are exact: 0 at j = 0 and 1 at j = N/2.
        EXPECT_EQ (engine.analysisWindow[0], 0.0f);
        EXPECT_EQ (engine.analysisWindow[c.n / 2], 1.0f);

        // Frames run even at a NaN rate; nothing reads outside the arrays.
        setNeutral (engine);
        runSilentFrames (engine, 3);
        EXPECT_EQ (engine.displayWriteIndex.load(), 3);
    }
}

TEST (SpecVocoderCore, BandEdgesAtTheUsualRates)
{
    struct Case
    {
        float rate;
        float binWidth;
        int low, highStart, highEnd;
    };
    // Bin width is rate / N: 44100 / 2048 = 21.533203 and 48000 / 4096 = 11.71875. 88200 and 96000
    // use twice the window, so they give the same widths and edges as 44100 and 48000.
    const Case cases[] = { { 44100.0f, 21.533203f, 11, 510, 696 }, { 48000.0f, 11.71875f, 20, 938, 1280 }, { 88200.0f, 21.533203f, 11, 510, 696 }, { 96000.0f, 11.71875f, 20, 938, 1280 } };

    for (const auto c : cases)
    {
        SpecVocoder engine;
        engine.Initialise (c.rate);
        EXPECT_FLOAT_EQ (engine.binWidth, c.binWidth);
        EXPECT_EQ (engine.lowBandEnd, c.low);
        EXPECT_EQ (engine.highBandStart, c.highStart);
        EXPECT_EQ (engine.highBandEnd, c.highEnd);
    }
}

// Initialise clears the rings, indices and counters, and sets the fade to 1 but leaves its step.
// The per-bin onset history survives.
TEST (SpecVocoderCore, ReinitialisingResetsRingsButKeepsOnsetHistory)
{
    SpecVocoder engine;
    engine.Initialise (44100.0f);
    setNeutral (engine);

    const int n = engine.windowSize;
    const int b = engine.numBins;
    const auto x = noise (3 * n + 100, 5);
    // Over three windows of noise the onset history and hop counter are filled with non-default
    // values before re-initialising.
    process (engine, x, x);

    const std::vector<float> sums (engine.previousSum, engine.previousSum + b);
    const std::vector<int32_t> counters (engine.onsetCounter, engine.onsetCounter + b);
    ASSERT_NE (engine.hopCounter, 0);
    engine.activeFade = 0.25f;
    engine.activeFadeStep = 0.5f;

    engine.Initialise (44100.0f);

    EXPECT_EQ (engine.inputWriteIndex, 0);
    EXPECT_EQ (engine.outputReadIndex, 0);
    EXPECT_EQ (engine.hopCounter, 0);
    EXPECT_EQ (engine.displayWriteIndex.load(), 0);
    // The fade is reset to 1 but the step stays at the 0.5 set before.
    EXPECT_EQ (engine.activeFade.load(), 1.0f);
    EXPECT_EQ (engine.activeFadeStep.load(), 0.5f);

    for (const float* ring : { engine.inputRingLeft, engine.inputRingRight, engine.outputRingLeft, engine.outputRingRight })
        EXPECT_TRUE (std::all_of (ring, ring + 2 * n, [] (float v) { return v == 0.0f; }));

    EXPECT_EQ (std::vector<float> (engine.previousSum, engine.previousSum + b), sums);
    EXPECT_EQ (std::vector<int32_t> (engine.onsetCounter, engine.onsetCounter + b), counters);
}

// Growing emulates a zero-filling resize: data within the old size survives (also across a shrink),
// everything beyond it is cleared again, except the gain table whose new entries are unity.
TEST (SpecVocoderCore, GrowingZeroFillsAndTheGainTableGrowsWithUnity)
{
    SpecVocoder engine;
    engine.Initialise (44100.0f);

    // Both the working gain table and the published one start at unity for the 1024 bins at 44100
    // Hz.
    EXPECT_TRUE (std::all_of (engine.eqGainTable, engine.eqGainTable + 1024, [] (float v) { return v == 1.0f; }));
    EXPECT_TRUE (std::all_of (engine.publishedGainTable(), engine.publishedGainTable() + 1024, [] (float v) { return v == 1.0f; }));

    // Fills 4096 entries of the per-bin arrays and 8192 of the per-sample ones, the sizes used at
    // 96000 Hz.
    const auto fillAll = [&engine] (float value) {
        std::fill (engine.eqGainTable, engine.eqGainTable + 4096, value);
        std::fill (engine.eqBinPosition, engine.eqBinPosition + 4096, value);
        std::fill (engine.previousSum, engine.previousSum + 4096, value);
        std::fill (engine.magnitudeLeft, engine.magnitudeLeft + 4096, value);
        std::fill (engine.onsetCounter, engine.onsetCounter + 4096, (int32_t) value);
        std::fill (engine.phasorRight, engine.phasorRight + 8192, value);
        std::fill (engine.frameLeft, engine.frameLeft + 8192, value);
    };

    // keptBins bins keep the filled value; beyond them the gain tables read 1 and everything else
    // 0. Per-sample arrays keep twice as many entries.
    const auto expectContent = [&engine] (int keptBins, float kept) {
        for (int k = 0; k < 4096; ++k)
        {
            const bool keeps = k < keptBins;
            ASSERT_EQ (engine.eqGainTable[k], keeps ? kept : 1.0f) << k;
            ASSERT_EQ (engine.publishedGainTable()[k], keeps ? kept : 1.0f) << k;
            ASSERT_EQ (engine.eqBinPosition[k], keeps ? kept : 0.0f) << k;
            ASSERT_EQ (engine.previousSum[k], keeps ? kept : 0.0f) << k;
            ASSERT_EQ (engine.magnitudeLeft[k], keeps ? kept : 0.0f) << k;
            ASSERT_EQ (engine.onsetCounter[k], keeps ? (int32_t) kept : 0) << k;
        }

        for (int j = 0; j < 8192; ++j)
        {
            const bool keeps = j < 2 * keptBins;
            ASSERT_EQ (engine.phasorRight[j], keeps ? kept : 0.0f) << j;
            ASSERT_EQ (engine.frameLeft[j], keeps ? kept : 0.0f) << j;
        }
    };

    // Growing from 1024 to 4096 bins keeps the first 1024 bins and 2048 samples filled with 3.
    fillAll (3.0f);
    engine.Initialise (96000.0f);
    expectContent (1024, 3.0f);

    fillAll (5.0f);
    engine.Initialise (44100.0f);   // shrinking keeps everything
    EXPECT_EQ (engine.previousSum[1023], 5.0f);
    EXPECT_EQ (engine.eqGainTable[1023], 5.0f);
    engine.Initialise (96000.0f);   // growing again clears what lay beyond the smaller size
    expectContent (1024, 5.0f);
}

// An onset counter is 0 on the frame a bin's energy newly appears and counts up each frame while
// it holds.
TEST (SpecVocoderCore, OnsetsMarkASuddenToneButNotASteadyOne)
{
    SpecVocoder engine;
    engine.Initialise (44100.0f);
    setNeutral (engine);

    const int n = engine.windowSize;
    const int hop = engine.hopSize;
    const int toneBin = 100;
    // The tone sits exactly on bin 100: 100 × 21.533203 ≈ 2153.3 Hz at 44100 Hz.
    const double frequency = toneBin * (double) engine.binWidth;
    // With N = 2048 and a hop of 512 the tone starts at 8192 + 256 = 8448, halfway between two
    // frame ends.
    const int start = 4 * n + hop / 2;   // between two frames
    const auto x = sine (10 * n, frequency, 44100.0, 0.5f, start);

    int frame = 0;
    int firstFrameWithTone = -1;
    std::vector<int32_t> counterAtToneBin;

    process (engine, x, x, [&] {
        ++frame;
        // The frame callback runs once per hop; frame f has taken in samples up to f × hop − 1, so
        // frame 17 is the first to reach 8448.
        const int newestSample = frame * hop - 1;   // the frame covers samples up to this one

        if (frame == 1)
        {
            EXPECT_TRUE (std::all_of (engine.onsetCounter, engine.onsetCounter + engine.numBins,
                                      [] (int32_t c) { return c == 0; }))
                << "every bin is an onset at first";
        }

        // Frame 17 here, since 16 × 512 − 1 = 8191 falls short of the start.
        if (firstFrameWithTone < 0 && newestSample >= start)
            firstFrameWithTone = frame;

        counterAtToneBin.push_back (engine.onsetCounter[toneBin]);
    });

    ASSERT_GT (firstFrameWithTone, 2);
    const auto at = [&] (int f) { return counterAtToneBin[(size_t) (f - 1)]; };

    EXPECT_GT (at (firstFrameWithTone - 1), 0) << "silence before the tone";
    EXPECT_EQ (at (firstFrameWithTone), 0) << "the first frame that holds the tone";

    // Once the window lies wholly inside the tone, its bin counts up frame by frame.
    const int settled = firstFrameWithTone + n / hop + 1;

    // From settled, 17 + 2048/512 + 1 = 22 at 44100 Hz, the tone bin's counter rises by exactly 1
    // per frame.
    for (int f = settled; f <= frame; ++f)
        EXPECT_EQ (at (f), f - settled + at (settled)) << f;

    EXPECT_GT (at (settled), 0);
}

TEST (SpecVocoderCore, OnsetCounterSaturatesInsteadOfWrapping)
{
    SpecVocoder engine;
    engine.Initialise (44100.0f);
    setNeutral (engine);
    // Three silent frames make every counter positive before they are pushed to the limit.
    runSilentFrames (engine, 3);

    const int b = engine.numBins;
    ASSERT_TRUE (std::all_of (engine.onsetCounter, engine.onsetCounter + b, [] (int32_t c) { return c > 0; }));

    // Starting one below the maximum, three more frames would go past it; the counters must stop
    // at the maximum.
    std::fill (engine.onsetCounter, engine.onsetCounter + b, std::numeric_limits<int32_t>::max() - 1);
    runSilentFrames (engine, 3);

    EXPECT_TRUE (std::all_of (engine.onsetCounter, engine.onsetCounter + b,
                              [] (int32_t c) { return c == std::numeric_limits<int32_t>::max(); }));
}

TEST (SpecVocoderCore, NotANumberCountsAsAnOnset)
{
    SpecVocoder engine;
    engine.Initialise (44100.0f);
    setNeutral (engine);
    runSilentFrames (engine, 3);

    float l, r;
    // A single NaN sample reaches the next frame's spectrum, and every bin then reads as an onset.
    engine.Spectrum (std::numeric_limits<float>::quiet_NaN(), 0.0f, l, r);
    runSilentFrames (engine, 1);

    EXPECT_TRUE (std::all_of (engine.onsetCounter, engine.onsetCounter + engine.numBins, [] (int32_t c) { return c == 0; }));
}

TEST (SpecVocoderCore, DisplayIndexAdvancesOncePerFrame)
{
    SpecVocoder engine;
    engine.Initialise (48000.0f);
    setNeutral (engine);

    float l, r;
    int frames = 0;

    // At 48000 Hz the hop is 1024; the index steps 0, 1, 2, 3, 0 … one step per completed hop and
    // never between hops.
    for (int i = 1; i <= 9 * engine.hopSize; ++i)
    {
        engine.Spectrum (0.0f, 0.0f, l, r);

        if (i % engine.hopSize == 0)
            ++frames;

        ASSERT_EQ (engine.displayWriteIndex.load(), frames % 4) << i;
    }

    engine.Initialise (48000.0f);
    EXPECT_EQ (engine.displayWriteIndex.load(), 0);
}

TEST (SpecVocoderCore, SmoothedShapeThatIsNotFiniteRestartsFromItsTarget)
{
    // A Shape target that is not finite makes the smoothed amount so; the smoothing alone would keep
    // it for good. Once the target is a number again the amount restarts from it, so from then on
    // the output is that of an engine whose amount sat at the target all along (the Shape curve
    // does not feed back into the rings). Both the per-sample and the block path.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int badLength = 3000, length = 12000;
    const auto left = noise (length, 41, 0.3f), right = noise (length, 42, 0.3f);

    for (const bool perSample : { true, false })
    {
        for (const float bad : { nan, inf, -inf })
        {
            SCOPED_TRACE (std::string (perSample ? "per sample, " : "blocks, ") + std::to_string (bad));

            // Runs either per-sample Spectrum or one block call over [from, to), writing into the
            // same output positions, so both paths are compared alike.
            const auto run = [&] (SpecVocoder& engine, int from, int to, Stereo& out) {
                if (perSample)
                    for (int i = from; i < to; ++i)
                        engine.Spectrum (left[(size_t) i], right[(size_t) i], out.left[(size_t) i], out.right[(size_t) i]);
                else
                    engine.process (left.data() + from, right.data() + from, out.left.data() + from, out.right.data() + from, to - from);
            };

            // Two engines with identical settings and input, so any difference in the later
            // stretch comes from the bad target alone.
            SpecVocoder hit, clean;
            Stereo hitOut { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) }, cleanOut = hitOut;

            for (auto* engine : { &hit, &clean })
            {
                engine->Initialise (48000.0f);
                setNeutral (*engine);
                engine->shapeTarget = 0.7f;
                engine->shapeSmoothed = 0.7f;
            }

            // Only the hit engine gets the bad target during the first 3000 samples.
            hit.shapeTarget = bad;
            run (hit, 0, badLength, hitOut);
            run (clean, 0, badLength, cleanOut);
            EXPECT_FALSE (std::isfinite (hit.shapeSmoothed)) << "the bad target reached the smoothing";

            hit.shapeTarget = 0.7f;
            run (hit, badLength, length, hitOut);
            run (clean, badLength, length, cleanOut);

            EXPECT_EQ (hit.shapeSmoothed, clean.shapeSmoothed);
            // memcmp makes the comparison bitwise, so the outputs after recovery must be exactly
            // the same, not merely close.
            EXPECT_EQ (0, std::memcmp (hitOut.left.data() + badLength, cleanOut.left.data() + badLength, sizeof (float) * (length - badLength)));
            EXPECT_EQ (0, std::memcmp (hitOut.right.data() + badLength, cleanOut.right.data() + badLength, sizeof (float) * (length - badLength)));
        }
    }
}
