/*
 * Loads and saves interleaved float audio through libsndfile. read fills a zeroed SF_INFO from the
 * file's header, allocates channels × frames zeroed samples and reads them in one call;
 * writeFloatWav writes the samples out as 32-bit float WAV. Each failure throws a runtime
 * HostError whose message begins with the path, and SndfilePtr closes the handle on every exit,
 * including throws.
 */
#include "AudioFile.h"

#include "HostError.h"

#include <cmath>
#include <memory>
#include <sndfile.h>

namespace
{
    struct SndfileCloser
    {
        void operator() (SNDFILE* file) const { sf_close (file); }
    };

    using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;
}

AudioFile::AudioFile (int numChannels, double rate, std::int64_t numFrames)
    : channels (numChannels), sampleRate (rate), frames (numFrames),
      samples ((size_t) (numChannels * numFrames), 0.0f)
{
}

AudioFile AudioFile::read (const std::string& path)
{
    SF_INFO info {};
    SndfilePtr file (sf_open (path.c_str(), SFM_READ, &info));

    if (file == nullptr)
        throw HostError::runtime (path + ": cannot read audio file: " + sf_strerror (nullptr));

    // A file with zero frames passes this check and gives empty audio.
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
        throw HostError::runtime (path + ": cannot read audio file: no channels or no sample rate");

    AudioFile audio (info.channels, (double) info.samplerate, (std::int64_t) info.frames);
    // libsndfile counts frames here, not samples; the buffer holds frames × channels floats.
    const auto got = sf_readf_float (file.get(), audio.samples.data(), (sf_count_t) audio.frames);

    // A short read throws with both counts, for example "ends after 900 of 1000 frames".
    if (got != (sf_count_t) audio.frames)
        throw HostError::runtime (path + ": cannot read audio file: it ends after " + std::to_string ((long long) got)
                                  + " of " + std::to_string ((long long) audio.frames) + " frames");

    return audio;
}

void AudioFile::writeFloatWav (const std::string& path) const
{
    SF_INFO info {};
    info.channels = channels;
    // The header takes a whole-number rate, so 44100.4 becomes 44100.
    info.samplerate = (int) std::lround (sampleRate);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

    if (channels < 1)
        throw HostError::runtime (path + ": cannot write WAV with no channels");

    SndfilePtr file (sf_open (path.c_str(), SFM_WRITE, &info));

    if (file == nullptr)
        throw HostError::runtime (path + ": cannot write WAV: " + sf_strerror (nullptr));

    // Write the samples as they are: no clipping, no normalisation.
    sf_command (file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);

    if (sf_writef_float (file.get(), samples.data(), (sf_count_t) frames) != (sf_count_t) frames)
        throw HostError::runtime (path + ": cannot write WAV: " + sf_strerror (file.get()));
}
