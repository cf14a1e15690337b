#pragma once

// The equaliser's tables against its parameters, for the processor's tests and its stress run:
// whatever the writers and however their writes interleave, once they stop, the tables the audio
// thread applies are those that the same parameter values build on one thread.

#include "PluginProcessor.h"

#include <atomic>
#include <thread>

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

    /** A processor to write to and one to check it against, both prepared at 44.1 kHz with those
        four points. */
    struct ProcessorAndReference
    {
        ProcessorAndReference()
        {
            for (auto* p : { &processor, &reference })
            {
                p->prepareToPlay (44100.0, 512);
                useFourPointsThreeActive (*p);
            }
        }

        OrvantisProAudioProcessor processor, reference;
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

    /** [the only thread using either processor] Whether the tables that `processor`'s engine
        applies, once it has processed one more window (which takes the newest published tables),
        are exactly those that `reference`, prepared at the same rate, builds from the same
        parameter values. */
    inline bool tablesFollowParameters (OrvantisProAudioProcessor& processor, OrvantisProAudioProcessor& reference)
    {
        const auto& from = processor.getParameters();
        const auto& to = reference.getParameters();

        for (int i = 0; i < from.size(); ++i)
            to[i]->setValueNotifyingHost (from[i]->getValue());

        auto& engine = *processor.specVocoder;
        juce::AudioBuffer<float> silence (2, engine.windowSize);
        silence.clear();
        juce::MidiBuffer midi;
        processor.processBlock (silence, midi);

        const auto& built = *reference.specVocoder;

        if (built.numBins != engine.numBins)
            return false;

        for (int k = 0; k < engine.numBins; ++k)
            if (engine.publishedGainTable()[k] != built.eqGainTable[k] || engine.publishedBinPosition()[k] != built.eqBinPosition[k])
                return false;

        return true;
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

    /** [the checking thread] Runs two writers of one of `processor`'s parameters for `rounds`
        rounds and returns the number of rounds after which the tables did not follow the
        parameters. */
    inline int staleRounds (OrvantisProAudioProcessor& processor, OrvantisProAudioProcessor& reference,
                            const juce::String& parameterID, float a, float b, int rounds)
    {
        TwoWriters writers (*processor.valueTreeState.getParameter (parameterID), a, b);
        int stale = 0;

        for (int r = 0; r < rounds; ++r)
        {
            writers.runRound();
            stale += tablesFollowParameters (processor, reference) ? 0 : 1;
        }

        return stale;
    }
}
