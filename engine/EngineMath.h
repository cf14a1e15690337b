#pragma once

#include <cmath>
#include <limits>
#include <memory>

/** Small helpers the engine's files share. [any thread] */
namespace EngineMath
{
    /** Truncation toward zero that is defined for every float: NaN gives 0, out-of-range values
        saturate. Only an invalid sample rate or a faulty table produces such values. */
    inline int truncateToInt (float v) noexcept
    {
        if (std::isnan (v))
            return 0;

        if (v >= 2147483648.0f)
            return std::numeric_limits<int>::max();

        if (v < -2147483648.0f)
            return std::numeric_limits<int>::min();

        return (int) v;
    }

    inline float clampUnit (float t) noexcept
    {
        if (t < 0.0f)
            return 0.0f;

        if (t > 1.0f)
            return 1.0f;

        return t;
    }

    /** The smooth step t^2 (3 - 2t) of t clamped to 0..1. */
    inline float smoothStep (float t) noexcept
    {
        t = clampUnit (t);
        return t * t * (3.0f - 2.0f * t);
    }

    /** [not the audio thread] count zeroed entries. */
    template <typename T>
    std::unique_ptr<T[]> allocateZeroed (int count)
    {
        return std::unique_ptr<T[]> (new T[(size_t) count]());
    }
}
