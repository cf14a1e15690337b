#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The frequency axis under the spline equaliser: nine frequencies from 50 Hz to 16 kHz, each with
    a short tick at the top and bottom edges and its value between them. The editor lays it out 8
    face pixels wider than the equaliser on each side, so the ticks span the equaliser's width.

    Threads: message thread only. */
class EQlabel : public juce::Component
{
public:
    EQlabel();

    /** [message thread] Ticks and texts for the current width and scale. */
    void paint (juce::Graphics&) override;

    /** The editor's scale (its width / 1024); set by the editor's layout after the bounds. */
    float scale = 1.0f;

    /** The labelled frequencies in Hz, left to right. */
    const std::vector<int> frequencies { 50, 100, 250, 500, 1000, 2000, 4000, 8000, 16000 };

    //==============================================================================
    /** Where frequency f stands on the axis, 0 to 1: ((f - 45) / 20000)^(1 / 4.05), in single
        precision. Close to the engine's 40 + 20000 x^4 warp, within 0.004 from 100 Hz up. */
    static float frequencyToLabelX (int frequency);

    /** The tick's x in pixels for a component of the given width at the given scale. */
    static float tickX (int frequency, float width, float scale);

    /** The text under a tick: the number below 1000 Hz, whole kilohertz with "K" from 1000 up. */
    static juce::String labelText (int frequency);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQlabel)
};
