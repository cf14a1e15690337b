/*
    The built OrvantisPro.so driven through vst2-host, as a host sees it: its
    identity and latency, the 43 parameters with their names, defaults and
    texts, transparency at neutral settings for any block schedule, what the
    width, Active and Punch parameters do to rendered audio, and the state
    carried from one process to another as a chunk.
*/

#include "HostRunner.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using HostRunner::TempDirectory;

namespace
{
    const std::string pluginPath = ORVANTIS_PLUGIN_PATH;

    /** The engine's window size, which is also the reported latency. */
    int windowSizeFor (int sampleRate)
    {
        return sampleRate >= 96000 ? 8192 : (sampleRate >= 48000 ? 4096 : 2048);
    }

    /** Reproducible uniform noise in -1..1. */
    struct NoiseSource
    {
        explicit NoiseSource (std::uint32_t seed) : state (seed) {}

        float next()
        {
            state = state * 1664525u + 1013904223u;
            return (float) (state >> 8) / 8388608.0f - 1.0f;
        }

        std::uint32_t state;
    };

    /** Runs `process` on the plug-in and reads the output back; an empty Wav when it failed. */
    TestAudio::Wav render (const TempDirectory& directory, const std::string& inputPath,
                           const std::vector<std::string>& options, const std::string& outputName = "out.wav")
    {
        const auto outputPath = directory.file (outputName);
        std::vector<std::string> args { "process", pluginPath, inputPath, outputPath };
        args.insert (args.end(), options.begin(), options.end());

        const auto result = HostRunner::run (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;

        if (result.exitCode != 0)
            return {};

        auto output = TestAudio::read (outputPath);
        EXPECT_EQ (output.channels, 2);
        return output;
    }

    /** Side over mid energy, (L - R)^2 over (L + R)^2 summed over frames from .. to-1. */
    double sideToMidRatio (const TestAudio::Wav& wav, std::int64_t from, std::int64_t to)
    {
        double side = 0.0, mid = 0.0;

        for (auto i = from; i < to; ++i)
        {
            const double l = wav.at (0, i), r = wav.at (1, i);
            side += (l - r) * (l - r);
            mid += (l + r) * (l + r);
        }

        return side / mid;
    }

    /** Energy of both channels over frames from .. to-1. */
    double energy (const TestAudio::Wav& wav, std::int64_t from, std::int64_t to)
    {
        double sum = 0.0;

        for (auto i = from; i < to; ++i)
            for (int c = 0; c < wav.channels; ++c)
                sum += (double) wav.at (c, i) * (double) wav.at (c, i);

        return sum;
    }

    float peak (const TestAudio::Wav& wav, std::int64_t from, std::int64_t to)
    {
        float largest = 0.0f;

        for (auto i = from; i < to; ++i)
            for (int c = 0; c < wav.channels; ++c)
                largest = std::max (largest, std::abs (wav.at (c, i)));

        return largest;
    }

    void printMeasured (const std::string& what, double value)
    {
        std::printf ("[ measured ] %s: %.6g\n", what.c_str(), value);
    }
}

//==============================================================================
TEST (OrvantisProIdentity, IsWhatTheHostSees)
{
    const auto report = HostRunner::info (pluginPath);

    EXPECT_EQ (report["entry"], "VSTPluginMain");
    EXPECT_EQ (report["magic"], "0x56737450");
    EXPECT_EQ (report["unique-id"], "Kvtr");
    EXPECT_EQ (report["unique-id-hex"], "0x4b767472");
    EXPECT_EQ (report["version"], "0x30200");
    EXPECT_EQ (report["vendor-version"], "0x30200");
    EXPECT_EQ (report["vst-version"], "2400");
    EXPECT_EQ (report["effect-name"], "OrvantisPro");
    EXPECT_EQ (report["vendor"], "Norvetta");
    EXPECT_EQ (report["product"], "OrvantisPro");
    EXPECT_EQ (report["category"], "1 Effect");
    EXPECT_EQ (report["flags"], "0x231 HasEditor CanReplacing ProgramChunks NoSoundInStop");
    EXPECT_EQ (report.getInt ("inputs"), 2);
    EXPECT_EQ (report.getInt ("outputs"), 2);
    EXPECT_EQ (report.getInt ("programs"), 1);
    EXPECT_EQ (report.getInt ("params"), 43);
    EXPECT_EQ (report.parameters.size(), 43u);
}

TEST (OrvantisProIdentity, ReportsTheWindowSizeAsLatencyAfterTheResume)
{
    // The rates at and next to the window size's thresholds.
    const struct
    {
        int sampleRate, latency;
    } cases[] = {
        { 44100, 2048 }, { 47999, 2048 }, { 48000, 4096 }, { 95999, 4096 }, { 96000, 8192 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        const auto report = HostRunner::info (pluginPath, { "--rate", std::to_string (c.sampleRate) });
        EXPECT_EQ (report["initial-delay-on-open"], "0");
        EXPECT_EQ (report.getInt ("initial-delay"), c.latency);
    }
}

//==============================================================================
TEST (OrvantisProParameters, NamesDefaultsAndTextsInHostOrder)
{
    struct Expected
    {
        std::string name;
        double value;
        std::string display;
    };

    // The float parameters show their plain value with seven decimals (the
    // framework's default text for a continuous range), the integer one a whole number.
    // clang-format off
    std::vector<Expected> expected =
    {
        { "Active",         1.0,       "1.0000000" },
        { "Information",    0.0,       "0.0000000" },
        { "StereoWidth",    0.5,       "0.5000000" },
        { "Algorithm",      0.0,       "0" },
        { "Punch",          0.5,       "0.5000000" },
        { "Sizzle",         0.0,       "0.0000000" },
        { "Shape",          0.0,       "0.0000000" },
        { "Gain",           0.5,       "0.5000000" },
        // clang-format on
        { "EQualiser Gain", 0.45454547, "0.4545455" },
        { "Imaging", 0.0, "0.0000000" },
    };

    for (int i = 0; i < 16; ++i)
    {
        const bool pointInUse = i < 2;
        const double x = i == 0 ? 0.0 : 1.0;
        const double y = pointInUse ? 0.5 : 1.0;
        expected.push_back ({ "eqX" + std::to_string (i), x, x == 0.0 ? "0.0000000" : "1.0000000" });
        expected.push_back ({ "eqY" + std::to_string (i), y, y == 0.5 ? "0.5000000" : "1.0000000" });
    }

    expected.push_back ({ "numEQ", 0.125, "2.0000000" });   // plain value 16 x 0.125

    const auto report = HostRunner::info (pluginPath);
    ASSERT_EQ (report.parameters.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& parameter = report.parameters[i];
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (parameter.index, (int) i);
        EXPECT_EQ (parameter.name, expected[i].name);
        EXPECT_EQ (parameter.label, "");
        EXPECT_NEAR (parameter.value, expected[i].value, 5.0e-7);   // printed with six decimals
        EXPECT_EQ (parameter.display, expected[i].display);
    }
}

TEST (OrvantisProParameters, SetByIndexReadsBackWithThePlainValueAsText)
{
    const struct
    {
        int index;
        const char* set;
        double value;
        const char* display;
        // clang-format off
    } cases[] =
    {
        { 3, "0.5",  0.666667, "2" },           // Algorithm snaps to the nearest of 0..3
        { 3, "1",    1.0,      "3" },
        { 7, "0.25", 0.25,     "0.2500000" },   // Gain: unit range, normalised = plain
        { 42, "0.17", 0.17,    "2.7200000" },   // numEQ: plain value 16 x normalised
        { 9, "0.2",  0.2,      "3.2000000" },   // Imaging: the same range
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.index) + "=" + c.set);
        const auto report = HostRunner::info (pluginPath, { "--set", std::to_string (c.index) + "=" + c.set });
        ASSERT_EQ (report.parameters.size(), 43u);
        EXPECT_NEAR (report.parameters[(size_t) c.index].value, c.value, 5.0e-7);
        EXPECT_EQ (report.parameters[(size_t) c.index].display, c.display);
    }
}

TEST (OrvantisProParameters, NonFiniteValuesFromTheHostAreRefusedOrHeldInRange)
{
    // Every parameter is set to a good value and then, through the host's setParameter, to a value
    // no host should send. NaN must leave the last good value, the infinities are held at the ends
    // of the range; nothing may read back, display or be saved as a non-finite number; and with a
    // further good value the audio is that of a run that was only ever given the good values.
    TempDirectory directory;
    const auto in = directory.file ("noise.wav");
    TestAudio::writeNoise (in, 2, 48000, 3 * 4096 + 500, 0.3f, 23);

    const auto settings = [] (const std::vector<std::string>& values) {
        std::vector<std::string> args;

        for (int i = 0; i < 43; ++i)
            for (const auto& value : values)
                args.insert (args.end(), { "--set", std::to_string (i) + "=" + value });

        return args;
    };

    // The attribute values of a state chunk saved after these options that are not finite numbers
    // (the program name aside).
    const auto nonFiniteInState = [&directory] (const std::vector<std::string>& options) {
        const auto chunk = directory.file ("state.chunk");
        std::vector<std::string> args { "chunk-get", pluginPath, chunk };
        args.insert (args.end(), options.begin(), options.end());
        const auto result = HostRunner::run (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;

        const auto text = HostRunner::readFile (chunk);
        std::vector<std::string> found;
        int numbers = 0;

        // The attributes of the state element, after the XML declaration.
        for (auto at = text.find ("=\"", text.find ("<ORVANTIS")); at != std::string::npos; at = text.find ("=\"", at + 2))
        {
            const auto name = text.substr (text.rfind (' ', at) + 1, at - text.rfind (' ', at) - 1);
            const auto value = text.substr (at + 2, text.find ('"', at + 2) - at - 2);
            char* end = nullptr;
            const auto number = std::strtod (value.c_str(), &end);

            if (name == "currentName")
                continue;

            ++numbers;

            if (value.empty() || *end != 0 || ! std::isfinite (number))
                found.push_back (name + "=" + value);
        }

        EXPECT_EQ (numbers, 45) << "the editor height, the program number and the 43 parameters";
        return found;
    };

    const auto good = HostRunner::info (pluginPath, settings ({ "0.75" }));
    ASSERT_EQ (good.parameters.size(), 43u);

    const struct
    {
        const char* bad;
        const char* held;   // the value a good run is given instead; nothing for NaN
    } cases[] = { { "nan", nullptr }, { "inf", "1" }, { "-inf", "0" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bad);
        const auto report = HostRunner::info (pluginPath, settings ({ "0.75", c.bad }));
        ASSERT_EQ (report.parameters.size(), 43u);

        for (size_t i = 0; i < 43; ++i)
        {
            SCOPED_TRACE (report.parameters[i].name);
            const auto& parameter = report.parameters[i];
            EXPECT_TRUE (std::isfinite (parameter.value));
            EXPECT_EQ (parameter.display.find ("nan"), std::string::npos) << parameter.display;
            EXPECT_EQ (parameter.display.find ("inf"), std::string::npos) << parameter.display;

            if (c.held == nullptr)
            {
                EXPECT_EQ (parameter.value, good.parameters[i].value);
                EXPECT_EQ (parameter.display, good.parameters[i].display);
            }
            else
            {
                EXPECT_EQ (parameter.value, std::stod (c.held));
            }
        }

        EXPECT_EQ (nonFiniteInState (settings ({ "0.75", c.bad })), std::vector<std::string> {});

        // Then a further good value: the audio of a run given only the good values (and the held
        // value where an infinity came), sample for sample.
        const auto hit = render (directory, in, settings ({ "0.75", c.bad, "0.25" }), "hit.wav");
        const auto clean = render (directory, in, c.held == nullptr ? settings ({ "0.75", "0.25" }) : settings ({ "0.75", c.held, "0.25" }), "clean.wav");
        ASSERT_EQ (hit.frames, clean.frames);
        EXPECT_EQ (std::memcmp (hit.samples.data(), clean.samples.data(), hit.samples.size() * sizeof (float)), 0);
        EXPECT_GT (energy (hit, 4096, hit.frames), 0.0) << "the run carries sound";
    }
}

//==============================================================================
// At neutral settings the processed signal is the input delayed by the latency
// plus one sample, the same for every block schedule.
class OrvantisProTransparency : public testing::TestWithParam<int>
{};

TEST_P (OrvantisProTransparency, NeutralOutputIsTheInputDelayedByLatencyPlusOne)
{
    const int sampleRate = GetParam();
    const int n = windowSizeFor (sampleRate);
    const std::int64_t frames = 3 * n + 777;

    TempDirectory directory;
    const auto in = directory.file ("noise.wav");
    const auto input = TestAudio::writeNoise (in, 2, sampleRate, frames, 0.5f, 5);

    // Float rounding of the analysis, transform and resynthesis for an input of
    // level 0.5: measured at most 2.4e-7 (4 ulp of 0.5) over six seeds and
    // 180000 samples at both rates.
    const float bound = 5.0e-7f;

    std::vector<float> first;

    for (const auto* blocks : { "1", "64", "511", "4096", "random:7:4096" })
    {
        SCOPED_TRACE (blocks);
        const auto output = render (directory, in, { "--block", blocks });
        ASSERT_EQ (output.frames, frames);

        float startLargest = 0.0f, largest = 0.0f;

        for (std::int64_t i = 0; i < frames; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                const auto y = output.at (c, i);

                if (i <= n)
                    startLargest = std::max (startLargest, std::abs (y));
                else
                    largest = std::max (largest, std::abs (y - input.at (c, i - n - 1)));
            }
        }

        printMeasured (std::to_string (sampleRate) + " Hz, block " + blocks + ": start", startLargest);
        printMeasured (std::to_string (sampleRate) + " Hz, block " + blocks + ": error", largest);
        // Before the first input sample comes out there is only the rounding
        // noise that the first frames spread over the silent part of their window.
        EXPECT_LE (startLargest, bound) << "in the first N + 1 samples";
        EXPECT_LE (largest, bound);

        // The engine works sample by sample: the block schedule changes nothing.
        if (first.empty())
            first = output.samples;
        else
            EXPECT_TRUE (output.samples == first) << "differs from the output rendered one sample at a time";
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, OrvantisProTransparency, testing::Values (44100, 96000),
                          [] (const testing::TestParamInfo<int>& info) { return std::to_string (info.param) + "Hz"; });

//==============================================================================
TEST (OrvantisProParameterEffects, ZeroWidthGivesBothChannelsTheirMean)
{
    const int sampleRate = 44100;
    const int n = windowSizeFor (sampleRate);
    const std::int64_t frames = 3 * n;

    TempDirectory directory;
    const auto in = directory.file ("noise.wav");
    const auto input = TestAudio::writeNoise (in, 2, sampleRate, frames, 0.5f, 9);
    const auto output = render (directory, in, { "--set", "2=0" });
    ASSERT_EQ (output.frames, frames);

    float channelDifference = 0.0f, meanError = 0.0f;

    for (auto i = (std::int64_t) n + 1; i < frames; ++i)
    {
        const auto mean = 0.5f * (input.at (0, i - n - 1) + input.at (1, i - n - 1));
        channelDifference = std::max (channelDifference, std::abs (output.at (0, i) - output.at (1, i)));
        meanError = std::max (meanError, std::abs (output.at (0, i) - mean));
    }

    printMeasured ("width 0: |L - R|", channelDifference);
    printMeasured ("width 0: |L - mean of the input|", meanError);
    // The channels differ only by the rounding of the dry mix (measured 6e-8);
    // the mean carries the transparency error (measured 1.2e-7).
    EXPECT_LE (channelDifference, 2.5e-7f);
    EXPECT_LE (meanError, 5.0e-7f);
}

TEST (OrvantisProParameterEffects, ActiveOffFadesToTheDryInputDelayedByTheLatency)
{
    // --set acts after the resume, where the engine knows the host's rate: the
    // fade's step is 1e-4 per sample scaled by the rate (a fade of 10000 samples
    // at 44100 Hz, 4594 at 96000 Hz). --set-before-resume acts while the engine
    // still runs at its provisional 44100 Hz (the client prepares it only at
    // the resume); the resume puts the fade back at 1 but keeps the step, so a
    // host restoring Active off before it starts still ends up dry.
    const struct
    {
        int sampleRate;
        const char* option;
        // clang-format off
        float stepRate;         // the rate the step is scaled by
    } cases[] =
    {
        { 44100, "--set",               44100.0f },
        { 96000, "--set",               96000.0f },
        // clang-format on
        { 96000, "--set-before-resume", 44100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.sampleRate) + " " + c.option);
        const int n = windowSizeFor (c.sampleRate);
        const std::int64_t frames = 10000 + 2 * n + 100;

        TempDirectory directory;
        const auto in = directory.file ("noise.wav");
        const auto input = TestAudio::writeNoise (in, 2, c.sampleRate, frames, 0.5f, 3);
        const auto output = render (directory, in, { c.option, "0=0" });
        ASSERT_EQ (output.frames, frames);

        // The engine's fade, sample by sample, as it mixes: processed ~ input
        // N + 1 back, dry = the input ring N back with its +-1e-12 offsets.
        const float step = -2.2675737e-9f * c.stepRate;
        float fade = 1.0f;
        std::int64_t dryFrom = -1;
        float mixError = 0.0f;
        std::int64_t dryMismatches = 0;

        for (std::int64_t i = 0; i < frames; ++i)
        {
            if (fade <= 0.0f && dryFrom < 0)
                dryFrom = i;

            if (i > n)
            {
                for (int channel = 0; channel < 2; ++channel)
                {
                    const float offset = channel == 0 ? 1.0e-12f : -1.0e-12f;
                    const float dry = input.at (channel, i - n) + offset;
                    const float processed = input.at (channel, i - n - 1);
                    const auto y = output.at (channel, i);

                    if (fade <= 0.0f)
                        dryMismatches += y != dry ? 1 : 0;
                    else
                        mixError = std::max (mixError, std::abs (y - ((processed - dry) * fade + dry)));
                }
            }

            fade += step;

            if (fade >= 1.0f)
                fade = 1.0f;
            else if (! (fade > 0.0f))
                fade = 0.0f;
        }

        printMeasured ("Active off: fade ends at sample", (double) dryFrom);
        printMeasured ("Active off: mix error during the fade", mixError);
        ASSERT_GT (dryFrom, 0);
        EXPECT_LT (dryFrom + n, frames);
        EXPECT_LE (mixError, 5.0e-7f);   // the transparency error, scaled by the fade
        EXPECT_EQ (dryMismatches, 0) << "after the fade the output is the dry input, bit for bit";
    }
}

//==============================================================================
TEST (OrvantisProSoundFeatures, WidthAlgorithmsChangeTheStereoImage)
{
    const int sampleRate = 44100;
    const int n = windowSizeFor (sampleRate);
    const std::int64_t frames = 16 * n;

    // A partly correlated stereo noise (L = a + 0.3 b, R = a - 0.3 b; side over
    // mid energy 0.09) and a mono noise in both channels. Algorithm is index 3
    // (normalised 1/3 per step: 0.33 and 0.67 snap to 1 and 2), width index 2
    // (normalised 1 is width 2).
    NoiseSource sourceA (11), sourceB (12);
    std::vector<float> correlated, mono;

    for (std::int64_t i = 0; i < frames; ++i)
    {
        const auto a = 0.4f * sourceA.next();
        const auto b = 0.4f * sourceB.next();
        correlated.insert (correlated.end(), { a + 0.3f * b, a - 0.3f * b });
        mono.insert (mono.end(), { a, a });
    }

    TempDirectory directory;
    const auto correlatedPath = directory.file ("correlated.wav");
    const auto monoPath = directory.file ("mono.wav");
    TestAudio::write (correlatedPath, 2, sampleRate, correlated);
    TestAudio::write (monoPath, 2, sampleRate, mono);

    const struct
    {
        const char* name;
        const std::string* input;
        std::vector<std::string> options;
        double minimumRatio, maximumRatio;
    } cases[] = {
        // Measured 0.0891, as the input.
        { "correlated, neutral", &correlatedPath, {}, 0.085, 0.093 },
        // Bins where one channel dominates are raised: measured 0.165.
        { "correlated, algorithm 0, width 2", &correlatedPath, { "--set", "2=1" }, 0.13, 1.0 },
        // The louder channel of a bin raised, the quieter lowered: measured 0.429.
        { "correlated, algorithm 1, width 2", &correlatedPath, { "--set", "2=1", "--set", "3=0.33" }, 0.25, 1.0 },
        // The mid/side input stage: side x 2 x 0.85, mid x 0.85, so four times the
        // input's ratio: measured 0.356.
        { "correlated, algorithm 2, width 2", &correlatedPath, { "--set", "2=1", "--set", "3=0.67" }, 0.34, 0.37 },
        // Equal magnitudes are raised alike: the image stays mono (measured 0).
        { "mono, algorithm 0, width 2", &monoPath, { "--set", "2=1" }, 0.0, 1.0e-9 },
        // Bands of bins sent alternately left and right: measured 0.210.
        { "mono, algorithm 3, width 2", &monoPath, { "--set", "2=1", "--set", "3=1" }, 0.1, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto output = render (directory, *c.input, c.options);
        ASSERT_EQ (output.frames, frames);

        const auto ratio = sideToMidRatio (output, 2 * n, frames);
        printMeasured (std::string (c.name) + ": side/mid", ratio);
        EXPECT_GE (ratio, c.minimumRatio);
        EXPECT_LE (ratio, c.maximumRatio);
    }
}

TEST (OrvantisProSoundFeatures, PunchRaisesAttacksAndLeavesTheTail)
{
    // A drum-like signal: 0.25 s of silence, then a 60 Hz sine that starts
    // abruptly and holds for 0.5 s, three times.
    const int sampleRate = 44100;
    const int n = windowSizeFor (sampleRate);
    const int silence = sampleRate / 4, tone = sampleRate / 2, period = silence + tone;
    const int repeats = 3;
    const std::int64_t frames = (std::int64_t) period * repeats + n + 1;

    std::vector<float> samples;

    for (std::int64_t i = 0; i < frames; ++i)
    {
        const auto position = (int) (i % period) - silence;
        float value = 0.0f;

        if (position >= 0 && i < (std::int64_t) period * repeats)
            value = 0.05f * (float) std::sin (2.0 * 3.14159265358979323846 * 60.0 * position / sampleRate);

        samples.insert (samples.end(), { value, value });
    }

    TempDirectory directory;
    const auto in = directory.file ("drum.wav");
    TestAudio::write (in, 2, sampleRate, samples);

    const auto neutral = render (directory, in, {}, "neutral.wav");
    const auto punched = render (directory, in, { "--set", "4=1" }, "punched.wav");
    ASSERT_EQ (neutral.frames, frames);
    ASSERT_EQ (punched.frames, frames);

    for (int r = 0; r < repeats; ++r)
    {
        SCOPED_TRACE ("burst " + std::to_string (r));
        // Where the burst's start leaves the plug-in, and a steady stretch 300 ms later.
        const auto attack = (std::int64_t) r * period + silence + n + 1;
        const auto attackEnd = attack + n;
        const auto tail = attack + (std::int64_t) (0.3 * sampleRate);
        const auto tailEnd = tail + (std::int64_t) (0.15 * sampleRate);

        const auto attackPeakRatio = peak (punched, attack, attackEnd) / peak (neutral, attack, attackEnd);
        const auto attackEnergyRatio = energy (punched, attack, attackEnd) / energy (neutral, attack, attackEnd);
        const auto tailEnergyRatio = energy (punched, tail, tailEnd) / energy (neutral, tail, tailEnd);

        printMeasured ("attack peak ratio", attackPeakRatio);
        printMeasured ("attack energy ratio", attackEnergyRatio);
        printMeasured ("tail energy ratio", tailEnergyRatio);
        // Measured: peak 6.4 to 7.9 times, energy 12.6 to 22.5 times, tail 1.0001.
        EXPECT_GT (attackPeakRatio, 3.0);
        EXPECT_GT (attackEnergyRatio, 5.0);
        EXPECT_NEAR (tailEnergyRatio, 1.0, 0.01);
    }
}

//==============================================================================
TEST (OrvantisProState, ChunkCarriesEveryParameterToAnotherProcess)
{
    TempDirectory directory;
    const auto chunk = directory.file ("state.chunk");
    const auto chunkAgain = directory.file ("state-again.chunk");

    const std::vector<std::string> settings {
        "--set", "0=0.3", "--set", "2=0.8125", "--set", "3=1", "--set", "4=0.7", "--set", "6=0.1",
        "--set", "7=0.33", "--set", "8=0.6", "--set", "9=0.1875", "--set", "12=0.4", "--set", "13=0.2",
        "--set", "14=0.7", "--set", "15=0.9", "--set", "42=0.1875"
    };

    // The parameter list where the values were set, and its chunk.
    const auto source = HostRunner::info (pluginPath, settings);
    std::vector<std::string> args { "chunk-get", pluginPath, chunk };
    args.insert (args.end(), settings.begin(), settings.end());
    const auto saved = HostRunner::run (args);
    ASSERT_EQ (saved.exitCode, 0) << saved.err;

    const auto restored = HostRunner::run ({ "chunk-set", pluginPath, chunk, "--then-get", chunkAgain });
    ASSERT_EQ (restored.exitCode, 0) << restored.err;
    const auto report = HostRunner::parseReport (restored.out);

    ASSERT_EQ (report.parameters.size(), 43u);
    ASSERT_EQ (source.parameters.size(), 43u);
    const auto defaults = HostRunner::info (pluginPath);
    int changed = 0;

    for (size_t i = 0; i < 43; ++i)
    {
        SCOPED_TRACE (source.parameters[i].name);
        EXPECT_EQ (report.parameters[i].value, source.parameters[i].value);
        EXPECT_EQ (report.parameters[i].display, source.parameters[i].display);
        changed += report.parameters[i].value != defaults.parameters[i].value ? 1 : 0;
    }

    EXPECT_EQ (changed, 13) << "every value set differs from its default";

    const auto bytes = HostRunner::readFile (chunk);
    EXPECT_FALSE (bytes.empty());
    EXPECT_EQ (HostRunner::readFile (chunkAgain), bytes) << "the restored state saves the same bytes";
}
