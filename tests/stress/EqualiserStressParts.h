#pragma once

// The exact check of the equaliser stress run, which the editor stress run makes too: the host
// moves the inner points of a five-point curve, each x within its own band, so the points never
// change order and slot i stays parameter i whoever writes last; once the message thread has
// taken the queue, every active slot must hold what its parameters last announced.

#include "EqualiserTestSupport.h"
#include "PluginProcessor.h"

#include <cstdio>
#include <random>

namespace EqualiserStressParts
{
    constexpr int numPoints = 5;

    /** x of inner point i (1 to 3) within its band, from a uniform u. */
    inline float bandedX (int i, float u) { return 0.25f * (float) i - 0.1f + 0.2f * u; }

    /** [message thread] Five points, one in each band. The count goes to none first: slots that
        become active by the count take their points from the parameters, whereas a slot written
        while active is sorted between its x and its y, and its y could land on another slot. */
    inline void setBandedPoints (OrvantisProAudioProcessor& processor)
    {
        processor.setNamedParameter ("numEQ", 0.0f);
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

    /** [message thread] The active slots that differ from the values their parameters last
        announced to their listeners (a wrong count counts as one), each printed. The framework can
        leave a parameter's stored value apart from that when two threads write it at once. */
    inline int slotMismatches (const Equaliser& eq, OrvantisProAudioProcessor& processor)
    {
        int mismatches = 0;

        if (const auto n = EqualiserTestAccess::numEQ (eq); n != numPoints)
        {
            std::printf ("the equaliser has %d points, not %d\n", n, numPoints);
            ++mismatches;
        }

        for (int i = 0; i < numPoints; ++i)
        {
            const auto& slot = EqualiserTestAccess::slot (eq, i);
            const auto x = processor.valueTreeState.getRawParameterValue ("eqX" + juce::String (i))->load();
            const auto y = processor.valueTreeState.getRawParameterValue ("eqY" + juce::String (i))->load();

            if (slot.x != x || slot.y != y)
            {
                std::printf ("slot %d is (%.9g, %.9g), its parameters (%.9g, %.9g)\n", i, slot.x, slot.y, x, y);
                ++mismatches;
            }
        }

        return mismatches;
    }
}
