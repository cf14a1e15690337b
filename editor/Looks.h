#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** [message thread] A slider whose dragged values snap to hundredths (shift held: unchanged, for
    fine adjustment), and which can carry a thumb image for the linear-slider look. */
class SnapSlider  : public juce::Slider
{
public:
    SnapSlider() = default;
    ~SnapSlider() override = default;

    /** The proposed value rounded to hundredths, halves to even; the framework then applies the
        slider's own range and interval. */
    static double snapToHundredths (double proposedValue);

    double snapValue (double attemptedValue, DragMode dragMode) override;

    /** The editor's image drawn as the thumb; not owned (the editor outlives its sliders). Null for knobs. */
    juce::Image* thumbImage = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapSlider)
};
