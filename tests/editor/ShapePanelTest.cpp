/*
 * Tests the Shape preview panel: its static curve builder, its drawing, and how it behaves inside
 * the open editor. pointsOf flattens a built path into its vertices so the tests can check the
 * curve's ends, centre and the Shape amounts against exact positions. The fixture opens an editor,
 * waits for its displays and reads the panel's hide countdown through the test access hooks. These
 * tests cover the countdown, which Shape changes restart and other parameters don't, and the panel
 * being hidden by a relayout. Another shows that mouse events over the panel reach the Shape knob
 * underneath it.
 */
#include "EditorHarness.h"
#include "ShapePanel.h"

#include <gtest/gtest.h>

namespace
{
    // Only move-to and line-to vertices are collected, so a path built with curves or closed
    // subpaths would give fewer points than the 21 asserted below.
    std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
    {
        std::vector<juce::Point<float>> points;

        for (juce::Path::Iterator i (path); i.next();)
            if (i.elementType == juce::Path::Iterator::startNewSubPath || i.elementType == juce::Path::Iterator::lineTo)
                points.emplace_back (i.x1, i.y1);

        return points;
    }
}

// Sizes include a non-square 24 × 40 panel so x and y scaling are checked apart, and s 2 is beyond
// the usual 0..1 range.
TEST (ShapePreview, CurveSpansTheInsetPanelThroughItsCentre)
{
    for (const auto size : { juce::Point<float> (48.0f, 48.0f), juce::Point<float> (96.0f, 96.0f), juce::Point<float> (24.0f, 40.0f) })
    {
        for (const auto s : { 0.0f, 0.5f, 1.0f, 2.0f })
        {
            juce::Path path;
            path.lineTo (5.0f, 5.0f);   // a stale path is replaced, not extended
            ShapePanel::buildCurve (path, s, size.x, size.y);
            const auto points = pointsOf (path);
            // 21 points are inputs −1 to 1 in steps of 0.1, so index 10 is input 0 and index 11 is
            // input 0.1.
            ASSERT_EQ (points.size(), 21u);

            // The curve is inset 2 pixels on each side, and y is flipped so larger outputs sit
            // higher.
            constexpr float near = 1.0e-4f;
            EXPECT_NEAR (points.front().x, 2.0f, near);
            EXPECT_NEAR (points.front().y, size.y - 2.0f, near) << "input -1 at the lower-left inset corner, s " << s;
            EXPECT_NEAR (points.back().x, size.x - 2.0f, near);
            EXPECT_NEAR (points.back().y, 2.0f, near) << "input 1 at the upper-right inset corner, s " << s;
            EXPECT_NEAR (points[10].x, size.x * 0.5f, near);
            EXPECT_NEAR (points[10].y, size.y * 0.5f, near) << "input 0 at the centre, s " << s;

            // Strictly falling y means every step rises on screen, whatever the Shape amount.
            for (size_t i = 1; i < points.size(); ++i)
                EXPECT_LT (points[i].y, points[i - 1].y) << "rising, s " << s;
        }
    }

    // The curve is the engine's shaper: at s 2 an input of 0.1 comes out at about 0.4621.
    juce::Path path;
    ShapePanel::buildCurve (path, 2.0f, 96.0f, 96.0f);
    // At 96 pixels the centre is at 48 and the inset leaves 46 pixels above it, so an output v
    // lands at y = 48 − 46v.
    EXPECT_NEAR (pointsOf (path)[11].y, 48.0f - 0.4621f * 46.0f, 0.01f);
    ShapePanel::buildCurve (path, 0.0f, 96.0f, 96.0f);
    // At s 0 the output equals the input: 48 − 0.1 × 46 = 43.4.
    EXPECT_NEAR (pointsOf (path)[11].y, 48.0f - 0.1f * 46.0f, 0.001f) << "a straight line at s 0";
}

TEST (ShapePreview, DrawsAWhiteCurveOnTheDarkPanel)
{
    OrvantisProAudioProcessor processor;
    ShapePanel panel (processor);
    panel.setBounds (0, 0, 48, 48);

    // Pixel (x, y) has its centre at (x + 0.5, y + 0.5), so the three probes, each with x + y =
    // 47, sit on the line x + y = 48 through (2, 46) and (46, 2).
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);

    // At s 0 the curve is the diagonal from (2, 46) to (46, 2), 2 pixels thick.
    for (const auto onCurve : { juce::Point<int> (23, 24), juce::Point<int> (39, 8), juce::Point<int> (8, 39) })
        EXPECT_EQ (image.getPixelAt (onCurve.x, onCurve.y).getARGB(), 0xffffffffu) << onCurve.toString();

    // (40, 40) is well off the diagonal, so only the panel's fill shows there.
    const auto off = image.getPixelAt (40, 40);
    EXPECT_EQ (off.getAlpha(), 0xc0) << "off the curve: the translucent panel";
    EXPECT_NEAR (off.getRed(), 0x40, 1);
    EXPECT_NEAR (off.getGreen(), 0x10, 1);
}

//==============================================================================
struct ShapePreviewInEditor : public ::testing::Test
{
    OpenEditor open;
    OrvantisProAudioProcessorEditor& editor = *open.editor;
    // Set up after open.editor is bound, because members are initialised in declaration order.
    ShapePanel& panel = EditorTestAccess::shapePanel (editor);

    void SetUp() override { waitForDisplays (editor); }

    // Counts down the ticks left before the panel hides; 0 means hidden and idle.
    int countdown() const { return EditorTestAccess::shapePanelCountdown (editor); }
};

TEST_F (ShapePreviewInEditor, ShowsForShapeChangesOnly)
{
    // The panel can be showing from the editor's start-up, so the test first waits for it to go
    // away.
    EXPECT_TRUE (pumpUntil ([&] { return countdown() == 0; }));
    EXPECT_FALSE (panel.isVisible());

    // Gain and Punch changes leave the panel hidden and the countdown at zero.
    setParameter (open.processor, "parGain", 0.7f);
    setParameter (open.processor, "parPunch", 0.7f);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (countdown(), 0);

    setParameter (open.processor, "parShape", 0.5f);
    EXPECT_TRUE (panel.isVisible());
    // Each Shape change shows the panel at the editor's default size and restarts the countdown at
    // 30.
    EXPECT_EQ (countdown(), 30);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (440, 438, 48, 48));

    // Waiting for a few ticks makes a restart visible as a jump back to 30.
    EXPECT_TRUE (pumpUntil ([&] { return countdown() <= 27; }));
    const auto left = countdown();
    setParameter (open.processor, "parSizzle", 0.4f);
    EXPECT_EQ (countdown(), left) << "another control does not restart it";
    setParameter (open.processor, "parShape", 0.6f);
    EXPECT_EQ (countdown(), 30) << "the Shape knob does";

    // About 1.8 s after the last change it hides.
    EXPECT_TRUE (pumpUntil ([&] { return ! panel.isVisible(); }));
    EXPECT_EQ (countdown(), 0);
}

// A resize hides the panel and moves it to its new bounds, 96 pixels square at full size, but only
// a Shape change shows it again.
TEST_F (ShapePreviewInEditor, ALayoutHidesItUntilTheNextShapeChange)
{
    setParameter (open.processor, "parShape", 0.5f);
    ASSERT_TRUE (panel.isVisible());
    editor.setSize (1024, 1248);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (880, 877, 96, 96));
    pumpMessages (200);
    EXPECT_FALSE (panel.isVisible()) << "its countdown runs on, hidden";

    setParameter (open.processor, "parShape", 0.25f);
    EXPECT_TRUE (panel.isVisible());
}

TEST_F (ShapePreviewInEditor, ClicksPassThroughToTheKnobBeneath)
{
    // Setting 0.0 first makes 0.1 a real change, so the panel shows even if the parameter already
    // held 0.1.
    setParameter (open.processor, "parShape", 0.0f);
    setParameter (open.processor, "parShape", 0.1f);
    ASSERT_TRUE (panel.isVisible());

    // Over the knob's lower part, where the preview lies on top of it.
    auto* knob = open.child ("parShape");
    // A point that lies in both the panel and the knob, with the panel higher in z-order, so only
    // pass-through lets the knob see the mouse.
    const juce::Point<float> overlap (464.0f, 448.0f);
    ASSERT_TRUE (panel.getBounds().contains (overlap.toInt()) && knob->getBounds().contains (overlap.toInt()));
    EXPECT_GT (editor.getIndexOfChildComponent (&panel), editor.getIndexOfChildComponent (knob));
    auto& floater = EditorTestAccess::floater (editor);
    EXPECT_GT (editor.getIndexOfChildComponent (&floater), editor.getIndexOfChildComponent (open.child ("mainPanel")))
        << "the readout lies over the controls and displays";

    // The readout shows 0.20 for a parameter of 0.1, the same doubling as 0.3 giving a shapeValue
    // of 0.6 below.
    hover (editor, overlap);
    EXPECT_TRUE (floater.isVisible());
    EXPECT_EQ (floater.getText(), "0.20") << "the knob under the preview gets the mouse";

    // Dragging 50 pixels up raises the parameter from 0.1 to 0.3, and the panel stays visible
    // since that is a Shape change.
    drag (editor, overlap, overlap - juce::Point<float> (0.0f, 50.0f));
    EXPECT_FLOAT_EQ (open.processor.getNamedParameter ("parShape"), 0.3f);
    EXPECT_FLOAT_EQ (open.processor.shapeValue.load(), 0.6f);
    EXPECT_TRUE (panel.isVisible());
}
