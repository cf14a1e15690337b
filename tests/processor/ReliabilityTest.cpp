// The processor under hostile input and odd hosts: non-finite and extreme samples, every sample
// rate, every block size, repeated preparation, bypass toggling, processing before preparation,
// and automation from the audio thread without allocation.

#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    /** Processes one block of the given samples (both channels) and returns the output. */
    std::pair<std::vector<float>, std::vector<float>> process (OrvantisProAudioProcessor& processor,
                                                               std::vector<float> left, std::vector<float> right)
    {
        // The buffer points at the two vectors' storage rather than owning samples, so
        // processBlock writes its output over the by-value copies, which are then moved out. The
        // caller's vectors stay untouched.
        float* channels[] = { left.data(), right.data() };
        juce::AudioBuffer<float> buffer (channels, 2, (int) left.size());
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return { std::move (left), std::move (right) };
    }

    // A NaN or an infinity fails the range test and so fails the check. An empty vector passes,
    // because all_of is true when there are no elements.
    bool allWithinFullScale (const std::vector<float>& v)
    {
        return std::all_of (v.begin(), v.end(), [] (float y) { return y >= -1.0f && y <= 1.0f; });
    }

    using testsignals::sine;
}

// Each case runs a hostile stretch through a configured processor. Then the same processor, given
// a clean tone, must match a fresh one.
TEST (Reliability, HostileInputStaysInRangeAndRecovers)
{
    // The two channels take separate values, so a bad value on one channel only is covered as well
    // as on both.
    struct Case
    {
        const char* name;
        float left;
        float right;
    };
    const Case cases[] = {
        { "NaN left", notANumber, 0.1f },
        { "NaN right", 0.1f, notANumber },
        { "+Inf left", infinity, 0.0f },
        { "-Inf right", 0.0f, -infinity },
        { "1e30 both", 1.0e30f, -1.0e30f },
        { "denormal", 1.0e-40f, -1.0e-42f },
        { "DC full scale", 1.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        OrvantisProAudioProcessor processor;
        processor.prepareToPlay (44100.0, 512);
        processor.setNamedParameter ("parShape", 0.6f);   // the smoothed Shape state must not keep a NaN
        processor.setNamedParameter ("parStereoWidth", 0.9f);
        processor.setNamedParameter ("parSizzle", 0.5f);
        // At 44100 Hz, EverySampleRateAndBlockSize expects a latency of 2048. That gives n = 2048
        // and hop = 512.
        const auto n = (size_t) processor.getLatencySamples();
        const auto hop = n / 4;

        // Half a second of the hostile value in the middle of a tone.
        auto left = sine (22050, 440.0f, 44100.0f, 0.3f), right = left;
        // The stretch covers 11025 samples, indices 5000 to 16024, inside the 22050-sample tone.
        // The size bound keeps the writes inside the vector.
        for (size_t i = 5000; i < 5000 + 22050 / 2 && i < left.size(); ++i)
        {
            left[i] = c.left;
            right[i] = c.right;
        }

        // Blocks of 512, as prepared. Since 22050 = 43 × 512 + 34, the final block holds only 34
        // samples.
        for (size_t start = 0; start < left.size(); start += 512)
        {
            const auto end = std::min (start + 512, left.size());
            const auto [outL, outR] = process (processor, { left.begin() + (long) start, left.begin() + (long) end },
                                               { right.begin() + (long) start, right.begin() + (long) end });
            ASSERT_TRUE (allWithinFullScale (outL) && allWithinFullScale (outR)) << c.name << " at " << start;
        }

        // Finite input again: within 2N + hop samples the output is the normal processed tone.
        OrvantisProAudioProcessor reference;
        reference.prepareToPlay (44100.0, 512);
        reference.setNamedParameter ("parShape", 0.6f);
        reference.setNamedParameter ("parStereoWidth", 0.9f);
        reference.setNamedParameter ("parSizzle", 0.5f);

        // With n = 2048 and hop = 512 this is 4608. The tone is then 8704 samples long, which
        // leaves 4096 compared samples.
        const auto settle = 2 * n + hop;
        const auto tone = sine (settle + 4096, 440.0f, 44100.0f, 0.3f);
        // Both processors take the whole tone as one block from index 0. The tested one still
        // holds whatever the hostile stretch left in its state.
        const auto [outL, outR] = process (processor, tone, tone);
        const auto [refL, refR] = process (reference, tone, tone);

        for (size_t i = settle; i < tone.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (outL[i]) && std::isfinite (outR[i])) << c.name << " sample " << i;
            // Only the left channel is held to the reference, within 0.02. The right channel is
            // checked only for finiteness.
            ASSERT_NEAR (outL[i], refL[i], 0.02f) << c.name << " sample " << i;
        }

        // The internal smoothed Shape value is checked directly, not only the output, after the
        // whole run.
        EXPECT_TRUE (std::isfinite (processor.specVocoder->shapeSmoothed)) << c.name;
    }
}

// One processor goes through every rate in turn, each with every block size, so every preparation
// after the first replaces an already used state.
TEST (Reliability, EverySampleRateAndBlockSize)
{
    const double rates[] = { 8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000, 768000, 2400000 };
    // Zero-length blocks and blocks far larger than the prepared 512 are both included.
    const int blockSizes[] = { 0, 1, 2, 3, 511, 4096, 65536 };
    // A fixed seed makes the random block sizes and samples the same on every run.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> level (-0.5f, 0.5f);

    OrvantisProAudioProcessor processor;

    // Processing before any preparation works at the provisional rate.
    {
        // This runs before any prepareToPlay call.
        std::vector<float> l (1000, 0.25f), r (1000, -0.25f);
        const auto [outL, outR] = process (processor, l, r);
        EXPECT_TRUE (allWithinFullScale (outL) && allWithinFullScale (outR));
    }

    for (const auto rate : rates)
    {
        processor.prepareToPlay (rate, 512);
        // The latency steps with the rate: 44100 gives 2048, 48000 gives 4096, and 96000 and
        // above, up to 2400000, give 8192.
        const auto expected = rate >= 96000 ? 8192 : (rate >= 48000 ? 4096 : 2048);
        EXPECT_EQ (processor.getLatencySamples(), expected) << rate;

        // Width and punch move in opposite directions: 0 with 1, 0.5 with 0.5, and 1 with 0.
        for (const auto& w : { 0.0f, 0.5f, 1.0f })
        {
            processor.setNamedParameter ("parStereoWidth", w);
            processor.setNamedParameter ("parPunch", 1.0f - w);

            for (const auto size : blockSizes)
            {
                // Then a host that changes the block size on every call.
                for (const auto n : { size, (int) (random() % 700) })
                {
                    // The first length is the fixed size and the second a random value from 0 to
                    // 699. A zero length gives empty vectors and a zero-sample buffer.
                    std::vector<float> l ((size_t) n), r ((size_t) n);
                    for (auto& x : l)
                        x = level (random);
                    for (auto& x : r)
                        x = level (random);

                    const auto [outL, outR] = process (processor, l, r);
                    ASSERT_TRUE (allWithinFullScale (outL) && allWithinFullScale (outR)) << rate << " block " << n;
                    ASSERT_TRUE (std::all_of (outL.begin(), outL.end(), [] (float y) { return std::isfinite (y); }));
                }
            }
        }

        // After every block at this rate, each per-bin weight must be finite, across however many
        // bins this preparation set.
        for (int k = 0; k < processor.specVocoder->numBins; ++k)
        {
            ASSERT_TRUE (std::isfinite (processor.specVocoder->punchWeight[k])) << rate << " bin " << k;
            ASSERT_TRUE (std::isfinite (processor.specVocoder->sizzleWeight[k])) << rate << " bin " << k;
        }
    }
}

// Alternate blocks take the bypass path, and both paths must advance the same delay line.
TEST (Reliability, BypassToggledEveryBlockKeepsTheDelayLine)
{
    OrvantisProAudioProcessor processor;
    // At 48000 Hz the latency is 4096, so the input is 12288 samples. That is exactly 192 blocks
    // of 64, so the slices below never run past its end.
    processor.prepareToPlay (48000.0, 64);
    const auto n = (size_t) processor.getLatencySamples();
    const auto input = sine (3 * n, 1000.0f, 48000.0f, 0.4f);
    std::vector<float> output;
    juce::MidiBuffer midi;

    for (size_t start = 0, block = 0; start < input.size(); start += 64, ++block)
    {
        std::vector<float> l (input.begin() + (long) start, input.begin() + (long) (start + 64)), r = l;
        float* channels[] = { l.data(), r.data() };
        juce::AudioBuffer<float> buffer (channels, 2, 64);

        if (block % 2 == 0)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        // After every block, bypassed or processed, the write and read positions agree.
        EXPECT_EQ (processor.specVocoder->inputWriteIndex, processor.specVocoder->outputReadIndex);

        // Bypassed blocks are the input delayed by exactly N.
        if (block % 2 == 0 && start >= n)
        {
            // Exact equality: bypass passes the delayed samples through unchanged. The first block
            // checked is block 64, at start 4096.
            for (size_t i = 0; i < 64; ++i)
                ASSERT_EQ (l[i], input[start + i - n]) << start + i;
        }
    }
}

// One processor is prepared 24 times at rates that go up and down, with a non-flat equaliser set
// once beforehand.
TEST (Reliability, RepeatedPreparationAtChangingRates)
{
    OrvantisProAudioProcessor processor;
    const double rates[] = { 44100, 96000, 22050, 48000, 96000, 8000, 192000, 44100 };
    processor.setNamedParameter ("numEQ", 4.0f);
    processor.setEQPoint (2, { 0.3f, 0.1f });
    processor.setEQPoint (3, { 0.6f, 0.9f });

    for (int round = 0; round < 3; ++round)
    {
        for (const auto rate : rates)
        {
            processor.prepareToPlay (rate, 256);
            const auto n = (size_t) processor.getLatencySamples();
            // The tone is n + 600 samples, for example 2648 at 44100 Hz, processed as one block
            // larger than the prepared 256.
            auto tone = sine (n + 600, 700.0f, (float) rate, 0.5f);
            const auto [outL, outR] = process (processor, tone, tone);
            ASSERT_TRUE (allWithinFullScale (outL) && allWithinFullScale (outR)) << rate;

            // A fresh preparation starts silent: the rings were cleared. The linear-phase equaliser
            // spreads the first frames' new content ahead of it, so only the first half is checked.
            for (size_t i = 0; i < n / 2; ++i)
                ASSERT_LT (std::abs (outL[i]), 1.0e-2f) << rate << " sample " << i;
        }
    }
}

TEST (Reliability, AutomationFromTheAudioThreadDoesNotAllocate)
{
    OrvantisProAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    auto& parameters = processor.getParameters();
    std::mt19937 random (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // Everything the loop uses is created before the counter, so only the 200 blocks run while it
    // is counting.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor.setNamedParameter ("numEQ", 8.0f);

    AllocationCounter counter;

    // Each block first sets every parameter to a random value, then fills both channels with
    // samples in −0.5 to 0.5 and processes them.
    for (int block = 0; block < 200; ++block)
    {
        // Every parameter, the equaliser points and count included, changed inside the callback.
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (unit (random));

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, unit (random) - 0.5f);

        processor.processBlock (buffer, midi);
    }

    EXPECT_EQ (counter.count(), 0u);
}
