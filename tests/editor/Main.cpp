#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    // A creator that makes no application: the framework then counts this process as a standalone
    // program and installs its own X error handler, so a harmless X error (a window manager's atom
    // that Xvfb lacks) does not end the process through Xlib's default handler.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
