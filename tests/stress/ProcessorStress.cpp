// Runs the processor the way a host and an open editor do, all at once, for a bounded time:
// an audio thread processing (and automating from inside its callback), a thread automating every
// parameter as fast as it can, a thread saving and restoring the state, a render-like thread reading
// and decaying the meters and display spectra, and a host thread re-preparing at changing rates.
// Built with ThreadSanitizer and with AddressSanitizer + UndefinedBehaviorSanitizer; any report
// fails the run, and so does any output sample outside -1..1 or not finite.
//
// Usage: processor_stress [seconds]

#include "PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

namespace
{
    std::atomic<bool> running { true };
    std::atomic<long> badSamples { 0 };

    struct Counts
    {
        std::atomic<long> blocks { 0 }, automations { 0 }, restores { 0 }, frames { 0 }, prepares { 0 };
    };

    /** Noise, with now and then a hostile value a host could hand over. */
    float nextInput (std::mt19937& random)
    {
        std::uniform_real_distribution<float> level (-1.0f, 1.0f);
        const auto pick = random() % 4096;

        switch (pick)
        {
            // clang-format off
            case 0:  return std::numeric_limits<float>::quiet_NaN();
            case 1:  return std::numeric_limits<float>::infinity();
            case 2:  return -std::numeric_limits<float>::infinity();
            case 3:  return 1.0e30f;
            case 4:  return 1.0e-41f;
            // clang-format on
            default: return level (random);
        }
    }

    void audioThread (OrvantisProAudioProcessor& processor, Counts& counts)
    {
        std::mt19937 random (1);
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        auto& parameters = processor.getParameters();

        while (running.load())
        {
            const auto numSamples = (int) (random() % 1025);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, numSamples);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numSamples; ++i)
                    block.setSample (c, i, nextInput (random));

            bool bypassed = false;

            {
                // As the framework's client does around every process call.
                const juce::ScopedLock lock (processor.getCallbackLock());

                // Hosts may automate from the audio thread, equaliser points included.
                if (random() % 4 == 0)
                    parameters[(int) (random() % (unsigned) parameters.size())]->setValueNotifyingHost ((float) (random() % 1001) / 1000.0f);

                bypassed = random() % 16 == 0;

                if (bypassed)
                    processor.processBlockBypassed (block, midi);
                else
                    processor.processBlock (block, midi);
            }

            // Bypass hands the host its own input back, delayed; the processed path is clipped.
            for (int c = 0; c < 2 && ! bypassed; ++c)
                for (int i = 0; i < numSamples; ++i)
                    if (const auto y = block.getSample (c, i); ! (y >= -1.0f && y <= 1.0f))
                        badSamples.fetch_add (1);

            counts.blocks.fetch_add (1, std::memory_order_relaxed);
        }
    }

    void automationThread (OrvantisProAudioProcessor& processor, Counts& counts)
    {
        std::mt19937 random (2);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        auto& parameters = processor.getParameters();

        while (running.load())
        {
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (unit (random));

            counts.automations.fetch_add (parameters.size(), std::memory_order_relaxed);
        }
    }

    void stateThread (OrvantisProAudioProcessor& processor, Counts& counts)
    {
        std::mt19937 random (3);

        while (running.load())
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);

            // Now and then a damaged copy: truncated, or with a byte flipped.
            if (random() % 3 == 0 && state.getSize() > 16)
            {
                const auto at = random() % state.getSize();
                static_cast<unsigned char*> (state.getData())[at] ^= (unsigned char) (1u << (random() % 8));
            }
            else if (random() % 3 == 0)
            {
                state.setSize (random() % (state.getSize() + 1));
            }

            processor.setStateInformation (state.getData(), (int) state.getSize());
            counts.restores.fetch_add (1, std::memory_order_relaxed);
        }
    }

    void renderThread (OrvantisProAudioProcessor& processor, Counts& counts)
    {
        float sink = 0.0f;

        while (running.load())
        {
            // Read and decay the meters as the editor's render thread does after each frame.
            sink += processor.peakLeft.load (std::memory_order_relaxed) + processor.peakRight.load (std::memory_order_relaxed)
                    + processor.lowBandActivity.load (std::memory_order_relaxed) + processor.highBandActivity.load (std::memory_order_relaxed)
                    + processor.rawWidth.load (std::memory_order_relaxed) + processor.shapeValue.load (std::memory_order_relaxed);

            processor.peakLeft.store (processor.peakLeft.load (std::memory_order_relaxed) * 0.93f, std::memory_order_relaxed);
            processor.peakRight.store (processor.peakRight.load (std::memory_order_relaxed) * 0.93f, std::memory_order_relaxed);
            processor.clipLevel.store (std::max (0.0f, processor.clipLevel.load (std::memory_order_relaxed) - 0.1f), std::memory_order_relaxed);
            processor.lowBandActivity.store (0.0f, std::memory_order_relaxed);
            processor.highBandActivity.store (0.0f, std::memory_order_relaxed);

            auto& engine = *processor.specVocoder;
            const auto slot = (engine.displayWriteIndex.load (std::memory_order_relaxed) - 1) & 3;

            for (auto& value : engine.displaySpectra[slot])
                sink += value.load (std::memory_order_relaxed);

            counts.frames.fetch_add (1, std::memory_order_relaxed);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        if (sink == 12345.0f)
            std::puts ("");
    }

    void hostThread (OrvantisProAudioProcessor& processor, Counts& counts)
    {
        std::mt19937 random (4);
        const double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };

        while (running.load())
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            processor.prepareToPlay (rates[random() % std::size (rates)], 512);
            counts.prepares.fetch_add (1, std::memory_order_relaxed);
        }
    }
}

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? std::atof (argv[1]) : 10.0;

    juce::ScopedJuceInitialiser_GUI juce;
    OrvantisProAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    Counts counts;

    std::thread threads[] = {
        std::thread (audioThread, std::ref (processor), std::ref (counts)),
        std::thread (automationThread, std::ref (processor), std::ref (counts)),
        std::thread (stateThread, std::ref (processor), std::ref (counts)),
        std::thread (renderThread, std::ref (processor), std::ref (counts)),
        std::thread (hostThread, std::ref (processor), std::ref (counts)),
    };

    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    running = false;

    for (auto& t : threads)
        t.join();

    std::printf ("blocks %ld, parameter changes %ld, state restores %ld, meter reads %ld, prepares %ld, bad samples %ld\n",
                 counts.blocks.load(), counts.automations.load(), counts.restores.load(), counts.frames.load(),
                 counts.prepares.load(), badSamples.load());

    return badSamples.load() == 0 && counts.blocks.load() > 0 ? 0 : 1;
}
