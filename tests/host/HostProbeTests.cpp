/*
    vst2-host against the probe plug-in of FakePlugins.cpp, whose behaviour is
    known exactly: what the host reports, the order of parameter changes and
    resume, channel mapping, block sizes, time info and chunks.
*/

#include "HostRunner.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sndfile.h>
#include <tuple>

using HostRunner::TempDirectory;

namespace
{
    // Runs vst2-host against the probe plug-in, whose outputs record what the host did, and checks
    // the host's reports and the audio it writes. processNoise writes a noise WAV, runs process
    // with any extra arguments and reads the output back. blockSizesOf then walks the probe's
    // output channels 3 and 2, which carry each frame's block size and time-info position, to
    // recover the block sizes. The info tests compare report fields and parameters. The other
    // tests cover parameter order around resume, channel mapping, fixed and seeded random block
    // sizes, sample rate, tracing and a chunk round trip.
    const std::string probePath = FAKE_PROBE_PATH;
    // A probe build whose only entry point is main, used to check the fallback.
    const std::string probeMainOnlyPath = FAKE_PROBE_MAIN_ONLY_PATH;

    struct ProcessRun
    {
        HostRunner::Result result;
        HostRunner::Report report;
        // output stays default-constructed when the run failed.
        TestAudio::Wav input, output;
    };

    /** Writes noise, runs `process` on the probe and reads the result back. */
    ProcessRun processNoise (const TempDirectory& directory, int channels, int sampleRate, std::int64_t frames,
                             const std::vector<std::string>& extraArgs = {})
    {
        ProcessRun run;
        const auto in = directory.file ("in.wav");
        const auto out = directory.file ("out.wav");
        // writeNoise returns the samples it wrote, so outputs can be compared with the exact
        // input.
        run.input = TestAudio::writeNoise (in, channels, sampleRate, frames);

        std::vector<std::string> args { "process", probePath, in, out };
        args.insert (args.end(), extraArgs.begin(), extraArgs.end());
        run.result = HostRunner::run (args);
        EXPECT_EQ (run.result.exitCode, 0) << run.result.err;
        run.report = HostRunner::parseReport (run.result.out);

        // Reads the output only after a successful run; a failure has already been recorded above.
        if (run.result.exitCode == 0)
            run.output = TestAudio::read (out);

        return run;
    }

    /** Walks the probe's block-size channel from block to block, checking that
        every frame of a block carries the block's size and that the time info
        position runs on without a gap; returns the sizes. */
    std::vector<int> blockSizesOf (const TestAudio::Wav& output)
    {
        std::vector<int> sizes;

        // Advances by the size read at each block's first frame. For example, 1000 frames at the
        // default 512 give 512 and then 488.
        for (std::int64_t position = 0; position < output.frames;)
        {
            const auto size = (int) output.at (3, position);

            // A size of 0 or below, or one that runs past the end, stops the walk with a failure.
            // A 0 would otherwise never advance the position.
            if (size <= 0 || position + size > output.frames)
            {
                ADD_FAILURE() << "bad block size " << size << " at frame " << position;
                break;
            }

            for (std::int64_t i = position; i < position + size; ++i)
            {
                // Exact float comparison works because these integers are well below 2^24 and so
                // are exact in float. Channel 2 must equal the frame index itself, so the
                // positions run on across block boundaries with no gap.
                if (output.at (3, i) != (float) size || output.at (2, i) != (float) i)
                {
                    ADD_FAILURE() << "block starting at " << position << " is inconsistent at frame " << i
                                  << ": size " << output.at (3, i) << ", time info position " << output.at (2, i);
                    return sizes;
                }
            }

            sizes.push_back (size);
            position += size;
        }

        return sizes;
    }
}

TEST (HostProbe, InfoReportsTheEffectAsDeclared)
{
    const auto report = HostRunner::info (probePath);

    EXPECT_EQ (report["plugin"], probePath);
    EXPECT_EQ (report["entry"], "VSTPluginMain");
    EXPECT_EQ (report["magic"], "0x56737450");
    EXPECT_EQ (report["unique-id"], "HPrb");
    EXPECT_EQ (report["unique-id-hex"], "0x48507262");
    EXPECT_EQ (report["version"], "0x10203");
    EXPECT_EQ (report["vendor-version"], "0x10203");
    EXPECT_EQ (report["vst-version"], "2400");
    EXPECT_EQ (report["effect-name"], "Host Probe");
    EXPECT_EQ (report["vendor"], "Norvetta Test");
    EXPECT_EQ (report["product"], "Host Probe Plug-in");
    EXPECT_EQ (report["category"], "3 Analysis");
    EXPECT_EQ (report["flags"], "0x30 CanReplacing ProgramChunks");
    EXPECT_EQ (report["inputs"], "2");
    EXPECT_EQ (report["outputs"], "4");
    EXPECT_EQ (report["sample-rate"], "44100");
    EXPECT_EQ (report["block-size"], "512");
    // The delay read before resume is 7 and the one read after is 0, so the host reads the delay
    // both before and after resume.
    EXPECT_EQ (report["initial-delay-on-open"], "7");
    EXPECT_EQ (report["initial-delay"], "0");
    EXPECT_EQ (report["programs"], "1");
    EXPECT_EQ (report["params"], "2");

    ASSERT_EQ (report.parameters.size(), 2u);
    EXPECT_EQ (report.parameters[0].index, 0);
    EXPECT_EQ (report.parameters[0].name, "Gain");
    EXPECT_EQ (report.parameters[0].label, "x");
    EXPECT_EQ (report.parameters[0].display, "1.00");
    // 0.5 is exact in float, so plain equality is used.
    EXPECT_EQ (report.parameters[0].value, 0.5);
    EXPECT_EQ (report.parameters[1].name, "Latency");
    EXPECT_EQ (report.parameters[1].label, "ms");
    EXPECT_EQ (report.parameters[1].value, 0.0);
}

TEST (HostProbe, FallsBackToMainWhenVstPluginMainIsMissing)
{
    const auto report = HostRunner::info (probeMainOnlyPath);
    // The host reports which entry point it used.
    EXPECT_EQ (report["entry"], "main");
    EXPECT_EQ (report["unique-id"], "HPrb");
    EXPECT_EQ (report["params"], "2");
}

TEST (HostProbe, ParameterChangesLandBeforeOrAfterTheResume)
{
    // The probe turns Latency into initialDelay when it is resumed, so only a
    // change made before the resume shows in the reported delay.
    const struct
    {
        std::vector<std::string> args;
        const char* initialDelay;
        double gain, latency;
    } cases[] = {
        { {}, "0", 0.5, 0.0 },
        { { "--set-before-resume", "Latency=0.25" }, "250", 0.5, 0.25 },
        { { "--set", "Latency=0.25" }, "0", 0.5, 0.25 },
        { { "--set-before-resume=1=0.125", "--set", "Gain=0.75" }, "125", 0.75, 0.125 },
        { { "--set", "0=1", "--set", "Gain=0" }, "0", 0.0, 0.0 },   // later settings win
        { { "--set-before-resume", "Latency=0.5", "--set", "Latency=0.001" }, "500", 0.5, 0.001 }
    };

    // The expected delay is the Latency in effect at resume times 1000: 0.25 gives 250. A later
    // --set changes the parameter but not the delay, as in the last case, where 0.001 leaves 500.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::PrintToString (c.args));
        const auto report = HostRunner::info (probePath, c.args);
        EXPECT_EQ (report["initial-delay"], c.initialDelay);
        ASSERT_EQ (report.parameters.size(), 2u);
        // A tolerance is used because the set values go through float in the plug-in.
        EXPECT_NEAR (report.parameters[0].value, c.gain, 1.0e-6);
        EXPECT_NEAR (report.parameters[1].value, c.latency, 1.0e-6);
    }
}

TEST (HostProbe, RateAndBlockSizeReachThePlugin)
{
    const auto report = HostRunner::info (probePath, { "--rate", "48000", "--block=64" });
    EXPECT_EQ (report["sample-rate"], "48000");
    EXPECT_EQ (report["block-size"], "64");

    const auto randomReport = HostRunner::info (probePath, { "--block", "random:5:300" });
    // With a random block spec, the block size reported to the plug-in is the limit, 300.
    EXPECT_EQ (randomReport["block-size"], "300");
}

TEST (HostProbe, FileChannelsMapOntoThePluginInputs)
{
    // Input 0 is scaled by 2 * Gain, input 1 passes through: a mono file feeds
    // both inputs, a wider file loses its extra channels.
    for (const int channels : { 1, 2, 3 })
    {
        SCOPED_TRACE ("file channels " + std::to_string (channels));
        TempDirectory directory;
        const auto run = processNoise (directory, channels, 44100, 1000, { "--set", "Gain=0.25" });

        EXPECT_EQ (run.report["file-channels"], std::to_string (channels));
        EXPECT_EQ (run.report["inputs"], "2");
        EXPECT_EQ (run.report["outputs"], "4");
        EXPECT_EQ (run.report["frames"], "1000");
        // 1000 frames at the default block size of 512 make two blocks.
        EXPECT_EQ (run.report["blocks"], "2");
        EXPECT_EQ (run.report["initial-delay"], "0");

        ASSERT_EQ (run.output.channels, 4);
        ASSERT_EQ (run.output.frames, 1000);
        EXPECT_EQ (run.output.sampleRate, 44100);
        EXPECT_EQ (run.output.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

        // A mono file's only channel feeds both inputs.
        const int secondSource = channels == 1 ? 0 : 1;

        for (std::int64_t i = 0; i < run.output.frames; ++i)
        {
            // Gain 0.25 gives a factor of 2 * 0.25 = 0.5. Multiplying by 0.5 is exact in float, so
            // equality holds.
            ASSERT_EQ (run.output.at (0, i), run.input.at (0, i) * 0.5f) << "frame " << i;
            ASSERT_EQ (run.output.at (1, i), run.input.at (secondSource, i)) << "frame " << i;
        }

        EXPECT_EQ (blockSizesOf (run.output), (std::vector<int> { 512, 488 }));
    }
}

TEST (HostProbe, RandomBlockSizesVaryAndRepeatWithTheSeed)
{
    TempDirectory first, second, third;
    const auto a = processNoise (first, 2, 44100, 20000, { "--block", "random:42:300" });
    const auto b = processNoise (second, 2, 44100, 20000, { "--block", "random:42:300" });
    // Same seed twice, then a different seed, each in its own directory so the outputs don't
    // overwrite each other.
    const auto c = processNoise (third, 2, 44100, 20000, { "--block", "random:43:300" });

    EXPECT_EQ (a.report["block"], "random:42:300");

    const auto sizes = blockSizesOf (a.output);
    ASSERT_FALSE (sizes.empty());
    EXPECT_EQ (a.report["blocks"], std::to_string (sizes.size()));

    // Starts high enough that any real block size replaces it.
    int smallest = 1 << 30, largest = 0;

    for (const auto size : sizes)
    {
        smallest = std::min (smallest, size);
        largest = std::max (largest, size);
    }

    // Sizes must stay within 1..300 (a negative size in the probe's output, which
    // blockSizesOf rejects, would mean one exceeded effSetBlockSize).
    EXPECT_GE (smallest, 1);
    EXPECT_LE (largest, 300);
    // The spread must be more than half the 300 limit.
    EXPECT_GT (largest - smallest, 150) << "the sizes hardly vary";

    // The same seed gives the same sequence of sizes, and a different seed gives a different one.
    EXPECT_EQ (blockSizesOf (b.output), sizes);
    EXPECT_NE (blockSizesOf (c.output), sizes);
}

TEST (HostProbe, DefaultBlockSizeLimitForRandomBlocksIs4096)
{
    TempDirectory directory;
    const auto run = processNoise (directory, 2, 44100, 60000, { "--block", "random:9" });
    // random:9 with no limit is reported with the default limit of 4096 filled in.
    EXPECT_EQ (run.report["block"], "random:9:4096");

    int largest = 0;

    for (const auto size : blockSizesOf (run.output))
        largest = std::max (largest, size);

    // Above half the limit shows that the 4096 is actually used rather than some smaller default.
    EXPECT_GT (largest, 2048);
    EXPECT_LE (largest, 4096);
}

TEST (HostProbe, RateDefaultsToTheFileRateAndCanBeOverridden)
{
    // The probe writes -2 into channel 2 when the time info's rate differs from
    // the rate it was given, so a clean position ramp means both agree.
    for (const auto& [fileRate, args, expectedRate] :
         { std::make_tuple (22050, std::vector<std::string> {}, 22050),
           std::make_tuple (44100, std::vector<std::string> { "--rate", "48000" }, 48000) })
    {
        SCOPED_TRACE ("file rate " + std::to_string (fileRate));
        TempDirectory directory;
        const auto run = processNoise (directory, 2, fileRate, 700, args);
        EXPECT_EQ (run.report["sample-rate"], std::to_string (expectedRate));
        EXPECT_EQ (run.output.sampleRate, expectedRate);
        // 700 frames at the default 512 make two blocks, and a -2 in channel 2 would make
        // blockSizesOf fail.
        EXPECT_EQ (blockSizesOf (run.output).size(), 2u);
    }
}

TEST (HostProbe, TraceLogsTheCallbacksOnStderr)
{
    TempDirectory directory;
    const auto run = processNoise (directory, 2, 44100, 100, { "--trace" });
    // Trace output goes only to stderr, so the report on stdout stays parseable.
    EXPECT_NE (run.result.err.find ("audioMasterVersion"), std::string::npos) << run.result.err;
    EXPECT_NE (run.result.err.find ("audioMasterGetTime"), std::string::npos) << run.result.err;
}

TEST (HostProbe, ChunkRoundTripsThroughAFreshProcess)
{
    TempDirectory directory;
    const auto chunk = directory.file ("state.bin");
    const auto again = directory.file ("again.bin");

    const auto got = HostRunner::run ({ "chunk-get", probePath, chunk, "--set", "Gain=0.3", "--set", "Latency=0.02" });
    ASSERT_EQ (got.exitCode, 0) << got.err;
    // The probe's chunk is the 36-character text checked below, with nothing added to it.
    EXPECT_EQ (HostRunner::parseReport (got.out)["chunk-bytes"], "36");
    EXPECT_EQ (HostRunner::readFile (chunk), "probe gain=0.300000 latency=0.020000");

    // The chunk goes in before the resume, so the restored latency is reported.
    const auto set = HostRunner::run ({ "chunk-set", probePath, chunk, "--then-get", again });
    ASSERT_EQ (set.exitCode, 0) << set.err;
    const auto report = HostRunner::parseReport (set.out);
    ASSERT_EQ (report.parameters.size(), 2u);
    EXPECT_EQ (report.parameters[0].value, 0.3);
    EXPECT_EQ (report.parameters[1].value, 0.02);
    // 0.02 * 1000 = 20, which confirms the chunk was applied before resume.
    EXPECT_EQ (report["initial-delay"], "20");
    EXPECT_EQ (report["chunk-bytes"], "36");
    // Writing the restored state back out gives the same bytes.
    EXPECT_EQ (HostRunner::readFile (again), HostRunner::readFile (chunk));
}
