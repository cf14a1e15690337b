/*
 * Test harness behind the editor tests. It runs the message loop for a time or until a condition
 * holds, opens and closes an editor on a processor as a host would, and feeds synthetic mouse
 * events through the editor's peer. OpenEditor owns both the processor and the editor; reopen and
 * the destructor each call close first, so the processor is told before an editor is destroyed.
 * The mouse helpers only work after reopen has put the editor on the desktop, because they need
 * its peer. Screenshots go to a folder named by ORVANTIS_TEST_OUTPUT, created on demand.
 */
#include "EditorHarness.h"

void pumpMessages (int milliseconds)
{
    // Runs timers, posted calls and repaints on this thread for that long, then returns.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    // The deadline is read once: a timeout of 60000 started at counter 5000 gives up once the
    // counter passes 65000.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    // The condition is checked before the deadline. A condition that is already true returns true
    // without pumping, and one that turns true during the last slice still counts.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        // Short slices keep the check close to the moment the condition turns true.
        pumpMessages (10);
    }

    return true;
}

OpenEditor::OpenEditor (bool onScreen, std::function<void (OrvantisProAudioProcessor&)> beforeOpening)
{
    // This runs before the editor exists, so whatever it sets on the processor, such as uiHeight,
    // is already in place when the editor is created.
    if (beforeOpening)
        beforeOpening (processor);

    reopen (onScreen);
}

OpenEditor::~OpenEditor()
{
    close();
}

void OpenEditor::close()
{
    // The null check makes close a no-op when nothing is open, so the destructor and reopen can
    // both call it.
    if (editor == nullptr)
        return;

    // As a host does, the processor is told while the editor still exists; only then is the editor
    // destroyed.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

void OpenEditor::reopen (bool onScreen)
{
    // Closing first means createEditorIfNeeded builds a fresh editor instead of handing back the
    // one still open.
    close();
    editor.reset (dynamic_cast<OrvantisProAudioProcessorEditor*> (processor.createEditorIfNeeded()));

    if (editor != nullptr && onScreen)
    {
        // The X server's own pointer goes to the screen's far corner, beyond the widest editor, so
        // that no real enter or move event reaches the window and disturbs the synthetic ones.
        juce::Desktop::setMousePosition (juce::Desktop::getInstance().getDisplays().getTotalBounds (true).getBottomRight()
                                         - juce::Point<int> (1, 1));
        // The editor sits at the desktop origin. Without addToDesktop it has no peer, and
        // sendMouse could not be used on it.
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
    }
}

juce::Component* OpenEditor::child (const juce::String& name) const
{
    // Only direct children are searched, and the first with the name wins. An editor must be open.
    for (auto* c : editor->getChildren())
        if (c->getName() == name)
            return c;

    return nullptr;
}

juce::File screenshotFolder()
{
    // createDirectory leaves an existing folder as it is.
    const juce::File folder (ORVANTIS_TEST_OUTPUT);
    folder.createDirectory();
    return folder;
}

void sendMouse (OrvantisProAudioProcessorEditor& editor, juce::Point<float> position, juce::ModifierKeys mods)
{
    // Far enough apart that consecutive clicks never count as a double-click.
    static juce::int64 time = juce::Time::currentTimeMillis();
    time += 1000;

    // The modifiers are published before the event, so code that reads the current modifiers
    // during it sees the same buttons and keys.
    juce::ModifierKeys::currentModifiers = mods;
    auto* peer = editor.getPeer();
    // Only an editor added to the desktop, through reopen with onScreen true, has a peer.
    jassert (peer != nullptr);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

void drag (OrvantisProAudioProcessorEditor& editor, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys)
{
    // The same keyboard modifiers plus the left button turn the press and the moves into a drag.
    const auto held = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
    constexpr int steps = 4;

    // A move with no button brings the pointer to the start first, so enter events arrive before
    // the press.
    sendMouse (editor, from, keys);
    sendMouse (editor, from, held);

    // Four equal steps: from (0, 0) to (100, 0) this sends 25, 50, 75 and 100, the last already at
    // the target.
    for (int i = 1; i <= steps; ++i)
        sendMouse (editor, from + (to - from) * ((float) i / (float) steps), held);

    // Sending the target without the left button is the release.
    sendMouse (editor, to, keys);
    // Cleared so that no held button carries over into later events or tests.
    juce::ModifierKeys::currentModifiers = {};
}

void setParameter (OrvantisProAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    jassert (parameter != nullptr);
    // The host-facing value runs from 0 to 1, so the plain value is first normalised through the
    // parameter's own range.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void writeScreenshot (const juce::Image& image, const juce::String& fileName)
{
    const auto file = screenshotFolder().getChildFile (fileName);
    // Deleting first matters because a FileOutputStream on an existing file appends to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

void waitForDisplays (OrvantisProAudioProcessorEditor& editor)
{
    // The renderer counts glClearFrames down once per frame; every layout sets it again. The
    // programs are built before the first frame, and the editor's next timer tick lays it out.
    const auto framesDrawn = [&] { return EditorTestAccess::glClearFrames (editor) == 0; };
    const auto laidOutAfterPrograms = [&] { return ! EditorTestAccess::mainPanel (editor).shadersCreated.load(); };
    // The waits run in order: frames, then the layout after the programs, then frames again, so
    // the last wait covers the frames of that layout.
    pumpUntil (framesDrawn);
    pumpUntil (laidOutAfterPrograms);
    pumpUntil (framesDrawn);
}
