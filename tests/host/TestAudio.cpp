/*
 * Writes interleaved float samples to WAV through libsndfile, reads whole files back into the same
 * Wav shape, and measures the result. A file that cannot be opened is recorded with ADD_FAILURE
 * instead of stopping the test, so the test goes on with an unwritten or empty Wav.
 */
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sndfile.h>
#include <utility>

namespace TestAudio
{
    Wav write (const std::string& path, int channels, int sampleRate, std::vector<float> interleaved)
    {
        Wav wav;
        wav.channels = channels;
        wav.sampleRate = sampleRate;
        // Frames are whole interleaved groups: 10 samples in 2 channels make 5 frames, and a
        // trailing partial frame is not written.
        wav.frames = (std::int64_t) interleaved.size() / channels;
        wav.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        wav.samples = std::move (interleaved);

        SF_INFO info {};
        info.channels = channels;
        info.samplerate = sampleRate;
        info.format = wav.format;
        auto* file = sf_open (path.c_str(), SFM_WRITE, &info);

        if (file == nullptr)
        {
            ADD_FAILURE() << "cannot write " << path << ": " << sf_strerror (nullptr);
            // The returned Wav still holds the samples even though no file was written.
            return wav;
        }

        EXPECT_EQ (sf_writef_float (file, wav.samples.data(), wav.frames), wav.frames);
        sf_close (file);
        return wav;
    }

    Wav writeNoise (const std::string& path, int channels, int sampleRate, std::int64_t frames, float amplitude, unsigned seed)
    {
        std::vector<float> samples ((size_t) (channels * frames));
        // A zero seed is taken as 1, so seeds 0 and 1 give the same noise.
        std::uint32_t state = seed != 0 ? seed : 1;

        for (auto& sample : samples)
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits of the state (0 to 16777215) divided by 2^23 span 0 to just under 2;
            // subtracting 1 gives -1 to just under 1, which amplitude then scales.
            sample = amplitude * ((float) (state >> 8) / 8388608.0f - 1.0f);
        }

        return write (path, channels, sampleRate, std::move (samples));
    }

    Wav read (const std::string& path)
    {
        SF_INFO info {};
        auto* file = sf_open (path.c_str(), SFM_READ, &info);

        if (file == nullptr)
        {
            ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror (nullptr);
            return {};
        }

        Wav wav;
        wav.channels = info.channels;
        wav.sampleRate = info.samplerate;
        wav.frames = info.frames;
        wav.format = info.format;
        wav.samples.resize ((size_t) (info.channels * info.frames));
        EXPECT_EQ (sf_readf_float (file, wav.samples.data(), info.frames), info.frames);
        sf_close (file);
        return wav;
    }

    double rms (const Wav& wav, int channel)
    {
        // An empty Wav gives 0 instead of dividing by zero frames.
        if (wav.frames == 0)
            return 0.0;

        double sum = 0.0;

        for (std::int64_t i = 0; i < wav.frames; ++i)
            sum += (double) wav.at (channel, i) * (double) wav.at (channel, i);

        return std::sqrt (sum / (double) wav.frames);
    }

    bool allFinite (const Wav& wav)
    {
        for (auto sample : wav.samples)
            if (! std::isfinite (sample))
                return false;

        return true;
    }
}
