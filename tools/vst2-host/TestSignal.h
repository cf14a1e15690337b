#pragma once

#include <cstdint>
#include <string>

/** The signal the editor sub-command plays through the plug-in while its editor
    is open, so that meters and displays have something to show.

        silence     zeros
        sine:HZ     a sine of HZ at half scale, the same on every input
        noise       uniform white noise at half scale, independent on each input
        clip        a 1 kHz sine at twice full scale, so that the output clips
*/
class TestSignal
{
public:
    enum class Kind
    {
        silence,
        sine,
        noise,
        clip
    };

    /** Parses the --signal value; throws a usage HostError when it is malformed. */
    static TestSignal parse (const std::string& text);

    /** The signal as given on the command line, in canonical form. */
    std::string describe() const;

    // clang-format off
    Kind getKind() const noexcept                   { return kind; }
    double getFrequency() const noexcept            { return frequency; }
    // clang-format on

    /** Fills numFrames samples of each of numChannels buffers, continuing from the
        previous call. [audio thread]: no allocation. */
    void render (float* const* channels, int numChannels, int numFrames, double sampleRate) noexcept;

private:
    Kind kind = Kind::silence;
    double frequency = 0.0;
    double phase = 0.0;   // in cycles, 0..1
    std::uint32_t noiseState = 0x9e3779b9u;
};
