// Feeds arbitrary bytes to the plug-in's state restore, as a host restoring a damaged or foreign
// project would. Built only in the instrumented (AddressSanitizer + UndefinedBehaviorSanitizer) tree
// with clang's libFuzzer. Set ORVANTIS_SEED_DIR to have it write real state blobs there as seeds.

#include "PluginProcessor.h"

#include <cstdlib>
#include <fstream>
#include <random>

namespace
{
    // One processor for the whole run, deliberately never destroyed: libFuzzer leaves through
    // exit(), where the framework's own shutdown order is not ours to arrange.
    OrvantisProAudioProcessor& processor()
    {
        static auto* instance = [] {
            juce::initialiseJuce_GUI();
            return new OrvantisProAudioProcessor();
        }();

        return *instance;
    }

    void writeSeed (const std::string& directory, const std::string& name, const void* data, size_t size)
    {
        std::ofstream (directory + "/" + name, std::ios::binary).write (static_cast<const char*> (data), (std::streamsize) size);
    }

    void writeSeeds (const std::string& directory)
    {
        juce::MemoryBlock state;
        processor().getStateInformation (state);
        writeSeed (directory, "fresh", state.getData(), state.getSize());

        std::mt19937 random (7);
        for (auto* parameter : processor().getParameters())
            parameter->setValueNotifyingHost ((float) (random() % 1000) / 999.0f);

        processor().currentName = "a name & <more>";
        processor().getStateInformation (state);
        writeSeed (directory, "random", state.getData(), state.getSize());

        std::vector<unsigned char> record (2728, 0);
        for (size_t offset = 0; offset < 160; offset += 4)
        {
            const float value = (float) (offset % 64) / 64.0f;
            std::memcpy (record.data() + 4 + offset, &value, 4);
        }

        writeSeed (directory, "record-2728", record.data(), record.size());
        writeSeed (directory, "record-2724", record.data() + 4, 2724);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const auto* directory = std::getenv ("ORVANTIS_SEED_DIR"))
        writeSeeds (directory);

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = processor();
    p.setStateInformation (data, (int) size);

    // Whatever was restored must be in range and must not have put a NaN into the engine.
    for (auto* parameter : p.getParameters())
        if (! (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f))
            std::abort();

    auto& engine = *p.specVocoder;
    for (const auto value : { engine.gain.load(), engine.stereoWidth.load(), engine.punch.load(), engine.sizzle.load(),
                              engine.shapeTarget.load(), engine.eqGainDb.load() })
        if (! std::isfinite (value))
            std::abort();

    for (int k = 0; k < engine.numBins; ++k)
        if (! std::isfinite (engine.publishedGainTable()[k]))
            std::abort();

    return 0;
}
