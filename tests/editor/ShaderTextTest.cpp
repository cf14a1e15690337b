// Every shader text compiles and links offline, translated for OpenGL 3.2 core as the framework
// translates it when a program is built (glslangValidator from Debian's glslang-tools).
#include "EditorResources.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
    // The framework's translation for a 3.2 context (OpenGLHelpers::translate...ToV3).
    juce::String vertexForV3 (const juce::String& code)
    {
        return "#version 150\n" + code.replace ("attribute", "in").replace ("varying", "out");
    }

    juce::String fragmentForV3 (const juce::String& code)
    {
        return "#version 150\nout vec4 fragColor;\n"
               + code.replace ("varying", "in").replace ("texture2D", "texture").replace ("gl_FragColor", "fragColor");
    }

    struct Validation
    {
        bool passed;
        juce::String output;
    };

    Validation validate (const juce::String& vertexText, const juce::String& fragmentText)
    {
        const juce::TemporaryFile vertex (".vert"), fragment (".frag");
        vertex.getFile().replaceWithText (vertexText);
        fragment.getFile().replaceWithText (fragmentText);

        juce::ChildProcess validator;

        if (! validator.start (juce::StringArray { "glslangValidator", "-l", vertex.getFile().getFullPathName(),
                                                   fragment.getFile().getFullPathName() }))
            return { false, "glslangValidator did not start" };

        const auto output = validator.readAllProcessOutput();
        validator.waitForProcessToFinish (20000);
        return { validator.getExitCode() == 0, output };
    }

    const juce::String vertex = vertexForV3 (BinaryData::passThrough_vert);
}

TEST (ShaderTexts, EveryProgramCompilesAndLinksOffline)
{
    const juce::String common (BinaryData::lookCommon_glsl);

    // The looks follow the text they share, as the main display builds them.
    const std::pair<const char*, juce::String> programs[] = {
        { "fractalOrange", common + BinaryData::fractalOrange_frag },
        { "fractalBlue", common + BinaryData::fractalBlue_frag },
        { "greenRings", common + BinaryData::greenRings_frag },
        { "ghostShell", common + BinaryData::ghostShell_frag },
        { "rainbowSpike", common + BinaryData::rainbowSpike_frag },
        { "display1980", common + BinaryData::display1980_frag },
        { "eqSpectrum", BinaryData::eqSpectrum_frag },
        { "widthStrip", BinaryData::widthStrip_frag },
    };

    for (const auto& [name, text] : programs)
    {
        const auto result = validate (vertex, fragmentForV3 (text));
        EXPECT_TRUE (result.passed) << name << ":\n"
                                    << result.output;
    }
}

TEST (ShaderTexts, TheValidatorRejectsABrokenText)
{
    // Guards the test above against a validator that accepts anything.
    const juce::File broken (ORVANTIS_TEST_SHADERS "/undeclared.frag");
    ASSERT_TRUE (broken.existsAsFile());
    const auto result = validate (vertex, fragmentForV3 (broken.loadFileAsString()));
    EXPECT_FALSE (result.passed);
}
