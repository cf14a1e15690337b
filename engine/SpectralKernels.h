#pragma once

#include "EngineConstants.h"
#include "Lanes.h"
#include "LibrarySine.h"
#include "ShapeStages.h"

#include <cmath>
#include <cstdint>
#include <limits>

/**
    The spectral engine's loops over bins and samples, each written once as a lanes kernel (see
    Lanes.h): lanes::forEach runs it eight or four lanes at a time and the rest one lane at a time,
    through the same operations in the same order. [audio thread]
*/
namespace SpectralKernels
{
    using lanes::load;
    using lanes::select;
    using lanes::splat;
    using lanes::store;

    /** std::sin that reuses its last result when the argument repeats: runs of bins with the same
        magnitude ratio (mono content, one silent channel) are common, and the sine of an equal
        argument is the same value. A NaN never compares equal, so it is always computed. */
    struct RepeatedSine
    {
        float operator() (float x)
        {
            if (! (x == lastArgument))
            {
                lastArgument = x;
                lastResult = std::sin (x);
            }

            return lastResult;
        }

        float lastArgument = std::numeric_limits<float>::quiet_NaN();
        float lastResult = 0.0f;
    };

    /** One channel's magnitudes (added into the sum) and unit phasors. */
    struct MagnitudeKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static void step (int k, const float* re, const float* im, float* magnitude, float* sum,
                                                 float* phasorRe, float* phasorIm, float eps)
        {
            const Float a = load<Float> (re + k);
            const Float b = load<Float> (im + k);
            const Float m = lanes::sqrt (a * a + splat<Float> (eps) + b * b);
            store (magnitude + k, m);
            store (sum + k, load<Float> (sum + k) + m);

            // The unit phasor: it only needs the magnitude before widening.
            const Float p = splat<Float> (1.0f) / (m + splat<Float> (EngineConstants::phasorGuard));
            store (phasorRe + k, a * p);
            store (phasorIm + k, b * p);
        }
    };

    /** The onset ratios (written over the sums) and the frames-since-onset counters: the summed
        magnitude rose by more than the threshold since the last frame (NaN counts as a rise). */
    struct OnsetKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static void step (int k, float* sum, float* previous, int32_t* counter, float eps)
        {
            using Int = typename lanes::Traits<Float>::Int;
            const Float s = load<Float> (sum + k);
            const Float ratio = s / (load<Float> (previous + k) + splat<Float> (eps));
            store (previous + k, s);
            store (sum + k, ratio);

            // A true comparison is -1: subtracting it counts up, saturating.
            const Int count = load<Int> (counter + k);
            const Int saturated = splat<Int> (std::numeric_limits<int32_t>::max());
            store (counter + k, (ratio <= splat<Float> (EngineConstants::onsetThreshold)) & (count - (count < saturated)));
        }
    };

    /** Algorithms 0 and 1 of the widening. A bin at an onset keeps its magnitudes. Algorithm 0
        raises both channels, the more the more one of them dominates; algorithm 1 raises the louder
        and lowers the quieter, most where one is half the other. Vectors take the library's sine
        through LibrarySine; one lane at a time it comes from std::sin (through `repeated`). */
    template <int algorithm>
    struct WideningKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static Float sine (Float x, RepeatedSine* repeated)
        {
            if constexpr (lanes::width<Float> == 1)
                return Float { (*repeated) (x[0]) };
            else
                return LibrarySine::sine (x);
        }

        template <typename Float>
        [[gnu::always_inline]] static void step (int k, float* left, float* right, const int32_t* counter, float depth,
                                                 RepeatedSine* repeated)
        {
            using Int = typename lanes::Traits<Float>::Int;
            const Int active = load<Int> (counter + k) > Int {};

            if (! lanes::anyLane (active))
                return;

            const Float one = splat<Float> (1.0f);
            const Float turn = splat<Float> (algorithm == 0 ? EngineConstants::quarterTurn : EngineConstants::halfTurn);

            // The smaller magnitude over the larger (NaN takes the second form), clamped to
            // 0 .. ratioCeiling; a bin at an onset gets a harmless argument and keeps its magnitudes.
            const Float mL = load<Float> (left + k);
            const Float mR = load<Float> (right + k);
            const Int leftLouder = mL > mR;
            Float r = select (leftLouder, mR, mL) / select (leftLouder, mL, mR);
            r = select (r < Float {}, Float {}, r);
            r = select (r > splat<Float> (EngineConstants::ratioCeiling), splat<Float> (EngineConstants::ratioCeiling), r);

            const Float f = splat<Float> (depth) * sine (select (active, turn - r * turn, one), repeated) + one;
            Float newLeft, newRight;

            if constexpr (algorithm == 0)
            {
                newLeft = mL * f;
                newRight = mR * f;
            }
            else
            {
                const Int rightLouder = mL < mR;
                newLeft = select (leftLouder, mL * f, select (rightLouder, mL / f, mL));
                newRight = select (leftLouder, mR / f, select (rightLouder, mR * f, mR));
            }

            store (left + k, select (active, newLeft, mL));
            store (right + k, select (active, newRight, mR));
        }
    };

    /** Synthesis's magnitudes: the equaliser (when `equalise`), then the onset boost, whose factor
        is deliberately unclamped (a punch below 0 inverts the bin). */
    struct BoostKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static void step (int k, const float* in, const float* factor, const float* punchWeight,
                                                 const float* sizzleWeight, const int32_t* counter, float* out,
                                                 float P, float Z, bool equalise)
        {
            using Int = typename lanes::Traits<Float>::Int;
            const Float one = splat<Float> (1.0f);
            Float v = load<Float> (in + k);

            if (equalise)
                v = v * load<Float> (factor + k);

            const Float boosted = v * (load<Float> (punchWeight + k) * splat<Float> (P) + one)
                                  * (load<Float> (sizzleWeight + k) * splat<Float> (Z) + one);
            store (out + k, select (load<Int> (counter + k) == Int {}, boosted, v));
        }
    };

    /** Synthesis's rebuilt bins: phasor times magnitude, scaled, and with the gain when processing. */
    struct RebuildKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static void step (int k, const float* phasorRe, const float* phasorIm, const float* m,
                                                 float* outRe, float* outIm, float scale, float g, bool withGain)
        {
            const Float v = load<Float> (m + k);
            Float re = load<Float> (phasorRe + k) * v * splat<Float> (scale);
            Float im = v * load<Float> (phasorIm + k) * splat<Float> (scale);

            if (withGain)
            {
                re = re * splat<Float> (g);
                im = im * splat<Float> (g);
            }

            store (outRe + k, re);
            store (outIm + k, im);
        }
    };

    /** The display spectrum's additions for the points in range, gathered from the frame: the
        power of the bin interpolated between the point's bin and the next (see DisplayTables). */
    struct DisplayKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static void step (int i, const float* frame, int bins, const int32_t* bin,
                                                 const int32_t* nextBin, const int32_t* hasNext, const float* fraction,
                                                 const float* rest, float* added)
        {
            using Int = typename lanes::Traits<Float>::Int;
            Float re0, im0, re1, im1;

            for (int j = 0; j < lanes::width<Float>; ++j)
            {
                re0[j] = frame[bin[i + j]];
                im0[j] = frame[bins + bin[i + j]];
                re1[j] = frame[nextBin[i + j]];
                im1[j] = frame[bins + nextBin[i + j]];
            }

            const Float fr = load<Float> (fraction + i);
            const Float r = load<Float> (rest + i);
            const Int next = load<Int> (hasNext + i);
            const Float a = re0 * r;
            const Float b = im0 * r;
            const Float c = select (next, re1 * fr, a);
            const Float d = select (next, im1 * fr, b);
            store (added + i, (d * d + b * b) + (c * c + a * a));
        }
    };

    /** The processed path's last step for a run of samples: while `processing`, the narrowing
        below neutral width (l' = p l + q r, r' = q l + p r) and the Shape curve at each sample's
        amount; then the crossfade with the dry signal. */
    template <bool processing>
    struct CrossfadeKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static void step (int i, const float* wetLeft, const float* wetRight, const float* dryLeft,
                                                 const float* dryRight, const float* amount, float* outLeft, float* outRight,
                                                 bool narrowing, float p, float q, float fade)
        {
            Float yL = load<Float> (wetLeft + i);
            Float yR = load<Float> (wetRight + i);

            if constexpr (processing)
            {
                if (narrowing)
                {
                    const Float l = splat<Float> (p) * yL + splat<Float> (q) * yR;
                    yR = splat<Float> (q) * yL + splat<Float> (p) * yR;
                    yL = l;
                }

                const ShapeStages<Float> shape (load<Float> (amount + i));
                yL = shape.apply (yL);
                yR = shape.apply (yR);
            }

            const Float vFade = splat<Float> (fade);
            const Float dL = load<Float> (dryLeft + i);
            const Float dR = load<Float> (dryRight + i);
            store (outLeft + i, (yL - dL) * vFade + dL);
            store (outRight + i, (yR - dR) * vFade + dR);
        }
    };
}
