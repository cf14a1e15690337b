// Runs the processor the way a host and an open editor do, all at once, for a bounded time:
// an audio thread processing (and automating from inside its callback), a thread automating every
// parameter as fast as it can, a thread saving and restoring the state, a render-like thread reading
// and decaying the meters and display spectra, and a host thread re-preparing at changing rates.
// Once they stop, the equaliser tables must be those of the parameters' final values. Then two host
// threads write one equaliser parameter at once, round after round, and after each round the
// same must hold.
// Built with ThreadSanitizer and with AddressSanitizer + UndefinedBehaviorSanitizer; any report
// fails the run, and so does any output sample outside -1..1 or not finite, or a stale table.
//
// Usage: processor_stress [seconds]

#include "EqualiserWriters.h"
#include "PluginProcessor.h"
#include "ProcessorStressSteps.h"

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

    void audioThread (OrvantisProAudioProcessor& processor, Counts& counts)
    {
        std::mt19937 random (1);
        juce::AudioBuffer<float> buffer (2, 4096);

        while (running.load())
        {
            // Hosts may automate from the audio thread, equaliser points included.
            badSamples.fetch_add (ProcessorStressSteps::processRandomBlock (processor, buffer, random, 1.0f, [&] {
                if (random() % 4 == 0)
                    ProcessorStressSteps::automateOneParameter (processor, random);
            }));

            counts.blocks.fetch_add (1, std::memory_order_relaxed);
        }
    }

    void automationThread (OrvantisProAudioProcessor& processor, Counts& counts)
    {
        std::mt19937 random (2);

        while (running.load())
            counts.automations.fetch_add (ProcessorStressSteps::automateAllParameters (processor, random), std::memory_order_relaxed);
    }

    void stateThread (OrvantisProAudioProcessor& processor, Counts& counts)
    {
        std::mt19937 random (3);

        while (running.load())
        {
            ProcessorStressSteps::restoreDamagedCopy (processor, random);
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

    // On a busy machine the audio thread can be late; only a hang keeps it from a first block for
    // a minute.
    for (int waited = 0; counts.blocks.load() == 0 && waited < 60000; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    running = false;

    for (auto& t : threads)
        t.join();

    std::printf ("blocks %ld, parameter changes %ld, state restores %ld, meter reads %ld, prepares %ld, bad samples %ld\n",
                 counts.blocks.load(), counts.automations.load(), counts.restores.load(), counts.frames.load(),
                 counts.prepares.load(), badSamples.load());

    // The last automation or restore may have left fewer than two points: then the tables keep an
    // older curve, which there is nothing to check against.
    const auto checkable = processor.getNamedParameter ("numEQ") >= 2.0f;
    const auto mismatch = checkable ? equaliserwriters::tableMismatch (processor) : "not checked: fewer than two points";
    std::printf ("equaliser tables after the run: %s\n", mismatch.empty() ? "built from the parameters" : mismatch.c_str());

    // Two writers of one point coordinate, of the count and of the depth.
    constexpr int rounds = 300;
    int staleRounds = 0;

    for (const auto& c : equaliserwriters::parametersWithTwoWriters)
    {
        equaliserwriters::PreparedProcessor prepared;
        const auto stale = equaliserwriters::staleRounds (prepared.processor, c.id, c.a, c.b, rounds);
        std::printf ("two writers of %s: %d of %d rounds left stale equaliser tables\n", c.id, stale, rounds);
        staleRounds += stale;
    }

    const auto staleAfterTheRun = checkable && ! mismatch.empty();
    return badSamples.load() == 0 && counts.blocks.load() > 0 && ! staleAfterTheRun && staleRounds == 0 ? 0 : 1;
}
