#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** WAV files for the host tests, read and written with libsndfile. */
namespace TestAudio
{
    struct Wav
    {
        int channels = 0;
        int sampleRate = 0;
        std::int64_t frames = 0;
        std::vector<float> samples;   // interleaved
        int format = 0;               // libsndfile's SF_FORMAT_* bits

        float at (int channel, std::int64_t frame) const { return samples[(size_t) (frame * channels + channel)]; }
    };

    /** Uniform noise from -amplitude to +amplitude, different in every channel,
        reproducible from the seed; written as 32-bit float WAV. */
    Wav writeNoise (const std::string& path, int channels, int sampleRate, std::int64_t frames,
                    float amplitude = 0.5f, unsigned seed = 1);

    /** Writes these interleaved samples as a 32-bit float WAV and returns them as a Wav;
        records a test failure when the file cannot be written. */
    Wav write (const std::string& path, int channels, int sampleRate, std::vector<float> interleaved);

    /** Reads a whole file; records a test failure and returns an empty Wav on error. */
    Wav read (const std::string& path);

    /** Root mean square of one channel. */
    double rms (const Wav& wav, int channel);

    /** True when every sample is finite. */
    bool allFinite (const Wav& wav);
}
