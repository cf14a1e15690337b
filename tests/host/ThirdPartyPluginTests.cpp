/*
    vst2-host (and with it our VST 2.4 headers) against ready-built plug-ins from
    Debian packages: DPF-built ones from dpf-plugins-vst (entry point `main`
    only) and JUCE-built ones from iem-plugin-suite-vst. A plug-in that is not
    installed is skipped.

    The pinned identities were read with vst2-host and checked another way:
    entry points with `nm -D`; strings with `strings`; unique ids and versions in
    the disassembly or the read-only data; names, vendors, ids, I/O and parameter
    counts also with JUCE 7.0.5's own VST2 host code. The IEM binaries were built
    with placeholder interface values: their pin flags read 0 and they ignore
    effSetBypass, so neither is checked here.
*/

#include "HostRunner.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using HostRunner::TempDirectory;

namespace
{
    struct KnownPlugin
    {
        const char* testName;
        const char* path;
        const char* entry;
        const char* uniqueId;
        const char* version;
        const char* effectName;
        const char* vendor;
        const char* product;
        const char* category;
        const char* flags;
        int inputs, outputs, parameters;
        const char* firstParameter;
        const char* lastParameter;
        const char* parameterToSet;   // set to 0.25 by name; reads back exactly
        bool isEffect;                // makes sound from its input (a synth without MIDI is silent)
    };

    const KnownPlugin knownPlugins[] = {
        { "MVerb", "/usr/lib/vst/MVerb-vst.so", "main", "MVrb", "0x10000",
          "MVerb", "Martin Eastwood, falkTX", "MVerb", "1 Effect", "0x11 HasEditor CanReplacing",
          2, 2, 9, "Damping", "Early/Late Mix", "Early/Late Mix", true },

        { "Kars", "/usr/lib/vst/Kars-vst.so", "main", "DKrs", "0x10100",
          "Kars", "falkTX", "Kars", "2 Synth", "0x110 CanReplacing IsSynth",
          0, 1, 3, "Sustain", "Volume", "Volume", false },

        { "FdnReverb", "/usr/lib/x86_64-linux-gnu/iem-plugin-suite/vst/libFdnReverb.so", "VSTPluginMain", "FdRe", "0x10204",
          "FdnReverb", "IEM", "FdnReverb", "1 Effect", "0x231 HasEditor CanReplacing ProgramChunks NoSoundInStop",
          64, 64, 11, "Room Size", "Fdn Size (internal)", "Dry/Wet", true },

        { "DualDelay", "/usr/lib/x86_64-linux-gnu/iem-plugin-suite/vst/libDualDelay.so", "VSTPluginMain", "DuDe", "0x502",
          "DualDelay", "IEM", "DualDelay", "1 Effect", "0x231 HasEditor CanReplacing ProgramChunks NoSoundInStop",
          64, 64, 21, "Ambisonics Order", "LFO right depth", "Wet amount left", true }
    };

    // Names the case in test output instead of a byte dump.
    void PrintTo (const KnownPlugin& plugin, std::ostream* stream)
    {
        *stream << plugin.testName;
    }

    class ThirdPartyPlugin : public testing::TestWithParam<KnownPlugin>
    {
    protected:
        void SetUp() override
        {
            if (! HostRunner::fileExists (GetParam().path))
                GTEST_SKIP() << GetParam().path << " is not installed (packages dpf-plugins-vst, iem-plugin-suite-vst)";
        }

        bool keepsChunks() const { return std::string (GetParam().flags).find ("ProgramChunks") != std::string::npos; }
    };
}

TEST_P (ThirdPartyPlugin, IdentityMatchesTheBinary)
{
    const auto& plugin = GetParam();
    const auto report = HostRunner::info (plugin.path);

    EXPECT_EQ (report["entry"], plugin.entry);
    EXPECT_EQ (report["magic"], "0x56737450");
    EXPECT_EQ (report["unique-id"], plugin.uniqueId);
    EXPECT_EQ (report["version"], plugin.version);
    EXPECT_EQ (report["vst-version"], "2400");
    EXPECT_EQ (report["effect-name"], plugin.effectName);
    EXPECT_EQ (report["vendor"], plugin.vendor);
    EXPECT_EQ (report["product"], plugin.product);
    EXPECT_EQ (report["category"], plugin.category);
    EXPECT_EQ (report["flags"], plugin.flags);
    EXPECT_EQ (report.getInt ("inputs"), plugin.inputs);
    EXPECT_EQ (report.getInt ("outputs"), plugin.outputs);
    EXPECT_EQ (report.getInt ("params"), plugin.parameters);
    EXPECT_EQ (report.getInt ("programs"), 1);

    ASSERT_EQ ((int) report.parameters.size(), plugin.parameters);
    EXPECT_EQ (report.parameters.front().name, plugin.firstParameter);
    EXPECT_EQ (report.parameters.back().name, plugin.lastParameter);

    for (int i = 0; i < plugin.parameters; ++i)
    {
        EXPECT_EQ (report.parameters[(size_t) i].index, i);
        EXPECT_GE (report.parameters[(size_t) i].value, 0.0);
        EXPECT_LE (report.parameters[(size_t) i].value, 1.0);
    }
}

TEST_P (ThirdPartyPlugin, ParameterSetByNameReadsBack)
{
    const auto& plugin = GetParam();
    const auto report = HostRunner::info (plugin.path, { "--set", std::string (plugin.parameterToSet) + "=0.25" });

    bool found = false;

    for (const auto& parameter : report.parameters)
    {
        if (parameter.name == plugin.parameterToSet)
        {
            EXPECT_NEAR (parameter.value, 0.25, 1.0e-6);
            found = true;
        }
    }

    EXPECT_TRUE (found);
}

TEST_P (ThirdPartyPlugin, ProcessesNoiseIntoFiniteOutput)
{
    const auto& plugin = GetParam();
    TempDirectory directory;
    const auto in = directory.file ("noise.wav");
    TestAudio::writeNoise (in, 2, 44100, 11025, 0.3f);

    // A fixed block size, and sizes that change on every call.
    for (const auto* blocks : { "512", "random:11:1024" })
    {
        SCOPED_TRACE (blocks);
        const auto out = directory.file (std::string ("out-") + blocks + ".wav");
        const auto result = HostRunner::run ({ "process", plugin.path, in, out, "--block", blocks });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto report = HostRunner::parseReport (result.out);
        EXPECT_EQ (report.getInt ("inputs"), plugin.inputs);
        EXPECT_EQ (report["frames"], "11025");

        const auto output = TestAudio::read (out);
        ASSERT_EQ (output.channels, plugin.outputs);
        ASSERT_EQ (output.frames, 11025);
        EXPECT_EQ (output.sampleRate, 44100);
        EXPECT_TRUE (TestAudio::allFinite (output));

        for (int channel = 0; channel < std::min (2, output.channels); ++channel)
        {
            if (plugin.isEffect)
                EXPECT_GT (TestAudio::rms (output, channel), 0.01) << "channel " << channel;
            else
                EXPECT_EQ (TestAudio::rms (output, channel), 0.0) << "channel " << channel;
        }
    }
}

TEST_P (ThirdPartyPlugin, ChunkRoundTripsThroughAFreshProcess)
{
    const auto& plugin = GetParam();
    TempDirectory directory;
    const auto chunk = directory.file ("state.bin");
    const auto again = directory.file ("again.bin");
    const std::string setting = std::string (plugin.parameterToSet) + "=0.25";

    const auto got = HostRunner::run ({ "chunk-get", plugin.path, chunk, "--set", setting });

    if (! keepsChunks())
    {
        EXPECT_EQ (got.exitCode, 1);
        EXPECT_NE (got.err.find ("does not keep its state in chunks"), std::string::npos) << got.err;
        EXPECT_FALSE (HostRunner::fileExists (chunk));
        return;
    }

    ASSERT_EQ (got.exitCode, 0) << got.err;
    ASSERT_FALSE (HostRunner::readFile (chunk).empty());

    // What the plug-in reports after the same setting is what the restore must give.
    const auto expected = HostRunner::info (plugin.path, { "--set", setting });
    const auto set = HostRunner::run ({ "chunk-set", plugin.path, chunk, "--then-get", again });
    ASSERT_EQ (set.exitCode, 0) << set.err;
    const auto restored = HostRunner::parseReport (set.out);

    ASSERT_EQ (restored.parameters.size(), expected.parameters.size());

    for (size_t i = 0; i < expected.parameters.size(); ++i)
    {
        EXPECT_EQ (restored.parameters[i].display, expected.parameters[i].display) << expected.parameters[i].name;
        EXPECT_NEAR (restored.parameters[i].value, expected.parameters[i].value, 1.0e-6) << expected.parameters[i].name;
    }

    EXPECT_EQ (HostRunner::readFile (again), HostRunner::readFile (chunk));
}

INSTANTIATE_TEST_SUITE_P (Debian, ThirdPartyPlugin, testing::ValuesIn (knownPlugins),
                          [] (const testing::TestParamInfo<KnownPlugin>& info) { return std::string (info.param.testName); });
