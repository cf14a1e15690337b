#include "WarningPanel.h"

#include "EditorResources.h"

namespace
{
    constexpr int tickMs = 50;

    // A countdown of 16 or more shows the second line: the first 15 ticks after a renewal to 30.
    constexpr int ticksShowingReduceGain = 16;

    constexpr float fontHeightRatio = 0.1485f;
    constexpr float smallestFontHeight = 8.0f;

    // The lines sit this share of the panel's height apart, centred on the panel.
    constexpr double lineSpacingRatio = 0.35;
}

WarningPanel::WarningPanel()
    : warningFont (juce::Typeface::createSystemTypefaceFor (EditorResources::futuraMedium_ttf,
                                                            (size_t) EditorResources::futuraMedium_ttfSize))
{
    setInterceptsMouseClicks (false, false);
}

WarningPanel::~WarningPanel()
{
    warningCountdown.store (0);
    stopTimer();
    timerStart.cancelPendingUpdate();
}

float WarningPanel::fontHeightFor (float panelHeight)
{
    return juce::jmax (panelHeight * fontHeightRatio, smallestFontHeight);
}

void WarningPanel::resized()
{
    warningFont.setHeight (fontHeightFor ((float) getHeight()));
}

void WarningPanel::paint (juce::Graphics& g)
{
    const auto countdown = warningCountdown.load();

    if (countdown == 0)
        return;

    const auto w = getWidth();
    const auto h = getHeight();

    g.setFont (warningFont);
    g.setColour (juce::Colours::white.withAlpha (juce::jmin ((float) countdown * 0.1f, 1.0f)));

    const auto spacing = (int) ((double) h * lineSpacingRatio);
    const auto top = (int) std::floor (-(double) spacing / 2.0);

    g.drawText ("WARNING!", 0, top, w, h, juce::Justification::centred, true);

    if (countdown >= ticksShowingReduceGain)
        g.drawText ("reduce gain", 0, top + spacing, w, h, juce::Justification::centred, true);
}

void WarningPanel::timerCallback()
{
    // The test for 0 and the decrement are one step, so a renewal from the render thread in
    // between is not lost.
    auto countdown = warningCountdown.load();

    while (countdown > 0 && ! warningCountdown.compare_exchange_weak (countdown, countdown - 1))
    {
    }

    if (countdown > 0)
    {
        setVisible (true);
        repaint();
        return;
    }

    setVisible (false);
    repaint();
    stopTimer();
    ticking.store (false);

    // A renewal that came while stopping saw the timer still running and asked for no start.
    if (warningCountdown.load() != 0)
        startTicking();
}

void WarningPanel::startTicking()
{
    ticking.store (true);

    if (! isTimerRunning())
        startTimer (tickMs);
}

void WarningPanel::frameUpdate (float clipLevel, bool helpShown)
{
    if (helpShown)
    {
        warningCountdown.store (0);
        return;
    }

    const auto countdown = counter.frame (clipLevel != 0.0f);

    if (countdown == 0)
        return;

    // The countdown first, then the check: a timer that stops after the check reads the new
    // countdown and starts again (both sequentially consistent, so one of the two sees the other).
    warningCountdown.store (countdown);

    // Posted: the timer belongs to the message thread. A pending request is not posted twice.
    if (! ticking.load())
        timerStart.triggerAsyncUpdate();
}
