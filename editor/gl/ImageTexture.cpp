/*
 * Keeps one GL texture in step with a JUCE ARGB image. upload copies the image rows in reverse
 * order into a buffer that only grows, creates the texture name on first use, and then either
 * replaces the texels or reallocates storage, depending on whether the size matches the last
 * upload. release deletes the name and zeroes the stored size, so the next upload allocates
 * afresh. Every call needs the context current.
 */
#include "ImageTexture.h"

using namespace juce::gl;

ImageTexture::~ImageTexture()
{
    // With no active context the name is not deleted here.
    if (juce::OpenGLHelpers::isContextActive())
        release();
}

void ImageTexture::upload (const juce::Image& image)
{
    const auto w = image.getWidth();
    const auto h = image.getHeight();
    const auto numPixels = (size_t) w * (size_t) h;

    // An empty or non-ARGB image leaves the texture and the buffer as they were.
    if (numPixels == 0 || ! image.isARGB())
        return;

    // The buffer never shrinks: after a 256×1 image, a 128×1 image reuses the 256-pixel block.
    if (numPixels > flippedSize)
    {
        flipped.malloc (numPixels);
        flippedSize = numPixels;
    }

    {
        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < h; ++y)
        {
            auto* src = reinterpret_cast<const juce::PixelARGB*> (source.getLinePointer (y));
            // Source row y lands at row h-1-y, so with h = 4 the top row becomes buffer row 3.
            auto* dst = flipped + (size_t) w * (size_t) (h - 1 - y);

            for (int x = 0; x < w; ++x)
                dst[x] = src[x];
        }
    }

    // This is false on the first upload and after release, because the name is 0 then, so those
    // calls always allocate storage.
    const auto sameSize = textureID != 0 && w == width && h == height;

    if (textureID == 0)
    {
        glGenTextures (1, &textureID);
        glBindTexture (GL_TEXTURE_2D, textureID);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    else
    {
        glBindTexture (GL_TEXTURE_2D, textureID);
    }

    // Rows in `flipped` follow one another with no padding between them.
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);

    // The pixels are stored B, G, R, A in memory on this platform.
    if (sameSize)
    {
        glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, flipped.get());
    }
    else
    {
        // Recording the new size sends later uploads of this size to glTexSubImage2D.
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, flipped.get());
        width = w;
        height = h;
    }
}

void ImageTexture::bind() const
{
    glBindTexture (GL_TEXTURE_2D, textureID);
}

void ImageTexture::release()
{
    if (textureID != 0)
        glDeleteTextures (1, &textureID);

    textureID = 0;
    width = height = 0;
}
