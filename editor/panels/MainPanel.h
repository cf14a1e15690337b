#pragma once

#include "HelpTexts.h"
#include "PluginProcessor.h"

#include <atomic>

class OrvantisProAudioProcessorEditor;

/** The square display in the middle of the editor: the output level of each channel, clipping, bass
    and treble activity in one of six looks; it carries the help text over it.

    Threads: the component side runs on the message thread; displayType and shadersCreated are
    shared with the render thread. */
class MainPanel  : public juce::Component
{
public:
    MainPanel (OrvantisProAudioProcessor&, OrvantisProAudioProcessorEditor&);
    ~MainPanel() override;

    /** [message thread] Draws nothing: the display is drawn by the render thread. */
    void paint (juce::Graphics&) override;

    /** [message thread] Keeps the help text 16 pixels inside the panel. */
    void resized() override;

    /** The look drawn, 0 to 5 (a larger value draws no look). */
    std::atomic<int> displayType { 0 };

    /** Set by the render thread once the programs of a new context exist; cleared by the editor's timer. */
    std::atomic<bool> shadersCreated { false };

    InfoPanel infoPanel;

private:
    OrvantisProAudioProcessor& audioProcessor;
    OrvantisProAudioProcessorEditor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
