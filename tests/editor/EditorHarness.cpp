#include "EditorHarness.h"

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pumpMessages (10);
    }

    return true;
}

OpenEditor::OpenEditor (bool onScreen, std::function<void (OrvantisProAudioProcessor&)> beforeOpening)
{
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
    if (editor == nullptr)
        return;

    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

void OpenEditor::reopen (bool onScreen)
{
    close();
    editor.reset (dynamic_cast<OrvantisProAudioProcessorEditor*> (processor.createEditorIfNeeded()));

    if (editor != nullptr && onScreen)
    {
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
    }
}

juce::Component* OpenEditor::child (const juce::String& name) const
{
    for (auto* c : editor->getChildren())
        if (c->getName() == name)
            return c;

    return nullptr;
}

juce::File screenshotFolder()
{
    const juce::File folder (ORVANTIS_TEST_OUTPUT);
    folder.createDirectory();
    return folder;
}
