#pragma once

// The exact check of the equaliser stress run, which the editor stress run makes too: once the host
// has stopped and the message thread has taken its changes, the active slots must show exactly the
// parameters' points. The settling phase has the host move the inner points of a five-point curve,
// each x within its own band, while the mouse drags the end points, which only it moves, so that
// every press hits its point.

#include "EqualiserTestSupport.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace EqualiserStressSteps
{
    constexpr int numPoints = 5;

    /** x of inner point i (1 to 3) within its band, from a uniform u. */
    inline float bandedX (int i, float u) { return 0.25f * (float) i - 0.1f + 0.2f * u; }

    /** [message thread] Five points, one in each band. */
    inline void setBandedPoints (OrvantisProAudioProcessor& processor)
    {
        setEqualiserPoints (processor, { { 0.0f, 0.5f }, { 0.25f, 0.5f }, { 0.5f, 0.5f }, { 0.75f, 0.5f }, { 1.0f, 0.5f } });
    }

    /** [any thread] Moves one inner point within its band, y anywhere. */
    inline void automateInnerPoint (OrvantisProAudioProcessor& processor, std::mt19937& random)
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const auto i = 1 + (int) (random() % 3);
        auto& state = processor.valueTreeState;
        state.getParameter ("eqY" + juce::String (i))->setValueNotifyingHost (unit (random));
        state.getParameter ("eqX" + juce::String (i))->setValueNotifyingHost (bandedX (i, unit (random)));
    }

    /** [message thread] The active slots that differ from the parameters' points, which they must
        show by x, equal x by index (a wrong count counts as one), each printed. */
    inline int slotMismatches (const Equaliser& eq, OrvantisProAudioProcessor& processor)
    {
        std::vector<juce::Point<float>> expected;

        for (int i = 0; i < (int) processor.getNamedParameter ("numEQ"); ++i)
            expected.push_back (processor.getEQPoint (i));

        std::stable_sort (expected.begin(), expected.end(), [] (auto a, auto b) { return a.x < b.x; });

        if (const auto n = EqualiserTestAccess::numEQ (eq); n != (int) expected.size())
        {
            std::printf ("the equaliser has %d points, its parameters %d\n", n, (int) expected.size());
            return 1;
        }

        int mismatches = 0;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& slot = EqualiserTestAccess::slot (eq, (int) i);

            if (slot.x != expected[i].x || slot.y != expected[i].y)
            {
                std::printf ("slot %d is (%.9g, %.9g), the parameters' point there (%.9g, %.9g)\n", (int) i, slot.x, slot.y,
                             expected[i].x, expected[i].y);
                ++mismatches;
            }
        }

        return mismatches;
    }
}
