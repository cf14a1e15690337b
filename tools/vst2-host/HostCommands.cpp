/*
 * Implements the five sub-commands behind a table that pairs each name with its usage, accepted
 * options and run function, and builds the help text from that table. Every run function loads a
 * PluginInstance, checks what it needs and calls startPlugin. startPlugin checks every parameter
 * name, prepares, runs a per-command hook, applies the before-resume settings, resumes and then
 * applies the rest. process drives the plug-in block by block on this thread into a WAV file.
 * editor runs an AudioThread beside one or more HostedEditor openings and may save a picture.
 * Results go to stdout as "key: value" lines, and failures are thrown as usage or runtime
 * HostErrors.
 */
#include "HostCommands.h"

#include "AudioFile.h"
#include "AudioThread.h"
#include "EditorWindow.h"
#include "HostError.h"
#include "HostedEditor.h"
#include "PluginInstance.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>

namespace
{
    // The options every sub-command accepts; each table entry adds its own on top.
    const unsigned commonOptions = CommandLine::rateOption | CommandLine::blockOption | CommandLine::setOption
                                   | CommandLine::setBeforeResumeOption | CommandLine::traceOption;

    //==============================================================================
    /** Refuses to write `output` when it names the same file as `input`. */
    void refuseSameFile (const std::string& output, const std::string& input)
    {
        struct stat outputStatus
        {};
        struct stat inputStatus
        {};

        // Equal strings catch two spellings of a file that does not exist yet. Otherwise the
        // device and inode comparison catches two spellings of one existing file, such as
        // "out.wav" and "./out.wav". If the output does not exist yet, stat fails and writing is
        // allowed.
        const bool same = output == input
                          || (::stat (output.c_str(), &outputStatus) == 0 && ::stat (input.c_str(), &inputStatus) == 0
                              && outputStatus.st_dev == inputStatus.st_dev && outputStatus.st_ino == inputStatus.st_ino);

        if (same)
            throw HostError::usage (output + ": refusing to overwrite the input " + input);
    }

    std::vector<char> readBinaryFile (const std::string& path)
    {
        std::ifstream stream (path, std::ios::binary);

        if (! stream)
            throw HostError::runtime (path + ": cannot read: " + std::strerror (errno));

        // The extra parentheses around the first iterator keep this a variable definition rather
        // than a function declaration.
        std::vector<char> data ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());

        if (stream.bad())
            throw HostError::runtime (path + ": cannot read: " + std::strerror (errno));

        // An empty file is refused here, so chunk-set and editor's --chunk never pass an empty
        // chunk to the plug-in.
        if (data.empty())
            throw HostError::runtime (path + ": the chunk file is empty");

        return data;
    }

    void writeBinaryFile (const std::string& path, const std::vector<char>& data)
    {
        std::ofstream stream (path, std::ios::binary | std::ios::trunc);

        if (! stream)
            throw HostError::runtime (path + ": cannot write: " + std::strerror (errno));

        stream.write (data.data(), (std::streamsize) data.size());
        // close() flushes the stream, so a failure writing the buffered data shows up in the state
        // checked next.
        stream.close();

        if (! stream)
            throw HostError::runtime (path + ": cannot write: " + std::strerror (errno));
    }

    //==============================================================================
    HostSettings makeHostSettings (const CommandLine& commandLine, double sampleRate)
    {
        HostSettings settings;
        settings.sampleRate = sampleRate;
        // The plug-in is told the schedule's maximum, the largest size next() can return, so
        // random blocks never exceed what it prepared for.
        settings.maximumBlockSize = commandLine.blocks.getMaximumBlockSize();
        settings.offline = commandLine.offline;
        settings.trace = commandLine.trace;
        return settings;
    }

    void applySettings (PluginInstance& plugin, const std::vector<ParameterSetting>& settings)
    {
        for (const auto& setting : settings)
            plugin.setParameter (plugin.findParameter (setting.parameter), setting.value);
    }

    /** The start every sub-command shares: rate, block size and precision, the
        early parameter values, the resume (effMainsChanged 1, where plug-ins
        prepare and report their latency), then the --set values. */
    template <typename BeforeResume>
    void startPlugin (PluginInstance& plugin, const CommandLine& commandLine, BeforeResume&& beforeResume)
    {
        // Resolve every name first, so that a bad one fails before anything changes.
        for (const auto* list : { &commandLine.settingsBeforeResume, &commandLine.settings })
            for (const auto& setting : *list)
                plugin.findParameter (setting.parameter);

        // The steps run in the order that getUsageText describes: the hook (chunk loading), then
        // --set-before-resume, the resume, then --set. A --set-before-resume value therefore
        // overrides the chunk's value for that parameter.
        plugin.prepare();
        beforeResume();
        applySettings (plugin, commandLine.settingsBeforeResume);
        plugin.resume();
        applySettings (plugin, commandLine.settings);
    }

    //==============================================================================
    std::string fourCharacters (VstInt32 code)
    {
        std::string text;

        // Reads the code from its most significant byte, so 0x41424344 prints "ABCD"; bytes
        // outside printable ASCII become '?'.
        for (int shift = 24; shift >= 0; shift -= 8)
        {
            const auto c = (char) ((code >> shift) & 0xff);
            text += (c >= 0x20 && c < 0x7f) ? c : '?';
        }

        return text;
    }

    const char* categoryName (VstIntPtr category)
    {
        switch (category)
        {
            // clang-format off
            case kPlugCategUnknown:         return "Unknown";
            case kPlugCategEffect:          return "Effect";
            case kPlugCategSynth:           return "Synth";
            case kPlugCategAnalysis:        return "Analysis";
            case kPlugCategMastering:       return "Mastering";
            case kPlugCategSpacializer:     return "Spacializer";
            case kPlugCategRoomFx:          return "RoomFx";
            case kPlugSurroundFx:           return "SurroundFx";
            case kPlugCategRestoration:     return "Restoration";
            case kPlugCategOfflineProcess:  return "OfflineProcess";
            case kPlugCategShell:           return "Shell";
            case kPlugCategGenerator:       return "Generator";
            // Any value not in the list, negatives included, is reported as "Invalid".
            default:                        return "Invalid";
                // clang-format on
        }
    }

    std::string describeFlags (VstInt32 flags)
    {
        static const struct
        {
            VstInt32 bit;
            const char* name;
        } names[] = {
            // clang-format off
            { effFlagsHasEditor,          "HasEditor" },
            { effFlagsCanReplacing,       "CanReplacing" },
            { effFlagsProgramChunks,      "ProgramChunks" },
            { effFlagsIsSynth,            "IsSynth" },
            { effFlagsNoSoundInStop,      "NoSoundInStop" },
            // clang-format on
            { effFlagsCanDoubleReplacing, "CanDoubleReplacing" }
        };

        char text[32];
        std::snprintf (text, sizeof (text), "0x%x", (unsigned) flags);
        std::string result = text;
        // unknown starts with every bit set in flags and loses each named bit, so only the unnamed
        // bits are left for the " unknown:" suffix.
        auto unknown = (unsigned) flags;

        for (const auto& entry : names)
        {
            if ((flags & entry.bit) != 0)
            {
                result += std::string (" ") + entry.name;
                unknown &= ~(unsigned) entry.bit;
            }
        }

        if (unknown != 0)
        {
            std::snprintf (text, sizeof (text), " unknown:0x%x", unknown);
            result += text;
        }

        return result;
    }

    /** The report of `info` and `chunk-set`; its format is described in main.cpp. */
    void printInfo (PluginInstance& plugin, const HostSettings& settings)
    {
        auto& effect = plugin.getEffect();
        // The category is asked for once and printed both as a number and as a name.
        const auto category = plugin.dispatch (effGetPlugCategory);

        std::printf ("plugin: %s\n", plugin.getPath().c_str());
        std::printf ("entry: %s\n", plugin.getEntryName().c_str());
        std::printf ("magic: 0x%08x\n", (unsigned) effect.magic);
        std::printf ("unique-id: %s\n", fourCharacters (effect.uniqueID).c_str());
        std::printf ("unique-id-hex: 0x%08x\n", (unsigned) effect.uniqueID);
        std::printf ("version: 0x%x\n", (unsigned) effect.version);
        std::printf ("vendor-version: 0x%llx\n", (unsigned long long) plugin.dispatch (effGetVendorVersion));
        std::printf ("vst-version: %lld\n", (long long) plugin.dispatch (effGetVstVersion));
        std::printf ("effect-name: %s\n", plugin.getString (effGetEffectName).c_str());
        std::printf ("vendor: %s\n", plugin.getString (effGetVendorString).c_str());
        std::printf ("product: %s\n", plugin.getString (effGetProductString).c_str());
        std::printf ("category: %lld %s\n", (long long) category, categoryName (category));
        std::printf ("flags: %s\n", describeFlags (effect.flags).c_str());
        std::printf ("inputs: %d\n", effect.numInputs);
        std::printf ("outputs: %d\n", effect.numOutputs);
        std::printf ("sample-rate: %g\n", settings.sampleRate);
        std::printf ("block-size: %d\n", settings.maximumBlockSize);
        std::printf ("initial-delay-on-open: %d\n", plugin.getInitialDelayOnOpen());
        // effect.initialDelay is read here, after the resume, which is when plug-ins report their
        // latency.
        std::printf ("initial-delay: %d\n", effect.initialDelay);
        std::printf ("programs: %d\n", effect.numPrograms);
        std::printf ("params: %d\n", effect.numParams);

        // One line per parameter, with fields separated by " | " and the value as it stands after
        // any --set.
        for (int i = 0; i < effect.numParams; ++i)
            std::printf ("param %d | %s | %s | %s | %.6f\n", i,
                         plugin.getParameterName (i).c_str(),
                         plugin.getParameterLabel (i).c_str(),
                         plugin.getParameterDisplay (i).c_str(),
                         (double) plugin.getParameter (i));
    }

    //==============================================================================
    int runInfo (const CommandLine& commandLine)
    {
        const auto settings = makeHostSettings (commandLine, commandLine.sampleRate);
        PluginInstance plugin (commandLine.positional[0], settings);
        // The empty hook means that nothing goes in before the --set-before-resume values.
        startPlugin (plugin, commandLine, [] {});
        printInfo (plugin, settings);
        return 0;
    }

    int runProcess (const CommandLine& commandLine)
    {
        const auto& pluginPath = commandLine.positional[0];
        const auto& inputPath = commandLine.positional[1];
        const auto& outputPath = commandLine.positional[2];

        // Both checks run before anything is read or loaded, so a bad output path fails before the
        // plug-in is touched.
        refuseSameFile (outputPath, inputPath);
        refuseSameFile (outputPath, pluginPath);

        const auto input = AudioFile::read (inputPath);
        // --rate overrides the file's rate; without it the plug-in runs at IN's rate, and the
        // output is written at that same rate.
        const auto settings = makeHostSettings (commandLine, commandLine.hasSampleRate ? commandLine.sampleRate
                                                                                       : input.sampleRate);
        PluginInstance plugin (pluginPath, settings);
        auto& effect = plugin.getEffect();

        // The processReplacing pointer and the CanReplacing flag must both be present.
        if (effect.processReplacing == nullptr || (effect.flags & effFlagsCanReplacing) == 0)
            throw HostError::runtime (pluginPath + ": the plug-in does not support processReplacing");

        if (effect.numOutputs < 1)
            throw HostError::runtime (pluginPath + ": the plug-in has no outputs");

        startPlugin (plugin, commandLine, [] {});

        const int numInputs = effect.numInputs;
        const int numOutputs = effect.numOutputs;
        const int maximumBlockSize = settings.maximumBlockSize;

        // Input i reads file channel i; a mono file feeds the first two inputs;
        // inputs without a file channel get silence, file channels without an
        // input are dropped.
        const auto sourceChannel = [&input] (int pluginInput) {
            // With a mono file and a 4-input plug-in, inputs 0 and 1 read channel 0 and inputs 2
            // and 3 get -1, which means silence.
            if (input.channels == 1)
                return pluginInput < 2 ? 0 : -1;

            return pluginInput < input.channels ? pluginInput : -1;
        };

        std::vector<std::vector<float>> inputBuffers ((size_t) numInputs, std::vector<float> ((size_t) maximumBlockSize));
        std::vector<std::vector<float>> outputBuffers ((size_t) numOutputs, std::vector<float> ((size_t) maximumBlockSize));
        // At least one input pointer, so a plug-in with no inputs still gets a non-empty array;
        // the output array needs no guard because the check above requires at least one output.
        std::vector<float*> inputPointers ((size_t) std::max (numInputs, 1), nullptr);
        std::vector<float*> outputPointers ((size_t) numOutputs, nullptr);

        for (int c = 0; c < numInputs; ++c)
            inputPointers[(size_t) c] = inputBuffers[(size_t) c].data();

        for (int c = 0; c < numOutputs; ++c)
            outputPointers[(size_t) c] = outputBuffers[(size_t) c].data();

        // Sized to the input's frame count, so output frame n is the plug-in's output for input
        // frame n, with any delay included.
        AudioFile output (numOutputs, settings.sampleRate, input.frames);
        // A copy, because next() advances the state and commandLine is const.
        auto blocks = commandLine.blocks;
        long long numBlocks = 0;

        plugin.startProcessing();

        for (std::int64_t position = 0; position < input.frames;)
        {
            // The last block is cut to the frames that are left: 1000 frames with --block 512
            // gives blocks of 512 and 488.
            const auto numFrames = (int) std::min<std::int64_t> (blocks.next(), input.frames - position);

            for (int c = 0; c < numInputs; ++c)
            {
                const auto source = sourceChannel (c);

                for (int i = 0; i < numFrames; ++i)
                    inputBuffers[(size_t) c][(size_t) i] = source >= 0 ? input.sample (source, position + i) : 0.0f;
            }

            // Outputs start at zero on each block, so a channel the plug-in leaves untouched comes
            // out silent rather than repeating the previous block.
            for (auto& buffer : outputBuffers)
                std::fill (buffer.begin(), buffer.end(), 0.0f);

            // position is the sample position of the block's first frame, passed as a double.
            plugin.process (inputPointers.data(), outputPointers.data(), numFrames, (double) position);

            for (int c = 0; c < numOutputs; ++c)
                for (int i = 0; i < numFrames; ++i)
                    output.sample (c, position + i) = outputBuffers[(size_t) c][(size_t) i];

            position += numFrames;
            ++numBlocks;
        }

        // Processing is stopped and the plug-in suspended before the WAV is written, so a write
        // error is thrown only after that.
        plugin.stopProcessing();
        plugin.suspend();
        output.writeFloatWav (outputPath);

        std::printf ("sample-rate: %g\n", settings.sampleRate);
        std::printf ("block: %s\n", commandLine.blocks.describe().c_str());
        std::printf ("file-channels: %d\n", input.channels);
        std::printf ("inputs: %d\n", numInputs);
        std::printf ("outputs: %d\n", numOutputs);
        std::printf ("initial-delay: %d\n", effect.initialDelay);
        std::printf ("frames: %lld\n", (long long) input.frames);
        std::printf ("blocks: %lld\n", numBlocks);
        return 0;
    }

    int runChunkGet (const CommandLine& commandLine)
    {
        const auto& pluginPath = commandLine.positional[0];
        const auto& chunkPath = commandLine.positional[1];
        // Only one clash is checked here: the chunk file may not be the plug-in itself.
        refuseSameFile (chunkPath, pluginPath);

        PluginInstance plugin (pluginPath, makeHostSettings (commandLine, commandLine.sampleRate));
        startPlugin (plugin, commandLine, [] {});
        const auto chunk = plugin.getChunk();
        writeBinaryFile (chunkPath, chunk);
        std::printf ("chunk-bytes: %zu\n", chunk.size());
        return 0;
    }

    int runChunkSet (const CommandLine& commandLine)
    {
        const auto& pluginPath = commandLine.positional[0];
        const auto& chunkPath = commandLine.positional[1];

        if (! commandLine.thenGetFile.empty())
        {
            // These checks run before the chunk is read, so a clash fails before the plug-in is
            // loaded.
            refuseSameFile (commandLine.thenGetFile, chunkPath);
            refuseSameFile (commandLine.thenGetFile, pluginPath);
        }

        const auto chunk = readBinaryFile (chunkPath);
        const auto settings = makeHostSettings (commandLine, commandLine.sampleRate);
        PluginInstance plugin (pluginPath, settings);

        // Like a host restoring a session: the state goes in before the resume.
        startPlugin (plugin, commandLine, [&] { plugin.setChunk (chunk); });
        // The report shows the parameters as the loaded chunk and any settings left them.
        printInfo (plugin, settings);

        if (! commandLine.thenGetFile.empty())
        {
            // Read after printInfo, so the chunk written is the state after loading and after
            // every setting.
            const auto newChunk = plugin.getChunk();
            writeBinaryFile (commandLine.thenGetFile, newChunk);
            std::printf ("chunk-bytes: %zu\n", newChunk.size());
        }

        return 0;
    }

    int runEditor (const CommandLine& commandLine)
    {
        const auto& pluginPath = commandLine.positional[0];
        const auto& screenshotPath = commandLine.screenshotFile;

        // A repeated run is for opening and closing; its picture is optional.
        if (screenshotPath.empty() && commandLine.repeat == 0)
            throw HostError::usage ("editor: expected --screenshot FILE (see vst2-host --help)");

        if (! screenshotPath.empty())
            refuseSameFile (screenshotPath, pluginPath);

        std::vector<char> chunk;

        if (! commandLine.chunkFile.empty())
        {
            if (! screenshotPath.empty())
                refuseSameFile (screenshotPath, commandLine.chunkFile);

            chunk = readBinaryFile (commandLine.chunkFile);
        }

        // Prepared before the PluginInstance below, and window is declared first so that it is
        // destroyed after the plug-in.
        EditorWindow::prepareXlib (commandLine.trace);
        EditorWindow window;

        // Destroyed in reverse order on every path: the editor closes, the audio
        // thread stops, then the plug-in is suspended and closed, all on this thread.
        const auto settings = makeHostSettings (commandLine, commandLine.sampleRate);
        PluginInstance plugin (pluginPath, settings);
        auto& effect = plugin.getEffect();

        // Both capabilities are checked before startPlugin, so an unsuitable plug-in is refused
        // without being resumed.
        if ((effect.flags & effFlagsHasEditor) == 0)
            throw HostError::runtime (pluginPath + ": the plug-in has no editor (effFlagsHasEditor is clear)");

        if (effect.processReplacing == nullptr || (effect.flags & effFlagsCanReplacing) == 0)
            throw HostError::runtime (pluginPath + ": the plug-in does not support processReplacing");

        startPlugin (plugin, commandLine, [&] {
            if (! chunk.empty())
                plugin.setChunk (chunk);
        });

        // Processing starts before the audio thread exists, as AudioThread requires.
        plugin.startProcessing();
        AudioThread audio (plugin, commandLine.signal, commandLine.blocks, settings.sampleRate);
        // Without --repeat the editor opens once; with --repeat 3 it opens three times, and only
        // the third opening can be pictured.
        const auto openings = std::max (1, commandLine.repeat);
        int width = 0, height = 0;

        // Each opening gets a window of its own, as a host's new editor window does; every
        // editor is closed and its window destroyed before the next one opens.
        for (int opening = 1; opening <= openings; ++opening)
        {
            std::optional<EditorWindow> ownWindow;

            // The first opening reuses window; each later opening builds a fresh EditorWindow,
            // which is destroyed at the end of the iteration after the editor inside it.
            if (opening > 1)
                ownWindow.emplace();

            // Each opening lasts until the audio thread has run a block beside it, however
            // late a busy machine brings it.
            HostedEditor editor (plugin, ownWindow ? *ownWindow : window);
            const auto blocksAtOpening = audio.getNumBlocks();
            editor.runFor (commandLine.seconds, [&] { return audio.getNumBlocks() > blocksAtOpening; });

            // Only the last opening is pictured, and the callback keeps the editor idling while
            // import runs.
            if (opening == openings && ! screenshotPath.empty())
                (ownWindow ? *ownWindow : window).saveScreenshot (screenshotPath, [&editor] { editor.idle(); });

            // The size is read before close(), so the report shows the last opening's editor size.
            width = editor.getWidth();
            height = editor.getHeight();
            editor.close();
        }

        // audio.stop() must come before stopProcessing, or the thread would keep calling process;
        // the destructor's later stop() then has nothing left to join.
        audio.stop();
        plugin.stopProcessing();
        plugin.suspend();

        std::printf ("editor-width: %d\n", width);
        std::printf ("editor-height: %d\n", height);
        std::printf ("signal: %s\n", commandLine.signal.describe().c_str());
        std::printf ("seconds: %g\n", commandLine.seconds);
        // Read after stop(), so this is the final block count.
        std::printf ("blocks: %lld\n", audio.getNumBlocks());

        if (commandLine.repeat != 0)
            std::printf ("openings: %d\n", openings);

        if (! screenshotPath.empty())
            std::printf ("screenshot: %s\n", screenshotPath.c_str());
        return 0;
    }
}

//==============================================================================
const std::vector<HostCommand>& getHostCommands()
{
    // Each entry's option set decides what CommandLine::parse accepts for that command; only the
    // editor entry takes the screenshot, seconds, signal, chunk and repeat options.
    static const std::vector<HostCommand> commands = {
        { "info", "PLUGIN",
          "print identity, flags, I/O, latency after resume and every parameter",
          1, 1, commonOptions | CommandLine::offlineOption, runInfo },

        { "process", "PLUGIN IN.wav OUT.wav",
          "run IN through processReplacing into a 32-bit float WAV (rate defaults to IN's)",
          3, 3, commonOptions | CommandLine::offlineOption, runProcess },

        { "chunk-get", "PLUGIN FILE",
          "write the bank chunk (effGetChunk, index 0) to FILE",
          2, 2, commonOptions, runChunkGet },

        { "chunk-set", "PLUGIN FILE",
          "load FILE with effSetChunk before the resume, then print as info does",
          2, 2, commonOptions | CommandLine::thenGetOption, runChunkSet },

        { "editor", "PLUGIN --screenshot FILE | --repeat N",
          "open the editor in an X window while --signal plays, then save a picture of it",
          1, 1, commonOptions | CommandLine::screenshotOption | CommandLine::secondsOption | CommandLine::signalOption | CommandLine::chunkOption | CommandLine::repeatOption, runEditor }
    };

    return commands;
}

const HostCommand* findHostCommand (const std::string& name)
{
    // An exact, case-sensitive match; an unknown name gives nullptr.
    for (const auto& command : getHostCommands())
        if (name == command.name)
            return &command;

    return nullptr;
}

std::string getUsageText()
{
    std::string text = "usage: vst2-host SUB-COMMAND ARGUMENTS [OPTIONS]\n\nsub-commands:\n";
    unsigned allOptions = 0;

    for (const auto& command : getHostCommands())
    {
        // The same padding rule as describeOptions, with a 40-character column.
        auto left = std::string ("    ") + command.name + " " + command.arguments;
        left.resize (std::max<size_t> (left.size() + 2, 40), ' ');
        text += left + command.summary + "\n";
        // The options section lists the union of every command's options, each option once, in
        // optionTable order.
        allOptions |= command.options;
    }

    text += "\noptions (defaults: --rate 44100, --block 512):\n" + CommandLine::describeOptions (allOptions);
    text += "\n--set-before-resume values are set after the rate and block size (and, for chunk-set,\n"
            "after the chunk) and before effMainsChanged 1; --set values right after it.\n"
            "editor needs an X display (DISPLAY) and ImageMagick's import for the picture.\n"
            "\nexit status: 0 success, 1 runtime failure, 2 usage error\n";
    return text;
}
