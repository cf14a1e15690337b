/*
 * Tests the stereo-width stage of SpecVocoder in two ways. First, end to end: run() feeds noise or
 * sine buffers through a freshly set-up engine and compares the output channels. Second, per bin:
 * WideningFixture writes magnitudes into bin 100 or into every bin and calls applyWidening()
 * directly. The end-to-end tests take the dry path to lag the input by n samples and the processed
 * path by n + 1.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace enginetest;

namespace
{
    // Builds a new engine for each call, so cases share no state. setNeutral() runs before the
    // overrides, so only width, algorithm, fade and gain differ from neutral.
    Stereo run (float width, int algorithm, float fade, const std::vector<float>& left, const std::vector<float>& right,
                float gain = 1.0f)
    {
        SpecVocoder engine;
        engine.Initialise (44100.0f);
        setNeutral (engine);
        engine.stereoWidth = width;
        engine.algorithm = algorithm;
        engine.activeFade = fade;
        engine.gain = gain;
        return process (engine, left, right);
    }

    // Also serves as the delay used to line up outputs with inputs in the tests below.
    constexpr int n = 2048;   // window size at 44100 Hz
}

// Width 1 must leave every algorithm bit-identical to algorithm 0, so widening must do nothing at
// neutral.
TEST (StereoWidth, NeutralWidthLeavesEveryAlgorithmIdentical)
{
    const auto left = noise (6 * n, 11);
    const auto right = noise (6 * n, 12);
    const auto reference = run (1.0f, 0, 1.0f, left, right);

    for (int algorithm = 1; algorithm < 4; ++algorithm)
    {
        const auto out = run (1.0f, algorithm, 1.0f, left, right);
        EXPECT_EQ (out.left, reference.left) << algorithm;
        EXPECT_EQ (out.right, reference.right) << algorithm;
    }
}

// Below neutral every algorithm (algorithm 2 included) blends the processed channels; the dry
// share is never narrowed.
TEST (StereoWidth, NarrowingBlendsTheProcessedPathOnly)
{
    const auto left = noise (6 * n, 13);
    const auto right = noise (6 * n, 14);
    const auto neutral = run (1.0f, 0, 1.0f, left, right);

    struct Case
    {
        float width, own;
    };

    // Both cases fit own = (1 + width) / 2: width 0 gives an equal mono blend of 0.5 and 0.5, and
    // width 0.5 keeps 0.75 of each channel's own signal.
    for (const auto c : { Case { 0.0f, 0.5f }, Case { 0.5f, 0.75f } })
    {
        const auto narrowed = run (c.width, 0, 1.0f, left, right);

        for (size_t t = 0; t < left.size(); ++t)
        {
            const float other = 1.0f - c.own;
            ASSERT_NEAR (narrowed.left[t], c.own * neutral.left[t] + other * neutral.right[t], 1.0e-6) << t;
            ASSERT_NEAR (narrowed.right[t], other * neutral.left[t] + c.own * neutral.right[t], 1.0e-6) << t;
        }

        // Narrowing must not depend on the algorithm, so the other three must match algorithm 0
        // exactly.
        for (int algorithm = 1; algorithm < 4; ++algorithm)
        {
            const auto out = run (c.width, algorithm, 1.0f, left, right);
            EXPECT_EQ (out.left, narrowed.left) << algorithm;
            EXPECT_EQ (out.right, narrowed.right) << algorithm;
        }

        // Dry only: the ring content, full width.
        const auto dry = run (c.width, 0, 0.0f, left, right);

        // Starts at n because the dry output lags the input by one window.
        for (int t = n; t < (int) left.size(); ++t)
        {
            ASSERT_EQ (dry.left[(size_t) t], left[(size_t) (t - n)] + 1e-12f) << t;
            ASSERT_EQ (dry.right[(size_t) t], right[(size_t) (t - n)] - 1e-12f) << t;
        }
    }
}

// Above neutral, algorithm 2 works on the input, so the dry path carries it too; the processed path
// gets the gain a second time in the resynthesis.
TEST (StereoWidth, AlgorithmTwoMidSideStageFeedsBothPaths)
{
    const auto left = noise (6 * n, 15);
    const auto right = noise (6 * n, 16);
    std::vector<float> widened (left.size()), widenedRight (left.size());

    for (size_t t = 0; t < left.size(); ++t)
    {
        // Equals mid plus twice side, with mid = (L + R) / 2 and side = (L - R) / 2, scaled by
        // 0.85. This is the expected result of the mid/side stage at width 2.
        widened[t] = 0.85f * (1.5f * left[t] - 0.5f * right[t]);
        widenedRight[t] = 0.85f * (1.5f * right[t] - 0.5f * left[t]);
    }

    for (const float gain : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (gain);
        const auto processed = run (2.0f, 2, 1.0f, left, right, gain);
        // The processed path is checked at delay n + 1 with gain applied twice; the dry check
        // below uses delay n with gain applied once.
        EXPECT_LT (maxDelayedError (processed.left, widened, n + 1, gain * gain), 1.0e-5);
        EXPECT_LT (maxDelayedError (processed.right, widenedRight, n + 1, gain * gain), 1.0e-5);

        const auto dry = run (2.0f, 2, 0.0f, left, right, gain);
        EXPECT_LT (maxDelayedError (dry.left, widened, n, gain), 1.0e-6);
        EXPECT_LT (maxDelayedError (dry.right, widenedRight, n, gain), 1.0e-6);
    }
}

TEST (StereoWidth, AlgorithmsZeroAndOneKeepAMonoInputMono)
{
    const auto x = noise (6 * n, 17);

    for (const int algorithm : { 0, 1 })
    {
        SCOPED_TRACE (algorithm);
        // Feeds the same signal to both channels. The left and right outputs must then agree at
        // zero delay, and the left must match the input at delay n + 1, both relative to the
        // input's RMS.
        const auto out = run (2.0f, algorithm, 1.0f, x, x);
        EXPECT_LT (maxDelayedError (out.left, out.right, 0) / rms (x), 1.0e-5);
        EXPECT_LT (maxDelayedError (out.left, x, n + 1) / rms (x), 1.0e-4);
    }
}

TEST (StereoWidth, AlgorithmThreeSendsAMonoToneToItsBandsSide)
{
    struct Case
    {
        int bin;
        bool left;
    };

    // Bin 40 lies in block 40 / 16 = 2, an even block, so it goes right. Bin 56 lies in block 3,
    // an odd block, so it goes left. This matches the band test further down.
    for (const auto c : { Case { 40, false }, Case { 56, true } })
    {
        SCOPED_TRACE (c.bin);
        // Places the tone exactly on bin c.bin's centre frequency for a 2048-point window at 44100
        // Hz.
        const auto x = sine (10 * n, c.bin * (44100.0 / n), 44100.0);
        const auto out = run (2.0f, 3, 1.0f, x, x);

        // After the onset frames have passed: one side doubled, the other halved.
        const size_t from = 4 * n;
        // Shifts the input by n + 1 so each sample lines up with the processed output that comes
        // from it.
        std::vector<float> in (x.begin() + (long) from - n - 1, x.end() - n - 1);
        const std::vector<float> outL (out.left.begin() + (long) from, out.left.end());
        const std::vector<float> outR (out.right.begin() + (long) from, out.right.end());

        // At width 2 the raised side is doubled and the lowered side halved, matching the
        // fixture's 2.0 and 0.5 for bins 32 and above.
        EXPECT_NEAR (rms (outL) / rms (in), c.left ? 2.0 : 0.5, 0.01);
        EXPECT_NEAR (rms (outR) / rms (in), c.left ? 0.5 : 2.0, 0.01);
    }
}

//==============================================================================
namespace
{
    struct WideningFixture : public ::testing::Test
    {
        WideningFixture()
        {
            engine.Initialise (44100.0f);
            setNeutral (engine);
            // A counter of 1 marks a bin with no onset; OnsetBinsKeepTheirMagnitudes sets 0 to
            // mark an onset.
            std::fill (engine.onsetCounter, engine.onsetCounter + engine.numBins, 1);
        }

        /** Widens one bin pair (bin 100, no onset) and returns the new magnitudes. */
        std::pair<float, float> widen (int algorithm, float width, float mL, float mR)
        {
            engine.algorithm = algorithm;
            engine.stereoWidth = width;
            engine.magnitudeLeft[100] = mL;
            engine.magnitudeRight[100] = mR;
            engine.applyWidening();
            return { engine.magnitudeLeft[100], engine.magnitudeRight[100] };
        }

        SpecVocoder engine;
    };
}

TEST_F (WideningFixture, PerBinFactors)
{
    struct Case
    {
        int algorithm;
        float width, mL, mR, expectedL, expectedR;
    };
    // The expected values fit r = quieter / louder. For algorithm 0 with 1 / 0.5: r = 0.5, cos(pi
    // / 4) = 0.7071, and 3.75 * 0.7071 + 1 = 3.6517. For algorithm 1 with 0.25 / 1: r = 0.25,
    // sin(pi / 4) = 0.7071, and 2 * 0.7071 + 1 = 2.4142, so the louder is multiplied and the
    // quieter divided by that factor.
    const Case cases[] = {
        // Algorithm 0: both raised by (3.75 (w - 1)) cos (r pi / 2) + 1.
        { 0, 2.0f, 1.0f, 0.5f, 3.6516504f, 1.8258252f },
        { 0, 2.0f, 0.5f, 1.0f, 1.8258252f, 3.6516504f },
        { 0, 1.5f, 1.0f, 0.5f, 2.3258252f, 1.1629126f },
        { 0, 2.0f, 1.0f, 1.0e-6f, 4.75f, 4.75e-6f },
        { 0, 2.0f, 1.0f, 1.0f, 1.0000059f, 1.0000059f },   // r clamped just below 1
        // Algorithm 1: the louder raised, the quieter lowered, by 2 (w - 1) sin (r pi) + 1.
        { 1, 2.0f, 1.0f, 0.5f, 3.0f, 0.5f / 3.0f },
        { 1, 2.0f, 0.5f, 1.0f, 0.5f / 3.0f, 3.0f },
        { 1, 2.0f, 0.25f, 1.0f, 0.25f / 2.4142137f, 2.4142137f },
        { 1, 1.5f, 1.0f, 0.5f, 2.0f, 0.25f },
        { 1, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        // Nothing at or below neutral, and nothing per bin for algorithm 2.
        { 0, 1.0f, 1.0f, 0.5f, 1.0f, 0.5f },
        { 1, 0.5f, 1.0f, 0.5f, 1.0f, 0.5f },
        { 2, 2.0f, 1.0f, 0.5f, 1.0f, 0.5f },
    };

    for (const auto c : cases)
    {
        const auto [l, r] = widen (c.algorithm, c.width, c.mL, c.mR);
        // The tolerance scales with the expected value once it exceeds 1, which allows for float
        // rounding in the larger factors.
        EXPECT_NEAR (l, c.expectedL, 2.0e-7f * std::max (1.0f, c.expectedL)) << c.algorithm << " w " << c.width << " " << c.mL << "/" << c.mR;
        EXPECT_NEAR (r, c.expectedR, 2.0e-7f * std::max (1.0f, c.expectedR)) << c.algorithm << " w " << c.width << " " << c.mL << "/" << c.mR;
    }
}

TEST_F (WideningFixture, AlgorithmThreeAlternatesSixteenBinBands)
{
    const int b = engine.numBins;
    std::fill (engine.magnitudeLeft, engine.magnitudeLeft + b, 1.0f);
    std::fill (engine.magnitudeRight, engine.magnitudeRight + b, 1.0f);
    engine.algorithm = 3;
    engine.stereoWidth = 2.0f;
    engine.applyWidening();

    for (int k = 0; k < b; ++k)
    {
        const float l = engine.magnitudeLeft[k];
        const float r = engine.magnitudeRight[k];

        // Bins 0 to 8 are never widened.
        if (k <= 8)
        {
            ASSERT_EQ (l, 1.0f) << k;
            ASSERT_EQ (r, 1.0f) << k;
            continue;
        }

        // Below 16, bins with bit 1 set go left; from 16 up, blocks of sixteen alternate, starting left.
        const bool left = k < 16 ? (k & 2) != 0 : ((k / 16) % 2) == 1;
        const float raised = left ? l : r;
        const float lowered = left ? r : l;

        // From bin 32 up the full factor of 2 applies. Below that, the raised side is only partly
        // raised, and the lowered side is always its reciprocal.
        if (k >= 32)
        {
            ASSERT_EQ (raised, 2.0f) << k;
            ASSERT_EQ (lowered, 0.5f) << k;
        }
        else
        {
            ASSERT_GT (raised, 1.0f) << k;
            ASSERT_LT (raised, 2.0f) << k;
            ASSERT_FLOAT_EQ (lowered, 1.0f / raised) << k;
        }
    }
}

TEST_F (WideningFixture, OnsetBinsKeepTheirMagnitudes)
{
    // Algorithm 2 is left out because it changes nothing per bin, so the not-equal check would
    // fail for it.
    for (int algorithm : { 0, 1, 3 })
    {
        engine.onsetCounter[100] = 0;
        EXPECT_EQ (widen (algorithm, 2.0f, 1.0f, 0.5f), std::make_pair (1.0f, 0.5f)) << algorithm;

        engine.onsetCounter[100] = 1;
        EXPECT_NE (widen (algorithm, 2.0f, 1.0f, 0.5f), std::make_pair (1.0f, 0.5f)) << algorithm;
    }
}
