// Runs the whole plug-in with its editor open, the way a host and a user do, all at once, for a
// bounded time. Needs an X display with OpenGL: run it under tests/editor/with-xvfb.
//
// First, everything at once:
// - an audio thread processes quiet, ordinary, full-scale and clipping material with hostile
//   samples among it, automating any parameter from inside its callback now and then;
// - a host thread automates all 43 parameters, saves the state and restores it with another editor
//   height (which resizes the open editor through a posted call), and restores hostile states and
//   random mutations of real ones;
// - the message thread (this program's main thread) shows the editor on a desktop window and runs
//   its timers, sends mouse gestures to the equaliser and the controls through the window's peer,
//   saves and loads program files (hostile ones too), and closes and reopens the editor every few
//   seconds;
// - the framework's render thread draws every frame.
// Then the host moves only the equaliser's inner points, each within its own band, and the other
// parameters, with the mouse on the end points; once the host has stopped and the message loop has
// taken every change, the equaliser's slots must equal their parameters, and the switches and the
// sliders must show theirs.
//
// Any sanitizer report, a hang (a watchdog ends the run), an output sample outside -1..1 or not
// finite, or a mismatch fails the run.
//
// Usage: editor_stress [seconds]

#include "EditorHarness.h"
#include "EqualiserStressSteps.h"
#include "HostileStates.h"
#include "PluginProcessor.h"
#include "ProcessorStressSteps.h"
#include "ProgramMenu.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANTIS_LEAK_CHECK 1
#endif
#endif

#if ORVANTIS_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
    std::atomic<bool> running { true };

    struct Counts
    {
        // Written by the audio, host and render threads.
        std::atomic<long> blocks { 0 }, badSamples { 0 }, frames { 0 }, parameterChanges { 0 },
            restores { 0 }, hostileRestores { 0 };

        // The message thread's own.
        long gestures = 0, reopenings = 0, programSaves = 0, programLoads = 0, hostileLoads = 0;
    };

    /** Quiet, ordinary, full-scale and clipping material, in turns of a few dozen blocks. */
    constexpr float levels[] = { 1.0e-4f, 0.25f, 1.0f, 8.0f };

    /** The controls a user drags or clicks, the equaliser most often. */
    const char* const gestureTargets[] = { "equaliserPanel", "equaliserPanel", "equaliserPanel", "equaliserPanel",
                                           "parActive", "parInfo", "parStereoWidth", "parGain", "parEQGain",
                                           "parAlgo", "parPunch", "parSizzle", "parShape" };

    const char* const switchIDs[] = { "parActive", "parInfo" };
    const char* const sliderIDs[] = { "parStereoWidth", "parGain", "parEQGain", "parAlgo", "parPunch", "parSizzle", "parShape" };

    //==============================================================================
    /** [audio thread] With bandedOnly, it automates only the equaliser's inner points within their bands. */
    void audioThread (OrvantisProAudioProcessor& processor, Counts& counts, bool bandedOnly)
    {
        std::mt19937 random (31);
        juce::AudioBuffer<float> buffer (2, 4096);

        for (long block = 0; running.load(); ++block)
        {
            const auto level = levels[(size_t) (block / 48) % std::size (levels)];

            counts.badSamples.fetch_add (ProcessorStressSteps::processRandomBlock (processor, buffer, random, level, [&] {
                if (random() % 4 != 0)
                    return;

                if (bandedOnly)
                    EqualiserStressSteps::automateInnerPoint (processor, random);
                else
                    ProcessorStressSteps::automateOneParameter (processor, random);

                counts.parameterChanges.fetch_add (bandedOnly ? 2 : 1, std::memory_order_relaxed);
            }));

            counts.blocks.fetch_add (1, std::memory_order_relaxed);
        }
    }

    /** A real state with another editor height (0: none stored; some outside the editor's limits). */
    juce::MemoryBlock withHeight (const juce::MemoryBlock& state, std::mt19937& random)
    {
        const int heights[] = { 0, 100, 256, 400, 512, 624, 800, 1000, 1248, 3000 };
        const auto text = HostileStates::textOf (state);
        auto element = OrvantisProAudioProcessor::parseOutsideXML (text.data(), (int) text.size());

        if (element == nullptr)
            return state;

        element->setAttribute ("uiHeight", heights[random() % std::size (heights)]);
        return HostileStates::blobWithText (element->toString (juce::XmlElement::TextFormat().singleLine()).toStdString());
    }

    /** [host thread] Automation passes over every parameter, with a restore every few passes: the
        state just saved at a new editor height, a hostile state or a mutated real one in turn. */
    void hostThread (OrvantisProAudioProcessor& processor, Counts& counts, const std::vector<juce::MemoryBlock>& hostile)
    {
        std::mt19937 random (32);

        for (long pass = 0; running.load(); ++pass)
        {
            counts.parameterChanges.fetch_add (ProcessorStressSteps::automateAllParameters (processor, random), std::memory_order_relaxed);

            if (pass % 4 == 0)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);

                switch ((pass / 4) % 3)
                {
                    // clang-format off
                    case 0:  state = withHeight (state, random); counts.restores.fetch_add (1); break;
                    case 1:  state = hostile[(size_t) random() % hostile.size()]; counts.hostileRestores.fetch_add (1); break;
                    default: state = HostileStates::mutate (state, random); counts.hostileRestores.fetch_add (1); break;
                        // clang-format on
                }

                processor.setStateInformation (state.getData(), (int) state.getSize());
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    /** [host thread] The settling phase: the equaliser's inner points within their bands, and the
        parameters that are not equaliser points, of which this thread is then the only writer. */
    void settlingHostThread (OrvantisProAudioProcessor& processor, Counts& counts)
    {
        std::mt19937 random (33);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        auto& parameters = processor.getParameters();

        while (running.load())
        {
            EqualiserStressSteps::automateInnerPoint (processor, random);
            parameters[(int) (random() % 10)]->setValueNotifyingHost (unit (random));
            counts.parameterChanges.fetch_add (3, std::memory_order_relaxed);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    //==============================================================================
    /** [message thread] A drag, or a click with a modifier, somewhere on one of the controls. */
    void gesture (OpenEditor& open, std::mt19937& random)
    {
        auto* target = open.child (gestureTargets[random() % std::size (gestureTargets)]);

        if (target == nullptr || target->getWidth() <= 0 || target->getHeight() <= 0)
            return;

        const auto bounds = target->getBounds();
        const juce::Point<float> from ((float) bounds.getX() + (float) (random() % (unsigned) bounds.getWidth()),
                                       (float) bounds.getY() + (float) (random() % (unsigned) bounds.getHeight()));
        const juce::Point<float> to = from + juce::Point<float> ((float) (int) (random() % 121) - 60.0f, (float) (int) (random() % 121) - 60.0f);
        auto& editor = *open.editor;

        switch (random() % 6)
        {
            case 0:
                // A right click (on the equaliser it removes a point).
                sendMouse (editor, from);
                sendMouse (editor, from, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
                sendMouse (editor, from);
                juce::ModifierKeys::currentModifiers = {};
                break;

            // clang-format off
            case 1:  drag (editor, from, to, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)); break;
            case 2:  drag (editor, from, to, juce::ModifierKeys (juce::ModifierKeys::altModifier)); break;
            // clang-format on
            default: drag (editor, from, to); break;
        }
    }

    /** [message thread] A vertical drag of one end point of the settled equaliser, which only the
        mouse moves. */
    void endPointGesture (OpenEditor& open, std::mt19937& random)
    {
        auto& eq = *EditorTestAccess::equaliserPanel (*open.editor).equaliser;
        const auto i = random() % 2 == 0 ? 0 : EqualiserStressSteps::numPoints - 1;
        const auto& slot = EqualiserTestAccess::slot (eq, i);
        const auto origin = eq.getParentComponent()->getPosition().toFloat() + eq.getPosition().toFloat();
        const juce::Point<float> at (origin.x + std::round (slot.x * (float) eq.getWidth()), origin.y + std::round (slot.y * (float) eq.getHeight()));

        drag (*open.editor, at, at + juce::Point<float> (0.0f, (float) (int) (random() % 21) - 10.0f),
              random() % 8 == 0 ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys());
    }

    /** [message thread] Saves a program file and loads it back, or loads a hostile one (the bad
        state texts, a mutated real file, a folder, a file past the size limit). */
    void programFiles (OrvantisProAudioProcessor& processor, const juce::File& folder, std::mt19937& random, Counts& counts)
    {
        const auto file = folder.getChildFile ("stress.pgm");
        const auto texts = HostileStates::texts();

        switch (random() % 4)
        {
            case 0:
            case 1:
                counts.programSaves += ProgramMenu::save (processor, file).wasOk() ? 1 : 0;
                ProgramMenu::load (processor, file);
                ++counts.programLoads;
                return;

            case 2:
            {
                const auto& text = texts[random() % texts.size()];
                file.replaceWithData (text.data(), text.size());
                break;
            }

            default:
            {
                const auto mutated = HostileStates::mutate (ProgramMenu::fileContents (processor), random);
                file.replaceWithData (mutated.getData(), mutated.getSize());
                break;
            }
        }

        ProgramMenu::load (processor, file);
        ProgramMenu::load (processor, folder);

        if (random() % 8 == 0)
        {
            const auto large = folder.getChildFile ("large.pgm");
            large.replaceWithText ("<ORVANTIS_3.0.0 currentName=\"" + juce::String::repeatedString ("x", (int) ProgramMenu::maxFileBytes) + "\"/>");
            ProgramMenu::load (processor, large);
        }

        ++counts.hostileLoads;
    }

    /** [message thread] Opens the editor again and counts its frames. */
    void reopen (OpenEditor& open, Counts& counts)
    {
        open.reopen();
        EditorTestAccess::setFrameObserver (*open.editor, [&counts] (bool frameDrawn) {
            if (frameDrawn)
                counts.frames.fetch_add (1, std::memory_order_relaxed);
        });
    }

    /** [message thread] The controls whose state differs from their parameters, each printed. */
    int controlMismatches (OpenEditor& open)
    {
        auto& processor = open.processor;
        int mismatches = 0;

        for (const auto* id : switchIDs)
        {
            const auto* button = dynamic_cast<juce::Button*> (open.child (id));
            const auto on = processor.getNamedParameter (id) >= 0.5f;

            if (button == nullptr || button->getToggleState() != on)
            {
                std::printf ("switch %s is not %s as its parameter is\n", id, on ? "on" : "off");
                ++mismatches;
            }
        }

        for (const auto* id : sliderIDs)
        {
            const auto* slider = dynamic_cast<juce::Slider*> (open.child (id));
            const auto value = processor.getNamedParameter (id);

            if (slider == nullptr || (float) slider->getValue() != value)
            {
                std::printf ("slider %s shows %.9g, its parameter is %.9g\n", id, slider != nullptr ? slider->getValue() : -1.0, value);
                ++mismatches;
            }
        }

        return mismatches;
    }

    /** Ends the run when the message thread stops making progress for a minute. */
    struct Watchdog
    {
        Watchdog()
            : thread ([this] {
                  auto last = heartbeat.load();

                  for (int idle = 0; ! stopped.load();)
                  {
                      std::this_thread::sleep_for (std::chrono::seconds (1));
                      const auto now = heartbeat.load();
                      idle = now == last ? idle + 1 : 0;
                      last = now;

                      if (idle >= 60)
                      {
                          std::fprintf (stderr, "editor_stress: no progress for %d s: hung\n", idle);
                          std::abort();
                      }
                  }
              })
        {
        }

        ~Watchdog()
        {
            stopped = true;
            thread.join();
        }

        void beat() { heartbeat.fetch_add (1); }

        std::atomic<long> heartbeat { 0 };
        std::atomic<bool> stopped { false };
        std::thread thread;
    };

    /** [message thread] The whole run; true when it passed. */
    bool run (double seconds)
    {
        Watchdog watchdog;
        Counts counts;
        std::mt19937 random (30);

        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("editor_stress", {});
        folder.createDirectory();

        OpenEditor open (false, [] (auto& p) { p.prepareToPlay (44100.0, 512); });
        reopen (open, counts);
        auto& processor = open.processor;

        juce::MemoryBlock real;
        processor.getStateInformation (real);
        const auto hostile = HostileStates::blobs (real);

        const auto now = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };
        const auto settleSeconds = std::max (1.0, 0.15 * seconds);
        const auto reopenSeconds = juce::jlimit (1.0, 3.0, seconds / 8.0);

        // An editor is closed only once it has drawn, and the first part ends only once the audio
        // thread has run and the open editor has drawn: on a busy machine both come late, and
        // only a hang keeps them away for a minute.
        constexpr double hangSeconds = 60.0;
        long framesAtOpening = 0;
        const auto drawnSinceOpening = [&] { return counts.frames.load() > framesAtOpening; };
        const auto everythingRan = [&] { return counts.blocks.load() > 0 && drawnSinceOpening(); };

        // [message thread] Everything at once.
        {
            std::thread threads[] = {
                std::thread (audioThread, std::ref (processor), std::ref (counts), false),
                std::thread (hostThread, std::ref (processor), std::ref (counts), std::cref (hostile)),
            };

            const auto end = now() + seconds - settleSeconds;
            auto nextReopen = now() + reopenSeconds;
            auto nextProgram = now();

            while (now() < end || (! everythingRan() && now() < end + hangSeconds))
            {
                watchdog.beat();
                gesture (open, random);
                ++counts.gestures;

                if (now() >= nextProgram)
                {
                    programFiles (processor, folder, random, counts);
                    nextProgram = now() + 0.2;
                }

                if (now() >= nextReopen && drawnSinceOpening())
                {
                    // Closed for a moment, in which the host's restores find no editor.
                    open.close();
                    pumpMessages (50);
                    framesAtOpening = counts.frames.load();
                    reopen (open, counts);
                    ++counts.reopenings;
                    nextReopen = now() + reopenSeconds;
                }

                pumpMessages (5);
            }

            running = false;

            for (auto& t : threads)
                t.join();
        }

        // [message thread] Settling: the equaliser's end points against banded host automation.
        pumpMessages (100);
        EqualiserStressSteps::setBandedPoints (processor);
        running = true;

        {
            std::thread threads[] = {
                std::thread (audioThread, std::ref (processor), std::ref (counts), true),
                std::thread (settlingHostThread, std::ref (processor), std::ref (counts)),
            };

            const auto end = now() + settleSeconds;

            do
            {
                watchdog.beat();
                endPointGesture (open, random);
                ++counts.gestures;
                pumpMessages (5);
            } while (now() < end);

            running = false;

            for (auto& t : threads)
                t.join();
        }

        // The host has made its last change: the message loop takes the controls' pending updates,
        // and the equaliser its host changes.
        for (int i = 0; i < 20; ++i)
        {
            watchdog.beat();
            pumpMessages (20);
        }

        EqualiserTestAccess::takeHostChanges (*EditorTestAccess::equaliserPanel (*open.editor).equaliser);

        const auto mismatches = EqualiserStressSteps::slotMismatches (*EditorTestAccess::equaliserPanel (*open.editor).equaliser, processor)
                                + controlMismatches (open);

        EditorTestAccess::setFrameObserver (*open.editor, {});
        open.close();
        folder.deleteRecursively();

        std::printf ("blocks %ld, frames %ld, parameter changes %ld, state restores %ld (hostile or mutated %ld), "
                     "program saves %ld, loads %ld (hostile %ld), mouse gestures %ld, editor reopenings %ld, bad samples %ld, mismatches %d\n",
                     counts.blocks.load(), counts.frames.load(), counts.parameterChanges.load(), counts.restores.load(),
                     counts.hostileRestores.load(), counts.programSaves, counts.programLoads, counts.hostileLoads, counts.gestures,
                     counts.reopenings, counts.badSamples.load(), mismatches);

        return counts.badSamples.load() == 0 && mismatches == 0 && counts.blocks.load() > 0 && counts.frames.load() > 0
               && counts.gestures > 0;
    }
}

int main (int argc, char** argv)
{
    // No application instance: the framework then installs its own X error handler (see the editor
    // tests' main).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;

    const auto passed = run (argc > 1 ? std::atof (argv[1]) : 10.0);

#if ORVANTIS_LEAK_CHECK
    // Everything of the plug-in is gone now. Leaks are looked for before the framework closes the
    // display, which unloads the OpenGL driver: the blocks the driver's own globals hold would
    // then look leaked. No check is made at exit after this one.
    __lsan_do_leak_check();
#endif

    return passed ? 0 : 1;
}
