#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The size an editor of fixed aspect ratio takes for a stored height: the one rule for opening an
    editor and for resizing an open one to a restored height.

    The height is kept wherever the limits allow it, and the width is the whole number of pixels
    nearest to height × ratio, so that an editor reopens at exactly the height it was closed at and
    never drifts from one opening to the next. (The framework's constrainer, given bounds at the
    ratio already, derives the height from the width instead; 7 of every 39 heights cannot be
    reached that way, so the rule's size is set as it is, not passed through the constrainer.)

    Plain functions, [any thread]. */
namespace EditorSize
{
    struct Limits
    {
        double aspectRatio;   // width over height
        int minWidth, minHeight, maxWidth, maxHeight;
    };

    struct Size
    {
        int width, height;

        bool operator== (const Size& other) const { return width == other.width && height == other.height; }
    };

    /** The ratio and the limits an editor's constrainer holds. */
    inline Limits limitsOf (const juce::ComponentBoundsConstrainer& constrainer)
    {
        return { constrainer.getFixedAspectRatio(), constrainer.getMinimumWidth(), constrainer.getMinimumHeight(),
                 constrainer.getMaximumWidth(), constrainer.getMaximumHeight() };
    }

    /** The size for a stored height (any int): the height within the limits, the width nearest to it
        at the ratio; where that width falls outside its limits, the width at its limit and the height
        nearest to it, as the framework's constrainer clamps a side. Needs a ratio above 0. */
    inline Size forHeight (int storedHeight, const Limits& limits)
    {
        const auto ratio = limits.aspectRatio;
        auto height = juce::jlimit (limits.minHeight, limits.maxHeight, storedHeight);
        auto width = juce::roundToInt ((double) height * ratio);

        if (width < limits.minWidth || width > limits.maxWidth)
        {
            width = juce::jlimit (limits.minWidth, limits.maxWidth, width);
            height = juce::jlimit (limits.minHeight, limits.maxHeight, juce::roundToInt ((double) width / ratio));
        }

        return { width, height };
    }
}
