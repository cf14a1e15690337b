#pragma once

// The pieces of the processor stress run that the other stress programs drive too: hostile input,
// one audio callback as the framework's client makes it, a host's automation pass and a damaged
// state restore. Each is one step; the programs own their threads and loops.

#include "PluginProcessor.h"

#include <cstddef>
#include <limits>
#include <random>

namespace ProcessorStressSteps
{
    /** Noise at the given level, with now and then a hostile value a host could hand over. */
    inline float nextInput (std::mt19937& random, float level = 1.0f)
    {
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const auto pick = random() % 4096;

        switch (pick)
        {
            // clang-format off
            case 0:  return std::numeric_limits<float>::quiet_NaN();
            case 1:  return std::numeric_limits<float>::infinity();
            case 2:  return -std::numeric_limits<float>::infinity();
            case 3:  return 1.0e30f;
            case 4:  return 1.0e-41f;
            // clang-format on
            default: return level * noise (random);
        }
    }

    /** [audio thread] One callback of 0 to 1024 samples of input at the given level (the scratch
        buffer holds at least two channels of 1024), made as the framework's client makes it: under
        the processor's callback lock, one in 16 bypassed. automateInCallback runs first, inside the
        lock, as a host that automates from its audio callback. Returns the number of processed
        output samples outside -1..1 or not finite (bypass hands the host its own input back,
        delayed, so it is not checked). */
    template <typename AutomateInCallback>
    long processRandomBlock (OrvantisProAudioProcessor& processor, juce::AudioBuffer<float>& scratch, std::mt19937& random,
                             float level, AutomateInCallback&& automateInCallback)
    {
        const auto numSamples = (int) (random() % 1025);
        juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), 2, numSamples);
        juce::MidiBuffer midi;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (c, i, nextInput (random, level));

        bool bypassed = false;

        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            automateInCallback();
            bypassed = random() % 16 == 0;

            if (bypassed)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);
        }

        long bad = 0;

        for (int c = 0; c < 2 && ! bypassed; ++c)
            for (int i = 0; i < numSamples; ++i)
                if (const auto y = block.getSample (c, i); ! (y >= -1.0f && y <= 1.0f))
                    ++bad;

        return bad;
    }

    /** [any thread] Sets one random parameter, equaliser points included, to a random value. */
    inline void automateOneParameter (OrvantisProAudioProcessor& processor, std::mt19937& random)
    {
        auto& parameters = processor.getParameters();
        parameters[(int) (random() % (unsigned) parameters.size())]->setValueNotifyingHost ((float) (random() % 1001) / 1000.0f);
    }

    /** [host thread] Sets every parameter once, in host order, to a random value; returns how many. */
    inline int automateAllParameters (OrvantisProAudioProcessor& processor, std::mt19937& random)
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        auto& parameters = processor.getParameters();

        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (unit (random));

        return parameters.size();
    }

    /** Now and then damages a saved state: a byte flipped, or the blob truncated. */
    inline void damage (juce::MemoryBlock& state, std::mt19937& random)
    {
        if (random() % 3 == 0 && state.getSize() > 16)
        {
            const auto at = random() % state.getSize();
            static_cast<unsigned char*> (state.getData())[at] ^= (unsigned char) (1u << (random() % 8));
        }
        else if (random() % 3 == 0)
        {
            state.setSize (random() % (state.getSize() + 1));
        }
    }

    /** [host thread] Saves the state and restores it, now and then damaged. */
    inline void restoreDamagedCopy (OrvantisProAudioProcessor& processor, std::mt19937& random)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        damage (state, random);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }
}
