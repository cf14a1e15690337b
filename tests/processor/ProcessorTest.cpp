// The processor shell: latency, the audio callbacks, the output clip and meters, bypass, mono input.

#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    /** Runs a processor block by block over whole signals. */
    struct Runner
    {
        // The buffer built in run refers to the caller's vectors rather than copying them, so each
        // block is processed in place and the vectors end up holding the output.
        OrvantisProAudioProcessor& processor;
        int blockSize = 512;
        // When set, each block goes to processBlockBypassed instead of processBlock.
        bool bypassed = false;

        void run (std::vector<float>& left, std::vector<float>& right)
        {
            juce::MidiBuffer midi;

            // With empty vectors the loop never runs; ClipsOutput relies on this. Only left's size
            // is read, so right must be at least as long as left.
            for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
            {
                // The last block holds whatever is left over, so a signal length that is not a
                // multiple of blockSize ends with a short block.
                const auto n = (int) std::min ((size_t) blockSize, left.size() - start);
                float* channels[] = { left.data() + start, right.data() + start };
                juce::AudioBuffer<float> buffer (channels, 2, n);

                if (bypassed)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);
            }
        }
    };

    using testsignals::noise;

    /** Switches the processing off and waits for the crossfade to reach the dry end. */
    void settleDry (OrvantisProAudioProcessor& processor)
    {
        // At 44100 Hz the fade takes about 10000 samples, so 20000 samples of silence are enough
        // to reach 0. A failed ASSERT here only leaves this helper; the calling test carries on,
        // with the failure recorded.
        processor.setNamedParameter ("parActive", 0.0f);
        std::vector<float> l (20000), r (20000);
        Runner { processor }.run (l, r);
        ASSERT_EQ (processor.specVocoder->activeFade.load(), 0.0f);
    }
}

// The latency follows the rate: 2048 at 44100 Hz, 4096 at 48000 and 88200 Hz, 8192 at 96000 Hz.
// The final 44100 Hz entry shows that preparing again also lowers it.
TEST (Processor, ReportsNoLatencyUntilPreparedThenTheWindowSize)
{
    OrvantisProAudioProcessor processor;
    EXPECT_EQ (processor.getLatencySamples(), 0);

    for (const auto& [rate, window] : { std::pair { 44100.0, 2048 }, { 48000.0, 4096 }, { 88200.0, 4096 }, { 96000.0, 8192 }, { 44100.0, 2048 } })
    {
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), window) << rate;
    }
}

// Only stereo output is accepted, fed by a stereo or mono input. No input, mono output,
// three-channel input and 5.1 output are all refused.
TEST (Processor, IdentityAndBuses)
{
    OrvantisProAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "OrvantisPro");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());

    using Set = juce::AudioChannelSet;
    const auto layout = [] (std::initializer_list<Set> ins, std::initializer_list<Set> outs) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.addArray (ins);
        l.outputBuses.addArray (outs);
        return l;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout ({ Set::stereo() }, { Set::stereo() })));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout ({ Set::mono() }, { Set::stereo() })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout ({}, { Set::stereo() })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout ({ Set::stereo() }, { Set::mono() })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout ({ Set::createLCR() }, { Set::stereo() })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout ({ Set::stereo() }, { Set::create5point1() })));
}

// Processing with neutral parameters gives back the input delayed by latency + 1 samples, within
// transform rounding. A block of 333 does not divide the window, so block edges fall inside hops.
TEST (Processor, NeutralOutputIsTheInputDelayedByWindowPlusOne)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        OrvantisProAudioProcessor processor;
        processor.prepareToPlay (rate, 333);
        const auto n = (size_t) processor.getLatencySamples();

        auto inL = noise (6 * n, 1), inR = noise (6 * n, 2);
        auto left = inL, right = inR;
        Runner { processor, 333 }.run (left, right);

        float worst = 0.0f;
        // Index n + 1 is the first output that lines up with an input sample (input index 0).
        for (size_t i = n + 1; i < left.size(); ++i)
            worst = std::max ({ worst, std::abs (left[i] - inL[i - n - 1]), std::abs (right[i] - inR[i - n - 1]) });

        EXPECT_LT (worst, 2.0e-6f) << rate;

        // Before the delay has passed only the transforms' rounding of the cleared rings comes out.
        for (size_t i = 0; i <= n; ++i)
            ASSERT_LT (std::abs (left[i]), 1.0e-6f) << i;
    }
}

// Bypass delays by exactly the latency, not latency + 1, and copies bit for bit. It must not touch
// the meters: the 0.25 set by hand must survive, and the peak must stay at 0.
TEST (Processor, BypassDelaysByExactlyTheLatencyAndLeavesMetersAlone)
{
    OrvantisProAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    const auto n = (size_t) processor.getLatencySamples();
    processor.clipLevel = 0.25f;

    auto inL = noise (3 * n, 3, 2.0f), inR = noise (3 * n, 4, 2.0f);
    auto left = inL, right = inR;
    Runner { processor, 100, true }.run (left, right);

    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], i < n ? 0.0f : inL[i - n]) << i;
        ASSERT_EQ (right[i], i < n ? 0.0f : inR[i - n]) << i;
    }

    EXPECT_EQ (processor.peakLeft.load(), 0.0f);
    EXPECT_EQ (processor.clipLevel.load(), 0.25f);
    // After bypass the engine's input and output positions must agree, so the delay line stays
    // aligned when processing resumes.
    EXPECT_EQ (processor.specVocoder->inputWriteIndex, processor.specVocoder->outputReadIndex);

    // Back from bypass, the processed signal resumes from the input history.
    auto moreL = noise (n, 5), moreR = noise (n, 6);
    auto outL = moreL, outR = moreR;
    Runner { processor, 64 }.run (outL, outR);
    for (size_t i = n + 1; i < outL.size(); ++i)
        ASSERT_NEAR (outL[i], moreL[i - n - 1], 2.0e-6f);
}

// A sample of magnitude 1 or more is held at ±1 and counts as clipping; 0.999 does not. NaN of
// either sign comes out as 0 and does not count as clipping.
TEST (Processor, ClipsOutputAndRaisesPeaksAndClipLevel)
{
    struct Case
    {
        float input;
        float output;
        bool clips;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, true },
        { -1.0f, -1.0f, true },
        { 1.5f, 1.0f, true },
        { -7.0f, -1.0f, true },
        { 0.999f, 0.999f, false },
        // Not a number leaves as silence, never as full scale, whatever its sign bit.
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, false },
        { -std::numeric_limits<float>::quiet_NaN(), 0.0f, false },
    };

    // Both vector widths (four lanes also where this machine would pick eight).
    for (const bool fourLanes : { false, true })
    {
        for (const auto& c : cases)
        {
            OrvantisProAudioProcessor processor;
            processor.prepareToPlay (44100.0, 512);
            // Settling the fade to dry first means the raw input value itself reaches the clip,
            // delayed by the latency.
            settleDry (processor);

            if (fourLanes)
                processor.specVocoder->eightLanes = false;

            const auto n = (size_t) processor.getLatencySamples();
            // The meters are cleared after settleDry, so only the test block below can raise them.
            processor.peakLeft = processor.peakRight = processor.clipLevel = 0.0f;

            // The dry path returns the input N samples later, so the value itself reaches the clip;
            // in one block it lands in several lanes of the vector steps and in the tail after them.
            const size_t places[] = { 0, 5, 10, 15, 17 };
            std::vector<float> left (n + 19, 0.0f), right (n + 19, 0.0f);

            for (const auto p : places)
                left[p] = c.input;

            Runner { processor, (int) left.size() }.run (left, right);

            for (const auto p : places)
                EXPECT_EQ (left[n + p], c.output) << c.input << " at " << p;

            // The silent samples around carry the dry ring's offset of 1e-12.
            EXPECT_EQ (processor.peakLeft.load(), std::max (std::abs (c.output), 1.0e-12f)) << c.input;
            EXPECT_EQ (processor.clipLevel.load(), c.clips ? 1.0f : 0.0f) << c.input;

            // The peak is held, and a block of no samples still reports the clip.
            processor.clipLevel = 0.0f;
            std::vector<float> none;
            Runner { processor }.run (none, none);
            juce::AudioBuffer<float> empty (2, 0);
            juce::MidiBuffer midi;
            processor.processBlock (empty, midi);
            // clipLevel was zeroed by hand and no samples have passed since. Seeing 1 again here
            // shows the clip indication is carried over from an earlier block, not taken from the
            // current samples.
            EXPECT_EQ (processor.clipLevel.load(), c.clips ? 1.0f : 0.0f) << c.input;
        }
    }
}

TEST (Processor, MonoInputFeedsBothSides)
{
    OrvantisProAudioProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() } }));
    processor.prepareToPlay (44100.0, 512);
    const auto n = (size_t) processor.getLatencySamples();

    auto in = noise (4 * n, 7);
    auto left = in;
    // The expected output for both sides below comes only from the left input.
    auto right = noise (4 * n, 8);   // what a host leaves in the second channel must not matter
    Runner { processor }.run (left, right);

    for (size_t i = n + 1; i < left.size(); ++i)
    {
        ASSERT_NEAR (left[i], in[i - n - 1], 2.0e-6f);
        ASSERT_NEAR (right[i], in[i - n - 1], 2.0e-6f);
    }
}

TEST (Processor, FewerThanTwoChannelsLeaveTheBufferUntouched)
{
    OrvantisProAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    auto samples = noise (256, 9, 3.0f);
    const auto original = samples;
    float* channels[] = { samples.data() };
    juce::AudioBuffer<float> buffer (channels, 1, 256);
    juce::MidiBuffer midi;

    // With a single channel neither callback may write samples or raise a meter.
    processor.processBlock (buffer, midi);
    processor.processBlockBypassed (buffer, midi);

    EXPECT_EQ (samples, original);
    EXPECT_EQ (processor.peakLeft.load(), 0.0f);
}

TEST (Processor, MidiIsNeitherReadNorChanged)
{
    OrvantisProAudioProcessor processor;
    processor.prepareToPlay (44100.0, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();

    processor.processBlock (buffer, midi);
    processor.processBlockBypassed (buffer, midi);

    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_TRUE ((*midi.begin()).getMessage().isNoteOn());
}

// Preparing again must bring the fade back to fully processed and clear the peak, even after a
// switch to dry.
TEST (Processor, PrepareReturnsToFullProcessingWhateverActiveHolds)
{
    OrvantisProAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    settleDry (processor);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.specVocoder->activeFade.load(), 1.0f);
    EXPECT_EQ (processor.peakLeft.load(), 0.0f);
}

TEST (Processor, AudioCallbacksDoNotAllocate)
{
    OrvantisProAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.setNamedParameter ("parStereoWidth", 1.0f);
    processor.setNamedParameter ("parSizzle", 1.0f);
    processor.setNamedParameter ("parShape", 0.7f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto input = noise (512, 10);

    // The counter is created after prepareToPlay and the parameter changes, so allocations made
    // during setup are not counted.
    AllocationCounter counter;

    for (int block = 0; block < 40; ++block)
    {
        buffer.copyFrom (0, 0, input.data(), 512);
        buffer.copyFrom (1, 0, input.data(), 512);

        // Every fifth block is bypassed, so switching into and out of bypass is also checked for
        // allocation.
        if (block % 5 == 4)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    }

    EXPECT_EQ (counter.count(), 0u);
}
