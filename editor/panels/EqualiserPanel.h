#pragma once

#include "Equaliser.h"
#include "gl/ImageTexture.h"
#include "gl/PanelGL.h"
#include "PluginProcessor.h"

#include <atomic>

class OrvantisProAudioProcessorEditor;

/** A texture's source on the CPU side, by name. */
struct DemoTexture
{
    virtual ~DemoTexture() = default;
    juce::String name;
};

/** The spectrum image, created on the first frame that uploads and reused after. */
struct DynamicTexture : public DemoTexture
{
    juce::Image image;
};

/** The background of the spline-equaliser editor: the newest display spectrum of the engine as a
    full-height band across the panel, in the colour of the display type. The equaliser editor is
    its child and fills it.

    Threads: the component side runs on the message thread; createShaders, renderFrame and
    freeAllContextObjects run on the render thread, which alone touches the texture, the image and
    the GL holders. displayType and the published bounds are shared atomics. */
class EqualiserPanel : public juce::Component
{
public:
    EqualiserPanel (OrvantisProAudioProcessor&, OrvantisProAudioProcessorEditor&);
    ~EqualiserPanel() override;

    /** [message thread] The child (the equaliser editor) fills the panel. */
    void resized() override;
    void moved() override;

    /** [render thread] Fills the six colours and builds the spectrum program. */
    void createShaders();

    /** [render thread] Refreshes and uploads the spectrum texture and draws the band, unblended. */
    void renderFrame (const PanelGL::Surface&);

    /** [render thread] Releases the quad, the program, the handles and the texture. */
    void freeAllContextObjects();

    /** Brightness (0 to 255) of a display bin's value: a fifth-root law, full from 0.1317. */
    static int brightnessOf (float value);

    static constexpr int spectrumWidth = 512;
    static constexpr int spectrumHeight = 4;

    struct UniformNames
    {
        enum Id
        {
            parShape,
            ticker,
            texture0,
            colour
        };
        static constexpr std::array<const char*, 4> names { "parShape", "ticker", "texture0", "colour" };
    };

    using Shape = PanelGL::Shape;
    using Attributes = PanelGL::Attributes;
    using Uniforms = PanelGL::Uniforms<UniformNames>;

    juce::String vertexShader, fragmentShader;

    /** Selects the spectrum colour, 0 to 5 (a larger value draws the band without colour). */
    std::atomic<int> displayType { 0 };

    /** The spline-equaliser editor drawn over the spectrum; it fills the panel. */
    std::unique_ptr<Equaliser> equaliser;

private:
    /** [render thread] Writes the newest complete spectrum into the image and uploads it; false
        when there is nothing to read (the texture then keeps what it held). */
    bool refreshTexture();

    OrvantisProAudioProcessor& audioProcessor;
    OrvantisProAudioProcessorEditor& editor;

    /** Frames drawn; render thread only, kept across contexts. */
    int frameCounter = 0;

    ImageTexture texture;
    DemoTexture* textureToUse = nullptr;
    DynamicTexture dynamicTexture;

    PanelGL::ProgramSet<UniformNames, 1> programs;
    juce::Array<juce::Colour> colours;
    PanelGL::PublishedBounds bounds;

    friend struct EditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqualiserPanel)
};
