/*
 * Unit tests for SpecVocoder's tone controls: the punch and sizzle weights per bin, the onset-only
 * boosts applied when a single bin is resynthesised, output gain, and the smoothed shape curve
 * with where it sits in the output path. Each test sets up its own engine with Initialise and
 * setNeutral and then changes only the controls it studies. The later tests drive the engine
 * sample by sample through Spectrum or process. Those tests line outputs up with inputs at delays
 * of n or n + 1 samples for a frame of n = 2048.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace enginetest;

TEST (BandWeights, PunchAndSizzleEdgesAt44100)
{
    SpecVocoder engine;
    // At 44100 Hz with 2048-point frames each bin is 44100 / 2048 ≈ 21.53 Hz wide, which gives the
    // bin positions in the comments below.
    engine.Initialise (44100.0f);

    // The expected bass weights for bins 0 to 11: a half step at bin 1, full weight at bin 2, then
    // a fall to zero by bin 11, each checked to within 5e-4.
    const float punch[] = { 0.0f, 0.5f, 1.0f, 0.966f, 0.874f, 0.741f, 0.583f, 0.417f, 0.259f, 0.126f, 0.034f, 0.0f };

    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR (engine.punchWeight[k], punch[k], 5.0e-4f) << k;

    // Starting at 11 re-checks that the last table entry is exactly zero before the rest of the
    // spectrum.
    for (int k = 11; k < engine.numBins; ++k)
        ASSERT_EQ (engine.punchWeight[k], 0.0f) << k;

    // Treble: 0 up to 7 kHz (bin 325.08), 1 from bin 510 to bin 696, 0 from 20050 Hz (bin 931.12).
    EXPECT_EQ (engine.sizzleWeight[325], 0.0f);
    EXPECT_GT (engine.sizzleWeight[326], 0.0f);
    EXPECT_LT (engine.sizzleWeight[509], 1.0f);
    // Bin 418 sits near the middle of the rising edge, (325.08 + 510) / 2 ≈ 417.5.
    EXPECT_NEAR (engine.sizzleWeight[418], 0.5f, 0.01f);   // half way up
    EXPECT_GT (engine.sizzleWeight[931], 0.0f);
    EXPECT_EQ (engine.sizzleWeight[932], 0.0f);

    for (int k = 510; k <= 696; ++k)
        ASSERT_EQ (engine.sizzleWeight[k], 1.0f) << k;
}

// Above 409600 Hz a bin is wider than 50 Hz and the punch band's rising edge has no width.
TEST (BandWeights, VeryHighRatesGiveFiniteWeights)
{
    struct Case
    {
        float rate;
        float bin1;
    };

    // Each rate is paired with the weight expected in bin 1. At 768 kHz a bin is 375 Hz wide, and
    // at 2.4 MHz it is about 1172 Hz.
    for (const auto c : { Case { 768000.0f, 0.5f }, Case { 2400000.0f, 0.0f } })
    {
        SpecVocoder engine;
        engine.Initialise (c.rate);

        EXPECT_EQ (engine.punchWeight[0], 0.0f) << c.rate;
        EXPECT_EQ (engine.punchWeight[1], c.bin1) << c.rate;

        for (int k = 2; k < engine.numBins; ++k)
            ASSERT_EQ (engine.punchWeight[k], 0.0f) << k;

        // Only finiteness is asserted for the treble weights at these rates.
        for (int k = 0; k < engine.numBins; ++k)
            ASSERT_TRUE (std::isfinite (engine.sizzleWeight[k])) << k;
    }
}

//==============================================================================
namespace
{
    // Resynthesises single bins directly.
    struct BoostFixture : public ::testing::Test
    {
        BoostFixture()
        {
            engine.Initialise (44100.0f);
            setNeutral (engine);
            // Every bin starts at counter 1; boosted() changes only its own bin and puts it back
            // to 1, so calls don't affect each other.
            std::fill (engine.onsetCounter, engine.onsetCounter + b, 1);
        }

        /** Resynthesises unit magnitude in one bin; returns that bin's magnitude after the boosts. */
        float boosted (int bin, bool onset)
        {
            std::fill (engine.magnitudeLeft, engine.magnitudeLeft + b, 0.0f);
            std::fill (engine.phasorLeft, engine.phasorLeft + 2 * b, 0.0f);
            engine.magnitudeLeft[bin] = 1.0f;
            engine.phasorLeft[bin] = 1.0f;
            // Counter 0 marks the bin as an onset frame and 3 as a frame outside it.
            engine.onsetCounter[bin] = onset ? 0 : 3;
            engine.Synthesis (engine.frameLeft, engine.phasorLeft, engine.magnitudeLeft, b);
            engine.onsetCounter[bin] = 1;

            // A lone cosine bin comes back as m * outputScale * cos (2 pi j k / N): read it at j = 0.
            return engine.frameLeft[0] / engine.outputScale;
        }

        SpecVocoder engine;
        // n is the frame length and b = n / 2 is the number of bins used by the synthesis.
        const int n = 2048, b = 1024;
    };
}

TEST_F (BoostFixture, PunchAndSizzleActOnlyInOnsetFrames)
{
    // 11.313708 × 0.25 ≈ 2.828427, and times sqrt(0.5) that is ≈ 2.0, so subtracting 1 leaves a
    // boost of about 1.
    const float defaultPunch = 11.313708f * 0.5f * 0.5f * std::sqrt (0.5f) - 1.0f;   // 0.99999997

    struct Case
    {
        float punch, sizzle, fade;
        int bin;
        float atOnset;
    };
    const Case cases[] = {
        { 1.0f, 25.0f, 1.0f, 600, 25.0f },           // full treble weight
        { 1.0f, 25.0f, 1.0f, 418, 13.0896f },        // about half weight: 1 + 24 * 0.5037
        { 10.313708f, 1.0f, 1.0f, 2, 10.313708f },   // full bass weight
        { 10.313708f, 1.0f, 1.0f, 5, 7.8990f },      // 1 + 0.741 * 9.3137
        { -1.0f, 1.0f, 1.0f, 2, -1.0f },             // unclamped: inverts the bin
        { -1.0f, 1.0f, 1.0f, 1, 0.0f },              // half weight: 1 - 2 * 0.5
        { 10.313708f, 25.0f, 1.0f, 200, 1.0f },      // between the bands
        { defaultPunch, 1.0f, 1.0f, 2, 1.0f },       // the defaults leave onsets alone
        { -1.0f, 25.0f, 0.0f, 2, 1.0f },             // dry: no boosts
        { -1.0f, 25.0f, 0.0f, 600, 1.0f },
    };

    for (const auto c : cases)
    {
        SCOPED_TRACE (testing::Message() << "punch " << c.punch << " sizzle " << c.sizzle << " fade " << c.fade << " bin " << c.bin);
        engine.punch = c.punch;
        engine.sizzle = c.sizzle;
        engine.activeFade = c.fade;

        // The tolerance is 0.2% of the expected value. The extra 1e-6 keeps the bin-1 case, whose
        // expected value is exactly 0, from needing an exact match.
        EXPECT_NEAR (boosted (c.bin, true), c.atOnset, 2.0e-3f * std::abs (c.atOnset) + 1.0e-6f);
        // Outside onset frames the bin must come back at unit magnitude whatever the settings.
        EXPECT_FLOAT_EQ (boosted (c.bin, false), 1.0f);
    }
}

TEST_F (BoostFixture, LowestPunchNegatesTheRebuiltBin)
{
    const auto synthesise = [this] (float punch) {
        engine.punch = punch;
        boosted (2, true);
        return std::vector<float> (engine.frameLeft, engine.frameLeft + n);
    };

    const auto normal = synthesise (1.0f);
    const auto inverted = synthesise (-1.0f);

    // Without this check an all-zero frame would pass the negation test trivially.
    ASSERT_GT (std::abs (normal[0]), 0.0f);

    // Exact equality: punch −1 must flip the sign of every sample, not merely come close.
    for (int j = 0; j < n; ++j)
        ASSERT_EQ (inverted[(size_t) j], -normal[(size_t) j]) << j;
}

TEST (Gain, ScalesTheProcessedPathOnly)
{
    const int n = 2048;
    // Six frames of noise, with a different seed for each channel so that a channel swap would
    // show up.
    const auto left = noise (6 * n, 21);
    const auto right = noise (6 * n, 22);

    for (const float gain : { 0.0f, 0.5f, 2.0f })
    {
        SCOPED_TRACE (gain);

        for (const float fade : { 1.0f, 0.0f })
        {
            SpecVocoder engine;
            engine.Initialise (44100.0f);
            setNeutral (engine);
            engine.gain = gain;
            engine.activeFade = fade;
            const auto out = process (engine, left, right);

            if (fade == 0.0f)
            {
                // Fully dry output must match the input delayed by n samples, whatever the gain is
                // set to.
                EXPECT_LT (maxDelayedError (out.left, left, n), 1.0e-7);
            }
            else if (gain == 0.0f)
            {
                // Zero gain must give exact silence, not merely quiet output.
                EXPECT_TRUE (std::all_of (out.left.begin(), out.left.end(), [] (float v) { return v == 0.0f; }));
                EXPECT_TRUE (std::all_of (out.right.begin(), out.right.end(), [] (float v) { return v == 0.0f; }));
            }
            else
            {
                // The processed path is checked at a delay of n + 1 against the input scaled by
                // gain. The error is relative to the input's RMS and the bound grows with gain.
                EXPECT_LT (maxDelayedError (out.left, left, n + 1, gain) / rms (left), 3.0e-6 * gain);
                EXPECT_LT (maxDelayedError (out.right, right, n + 1, gain) / rms (right), 3.0e-6 * gain);
            }
        }
    }
}

// Strong punch and sizzle act on attacks only: once a steady tone's onset frames have passed, the
// output is the input again. Tones at multiples of four bins repeat exactly every hop, so all
// later frames see the same spectrum (other tones beat with their images and flicker as onsets).
TEST (Tone, SteadyToneIsNotBoosted)
{
    const int n = 2048;
    const double binWidth = 44100.0 / n;
    // 4 × binWidth and 600 × binWidth put the two tones in the bass and treble bands at bins 4 and
    // 600.
    std::vector<float> x = sine (12 * n, 4 * binWidth, 44100.0, 0.3f);
    const auto treble = sine (12 * n, 600 * binWidth, 44100.0, 0.3f);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] += treble[i];

    SpecVocoder engine;
    engine.Initialise (44100.0f);
    setNeutral (engine);
    engine.punch = 10.313708f;
    engine.sizzle = 25.0f;
    const auto out = process (engine, x, x);

    // steadyOut runs from output sample 6n and steadyIn from input sample 5n − 1. Both are 6n
    // long, so sample 6n of the output meets input sample 5n − 1, a delay of n + 1.
    const std::vector<float> steadyOut (out.left.begin() + 6 * n, out.left.end());
    const std::vector<float> steadyIn (x.begin() + 5 * n - 1, x.end() - n - 1);
    EXPECT_LT (maxDelayedError (steadyOut, steadyIn, 0) / rms (steadyIn), 1.0e-4);

    // The start of the tone is an onset: boosted.
    const std::vector<float> attackOut (out.left.begin() + n + 1, out.left.begin() + 2 * n);
    const std::vector<float> attackIn (x.begin(), x.begin() + n - 1);
    EXPECT_GT (rms (attackOut), 2.0 * rms (attackIn));
}

//==============================================================================
TEST (Shape, SmoothingFollowsTheTargetWithATimeConstantOfAThousandSamples)
{
    for (const float fade : { 1.0f, 0.0f })
    {
        SpecVocoder engine;
        engine.Initialise (44100.0f);
        setNeutral (engine);
        engine.activeFade = fade;
        engine.shapeTarget = 2.0f;

        float l, r;
        int passedHalf = 0, passedOne = 0;

        for (int i = 1; i <= 1000; ++i)
        {
            // One Spectrum call advances the smoothing by one sample; the input stays silent.
            engine.Spectrum (0.0f, 0.0f, l, r);

            if (passedHalf == 0 && engine.shapeSmoothed > 0.5f)
                passedHalf = i;

            if (passedOne == 0 && engine.shapeSmoothed > 1.0f)
                passedOne = i;
        }

        // With a 0.999 pole, shapeSmoothed reaches 0.5 (25% of 2) once 0.999^i < 0.75, that is at
        // i > ln 0.75 / ln 0.999 ≈ 287.5, so at 288.
        EXPECT_NEAR (passedHalf, 288, 1) << fade;
        // Half the target needs 0.999^i < 0.5, i > 692.8, so 693. Both fade values give the same
        // count, so the smoothing also runs while dry.
        EXPECT_NEAR (passedOne, 693, 1) << fade;
        EXPECT_NEAR (engine.shapeSmoothed, 2.0 * (1.0 - std::pow (0.999, 1000)), 1.0e-4) << fade;
    }
}

TEST (Shape, CurveValues)
{
    const float inputs[] = { 0.1f, 0.5f, 1.0f, 1.5f, 2.0f };

    struct Row
    {
        float amount;
        float values[5];
    };
    const Row rows[] = { { 0.5f, { 0.1248f, 0.5938f, 1.0f, 1.0312f, 0.5f } },
                         { 1.0f, { 0.2226f, 0.8688f, 1.0f, 0.7548f, -1.0f } },
                         { 2.0f, { 0.4621f, 0.9521f, 1.0f, 0.9023f, -1.0f } } };

    for (const auto& row : rows)
    {
        for (int i = 0; i < 5; ++i)
        {
            // Each row checks the curve at one amount. It includes inputs above 1, where amounts 1
            // and 2 send 2 to −1.
            EXPECT_NEAR (SpecVocoder::shapeCurve (inputs[i], row.amount), row.values[i], 6.0e-5f) << row.amount << " " << inputs[i];
            // The curve is odd: a negated input gives the negated output.
            EXPECT_NEAR (SpecVocoder::shapeCurve (-inputs[i], row.amount), -row.values[i], 6.0e-5f) << "odd";
        }
    }

    EXPECT_EQ (SpecVocoder::shapeCurve (1.0f, 2.0f), 1.0f);

    // Amount 0 must return every input exactly, including values outside ±1.
    for (const float y : { -3.0f, -0.7f, 0.0f, 0.3f, 1.0f, 2.5f })
        EXPECT_EQ (SpecVocoder::shapeCurve (y, 0.0f), y);
}

// The curve acts on the processed sample read from the output ring, after the narrowing and before
// the dry mix.
TEST (Shape, CurveSitsBetweenNarrowingAndDryMix)
{
    struct Case
    {
        float width, fade, ringL, ringR, expectedL, expectedR;
    };
    // With width 0 the channels 0.1 and 2.0 narrow to their mean 1.05 before the curve, so both
    // outputs expect shapeCurve(1.05, 2).
    const float folded = SpecVocoder::shapeCurve (1.05f, 2.0f);
    const Case cases[] = { { 1.0f, 1.0f, 0.1f, 2.0f, 0.4621f, -1.0f },
                           { 0.0f, 1.0f, 0.1f, 2.0f, folded, folded },
                           { 1.0f, 0.5f, 0.1f, 2.0f, 0.5f * 0.4621f, -0.5f },
                           { 1.0f, 0.0f, 0.1f, 2.0f, 0.0f, 0.0f } };

    for (const auto c : cases)
    {
        SpecVocoder engine;
        engine.Initialise (44100.0f);
        setNeutral (engine);
        engine.stereoWidth = c.width;
        engine.activeFade = c.fade;
        engine.shapeTarget = 2.0f;
        // Setting the smoothed value to the target as well skips the smoothing ramp, so the curve
        // acts at full amount on the first call.
        engine.shapeSmoothed = 2.0f;

        // The slot windowSize behind the read index, wrapped with outputMask, is the one the next
        // Spectrum call reads from each output ring.
        const int r = (engine.outputReadIndex - engine.windowSize) & engine.outputMask;
        engine.outputRingLeft[r] = c.ringL;
        engine.outputRingRight[r] = c.ringR;

        float outL, outR;
        // The fade 0.5 case expects half the curved value. The fade 0 case expects 0, because the
        // dry signal is silent.
        engine.Spectrum (0.0f, 0.0f, outL, outR);   // the dry ring is still silent
        EXPECT_NEAR (outL, c.expectedL, 1.0e-4f) << c.width << " " << c.fade;
        EXPECT_NEAR (outR, c.expectedR, 1.0e-4f) << c.width << " " << c.fade;
    }
}
