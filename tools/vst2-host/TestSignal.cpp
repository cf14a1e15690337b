/*
 * Turns a --signal text into a kind and frequency, turns it back into text, and fills channel
 * buffers with that signal. The phase and noiseState members carry over between render calls, so
 * each block continues the previous one.
 */
#include "TestSignal.h"

#include "CommandLine.h"
#include "HostError.h"

#include <cmath>
#include <cstdio>

namespace
{
    constexpr double halfScale = 0.5;
    constexpr double clipAmplitude = 2.0;   // twice full scale
    constexpr double clipFrequency = 1000.0;
    constexpr double twoPi = 6.283185307179586;
}

TestSignal TestSignal::parse (const std::string& text)
{
    TestSignal signal;
    const std::string sinePrefix = "sine:";

    if (text == "silence")
    {
        signal.kind = Kind::silence;
    }
    else if (text == "noise")
    {
        signal.kind = Kind::noise;
    }
    else if (text == "clip")
    {
        signal.kind = Kind::clip;
        signal.frequency = clipFrequency;
    }
    else if (text.compare (0, sinePrefix.size(), sinePrefix) == 0
             && CommandLine::parseNumber (text.substr (sinePrefix.size()), signal.frequency)
             && signal.frequency > 0.0 && signal.frequency <= 100000.0)
    {
        // Reached only when the text starts with "sine:" and the rest parses as a number above 0
        // and at most 100000. For example, "sine:0" falls through to the usage error.
        signal.kind = Kind::sine;
    }
    else
    {
        throw HostError::usage ("--signal: bad value '" + text + "': expected silence, sine:HZ (HZ above 0, at most 100000), noise or clip");
    }

    return signal;
}

std::string TestSignal::describe() const
{
    switch (kind)
    {
        case Kind::silence: return "silence";
        // clang-format off
        case Kind::noise:   return "noise";
        case Kind::clip:    return "clip";
        case Kind::sine:    break;
            // clang-format on
    }

    char text[64];
    // %g drops trailing zeros, so 440.0 prints as "sine:440".
    std::snprintf (text, sizeof (text), "sine:%g", frequency);
    return text;
}

void TestSignal::render (float* const* channels, int numChannels, int numFrames, double sampleRate) noexcept
{
    if (kind == Kind::noise)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numFrames; ++i)
            {
                // xorshift32: cheap, reproducible, nothing allocated.
                noiseState ^= noiseState << 13;
                noiseState ^= noiseState >> 17;
                noiseState ^= noiseState << 5;
                // The 32-bit state divided by 2^31 spans 0 to 2; subtracting 1 and halving gives
                // -0.5 to 0.5. The state advances per channel, so each channel gets different
                // samples.
                channels[c][i] = (float) (halfScale * ((double) noiseState / 2147483648.0 - 1.0));
            }
        }

        return;
    }

    if (kind == Kind::silence)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                channels[c][i] = 0.0f;

        return;
    }

    const double amplitude = kind == Kind::clip ? clipAmplitude : halfScale;
    // Cycles per sample; for example, 1000 Hz at 44100 Hz gives about 0.0227.
    const double step = frequency / sampleRate;

    for (int i = 0; i < numFrames; ++i)
    {
        const auto sample = (float) (amplitude * std::sin (twoPi * phase));

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] = sample;

        phase += step;
        // Keeping the phase in 0 to 1 preserves precision over long runs.
        phase -= std::floor (phase);
    }
}
