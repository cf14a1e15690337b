#pragma once

#include "Equaliser.h"

#include <vector>

/** The equaliser's private parts, for tests only. */
struct EqualiserTestAccess
{
    static int numEQ (const Equaliser& e) { return e.points.count(); }
    static const EQpoint& slot (const Equaliser& e, int i) { return e.points.slot (i); }
    static const EqualiserPoints& points (const Equaliser& e) { return e.points; }
    static int selectedIndex (const Equaliser& e) { return e.selectedIndex; }
    static const juce::Path& curve (const Equaliser& e) { return e.curve; }

    /** [message thread] Takes the host changes made so far, as the equaliser's timer does. */
    static void takeHostChanges (Equaliser& e) { e.catchUp(); }
};

/** Mouse gestures as the framework delivers them to a component, without a window: a press at a
    position with modifier keys, then drags measured from that press. */
struct SyntheticMouse
{
    explicit SyntheticMouse (juce::Component& c) : component (c) {}

    void down (juce::Point<float> position, juce::ModifierKeys mods = {})
    {
        downPosition = position;
        downMods = mods.isAnyMouseButtonDown() ? mods : mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        component.mouseDown (event (position, false));
    }

    void dragTo (juce::Point<float> position)
    {
        component.mouseDrag (event (position, true));
    }

    void dragBy (juce::Point<float> offset) { dragTo (downPosition + offset); }

    juce::MouseEvent event (juce::Point<float> position, bool dragged) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, downMods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, 1,
                                 dragged);
    }

    juce::Component& component;
    juce::Point<float> downPosition;
    juce::ModifierKeys downMods;
};

/** [message thread] Puts the processor's equaliser at these points (normalised x, y) and count, as
    the editor's own writes do. */
inline void setEqualiserPoints (OrvantisProAudioProcessor& processor, const std::vector<juce::Point<float>>& points)
{
    for (size_t i = 0; i < points.size(); ++i)
        processor.setEQPoint ((int) i, points[i]);

    processor.setNamedParameter ("numEQ", (float) points.size());
}
