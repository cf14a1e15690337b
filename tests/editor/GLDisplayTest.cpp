/*
 * Checks the editor's GL drawing by reading back real rendered frames: each test opens an editor,
 * sets processor meters, spectra or parameters, and installs a GLProbe whose first callback runs
 * after each numbered frame (counted from 1) and returns true once it has seen enough, while an
 * optional second callback runs before each frame. Pixels come from viewportOf rectangles through
 * readPixels and are judged with small colour rules. Values written in probe callbacks are kept in
 * atomics or read only after waitUntilDone, because the callbacks run on the render thread. The
 * tests cover the six looks, clip flashing and the warning, the spectrum and width strips,
 * rebuilding on a new context, and allocation-free, timed frame passes.
 */
#include "GLProbe.h"

#include "gl/PanelGL.h"
#include "SpectralVocoder.h"
#include "AllocationCounter.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <iostream>
#include <optional>
#include <tuple>

#include <gtest/gtest.h>

namespace
{
    // Indexed by display type 0 to 5, so the order must follow the types; used for screenshot
    // names and failure messages.
    const char* const lookNames[] = { "fractalOrange", "fractalBlue", "greenRings", "ghostShell", "rainbowSpike", "display1980" };

    /** Music-like meters, raised before every frame as the audio thread would. */
    void raiseMeters (OrvantisProAudioProcessor& p, float left, float right, float bass, float fizz)
    {
        // The frame pass lowers these meters (a later test expects peakLeft below 0.5 after
        // frames), so callers raise them again before each frame to hold a steady level.
        p.peakLeft = left;
        p.peakRight = right;
        p.lowBandActivity = bass;
        p.highBandActivity = fizz;
    }
}

namespace
{
    // Exact match against pure red for every pixel; an empty image counts as solid red.
    bool isSolidRed (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != juce::Colour (255, 0, 0))
                    return false;

        return true;
    }

    // The area is half-open: its right and bottom edges are not counted, so (159, 0, 2, 320)
    // covers columns 159 and 160.
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& rule)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += rule (image.getPixelAt (x, y)) ? 1 : 0;

        return n;
    }

    int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& rule)
    {
        return countPixels (image, image.getBounds(), rule);
    }

    // Thresholds leave room for rounding after read-back; isLit needs a channel sum above 30, so
    // (10, 10, 11) is lit and (10, 10, 10) is not.
    bool isRed (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 40 && c.getBlue() < 40; }
    bool isBlack (juce::Colour c) { return c.getRed() <= 8 && c.getGreen() <= 8 && c.getBlue() <= 8; }
    bool isLit (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue() > 30; }

    // Mean perceived brightness over the area; the jmax keeps an empty area from dividing by zero
    // and makes it return 0.
    float brightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += image.getPixelAt (x, y).getPerceivedBrightness();

        return (float) (sum / (double) juce::jmax (1, area.getWidth() * area.getHeight()));
    }

    /** Shows a look from a cleared surface and returns the main display after the given frames,
        with the meters raised before every frame. */
    juce::Image showLook (OpenEditor& open, int type, int frames, float left, float right, float bass = 0.0f, float fizz = 0.0f)
    {
        // Set before the probe starts, so the very first probed frame already draws this look.
        EditorTestAccess::mainPanel (*open.editor).displayType = type;
        // Two cleared frames, so nothing left by the previous look carries into the image that is
        // read.
        EditorTestAccess::setGlClearFrames (*open.editor, 2);
        const auto main = viewportOf (open, "mainPanel");
        juce::Image pixels;
        GLProbe probe (
            *open.editor,
            [&] (int frame) {
                // Frames before the requested one only run; the pixels come from frame number
                // frames itself, for example the 60th frame when frames is 60.
                if (frame < frames)
                    return false;

                pixels = readPixels (main);
                return true;
            },
            [&] (int) { raiseMeters (open.processor, left, right, bass, fizz); });

        // EXPECT rather than ASSERT, because the function returns a value; if the probe fails, the
        // caller gets an empty image.
        EXPECT_TRUE (probe.waitUntilDone());
        return pixels;
    }

    /** Restores the embedded shader texts when it goes. */
    struct ShaderTextOverride
    {
        // The override maps a shader's name to replacement text, or to nullptr to keep the
        // embedded text; it must be made before the editor, so that the programs are built from
        // it.
        explicit ShaderTextOverride (PanelGL::TextOverride over) { PanelGL::setTextOverrideForTests (over); }
        // Removing the override lets later tests build from the embedded texts again.
        ~ShaderTextOverride() { PanelGL::setTextOverrideForTests (nullptr); }
    };

    int completePrograms (OpenEditor& open)
    {
        // Starts at -1, so a probe that never ran shows as -1 rather than as an empty mask.
        std::atomic<int> mask { -1 };
        GLProbe probe (*open.editor, [&] (int) { mask = EditorTestAccess::completePrograms (*open.editor); return true; });
        EXPECT_TRUE (probe.waitUntilDone());
        return mask;
    }
}

TEST (GLDisplay, ScreenshotsOfEveryLook)
{
    OpenEditor open;

    for (const auto height : { 624, 1248 })
    {
        // Width follows the editor's aspect ratio, truncated to whole pixels; the message pump
        // lets the new size reach the GL viewports before drawing.
        open.editor->setSize ((int) ((float) height * open.editor->aspectRatio), height);
        pumpMessages (100);

        for (int type = 0; type < 6; ++type)
        {
            // Both panels get the same look, so each pair of screenshots shows one display type
            // everywhere.
            EditorTestAccess::equaliserPanel (*open.editor).displayType = type;
            const auto pixels = showLook (open, type, 60, 0.35f, 0.2f, 0.4f, 0.15f);
            saveScreenshot (pixels, juce::String (lookNames[type]) + "-" + juce::String (height) + ".png");
            captureWindow (*open.editor, juce::String ("editor-") + lookNames[type] + "-" + juce::String (height) + ".png");
        }
    }
}

TEST (GLDisplay, AllEightProgramsBuildOnThisDriver)
{
    OpenEditor open;
    // One bit per program: all eight built gives 0xff.
    EXPECT_EQ (completePrograms (open), 0xff);

    // The context asked for 3.2 core; Mesa gives a later core version, which the translation suits.
    std::atomic<double> version { 0.0 };
    GLProbe probe (*open.editor, [&] (int) { version = juce::OpenGLShaderProgram::getLanguageVersion(); return true; });
    ASSERT_TRUE (probe.waitUntilDone());
    // GLSL 1.50 is the language of a 3.2 core context, so any later core version passes.
    EXPECT_GE (version.load(), 1.5);
}

TEST (GLDisplay, ABrokenLookLeavesOnlyItsOwnSlotEmpty)
{
    // Only the greenRings fragment text is replaced, with text that cannot compile; greenRings is
    // display type 2, so only bit 2 is missing, leaving 0xfb.
    const ShaderTextOverride broken ([] (const char* name) -> const char* { return juce::String (name) == "greenRings_frag" ? "void main() { this is no shader" : nullptr; });
    OpenEditor open;
    EXPECT_EQ (completePrograms (open), 0xff & ~(1 << 2));

    // The broken look draws nothing (the surface stays as cleared); the others still draw.
    EXPECT_EQ (countPixels (showLook (open, 2, 10, 0.5f, 0.5f), isLit), 0);
    // Looks 0 and 3 share the editor with the broken program and must still light more than a
    // thousand pixels.
    EXPECT_GT (countPixels (showLook (open, 0, 10, 0.5f, 0.5f), isLit), 1000);
    EXPECT_GT (countPixels (showLook (open, 3, 10, 0.5f, 0.5f), isLit), 1000);
}

TEST (GLDisplay, DisplayTypesOutsideTheSixDrawNothing)
{
    OpenEditor open;

    // 6 and 16 lie above the six looks and -1 lies below them; each must leave the cleared surface
    // unlit.
    for (const auto type : { 6, 16, -1 })
        EXPECT_EQ (countPixels (showLook (open, type, 10, 0.5f, 0.5f, 0.5f, 0.5f), isLit), 0) << "type " << type;

    // And the meters still decay.
    EXPECT_LT (open.processor.peakLeft.load(), 0.5f);
}

TEST (GLDisplay, OneClippedBlockIsSolidRedForExactlyTenFramesInEveryLook)
{
    OpenEditor open;

    for (int type = 0; type < 6; ++type)
    {
        // Thirty frames with moderate meters settle the look before the clip is raised.
        showLook (open, type, 30, 0.3f, 0.3f, 0.2f, 0.1f);

        std::vector<bool> red;
        const auto main = viewportOf (open, "mainPanel");
        GLProbe probe (*open.editor, [&] (int frame) {
            // Frame 1 only raises the clip level; frames 2 to 13 are sampled, giving twelve
            // entries: ten red, then two that are not.
            if (frame > 1)
                red.push_back (isSolidRed (readPixels (main)));
            else
                open.processor.clipLevel = 1.0f;   // as one clipped block raises it

            return frame == 13;
        });

        ASSERT_TRUE (probe.waitUntilDone());
        // Exactly ten red frames, then the look returns; an eleventh red frame or an early end
        // would both fail here.
        const std::vector<bool> expected { true, true, true, true, true, true, true, true, true, true, false, false };
        EXPECT_EQ (red, expected) << lookNames[type];
    }

    // Ten frames of clipping are not enough for the warning.
    pumpMessages (200);
    // After one block the countdown has run out to zero without the panel ever showing.
    EXPECT_FALSE (EditorTestAccess::mainPanel (*open.editor).warningPanel.isVisible());
    EXPECT_EQ (EditorTestAccess::mainPanel (*open.editor).warningPanel.warningCountdown.load(), 0);
}

TEST (GLDisplay, SilenceShowsNoRedAndTheBlackCentreLine)
{
    OpenEditor open;

    for (int type = 0; type < 6; ++type)
    {
        const auto pixels = showLook (open, type, 80, 0.0f, 0.0f);
        saveScreenshot (pixels, juce::String ("silence-") + lookNames[type] + ".png");
        EXPECT_EQ (countPixels (pixels, isRed), 0) << lookNames[type];

        // The centre line: two pixels wide in a 320-pixel panel (four in the 1980s look).
        const auto centre = type == 5 ? juce::Rectangle<int> (158, 0, 4, 320) : juce::Rectangle<int> (159, 0, 2, 320);
        // Every pixel of the centre strip must be black: width times 320 rows.
        EXPECT_EQ (countPixels (pixels, centre, isBlack), centre.getWidth() * centre.getHeight()) << lookNames[type];
    }
}

TEST (GLDisplay, EachHalfFollowsItsOwnChannel)
{
    OpenEditor open;
    // Both halves leave out columns 159 and 160, the centre line, so that it weighs on neither
    // side.
    const juce::Rectangle<int> leftHalf (0, 0, 159, 320), rightHalf (161, 0, 159, 320);

    for (int type = 0; type < 6; ++type)
    {
        const auto louderLeft = showLook (open, type, 60, 0.3f, 0.03f);
        const auto louderRight = showLook (open, type, 60, 0.03f, 0.3f);
        saveScreenshot (louderLeft, juce::String ("louder-left-") + lookNames[type] + ".png");

        // Left-minus-right mean brightness; the loud side must lead by more than 0.08 in each
        // direction.
        const auto a = brightness (louderLeft, leftHalf) - brightness (louderLeft, rightHalf);
        const auto b = brightness (louderRight, leftHalf) - brightness (louderRight, rightHalf);
        EXPECT_GT (a, 0.08f) << lookNames[type] << ": the louder left channel gives the brighter left half";
        EXPECT_LT (b, -0.08f) << lookNames[type] << ": and the louder right the brighter right half";
    }
}

TEST (GLDisplay, MonoSplitStripesOnlyForAlgorithmThreeAboveNeutralWidth)
{
    OpenEditor open;
    // The algorithm is a host parameter, set through its normalised value; the width is written
    // straight to the processor.
    auto* algorithm = open.processor.valueTreeState.getParameter ("parAlgo");

    // Silence in the opaque 1980s look: away from the centre everything is black but the stripes.
    // Columns at x = 0.45 (right), -0.45 (left) and 0.85 (right) in the 320-pixel panel.
    struct Case
    {
        int algorithm;
        float width;
        bool nearStripes, farStripes;
    };

    // Only algorithm 3 stripes: at width 0.75 just the near columns, at 1.0 the near and the far
    // ones, at 0.5 and below none; algorithms 2 and 0 never stripe.
    for (const auto c : { Case { 3, 0.75f, true, false }, Case { 3, 1.0f, true, true }, Case { 3, 0.5f, false, false },
                          Case { 3, 0.3f, false, false }, Case { 2, 1.0f, false, false }, Case { 0, 1.0f, false, false } })
    {
        algorithm->setValueNotifyingHost (algorithm->convertTo0to1 ((float) c.algorithm));
        open.processor.rawWidth = c.width;
        const auto pixels = showLook (open, 5, 4, 0.0f, 0.0f);

        // Column 232 maps to (232.5 / 160) - 1 ≈ 0.45, column 87 to ≈ -0.45 and column 296 to ≈
        // 0.85; right-side stripes lie on rows where row % 8 is 0 and left-side stripes on rows
        // where it is 4.
        for (const auto& [column, rowOffset, expected] : { std::tuple { 232, 0, c.nearStripes }, std::tuple { 87, 4, c.nearStripes },
                                                           std::tuple { 296, 0, c.farStripes } })
        {
            int onStripeRows = 0, elsewhere = 0;

            for (int row = 0; row < 320; ++row)
                (row % 8 == rowOffset ? onStripeRows : elsewhere) += isLit (pixels.getPixelAt (column, row)) ? 1 : 0;

            // 320 rows hold 40 rows at each offset, so a striped column has exactly 40 lit pixels
            // on its stripe rows.
            EXPECT_EQ (onStripeRows, expected ? 40 : 0) << "algorithm " << c.algorithm << " width " << c.width << " column " << column;
            EXPECT_EQ (elsewhere, 0) << "algorithm " << c.algorithm << " width " << c.width << " column " << column;
        }

        // An exact float comparison works here, because the width was assigned from this same
        // literal.
        if (c.algorithm == 3 && c.width == 1.0f)
            saveScreenshot (pixels, "mono-split-width-1.png");
    }
}

namespace
{
    /** Writes a display spectrum into all four slots, as the engine would have published it. */
    void publishSpectrum (OrvantisProAudioProcessor& p, const std::function<float (int bin)>& value)
    {
        // Every slot gets the same values, so whichever slot the display reads holds the spectrum.
        for (auto& slot : p.specVocoder->displaySpectra)
            for (int i = 0; i < SpecVocoder::displaySize; ++i)
                slot[(size_t) i] = value (i);
    }

    // The band colour for a full-brightness bin: the display type's colour x 3.5, saturated.
    juce::Colour saturatedBand (float r, float g, float b)
    {
        // Each channel is scaled by 3.5 and clamped at 1 before rounding: 0.251 gives 0.8785 and
        // so 224, 0.0627 gives 56, and 1.0 clamps to 255.
        const auto channel = [] (float c) { return (juce::uint8) juce::roundToInt (juce::jmin (c * 3.5f, 1.0f) * 255.0f); };
        return { channel (r), channel (g), channel (b) };
    }

    // Allows up to 4 levels of difference per channel, for rounding in blending and read-back.
    bool closeTo (juce::Colour a, juce::Colour b, int tolerance = 4)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
}

TEST (GLDisplay, SpectrumBandLightsAtItsBinsInTheDisplayTypesColour)
{
    OpenEditor open;
    auto& panel = EditorTestAccess::equaliserPanel (*open.editor);
    const auto area = viewportOf (open, "equaliserPanel");   // 448 x 108 at the default size

    // A sine's energy in bins 200 to 203, full brightness; bin i's centre lies at x = (i + 0.5) * 448 / 512.
    publishSpectrum (open.processor, [] (int bin) { return bin >= 200 && bin <= 203 ? 0.2f : 0.0f; });
    panel.displayType = 0;

    std::vector<juce::Image> frames;
    GLProbe probe (*open.editor, [&] (int frame) {
        if (frame >= 3)
        {
            frames.push_back (readPixels (area));

            // Switched after the first capture, so the second frame must already show type 2's
            // colour with no frame in between.
            if (frames.size() == 1)
                panel.displayType = 2;   // switched between two frames
        }

        // Stops as soon as both frames are held.
        return frames.size() == 2;
    });

    ASSERT_TRUE (probe.waitUntilDone());
    saveScreenshot (frames[0], "spectrum-band.png");

    for (const auto& [image, colour] : { std::pair { frames[0], saturatedBand (1.0f, 0.251f, 0.0627f) },
                                         std::pair { frames[1], saturatedBand (0.251f, 0.5882f, 0.251f) } })
    {
        // Bins 200 to 203 have centres from 200.5 x 0.875 ≈ 175.4 to 203.5 x 0.875 ≈ 178.1, so
        // column 176 lies inside the band; its top, middle and bottom rows all carry the colour.
        for (const auto y : { 0, 54, 107 })   // a full-height band
            EXPECT_TRUE (closeTo (image.getPixelAt (176, y), colour)) << image.getPixelAt (176, y).toString() << " at y " << y;

        // Columns 0 to 169 and 182 to 447 lie clear of the band on both sides and must stay unlit.
        EXPECT_EQ (countPixels (image, { 0, 0, 170, 108 }, isLit), 0);
        EXPECT_EQ (countPixels (image, { 182, 0, 266, 108 }, isLit), 0);
    }
}

TEST (GLDisplay, SpectrumPanelIsBlackForSilenceAndForDisplayTypesOutsideTheSix)
{
    OpenEditor open;
    auto& panel = EditorTestAccess::equaliserPanel (*open.editor);
    const auto area = viewportOf (open, "equaliserPanel");

    struct Case
    {
        float value;
        int type;
    };

    // Silence in two looks, then a loud spectrum under two types outside the six; all four must
    // leave the panel black.
    for (const auto c : { Case { 0.0f, 0 }, Case { 0.0f, 4 }, Case { 0.5f, 6 }, Case { 0.5f, 16 } })
    {
        publishSpectrum (open.processor, [&] (int) { return c.value; });
        panel.displayType = c.type;
        juce::Image pixels;
        // Frames 1 and 2 run first, so the texture holds the new values before frame 3 is read.
        GLProbe probe (*open.editor, [&] (int frame) { if (frame < 3) return false; pixels = readPixels (area); return true; });
        ASSERT_TRUE (probe.waitUntilDone());
        EXPECT_EQ (countPixels (pixels, isLit), 0) << "value " << c.value << " type " << c.type;
    }
}

TEST (GLDisplay, WidthStripBrightnessMovesOutwardsAsTheWidthRises)
{
    OpenEditor open;
    const auto area = viewportOf (open, "widthPanel");   // 320 x 16 at the default size

    auto stripAt = [&] (float width) {
        juce::Image pixels;
        GLProbe probe (
            *open.editor, [&] (int frame) { if (frame < 3) return false; pixels = readPixels (area); return true; },
            [&] (int) { open.processor.rawWidth = width; });
        EXPECT_TRUE (probe.waitUntilDone());
        return pixels;
    };

    // Brightness-weighted mean distance from the centre along the middle row.
    auto spread = [] (const juce::Image& strip) {
        // Each pixel is weighted by its distance from the centre, from 0 at the middle to nearly 1
        // at the ends, so the result is a mean distance from 0 to 1.
        double weighted = 0.0, total = 0.0;

        for (int x = 0; x < strip.getWidth(); ++x)
        {
            const auto b = strip.getPixelAt (x, strip.getHeight() / 2).getPerceivedBrightness();
            weighted += b * std::abs (((double) x + 0.5) / (strip.getWidth() * 0.5) - 1.0);
            total += b;
        }

        return weighted / total;
    };

    // Starting at zero means the first width must already spread more than zero.
    double previous = 0.0;

    for (const auto width : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const auto strip = stripAt (width);
        saveScreenshot (strip, "width-strip-" + juce::String (width) + ".png");
        const auto s = spread (strip);
        EXPECT_GT (s, previous) << "width " << width;
        previous = s;

        // Where the middle row is brightest, and how white it is there (smallest over largest channel).
        int brightest = 0;

        // Row 8 is the middle of the 16-pixel strip; on ties the leftmost brightest pixel is kept.
        for (int x = 1; x < strip.getWidth(); ++x)
            if (strip.getPixelAt (x, 8).getPerceivedBrightness() > strip.getPixelAt (brightest, 8).getPerceivedBrightness())
                brightest = x;

        // 160 is half the 320-pixel width, so at is 0 at the centre and close to 1 at either end.
        const auto at = std::abs (((float) brightest + 0.5f) / 160.0f - 1.0f);
        const auto c = strip.getPixelAt (brightest, 8);
        // Smallest over largest channel: white (255, 255, 255) gives 1, while (255, 220, 40) gives
        // 40/255 ≈ 0.16; jmax keeps a black pixel from dividing by zero.
        const auto whiteness = (float) juce::jmin (c.getRed(), c.getGreen(), c.getBlue())
                               / (float) juce::jmax (1, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue());

        if (width == 0.0f)
        {
            EXPECT_LT (at, 0.2f) << "a centre at mono";
            EXPECT_GT (whiteness, 0.5f) << "a whitish centre at mono: " << c.toString();
        }

        if (width == 1.0f)
        {
            EXPECT_GT (at, 0.6f) << "bright ends at full width";
            EXPECT_LT (whiteness, 0.4f) << "yellow ends: " << c.toString();
        }
    }
}

namespace
{
    /** Clips in the given frames (1-based, counted from now) and lets the others pass. */
    void clipInFrames (OpenEditor& open, const std::function<bool (int)>& clipping, int frames)
    {
        // The after-frame callback sets the clip for the next frame, and the before-frame callback
        // covers frame 1, so frames 1 to frames are each clipped when clipping returns true.
        GLProbe probe (
            *open.editor, [&] (int frame) {
            if (frame < frames && clipping (frame + 1))
                open.processor.clipLevel = 1.0f;

            return frame >= frames; },
            [&] (int frame) {
                if (frame == 1 && clipping (1))
                    open.processor.clipLevel = 1.0f;
            });

        ASSERT_TRUE (probe.waitUntilDone());
    }

    /** The pixels that the two lines of the warning light, as painted now. */
    std::pair<int, int> litWarningLines (WarningPanel& warning)
    {
        // Samples two bands spacing apart, 35% of the height: with h = 100 the upper band is
        // centred at y = 33 and the lower at y = 68; a pixel counts if it is mostly opaque and
        // brighter than 0.8.
        const auto image = warning.createComponentSnapshot (warning.getLocalBounds(), true, 1.0f);
        const auto h = image.getHeight();
        const auto spacing = (int) (h * 0.35);
        const auto lineHeight = (int) WarningPanel::fontHeightFor ((float) h);
        const auto lit = [] (juce::Colour c) { return c.getAlpha() > 128 && c.getBrightness() > 0.8f; };
        const auto upper = juce::Rectangle<int> (0, h / 2 - spacing / 2 - lineHeight / 2, image.getWidth(), lineHeight);
        return { countPixels (image, upper, lit), countPixels (image, upper.translated (0, spacing), lit) };
    }
}

TEST (GLDisplay, ClipWarningShowsForSustainedClippingOnly)
{
    OpenEditor open;
    auto& warning = EditorTestAccess::mainPanel (*open.editor).warningPanel;
    // Three frames first, so the probes below start on a running display.
    ASSERT_TRUE (waitFrames (*open.editor, 3));

    // One clipped block (ten frames above zero): no warning.
    clipInFrames (
        open, [] (int frame) { return frame == 1; }, 14);
    pumpMessages (150);
    EXPECT_FALSE (warning.isVisible());

    // A second block while the count is still above 3 reaches 13 in frame 27: "WARNING!" alone,
    // then it fades. The probe ends with that frame, so that the lines are looked at within the
    // first ticks of the countdown however slowly the frames come.
    clipInFrames (
        open, [] (int frame) { return frame == 1 || frame == 18; }, 27);
    ASSERT_TRUE (pumpUntil ([&] { return warning.isVisible(); }));
    const auto [upper, lower] = litWarningLines (warning);
    EXPECT_GT (upper, 50);
    EXPECT_EQ (lower, 0);
    EXPECT_TRUE (pumpUntil ([&] { return ! warning.isVisible(); }));
    // Once faded out, the panel's timer must have stopped too, not just hidden the panel.
    EXPECT_FALSE (warning.isTimerRunning());

    // 31 frames of clipping: "reduce gain" under it.
    clipInFrames (
        open, [] (int frame) { return frame <= 31; }, 33);
    ASSERT_TRUE (pumpUntil ([&] { return warning.isVisible(); }));
    const auto [upperStrong, lowerStrong] = litWarningLines (warning);
    EXPECT_GT (upperStrong, 50);
    EXPECT_GT (lowerStrong, 50);
    // The snapshot has transparency, so it is drawn over a black RGB image to save a viewable
    // screenshot.
    juce::Image onBlack (juce::Image::RGB, warning.getWidth(), warning.getHeight(), true);
    {
        juce::Graphics g (onBlack);
        g.drawImageAt (warning.createComponentSnapshot (warning.getLocalBounds(), true, 1.0f), 0, 0);
    }
    saveScreenshot (onBlack, "clip-warning.png");
    EXPECT_TRUE (pumpUntil ([&] { return ! warning.isVisible(); }));
}

TEST (GLDisplay, HelpTextSuppressesTheClipWarning)
{
    OpenEditor open;
    auto& panel = EditorTestAccess::mainPanel (*open.editor);
    ASSERT_TRUE (waitFrames (*open.editor, 3));

    panel.infoPanel.setText ("help");
    panel.infoPanel.setVisible (true);
    // The checks below rely on the info panel's helpShown flag following its visibility.
    ASSERT_TRUE (panel.infoPanel.helpShown.load());

    clipInFrames (
        open, [] (int) { return true; }, 40);
    // Forty clipped frames with help shown must leave the countdown at zero and the panel hidden.
    pumpMessages (300);
    EXPECT_FALSE (panel.warningPanel.isVisible());
    EXPECT_EQ (panel.warningPanel.warningCountdown.load(), 0);

    // A warning on screen goes once the help is shown, though the clipping goes on and would
    // renew it in every frame.
    panel.infoPanel.setVisible (false);
    clipInFrames (
        open, [] (int) { return true; }, 20);
    ASSERT_TRUE (pumpUntil ([&] { return panel.warningPanel.isVisible(); }));
    panel.infoPanel.setVisible (true);
    std::atomic<int> framesWithHelp { 0 };
    // Never finishes and clips before every frame, so it keeps clipping until it is destroyed at
    // the end of the test.
    GLProbe clipping (
        *open.editor, [&] (int) { ++framesWithHelp; return false; }, [&] (int) { open.processor.clipLevel = 1.0f; });
    // Two frames with help shown are counted, so at least one full frame pass has seen the help.
    ASSERT_TRUE (pumpUntil ([&] { return framesWithHelp.load() >= 2; }));
    EXPECT_EQ (panel.warningPanel.warningCountdown.load(), 0) << "a frame with the help shown drops the countdown";
    EXPECT_TRUE (pumpUntil ([&] { return ! panel.warningPanel.isVisible(); }));
}

TEST (GLDisplay, ANewContextRebuildsEverythingAndKeepsTheFrameCounters)
{
    OpenEditor open;
    std::atomic<int> mainFrames { 0 }, spectrumFrames { 0 };

    auto readCounters = [&] {
        GLProbe probe (*open.editor, [&] (int) {
            mainFrames = EditorTestAccess::mainFrameCounter (*open.editor);
            spectrumFrames = EditorTestAccess::equaliserFrameCounter (*open.editor);
            return true;
        });
        EXPECT_TRUE (probe.waitUntilDone());
    };

    ASSERT_TRUE (waitFrames (*open.editor, 20));
    readCounters();
    const auto before = mainFrames.load();
    EXPECT_GE (before, 20);

    // Detaching drops the GL context; attaching again makes a new one, where all eight programs
    // must build again.
    auto& context = EditorTestAccess::context (*open.editor);
    context.detach();
    EXPECT_FALSE (context.isAttached());
    pumpMessages (100);

    context.attachTo (*open.editor);
    EXPECT_EQ (completePrograms (open), 0xff);
    readCounters();
    // The counters carry on from before the detach instead of restarting, and the two panels stay
    // in step.
    EXPECT_GT (mainFrames.load(), before);
    EXPECT_EQ (spectrumFrames.load(), mainFrames.load());

    // Drawn again: a look, the spectrum from its new texture.
    publishSpectrum (open.processor, [] (int bin) { return bin >= 200 && bin <= 203 ? 0.2f : 0.0f; });
    EXPECT_GT (countPixels (showLook (open, 0, 5, 0.5f, 0.5f), isLit), 1000);
    juce::Image band;
    const auto area = viewportOf (open, "equaliserPanel");
    GLProbe probe (*open.editor, [&] (int) { band = readPixels (area); return true; });
    ASSERT_TRUE (probe.waitUntilDone());
    EXPECT_TRUE (closeTo (band.getPixelAt (176, 54), saturatedBand (1.0f, 0.251f, 0.0627f)));
}

namespace
{
    // CPU time of the calling thread only; called from probe callbacks, it measures the render
    // thread.
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }
}

TEST (GLDisplay, SteadyStateFramePassAllocatesNothingAndItsCostIsMeasured)
{
    OpenEditor open;
    // A gentle ramp, so every bin is non-zero and the spectrum path does real work.
    publishSpectrum (open.processor, [] (int bin) { return (float) bin / 5000.0f; });
    open.processor.rawWidth = 0.8f;
    ASSERT_TRUE (waitFrames (*open.editor, 30));   // programs, quad, spectrum image and texture exist

    // Mesa's software rasteriser allocates inside its own draw calls; what is counted is what the
    // pass itself allocates (the driver's allocations are the driver's, on any machine).
    ASSERT_GT (AllocationCounter::ignoreCallersInLibraries ("_dri.so"), 0);

    for (int type = 0; type < 6; ++type)
    {
        // The driver compiles a program's code for its first draws: the steady state comes after.
        EditorTestAccess::mainPanel (*open.editor).displayType = type;
        // Five frames after a switch let the driver finish its first draws of the new program.
        ASSERT_TRUE (waitFrames (*open.editor, 5));

        // A fresh counter is made just before each frame and read and dropped just after it, so
        // only the frame pass itself is counted.
        std::optional<AllocationCounter> counter;
        std::size_t allocations = 0;
        double started = 0.0;
        constexpr int frames = 100;
        std::array<double, frames> seconds {};

        GLProbe probe (
            *open.editor,
            [&] (int frame) {
                // Frames are numbered 1 to 100, filling indices 0 to 99.
                seconds[(size_t) frame - 1] = threadCpuSeconds() - started;
                allocations += counter->count();
                counter.reset();
                return frame >= frames;
            },
            [&] (int) {
                // Meters are raised before the clock and the counter start, so raising them is
                // neither timed nor counted.
                raiseMeters (open.processor, 0.6f, 0.4f, 0.3f, 0.2f);
                started = threadCpuSeconds();
                counter.emplace();
            });

        ASSERT_TRUE (probe.waitUntilDone());
        EXPECT_EQ (allocations, 0u) << lookNames[type];

        // The render thread's own time for a pass (the driver's rasteriser threads shade apart).
        std::sort (seconds.begin(), seconds.end());
        // Index 50 of the 100 sorted timings is the median, and index 90 the 90th percentile.
        const auto median = seconds[frames / 2];
        std::cout << "frame pass, " << lookNames[type] << ": median " << median * 1.0e6 << " us, 90th percentile "
                  << seconds[frames * 9 / 10] * 1.0e6 << " us of render-thread CPU\n";
        ::testing::Test::RecordProperty (std::string ("framePassMicroseconds_") + lookNames[type], (int) (median * 1.0e6));
        // The median pass must stay under 5 ms of render-thread CPU.
        EXPECT_LT (median, 0.005) << lookNames[type];
    }
}
