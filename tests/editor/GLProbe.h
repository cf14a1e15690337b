#pragma once

#include "EditorHarness.h"

#include <atomic>
#include <functional>

/** Runs test code on the render thread around every frame pass of an open editor, and reads back
    what the pass drew (before the framework paints the components over it). */
class GLProbe
{
public:
    /** Called on the render thread after each frame pass with the count of passes seen whole (from
        1); return true once done. `before` runs at the start of each of them. */
    using AfterFrame = std::function<bool (int frame)>;
    using BeforeFrame = std::function<void (int frame)>;

    GLProbe (OrvantisProAudioProcessorEditor&, AfterFrame, BeforeFrame = {});
    ~GLProbe();

    /** [message thread] Pumps messages until the after-frame function returned true. */
    bool waitUntilDone (int timeoutMilliseconds = hangTimeoutMilliseconds);

private:
    OrvantisProAudioProcessorEditor& editor;
    AfterFrame after;
    BeforeFrame before;
    int frames = 0;
    bool started = false;   // [render thread] a pass has begun since the probe came
    std::atomic<bool> done { false };
};

/** [message thread] Waits for the given number of frame passes. */
bool waitFrames (OrvantisProAudioProcessorEditor&, int count);

/** [render thread] The pixels of a GL viewport rectangle, top row first, as an RGB image. */
juce::Image readPixels (juce::Rectangle<int> viewport);

/** The GL viewport of a named child of the editor (scale 1, as under the test X server). */
juce::Rectangle<int> viewportOf (OpenEditor&, const juce::String& childName);

/** [message thread] Writes an image into the screenshot folder. */
void saveScreenshot (const juce::Image&, const juce::String& fileName);

/** [message thread] Captures the editor's window as the X server shows it (GL output and
    components) into the screenshot folder; returns the file. */
juce::File captureWindow (OrvantisProAudioProcessorEditor&, const juce::String& fileName);
