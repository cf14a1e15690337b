#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** [message thread] A slider whose dragged values snap to hundredths (shift held: unchanged, for
    fine adjustment), and which can carry a thumb image for the linear-slider look. */
class SnapSlider : public juce::Slider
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

//==============================================================================
/** [message thread] The pointer of the punch, sizzle and shape knobs: a black bar with two soft
    shadows falling down-right and a thin inner bar in the look's thumb colour. The knob body is
    part of the face; only the pointer moves. */
class RotaryTick : public juce::LookAndFeel_V4
{
public:
    RotaryTick() = default;
    ~RotaryTick() override = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryTick)
};

//==============================================================================
/** [message thread] The pointer of the algorithm selector: a black ellipse holding a smaller one in
    the look's thumb colour. */
class RotSelectorTick : public juce::LookAndFeel_V4
{
public:
    RotSelectorTick() = default;
    ~RotSelectorTick() override = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotSelectorTick)
};

//==============================================================================
/** [message thread] The three linear sliders: a black track line, two soft shadows and the slider's
    thumb image, all sized by the editor's scale. Meant for SnapSliders that carry a thumb image. */
class SliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SliderLookAndFeel() = default;
    ~SliderLookAndFeel() override = default;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    /** Half the thumb image's length along the track at the editor's scale, truncated; 100 for a
        slider without a thumb image. The framework insets the track by it at both ends. */
    int getSliderThumbRadius (juce::Slider&) override;

    /** The editor's scale (its width / 1024), kept by every layout of the editor. */
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLookAndFeel)
};
