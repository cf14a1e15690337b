#pragma once

#include "BlockSchedule.h"
#include "PluginInstance.h"
#include "TestSignal.h"

#include <atomic>
#include <thread>
#include <vector>

/** Plays a TestSignal through the plug-in's processReplacing on a thread of its
    own, paced like a sound card (one block per block's duration), while the GUI
    thread runs the editor. The plug-in must be resumed and processing before
    this starts; stop() (or the destructor) joins the thread before it is suspended. */
class AudioThread
{
public:
    /** Allocates the buffers and starts the thread. [GUI thread] */
    AudioThread (PluginInstance& plugin, const TestSignal& signal, const BlockSchedule& blocks, double sampleRate);
    ~AudioThread();

    AudioThread (const AudioThread&) = delete;
    AudioThread& operator= (const AudioThread&) = delete;

    /** [GUI thread] */
    void stop();

    /** The number of processReplacing calls so far. [any thread] */
    long long getNumBlocks() const noexcept { return numBlocks.load (std::memory_order_relaxed); }

private:
    /** [audio thread] */
    void run();

    PluginInstance& plugin;
    TestSignal signal;
    BlockSchedule blocks;
    const double sampleRate;

    std::vector<std::vector<float>> inputBuffers, outputBuffers;
    std::vector<float*> inputPointers, outputPointers;

    std::atomic<bool> keepRunning { true };
    std::atomic<long long> numBlocks { 0 };
    std::thread thread;
};
