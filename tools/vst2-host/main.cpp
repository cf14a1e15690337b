/*
    vst2-host: a command-line VST 2.4 host for tests and quick checks.

        vst2-host info PLUGIN [options]
        vst2-host process PLUGIN IN.wav OUT.wav [options]
        vst2-host chunk-get PLUGIN FILE [options]
        vst2-host chunk-set PLUGIN FILE [--then-get FILE2] [options]
        vst2-host editor PLUGIN --screenshot FILE [--seconds S] [--signal SIGNAL] [--chunk FILE] [options]
        vst2-host editor PLUGIN --repeat N [--screenshot FILE] [--seconds S] [...]

    `vst2-host --help` lists the options. Every sub-command loads the plug-in,
    sends effOpen, the sample rate, the largest block size and 32-bit precision,
    applies --set-before-resume values, resumes it (effMainsChanged 1), applies
    --set values, does its work, then suspends, closes and unloads it.

    Output of `info` (and of `chunk-set`, which prints the same after loading the
    chunk) on stdout, one `key: value` line each, in this order:

        plugin: PATH                    as given
        entry: VSTPluginMain | main     the entry point that was used
        magic: 0x56737450
        unique-id: MVrb                 four characters, '?' for unprintable bytes
        unique-id-hex: 0x4d567262
        version: 0x10000                AEffect::version
        vendor-version: 0x10000         effGetVendorVersion
        vst-version: 2400               effGetVstVersion
        effect-name: TEXT               effGetEffectName
        vendor: TEXT                    effGetVendorString
        product: TEXT                   effGetProductString
        category: 1 Effect              effGetPlugCategory: number and name
        flags: 0x11 HasEditor CanReplacing
                                        hex value, then the name of each set bit
                                        (HasEditor CanReplacing ProgramChunks IsSynth
                                        NoSoundInStop CanDoubleReplacing, unknown:0x..)
        inputs: 2
        outputs: 2
        sample-rate: 44100              as sent to the plug-in
        block-size: 512                 as sent to the plug-in (largest block)
        initial-delay-on-open: 0        AEffect::initialDelay right after effOpen
        initial-delay: 0                AEffect::initialDelay after the resume
        programs: 1
        params: 9
        param 0 | NAME | LABEL | DISPLAY | 0.500000
                                        one line per parameter: index, name, label,
                                        display text, normalised value (%.6f),
                                        separated by " | "; texts as the plug-in
                                        gives them, possibly empty

    `chunk-set --then-get FILE2` and `chunk-get` add `chunk-bytes: N`.

    Output of `process`: sample-rate, block (as given, e.g. 512 or random:7:4096),
    file-channels, inputs, outputs, initial-delay, frames and blocks lines.

    `editor` loads the chunk (--chunk) before the resume and the --set values after
    it, starts an audio thread that plays the signal through processReplacing in
    real time, opens the editor in an X window (effEditGetRect, effEditOpen,
    effEditIdle at 60 Hz, following audioMasterSizeWindow), waits S seconds, saves
    the window as a PNG with ImageMagick's import, closes the editor, stops the
    audio and closes the plug-in. Output: editor-width, editor-height (the size
    last reported), signal, seconds, blocks and screenshot lines.
    With --repeat N the editor is opened, kept open S seconds and closed N times
    in a row, each time in a new window, while the audio thread keeps playing; the
    picture (optional then) is of the last opening, and an `openings: N` line
    comes before the screenshot line.

    Failures print one line "vst2-host: THING: reason" on stderr and exit with 2
    for usage errors (unknown sub-command or option, bad option value, unknown
    parameter, output naming an input) or 1 for runtime failures (missing or
    unreadable files, libraries that are not VST 2.4 plug-ins, plug-ins that fail).
*/

#include "HostCommands.h"
#include "HostError.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace
{
    int runCommandLine (int argc, char** argv)
    {
        if (argc < 2)
        {
            std::fputs (getUsageText().c_str(), stderr);
            return HostError::usageFailure;
        }

        const std::string name = argv[1];

        if (name == "--help" || name == "-h" || name == "help")
        {
            std::fputs (getUsageText().c_str(), stdout);
            return 0;
        }

        const auto* command = findHostCommand (name);

        if (command == nullptr)
            throw HostError::usage ("unknown sub-command '" + name + "' (see vst2-host --help)");

        const auto commandLine = CommandLine::parse (name, std::vector<std::string> (argv + 2, argv + argc), command->options);
        const auto numArguments = commandLine.positional.size();

        if (numArguments < command->minArguments || numArguments > command->maxArguments)
            throw HostError::usage (name + ": expected " + command->arguments + " (see vst2-host --help)");

        return command->run (commandLine);
    }
}

int main (int argc, char** argv)
{
    try
    {
        return runCommandLine (argc, argv);
    }
    catch (const HostError& error)
    {
        std::fflush (stdout);
        std::fprintf (stderr, "vst2-host: %s\n", error.what());
        return error.exitCode;
    }
    catch (const std::exception& error)
    {
        std::fflush (stdout);
        std::fprintf (stderr, "vst2-host: %s\n", error.what());
        return HostError::runtimeFailure;
    }
}
