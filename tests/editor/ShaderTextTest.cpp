// Every shader text compiles and links offline (glslangValidator from Debian's glslang-tools), as
// the GLSL 1.30 it is written in. The framework's translation for a 3.2 core context happens when
// a program is built; the GL display tests build every program that way on Mesa.
#include "EditorResources.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
    // The older forms (attribute, varying, texture2D) are still part of this version.
    juce::String asOlderGlsl (const juce::String& code)
    {
        return "#version 130\n" + code;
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

    const juce::String vertex = asOlderGlsl (BinaryData::passThrough_vert);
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
        const auto result = validate (vertex, asOlderGlsl (text));
        EXPECT_TRUE (result.passed) << name << ":\n"
                                    << result.output;
    }
}

TEST (ShaderTexts, TheValidatorRejectsABrokenText)
{
    // Guards the test above against a validator that accepts anything.
    const juce::File broken (ORVANTIS_TEST_SHADERS "/undeclared.frag");
    ASSERT_TRUE (broken.existsAsFile());
    const auto result = validate (vertex, asOlderGlsl (broken.loadFileAsString()));
    EXPECT_FALSE (result.passed);
}
