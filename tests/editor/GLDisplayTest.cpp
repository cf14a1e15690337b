#include "GLProbe.h"

#include <gtest/gtest.h>

namespace
{
    const char* const lookNames[] = { "fractalOrange", "fractalBlue", "greenRings", "ghostShell", "rainbowSpike", "display1980" };

    /** Music-like meters, raised before every frame as the audio thread would. */
    void raiseMeters (OrvantisProAudioProcessor& p, float left, float right, float bass, float fizz)
    {
        p.peakLeft = left;
        p.peakRight = right;
        p.lowBandActivity = bass;
        p.highBandActivity = fizz;
    }
}

TEST (GLDisplay, ScreenshotsOfEveryLook)
{
    OpenEditor open;

    for (const auto height : { 624, 1248 })
    {
        open.editor->setSize ((int) ((float) height * open.editor->aspectRatio), height);
        pumpMessages (100);

        for (int type = 0; type < 6; ++type)
        {
            EditorTestAccess::mainPanel (*open.editor).displayType = type;
            EditorTestAccess::equaliserPanel (*open.editor).displayType = type;
            EditorTestAccess::setGlClearFrames (*open.editor, 2);

            const auto main = viewportOf (open, "mainPanel");
            juce::Image pixels;
            GLProbe probe (*open.editor,
                           [&] (int frame)
                           {
                               if (frame < 60)
                                   return false;

                               pixels = readPixels (main);
                               return true;
                           },
                           [&] (int) { raiseMeters (open.processor, 0.75f, 0.55f, 0.4f, 0.2f); });

            ASSERT_TRUE (probe.waitUntilDone());
            saveScreenshot (pixels, juce::String (lookNames[type]) + "-" + juce::String (height) + ".png");
            captureWindow (*open.editor, juce::String ("editor-") + lookNames[type] + "-" + juce::String (height) + ".png");
        }
    }
}
