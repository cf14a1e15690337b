/*
 * Tests the editor's custom looks by rendering them and measuring pixels. SnapSlider's rounding is
 * checked directly and through a real drag. Knob pointers are measured from snapshots: the bearing
 * of the alpha-weighted centroid of their opaque pixels, and sample colours. The linear slider
 * look is checked with a solid red test thumb, whose red coverage gives the drawn size and centre,
 * and by summing alpha across the track. A last test writes full-editor screenshots at two widths.
 */
#include "EditorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Rotary start and end angles in radians, handed to every drawRotarySlider call in these
    // tests.
    constexpr float knobStart = 3.7524579f, knobEnd = 8.8139124f;

    /** Alpha-weighted centre of the pixels whose alpha is at least minAlpha. */
    juce::Point<double> centroid (const juce::Image& image, int minAlpha = 1)
    {
        // Each pixel counts at its centre (x + 0.5). An image with no qualifying pixel gives the
        // origin.
        double sum = 0.0, sx = 0.0, sy = 0.0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto a = image.getPixelAt (x, y).getAlpha(); a >= minAlpha)
                {
                    sum += a;
                    sx += a * (x + 0.5);
                    sy += a * (y + 0.5);
                }

        // A single opaque pixel at (2, 3) gives (2.5, 3.5).
        return sum > 0.0 ? juce::Point<double> (sx / sum, sy / sum) : juce::Point<double>();
    }

    /** The direction of v from straight up, clockwise, in degrees in (-180, 180]. */
    double bearing (juce::Point<double> v) { return juce::radiansToDegrees (std::atan2 (v.x, -v.y)); }

    // Wraps the difference into a half turn before taking the size: 179 against -179 gives
    // remainder(358, 360) = -2, so 2 degrees.
    double angleBetween (double a, double b) { return std::abs (std::remainder (a - b, 360.0)); }

    /** A look's pointer drawn alone into a transparent image of the given size. */
    juce::Image drawPointer (juce::LookAndFeel& look, int width, int height, float pos)
    {
        // Cleared to transparent so that every pixel with alpha comes from the look.
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // A default slider, only so the look can read colours from it.
        juce::Slider slider;
        look.drawRotarySlider (g, 0, 0, width, height, pos, knobStart, knobEnd, slider);
        return image;
    }

    /** The premultiplied red of a pixel as a coverage of 0 to 1 (the test thumbs are pure red). */
    double redCoverage (const juce::Image& image, int x, int y)
    {
        // For a pure red thumb the premultiplied red equals the alpha, so a half-covered pixel
        // gives about 0.5.
        return image.getPixelAt (x, y).getPixelARGB().getRed() / 255.0;
    }

    // Scale 1 and children included, so pixel sizes are the component's own.
    juce::Image snapshotOf (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }
}

TEST (SnapSlider, DraggedValuesSnapToHundredthsUnlessShiftIsHeld)
{
    struct Case
    {
        double proposed;
        bool shift;
        double expected;
    };

    // Halves go to the even neighbour.
    const Case cases[] = {
        { 0.4567, false, 0.46 },
        { 0.4567, true, 0.4567 },
        { 0.005, false, 0.0 },
        { 0.015, false, 0.02 },
        { 0.025, false, 0.02 },
        { 0.994, false, 0.99 },
        { 2.504, false, 2.5 },
        { 2.504, true, 2.504 },
    };

    // Values above 1, such as 2.504, are rounded too, so snapValue does no clamping in these
    // cases.
    SnapSlider slider;

    for (const auto& c : cases)
    {
        // snapValue reads the global modifier state, so it is set before each case.
        juce::ModifierKeys::currentModifiers = c.shift ? juce::ModifierKeys::shiftModifier : 0;
        EXPECT_EQ (slider.snapValue (c.proposed, juce::Slider::absoluteDrag), c.expected) << c.proposed << " shift " << c.shift;
    }

    // Cleared so that shift does not leak into later tests.
    juce::ModifierKeys::currentModifiers = {};
}

TEST (SnapSlider, AKnobDragSetsItsParameterInHundredths)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto* sizzle = open.child ("parSizzle");
    ASSERT_NE (sizzle, nullptr);
    const auto from = sizzle->getBounds().getCentre().toFloat();

    // 37 pixels of the framework's 250 for the whole range: 0.148 proposed.
    drag (editor, from, from - juce::Point<float> (0.0f, 37.0f));
    // The proposed 0.148 snaps to 0.15.
    EXPECT_FLOAT_EQ (open.processor.getNamedParameter ("parSizzle"), 0.15f);

    setParameter (open.processor, "parSizzle", 0.0f);
    drag (editor, from, from - juce::Point<float> (0.0f, 37.0f), juce::ModifierKeys::shiftModifier);
    // With shift held, the proposed value is kept unrounded.
    EXPECT_NEAR (open.processor.getNamedParameter ("parSizzle"), 0.148f, 1.0e-6f) << "fine adjustment";
}

TEST (KnobLooks, PointersTurnWithTheValue)
{
    OpenEditor open;
    // At 1024 wide the scale is 1, so parAlgo is 106 pixels square, as the colour checks below
    // assume.
    open.editor->setSize (1024, 1248);

    struct Case
    {
        const char* knob;
        float value;
        double bearing;
    };

    // From 215 degrees clockwise of straight up (lower left), through straight up, to 505 (lower right).
    const Case cases[] = {
        { "parPunch", 0.0f, -145.0 },
        { "parPunch", 0.5f, 0.0 },
        { "parPunch", 1.0f, 145.0 },
        { "parShape", 0.25f, -72.5 },
        { "parAlgo", 0.0f, -145.0 },
        { "parAlgo", 3.0f, 145.0 },
    };

    for (const auto& c : cases)
    {
        setParameter (open.processor, c.knob, c.value);
        auto* knob = open.child (c.knob);
        ASSERT_NE (knob, nullptr);
        const auto image = snapshotOf (*knob);
        const auto centre = juce::Point<double> (image.getWidth() * 0.5, image.getHeight() * 0.5);
        // Only fully opaque pixels count, so antialiased edges and shadows do not pull the
        // bearing. The result is relative to the image's centre.
        const auto pointer = centroid (image, 255) - centre;
        // Values map linearly onto -145 to 145 degrees over each knob's range: parShape at 0.25
        // gives -145 + 0.25 * 290 = -72.5. parAlgo spans 0 to 3.
        EXPECT_LT (angleBetween (bearing (pointer), c.bearing), 2.0) << c.knob << " at " << c.value;
    }

    // The colours: the inner bar light blue, the selector's inner dot the framework's default fill.
    setParameter (open.processor, "parPunch", 0.5f);
    setParameter (open.processor, "parAlgo", 0.0f);
    const auto punch = snapshotOf (*open.child ("parPunch"));
    EXPECT_EQ (punch.getPixelAt (52, 15).getARGB(), 0xff80c0ffu);   // 0.36 d out from the centre
    EXPECT_EQ (punch.getPixelAt (52, 27).getARGB(), 0xff000000u);   // the bar's inner end, 0.24 d out
    EXPECT_EQ (punch.getPixelAt (52, 40).getAlpha(), 0);            // nearer the centre: nothing

    setParameter (open.processor, "parAlgo", 2.0f);   // up and to the right
    const auto algo = snapshotOf (*open.child ("parAlgo"));
    const auto dot = (centroid (algo, 255) - juce::Point<double> (53.0, 53.0));
    // The dot's centroid lies 0.395 * 106, about 41.9 pixels, from the centre, within a pixel.
    EXPECT_NEAR (dot.getDistanceFromOrigin(), 0.395 * 106.0, 1.0);
    const auto inner = juce::Point<double> (53.0, 53.0) + dot;
    // Samples the pixel at the dot's own centroid.
    EXPECT_EQ (algo.getPixelAt ((int) inner.x, (int) inner.y).getARGB(), 0xff42a2c8u);
}

TEST (KnobLooks, PointerKeepsItsProportionsInANonSquareKnobAndShadowsFallDownRight)
{
    RotaryTick tick;
    // An opaque thumb colour, so the bar reaches the alpha of 255 that centroid is given.
    tick.setColour (juce::Slider::thumbColourId, juce::Colour (0xff80c0ffu));

    for (const auto pos : { 0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.655f, 0.75f, 0.875f, 0.9655f, 1.0f })
    {
        const auto square = drawPointer (tick, 400, 400, pos);
        const auto wide = drawPointer (tick, 700, 400, pos);
        const auto bar = centroid (square, 255);
        // Shifting by (700 - 400) / 2 = 150 lines up the centres, so matching centroids mean the
        // pointer is neither stretched nor moved.
        const auto barInWide = centroid (wide, 255) - juce::Point<double> (150.0, 0.0);
        EXPECT_NEAR (bar.x, barInWide.x, 0.01) << pos;
        EXPECT_NEAR (bar.y, barInWide.y, 0.01) << pos;

        // Everything drawn, shadows included, weighs further down and right than the opaque bar.
        const auto shift = centroid (square) - bar;
        EXPECT_GT (shift.x, 0.5) << pos;
        EXPECT_GT (shift.y, 0.5) << pos;
    }
}

//==============================================================================
TEST (SliderLooks, ThumbIsTheImageLessItsMarginAtTheEditorsScaleCentredOnTheValue)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& look = EditorTestAccess::sliderLook (editor);

    struct Case
    {
        int editorWidth;
        const char* name;
        int imageWidth, imageHeight;
        double thumbWidth, thumbHeight;
        int radius;
    };

    const Case cases[] = {
        { 512, "parStereoWidth", 86, 64, 39.0, 28.0, 21 },
        { 1024, "parStereoWidth", 86, 64, 78.0, 56.0, 43 },
        { 512, "parGain", 64, 86, 28.0, 39.0, 21 },
        { 1024, "parEQGain", 28, 37, 20.0, 29.0, 18 },
    };

    for (const auto& c : cases)
    {
        // The height comes from the editor's aspect ratio, so each width gives its own scale.
        editor.setSize (c.editorWidth, (int) std::lround (c.editorWidth / editor.aspectRatio));
        EXPECT_FLOAT_EQ (look.scale, (float) c.editorWidth / 1024.0f);
        auto& slider = dynamic_cast<SnapSlider&> (*open.child (c.name));
        // The expected radii are half the image's longer side times the scale, rounded down: 86 *
        // 0.5 / 2 = 21.5, so 21.
        EXPECT_EQ (look.getSliderThumbRadius (slider), c.radius) << c.name << " at " << c.editorWidth;

        // A solid red thumb of the real one's size shows exactly where the thumb is drawn.
        auto* const realThumb = slider.thumbImage;
        ASSERT_EQ (realThumb->getBounds(), juce::Rectangle<int> (c.imageWidth, c.imageHeight));
        juce::Image red (juce::Image::ARGB, c.imageWidth, c.imageHeight, false);
        red.clear (red.getBounds(), juce::Colours::red);
        slider.thumbImage = &red;
        slider.setValue (0.3, juce::dontSendNotification);
        const auto image = snapshotOf (slider);
        slider.thumbImage = realThumb;

        const auto horizontal = slider.isHorizontal();
        const auto position = (double) slider.getPositionOfValue (0.3);
        const juce::Point<double> expectedCentre = horizontal ? juce::Point<double> (position, image.getHeight() * 0.5)
                                                              : juce::Point<double> (image.getWidth() * 0.5, position);
        // The row and the column that pass through the expected thumb centre.
        const auto row = (int) expectedCentre.y, column = (int) expectedCentre.x;

        double across = 0.0, down = 0.0, sum = 0.0, sx = 0.0, sy = 0.0;

        // Summing red coverage along the row gives the thumb's drawn width. The table expects the
        // image less 8 pixels per side at scale 1, so 86 by 64 becomes 78 by 56, or 39 by 28 at
        // 0.5.
        for (int x = 0; x < image.getWidth(); ++x)
            across += redCoverage (image, x, row);

        for (int y = 0; y < image.getHeight(); ++y)
            down += redCoverage (image, column, y);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto r = redCoverage (image, x, y);
                sum += r;
                sx += r * (x + 0.5);
                sy += r * (y + 0.5);
            }

        EXPECT_NEAR (across, c.thumbWidth, 0.6) << c.name << " at " << c.editorWidth;
        EXPECT_NEAR (down, c.thumbHeight, 0.6) << c.name << " at " << c.editorWidth;
        EXPECT_NEAR (sx / sum, expectedCentre.x, 0.3) << c.name << " at " << c.editorWidth;
        EXPECT_NEAR (sy / sum, expectedCentre.y, 0.3) << c.name << " at " << c.editorWidth;

        // The shadows: beyond the thumb's right edge, not beyond its left edge, and below it.
        const auto thumbBox = juce::Rectangle<double> (c.thumbWidth, c.thumbHeight).withCentre (expectedCentre);
        // A horizontal thumb is probed 2 pixels below its top, clear of the track. A vertical one
        // is probed on its centre row.
        const auto clear = horizontal ? (int) thumbBox.getY() + 2 : (int) expectedCentre.y;   // off the track
        EXPECT_GT (image.getPixelAt ((int) thumbBox.getRight() + 1, clear + 3).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt ((int) thumbBox.getX() - 2, clear + 3).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt ((int) expectedCentre.x + 4, (int) thumbBox.getBottom() + 1).getAlpha(), 0);
    }

    juce::Slider plain;
    SnapSlider knob;
    // Neither of these two sliders is in the editor, and both get 100.
    EXPECT_EQ (look.getSliderThumbRadius (plain), 100);
    EXPECT_EQ (look.getSliderThumbRadius (knob), 100);
}

TEST (SliderLooks, TrackIsFourPercentOfTheBreadthAndNeverThinnerThanAPixel)
{
    OpenEditor open;
    auto& editor = *open.editor;

    struct Case
    {
        int editorWidth;
        const char* name;
        double thickness;
    };

    // The thickness is 4% of the slider's breadth, raised to at least 1 pixel.
    const Case cases[] = {
        { 256, "parEQGain", 1.0 },          // 8 pixels wide: 0.32 raised to 1
        { 512, "parEQGain", 1.0 },          // 16 wide: 0.64 raised to 1
        { 256, "parGain", 1.0 },            // 20 wide: 0.8 raised to 1
        { 1024, "parGain", 3.2 },           // 80 wide
        { 1024, "parStereoWidth", 3.36 },   // 84 high
    };

    for (const auto& c : cases)
    {
        editor.setSize (c.editorWidth, (int) std::lround (c.editorWidth / editor.aspectRatio));
        auto& slider = dynamic_cast<SnapSlider&> (*open.child (c.name));
        slider.setValue (1.0, juce::dontSendNotification);   // the thumb at the far end, out of the way
        const auto image = snapshotOf (slider);
        const auto horizontal = slider.isHorizontal();
        const auto length = horizontal ? image.getWidth() : image.getHeight();

        // Across the track at its near half, clear of the thumb and the end caps.
        for (int along = length / 4; along < length / 2; ++along)
        {
            double coverage = 0.0;

            for (int across = 0; across < (horizontal ? image.getHeight() : image.getWidth()); ++across)
                coverage += (horizontal ? image.getPixelAt (along, across) : image.getPixelAt (across, length - 1 - along)).getAlpha() / 255.0;

            // A tolerance of 0.05 pixels for the antialiased track edges.
            EXPECT_NEAR (coverage, c.thickness, 0.05) << c.name << " at " << c.editorWidth << ", " << along;
        }
    }
}

//==============================================================================
TEST (ControlsOnTheFace, Screenshots)
{
    // Pointers, thumbs, a readout, a help text and the Shape preview at the two usual sizes.
    for (const auto width : { 512, 1024 })
    {
        OpenEditor open;
        auto& editor = *open.editor;
        // A fresh editor for each width, with the height from the aspect ratio.
        editor.setSize (width, (int) std::lround (width / editor.aspectRatio));
        waitForDisplays (editor);

        for (const auto& [id, value] : { std::pair { "parPunch", 0.7f }, std::pair { "parSizzle", 0.3f }, std::pair { "parAlgo", 1.0f },
                                         std::pair { "parStereoWidth", 0.7f }, std::pair { "parGain", 0.4f },
                                         std::pair { "parEQGain", 0.8f }, std::pair { "parInfo", 1.0f } })
            setParameter (open.processor, id, value);

        auto* shape = open.child ("parShape");
        // The background is hovered first so that the hover on parShape counts as a new entry and
        // shows its readout and help.
        hover (editor, { 5.0f, 300.0f });
        hover (editor, shape->getBounds().getCentre().toFloat().withY ((float) shape->getY() + 4.0f));
        setParameter (open.processor, "parShape", 0.6f);

        EXPECT_TRUE (EditorTestAccess::floater (editor).isVisible());
        // parShape's readout is twice its plain value, so 0.6 reads "1.20".
        EXPECT_EQ (EditorTestAccess::floater (editor).getText(), "1.20");
        EXPECT_TRUE (EditorTestAccess::infoPanel (editor).isVisible());
        EXPECT_TRUE (EditorTestAccess::shapePanel (editor).isVisible());

        writeScreenshot (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f),
                         "controls-" + juce::String (width) + ".png");
    }
}
