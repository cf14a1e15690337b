/*
    vst2-host on bad input: every failure is one line on stderr that names the
    file or thing and the reason, exit code 2 for usage errors and 1 for runtime
    failures, and nothing is written that the user did not name.
*/

#include "HostRunner.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <fstream>

using HostRunner::TempDirectory;

namespace
{
    // Checks that vst2-host fails cleanly on bad input. Each case runs the host with one argument
    // list, then hands the result to HostRunner::expectFailure with the expected exit code and a
    // piece of the expected stderr line. The tests cover, in turn, files that are not plug-ins,
    // command-line mistakes, a bare call and bad audio paths. The tests that name output files
    // also check afterwards that those files were not created and that the input is unchanged. So
    // a run with the right message still fails the test if it wrote or overwrote a file.
    const std::string probePath = FAKE_PROBE_PATH;

    // Creates or truncates the file and writes the text through a temporary stream. Any stream
    // error is ignored, so a bad path would only show up later as a wrong failure message.
    void writeText (const std::string& path, const std::string& text)
    {
        std::ofstream (path) << text;
    }

    // One expected failure: the arguments after the program name, the exit code, and text that
    // must appear in stderr.
    struct BadCase
    {
        std::vector<std::string> args;
        // 2 for usage errors, 1 for runtime failures, as the cases below use them.
        int exitCode;
        std::string message;   // expected part of the stderr line
    };

    // Runs the cases in order, each through HostRunner::run. A failing case does not stop the
    // later ones, because expectFailure is used rather than an assertion that returns.
    void checkCases (const std::vector<BadCase>& cases)
    {
        for (const auto& c : cases)
        {
            // Prints the argument list with any failure, so the failing case can be told apart
            // from the others in the list.
            SCOPED_TRACE (testing::PrintToString (c.args));
            HostRunner::expectFailure (HostRunner::run (c.args), c.exitCode, c.message);
        }
    }
}

TEST (HostBadInput, FilesThatAreNotPlugins)
{
    TempDirectory directory;
    const auto textFile = directory.file ("notes.txt");
    writeText (textFile, "not a plug-in\n");

    // The process case names both a missing plug-in and a text file as input. The expected message
    // names the text file, so the case passes only if the audio input is rejected before the
    // plug-in is loaded.
    std::vector<BadCase> cases = {
        { { "info", directory.file ("missing.so") }, 1, directory.file ("missing.so") + ": cannot open plug-in: No such file or directory" },
        { { "info", directory.path }, 1, directory.path + ": cannot open plug-in: not a regular file" },
        { { "info", textFile }, 1, textFile + ": not a loadable shared library" },
        { { "info", FAKE_NO_ENTRY_PATH }, 1, std::string (FAKE_NO_ENTRY_PATH) + ": not a VST 2.4 plug-in: exports neither VSTPluginMain nor main" },
        { { "info", FAKE_NULL_ENTRY_PATH }, 1, std::string (FAKE_NULL_ENTRY_PATH) + ": VSTPluginMain returned no effect" },
        { { "info", FAKE_BAD_MAGIC_PATH }, 1, std::string (FAKE_BAD_MAGIC_PATH) + ": bad magic 0x12345678 from VSTPluginMain (expected 0x56737450)" },
        { { "process", directory.file ("missing.so"), textFile, directory.file ("out.wav") }, 1, textFile + ": cannot read audio file" }
    };

    // An executable is an ELF file but cannot be loaded as a library.
    if (HostRunner::fileExists ("/bin/ls"))
        cases.push_back ({ { "info", "/bin/ls" }, 1, "/bin/ls: not a loadable shared library" });

    // The list also holds the /bin/ls case when that file exists, so the number of cases depends
    // on the machine.
    checkCases (cases);
    // The failed process run must not leave a partial out.wav behind.
    EXPECT_FALSE (HostRunner::fileExists (directory.file ("out.wav")));
}

TEST (HostBadInput, CommandLineMistakes)
{
    // All of these exit with 2. The parameter-name cases show that names are matched exactly:
    // 'gain' fails where 'Gain' succeeds elsewhere. Index 2 is out of range because the probe has
    // indices 0 and 1. The values "random:" with no seed and "random:1:0" with a zero limit are
    // rejected. "--offline=yes" shows that a flag refuses an attached value, while other options
    // accept the "=" form.
    checkCases ({ { { "frobnicate", probePath }, 2, "unknown sub-command 'frobnicate'" },
                  { { "info" }, 2, "info: expected PLUGIN" },
                  { { "info", probePath, "extra" }, 2, "info: expected PLUGIN" },
                  { { "process", probePath, "in.wav" }, 2, "process: expected PLUGIN IN.wav OUT.wav" },
                  { { "info", probePath, "--bogus" }, 2, "unknown option '--bogus'" },
                  { { "info", probePath, "--then-get", "x.bin" }, 2, "option --then-get does not apply to 'info'" },
                  { { "info", probePath, "--rate" }, 2, "--rate: missing value" },
                  { { "info", probePath, "--rate", "fast" }, 2, "--rate: bad value 'fast'" },
                  { { "info", probePath, "--rate", "-44100" }, 2, "--rate: bad value '-44100'" },
                  { { "info", probePath, "--block", "0" }, 2, "--block: bad value '0'" },
                  { { "info", probePath, "--block", "12x" }, 2, "--block: bad value '12x'" },
                  { { "info", probePath, "--block", "random:" }, 2, "--block: bad value 'random:'" },
                  { { "info", probePath, "--block", "random:1:0" }, 2, "--block: bad value 'random:1:0'" },
                  { { "info", probePath, "--set", "Gain" }, 2, "--set: bad value 'Gain': expected NAME_OR_INDEX=VALUE" },
                  { { "info", probePath, "--set", "Gain=1.5" }, 2, "--set: bad value 'Gain=1.5': the value must be a number from 0 to 1, or nan, inf or -inf" },
                  { { "info", probePath, "--set", "Gain=loud" }, 2, "--set: bad value 'Gain=loud'" },
                  { { "info", probePath, "--set", "Volume=0.5" }, 2, probePath + ": no parameter named 'Volume'" },
                  { { "info", probePath, "--set", "gain=0.5" }, 2, probePath + ": no parameter named 'gain'" },
                  { { "info", probePath, "--set-before-resume", "2=0.5" }, 2, probePath + ": no parameter with index 2 (the plug-in has 2)" },
                  { { "info", probePath, "--offline=yes" }, 2, "--offline takes no value" } });
}

// With no arguments, usage goes to stderr with exit code 2. With --help, the text goes to stdout
// with exit code 0, and it includes the chunk-set synopsis.
TEST (HostBadInput, NoArgumentsPrintsUsage)
{
    const auto result = HostRunner::run ({});
    EXPECT_EQ (result.exitCode, 2);
    EXPECT_NE (result.err.find ("usage: vst2-host"), std::string::npos);

    const auto help = HostRunner::run ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_NE (help.out.find ("chunk-set PLUGIN FILE"), std::string::npos);
}

TEST (HostBadInput, AudioFilesAndOutputs)
{
    TempDirectory directory;
    const auto in = directory.file ("in.wav");
    const auto out = directory.file ("out.wav");
    const auto textFile = directory.file ("text.wav");
    // Two channels at 44100 Hz, 100 frames: a valid input, so the cases below fail only for the
    // reason they name.
    TestAudio::writeNoise (in, 2, 44100, 100);
    writeText (textFile, "RIFF but not really\n");
    // The input's bytes are kept so the end of the test can prove that no case, including the ones
    // that name the input as the output, changed it.
    const auto original = HostRunner::readFile (in);

    // The "/./" case shows that the output is compared with the input by the file it resolves to,
    // not by its spelling. Naming probePath as the output shows that the plug-in counts as an
    // input too. An unknown parameter during process is still a usage error, exit code 2.
    checkCases ({ { { "process", probePath, directory.file ("missing.wav"), out }, 1, directory.file ("missing.wav") + ": cannot read audio file" },
                  { { "process", probePath, textFile, out }, 1, textFile + ": cannot read audio file" },
                  { { "process", probePath, in, in }, 2, in + ": refusing to overwrite the input " + in },
                  { { "process", probePath, in, directory.path + "/./in.wav" }, 2, "refusing to overwrite the input" },
                  { { "process", probePath, in, probePath }, 2, "refusing to overwrite the input " + probePath },
                  { { "process", probePath, in, directory.file ("no/such/dir.wav") }, 1, directory.file ("no/such/dir.wav") + ": cannot write WAV" },
                  { { "process", probePath, in, out, "--set", "Volume=1" }, 2, "no parameter named 'Volume'" },
                  { { "chunk-set", probePath, directory.file ("missing.bin") }, 1, directory.file ("missing.bin") + ": cannot read" },
                  { { "chunk-set", probePath, in, "--then-get", in }, 2, "refusing to overwrite the input" },
                  { { "chunk-get", probePath, probePath }, 2, "refusing to overwrite the input" } });

    // Byte-for-byte equal to the noise written at the start.
    EXPECT_EQ (HostRunner::readFile (in), original);
    EXPECT_FALSE (HostRunner::fileExists (out));
}
