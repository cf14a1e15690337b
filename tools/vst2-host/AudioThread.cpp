/*
 * Feeds the test signal through the plug-in's processReplacing on a thread that the constructor
 * starts, and stop() or the destructor clears keepRunning and joins that thread. The constructor
 * sizes one buffer per plug-in input and output to the schedule's largest block. It keeps raw
 * pointer arrays into those buffers, and run() hands them to render and process on every block.
 * run() counts blocks in an atomic that other threads may read, and it sleeps until the wall-clock
 * time that the audio played so far would take.
 */
#include "AudioThread.h"

#include <algorithm>
#include <chrono>

AudioThread::AudioThread (PluginInstance& pluginToUse, const TestSignal& signalToPlay, const BlockSchedule& schedule, double rate)
    : plugin (pluginToUse), signal (signalToPlay), blocks (schedule), sampleRate (rate)
{
    const auto& effect = plugin.getEffect();
    const auto blockSize = (size_t) blocks.getMaximumBlockSize();

    inputBuffers.assign ((size_t) effect.numInputs, std::vector<float> (blockSize));
    outputBuffers.assign ((size_t) effect.numOutputs, std::vector<float> (blockSize));

    // Never an empty array: some plug-ins read the first pointer whatever the count.
    inputPointers.assign ((size_t) std::max (effect.numInputs, 1), nullptr);
    outputPointers.assign ((size_t) std::max (effect.numOutputs, 1), nullptr);

    for (size_t c = 0; c < inputBuffers.size(); ++c)
        inputPointers[c] = inputBuffers[c].data();

    for (size_t c = 0; c < outputBuffers.size(); ++c)
        outputPointers[c] = outputBuffers[c].data();

    // Started last, once every buffer and pointer exists, because run() uses them at once.
    thread = std::thread ([this] { run(); });
}

AudioThread::~AudioThread()
{
    stop();
}

void AudioThread::stop()
{
    keepRunning.store (false);

    // joinable() is false after a first join, so a stop() followed by the destructor joins only
    // once.
    if (thread.joinable())
        thread.join();
}

void AudioThread::run()
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const int numInputs = (int) inputBuffers.size();
    double position = 0.0;

    while (keepRunning.load())
    {
        const int numFrames = blocks.next();
        signal.render (inputPointers.data(), numInputs, numFrames, sampleRate);

        // Only the first numFrames samples are cleared, because that is the part the plug-in is
        // given this block.
        for (auto& buffer : outputBuffers)
            std::fill (buffer.begin(), buffer.begin() + numFrames, 0.0f);

        plugin.process (inputPointers.data(), outputPointers.data(), numFrames, position);
        // position counts frames since start: at 44100 Hz with 512-frame blocks, the tenth block
        // is due 5120/44100 s, about 0.116 s, after start.
        position += numFrames;
        numBlocks.fetch_add (1, std::memory_order_relaxed);

        // The next block is due when this one would have finished playing.
        std::this_thread::sleep_until (start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (position / sampleRate)));
    }
}
