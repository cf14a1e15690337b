#include "Looks.h"

#include <cmath>

double SnapSlider::snapToHundredths (double proposedValue)
{
    // nearbyint follows the default rounding mode: halves go to the even neighbour.
    return std::nearbyint (proposedValue * 100.0) * 0.01;
}

double SnapSlider::snapValue (double attemptedValue, DragMode)
{
    if (juce::ModifierKeys::currentModifiers.isShiftDown())
        return attemptedValue;

    return snapToHundredths (attemptedValue);
}

//==============================================================================
namespace
{
    /** The knob pointers are drawn in the pointer frame: u across the pointer, v along it with v < 0
        pointing outwards, in units of the knob's diameter d. */
    struct Pointer
    {
        Pointer (int x, int y, int width, int height, float pos, float startAngle, float endAngle)
            : d ((float) juce::jmin (width, height)),
              centre (juce::Rectangle<int> (x, y, width, height).toFloat().getCentre()),
              angle ((endAngle - startAngle) * pos + startAngle)
        {
        }

        /** A rectangle of the frame, (u, v, width, height) in diameters. */
        juce::Rectangle<float> box (float u, float v, float w, float h) const { return { u * d, v * d, w * d, h * d }; }

        /** The frame turned to the pointer's angle, its origin at the centre moved by (ox, oy) screen pixels. */
        juce::AffineTransform transform (float ox = 0.0f, float oy = 0.0f) const
        {
            return juce::AffineTransform::rotation (angle).translated (centre.x + ox, centre.y + oy);
        }

        const float d;
        const juce::Point<float> centre;
        const float angle;
    };

    void fillRectangle (juce::Graphics& g, juce::Rectangle<float> r, const juce::AffineTransform& t)
    {
        juce::Path path;
        path.addRectangle (r);
        g.fillPath (path, t);
    }

    void fillEllipse (juce::Graphics& g, juce::Rectangle<float> r, const juce::AffineTransform& t)
    {
        juce::Path path;
        path.addEllipse (r);
        g.fillPath (path, t);
    }

    // RotaryTick, in knob diameters: the bar runs from 0.225 to 0.5 out from the centre and is
    // 0.085 wide; the inner bar leaves a black rim of 0.03 at the sides and 0.025 at the ends.
    constexpr float barU = -0.0425f, barV = -0.5f, barW = 0.085f, barH = 0.275f;
    constexpr float innerU = -0.0125f, innerV = -0.475f, innerW = 0.025f, innerH = 0.225f;
    // The two shadows, offset down-right in screen space whatever the angle.
    constexpr float nearShadowOffset = 0.015f, nearShadowOpacity = 0.2f;
    constexpr float farShadowOffset = 0.03f, farShadowOpacity = 0.15f;

    // RotSelectorTick, in knob diameters: both ellipses centred 0.395 out, the black one 0.025 larger
    // on every side.
    constexpr float dotU = -0.0625f, dotV = -0.5f, dotW = 0.125f, dotH = 0.21f;
    constexpr float innerDotU = -0.0375f, innerDotV = -0.475f, innerDotW = 0.075f, innerDotH = 0.16f;

    // SliderLookAndFeel: the image is drawn 4 image pixels smaller than its own size on every side;
    // the shadows lie 4 and 8 image pixels down-right, with corners of 8 component pixels.
    constexpr float thumbImageMargin = 4.0f;
    constexpr float nearThumbShadow = 4.0f, farThumbShadow = 8.0f;
    constexpr float thumbShadowCorner = 8.0f, thumbShadowOpacity = 0.18f;
    // The track: 4 % of the slider's breadth, never thinner than a pixel.
    constexpr float trackThicknessPerBreadth = 0.04f, thinnestTrack = 1.0f;
    constexpr int radiusWithoutThumb = 100;
}

void RotaryTick::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                   float startAngle, float endAngle, juce::Slider&)
{
    const Pointer p (x, y, width, height, pos, startAngle, endAngle);
    const auto bar = p.box (barU, barV, barW, barH);

    g.setColour (juce::Colours::black);
    g.setOpacity (nearShadowOpacity);
    fillRectangle (g, bar, p.transform (nearShadowOffset * p.d, nearShadowOffset * p.d));

    g.setColour (juce::Colours::black);
    g.setOpacity (farShadowOpacity);
    fillRectangle (g, bar, p.transform (farShadowOffset * p.d, farShadowOffset * p.d));

    g.setColour (juce::Colours::black);
    fillRectangle (g, bar, p.transform());

    g.setColour (findColour (juce::Slider::thumbColourId));
    fillRectangle (g, p.box (innerU, innerV, innerW, innerH), p.transform());
}

void RotSelectorTick::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                        float startAngle, float endAngle, juce::Slider&)
{
    const Pointer p (x, y, width, height, pos, startAngle, endAngle);

    g.setColour (juce::Colours::black);
    fillEllipse (g, p.box (dotU, dotV, dotW, dotH), p.transform());

    g.setColour (findColour (juce::Slider::thumbColourId));
    fillEllipse (g, p.box (innerDotU, innerDotV, innerDotW, innerDotH), p.transform());
}

//==============================================================================
namespace
{
    const juce::Image* thumbImageOf (juce::Slider& slider)
    {
        auto* snap = dynamic_cast<SnapSlider*> (&slider);
        return snap != nullptr ? snap->thumbImage : nullptr;
    }
}

int SliderLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    const auto* image = thumbImageOf (slider);

    if (image == nullptr)
        return radiusWithoutThumb;

    const auto length = slider.isHorizontal() ? image->getWidth() : image->getHeight();
    return (int) ((float) length * 0.5f * scale);
}

void SliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto horizontal = slider.isHorizontal();
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto trackColour = slider.findColour (juce::Slider::backgroundColourId);

    juce::Path track;

    if (horizontal)
    {
        track.startNewSubPath (bounds.getX(), bounds.getCentreY());
        track.lineTo (bounds.getRight(), bounds.getCentreY());
    }
    else
    {
        track.startNewSubPath (bounds.getCentreX(), bounds.getBottom());
        track.lineTo (bounds.getCentreX(), bounds.getY());
    }

    const auto breadth = (float) (horizontal ? height : width);
    g.setColour (trackColour);
    g.strokePath (track, juce::PathStrokeType (juce::jmax (thinnestTrack, trackThicknessPerBreadth * breadth),
                                               juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto* image = thumbImageOf (slider);

    // The look is meant for sliders with a thumb image: without one only the track is drawn.
    if (image == nullptr)
        return;

    const juce::Point<float> thumbCentre = horizontal ? juce::Point<float> (sliderPos, bounds.getCentreY())
                                                      : juce::Point<float> (bounds.getCentreX(), sliderPos);
    const auto thumbBox = [&] (float offset) {
        return juce::Rectangle<float> (((float) image->getWidth() - 2.0f * thumbImageMargin) * scale,
                                       ((float) image->getHeight() - 2.0f * thumbImageMargin) * scale)
            .withCentre (thumbCentre + juce::Point<float> (offset * scale, offset * scale));
    };

    for (const auto offset : { nearThumbShadow, farThumbShadow })
    {
        g.setColour (trackColour);
        g.setOpacity (thumbShadowOpacity);
        g.fillRoundedRectangle (thumbBox (offset), thumbShadowCorner);
    }

    if (image->isValid())
    {
        g.setOpacity (1.0f);
        g.drawImage (*image, thumbBox (0.0f), juce::RectanglePlacement::stretchToFit);
    }
}
