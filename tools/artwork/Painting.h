#pragma once

#include <juce_graphics/juce_graphics.h>

/** Drawing helpers shared by the face and the control images. */
namespace Painting
{
    /** Colours of the face, in one place so the parts agree. */
    namespace Palette
    {
        const juce::Colour metalTop { 0xffc4c8cdu };
        const juce::Colour metalBottom { 0xffa2a7ae };
        const juce::Colour engraving { 0xff373b41u };
        const juce::Colour highlight { 0xffffffffu };
        const juce::Colour bezel { 0xff18191bu };
        const juce::Colour accent { 0xff80c0ffu };       // the pointers' inner bars
        const juce::Colour accentDeep { 0xff2c78b4u };   // the accent where it must read on metal
        const juce::Colour axisPlate { 0xff292c30u };    // the frequency axis's light labels read on it
    }

    /** Deterministic pseudo-random numbers (JUCE's own generator with a fixed seed). */
    struct Grain
    {
        explicit Grain (juce::int64 seed) : random (seed) {}
        float next() { return random.nextFloat() * 2.0f - 1.0f; }   // -1 .. 1
        juce::Random random;
    };

    /** Fills an area of an opaque image with horizontally brushed metal shading from top to bottom. */
    void fillBrushedMetal (juce::Image& image, juce::Rectangle<int> area, juce::Colour top, juce::Colour bottom,
                           juce::int64 seed, float strength = 1.0f);

    /** A disc of machined metal (concentric grain and the two broad reflections of a turned surface),
        antialiased, on a transparent image of its own; draw it with drawImageAt at centre - radius - 1. */
    juce::Image machinedDisc (float radius, juce::Colour tint, juce::int64 seed);

    /** The outline of a text in the given box. */
    juce::Path textPath (const juce::Font& font, const juce::String& text, juce::Rectangle<float> box,
                         juce::Justification justification);

    /** Text cut into the metal: a dark fill whose upper edge is darkest, a light rim below. */
    void engrave (juce::Graphics& g, const juce::Path& shape, float depth = 1.0f,
                  juce::Colour fill = Palette::engraving);

    /** A shadow cast inside a shape (for wells and recesses). */
    void innerShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius,
                      juce::Point<int> offset);

    /** A soft shadow of a shape on what lies beneath it. */
    void dropShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius,
                     juce::Point<int> offset);

    /** A thin bevel along the outline of a shape: light from the top left, dark to the bottom right. */
    void bevel (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> box, float thickness,
                float lightAlpha, float darkAlpha, bool raised);

    /** Makes every pixel fully opaque, then clears the given rectangles to fully transparent. */
    void settleAlpha (juce::Image& image, const juce::Array<juce::Rectangle<int>>& windows);

    /** Writes an ARGB image as an 8-bit RGBA PNG, replacing the file. */
    bool writePng (const juce::Image& image, const juce::File& file);
}
