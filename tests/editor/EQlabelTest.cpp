/*
 * Checks the equaliser's frequency axis. The static label law maps a frequency to a fraction of
 * the width and to a text. tickX turns that fraction into a pixel column for a given width and
 * scale. The editor sizes and scales the axis with its own height, and painting puts ticks on both
 * edges with the text between them. The expected numbers tie these together: at scale 1, a tick
 * sits at 8 plus 896 times the label fraction.
 */
#include "EditorHarness.h"

#include <gtest/gtest.h>

TEST (FrequencyAxis, LabelLawAndTexts)
{
    struct Case
    {
        int frequency;
        float x;
        const char* text;
    };

    // Nine frequencies, one per label, each with its fraction of the axis and its text.
    for (const auto c : { Case { 50, 0.12900f, "50" }, Case { 100, 0.23320f, "100" }, Case { 250, 0.32272f, "250" },
                          Case { 500, 0.39293f, "500" }, Case { 1000, 0.47187f, "1K" }, Case { 2000, 0.56318f, "2K" },
                          Case { 4000, 0.67020f, "4K" }, Case { 8000, 0.79641f, "8K" }, Case { 16000, 0.94574f, "16K" } })
    {
        // The tolerance of 5e-6 pins each fraction to its fifth decimal, so any change to the law
        // shows here. The streamed frequency names the failing case.
        EXPECT_NEAR (EQlabel::frequencyToLabelX (c.frequency), c.x, 5.0e-6f) << c.frequency;
        // From 1000 up, the text is the frequency in thousands with a K (16000 reads "16K"); below
        // that it is the plain number.
        EXPECT_EQ (EQlabel::labelText (c.frequency), c.text);
    }

    // A default-constructed axis lists the same nine frequencies in ascending order, and the
    // painting test walks through this list.
    EQlabel axis;
    EXPECT_EQ (axis.frequencies, (std::vector<int> { 50, 100, 250, 500, 1000, 2000, 4000, 8000, 16000 }));
}

TEST (FrequencyAxis, TicksStandAtTheSamePlaceOverTheEqualiserAtEverySize)
{
    // The full-size columns are 8 + 896 × the label fraction: for 50 Hz, 8 + 0.129 × 896 = 123.6;
    // for 1000 Hz, 8 + 0.47187 × 896 = 430.8.
    const float full[] = { 123.6f, 217.0f, 297.2f, 360.1f, 430.8f, 512.6f, 608.5f, 721.6f, 855.4f };
    const std::vector<int> frequencies { 50, 100, 250, 500, 1000, 2000, 4000, 8000, 16000 };

    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        // A width of 912 at scale 1 is the size the editor gives the axis at height 1248.
        EXPECT_NEAR (EQlabel::tickX (frequencies[i], 912.0f, 1.0f), full[i], 0.05f) << frequencies[i];

        // Relative to the equaliser above (8 s further right), the same fraction of its width.
        for (const auto s : { 0.5f, 0.25f, 0.7f })
            EXPECT_NEAR ((EQlabel::tickX (frequencies[i], 912.0f * s, s) - 8.0f * s) / (896.0f * s),
                         (full[i] - 8.0f) / 896.0f, 1.0e-4f)
                << frequencies[i] << " at " << s;
    }

    // At half size each column is half the full one (123.6 / 2 = 61.8, 855.4 / 2 = 427.7), because
    // both the offset and the span scale with s.
    EXPECT_NEAR (EQlabel::tickX (50, 456.0f, 0.5f), 61.8f, 0.05f);
    EXPECT_NEAR (EQlabel::tickX (1000, 456.0f, 0.5f), 215.4f, 0.05f);
    EXPECT_NEAR (EQlabel::tickX (16000, 456.0f, 0.5f), 427.7f, 0.05f);
}

TEST (FrequencyAxis, TheEditorPlacesAndScalesIt)
{
    // Off screen is enough here, since only bounds and scale are read and no events or frames are
    // needed.
    OpenEditor open (false);
    auto& axis = EditorTestAccess::eqLabel (*open.editor);
    // The axis hangs directly off the editor, is shown, and has an empty component name.
    EXPECT_EQ (axis.getParentComponent(), open.editor.get());
    EXPECT_TRUE (axis.isVisible());
    EXPECT_EQ (axis.getName(), juce::String());

    struct Case
    {
        int height;
        juce::Rectangle<int> bounds;
        float scale;
    };

    // Bounds and scale go with the height over 1248. The full {56, 1208, 912, 24} halves at 624 to
    // {28, 604, 456, 12} and quarters at 312 to {14, 302, 228, 6}.
    for (const auto c : { Case { 624, { 28, 604, 456, 12 }, 0.5f }, Case { 1248, { 56, 1208, 912, 24 }, 1.0f },
                          Case { 312, { 14, 302, 228, 6 }, 0.25f } })
    {
        // The width comes from the editor's aspect ratio, so each height gets the shape a resize
        // would keep (624 × 0.8205 = 512).
        open.editor->setSize ((int) ((float) c.height * open.editor->aspectRatio), c.height);
        EXPECT_EQ (axis.getBounds(), c.bounds) << c.height;
        EXPECT_FLOAT_EQ (axis.scale, c.scale);
    }
}

TEST (FrequencyAxis, DrawsTicksAtTheEdgesAndTextsBetween)
{
    for (const auto s : { 1.0f, 0.5f })
    {
        EQlabel axis;
        // The size is what the editor would give at this scale. scale is set by hand because no
        // editor lays this axis out here.
        axis.setSize (juce::roundToInt (912.0f * s), juce::roundToInt (24.0f * s));
        axis.scale = s;

        // The image starts transparent and is then filled black, so any lit pixel afterwards was
        // painted by the axis.
        juce::Image image (juce::Image::ARGB, axis.getWidth(), axis.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            axis.paintEntireComponent (g, false);
        }

        {
            const auto file = screenshotFolder().getChildFile ("axis-" + juce::String (axis.getWidth()) + ".png");
            // The file name carries the width (axis-912.png, axis-456.png). The old file is
            // deleted first because a FileOutputStream opened on an existing file writes after its
            // end.
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat().writeImageToStream (image, stream);
        }

        // A pixel counts as lit when red is above 40 and red ≥ green ≥ blue. The black background
        // (0, 0, 0) fails the first test.
        const auto lit = [&] (int x, int y) {
            const auto c = image.getPixelAt (x, y);
            return c.getRed() > 40 && c.getRed() >= c.getGreen() && c.getGreen() >= c.getBlue();
        };

        for (const auto f : axis.frequencies)
        {
            const auto x = EQlabel::tickX (f, (float) axis.getWidth(), s);
            // The fractional column is floored and one neighbour on each side is accepted, so the
            // painter may round the tick one pixel either way. For example, 123.6 floors to 123,
            // and columns 122 to 124 are tried.
            const auto column = (int) std::floor (x);
            const auto nearTick = [&] (int y) { return lit (column, y) || lit (column - 1, y) || lit (column + 1, y); };

            EXPECT_TRUE (nearTick (0)) << f << " top tick at " << s;
            EXPECT_TRUE (nearTick (axis.getHeight() - 1)) << f << " bottom tick at " << s;

            // The text between them, centred on the tick.
            int textPixels = 0;

            // The text box runs rows 4 to 19 and 20 pixels either side of the tick at scale 1, and
            // rows 2 to 9 and ±10 at half size. More than three lit pixels in it count as text.
            for (int y = juce::roundToInt (4.0f * s); y < juce::roundToInt (20.0f * s); ++y)
                for (int dx = juce::roundToInt (-20.0f * s); dx <= juce::roundToInt (20.0f * s); ++dx)
                    textPixels += lit (column + dx, y) ? 1 : 0;

            EXPECT_GT (textPixels, 3) << f << " at " << s;
        }

        // Between 8K and 16K, away from both texts, the top edge carries no tick.
        const auto between = (int) (0.5f * (EQlabel::tickX (8000, (float) axis.getWidth(), s) + EQlabel::tickX (16000, (float) axis.getWidth(), s)));
        // At scale 1 this is column (int) (0.5 × (721.6 + 855.4)) = 788, far from both ticks, so a
        // black pixel shows the top edge has no line running along it.
        EXPECT_EQ (image.getPixelAt (between, 0), juce::Colours::black);
    }
}
