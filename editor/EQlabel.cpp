#include "EQlabel.h"

#include <cmath>

namespace
{
    // In face pixels, multiplied by the scale.
    constexpr float margin = 8.0f;   // the axis overhangs the equaliser by this on each side
    constexpr float fontHeight = 20.0f;
    constexpr float tickLength = 3.0f;   // at the top edge, and again at the bottom
    constexpr float axisHeight = 24.0f;
    constexpr float textBoxWidth = 80.0f;   // centred on the tick
    constexpr float textBoxTop = -1.0f;

    const juce::Colour axisColour { 0xffdfab75u };
}

EQlabel::EQlabel() = default;

float EQlabel::frequencyToLabelX (int frequency)
{
    return std::pow ((float) frequency * 0.00005f - 0.00225f, 0.24691357f);
}

float EQlabel::tickX (int frequency, float width, float s)
{
    return frequencyToLabelX (frequency) * (width - 2.0f * margin * s) + margin * s;
}

juce::String EQlabel::labelText (int frequency)
{
    return frequency < 1000 ? juce::String (frequency) : juce::String (frequency / 1000) + "K";
}

void EQlabel::paint (juce::Graphics& g)
{
    const auto s = scale;
    const auto width = (float) getWidth();

    g.setColour (axisColour);
    g.setFont (fontHeight * s);

    for (const auto frequency : frequencies)
    {
        const auto x = tickX (frequency, width, s);
        g.drawLine (x, 0.0f, x, tickLength * s);
        g.drawLine (x, (axisHeight - tickLength) * s, x, axisHeight * s);
        g.drawText (labelText (frequency), juce::Rectangle<float> (x - 0.5f * textBoxWidth * s, textBoxTop * s, textBoxWidth * s, axisHeight * s),
                    juce::Justification::centred, true);
    }
}
