/*
 * Implements the shared drawing helpers: procedural metal textures, engraved, shadowed and
 * bevelled shapes, and a final alpha pass and PNG output. The textures draw their noise from a
 * seeded Grain, so a given seed and the same sequence of calls give the same pixels. boxBlur, a
 * running mean built on prefix sums, turns that noise into brushed streaks and ring grain. The
 * Graphics helpers draw into the caller's context, and those that clip hold a ScopedSaveState so
 * the caller's clip comes back on return.
 */
#include "Painting.h"

#include <cmath>
#include <vector>

namespace Painting
{
    namespace
    {
        // Streak length of the brushing: a box blur of this radius, applied twice, along each row.
        constexpr int streakRadius = 40;

        // Replaces each value with the mean of its neighbours within radius, at constant cost per
        // value whatever the radius. Near the ends the window is cut to the vector and the divisor
        // shrinks with it: with radius 40, index 0 averages values 0..40 over 41, not 81. It can
        // overwrite values in place because every mean reads only from sums, which is built before
        // the loop.
        void boxBlur (std::vector<float>& values, int radius)
        {
            // sums[k] holds the total of the first k values, so sums[hi] - sums[lo] is the total
            // of values[lo] to values[hi - 1].
            std::vector<float> sums (values.size() + 1, 0.0f);

            for (size_t i = 0; i < values.size(); ++i)
                sums[i + 1] = sums[i] + values[i];

            const auto n = (int) values.size();

            for (int i = 0; i < n; ++i)
            {
                const auto lo = juce::jmax (0, i - radius);
                const auto hi = juce::jmin (n, i + radius + 1);
                values[(size_t) i] = (sums[(size_t) hi] - sums[(size_t) lo]) / (float) (hi - lo);
            }
        }

        // Multiplies each channel by factor, clamps it to 0..1 and makes the result opaque; for
        // example, red 0.95 at factor 1.1 gives 1.045, which clamps to 1.
        juce::Colour scaled (juce::Colour c, float factor)
        {
            return juce::Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, c.getFloatRed() * factor),
                                                juce::jlimit (0.0f, 1.0f, c.getFloatGreen() * factor),
                                                juce::jlimit (0.0f, 1.0f, c.getFloatBlue() * factor), 1.0f);
        }
    }

    void fillBrushedMetal (juce::Image& image, juce::Rectangle<int> area, juce::Colour top, juce::Colour bottom,
                           juce::int64 seed, float strength)
    {
        // Keeps every pixel write inside the bitmap; an area wholly outside the image becomes
        // empty, and no rows are drawn.
        area = area.getIntersection (image.getBounds());
        Grain grain (seed);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        // Two blurs of radius r spread over 2r, so the streak runs 2r past each edge of the area
        // and edge pixels get means from full windows. With a width of 100, padded is 260, and the
        // first pixel reads index 80.
        const auto padded = area.getWidth() + 4 * streakRadius;
        std::vector<float> streak ((size_t) padded);
        // Twice-blurred uniform noise has a standard deviation of about 0.58 / (2r + 1); bring it
        // back to about 1.
        const auto gain = (float) (2 * streakRadius + 1) / 0.58f * 0.4f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            // The calls come in a fixed order: a fresh streak per row, then one row tone, then one
            // value per pixel. Reordering them changes every pixel drawn for a seed.
            for (auto& v : streak)
                v = grain.next();

            boxBlur (streak, streakRadius);
            boxBlur (streak, streakRadius);

            const auto rowTone = grain.next();
            // t runs from 0 on the first row to 1 on the last; jmax keeps a one-row area from
            // dividing by zero, which gives t = 0.
            const auto t = (float) (y - area.getY()) / (float) juce::jmax (1, area.getHeight() - 1);
            const auto base = top.interpolatedWith (bottom, t);

            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto s = streak[(size_t) (x - area.getX() + 2 * streakRadius)] * gain;
                const auto fine = grain.next();
                // The brightness stays near 1: the streak carries most of the variation, and the
                // row tone and per-pixel noise add at most 0.015 between them at strength 1.
                const auto factor = 1.0f + strength * (0.022f * s + 0.008f * rowTone + 0.007f * fine);
                pixels.setPixelColour (x, y, scaled (base, factor));
            }
        }
    }

    juce::Image machinedDisc (float radius, juce::Colour tint, juce::int64 seed)
    {
        // The diameter plus a one-pixel margin on each side for the antialiased edge: radius 10
        // gives a 22-pixel image.
        const auto size = (int) std::ceil (radius * 2.0f) + 2;
        juce::Image disc (juce::Image::ARGB, size, size, true);
        const auto centre = (float) size * 0.5f;

        // Concentric grain: one random tone per third of a pixel of radius, softened a little.
        Grain grain (seed);
        // The rings are indexed by d * 3. Covered pixels have d up to radius + 0.5, so radius 10
        // uses up to index 31 of 34.
        std::vector<float> rings ((size_t) (radius * 3.0f) + 4);

        for (auto& r : rings)
            r = grain.next();

        boxBlur (rings, 1);

        juce::Image::BitmapData pixels (disc, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                const auto dx = (float) x + 0.5f - centre;
                const auto dy = (float) y + 0.5f - centre;
                const auto d = std::sqrt (dx * dx + dy * dy);
                // The edge fades linearly over one pixel: d = radius gives 0.5, d at or beyond
                // radius + 0.5 gives 0, and d at or below radius - 0.5 gives 1.
                const auto coverage = juce::jlimit (0.0f, 1.0f, radius - d + 0.5f);

                if (coverage <= 0.0f)
                {
                    pixels.setPixelColour (x, y, juce::Colours::transparentBlack);
                    continue;
                }

                // The two reflections of a turned surface lit from the top left, and a weaker pair
                // across them; the light falls off a little towards the lower right.
                const auto angle = std::atan2 (dy, dx);
                // The cos(2θ) term repeats every half turn, which makes two opposite highlights;
                // the cos(4θ) term adds four weaker lobes.
                const auto sheen = 0.13f * std::cos (2.0f * (angle + juce::MathConstants<float>::pi * 0.25f))
                                   + 0.04f * std::cos (4.0f * angle + 0.6f);
                // Pixels with positive dx + dy are darkened, by up to about 0.07 at the rim.
                const auto fall = -0.05f * (dx + dy) / radius;
                // The index is clamped to the last ring, so no read goes past the vector.
                const auto ring = 0.028f * rings[juce::jmin (rings.size() - 1, (size_t) (d * 3.0f))];
                // Around a base of 0.92, the sheen alone lifts this to at most 1.09.
                const auto factor = 0.92f + sheen + fall + ring;
                pixels.setPixelColour (x, y, scaled (tint, factor).withAlpha (coverage));
            }
        }

        return disc;
    }

    juce::Path textPath (const juce::Font& font, const juce::String& text, juce::Rectangle<float> box,
                         juce::Justification justification)
    {
        juce::GlyphArrangement glyphs;
        // The text is laid out on a single line with no horizontal squashing, and the glyphs are
        // then merged into one path.
        glyphs.addFittedText (font, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification, 1, 1.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path;
    }

    void engrave (juce::Graphics& g, const juce::Path& shape, float depth, juce::Colour fill)
    {
        // The light lower rim: the cut's far wall catching the light.
        g.setColour (Palette::highlight.withAlpha (0.55f));
        // Drawn first and shifted down by depth, so the fill drawn next covers all of it except a
        // strip below the shape, which forms the rim.
        g.fillPath (shape, juce::AffineTransform::translation (0.0f, depth));

        g.setColour (fill);
        g.fillPath (shape);

        // Inside the cut the upper part lies in the shadow of its near wall; the floor is lighter.
        juce::Graphics::ScopedSaveState state (g);
        // The clip keeps the lighter copy, shifted down by 1.2 × depth, inside the shape; it
        // covers the lower part, and the upper band keeps the darker fill.
        g.reduceClipRegion (shape);
        g.setColour (fill.brighter (0.35f).withAlpha (0.6f));
        g.fillPath (shape, juce::AffineTransform::translation (0.0f, depth * 1.2f));
    }

    void innerShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius,
                      juce::Point<int> offset)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);

        juce::Path outside;
        // A rectangle around the shape with the shape as a hole (even-odd winding). Its shadow,
        // clipped to the shape, falls inward from the shape's edges.
        outside.addRectangle (shape.getBounds().expanded ((float) (radius * 2 + 8)));
        outside.addPath (shape);
        outside.setUsingNonZeroWinding (false);
        juce::DropShadow (colour, radius, offset).drawForPath (g, outside);
    }

    void dropShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius,
                     juce::Point<int> offset)
    {
        juce::DropShadow (colour, radius, offset).drawForPath (g, shape);
    }

    void bevel (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> box, float thickness,
                float lightAlpha, float darkAlpha, bool raised)
    {
        auto light = Palette::highlight.withAlpha (lightAlpha);
        auto dark = juce::Colours::black.withAlpha (darkAlpha);

        if (! raised)
            std::swap (light, dark);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);
        g.setGradientFill (juce::ColourGradient (light, box.getTopLeft(), dark, box.getBottomRight(), false));
        // The stroke is twice the thickness, but the clip keeps only the half inside the shape, so
        // the bevel shows thickness pixels wide. When the shape is not raised, light and dark
        // swap.
        g.strokePath (shape, juce::PathStrokeType (thickness * 2.0f));
    }

    void settleAlpha (juce::Image& image, const juce::Array<juce::Rectangle<int>>& windows)
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
                // Unpremultiplying before forcing alpha to 255 recovers the colour of partly
                // transparent pixels; otherwise they would come out darkened.
                p->unpremultiply();
                p->setAlpha (255);
            }
        }

        // Windows are cleared after the opaque pass, so they end fully transparent.
        for (const auto& w : windows)
            for (int y = w.getY(); y < w.getBottom(); ++y)
                for (int x = w.getX(); x < w.getRight(); ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->setARGB (0, 0, 0, 0);
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // JUCE's FileOutputStream writes after any existing content, so the old file is removed
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return false;

        juce::PNGImageFormat png;
        return png.writeImageToStream (image.convertedToFormat (juce::Image::ARGB), out);
    }
}
