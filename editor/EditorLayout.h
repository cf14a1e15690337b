#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where every child of the editor sits, in pixels of the 1024 x 1248 face image. The editor places
    each at its rectangle multiplied by its scale (width / 1024); the face draws the captions, knob
    bodies and tracks at the same rectangles, so face and controls line up at every size. */
namespace EditorLayout
{
    constexpr int faceWidth = 1024;
    constexpr int faceHeight = 1248;

    enum class Child
    {
        parActive,
        parInfo,
        parAlgo,
        parPunch,
        parSizzle,
        parShape,
        parStereoWidth,
        parGain,
        parEQGain,
        parMenuBox,
        mainPanel,
        widthPanel,
        shapePanel,
        equaliserPanel,
        eqLabel,
        count
    };

    struct Entry
    {
        Child child;
        int x, y, width, height;
    };

    // clang-format off
    /** In the order the editor places them. */
    constexpr std::array<Entry, (size_t) Child::count> table {{
        { Child::parActive,       893,   46,  82,  82 },
        { Child::parInfo,          69,   46,  82,  82 },
        { Child::parAlgo,         875,  204, 106, 106 },
        { Child::parPunch,        875,  404, 106, 106 },
        { Child::parSizzle,       875,  604, 106, 106 },
        { Child::parShape,        875,  804, 106, 106 },
        { Child::parStereoWidth,  192,  858, 639,  84 },
        { Child::parGain,          64,  208,  80, 624 },
        { Child::parEQGain,       975,  976,  33, 224 },
        { Child::parMenuBox,       68,  897,  84,  40 },
        { Child::mainPanel,       192,  128, 640, 640 },
        { Child::widthPanel,      192,  800, 640,  32 },
        { Child::shapePanel,      880,  877,  96,  96 },
        { Child::equaliserPanel,   64,  984, 896, 216 },
        { Child::eqLabel,          56, 1208, 912,  24 },
    }};
    // clang-format on

    constexpr const Entry& entry (Child child) { return table[(size_t) child]; }

    /** A child's rectangle in face pixels. */
    inline juce::Rectangle<int> faceBounds (Child child)
    {
        const auto& e = entry (child);
        return { e.x, e.y, e.width, e.height };
    }

    /** A face length at the given scale: the product in single precision, rounded to the nearest
        integer with halves to even (as the framework's roundToInt does). */
    inline int scaled (int facePixels, float scale) { return juce::roundToInt ((float) facePixels * scale); }

    /** A child's rectangle at the given scale; the four numbers are rounded independently, so a
        right edge is scaled (x) + scaled (width). */
    inline juce::Rectangle<int> bounds (Child child, float scale)
    {
        const auto& e = entry (child);
        return { scaled (e.x, scale), scaled (e.y, scale), scaled (e.width, scale), scaled (e.height, scale) };
    }
}
