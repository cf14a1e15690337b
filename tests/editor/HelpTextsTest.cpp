/*
 * Tests the floating value readout and the help texts. The pure HelpTexts functions are checked
 * first: the readout text from the plain and engine values, where the readout sits, and the help
 * strings. The EditorOverlays fixture then opens the real editor and drives it with hovers, clicks
 * and drags through its peer. It checks the floater label, its countdown, and the info panel's
 * visibility, text and font as the mouse moves between named and unnamed components.
 */
#include "EditorHarness.h"
#include "HelpTexts.h"

#include <gtest/gtest.h>

namespace
{
    juce::String readout (const juce::String& name, float plain)
    {
        // The readout text is built from both the plain value and the processor's internal value.
        // For example, parPunch at plain 0.3 reads "-0.40", matching the -1 to 1 ends in the
        // table.
        return HelpTexts::readoutText (name, plain, OrvantisProAudioProcessor::getInternalValue (name, plain));
    }

    // Text with no newline comes back whole.
    juce::String firstLine (const juce::String& text) { return text.upToFirstOccurrenceOf ("\n", false, false); }

    juce::Point<float> centreOf (const juce::Component& c) { return c.getBounds().getCentre().toFloat(); }
}

TEST (ValueReadouts, TextsFromThePlainAndEngineValues)
{
    struct Case
    {
        const char* name;
        float plain;
        const char* text;
    };

    // Worked from the table: parEQGain runs from 2 dB to 24 dB, so plain 0.45454547 gives 2 + 22 *
    // 0.4545 = 12 dB. parShape doubles its plain value. parAlgo 3.9 still reads "Mono Split",
    // while 4 and -1 read nothing. parActive turns "on" at 0.5.
    const Case cases[] = {
        { "parGain", 0.0f, "-inf." },
        { "parGain", 0.25f, "-12.04dB" },
        { "parGain", 0.5f, "0 dB" },
        { "parGain", 1.0f, "12.04dB" },
        { "parStereoWidth", 0.0f, "0.00%" },
        { "parStereoWidth", 0.5f, "50.00%" },
        { "parStereoWidth", 1.0f, "100.00%" },
        { "parPunch", 0.0f, "-1.00" },
        { "parPunch", 0.5f, "0.00" },
        { "parPunch", 1.0f, "1.00" },
        { "parPunch", 0.3f, "-0.40" },
        { "parSizzle", 0.0f, "0.00" },
        { "parSizzle", 0.37f, "0.37" },
        { "parSizzle", 1.0f, "1.00" },
        { "parShape", 0.0f, "0.00" },
        { "parShape", 0.5f, "1.00" },
        { "parShape", 1.0f, "2.00" },
        { "parEQGain", 0.0f, "2.00dB" },
        { "parEQGain", 0.45454547f, "12.00dB" },
        { "parEQGain", 1.0f, "24.00dB" },
        { "parAlgo", 0.0f, "Orvantis Pro" },
        { "parAlgo", 1.0f, "Panning" },
        { "parAlgo", 2.0f, "Orvantis 1" },
        { "parAlgo", 3.0f, "Mono Split" },
        { "parAlgo", 3.9f, "Mono Split" },
        { "parAlgo", 4.0f, "" },
        { "parAlgo", -1.0f, "" },
        { "parActive", 0.5f, "on" },
        { "parActive", 0.49f, "off" },
        { "parInfo", 1.0f, "on" },
        { "parInfo", 0.0f, "off" },
        // Names without a readout: panels, the menu button, an unnamed child, a name in the wrong case.
        { "mainPanel", 1.0f, "" },
        { "equaliser", 1.0f, "" },
        { "parMenuBox", 1.0f, "" },
        { "", 1.0f, "" },
        { "pargain", 0.5f, "" },
    };

    // Each failure message names the parameter and the plain value.
    for (const auto& c : cases)
        EXPECT_EQ (readout (c.name, c.plain), juce::String (c.text)) << c.name << " at " << c.plain;
}

TEST (ValueReadouts, LabelSitsAboveTheControlAtTheEditorsScale)
{
    using HelpTexts::readoutBounds;
    using HelpTexts::readoutOffset;

    struct Case
    {
        const char* name;
        juce::Rectangle<int> control;
        const char* text;
        float scale;
        juce::Rectangle<int> expected;
    };

    // Knobs 24 face pixels above their top edge, linear sliders 13; 80 wide, 160 from 8 characters.
    const Case cases[] = {
        { "parGain", { 32, 104, 40, 312 }, "0 dB", 0.5f, { 32, 91, 40, 14 } },
        { "parGain", { 32, 104, 40, 312 }, "-12.04dB", 0.5f, { 12, 91, 80, 14 } },
        { "parGain", { 64, 208, 80, 624 }, "12.04dB", 1.0f, { 64, 181, 80, 28 } },
        { "parAlgo", { 438, 102, 53, 53 }, "Orvantis Pro", 0.5f, { 424, 83, 80, 14 } },
        { "parAlgo", { 875, 204, 106, 106 }, "Panning", 1.0f, { 888, 166, 80, 28 } },
        { "parStereoWidth", { 96, 429, 320, 42 }, "50.00%", 0.5f, { 236, 416, 40, 14 } },
        { "parActive", { 446, 23, 41, 41 }, "on", 0.5f, { 446, 4, 40, 14 } },
        { "parEQGain", { 61, 56, 8, 28 }, "12.00dB", 0.25f, { 55, 50, 20, 7 } },
    };

    // Each label is centred across the control, its vertical centre sits offset * scale above the
    // control's top, and its height is 28 * scale. For parAlgo at 0.5: the top 102 minus 12 gives
    // a centre of 90, so y is 83 with a height of 14. The centre x is 438 + 26.5, and a
    // 12-character text is 80 wide, so x is 424. parEQGain at 0.25 lands within a pixel of this
    // because of rounding.
    for (const auto& c : cases)
        EXPECT_EQ (readoutBounds (c.control, c.text, readoutOffset (c.name), c.scale), c.expected) << c.name << " " << c.text;

    // This matches the floater font height that the first live test expects at the editor's
    // opening scale.
    EXPECT_FLOAT_EQ (HelpTexts::readoutFontHeight (0.5f), 10.0f);
}

TEST (HelpTexts, EveryNamedControlAndPanelHasItsOwn)
{
    struct Case
    {
        const char* name;
        const char* firstLine;
    };

    const Case cases[] = {
        { "parActive", "Active switch." },
        { "parInfo", "Information switch." },
        { "parGain", "Gain." },
        { "parStereoWidth", "Stereo Width." },
        { "parPunch", "Punch." },
        { "parSizzle", "Sizzle." },
        { "parShape", "Shape." },
        { "parEQGain", "EQ gain." },
        { "mainPanel", "Stereo gain panel." },
        { "equaliser", "Linear phase Equaliser." },
        { "widthPanel", "Width display." },
        { "parMenuBox", "Menu button." },
        { "parAlgo", "Select Algorithm." },
    };

    for (const auto& c : cases)
    {
        const auto text = HelpTexts::helpText (c.name);
        EXPECT_EQ (firstLine (text), juce::String (c.firstLine)) << c.name;
        // The allowed set is space, newline and printable ASCII without a backslash, so a tab, a
        // backslash or any non-ASCII character fails the check.
        EXPECT_TRUE (text.containsOnly (juce::String::charToString (' ') + "\n!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~"))
            << c.name << ": plain ASCII";
    }

    const auto menu = juce::StringArray::fromLines (HelpTexts::helpText ("parMenuBox"));
    // The menu help must be exactly two lines, and the second one names all four features.
    ASSERT_EQ (menu.size(), 2);
    for (const auto* word : { "menu", "load", "save", "display type" })
        EXPECT_TRUE (menu[1].contains (word)) << word;

    // "Gain" and "parImaging" show that only the exact parameter names in the table above have
    // help.
    for (const auto* none : { "equaliserPanel", "", "shapePanel", "Gain", "parImaging" })
        EXPECT_TRUE (HelpTexts::helpText (none).isEmpty()) << none;
}

//==============================================================================
// The real editor on a window, driven with mouse events through its peer.
struct EditorOverlays : public ::testing::Test
{
    // `open` is declared first so that it is built before the references below are taken from it.
    OpenEditor open;
    OrvantisProAudioProcessorEditor& editor = *open.editor;
    juce::Label& floater = EditorTestAccess::floater (editor);
    InfoPanel& info = EditorTestAccess::infoPanel (editor);

    // Waits for the displays before any hover, so the first event finds the editor fully laid out.
    void SetUp() override { waitForDisplays (editor); }

    juce::Component& named (const char* name)
    {
        auto* c = open.child (name);
        jassert (c != nullptr);
        return *c;
    }

    // getBounds is in the parent's coordinates, which are the editor's own for a direct child.
    void hoverOver (const char* name) { hover (editor, centreOf (named (name))); }
};

TEST_F (EditorOverlays, InfoOffShowsOnlyTheReadout)
{
    // Precondition: Info starts off, so only the readout may appear.
    ASSERT_EQ (open.processor.getNamedParameter ("parInfo"), 0.0f);

    hoverOver ("parGain");
    EXPECT_TRUE (floater.isVisible());
    EXPECT_EQ (floater.getText(), "0 dB");
    // These are the same bounds as the scale 0.5 parGain case in readoutBounds, because the editor
    // opens at that scale.
    EXPECT_EQ (floater.getBounds(), juce::Rectangle<int> (32, 91, 40, 14));
    EXPECT_FLOAT_EQ (floater.getFont().getHeight(), 10.0f);
    // A hover restarts the countdown at 100.
    EXPECT_EQ (EditorTestAccess::floaterCountdown (editor), 100);
    EXPECT_FALSE (info.isVisible());
    EXPECT_FALSE (info.helpShown.load());
    EXPECT_TRUE (info.getText().startsWith ("Gain.")) << "the text follows even while hidden";

    setParameter (open.processor, "parGain", 0.25f);
    EXPECT_EQ (floater.getText(), "-12.04dB");
    // "-12.04dB" has 8 characters, so the label is 160 * 0.5 wide.
    EXPECT_EQ (floater.getWidth(), 80) << "wide label at scale 0.5";

    hoverOver ("parAlgo");
    EXPECT_EQ (floater.getText(), "Orvantis Pro");
    EXPECT_EQ (floater.getBounds(), juce::Rectangle<int> (424, 83, 80, 14));
}

TEST_F (EditorOverlays, ClickingInfoOnShowsTheSwitchsOwnHelp)
{
    auto& infoSwitch = named ("parInfo");
    hover (editor, centreOf (infoSwitch));
    EXPECT_EQ (floater.getText(), "off");
    EXPECT_FALSE (info.isVisible());

    const auto at = centreOf (infoSwitch);
    // A press with the left button, then a release with no buttons, makes one click.
    sendMouse (editor, at, juce::ModifierKeys::leftButtonModifier);
    sendMouse (editor, at);

    EXPECT_EQ (open.processor.getNamedParameter ("parInfo"), 1.0f);
    EXPECT_TRUE (info.isVisible());
    EXPECT_TRUE (info.helpShown.load());
    EXPECT_TRUE (info.getText().startsWith ("Information switch.\n"));
    EXPECT_EQ (floater.getText(), "on");

    // The help follows the mouse; the background and an unnamed child (the resizer corner) hide both.
    hoverOver ("parSizzle");
    EXPECT_TRUE (info.isVisible());
    EXPECT_TRUE (info.getText().startsWith ("Sizzle.\n"));
    EXPECT_EQ (floater.getText(), "0.00");

    hover (editor, { 5.0f, 300.0f });
    // Confirms that this point hits no child, only the editor's background.
    EXPECT_EQ (editor.getComponentAt (5, 300), &editor);
    EXPECT_FALSE (info.isVisible());
    EXPECT_FALSE (info.helpShown.load());
    EXPECT_FALSE (floater.isVisible());

    hoverOver ("parShape");
    EXPECT_TRUE (info.isVisible() && floater.isVisible());
    const juce::Point<float> corner ((float) editor.getWidth() - 3.0f, (float) editor.getHeight() - 3.0f);
    hover (editor, corner);
    auto* underMouse = editor.getComponentAt (corner.toInt());
    // Near the bottom-right corner the mouse is over a child with an empty name.
    ASSERT_NE (underMouse, &editor);
    EXPECT_TRUE (underMouse->getName().isEmpty());
    EXPECT_FALSE (info.isVisible());
    EXPECT_FALSE (floater.isVisible());

    // Clicking Info off hides the help at once.
    hover (editor, at);
    EXPECT_TRUE (info.isVisible());
    sendMouse (editor, at, juce::ModifierKeys::leftButtonModifier);
    sendMouse (editor, at);
    EXPECT_EQ (open.processor.getNamedParameter ("parInfo"), 0.0f);
    EXPECT_FALSE (info.isVisible());
    EXPECT_EQ (floater.getText(), "off");
}

TEST_F (EditorOverlays, AHelplessNameShowsNothingUntilAHelpWasSeen)
{
    // The spectrum panel bears a name but no help; a stand-in at its rectangle until it exists here.
    juce::Component equaliserPanel ("equaliserPanel");
    editor.addAndMakeVisible (equaliserPanel);
    // Placed at the layout's rectangle for the editor's current scale, so it overlaps no other
    // named child.
    equaliserPanel.setBounds (EditorLayout::bounds (EditorLayout::Child::equaliserPanel, EditorTestAccess::scale (editor)));

    setParameter (open.processor, "parInfo", 1.0f);
    hover (editor, { 5.0f, 300.0f });   // the background first: the switch's readout goes
    hover (editor, centreOf (equaliserPanel));
    // No help has been shown yet, so the text stays empty and the panel hidden.
    EXPECT_TRUE (info.getText().isEmpty());
    EXPECT_FALSE (info.isVisible());
    EXPECT_FALSE (floater.isVisible());

    hoverOver ("parPunch");
    EXPECT_TRUE (info.isVisible());
    hover (editor, centreOf (equaliserPanel));
    EXPECT_TRUE (info.isVisible()) << "the last help stays in place";
    EXPECT_TRUE (info.getText().startsWith ("Punch.\n"));

    hoverOver ("mainPanel");
    EXPECT_TRUE (info.getText().startsWith ("Stereo gain panel.\n"));
    EXPECT_FALSE (floater.isVisible()) << "a panel has no readout";
}

TEST_F (EditorOverlays, TheHelpFontFollowsThePanelOnTheNextEnter)
{
    setParameter (open.processor, "parInfo", 1.0f);
    hoverOver ("parGain");
    const auto small = info.getFont().getHeight();
    EXPECT_FLOAT_EQ (small, InfoPanel::fontHeightFor ((float) info.getHeight()));

    // At 1024 wide the scale is 1. The font must wait for the next enter, while the readout is
    // hidden at once.
    editor.setSize (1024, 1248);
    EXPECT_FLOAT_EQ (info.getFont().getHeight(), small) << "kept until the mouse enters another named component";
    EXPECT_FALSE (floater.isVisible()) << "a layout hides the readout";

    // Moving over the background first makes the next hover a fresh entry into parGain.
    hover (editor, { 5.0f, 300.0f });
    hoverOver ("parGain");
    EXPECT_FLOAT_EQ (info.getFont().getHeight(), InfoPanel::fontHeightFor ((float) info.getHeight()));
    EXPECT_GT (info.getFont().getHeight(), small);
    // These match the scale 1 parGain case in readoutBounds.
    EXPECT_EQ (floater.getBounds(), juce::Rectangle<int> (64, 181, 80, 28));
}

TEST_F (EditorOverlays, ReadoutStaysWhileDraggingAndGoesAfterItsTicks)
{
    auto& sizzle = named ("parSizzle");
    const auto from = centreOf (sizzle);
    // An upward drag raises the value, and the release over the knob keeps the mouse on a named
    // child.
    drag (editor, from, from - juce::Point<float> (0.0f, 20.0f));   // released over the knob
    EXPECT_GT (open.processor.getNamedParameter ("parSizzle"), 0.0f);
    EXPECT_TRUE (floater.isVisible());
    EXPECT_EQ (floater.getText(), readout ("parSizzle", open.processor.getNamedParameter ("parSizzle")));

    // The readout stays until its countdown runs out.
    EXPECT_TRUE (pumpUntil ([&] { return EditorTestAccess::floaterCountdown (editor) < 98; }));
    EXPECT_TRUE (floater.isVisible());
    setParameter (open.processor, "parSizzle", 0.25f);
    // A parameter change alone, with no mouse event, resets the countdown.
    EXPECT_EQ (EditorTestAccess::floaterCountdown (editor), 100) << "every change shows it anew";
    EXPECT_TRUE (pumpUntil ([&] { return ! floater.isVisible(); }));
    // The label hides exactly when the countdown reaches 0.
    EXPECT_EQ (EditorTestAccess::floaterCountdown (editor), 0);
}
