#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** What the editor tells about the component under the mouse, keyed by component name (compared
    whole and case-sensitively): its help text for the InfoPanel and its value readout for the
    floating label. Plain functions, [any thread]; the editor calls them on the message thread. */
namespace HelpTexts
{
    /** The help text for a component name; empty when the name has none. */
    juce::String helpText (const juce::String& name);

    /** The value readout for a control, from its parameter's plain value and engine value; empty
        when the name has none (an unnamed component, a panel, the menu button, an algorithm number
        outside 0 to 3). */
    juce::String readoutText (const juce::String& name, float plainValue, float engineValue);

    /** How far above the control's top edge the readout is centred, in face pixels: less for the
        linear sliders, whose thumbs reach their top edge, than for the knobs and switches. */
    int readoutOffset (const juce::String& name);

    /** The readout's rectangle in the editor for a control at controlBounds (editor coordinates):
        twice as wide for a text of 8 or more characters, centred on the control's horizontal middle
        and readoutOffset face pixels above its top edge, all at the editor's scale. */
    juce::Rectangle<int> readoutBounds (juce::Rectangle<int> controlBounds, const juce::String& text,
                                        int offset, float scale);

    /** The readout's font height at the editor's scale. */
    float readoutFontHeight (float scale);
}

//==============================================================================
/** [message thread] The help text over the main display: a read-only text box that shows the help
    of the control under the mouse while the Info switch is on. */
class InfoPanel : public juce::TextEditor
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
