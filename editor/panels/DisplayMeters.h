#pragma once

#include <algorithm>
#include <atomic>

/** The per-frame arithmetic of the main display, apart from drawing: the values its uniforms get
    from the processor's meters and how the meters fall between frames. Single precision throughout. */
namespace DisplayMeters
{
    /** Display level of a channel from its output peak: 1 - (1 - peak)^3, so quiet signals show. */
    inline float displayLevel (float peak)
    {
        const auto rest = 1.0f - peak;
        return 1.0f - rest * rest * rest;
    }

    /** How far the mono-split stripes reach from the centre: only the algorithm 3 ("Mono Split")
        widens by splitting, from 0 at the neutral width 0.5 to 1 at full width. */
    inline float monoExpand (int algorithm, float rawWidth)
    {
        return algorithm == 3 ? 2.0f * std::max (rawWidth - 0.5f, 0.0f) : 0.0f;
    }

    /** The animation time of a panel's frame: 0.05 per frame. */
    inline float ticker (long long frame)
    {
        return (float) frame * 0.05f;
    }

    /** The meter fields the render thread lowers once per frame. */
    struct Meters
    {
        float clipLevel, peakLeft, peakRight, lowBandActivity, highBandActivity;
    };

    /** The meters one frame later: peaks fall by 7 %, the clip level by 0.1 to no lower than 0 (a
        clip of 1.0 shows for exactly 10 frames), band activity is cleared. */
    inline Meters decayed (Meters m)
    {
        m.peakLeft *= 0.93f;
        m.peakRight *= 0.93f;
        m.clipLevel = std::max (m.clipLevel - 0.1f, 0.0f);
        m.lowBandActivity = 0.0f;
        m.highBandActivity = 0.0f;
        return m;
    }

    /** [render thread] Replaces a meter's value with its decayed one, but only if it still holds
        the value the frame read: a value raised by the audio thread in between stays, so that
        it reaches the next frame. No waiting: one compare-and-swap. */
    inline void lowerMeter (std::atomic<float>& meter, float read, float decayedValue)
    {
        meter.compare_exchange_strong (read, decayedValue, std::memory_order_relaxed);
    }
}
