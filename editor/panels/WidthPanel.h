#pragma once

#include "gl/PanelGL.h"
#include "PluginProcessor.h"

#include <cstdint>

class OrvantisProAudioProcessorEditor;

/** The strip above the width slider, whose pattern follows the stereo width setting.

    Threads: the component side runs on the message thread; createShaders, renderFrame and
    openGLContextClosing run on the render thread, which alone touches the GL holders. */
class WidthPanel : public juce::Component
{
public:
    WidthPanel (OrvantisProAudioProcessor&, OrvantisProAudioProcessorEditor&);
    ~WidthPanel() override;

    /** [message thread] Draws nothing: the strip is drawn by the render thread. */
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;

    /** [render thread] */
    void createShaders();
    void renderFrame (const PanelGL::Surface&);
    void openGLContextClosing();

    struct UniformNames
    {
        enum Id
        {
            width,
            ticker
        };
        static constexpr std::array<const char*, 2> names { "width", "ticker" };
    };

    using Shape = PanelGL::Shape;
    using Attributes = PanelGL::Attributes;
    using Uniforms = PanelGL::Uniforms<UniformNames>;

    const char* vertexShader = nullptr;
    const char* fragmentShader = nullptr;

private:
    OrvantisProAudioProcessor& audioProcessor;
    OrvantisProAudioProcessorEditor& editor;

    /** Frames drawn; render thread only, kept across contexts. */
    std::uint64_t frameCounter = 0;

    PanelGL::ProgramSet<UniformNames, 1> programs;
    PanelGL::PublishedBounds bounds;

    friend struct EditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidthPanel)
};
