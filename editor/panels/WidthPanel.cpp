/*
 * Draws the strip from the render thread. resized and moved publish the component's bounds on the
 * message thread, createShaders builds the one program into slot 0, and each renderFrame sets the
 * viewport from those bounds, passes the processor's raw width and a frame-based ticker, and draws
 * without blending.
 */
#include "WidthPanel.h"

#include "EditorResources.h"
#include "PluginEditor.h"

using namespace juce::gl;

WidthPanel::WidthPanel (OrvantisProAudioProcessor& p, OrvantisProAudioProcessorEditor& e)
    : audioProcessor (p), editor (e)
{
}

WidthPanel::~WidthPanel()
{
    programs.release();
}

void WidthPanel::paint (juce::Graphics&)
{
}

void WidthPanel::resized()
{
    bounds.store (getBounds());
}

void WidthPanel::moved()
{
    bounds.store (getBounds());
}

void WidthPanel::createShaders()
{
    vertexShader = BinaryData::passThrough_vert;
    fragmentShader = BinaryData::widthStrip_frag;
    programs.build (0, editor.getOpenGLContext(), { "passThrough_vert", vertexShader }, { "widthStrip_frag", fragmentShader });
}

void WidthPanel::renderFrame (const PanelGL::Surface& surface)
{
    PanelGL::setViewport (PanelGL::viewport (bounds.load(), surface.editorHeight, surface.renderingScale));

    // A null result draws nothing, but the frame still counts.
    if (const auto* uniforms = programs.use (0))
    {
        uniforms->set (UniformNames::width, audioProcessor.rawWidth.load (std::memory_order_relaxed));
        // The ticker rises 0.05 per frame: 200 frames give 10.0.
        uniforms->set (UniformNames::ticker, (GLfloat) frameCounter * 0.05f);
        glDisable (GL_BLEND);
        programs.draw (0);
    }

    ++frameCounter;
}

void WidthPanel::openGLContextClosing()
{
    programs.release();
}
