#pragma once

#include "SpectralVocoder.h"
#include "TestSignals.h"

#include <cmath>
#include <functional>
#include <random>
#include <vector>

// Helpers shared by the engine's tests.
namespace enginetest
{
    /** The parameter values at which the engine passes audio unchanged. */
    inline void setNeutral (SpecVocoder& engine)
    {
        engine.gain = 1.0f;
        engine.stereoWidth = 1.0f;
        engine.punch = 1.0f;
        engine.sizzle = 1.0f;
        engine.shapeTarget = 0.0f;
        engine.shapeSmoothed = 0.0f;
        engine.algorithm = 0;
    }

    using testsignals::noise;
    using testsignals::rms;
    using testsignals::sine;

    struct Stereo
    {
        std::vector<float> left, right;
    };

    /** Feeds every sample through Spectrum; onFrame (if given) runs after each call that ran a frame. */
    inline Stereo process (SpecVocoder& engine, const std::vector<float>& left, const std::vector<float>& right,
                           const std::function<void()>& onFrame = {})
    {
        Stereo out { std::vector<float> (left.size()), std::vector<float> (left.size()) };

        for (size_t i = 0; i < left.size(); ++i)
        {
            engine.Spectrum (left[i], right[i], out.left[i], out.right[i]);

            if (onFrame && engine.hopCounter == 0)
                onFrame();
        }

        return out;
    }

    /** Runs whole frames of silence. */
    inline void runSilentFrames (SpecVocoder& engine, int frames)
    {
        float l, r;

        for (int i = 0; i < frames * engine.hopSize; ++i)
            engine.Spectrum (0.0f, 0.0f, l, r);
    }

    /** Largest |out[t] - scale * in[t - delay]| over all t, the input taken as silent before it starts. */
    inline double maxDelayedError (const std::vector<float>& out, const std::vector<float>& in, int delay,
                                   double scale = 1.0)
    {
        double worst = 0.0;

        for (size_t t = 0; t < out.size(); ++t)
        {
            const double expected = t < (size_t) delay ? 0.0 : scale * in[t - (size_t) delay];
            worst = std::max (worst, std::abs ((double) out[t] - expected));
        }

        return worst;
    }
}
