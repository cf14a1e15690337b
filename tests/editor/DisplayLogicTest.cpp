// The displays' arithmetic without a window: meter values and decay, viewports, the spectrum's
// brightness law, the clip warning's counting and geometry.
#include "gl/PanelGL.h"
#include "panels/DisplayMeters.h"
#include "panels/EqualiserPanel.h"
#include "panels/WarningPanel.h"

#include <gtest/gtest.h>

// The expected levels fit 1 − (1 − peak)³; for example, 0.25 gives 1 − 0.421875 = 0.578125. Each
// is an exact binary fraction, so exact equality holds.
TEST (DisplayLogic, DisplayLevelOfAPeak)
{
    struct Case
    {
        float peak, level;
    };

    for (const auto c : { Case { 0.0f, 0.0f }, Case { 0.25f, 0.578125f }, Case { 0.5f, 0.875f }, Case { 0.75f, 0.984375f },
                          Case { 1.0f, 1.0f } })
        EXPECT_EQ (DisplayMeters::displayLevel (c.peak), c.level) << "peak " << c.peak;
}

// Only algorithm 3 spreads the split, and only above a width of 0.5. The cases fit (width − 0.5) ×
// 2, so 0.75 gives 0.5 and 1.0 gives 1.0. The other algorithms stay at 0 even at full width.
TEST (DisplayLogic, MonoSplitReachOnlyForAlgorithmThreeAboveNeutral)
{
    struct Case
    {
        int algorithm;
        float width, expand;
    };

    for (const auto c : { Case { 3, 0.0f, 0.0f }, Case { 3, 0.5f, 0.0f }, Case { 3, 0.75f, 0.5f }, Case { 3, 1.0f, 1.0f },
                          Case { 0, 1.0f, 0.0f }, Case { 1, 1.0f, 0.0f }, Case { 2, 1.0f, 0.0f }, Case { 2, 0.75f, 0.0f } })
        EXPECT_EQ (DisplayMeters::monoExpand (c.algorithm, c.width), c.expand) << "algorithm " << c.algorithm << " width " << c.width;
}

// Twenty frames make one whole unit. Since 0.05 has no exact float, the one-frame case is compared
// with a tolerance.
TEST (DisplayLogic, TickerAdvancesAFrameAtATime)
{
    EXPECT_EQ (DisplayMeters::ticker (0), 0.0f);
    EXPECT_EQ (DisplayMeters::ticker (20), 1.0f);
    EXPECT_FLOAT_EQ (DisplayMeters::ticker (1), 0.05f);
}

// The initialiser's order is clip, left peak, right peak, low band and high band. Each decay drops
// both band activities to zero at once and never takes the clip level below zero.
TEST (DisplayLogic, MetersDecayOncePerFrame)
{
    // A single clip of 1.0 shows for exactly 10 frames: the tenth subtraction goes below 0.
    DisplayMeters::Meters m { 1.0f, 1.0f, 0.5f, 0.7f, 0.3f };
    int framesClipped = 0;

    for (int frame = 0; frame < 20; ++frame)
    {
        framesClipped += m.clipLevel > 0.0f ? 1 : 0;
        m = DisplayMeters::decayed (m);
        EXPECT_GE (m.clipLevel, 0.0f);
        EXPECT_EQ (m.lowBandActivity, 0.0f);
        EXPECT_EQ (m.highBandActivity, 0.0f);
    }

    EXPECT_EQ (framesClipped, 10);
    EXPECT_EQ (m.clipLevel, 0.0f);

    // A clip level below one frame's step of 0.1 clears in a single decay. Peaks shrink by a
    // factor of 0.93, so the right peak of 0.5 becomes 0.465.
    const auto once = DisplayMeters::decayed ({ 0.05f, 1.0f, 0.5f, 1.0f, 1.0f });
    EXPECT_EQ (once.peakLeft, 0.93f);
    EXPECT_EQ (once.peakRight, 0.5f * 0.93f);
    EXPECT_EQ (once.clipLevel, 0.0f);
}

TEST (DisplayLogic, AMeterRaisedWhileAFrameDrawsReachesTheNextFrame)
{
    struct Case
    {
        const char* what;
        float readByTheFrame, heldAfterTheRead, expected;
    };

    // The frame lowers what it read; a value the audio thread stored after the read stays.
    for (const auto& c : { Case { "unchanged since the read", 1.0f, 1.0f, 0.9f },
                           Case { "a clip raised after the read", 0.4f, 1.0f, 1.0f },
                           Case { "a clip raised after a silent read", 0.0f, 1.0f, 1.0f },
                           Case { "a peak raised after the read", 0.2f, 0.6f, 0.6f } })
    {
        std::atomic<float> meter { c.heldAfterTheRead };
        // The lowered value is the decay of what the frame read: 1.0 becomes 0.9. The cases expect
        // it to be stored only while the meter still holds the read value.
        DisplayMeters::lowerMeter (meter, c.readByTheFrame, DisplayMeters::decayed ({ c.readByTheFrame, 0, 0, 0, 0 }).clipLevel);
        EXPECT_FLOAT_EQ (meter.load(), c.expected) << c.what;
    }
}

// Y is measured up from the editor's bottom edge. For the first case, 1248 − (128 + 640) = 480,
// which scales by 2 to 960. In the last case, x 0.5 rounds to 0, width 2.5 to 2 and height 3.5 to
// 4.
TEST (DisplayLogic, ViewportsCountFromTheBottomAtTheRenderingScale)
{
    struct Case
    {
        juce::Rectangle<int> bounds;
        int editorHeight;
        float scale;
        juce::Rectangle<int> expected;
    };

    const Case cases[] = {
        { { 192, 128, 640, 640 }, 1248, 2.0f, { 384, 960, 1280, 1280 } },   // full size, scale 2
        { { 192, 128, 640, 640 }, 1248, 1.0f, { 192, 480, 640, 640 } },
        { { 96, 64, 320, 320 }, 624, 1.0f, { 96, 240, 320, 320 } },
        { { 32, 492, 448, 108 }, 624, 1.0f, { 32, 24, 448, 108 } },
        { { 96, 400, 320, 16 }, 624, 1.5f, { 144, 312, 480, 24 } },
        { { 1, 3, 5, 7 }, 20, 0.5f, { 0, 5, 2, 4 } },   // 0.5, 2.5 and 3.5: halves to even
    };

    for (const auto& c : cases)
        EXPECT_EQ (PanelGL::viewport (c.bounds, c.editorHeight, c.scale), c.expected) << c.bounds.toString() << " at " << c.scale;
}

// The bounds come back unchanged even with negative corners and a width of 30000.
TEST (DisplayLogic, PublishedBoundsComeBackWhole)
{
    PanelGL::PublishedBounds published;

    for (const auto r : { juce::Rectangle<int> { 192, 128, 640, 640 }, juce::Rectangle<int> { -5, -7, 0, 0 },
                          juce::Rectangle<int> { 0, 0, 30000, 1248 } })
    {
        published.store (r);
        EXPECT_EQ (published.load(), r);
    }
}

// Each tenfold rise in value multiplies brightness by about 10^(1/5) ≈ 1.585, as in 96, 152 and
// 241. Brightness saturates at 255 from 0.1317 upward, while negatives and NaN give 0.
TEST (DisplayLogic, SpectrumBrightnessFollowsAFifthRoot)
{
    struct Case
    {
        float value;
        int brightness;
    };

    for (const auto c : { Case { 0.0f, 0 }, Case { 0.001f, 96 }, Case { 0.01f, 152 }, Case { 0.1f, 241 }, Case { 0.1317f, 255 },
                          Case { 0.5f, 255 }, Case { 1.0e9f, 255 }, Case { -1.0f, 0 }, Case { std::nanf (""), 0 } })
        EXPECT_EQ (EqualiserPanel::brightnessOf (c.value), c.brightness) << "value " << c.value;
}

TEST (DisplayLogic, ClipWarningCounting)
{
    // Frames with (1) and without (0) clipping, and the countdown the last frame renews the warning with.
    struct Case
    {
        const char* what;
        std::vector<int> frames;
        int clipFrames, renewal;
    };

    // These helpers build frame sequences, such as ten clipping frames followed by seven clear
    // ones.
    auto repeat = [] (int value, int count) { return std::vector<int> ((size_t) count, value); };
    auto join = [] (std::vector<int> a, const std::vector<int>& b) { a.insert (a.end(), b.begin(), b.end()); return a; };

    const Case cases[] = {
        { "one clipped block: ten frames", repeat (1, 10), 10, 0 },
        { "a second block while the count is at 3", join (join (repeat (1, 10), repeat (0, 7)), repeat (1, 10)), 13, 10 },
        { "a second block too late", join (join (repeat (1, 10), repeat (0, 8)), repeat (1, 10)), 12, 0 },
        { "31 frames clipping", repeat (1, 31), 31, 30 },
        { "30 frames clipping", repeat (1, 30), 30, 10 },
        { "never below zero", join (repeat (0, 5), repeat (1, 12)), 12, 0 },
        { "20 clipping, then 7 without: still renewed", join (repeat (1, 20), repeat (0, 7)), 13, 10 },
        { "20 clipping, then 8 without: over", join (repeat (1, 20), repeat (0, 8)), 12, 0 },
    };

    // The count falls by one per clear frame and stops at zero, so 10 clipping frames, then 7
    // clear, then 10 clipping leave 13. The cases expect a renewal of 0 up to 12, 10 from 13 to
    // 30, and 30 above 30.
    for (const auto& c : cases)
    {
        ClipWarningCounter counter;
        int renewal = 0;

        for (const auto clipping : c.frames)
            renewal = counter.frame (clipping != 0);

        EXPECT_EQ (counter.clipFrames, c.clipFrames) << c.what;
        EXPECT_EQ (renewal, c.renewal) << c.what;
    }
}

TEST (DisplayLogic, WarningFontFollowsThePanelHeight)
{
    // 83.16 is 0.1485 of 560. The share for 53 is about 7.87, which is held at the floor of 8.
    EXPECT_FLOAT_EQ (WarningPanel::fontHeightFor (560.0f), 83.16f);
    EXPECT_EQ (WarningPanel::fontHeightFor (53.0f), 8.0f);
    EXPECT_EQ (WarningPanel::fontHeightFor (0.0f), 8.0f);
}
