#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's artwork, drawn from code. Every function is deterministic: the same pixels on every
    run (the metal's grain comes from fixed seeds). */
namespace Artwork
{
    /** The 1024 x 1248 face: brushed metal, engraved captions, knob bodies, slider beds, switch wells,
        the menu plate, the frames of the displays with the frequency-axis bar, logo and version; the
        three display windows fully transparent, every other pixel fully opaque. */
    juce::Image drawFace (const juce::Typeface::Ptr& typeface);

    /** 82 x 82: the round switch cap, unlit or lit. */
    juce::Image drawSwitch (bool lit);

    /** A slider thumb of the given size; the grip line runs across the track. */
    juce::Image drawThumb (int width, int height, bool horizontalTrack);

    /** The menu button, raised (85 x 41) or pressed (84 x 40). */
    juce::Image drawMenuButton (int width, int height, bool pressed);
}
