/*
 * Draws the editor's small control images (the round switch, the slider thumb and the menu button)
 * into new transparent ARGB images, built in layers from path shapes with the Painting helpers.
 * raisedBody is the shared raised look: the switch's bezel, every thumb and the unpressed menu
 * button use it. Each drawing is built from the outside in, so each later layer covers the middle
 * of the one before. Sizes come from the width and height passed in, except the switch's fixed 82
 * pixels, and no state is kept between calls.
 */
#include "Artwork.h"
#include "Painting.h"

using namespace Painting;

namespace
{
    // The raised gradient's top and bottom colours, shared by the thumb and the unpressed menu
    // button so both show the same metal.
    const juce::Colour capLight { 0xffeceef0u };
    const juce::Colour capDark { 0xff8f949bu };
    // The dark colour of both the switch's ring and its lens when unlit.
    const juce::Colour ledOff { 0xff2b2f35u };

    juce::Path roundedBody (juce::Rectangle<float> box, float corner)
    {
        juce::Path p;
        p.addRoundedRectangle (box, corner);
        return p;
    }

    /** A raised metal body with a bevelled edge and a fine dark outline. */
    void raisedBody (juce::Graphics& g, const juce::Path& body, juce::Colour top, juce::Colour bottom)
    {
        const auto box = body.getBounds();
        // The gradient runs from the top edge of the path's bounds to their bottom edge, so any
        // body gets the same light-to-dark fall whatever its size; the outline is stroked after
        // the bevel so it stays on top.
        g.setGradientFill (juce::ColourGradient (top, box.getTopLeft(), bottom, box.getBottomLeft(), false));
        g.fillPath (body);
        bevel (g, body, box, 1.5f, 0.8f, 0.35f, true);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.strokePath (body, juce::PathStrokeType (1.0f));
    }
}

namespace Artwork
{
    juce::Image drawSwitch (bool lit)
    {
        constexpr int size = 82;
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        // With size 82 the centre is (41, 41): the bezel of radius 39 stops 2 pixels short of each
        // edge, and the ring (34), cap (28) and lens (4.5) nest inside it.
        const juce::Point<float> centre (size * 0.5f, size * 0.5f);
        const auto circle = [&] (float r) { juce::Path p; p.addEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (centre)); return p; };

        // Chrome bezel.
        const auto bezel = circle (39.0f);
        raisedBody (g, bezel, juce::Colour (0xffdfe2e6u), juce::Colour (0xff5f636au));

        // The light ring: smoked glass when off, the accent glowing when on.
        const auto ring = circle (34.0f);
        if (lit)
        {
            dropShadow (g, ring, Palette::accent.withAlpha (0.9f), 6, {});
            // The radial gradient's second point is 34 pixels right of the centre, the ring's own
            // radius, so the pale centre shades to the accent at the ring's edge.
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd8ecffu), centre, Palette::accent, centre.translated (34.0f, 0.0f), true));
            g.fillPath (ring);
        }
        else
        {
            g.setColour (ledOff);
            g.fillPath (ring);
            g.setColour (Palette::highlight.withAlpha (0.10f));
            g.strokePath (circle (32.5f), juce::PathStrokeType (1.0f));
        }
        innerShadow (g, ring, juce::Colours::black.withAlpha (lit ? 0.45f : 0.8f), 3, { 0, 1 });

        // The cap: machined metal, a touch darker and lower when pressed in.
        const auto capRadius = 28.0f;
        const auto cap = circle (capRadius);
        dropShadow (g, cap, juce::Colours::black.withAlpha (lit ? 0.45f : 0.7f), lit ? 3 : 5, { 0, lit ? 1 : 3 });
        // Lit and unlit caps differ in colour and in grain seed, so the two images differ in
        // texture as well as tone.
        const auto disc = machinedDisc (capRadius, lit ? juce::Colour (0xffc2c7ccu) : juce::Colour (0xffd3d7dbu), lit ? 0x5e01 : 0x5e02);
        // Centred by rounding: a disc w pixels wide lands at round(41 - w / 2) on each axis.
        g.drawImageAt (disc, juce::roundToInt (centre.x - (float) disc.getWidth() * 0.5f),
                       juce::roundToInt (centre.y - (float) disc.getHeight() * 0.5f));
        bevel (g, cap, cap.getBounds(), 1.5f, 0.75f, 0.4f, true);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.strokePath (cap, juce::PathStrokeType (1.0f));

        // A small lens in the middle of the cap shows the state up close as well.
        const auto lens = circle (4.5f);
        g.setColour (lit ? Palette::accent : ledOff);
        g.fillPath (lens);
        if (lit)
            dropShadow (g, lens, Palette::accent.withAlpha (0.8f), 4, {});
        innerShadow (g, lens, juce::Colours::black.withAlpha (0.6f), 2, { 0, 1 });
        return image;
    }

    juce::Image drawThumb (int width, int height, bool horizontalTrack)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);

        // The look draws the image 8 pixels smaller than its size, with shadows of that rounded
        // shape (corner 8): the body fills the image, its corner scaled to match.
        const auto box = image.getBounds().toFloat().reduced (1.0f);
        const auto body = roundedBody (box, 9.0f);
        raisedBody (g, body, capLight, capDark);

        // Grip grooves either side of the accent line that marks the value.
        const auto across = horizontalTrack ? box.getWidth() : box.getHeight();
        const auto along = horizontalTrack ? box.getHeight() : box.getWidth();
        const auto centre = box.getCentre();
        const auto grooveLength = along * 0.62f;
        // For a thumb 86 pixels along a horizontal track the box is 84 wide: spacing is max(4, 84
        // × 0.12) = 10.08 and, since 84 > 40, two grooves sit each side at ±10.08 and ±20.16, the
        // outer pair 15% shorter. A box 34 across gets one groove each side at ±4.08.
        const auto spacing = juce::jmax (4.0f, across * 0.12f);
        const auto grooves = across > 40.0f ? 2 : 1;

        juce::Path marks;
        // One rounded bar centred on the thumb, shifted by offset along the track and lying across
        // it: for a horizontal track the offset moves it in x and its length runs in y.
        const auto line = [&] (float offset, float length, float thickness) {
            juce::Path p;
            if (horizontalTrack)
                p.addRoundedRectangle (centre.x + offset - thickness * 0.5f, centre.y - length * 0.5f, thickness, length, thickness * 0.5f);
            else
                p.addRoundedRectangle (centre.x - length * 0.5f, centre.y + offset - thickness * 0.5f, length, thickness, thickness * 0.5f);
            return p;
        };

        for (int i = 1; i <= grooves; ++i)
            for (const auto side : { -1.0f, 1.0f })
                marks.addPath (line (side * spacing * (float) i, grooveLength * (1.0f - 0.15f * (float) (i - 1)), 2.0f));

        engrave (g, marks, 1.0f, juce::Colour (0xff4a4f56u));

        // The dark bar is 2 pixels longer than the accent bar drawn over it, and 2 pixels wider on
        // a wide thumb, leaving a 1-pixel dark edge all round. On a narrow thumb the sides get
        // 0.75 pixels.
        const auto indicator = line (0.0f, grooveLength + 4.0f, across > 40.0f ? 4.0f : 3.0f);
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.fillPath (indicator);
        g.setColour (Palette::accent);
        g.fillPath (line (0.0f, grooveLength + 2.0f, across > 40.0f ? 2.0f : 1.5f));
        return image;
    }

    juce::Image drawMenuButton (int width, int height, bool pressed)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        const auto box = image.getBounds().toFloat().reduced (1.0f);
        const auto body = roundedBody (box, 7.0f);

        if (pressed)
        {
            // Pressed, the fill runs dark at the top to light at the bottom, the reverse of
            // raisedBody's fall, and an inner shadow replaces the bevel, so the button looks sunk
            // in.
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9ca1a8u), box.getTopLeft(), juce::Colour (0xffbfc3c8u), box.getBottomLeft(), false));
            g.fillPath (body);
            innerShadow (g, body, juce::Colours::black.withAlpha (0.6f), 4, { 0, 2 });
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.strokePath (body, juce::PathStrokeType (1.0f));
        }
        else
        {
            raisedBody (g, body, capLight, capDark);
        }

        // Three short bars: the menu's sign; lit in the accent while pressed.
        const auto centre = box.getCentre().translated (0.0f, pressed ? 1.0f : 0.0f);
        // For the raised 85 x 41 image the box is 83 x 39, giving bars 26.56 wide, each 3 tall,
        // centred 7.8 apart. The pressed 84 x 40 image gives 26.24 and 7.6, all moved 1 pixel
        // down.
        const auto barWidth = box.getWidth() * 0.32f;
        const auto gap = box.getHeight() * 0.2f;
        juce::Path bars;

        for (int i = -1; i <= 1; ++i)
            bars.addRoundedRectangle (centre.x - barWidth * 0.5f, centre.y + gap * (float) i - 1.5f, barWidth, 3.0f, 1.5f);

        if (pressed)
        {
            dropShadow (g, bars, Palette::accent.withAlpha (0.7f), 4, {});
            g.setColour (Palette::accent);
            g.fillPath (bars);
        }
        else
        {
            engrave (g, bars, 1.0f, juce::Colour (0xff3f444au));
        }

        return image;
    }
}
