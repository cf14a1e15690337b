#pragma once

#include "HelpTexts.h"
#include "gl/PanelGL.h"
#include "PluginProcessor.h"
#include "WarningPanel.h"

#include <atomic>

class OrvantisProAudioProcessorEditor;

/** The square display in the middle of the editor: the output level of each channel, clipping, bass
    and treble activity in one of six looks; it carries the help text and the clip warning over it.

    Threads: the component side runs on the message thread; createShaders, renderFrame and
    openGLContextClosing run on the render thread and own every GL object of the panel. The two
    sides share displayType, shadersCreated, the published bounds and the overlays' atomics. */
class MainPanel : public juce::Component
{
public:
    MainPanel (OrvantisProAudioProcessor&, OrvantisProAudioProcessorEditor&);
    ~MainPanel() override;

    /** [message thread] Draws nothing: the display is drawn by the render thread. */
    void paint (juce::Graphics&) override;

    /** [message thread] Keeps the help text 16 and the warning 40 pixels inside the panel. */
    void resized() override;
    void moved() override;

    /** [render thread] Builds the six looks, each into its own slot. */
    void createShaders();

    /** [render thread] One frame: the look's uniforms, the clip warning's count, the meters'
        decay, the draw (blended over what the surface holds). */
    void renderFrame (const PanelGL::Surface&);

    /** [render thread] Deletes every program and holder. */
    void openGLContextClosing();

    static constexpr int numLooks = 6;

    struct UniformNames
    {
        enum Id
        {
            clipped,
            ticker,
            stereo,
            monoExpand,
            resolution
        };
        static constexpr std::array<const char*, 5> names { "clipped", "ticker", "stereo", "monoExpand", "resolution" };
    };

    using Shape = PanelGL::Shape;
    using Attributes = PanelGL::Attributes;
    using Uniforms = PanelGL::Uniforms<UniformNames>;

    juce::String vertexShader, fragmentShader;

    /** The look drawn, 0 to 5 (a larger value draws no look). */
    std::atomic<int> displayType { 0 };

    /** Set by the render thread once the programs of a new context exist; cleared by the editor's timer. */
    std::atomic<bool> shadersCreated { false };

    InfoPanel infoPanel;
    WarningPanel warningPanel;

private:
    void publishBounds();

    OrvantisProAudioProcessor& audioProcessor;
    OrvantisProAudioProcessorEditor& editor;

    /** The plain value of parAlgo, looked up once. */
    std::atomic<float>* algorithmValue;

    /** Frames drawn; render thread only, kept across contexts. */
    int frameCounter = 0;

    PanelGL::ProgramSet<UniformNames, numLooks> programs;
    PanelGL::PublishedBounds bounds;

    friend struct EditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
