// The size an editor takes for a stored height, as a plain function over every height.
#include "EditorSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // The editor's: its face is 1024 x 1248, its ratio that quotient in single precision.
    const EditorSize::Limits editorLimits { (double) (1024.0f / 1248.0f), 256, 256, 1024, 1248 };
}

TEST (EditorSize, EveryHeightWithinTheLimitsIsKeptAtTheNearestWidthAndNeverDrifts)
{
    for (int height = 312; height <= 1248; ++height)
    {
        const auto size = EditorSize::forHeight (height, editorLimits);

        // The height kept is what an editor closed at this height stores and reopens at: no drift.
        ASSERT_EQ (size.height, height);
        ASSERT_LE (std::abs ((double) size.width - height * editorLimits.aspectRatio), 0.5) << "height " << height;
        ASSERT_GE (size.width, 256);
        ASSERT_LE (size.width, 1024);
    }
}

TEST (EditorSize, HeightsOutsideTheLimitsTakeTheNearestLimit)
{
    struct Case
    {
        int storedHeight, width, height;
    };

    for (const auto c : { Case { 624, 512, 624 }, Case { 700, 574, 700 }, Case { 320, 263, 320 }, Case { 703, 577, 703 },
                          Case { 311, 256, 312 }, Case { 300, 256, 312 }, Case { 256, 256, 312 }, Case { 0, 256, 312 },
                          Case { -40, 256, 312 }, Case { 1249, 1024, 1248 }, Case { 2000, 1024, 1248 },
                          Case { 1 << 30, 1024, 1248 }, Case { std::numeric_limits<int>::min(), 256, 312 },
                          Case { std::numeric_limits<int>::max(), 1024, 1248 } })
    {
        const auto size = EditorSize::forHeight (c.storedHeight, editorLimits);
        EXPECT_EQ (size.width, c.width) << "stored " << c.storedHeight;
        EXPECT_EQ (size.height, c.height) << "stored " << c.storedHeight;
    }
}

TEST (EditorSize, TheLimitsAreReadFromAConstrainer)
{
    juce::ComponentBoundsConstrainer constrainer;
    constrainer.setFixedAspectRatio (editorLimits.aspectRatio);
    constrainer.setSizeLimits (256, 256, 1024, 1248);

    const auto limits = EditorSize::limitsOf (constrainer);
    EXPECT_EQ (limits.aspectRatio, editorLimits.aspectRatio);
    EXPECT_EQ (EditorSize::forHeight (703, limits), (EditorSize::Size { 577, 703 }));
}
