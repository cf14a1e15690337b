/*
 * Checks the embedded PNG artwork against the editor and the artwork generator. The shared table
 * of embedded images drives two of the tests. One test checks that each image decodes at its
 * listed size with an alpha channel. Another runs the generator into a temporary folder and
 * compares its images with the committed ones pixel by pixel. The face tests check the
 * background's alpha against the three display windows and the layout table, and probe its
 * brightness where knobs and slider tracks are drawn. The last of them also writes a full-size
 * editor snapshot to the screenshot folder for viewing.
 */
#include "BinaryData.h"
#include "EditorHarness.h"

#include <gtest/gtest.h>

using Child = EditorLayout::Child;

namespace
{
    // One row per embedded PNG: the name the generator writes it under, its bytes and byte count,
    // and the pixel size it must decode to.
    struct EmbeddedImage
    {
        const char* fileName;
        const char* data;
        int size;
        int width, height;
    };

    // The same rows serve the decode test and the generator comparison, so a new image needs an
    // entry here to be checked by both.
    const EmbeddedImage embeddedImages[] = {
        { "background.png", BinaryData::background_png, BinaryData::background_pngSize, 1024, 1248 },
        { "toggleOff.png", BinaryData::toggleOff_png, BinaryData::toggleOff_pngSize, 82, 82 },
        { "toggleOn.png", BinaryData::toggleOn_png, BinaryData::toggleOn_pngSize, 82, 82 },
        { "widthThumb.png", BinaryData::widthThumb_png, BinaryData::widthThumb_pngSize, 86, 64 },
        { "gainThumb.png", BinaryData::gainThumb_png, BinaryData::gainThumb_pngSize, 64, 86 },
        { "eqGainThumb.png", BinaryData::eqGainThumb_png, BinaryData::eqGainThumb_pngSize, 28, 37 },
        { "menuButton.png", BinaryData::menuButton_png, BinaryData::menuButton_pngSize, 85, 41 },
        { "menuButtonDown.png", BinaryData::menuButtonDown_png, BinaryData::menuButtonDown_pngSize, 84, 40 },
    };

    juce::Image decode (const char* data, int size)
    {
        // The stream reads the resource bytes in place rather than copying them, and the size is
        // cast because the resource sizes are ints.
        juce::MemoryInputStream in (data, (size_t) size, false);
        return juce::PNGImageFormat().decodeImage (in);
    }

    juce::Image face() { return decode (BinaryData::background_png, BinaryData::background_pngSize); }

    float brightness (juce::Colour c) { return c.getPerceivedBrightness(); }

    /** The colour of the face around a point, averaged over a small square (the metal has grain). */
    float brightnessAround (const juce::Image& image, juce::Point<float> p, int radius = 1)
    {
        // Averages over a (2 × radius + 1)-pixel square: radius 3 covers 49 pixels and radius 0
        // reads just the rounded point.
        float sum = 0.0f;
        int n = 0;

        // n is counted in the inner loop's increment, so it ends equal to the number of pixels
        // summed and the division never uses zero.
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx, ++n)
                sum += brightness (image.getPixelAt (juce::roundToInt (p.x) + dx, juce::roundToInt (p.y) + dy));

        return sum / (float) n;
    }

    // The three windows the OpenGL displays show through, inclusive bounds as the face is drawn.
    const juce::Rectangle<int> windows[] = {
        juce::Rectangle<int>::leftTopRightBottom (192, 128, 832, 768),
        juce::Rectangle<int>::leftTopRightBottom (192, 800, 832, 832),
        juce::Rectangle<int>::leftTopRightBottom (64, 984, 960, 1200),
    };
}

TEST (Resources, EveryImageDecodesAtItsSizeWithAnAlphaChannel)
{
    for (const auto& e : embeddedImages)
    {
        const auto image = decode (e.data, e.size);
        ASSERT_TRUE (image.isValid()) << e.fileName;
        EXPECT_EQ (image.getWidth(), e.width) << e.fileName;
        EXPECT_EQ (image.getHeight(), e.height) << e.fileName;
        EXPECT_TRUE (image.hasAlphaChannel()) << e.fileName;
    }
}

TEST (Resources, FaceIsTransparentInItsThreeWindowsAndOpaqueEverywhereElse)
{
    const auto image = face();
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1024, 1248));

    // Each window matches its display's rectangle in the layout table.
    EXPECT_EQ (windows[0], EditorLayout::faceBounds (Child::mainPanel));
    EXPECT_EQ (windows[1], EditorLayout::faceBounds (Child::widthPanel));
    EXPECT_EQ (windows[2], EditorLayout::faceBounds (Child::equaliserPanel));

    // Each pixel adds one to the count for its side, and one to the matching counter only when its
    // alpha is what that side needs: 0 inside a window, 255 outside.
    int clearInside = 0, opaqueOutside = 0, insideCount = 0, outsideCount = 0;
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto alpha = pixels.getPixelColour (x, y).getAlpha();
            // A pixel is inside if any of the three windows contains it; the windows do not
            // overlap, so none is counted twice.
            const auto inside = std::any_of (std::begin (windows), std::end (windows), [&] (auto& w) { return w.contains (x, y); });
            (inside ? insideCount : outsideCount)++;
            (inside ? clearInside : opaqueOutside) += (inside ? alpha == 0 : alpha == 255) ? 1 : 0;
        }
    }

    // Equal counts mean every inside pixel matched; the difference is the number that did not.
    EXPECT_EQ (clearInside, insideCount) << "pixels inside a window that are not fully transparent";
    EXPECT_EQ (opaqueOutside, outsideCount) << "pixels outside the windows that are not fully opaque";
}

TEST (Resources, FaceLinesUpWithTheControls)
{
    const auto image = face();
    // The reference brightness of plain metal comes from a 7 × 7 square at the left edge, away
    // from every control.
    const auto metal = brightnessAround (image, { 20.0f, 600.0f }, 3);

    // Knob bodies are concentric with their knobs: the dark skirt round each top at the same
    // distance from the knob's centre all the way round.
    for (const auto child : { Child::parAlgo, Child::parPunch, Child::parSizzle, Child::parShape })
    {
        // The probes start from each knob's centre in face coordinates.
        const auto centre = EditorLayout::faceBounds (child).toFloat().getCentre();

        for (int step = 0; step < 24; ++step)
        {
            const auto angle = juce::MathConstants<float>::twoPi * (float) step / 24.0f;
            // The 24 steps are 15° apart and start straight above the centre (sin 0, −cos 0 gives
            // (0, −1)), going clockwise on a 54-pixel circle.
            const auto at = centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * 54.0f;
            EXPECT_LT (brightnessAround (image, at, 0), metal - 0.2f) << "knob " << (int) child << " at step " << step;
        }
    }

    // Slider beds lie under the tracks the slider look draws (inset by half the thumb's length):
    // dark along the whole track, metal a little to either side.
    struct Track
    {
        Child child;
        bool horizontal;
        float inset;
    };

    // Each inset is half the thumb image's length along its track: widthThumb is 86 wide and
    // gainThumb 86 tall, so 43; eqGainThumb is 37 tall, so 18.
    for (const auto& t : { Track { Child::parStereoWidth, true, 43.0f }, Track { Child::parGain, false, 43.0f },
                           Track { Child::parEQGain, false, 18.0f } })
    {
        const auto r = EditorLayout::faceBounds (t.child).toFloat();

        for (int i = 0; i <= 20; ++i)
        {
            const auto f = (float) i / 20.0f;
            // f runs from 0 to 1 in 21 steps along the track between the two insets, on the centre
            // line across it.
            const auto along = t.horizontal ? juce::Point<float> (r.getX() + t.inset + f * (r.getWidth() - 2 * t.inset), r.getCentreY())
                                            : juce::Point<float> (r.getCentreX(), r.getY() + t.inset + f * (r.getHeight() - 2 * t.inset));
            // The side probe sits 10 pixels off a horizontal track and 7.5 pixels off a vertical
            // one, checked on both sides.
            const auto beside = t.horizontal ? juce::Point<float> (0.0f, 10.0f) : juce::Point<float> (7.5f, 0.0f);

            EXPECT_LT (brightnessAround (image, along, 0), metal - 0.15f) << "track " << (int) t.child << " at " << f;
            EXPECT_GT (brightnessAround (image, along + beside, 0), metal - 0.15f) << "beside track " << (int) t.child << " at " << f;
            EXPECT_GT (brightnessAround (image, along - beside, 0), metal - 0.15f) << "beside track " << (int) t.child << " at " << f;
        }
    }

    // The composite, for looking at: the face with the controls over it at full size.
    OpenEditor open;
    // At 1024 × 1248 the editor matches the face image pixel for pixel; pumping messages lets it
    // lay out and paint before the snapshot.
    open.editor->setSize (1024, 1248);
    pumpMessages (100);
    const auto snapshot = open.editor->createComponentSnapshot (open.editor->getLocalBounds(), true, 1.0f);
    juce::FileOutputStream out (screenshotFolder().getChildFile ("editor-face-1024.png"));
    // FileOutputStream opens an existing file at its end, so the stream is rewound and truncated
    // to replace an older screenshot instead of appending to it.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (snapshot, out);
}

TEST (Resources, GeneratorDrawsExactlyTheCommittedImages)
{
    // The generator is deterministic and takes well under a second: run it into a fresh folder and
    // compare decoded pixels (the PNG bytes may differ with the encoder's version).
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvantis-artwork", {}, false);
    juce::ChildProcess generator;
    // The generator gets the output folder as its only argument; a start failure or a run beyond
    // 60 s stops the test here.
    ASSERT_TRUE (generator.start (juce::StringArray { ORVANTIS_ARTWORK_TOOL, folder.getFullPathName() }));
    ASSERT_TRUE (generator.waitForProcessToFinish (60000));
    // On a nonzero exit the generator's own output is printed.
    ASSERT_EQ (generator.getExitCode(), 0u) << generator.readAllProcessOutput();

    for (const auto& e : embeddedImages)
    {
        const auto committed = decode (e.data, e.size);
        // The drawn file is loaded by format detection, while the committed bytes are decoded as
        // PNG, so only pixels are compared.
        const auto drawn = juce::ImageFileFormat::loadFrom (folder.getChildFile (e.fileName));
        ASSERT_TRUE (drawn.isValid()) << e.fileName;
        ASSERT_EQ (drawn.getBounds(), committed.getBounds()) << e.fileName;

        // Read-only bitmap data gives per-pixel colour reads for both images, which have the same
        // bounds after the check above.
        juce::Image::BitmapData a (committed, juce::Image::BitmapData::readOnly), b (drawn, juce::Image::BitmapData::readOnly);
        int differing = 0;

        for (int y = 0; y < committed.getHeight(); ++y)
            for (int x = 0; x < committed.getWidth(); ++x)
                differing += a.getPixelColour (x, y) != b.getPixelColour (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << e.fileName << ": regenerate with tools/artwork and commit";
    }

    folder.deleteRecursively();
}
