#include "MainPanel.h"

#include "DisplayMeters.h"
#include "EditorResources.h"
#include "PluginEditor.h"

using namespace juce::gl;

namespace
{
    constexpr int infoPanelInset = 16;
    constexpr int warningPanelInset = 40;

    // The looks in display-type order.
    const PanelGL::ShaderText looks[] = {
        { "fractalOrange_frag", BinaryData::fractalOrange_frag },
        { "fractalBlue_frag", BinaryData::fractalBlue_frag },
        { "greenRings_frag", BinaryData::greenRings_frag },
        { "ghostShell_frag", BinaryData::ghostShell_frag },
        { "rainbowSpike_frag", BinaryData::rainbowSpike_frag },
        { "display1980_frag", BinaryData::display1980_frag },
    };

    static_assert (std::size (looks) == (size_t) MainPanel::numLooks);
}

MainPanel::MainPanel (OrvantisProAudioProcessor& p, OrvantisProAudioProcessorEditor& e)
    : audioProcessor (p), editor (e), algorithmValue (p.valueTreeState.getRawParameterValue ("parAlgo"))
{
    // Before any native context exists: the framework creates it once the editor is on screen.
    editor.getOpenGLContext().setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);

    for (auto* overlay : { (juce::Component*) &infoPanel, (juce::Component*) &warningPanel })
    {
        addChildComponent (*overlay);
        overlay->setVisible (false);
        overlay->setInterceptsMouseClicks (false, false);
    }
}

MainPanel::~MainPanel()
{
    // Normally empty: the context closed before the panel goes.
    programs.release();
}

void MainPanel::paint (juce::Graphics&)
{
}

void MainPanel::resized()
{
    // Rectangle::reduced never goes below an empty rectangle.
    infoPanel.setBounds (getLocalBounds().reduced (infoPanelInset));
    warningPanel.setBounds (getLocalBounds().reduced (warningPanelInset));
    publishBounds();
}

void MainPanel::moved()
{
    publishBounds();
}

void MainPanel::publishBounds()
{
    bounds.store (getBounds());
}

//==============================================================================
void MainPanel::createShaders()
{
    auto& context = editor.getOpenGLContext();
    vertexShader = BinaryData::passThrough_vert;

    for (int type = 0; type < numLooks; ++type)
    {
        // Each look's text follows the declarations and helpers the six share.
        fragmentShader = juce::String (BinaryData::lookCommon_glsl) + PanelGL::textOf (looks[type]);
        programs.build (type, context, { "passThrough_vert", vertexShader.toRawUTF8() }, { nullptr, fragmentShader.toRawUTF8() });
    }
}

void MainPanel::renderFrame (const PanelGL::Surface& surface)
{
    const auto area = bounds.load();
    PanelGL::setViewport (PanelGL::viewport (area, surface.editorHeight, surface.renderingScale));

    // A display type outside the six, or a look that failed to build, draws nothing; the meters
    // and the clip warning still run.
    const auto type = displayType.load (std::memory_order_relaxed);
    const auto* uniforms = programs.use (type);

    const DisplayMeters::Meters meters { audioProcessor.clipLevel.load (std::memory_order_relaxed),
                                         audioProcessor.peakLeft.load (std::memory_order_relaxed),
                                         audioProcessor.peakRight.load (std::memory_order_relaxed),
                                         audioProcessor.lowBandActivity.load (std::memory_order_relaxed),
                                         audioProcessor.highBandActivity.load (std::memory_order_relaxed) };

    if (uniforms != nullptr)
        uniforms->set (UniformNames::clipped, meters.clipLevel);

    warningPanel.frameUpdate (meters.clipLevel, infoPanel.helpShown.load (std::memory_order_relaxed));

    if (uniforms != nullptr)
    {
        const auto algorithm = algorithmValue != nullptr ? (int) algorithmValue->load (std::memory_order_relaxed) : 0;

        uniforms->set (UniformNames::stereo, DisplayMeters::displayLevel (meters.peakLeft), DisplayMeters::displayLevel (meters.peakRight),
                       meters.lowBandActivity, meters.highBandActivity);
        uniforms->set (UniformNames::ticker, DisplayMeters::ticker (frameCounter));
        uniforms->set (UniformNames::monoExpand,
                       DisplayMeters::monoExpand (algorithm, audioProcessor.rawWidth.load (std::memory_order_relaxed)));
        uniforms->set (UniformNames::resolution, (GLfloat) area.getWidth(), (GLfloat) area.getHeight());
    }

    // This frame's uniforms carry the values from before the decay. Each meter falls only from
    // the value this frame read: one that the audio thread raised since then keeps its new value
    // for the next frame.
    const auto next = DisplayMeters::decayed (meters);
    DisplayMeters::lowerMeter (audioProcessor.peakLeft, meters.peakLeft, next.peakLeft);
    DisplayMeters::lowerMeter (audioProcessor.peakRight, meters.peakRight, next.peakRight);
    DisplayMeters::lowerMeter (audioProcessor.clipLevel, meters.clipLevel, next.clipLevel);
    DisplayMeters::lowerMeter (audioProcessor.lowBandActivity, meters.lowBandActivity, next.lowBandActivity);
    DisplayMeters::lowerMeter (audioProcessor.highBandActivity, meters.highBandActivity, next.highBandActivity);

    if (uniforms != nullptr)
    {
        // Not cleared between frames: a look with alpha below 1 mixes into what the surface holds.
        glEnable (GL_BLEND);
        glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        programs.draw (type);
    }

    ++frameCounter;
}

void MainPanel::openGLContextClosing()
{
    programs.release();
}
