#pragma once

#include <juce_opengl/juce_opengl.h>

/** A GL texture refreshed from an image every frame without allocating: the image is copied,
    bottom row first (as the framework's texture loader stores it), into a buffer kept from the
    first upload, and later uploads of the same size only replace the texels. Filters linear,
    edges clamped, as the framework's loader sets them.

    Threads: render thread only, with the context current (the destructor too, unless the context
    is gone, in which case the name went with it). */
class ImageTexture
{
public:
    ImageTexture() = default;
    ~ImageTexture();

    /** [render thread] Uploads an ARGB image; the texture is left bound to GL_TEXTURE_2D. */
    void upload (const juce::Image&);

    /** [render thread] Binds the texture to GL_TEXTURE_2D of the active unit. */
    void bind() const;

    /** [render thread] Deletes the GL texture; the kept copy stays for the next context. */
    void release();

    GLuint getTextureID() const noexcept { return textureID; }

private:
    GLuint textureID = 0;
    int width = 0, height = 0;
    juce::HeapBlock<juce::PixelARGB> flipped;
    size_t flippedSize = 0;

    JUCE_DECLARE_NON_COPYABLE (ImageTexture)
};
