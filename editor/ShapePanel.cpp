#include "ShapePanel.h"

#include "SpectralVocoder.h"

namespace
{
    const juce::Colour panelColour { 0xc0401010u };

    constexpr int curvePoints = 21;   // inputs -1, -0.9, ..., 1
    constexpr float inputStep = 0.1f;
    constexpr float curveInset = 2.0f;   // pixels between the curve's box and the panel's edge
    constexpr float curveThickness = 2.0f;
}

ShapePanel::ShapePanel (OrvantisProAudioProcessor& p)
    : audioProcessor (p)
{
}

ShapePanel::~ShapePanel() = default;

void ShapePanel::buildCurve (juce::Path& path, float shapeAmount, float width, float height)
{
    path.clear();

    // The engine's own curve; output runs upwards, so 1 - y.
    for (int i = 0; i < curvePoints; ++i)
    {
        const auto x = -1.0f + inputStep * (float) i;
        const juce::Point<float> point (x, 1.0f - SpecVocoder::shapeCurve (x, shapeAmount));

        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    // Every stage keeps -1 and 1 in place and rises in between, so the box is always 2 by 2; fitting
    // it rather than assuming that keeps the drawing inside the panel whatever the curve does.
    const auto box = path.getBounds();
    const auto sx = (width - 2.0f * curveInset) / box.getWidth();
    const auto sy = (height - 2.0f * curveInset) / box.getHeight();
    path.applyTransform (juce::AffineTransform::scale (sx, sy).translated (curveInset - box.getX() * sx,
                                                                           curveInset - box.getY() * sy));
}

void ShapePanel::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);

    // Written by whichever thread changed parShape; any recent value will do.
    const auto amount = audioProcessor.shapeValue.load (std::memory_order_relaxed);
    buildCurve (curvePath, amount, (float) getWidth(), (float) getHeight());

    g.setColour (juce::Colours::white);
    g.strokePath (curvePath, juce::PathStrokeType (curveThickness));
}
