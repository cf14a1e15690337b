/*
 * Shows the EQ panel's spectrum as a GL-drawn band and hosts the equaliser component over the
 * whole panel. Each frame, refreshTexture writes the engine's last completed display spectrum into
 * the first row of an image as red brightness and uploads it. renderFrame binds that texture, sets
 * the viewport from the bounds that resized and moved publish, picks a colour by display type,
 * sets the uniforms and draws the quad from program slot 0. createShaders builds that slot, and
 * freeAllContextObjects deletes the programs and the texture.
 */
#include "EqualiserPanel.h"

#include "EditorResources.h"
#include "PluginEditor.h"
#include "SpectralVocoder.h"

using namespace juce::gl;

namespace
{
    // Spectrum colours, index = display type.
    const juce::Colour spectrumColours[] = {
        juce::Colour (0xffff4010u),
        juce::Colour (0xff1040ffu),
        juce::Colour (0xff409640u),
        juce::Colour (0xff787878u),
        juce::Colour (0xffdc5adcu),
        juce::Colour (0xff969664u),
    };
}

EqualiserPanel::EqualiserPanel (OrvantisProAudioProcessor& p, OrvantisProAudioProcessorEditor& e)
    : audioProcessor (p), editor (e)
{
    dynamicTexture.name = "Dynamically-generated texture";

    equaliser = std::make_unique<Equaliser> (p);
    addAndMakeVisible (*equaliser);
    equaliser->setName ("equaliser");
}

EqualiserPanel::~EqualiserPanel()
{
    freeAllContextObjects();
}

void EqualiserPanel::resized()
{
    equaliser->setBounds (getLocalBounds());

    // The render thread reads this copy because it must not read component bounds.
    bounds.store (getBounds());
}

void EqualiserPanel::moved()
{
    bounds.store (getBounds());
}

int EqualiserPanel::brightnessOf (float value)
{
    // Zero, negative values and NaN all give 0.
    if (! (value > 0.0f))   // also a NaN
        return 0;

    // For example, 0.1 gives 0.1^0.2 ≈ 0.631, then × 1.5 ≈ 0.946, then × 255.5 ≈ 241.8, which
    // truncates to 241. Any value from (2/3)^5 ≈ 0.132 upward saturates at 255.
    return (int) (juce::jmin (1.5f * std::pow (value, 0.2f), 1.0f) * 255.5f);
}

//==============================================================================
void EqualiserPanel::createShaders()
{
    // The texts are held as members so that the raw pointers passed to build point into storage
    // that outlives the call.
    vertexShader = BinaryData::passThrough_vert;
    fragmentShader = BinaryData::eqSpectrum_frag;

    colours.clearQuick();
    colours.addArray (spectrumColours, (int) std::size (spectrumColours));

    // If this fails, slot 0 stays empty, and renderFrame skips drawing because use returns null.
    programs.build (0, editor.getOpenGLContext(), { "passThrough_vert", vertexShader.toRawUTF8() },
                    { "eqSpectrum_frag", fragmentShader.toRawUTF8() });
}

bool EqualiserPanel::refreshTexture()
{
    textureToUse = &dynamicTexture;
    auto* engine = audioProcessor.specVocoder.get();

    if (! juce::OpenGLHelpers::isContextActive() || engine == nullptr)
    {
        textureToUse = nullptr;
        return false;
    }

    // The slot completed last; the engine fills slot displayWriteIndex and advances it after.
    const auto slot = (size_t) ((engine->displayWriteIndex.load() - 1) & 3);
    auto& image = dynamicTexture.image;

    // The image is created once and cleared, and only row 0 is rewritten afterwards.
    if (image.isNull())
        image = juce::Image (juce::Image::ARGB, spectrumWidth, spectrumHeight, true, juce::SoftwareImageType());

    {
        const juce::Image::BitmapData row (image, 0, 0, spectrumWidth, 1, juce::Image::BitmapData::writeOnly);
        auto* pixels = reinterpret_cast<juce::PixelARGB*> (row.getLinePointer (0));
        static_assert (SpecVocoder::displaySize == spectrumWidth);

        for (int i = 0; i < spectrumWidth; ++i)
        {
            const auto c = (juce::uint8) brightnessOf (engine->displaySpectra[slot][(size_t) i].load (std::memory_order_relaxed));
            // Brightness goes into red with full alpha, while green and blue stay 0.
            pixels[i].setARGB (255, c, 0, 0);
        }
    }

    // When the size is unchanged, only the texels are replaced.
    texture.upload (image);
    return true;
}

void EqualiserPanel::renderFrame (const PanelGL::Surface& surface)
{
    refreshTexture();

    glDisable (GL_BLEND);
    glActiveTexture (GL_TEXTURE0);
    texture.bind();
    // This replaces the clamped wrapping that ImageTexture sets at creation, so coordinates
    // outside 0..1 repeat the row.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

    PanelGL::setViewport (PanelGL::viewport (bounds.load(), surface.editorHeight, surface.renderingScale));

    if (const auto* uniforms = programs.use (0))
    {
        // A display type outside the six has no colour: the band stays black.
        const auto type = displayType.load (std::memory_order_relaxed);
        const auto colour = juce::isPositiveAndBelow (type, colours.size()) ? colours.getReference (type) : juce::Colours::black;

        uniforms->set (UniformNames::colour, colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue());
        uniforms->set (UniformNames::texture0, (GLint) 0);
        uniforms->set (UniformNames::parShape, audioProcessor.shapeValue.load (std::memory_order_relaxed));
        // The ticker advances 0.05 per frame, so frame 20 gives 1.0.
        uniforms->set (UniformNames::ticker, (GLfloat) frameCounter * 0.05f);
        programs.draw (0);
    }

    // The counter advances even when nothing was drawn.
    ++frameCounter;
}

void EqualiserPanel::freeAllContextObjects()
{
    programs.release();

    // The texture is released only if one exists.
    if (texture.getTextureID() != 0)
        texture.release();
}
