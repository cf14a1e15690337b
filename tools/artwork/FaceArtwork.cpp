/*
 * Paints the whole editor face into one ARGB image of the layout's face size, placing every
 * caption, recess, frame, slider bed and knob from EditorLayout's face rectangles so the artwork
 * lines up with the controls. drawFace lays the brushed-metal base first, then builds the rest in
 * order: the overall light and edge, screws, logo, switch wells, display frames, slider beds, the
 * menu plate, knobs and the equaliser's frame. Later layers are drawn over earlier ones. The
 * helpers above it each draw one kind of part, and drawFace ends by handing the three display
 * windows to settleAlpha.
 */
#include "Artwork.h"
#include "EditorLayout.h"
#include "Painting.h"

using namespace Painting;
using Child = EditorLayout::Child;

namespace
{
    // Layout rectangles are integer face coordinates; every part here is placed from them, so
    // moving a control in EditorLayout moves its artwork with it.
    juce::Rectangle<float> area (Child child) { return EditorLayout::faceBounds (child).toFloat(); }

    // Captions and logo.
    constexpr float captionHeight = 26.0f;
    constexpr float logoHeight = 56.0f;
    constexpr float versionHeight = 22.0f;

    // How far the slider look insets each track: half the thumb image's length along it.
    constexpr float widthThumbHalf = 43.0f;
    constexpr float gainThumbHalf = 43.0f;
    // The equaliser gain's thumb is shorter, so its track is inset 18 pixels at each end instead
    // of 43.
    constexpr float eqGainThumbHalf = 18.0f;

    // Knobs: the machined top (the pointer reaches 0.5 of the 106-pixel knob), its dark skirt,
    // and the engraved scale around it from 215 to 505 degrees.
    constexpr float knobTopRadius = 51.5f;
    constexpr float knobSkirtRadius = 56.0f;
    constexpr float scaleInner = 62.0f, scaleOuter = 68.0f, scaleMajorOuter = 71.0f;
    // The sweep is 290 degrees through the top (505 is 145 past a full turn), leaving a 70-degree
    // gap at the bottom, between 145 and 215, where the caption sits.
    constexpr float knobStartDegrees = 215.0f, knobEndDegrees = 505.0f;
    constexpr float knobCaptionGap = 56.0f;   // from the knob's centre to the top of its caption

    // Display frames and slider beds.
    constexpr float frameWidth = 10.0f;
    constexpr float frameCorner = 9.0f;
    constexpr float bedWidth = 12.0f;
    constexpr float eqGainBedWidth = 8.0f;
    // A well 93 pixels across, 5.5 pixels wider on each side than the 82-pixel switch image.
    constexpr float wellRadius = 46.5f;

    const juce::Colour silver { 0xffcdd1d6u };
    const juce::Colour blueAnodised { 0xff8db3d8u };
    const juce::Colour skirtLight { 0xff686c73u };
    const juce::Colour skirtDark { 0xff24272bu };
    const juce::Colour recessTop { 0xff202225u };
    const juce::Colour recessBottom { 0xff3a3d42u };
    const juce::Colour bedFloor { 0xff7a7f87u };

    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float degreesFromTop)
    {
        // Angles run clockwise from twelve o'clock with y growing downwards: 0 degrees gives (0,
        // -radius), 90 gives (radius, 0), and 215 lands left of and below the centre.
        const auto a = juce::degreesToRadians (degreesFromTop);
        return centre + juce::Point<float> (radius * std::sin (a), -radius * std::cos (a));
    }

    /** A recess cut into the metal: a light lip on its lower edge, a dark floor, shadow inside. */
    void recess (juce::Graphics& g, const juce::Path& shape, juce::Colour top, juce::Colour bottom, int shadowRadius,
                 float shadowAlpha = 0.85f)
    {
        const auto box = shape.getBounds();
        // A light copy of the shape 1 pixel down and a dark copy 1 pixel up are painted before the
        // shape itself. The shape then covers all but a 1-pixel light lip on the lower edge and a
        // dark line on the upper edge.
        g.setColour (Palette::highlight.withAlpha (0.5f));
        g.fillPath (shape, juce::AffineTransform::translation (0.0f, 1.0f));
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillPath (shape, juce::AffineTransform::translation (0.0f, -1.0f));
        g.setGradientFill (juce::ColourGradient (top, box.getTopLeft(), bottom, box.getBottomLeft(), false));
        g.fillPath (shape);
        innerShadow (g, shape, juce::Colours::black.withAlpha (shadowAlpha), shadowRadius, { 0, 2 });
    }

    void caption (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> box)
    {
        engrave (g, textPath (font, text, box, juce::Justification::centred));
    }

    void engravedLines (juce::Graphics& g, const juce::Array<juce::Line<float>>& lines, float thickness)
    {
        juce::Path marks;

        for (const auto& l : lines)
            marks.addLineSegment (l, thickness);

        engrave (g, marks, 1.0f, Palette::engraving.withAlpha (0.9f));
    }

    void screw (juce::Graphics& g, juce::Point<float> centre, float angleDegrees)
    {
        constexpr float r = 7.5f;
        const auto head = juce::Rectangle<float> (2 * r, 2 * r).withCentre (centre);
        juce::Path dome;
        dome.addEllipse (head);
        dropShadow (g, dome, juce::Colours::black.withAlpha (0.5f), 3, { 1, 2 });
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff0f2f4u), head.getX() + r * 0.6f, head.getY() + r * 0.5f,
                                                 juce::Colour (0xff868b92u), head.getRight(), head.getBottom(), true));
        g.fillPath (dome);
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.strokePath (dome, juce::PathStrokeType (1.0f));

        // A single slot, turned differently on each screw.
        juce::Path slot;
        const auto a = juce::degreesToRadians (angleDegrees);
        // The slot's half-length is r − 2 = 5.5, so it spans 11 of the head's 15 pixels and stays
        // inside the dome.
        const juce::Point<float> d (std::cos (a) * (r - 2.0f), std::sin (a) * (r - 2.0f));
        slot.addLineSegment ({ centre - d, centre + d }, 2.2f);
        engrave (g, slot, 0.8f, juce::Colour (0xff3a3e44u));
    }

    /** The dark frame of a display, its window left for the transparent cut. */
    void displayFrame (juce::Graphics& g, juce::Rectangle<float> frame)
    {
        juce::Path outline;
        outline.addRoundedRectangle (frame, frameCorner);
        dropShadow (g, outline, juce::Colours::black.withAlpha (0.35f), 8, { 0, 3 });
        g.setColour (Palette::highlight.withAlpha (0.45f));
        g.fillPath (outline, juce::AffineTransform::translation (0.0f, 1.0f));
        // The frame fills its whole rounded rectangle, window included; drawFace hands the window
        // rectangles to settleAlpha at its end.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b2e32u), frame.getTopLeft(),
                                                 Palette::bezel, frame.getBottomLeft(), false));
        g.fillPath (outline);
        bevel (g, outline, frame, 1.0f, 0.22f, 0.5f, true);
    }

    void windowRim (juce::Graphics& g, juce::Rectangle<float> window)
    {
        // A fine black edge round the picture, and the frame's inner lip catching the light below.
        g.setColour (juce::Colours::black);
        // Graphics::drawRect strokes inside the rectangle, so a 2-pixel line round the window
        // grown by 2 covers exactly the two pixels bordering it. The lip line, at bottom + 2.5 and
        // 1 pixel thick, then fills the next row below.
        g.drawRect (window.expanded (2.0f), 2.0f);
        g.setColour (juce::Colour (0xff4a4e55u));
        g.drawLine (window.getX() - 2.0f, window.getBottom() + 2.5f, window.getRight() + 2.0f, window.getBottom() + 2.5f, 1.0f);
    }

    void knob (juce::Graphics& g, juce::Point<float> centre, juce::Colour tint, int steps, juce::int64 seed)
    {
        // Scale: engraved ticks, or dots for a selector with few positions.
        if (steps <= 4)
        {
            juce::Path dots;

            for (int i = 0; i < steps; ++i)
            {
                // With 4 steps the dots stand at 215, about 311.7, about 408.3 and 505 degrees, on
                // a radius of 66, one pixel outside the middle of the tick band.
                const auto deg = knobStartDegrees + (knobEndDegrees - knobStartDegrees) * (float) i / (float) (steps - 1);
                dots.addEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (onCircle (centre, (scaleInner + scaleOuter) * 0.5f + 1.0f, deg)));
            }

            engrave (g, dots, 1.0f, Palette::accentDeep.darker (0.2f));
        }
        else
        {
            juce::Array<juce::Line<float>> ticks;

            for (int i = 0; i < steps; ++i)
            {
                const auto deg = knobStartDegrees + (knobEndDegrees - knobStartDegrees) * (float) i / (float) (steps - 1);
                // With 11 steps the ticks are 29 degrees apart and the major ones fall at i = 0, 5
                // and 10: the two ends and the top. With an even count no tick meets i * 2 ==
                // steps − 1, so only the ends are major.
                const auto major = i == 0 || i == steps - 1 || i * 2 == steps - 1;
                ticks.add ({ onCircle (centre, scaleInner, deg), onCircle (centre, major ? scaleMajorOuter : scaleOuter, deg) });
            }

            engravedLines (g, ticks, 2.2f);
        }

        // The scale is drawn first, so the skirt's shadow lies over it. The skirt's radius of 56
        // shows as a 4.5-pixel dark ring round the 51.5-pixel machined top.
        juce::Path skirt;
        skirt.addEllipse (juce::Rectangle<float> (2 * knobSkirtRadius, 2 * knobSkirtRadius).withCentre (centre));
        dropShadow (g, skirt, juce::Colours::black.withAlpha (0.55f), 12, { 3, 6 });
        const auto skirtBox = skirt.getBounds();
        g.setGradientFill (juce::ColourGradient (skirtLight, skirtBox.getTopLeft(), skirtDark, skirtBox.getBottomRight(), false));
        g.fillPath (skirt);
        bevel (g, skirt, skirtBox, 1.0f, 0.35f, 0.6f, true);

        // Each knob passes its own seed, so the four tops carry different grain.
        const auto top = machinedDisc (knobTopRadius, tint, seed);
        g.drawImageAt (top, juce::roundToInt (centre.x - (float) top.getWidth() * 0.5f),
                       juce::roundToInt (centre.y - (float) top.getHeight() * 0.5f));

        juce::Path rim;
        rim.addEllipse (juce::Rectangle<float> (2 * knobTopRadius, 2 * knobTopRadius).withCentre (centre));
        bevel (g, rim, rim.getBounds(), 1.5f, 0.7f, 0.45f, true);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.strokePath (rim, juce::PathStrokeType (1.0f));
    }

    struct BedStyle
    {
        float thumbHalf;   // the slider look insets the track by this at each end
        // width is the bed's size across the track; overrun is how far the bed runs past each end
        // of the track.
        float width, overrun;
        int divisions;   // scale divisions; the ends and the middle are major
        // Ticks start tickOffset from the track's centre line and extend majorReach or minorReach
        // beyond it, tickThickness wide; bothSides mirrors them to the other side.
        float tickOffset, majorReach, minorReach, tickThickness;
        bool bothSides;
        int shadowRadius;
    };

    /** The recessed bed under a slider's track, with an engraved scale beside it; returns the track
        from its minimum end to its maximum end. */
    juce::Line<float> sliderBed (juce::Graphics& g, Child child, bool horizontal, const BedStyle& s)
    {
        const auto r = area (child);
        // A vertical track starts at the bottom, so the returned line always runs from the
        // slider's minimum to its maximum, inset at each end by thumbHalf.
        const auto track = horizontal ? juce::Line<float> (r.getX() + s.thumbHalf, r.getCentreY(), r.getRight() - s.thumbHalf, r.getCentreY())
                                      : juce::Line<float> (r.getCentreX(), r.getBottom() - s.thumbHalf, r.getCentreX(), r.getY() + s.thumbHalf);
        // The track grown by overrun along it and by half the width across it. For the gain bed
        // that is 6 pixels past each end and 6 either side; the 6-pixel corner rounds the ends
        // fully.
        const auto box = juce::Rectangle<float> (track.getStart(), track.getEnd())
                             .expanded (horizontal ? s.overrun : s.width * 0.5f, horizontal ? s.width * 0.5f : s.overrun);
        juce::Path bed;
        bed.addRoundedRectangle (box, s.width * 0.5f);
        recess (g, bed, juce::Colour (0xff45494fu), bedFloor, s.shadowRadius, 0.6f);

        // Points down for a horizontal track and right for a vertical one, so ticks on side +1 go
        // below the track or to its right.
        const auto across = horizontal ? juce::Point<float> (0.0f, 1.0f) : juce::Point<float> (1.0f, 0.0f);
        juce::Array<juce::Line<float>> ticks;

        for (int i = 0; i <= s.divisions; ++i)
        {
            const auto p = track.getPointAlongLineProportionally ((float) i / (float) s.divisions);
            // divisions / 2 is the modulus, so divisions must be at least 2. With 10 the major
            // ticks are i = 0, 5, 10; with the equaliser gain's 4 they are 0, 2, 4. On the gain
            // bed a major tick runs from 14 to 28 pixels off the centre line, a minor one from 14
            // to 22.
            const auto reach = (i % (s.divisions / 2) == 0) ? s.majorReach : s.minorReach;

            for (const auto side : { 1.0f, -1.0f })
                if (side > 0.0f || s.bothSides)
                    ticks.add ({ p + across * (side * s.tickOffset), p + across * (side * (s.tickOffset + reach)) });
        }

        engravedLines (g, ticks, s.tickThickness);
        return track;
    }

    void logo (juce::Graphics& g, const juce::Typeface::Ptr& typeface)
    {
        const auto font = juce::Font (typeface).withHeight (logoHeight);
        const auto small = juce::Font (typeface).withHeight (versionHeight);
        const juce::String name ("Orvantis"), suffix ("Pro"), version ("3.2");

        const auto nameWidth = font.getStringWidthFloat (name);
        const auto suffixWidth = font.getStringWidthFloat (suffix);
        const auto versionWidth = small.getStringWidthFloat (version);
        constexpr float versionGap = 10.0f;
        const auto total = nameWidth + suffixWidth + versionGap + versionWidth;

        // The name, the suffix, a 10-pixel gap and the smaller version are measured first, and the
        // whole run is centred on the face's middle (512 on the 1024-pixel face). x then advances
        // past each piece.
        const auto centreX = (float) EditorLayout::faceWidth * 0.5f;
        const auto top = 34.0f;
        auto x = centreX - total * 0.5f;
        // Each text box is 4 pixels wider than its measured string and left-justified at x.
        const auto line = [&] (float width, float height) { return juce::Rectangle<float> (x, top, width + 4.0f, height); };

        engrave (g, textPath (font, name, line (nameWidth, logoHeight), juce::Justification::left), 1.4f);
        x += nameWidth;
        engrave (g, textPath (font, suffix, line (suffixWidth, logoHeight), juce::Justification::left), 1.4f, Palette::accentDeep);
        x += suffixWidth + versionGap;
        // The version stands at the logo's cap height, like an index.
        engrave (g, textPath (small, version, juce::Rectangle<float> (x, top + 6.0f, versionWidth + 4.0f, versionHeight), juce::Justification::left), 1.0f);
    }
}

namespace Artwork
{
    juce::Image drawFace (const juce::Typeface::Ptr& typeface)
    {
        juce::Image face (juce::Image::ARGB, EditorLayout::faceWidth, EditorLayout::faceHeight, true);
        // The metal base is laid before the Graphics context exists; every later layer is drawn
        // over it.
        fillBrushedMetal (face, face.getBounds(), Palette::metalTop, Palette::metalBottom, 0x0a7f5eed);

        juce::Graphics g (face);
        const auto bounds = face.getBounds().toFloat();
        const auto captionFont = juce::Font (typeface).withHeight (captionHeight);

        // Light from the top left over the whole plate, and its edges turned down.
        g.setGradientFill (juce::ColourGradient (Palette::highlight.withAlpha (0.16f), 0.0f, 0.0f,
                                                 Palette::highlight.withAlpha (0.0f), 700.0f, 800.0f, true));
        // A radial highlight from the top-left corner whose edge point (700, 800) sets its radius
        // at about 1063 pixels, so it has faded out before the bottom-right corner.
        g.fillRect (bounds);
        {
            juce::Path edge;
            edge.addRectangle (bounds);
            bevel (g, edge, bounds, 2.0f, 0.6f, 0.45f, true);
        }

        // Screws sit 22 pixels in from each edge of the 1024 x 1248 face (1002 = 1024 − 22, 1226 =
        // 1248 − 22), each slot turned to its own angle.
        for (const auto& [x, y, angle] : { std::tuple { 22.0f, 22.0f, 20.0f }, std::tuple { 1002.0f, 22.0f, 65.0f },
                                           std::tuple { 22.0f, 1226.0f, 40.0f }, std::tuple { 1002.0f, 1226.0f, 10.0f } })
            screw (g, { x, y }, angle);

        logo (g, typeface);

        // The two switches: round wells, captions above.
        for (const auto& [child, text] : { std::pair { Child::parInfo, "info" }, std::pair { Child::parActive, "active" } })
        {
            const auto r = area (child);
            juce::Path well;
            well.addEllipse (juce::Rectangle<float> (2 * wellRadius, 2 * wellRadius).withCentre (r.getCentre()));
            recess (g, well, recessTop, recessBottom, 5);
            // The caption box starts 34 pixels above the control's top and runs 20 pixels past
            // each side, so the word may be wider than the switch.
            caption (g, captionFont, text, { r.getX() - 20.0f, r.getY() - 34.0f, r.getWidth() + 40.0f, captionHeight + 2.0f });
        }

        // Displays: the main display and the width strip in frames of their own.
        const auto mainWindow = area (Child::mainPanel);
        const auto widthWindow = area (Child::widthPanel);
        // Each frame is its window grown by 10 pixels on every side; both frames are drawn before
        // either rim.
        displayFrame (g, mainWindow.expanded (frameWidth));
        displayFrame (g, widthWindow.expanded (frameWidth));
        windowRim (g, mainWindow);
        windowRim (g, widthWindow);

        // Gain: the vertical bed under the track, a scale on both sides, the caption below.
        {
            sliderBed (g, Child::parGain, false, { gainThumbHalf, bedWidth, 6.0f, 10, 14.0f, 14.0f, 8.0f, 2.0f, true, 3 });
            const auto r = area (Child::parGain);
            caption (g, captionFont, "gain", { r.getX(), r.getBottom() + 6.0f, r.getWidth(), captionHeight + 2.0f });
        }

        // Width: the horizontal bed, a scale beside it, "mono", "normal", "wide" at its ends and middle.
        {
            const auto track = sliderBed (g, Child::parStereoWidth, true, { widthThumbHalf, bedWidth, 6.0f, 10, 14.0f, 14.0f, 8.0f, 2.0f, true, 3 });
            const auto captionTop = area (Child::parStereoWidth).getBottom() - 2.0f;

            // Captions are 100 pixels wide, centred on the track's start, middle and end, so they
            // mark where the thumb's centre stands at minimum, middle and maximum.
            for (const auto& [x, text] : { std::pair { track.getStartX(), "mono" }, std::pair { (track.getStartX() + track.getEndX()) * 0.5f, "normal" },
                                           std::pair { track.getEndX(), "wide" } })
                caption (g, captionFont, text, { x - 50.0f, captionTop, 100.0f, captionHeight + 2.0f });
        }

        // The menu button's plate: a raised plate, the button seated in a shallow recess, the caption
        // under it.
        {
            const auto button = area (Child::parMenuBox);
            // The plate reaches 10 pixels past the button on the left and right, 11 above and 31
            // below (42 − 11). That leaves room for the caption, which starts 3 pixels under the
            // button and is 26 tall, ending 29 below it.
            const auto plate = juce::Rectangle<float> (button.getX() - 10.0f, button.getY() - 11.0f,
                                                       button.getWidth() + 20.0f, button.getHeight() + 42.0f);
            juce::Path outline;
            outline.addRoundedRectangle (plate, 8.0f);
            dropShadow (g, outline, juce::Colours::black.withAlpha (0.45f), 7, { 1, 3 });
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd3d6dau), plate.getTopLeft(),
                                                     juce::Colour (0xffaeb3b9u), plate.getBottomLeft(), false));
            g.fillPath (outline);
            bevel (g, outline, plate, 1.5f, 0.8f, 0.4f, true);
            g.setColour (juce::Colours::black.withAlpha (0.35f));
            g.strokePath (outline, juce::PathStrokeType (1.0f));

            juce::Path seat;
            // The seat is 3 pixels larger than the button all round, so its recess shows as a ring
            // around the button.
            seat.addRoundedRectangle (button.expanded (3.0f), 9.0f);
            recess (g, seat, recessTop, recessBottom, 3, 0.7f);
            caption (g, captionFont, "menu", { plate.getX(), button.getBottom() + 3.0f, plate.getWidth(), captionHeight });
        }

        // The four knobs on the right, their captions in the gap of the scale below each body.
        for (const auto& [child, text, tint, steps, seed] : {
                 // The algo selector has 4 positions and so gets dots; the other three have 11 and
                 // get ticks. Each knob has its own grain seed.
                 std::tuple { Child::parAlgo, "algo", blueAnodised, 4, 0x1a90 },
                 std::tuple { Child::parPunch, "punch", silver, 11, 0x2b81 },
                 std::tuple { Child::parSizzle, "sizzle", silver, 11, 0x3c72 },
                 std::tuple { Child::parShape, "shape", silver, 11, 0x4d63 } })
        {
            const auto centre = area (child).getCentre();
            knob (g, centre, tint, steps, seed);
            // The caption's top is 56 pixels below the knob's centre, in the scale's bottom gap.
            caption (g, captionFont, text, { centre.x - 60.0f, centre.y + knobCaptionGap, 120.0f, captionHeight + 2.0f });
        }

        // Spectrum and equaliser: one frame that also carries the frequency axis's plate below.
        {
            const auto window = area (Child::equaliserPanel);
            const auto axis = area (Child::eqLabel);
            // The frame takes the window's top minus 10, its sides plus 10, and a bottom 6 pixels
            // below the axis label, so one frame encloses both the window and the axis plate.
            const auto frame = window.withBottom (axis.getBottom() + 6.0f).expanded (frameWidth, 0.0f).withTop (window.getY() - frameWidth);
            displayFrame (g, frame);

            const auto plate = axis.expanded (2.0f, 4.0f);
            g.setGradientFill (juce::ColourGradient (Palette::axisPlate.brighter (0.12f), plate.getTopLeft(),
                                                     Palette::axisPlate, plate.getBottomLeft(), false));
            g.fillRoundedRectangle (plate, 3.0f);
            g.setColour (Palette::highlight.withAlpha (0.07f));
            // Half a pixel down, a 1-pixel line covers exactly the plate's top row, a faint
            // highlight along its upper edge.
            g.drawLine (plate.getX() + 3.0f, plate.getY() + 0.5f, plate.getRight() - 3.0f, plate.getY() + 0.5f, 1.0f);
            windowRim (g, window);
        }

        // The equaliser's gain: a narrow bed right of the equaliser with a short scale.
        sliderBed (g, Child::parEQGain, false, { eqGainThumbHalf, eqGainBedWidth, 4.0f, 4, 9.0f, 7.0f, 4.0f, 1.6f, false, 2 });

        // Runs after every layer is painted and receives the integer rectangles of the three
        // display windows, the same rectangles the frames were built around.
        settleAlpha (face, { EditorLayout::faceBounds (Child::mainPanel), EditorLayout::faceBounds (Child::widthPanel),
                             EditorLayout::faceBounds (Child::equaliserPanel) });
        return face;
    }
}
