/*
 * Lets test code run on the render thread around each frame pass of an open editor, through a
 * frame observer the editor calls with false when a pass starts and true when it ends. The message
 * thread waits on an atomic done flag. Free helpers read back GL pixels, map a child's bounds to
 * its GL viewport, and write screenshots.
 */
#include "GLProbe.h"

#include "gl/PanelGL.h"

#include <vector>

using namespace juce::gl;

GLProbe::GLProbe (OrvantisProAudioProcessorEditor& e, AfterFrame a, BeforeFrame b)
    : editor (e), after (std::move (a)), before (std::move (b))
{
    EditorTestAccess::setFrameObserver (editor, [this] (bool drawn) {
        // Once `after` has returned true, later passes are ignored, so `after` is never called
        // again.
        if (done.load())
            return;

        if (! drawn)
        {
            started = true;

            // `before` gets the number this pass will have once it ends: with frames at 2 it gets
            // 3, and `after` is then called with 3.
            if (before)
                before (frames + 1);

            return;
        }

        // A pass that was under way when the probe came is not counted: `before` did not run for it.
        if (started && after (++frames))
            done.store (true);
    });
}

GLProbe::~GLProbe()
{
    // Clears the observer so the editor stops calling a lambda that holds a pointer to this probe.
    EditorTestAccess::setFrameObserver (editor, {});
}

bool GLProbe::waitUntilDone (int timeoutMilliseconds)
{
    return pumpUntil ([this] { return done.load(); }, timeoutMilliseconds);
}

bool waitFrames (OrvantisProAudioProcessorEditor& editor, int count)
{
    // A count of 1 or less finishes on the first whole pass, because frames start at 1.
    GLProbe probe (editor, [count] (int frame) { return frame >= count; });
    return probe.waitUntilDone();
}

juce::Image readPixels (juce::Rectangle<int> v)
{
    std::vector<juce::uint8> rgba ((size_t) (v.getWidth() * v.getHeight() * 4));
    // Rows are packed with no padding, so each row is exactly width * 4 bytes, as the offsets
    // below assume.
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (v.getX(), v.getY(), v.getWidth(), v.getHeight(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

    juce::Image image (juce::Image::RGB, v.getWidth(), v.getHeight(), false, juce::SoftwareImageType());

    for (int y = 0; y < v.getHeight(); ++y)
    {
        // GL gives the bottom row first, so image row y reads GL row height - 1 - y. With a height
        // of 10, row 0 reads GL row 9.
        const auto* row = rgba.data() + (size_t) ((v.getHeight() - 1 - y) * v.getWidth() * 4);

        for (int x = 0; x < v.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (row[x * 4], row[x * 4 + 1], row[x * 4 + 2]));
    }

    return image;
}

juce::Rectangle<int> viewportOf (OpenEditor& open, const juce::String& childName)
{
    return PanelGL::viewport (open.child (childName)->getBounds(), open.editor->getHeight(), 1.0f);
}

void saveScreenshot (const juce::Image& image, const juce::String& fileName)
{
    auto file = screenshotFolder().getChildFile (fileName);
    // JUCE's FileOutputStream appends to a file that already exists, so an old file is deleted
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::File captureWindow (OrvantisProAudioProcessorEditor& editor, const juce::String& fileName)
{
    auto file = screenshotFolder().getChildFile (fileName);
    file.deleteFile();
    const auto window = juce::String ((juce::pointer_sized_uint) editor.getWindowHandle());
    juce::ChildProcess import;

    // If `import` cannot start, the path is still returned, and the file may not exist. A started
    // process is waited on for up to 20 seconds.
    if (import.start (juce::StringArray { "import", "-window", window, file.getFullPathName() }))
        import.waitForProcessToFinish (20000);

    return file;
}
