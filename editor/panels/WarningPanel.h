#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** The clip warning's frame counting, apart from the component: a running count of frames with
    clipping (+1 with, -1 without, never below 0) that arms the warning at 13 and the stronger one
    ("reduce gain") at 31. */
struct ClipWarningCounter
{
    static constexpr int framesToWarn = 13;
    static constexpr int framesToWarnStrongly = 31;
    static constexpr int shortWarningTicks = 10;
    static constexpr int longWarningTicks = 30;

    /** One rendered frame: returns the countdown the warning is renewed with (10 or 30 ticks of
        50 ms), or 0 when this frame does not renew it. */
    int frame (bool clipping)
    {
        if (clipping)
            ++clipFrames;
        else if (clipFrames > 0)
            --clipFrames;

        if (clipFrames < framesToWarn)
            return 0;

        return clipFrames >= framesToWarnStrongly ? longWarningTicks : shortWarningTicks;
    }

    int clipFrames = 0;
};

/** A transparent overlay on the main display that shows "WARNING!" (and "reduce gain" while the
    output clips heavily) once the output has clipped for a sustained time, then fades out.

    Threads: frameUpdate runs on the render thread, everything else on the message thread. The two
    share warningCountdown (armed by the render thread, counted down by the timer) and the request
    to start the timer, which the render thread posts rather than starting it itself. */
class WarningPanel : public juce::Component,
                     public juce::Timer
{
public:
    WarningPanel();
    ~WarningPanel() override;

    /** [message thread] The two lines, white, fading over the last ten ticks. */
    void paint (juce::Graphics&) override;

    /** [message thread] Font height 14.85 % of the panel's height, at least 8. */
    void resized() override;

    /** [message thread] Every 50 ms while a warning is armed or shown. */
    void timerCallback() override;

    /** [render thread] Once per rendered frame, before the meters decay: counts clipping frames and
        arms or renews the warning; with the help text shown the warning is dropped instead. */
    void frameUpdate (float clipLevel, bool helpShown);

    static float fontHeightFor (float panelHeight);

    juce::Font warningFont;

    /** Render thread only. */
    ClipWarningCounter counter;

    /** Remaining 50 ms ticks of the warning (0, or renewed to 10 or 30). */
    std::atomic<int> warningCountdown { 0 };

private:
    /** [message thread] Starts the 50 ms timer unless it runs. */
    void startTicking();

    /** Carries the render thread's request to start the timer to the message thread. */
    struct TimerStart : public juce::AsyncUpdater
    {
        explicit TimerStart (WarningPanel& p) : panel (p) {}
        void handleAsyncUpdate() override { panel.startTicking(); }
        WarningPanel& panel;
    };

    TimerStart timerStart { *this };

    /** Whether the timer runs, as the render thread reads it (set on the message thread). */
    std::atomic<bool> ticking { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WarningPanel)
};
