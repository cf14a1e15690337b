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
    static juce::Label& floater (OrvantisProAudioProcessorEditor& e) { return e.floater; }
    static ShapePanel& shapePanel (OrvantisProAudioProcessorEditor& e) { return *e.shapePanel; }
    static InfoPanel& infoPanel (OrvantisProAudioProcessorEditor& e) { return e.mainPanel->infoPanel; }
    static SliderLookAndFeel& sliderLook (OrvantisProAudioProcessorEditor& e) { return *e.sliderLookAndFeel; }
    static juce::PopupMenu& mainMenu (OrvantisProAudioProcessorEditor& e) { return e.mainMenu; }
    static void menuCallback (int result, OrvantisProAudioProcessorEditor* e) { OrvantisProAudioProcessorEditor::menuCallback (result, e); }
    static const juce::FileChooser* fileChooser (const OrvantisProAudioProcessorEditor& e) { return e.fileChooser.get(); }
    static const juce::Label& floater (const OrvantisProAudioProcessorEditor& e) { return e.floater; }
    static void click (OrvantisProAudioProcessorEditor& e, juce::Button& b) { e.buttonClicked (&b); }

    static MainPanel& mainPanel (OrvantisProAudioProcessorEditor& e) { return *e.mainPanel; }
    static EqualiserPanel& equaliserPanel (OrvantisProAudioProcessorEditor& e) { return *e.equaliserPanel; }
    static WidthPanel& widthPanel (OrvantisProAudioProcessorEditor& e) { return *e.widthPanel; }
    static void setGlClearFrames (OrvantisProAudioProcessorEditor& e, int n) { e.glClearFrames.store (n); }

    /** [message thread] Installs (or with an empty function removes) the render thread's frame observer. */
    static void setFrameObserver (OrvantisProAudioProcessorEditor& e, std::function<void (bool)> observer)
    {
        const std::lock_guard<std::mutex> lock (e.frameObserverLock);
        e.frameObserver = std::move (observer);
    }

    // [render thread] only: the panels' GL state.
    static int mainFrameCounter (OrvantisProAudioProcessorEditor& e) { return e.mainPanel->frameCounter; }
    static int equaliserFrameCounter (OrvantisProAudioProcessorEditor& e) { return e.equaliserPanel->frameCounter; }

    /** Bit i for each complete slot: main looks 0 to 5, then the spectrum and the width programs. */
    static int completePrograms (OrvantisProAudioProcessorEditor& e)
    {
        int mask = 0;

        for (int i = 0; i < MainPanel::numLooks; ++i)
            mask |= e.mainPanel->programs.isComplete (i) ? 1 << i : 0;

        mask |= e.equaliserPanel->programs.isComplete (0) ? 1 << 6 : 0;
        mask |= e.widthPanel->programs.isComplete (0) ? 1 << 7 : 0;
        return mask;
    }
    static EQlabel& eqLabel (OrvantisProAudioProcessorEditor& e) { return e.eqLabel; }
};

/** [message thread] Pumps the framework's message loop for the given time: timers, posted calls,
    repaints, and (while the editor is on screen) the render thread's frames. */
void pumpMessages (int milliseconds);

/** How long a test waits for something that must come, such as a timer's ticks or the render
    thread's frames, before it takes it for a hang. Timers and frames run late on a busy machine;
    a wait with this limit only ends early on a fault. */
constexpr int hangTimeoutMilliseconds = 60000;

/** [message thread] Pumps until the condition holds or the time runs out; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = hangTimeoutMilliseconds);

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

/** [message thread] Pumps until the OpenGL context has drawn its first frames and the layout that
    follows the building of its programs is done, so that no later layout hides an overlay that a
    test has just shown. */
void waitForDisplays (OrvantisProAudioProcessorEditor&);

/** [message thread] Sends one mouse event to the editor's window as the windowing system would, at
    a position in the editor's coordinates, so hit-testing, enter and exit are the framework's own.
    The buttons held in `mods` make it a move, press, drag or release; the keyboard modifiers are
    published as the platform layer does. Events are stamped far enough apart that no two clicks
    make a double-click. */
void sendMouse (OrvantisProAudioProcessorEditor&, juce::Point<float> position, juce::ModifierKeys mods = {});

/** [message thread] Moves the mouse there with no button held. */
inline void hover (OrvantisProAudioProcessorEditor& e, juce::Point<float> position) { sendMouse (e, position); }

/** [message thread] Presses at `from`, drags to `to` in a few steps and releases there. */
void drag (OrvantisProAudioProcessorEditor&, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys = {});

/** [message thread] Sets a parameter from its plain value as a host does (the attachments follow). */
void setParameter (OrvantisProAudioProcessor&, const juce::String& id, float plainValue);

/** Writes an image as a PNG file into the screenshot folder. */
void writeScreenshot (const juce::Image&, const juce::String& fileName);

/** Where tests write the screenshots they take (created on demand). */
juce::File screenshotFolder();
