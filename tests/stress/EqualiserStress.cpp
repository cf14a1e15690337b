// Runs the spline equaliser the way an open editor does while the host works on the processor, in
// two halves. The equaliser is never put on screen, so no X display is needed.
//
// First every kind of gesture anywhere (presses with any modifiers, adds, removals, drags) and
// painting on the message thread, while an audio thread processes (automating equaliser points
// from inside its callback now and then), a host thread automates the points and their count and
// a third saves and restores the state.
//
// Then five points, the host automating the inner ones, each x within its own band, and the mouse
// working on the end points, which only it moves, so that every press must hit its point.
//
// After each half, once the host threads have stopped and the message thread has taken their
// changes, the active slots must show exactly the parameters' points. Built with
// ThreadSanitizer, any report fails the run as well.
//
// Usage: equaliser_stress [seconds]

#include "EqualiserStressSteps.h"
#include "PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
    using namespace EqualiserStressSteps;

    std::atomic<bool> running { true };

    void audioThread (OrvantisProAudioProcessor& processor, std::atomic<long>& blocks)
    {
        std::mt19937 random (21);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, (float) (int) (random() % 2001) / 1000.0f - 1.0f);

            const juce::ScopedLock lock (processor.getCallbackLock());

            if (random() % 4 == 0)
                automateInnerPoint (processor, random);

            processor.processBlock (buffer, midi);
            blocks.fetch_add (1, std::memory_order_relaxed);
        }
    }

    void automationThread (OrvantisProAudioProcessor& processor, std::atomic<long>& changes, bool alsoCount)
    {
        std::mt19937 random (22);
        auto* count = processor.valueTreeState.getParameter ("numEQ");

        while (running.load())
        {
            automateInnerPoint (processor, random);

            if (alsoCount && random() % 64 == 0)
                count->setValueNotifyingHost ((float) (2 + (int) (random() % 15)) / 16.0f);

            changes.fetch_add (2, std::memory_order_relaxed);
        }
    }

    void stateThread (OrvantisProAudioProcessor& processor, std::atomic<long>& restores)
    {
        while (running.load())
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
            restores.fetch_add (1, std::memory_order_relaxed);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    }
}

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? std::atof (argv[1]) : 10.0;

    // Nothing is shown, but the framework's mouse sources look for displays, and with no DISPLAY
    // set it would try ":0". A name no server answers keeps the run away from any X server.
    setenv ("DISPLAY", ":65535", 1);

    juce::ScopedJuceInitialiser_GUI juce;
    OrvantisProAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);

    constexpr int width = 448, height = 108;
    Equaliser eq (processor);
    eq.setSize (width, height);
    SyntheticMouse mouse (eq);
    juce::Image image (juce::Image::ARGB, width, height, true);

    std::atomic<long> blocks { 0 }, changes { 0 }, restores { 0 };
    long gestures = 0, missed = 0;
    std::mt19937 random (23);

    const auto paint = [&] {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        eq.paintEntireComponent (g, false);
    };

    // Gestures and paints for half the time (at least one, however late this thread runs), then
    // the host threads are stopped.
    const auto runFor = [&] (auto& threads, auto&& gesture) {
        const auto end = juce::Time::getMillisecondCounterHiRes() + 0.5 * seconds * 1000.0;

        do
        {
            gesture();
            paint();

            // The equaliser's own timer takes host changes between gestures too.
            if (++gestures % 16 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        } while (juce::Time::getMillisecondCounterHiRes() < end);

        running = false;

        for (auto& t : threads)
            t.join();
    };

    // [message thread] Anything, anywhere.
    {
        std::thread threads[] = {
            std::thread (audioThread, std::ref (processor), std::ref (blocks)),
            std::thread (automationThread, std::ref (processor), std::ref (changes), true),
            std::thread (stateThread, std::ref (processor), std::ref (restores)),
        };

        const juce::ModifierKeys modifiers[] = { {}, {}, {}, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), juce::ModifierKeys (juce::ModifierKeys::altModifier), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier) };

        runFor (threads, [&] {
            mouse.down ({ (float) (int) (random() % width), (float) (int) (random() % height) }, modifiers[random() % std::size (modifiers)]);

            for (int step = 0; step < 3; ++step)
                mouse.dragBy ({ (float) (int) (random() % 81) - 40.0f, (float) (int) (random() % 41) - 20.0f });
        });
    }

    EqualiserTestAccess::takeHostChanges (eq);
    auto mismatches = slotMismatches (eq, processor);

    // [message thread] The end points only, against banded host automation.
    setBandedPoints (processor);
    running = true;

    {
        std::thread threads[] = {
            std::thread (audioThread, std::ref (processor), std::ref (blocks)),
            std::thread (automationThread, std::ref (processor), std::ref (changes), false),
        };

        runFor (threads, [&] {
            const auto i = random() % 2 == 0 ? 0 : numPoints - 1;
            const auto& slot = EqualiserTestAccess::slot (eq, i);
            const juce::Point<float> at (std::round (slot.x * (float) width), std::round (slot.y * (float) height));

            mouse.down (at, random() % 8 == 0 ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys());
            missed += EqualiserTestAccess::selectedIndex (eq) == i ? 0 : 1;

            for (int step = 0; step < 3; ++step)
                mouse.dragBy ({ 0.0f, (float) (int) (random() % 21) - 10.0f });
        });
    }

    EqualiserTestAccess::takeHostChanges (eq);
    mismatches += slotMismatches (eq, processor);

    std::printf ("gestures %ld (missed %ld), host point changes %ld, blocks %ld, state restores %ld, mismatches %d\n",
                 gestures, missed, changes.load(), blocks.load(), restores.load(), mismatches);

    return mismatches == 0 && missed == 0 && gestures > 0 ? 0 : 1;
}
