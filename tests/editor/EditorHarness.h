#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <functional>
#include <memory>

/** The editor's private parts, for tests only. */
struct EditorTestAccess
{
    static float scale (const OrvantisProAudioProcessorEditor& e) { return e.scale; }
    static int glClearFrames (const OrvantisProAudioProcessorEditor& e) { return e.glClearFrames.load(); }
    static int floaterCountdown (const OrvantisProAudioProcessorEditor& e) { return e.floaterCountdown; }
    static int shapePanelCountdown (const OrvantisProAudioProcessorEditor& e) { return e.shapePanelCountdown; }
    static juce::OpenGLContext& context (OrvantisProAudioProcessorEditor& e) { return e.openGLContext; }
    static EQlabel& eqLabel (OrvantisProAudioProcessorEditor& e) { return e.eqLabel; }
};

/** [message thread] Pumps the framework's message loop for the given time: timers, posted calls,
    repaints, and (while the editor is on screen) the render thread's frames. */
void pumpMessages (int milliseconds);

/** [message thread] Pumps until the condition holds or the time runs out; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

/** A processor with its editor, the way a host opens one. */
struct OpenEditor
{
    explicit OpenEditor (bool onScreen = true, std::function<void (OrvantisProAudioProcessor&)> beforeOpening = {});
    ~OpenEditor();

    /** Closes the editor as a host does (the next one can then be opened). */
    void close();

    /** Opens a new editor on the same processor. */
    void reopen (bool onScreen = true);

    /** The child of the editor with this component name (null if none). */
    juce::Component* child (const juce::String& name) const;

    OrvantisProAudioProcessor processor;
    std::unique_ptr<OrvantisProAudioProcessorEditor> editor;
};

/** Where tests write the screenshots they take (created on demand). */
juce::File screenshotFolder();
