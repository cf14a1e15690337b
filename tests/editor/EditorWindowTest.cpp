/*
 * Opens real editors on a processor through the harness and checks how the window sizes itself. It
 * starts from the stored uiHeight, keeps the 512 by 624 ratio between heights of 312 and 1248, and
 * stores its height back while shown. It follows a state restore either at once on the message
 * thread or through a posted call from another thread. It also checks that each named child sits
 * at EditorLayout's rectangle for the scale (width over 1024), that switches follow their
 * parameters, that the face is transparent over its display windows, and that the stored look
 * reaches all three displays.
 */
#include "EditorHarness.h"
#include "EditorSize.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

using Child = EditorLayout::Child;

TEST (EditorWindow, OpensAtTheStoredHeightWithinTheLimits)
{
    struct Case
    {
        int uiHeight;
        int width, height;
    };

    // uiHeight 0 opens at the default 512 × 624. Other heights clamp to 312..1248, and the width
    // follows the ratio: 700 × 512 / 624 = 574.4 gives 574, while -40 and 2000 clamp to 312 and
    // 1248.
    for (const auto c : { Case { 0, 512, 624 }, Case { 700, 574, 700 }, Case { 1248, 1024, 1248 }, Case { 2000, 1024, 1248 },
                          Case { 300, 256, 312 }, Case { -40, 256, 312 }, Case { 1 << 30, 1024, 1248 } })
    {
        OpenEditor open (false, [&] (auto& p) { p.uiHeight = c.uiHeight; });
        EXPECT_EQ (open.editor->getWidth(), c.width) << "uiHeight " << c.uiHeight;
        EXPECT_EQ (open.editor->getHeight(), c.height) << "uiHeight " << c.uiHeight;
        // 0.8205128 is 512 / 624, the width over the height of the default size.
        EXPECT_FLOAT_EQ (open.editor->aspectRatio, 0.8205128f);
        // A hidden editor's layout leaves uiHeight untouched, even when it had to clamp it.
        EXPECT_EQ (open.processor.uiHeight.load(), c.uiHeight) << "a layout while hidden stores nothing";
    }
}

TEST (EditorWindow, ClosingStoresTheHeightForTheNextEditor)
{
    OpenEditor open;
    // Shown on screen, a resize stores the new height at once, and close keeps it for the next
    // editor.
    open.editor->setSize (574, 700);
    EXPECT_EQ (open.processor.uiHeight.load(), 700);
    open.close();
    EXPECT_EQ (open.processor.uiHeight.load(), 700);

    open.reopen();
    EXPECT_EQ (open.editor->getBounds().getWidth(), 574);
    EXPECT_EQ (open.editor->getBounds().getHeight(), 700);
}

TEST (EditorWindow, ReopensAtTheHeightItClosedAtAndARestoreSizesItAsAnOpeningDoes)
{
    // Heights next to both limits and in between; each must come back exactly as stored.
    for (const int height : { 313, 318, 320, 703, 1000, 1247 })
    {
        SCOPED_TRACE ("height " + std::to_string (height));
        OpenEditor open (false, [&] (auto& p) { p.uiHeight = height; });
        // forHeight with the constrainer's limits gives the size an opening should choose. The
        // assert checks that the height itself survives, so the loop compares like with like.
        const auto expected = EditorSize::forHeight (height, EditorSize::limitsOf (*open.editor->getConstrainer()));
        ASSERT_EQ (expected.height, height);

        // Each reopen reads the height the previous editor left, so any change on the way would
        // add up over three openings.
        for (int opening = 0; opening < 3; ++opening)
        {
            EXPECT_EQ (open.editor->getWidth(), expected.width) << "opening " << opening;
            EXPECT_EQ (open.editor->getHeight(), height) << "opening " << opening;
            open.reopen (false);
        }

        // A restore of this height while the editor has another size.
        open.editor->setSize (512, 624);
        juce::MemoryBlock state;
        // uiHeight is set only so the state captures it. Restoring that state into the same
        // processor must then resize the open editor away from 512 × 624.
        open.processor.uiHeight = height;
        open.processor.getStateInformation (state);
        open.processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (open.editor->getWidth(), expected.width) << "after a restore";
        EXPECT_EQ (open.editor->getHeight(), height) << "after a restore";
    }
}

TEST (EditorWindow, ChildrenSitAtTheirScaledRectangles)
{
    struct Case
    {
        int width, height;
        Child child;
        juce::Rectangle<int> expected;
    };

    // Halves go to the even neighbour, each of the four numbers on its own.
    const Case cases[] = {
        { 512, 624, Child::parActive, { 446, 23, 41, 41 } },
        { 512, 624, Child::parInfo, { 34, 23, 41, 41 } },
        { 512, 624, Child::parAlgo, { 438, 102, 53, 53 } },
        { 512, 624, Child::parShape, { 438, 402, 53, 53 } },
        { 512, 624, Child::parStereoWidth, { 96, 429, 320, 42 } },
        { 512, 624, Child::parEQGain, { 488, 488, 16, 112 } },
        { 512, 624, Child::parMenuBox, { 34, 448, 42, 20 } },
        { 512, 624, Child::shapePanel, { 440, 438, 48, 48 } },
        { 512, 624, Child::mainPanel, { 96, 64, 320, 320 } },
        { 512, 624, Child::equaliserPanel, { 32, 492, 448, 108 } },
        { 512, 624, Child::eqLabel, { 28, 604, 456, 12 } },
        { 256, 312, Child::parMenuBox, { 17, 224, 21, 10 } },
        { 256, 312, Child::parEQGain, { 244, 244, 8, 56 } },
    };

    // The scale is width over 1024, so 512 gives 0.5 and 256 gives 0.25.
    for (const auto& c : cases)
        EXPECT_EQ (EditorLayout::bounds (c.child, (float) c.width / 1024.0f), c.expected) << (int) c.child << " at " << c.width;

    // At scale 1, each table entry comes out exactly as its face rectangle.
    for (const auto& e : EditorLayout::table)
        EXPECT_EQ (EditorLayout::bounds (e.child, 1.0f), EditorLayout::faceBounds (e.child));

    // And the editor puts its children there, at every size.
    OpenEditor open;
    const std::pair<const char*, Child> named[] = {
        { "parActive", Child::parActive },
        { "parInfo", Child::parInfo },
        { "parAlgo", Child::parAlgo },
        { "parPunch", Child::parPunch },
        { "parSizzle", Child::parSizzle },
        { "parShape", Child::parShape },
        { "parStereoWidth", Child::parStereoWidth },
        { "parGain", Child::parGain },
        { "parEQGain", Child::parEQGain },
        { "parMenuBox", Child::parMenuBox },
    };

    // 701 does not scale to a simple fraction: the width is (int) (701 × 0.8205128) = 575, a scale
    // of 575 / 1024.
    for (const auto height : { 624, 1248, 312, 701 })
    {
        open.editor->setSize ((int) ((float) height * open.editor->aspectRatio), height);
        const auto scale = (float) open.editor->getWidth() / 1024.0f;
        // The editor's own scale must match width over 1024, the scale the expected rectangles
        // use.
        EXPECT_FLOAT_EQ (EditorTestAccess::scale (*open.editor), scale);

        for (const auto& [name, which] : named)
        {
            // Children are found by component name, so each must carry the name listed here.
            auto* component = open.child (name);
            ASSERT_NE (component, nullptr) << name;
            EXPECT_EQ (component->getBounds(), EditorLayout::bounds (which, scale)) << name << " at height " << height;
        }
    }
}

TEST (EditorWindow, SwitchesFollowTheirParametersAfterConstruction)
{
    OpenEditor open (false);
    auto* active = dynamic_cast<juce::Button*> (open.child ("parActive"));
    auto* info = dynamic_cast<juce::Button*> (open.child ("parInfo"));
    ASSERT_TRUE (active != nullptr && info != nullptr);
    // A fresh processor has parActive on and parInfo off, and the buttons show this right after
    // construction.
    EXPECT_TRUE (active->getToggleState());
    EXPECT_FALSE (info->getToggleState());

    // A click toggles the switch and so the parameter.
    info->triggerClick();
    // Pumped for 50 ms so that anything the click posted has run before the parameter is read.
    pumpMessages (50);
    EXPECT_TRUE (info->getToggleState());
    // A toggle parameter reads 1.0 when it is on.
    EXPECT_EQ (open.processor.getNamedParameter ("parInfo"), 1.0f);
}

TEST (EditorWindow, AStateRestoreResizesAnOpenEditorOnTheMessageThread)
{
    OpenEditor open;

    // Builds a state that carries the given height while the processor's own uiHeight stays as it
    // was, so only the restore can change the window.
    auto stateWithHeight = [&] (int height) {
        const auto kept = open.processor.uiHeight.load();
        open.processor.uiHeight = height;
        juce::MemoryBlock block;
        open.processor.getStateInformation (block);
        open.processor.uiHeight = kept;
        return block;
    };

    const auto at700 = stateWithHeight (700);
    // Restored on the message thread, the resize happens inside the call: 700 gives 574 × 700 at
    // once.
    open.processor.setStateInformation (at700.getData(), (int) at700.getSize());
    EXPECT_EQ (open.editor->getBounds().getWidth(), 574);
    EXPECT_EQ (open.editor->getBounds().getHeight(), 700);

    // From a host thread: posted, applied once the message thread runs.
    const auto at1248 = stateWithHeight (1248);
    std::thread host ([&] { open.processor.setStateInformation (at1248.getData(), (int) at1248.getSize()); });
    host.join();
    // Just after the host thread finishes, the window still has its old height, since the resize
    // was only posted.
    EXPECT_EQ (open.editor->getHeight(), 700);
    EXPECT_TRUE (pumpUntil ([&] { return open.editor->getHeight() == 1248; }));
    // 1248 × 512 / 624 = 1024, the largest width.
    EXPECT_EQ (open.editor->getWidth(), 1024);

    // A huge stored height still gives a window within the limits; no stored height keeps the size.
    const auto huge = stateWithHeight (90000);
    open.processor.setStateInformation (huge.getData(), (int) huge.getSize());
    // 90000 clamps to the largest height, 1248.
    EXPECT_EQ (open.editor->getBounds().getHeight(), 1248);
    const auto none = stateWithHeight (0);
    open.editor->setSize (574, 700);
    // A stored height of 0 means none was stored, so the editor keeps the 574 × 700 it was just
    // given.
    open.processor.setStateInformation (none.getData(), (int) none.getSize());
    EXPECT_EQ (open.editor->getHeight(), 700);
}

TEST (EditorWindow, AResizePostedForAClosedEditorDoesNothing)
{
    OpenEditor open;
    juce::MemoryBlock block;
    open.processor.uiHeight = 1000;
    open.processor.getStateInformation (block);

    std::thread host ([&] { open.processor.setStateInformation (block.getData(), (int) block.getSize()); });
    host.join();
    open.close();   // the posted resize now finds no editor
    pumpMessages (100);
    // After pumping, the processor still has no active editor: the posted call did not open one.
    EXPECT_EQ (open.processor.getActiveEditor(), nullptr);
}

TEST (EditorWindow, FaceIsDrawnAndItsWindowsAreTransparent)
{
    OpenEditor open;
    // A snapshot at scale 1 of the editor at its default 512 × 624.
    const auto snapshot = open.editor->createComponentSnapshot (open.editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (snapshot.getWidth(), 512);
    ASSERT_EQ (snapshot.getHeight(), 624);

    // Inside the three windows the face is see-through; the rest is opaque.
    EXPECT_EQ (snapshot.getPixelAt (256, 200).getAlpha(), 0);   // main display
    EXPECT_EQ (snapshot.getPixelAt (256, 408).getAlpha(), 0);   // width strip
    EXPECT_EQ (snapshot.getPixelAt (100, 520).getAlpha(), 0);   // spectrum
    EXPECT_EQ (snapshot.getPixelAt (10, 10).getAlpha(), 255);
    EXPECT_EQ (snapshot.getPixelAt (256, 20).getAlpha(), 255);
    snapshot.convertedToFormat (juce::Image::ARGB);
    juce::PNGImageFormat png;
    juce::FileOutputStream out (screenshotFolder().getChildFile ("editor-face-512.png"));
    // Position 0 plus truncate makes the stream overwrite a file from an earlier run instead of
    // appending to it.
    out.setPosition (0);
    out.truncate();
    png.writeImageToStream (snapshot, out);
}

TEST (EditorWindow, DisplayTypeFollowsTheStoredLookAtOpeningAndAfterALoad)
{
    // The look as held by the main panel, the equaliser panel and the equaliser's colour index,
    // gathered so all three are compared at once.
    auto displayTypes = [] (OpenEditor& open) {
        auto& panel = EditorTestAccess::equaliserPanel (*open.editor);
        return std::array<int, 3> { EditorTestAccess::mainPanel (*open.editor).displayType.load(), panel.displayType.load(),
                                    panel.equaliser->colourIndex };
    };

    // parImaging is a plain 0..16 value: truncated, and stored unchanged above the six looks.
    for (const auto& [parImaging, expected] : { std::pair { 5.9f, 5 }, std::pair { 0.0f, 0 }, std::pair { 16.0f, 16 } })
    {
        // The look is set before the editor exists, so the editor must pick it up at construction.
        OpenEditor open (false, [&] (auto& p) { p.setNamedParameter ("parImaging", parImaging); });
        // 5.9 truncates to 5, and 16 stays 16 although only six looks exist.
        EXPECT_EQ (displayTypes (open), (std::array<int, 3> { expected, expected, expected })) << parImaging;
    }

    // A restore raises the refresh flag; the next timer tick shows the restored look everywhere.
    OpenEditor open;
    OrvantisProAudioProcessor other;
    // A second processor supplies a state with look 3; restoring it into the open processor is
    // what must change the displays.
    other.setNamedParameter ("parImaging", 3.0f);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    open.processor.setStateInformation (state.getData(), (int) state.getSize());
    // The displays change on a timer tick after the restore, not inside it, hence the wait.
    EXPECT_TRUE (pumpUntil ([&] { return displayTypes (open) == std::array<int, 3> { 3, 3, 3 }; }));
    // The tick that showed the look also cleared the refresh flag.
    EXPECT_FALSE (open.processor.refreshDisplay.load());
}
