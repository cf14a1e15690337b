#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Audio held in memory as interleaved floats, read from any file libsndfile
    understands and written as 32-bit float WAV. */
class AudioFile
{
public:
    AudioFile() = default;
    AudioFile (int numChannels, double sampleRate, std::int64_t numFrames);

    /** Reads the whole file; throws a runtime HostError naming the file. */
    static AudioFile read (const std::string& path);

    /** Writes a 32-bit float WAV; throws a runtime HostError naming the file. */
    void writeFloatWav (const std::string& path) const;

    // clang-format off
    float& sample (int channel, std::int64_t frame)           { return samples[(size_t) (frame * channels + channel)]; }
    float sample (int channel, std::int64_t frame) const      { return samples[(size_t) (frame * channels + channel)]; }
    // clang-format on

    int channels = 0;
    double sampleRate = 0.0;
    std::int64_t frames = 0;
    std::vector<float> samples;
};
