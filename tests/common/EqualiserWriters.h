#pragma once

// The equaliser's tables against its parameters, for the processor's tests and its stress run:
// whatever the writers and however their writes interleave, once they stop, the tables the audio
// thread applies are those that the parameters' values build.

#include "EqualiserCurve.h"
#include "PluginProcessor.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace equaliserwriters
{
    /** [one thread] Four points, the first three on the curve: (0, .5) (.5, .2) (1, .5), and
        (.8, .9) outside it. */
    inline void useFourPointsThreeActive (OrvantisProAudioProcessor& processor)
    {
        const juce::Point<float> points[] = { { 0.0f, 0.5f }, { 0.5f, 0.2f }, { 1.0f, 0.5f }, { 0.8f, 0.9f } };

        for (int i = 0; i < 4; ++i)
            processor.setEQPoint (i, points[i]);

        processor.setNamedParameter ("numEQ", 3.0f);
    }

    /** A processor prepared at 44.1 kHz with those four points. */
    struct PreparedProcessor
    {
        PreparedProcessor()
        {
            processor.prepareToPlay (44100.0, 512);
            useFourPointsThreeActive (processor);
        }

        OrvantisProAudioProcessor processor;
    };

    /** A parameter and two normalised values that build different tables from those four points. */
    struct TwoValues
    {
        const char* id;
        float a, b;
    };

    // A point's x and y, the count (three or four points) and the equaliser's depth.
    inline const TwoValues parametersWithTwoWriters[] = {
        { "eqX1", 0.5f, 0.2f },
        { "eqY1", 0.15f, 0.85f },
        { "numEQ", 3.0f / 16.0f, 4.0f / 16.0f },
        { "parEQGain", 0.45454547f, 1.0f },
    };

    /** [the only thread using the processor] Empty when the tables that the processor's engine
        applies, once it has processed one more window (which takes the newest published tables),
        are exactly those built straight from its parameters' values by the curve's functions for
        the engine's present size; else what differs. Fewer than two points build nothing, and a
        curve shorter than the axis leaves the end of the gain table as it was: only what the
        parameters build is compared. */
    inline std::string tableMismatch (OrvantisProAudioProcessor& processor)
    {
        auto& engine = *processor.specVocoder;
        const auto bins = engine.numBins;
        const auto n = (int) processor.getNamedParameter ("numEQ");

        if (n < 2)
            return "fewer than two points: no curve to build";

        std::vector<EQpoint> points;

        for (int i = 0; i < n; ++i)
            points.push_back ({ processor.getEQPoint (i).x, 1.0f - processor.getEQPoint (i).y, false });

        std::vector<EQpoint*> sorted;

        for (auto& p : points)
            sorted.push_back (&p);

        sortEqualiserPoints (sorted.data(), n);

        const auto depthDb = 22.0f * processor.getNamedParameter ("parEQGain") + 2.0f;
        std::vector<float> gain ((size_t) bins), position ((size_t) bins);

        const auto written = fillEqualiserGainTable (sorted.data(), n, depthDb, gain.data(), bins);
        fillEqualiserBinPositions (engine.binWidth, position.data(), bins);

        juce::AudioBuffer<float> silence (2, engine.windowSize);
        silence.clear();
        juce::MidiBuffer midi;
        processor.processBlock (silence, midi);

        for (int k = 0; k < bins; ++k)
        {
            if (k < written && engine.publishedGainTable()[k] != gain[(size_t) k])
                return "gain " + std::to_string (k) + " is " + std::to_string (engine.publishedGainTable()[k]) + ", built " + std::to_string (gain[(size_t) k]);

            if (engine.publishedBinPosition()[k] != position[(size_t) k])
                return "position " + std::to_string (k) + " is " + std::to_string (engine.publishedBinPosition()[k]) + ", built " + std::to_string (position[(size_t) k]);
        }

        return {};
    }

    /** Two host threads that write one parameter at once, round after round: the first writes a
        and then a again (as a drag writes its point twice), the second writes b. Which value ends
        in the parameter depends on the timing; both start together. */
    class TwoWriters
    {
    public:
        TwoWriters (juce::AudioProcessorParameter& parameter, float a, float b)
            : first ([this, &parameter, a] { run ([&] { parameter.setValueNotifyingHost (a); parameter.setValueNotifyingHost (a); }); }),
              second ([this, &parameter, b] { run ([&] { parameter.setValueNotifyingHost (b); }); })
        {
        }

        ~TwoWriters()
        {
            stopping.store (true);
            first.join();
            second.join();
        }

        /** [the checking thread] One round: returns once both writers have written. */
        void runRound()
        {
            done.store (0);
            round.fetch_add (1);

            while (done.load() < 2)
                std::this_thread::yield();
        }

    private:
        template <typename Write>
        void run (Write&& write)
        {
            for (int seen = 0;;)
            {
                int next = seen;

                while ((next = round.load()) == seen)
                {
                    if (stopping.load())
                        return;

                    std::this_thread::yield();
                }

                seen = next;
                write();
                done.fetch_add (1);
            }
        }

        std::atomic<int> round { 0 }, done { 0 };
        std::atomic<bool> stopping { false };
        std::thread first, second;
    };

    /** [the checking thread] Runs two writers of one of the processor's parameters for `rounds`
        rounds and returns the number of rounds after which the tables did not follow the
        parameters. */
    inline int staleRounds (OrvantisProAudioProcessor& processor, const juce::String& parameterID, float a, float b, int rounds)
    {
        TwoWriters writers (*processor.valueTreeState.getParameter (parameterID), a, b);
        int stale = 0;

        for (int r = 0; r < rounds; ++r)
        {
            writers.runRound();
            stale += tableMismatch (processor).empty() ? 0 : 1;
        }

        return stale;
    }
}
