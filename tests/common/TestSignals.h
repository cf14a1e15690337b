#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

/** Test signals and their measures, shared by the engine's and the processor's tests. */
namespace testsignals
{
    /** Uniform noise from -amplitude to +amplitude, the same for the same seed. */
    inline std::vector<float> noise (size_t length, unsigned seed, float amplitude = 0.5f)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        std::vector<float> x (length);

        for (auto& v : x)
            v = dist (rng);

        return x;
    }

    /** A sine (worked out in double precision) that is silent before sample `start`. */
    inline std::vector<float> sine (size_t length, double frequency, double rate, float amplitude = 0.5f, size_t start = 0)
    {
        std::vector<float> x (length, 0.0f);

        for (size_t i = start; i < length; ++i)
            x[i] = (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * frequency * (double) (i - start) / rate));

        return x;
    }

    /** The root mean square of x from sample `from` on. */
    inline double rms (const std::vector<float>& x, size_t from = 0)
    {
        double sum = 0.0;

        for (size_t i = from; i < x.size(); ++i)
            sum += (double) x[i] * x[i];

        return std::sqrt (sum / (double) (x.size() - from));
    }
}
