#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "PluginProcessor.h"

/** [message thread] A small overlay showing the transfer curve of the engine's output shaper for the
    processor's current Shape amount: input left to right, output bottom to top, on a translucent
    dark panel. The editor shows it while the Shape knob moves; it never takes mouse input. */
class ShapePanel : public juce::Component
{
public:
    explicit ShapePanel (OrvantisProAudioProcessor&);
    ~ShapePanel() override;

    void paint (juce::Graphics&) override;

    /** Replaces `path` with the shaper's curve for the amount (0 to 2), sampled at 21 inputs from
        -1 to 1 and fitted into a panel of the given size inset by 2 pixels on every side. */
    static void buildCurve (juce::Path& path, float shapeAmount, float width, float height);

private:
    OrvantisProAudioProcessor& audioProcessor;

    /** Rebuilt from scratch at every paint; kept only for its storage. */
    juce::Path curvePath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShapePanel)
};
