#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** [message thread] The help text over the main display: a read-only text box that shows the help
    of the control under the mouse while the Info switch is on. */
class InfoPanel  : public juce::TextEditor
{
public:
    InfoPanel();
    ~InfoPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the panel only when asked to and it holds a text; a call with false always hides it.
        Every change of the panel's visibility goes through here, so helpShown follows it. */
    void setVisible (bool shouldBeVisible) override;

    /** The font height for a panel of the given height: 4.85 % of it, at least 8 pixels. */
    static float fontHeightFor (float panelHeight);

    juce::Font infoFont;

    /** The visibility last set, for the render thread (which never touches the component). */
    std::atomic<bool> helpShown { false };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoPanel)
};
