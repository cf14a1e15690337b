#include "SpecVocoder.h"

#include "EngineConstants.h"
#include "EqualiserCurve.h"
#include "LibrarySine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
    using namespace EngineConstants;

    constexpr auto relaxed = std::memory_order_relaxed;

    constexpr int maxBins = SpecVocoder::maxWindowSize / 2;

    std::unique_ptr<float[]> allocateFloats (int count)
    {
        return std::unique_ptr<float[]> (new float[(size_t) count]());
    }

    /** Truncation toward zero that is defined for every float: NaN gives 0, out-of-range values
        saturate. Only an invalid sample rate produces such values here. */
    int truncateToInt (float v)
    {
        if (std::isnan (v))
            return 0;

        if (v >= 2147483648.0f)
            return std::numeric_limits<int>::max();

        if (v < -2147483648.0f)
            return std::numeric_limits<int>::min();

        return (int) v;
    }

    float clampUnit (float t)
    {
        if (t < 0.0f)
            return 0.0f;

        if (t > 1.0f)
            return 1.0f;

        return t;
    }

    /** The smooth step t^2 (3 - 2t) of t clamped to 0..1. */
    float smoothStep (float t)
    {
        t = clampUnit (t);
        return t * t * (3.0f - 2.0f * t);
    }

    /** The smaller magnitude over the larger, clamped to 0 .. 0.99999899 (the float nearest 0.999999). */
    float magnitudeRatio (float mL, float mR)
    {
        float r = mL > mR ? mR / mL : mL / mR;

        if (r < 0.0f)
            r = 0.0f;

        if (r > ratioCeiling)
            r = ratioCeiling;

        return r;
    }

    /** One stage of the Shape curve: a blend of y with the cubic (3y - y^3) / 2 by the amount s. */
    float cubicBlend (float y, float s)
    {
        return ((3.0f - y * y) * (s * 0.5f) + (1.0f - s)) * y;
    }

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

    /** SpecVocoder::shapeCurve with the amount's terms worked out once for both channels: the same
        operations in the same order. */
    struct ShapeStages
    {
        explicit ShapeStages (float ss)
        {
            const float s1 = std::min (ss, 1.0f);
            const float s2 = ss > 1.0f ? 1.0f : 2.0f * ss - 1.0f;
            half1 = s1 * 0.5f;
            rest1 = 1.0f - s1;
            half2 = s2 * 0.5f;
            rest2 = 1.0f - s2;
            second = ss > 0.5f;
            third = ss > 1.0f;
            linear = 2.0f - ss;
            folded = 3.0f * ss - 3.0f;
        }

        float apply (float y) const
        {
            y = ((3.0f - y * y) * half1 + rest1) * y;

            if (second)
                y = ((3.0f - y * y) * half2 + rest2) * y;

            if (third)
                y = y * linear + folded * y / (2.0f * std::abs (y) + 1.0f);

            return y;
        }

        float half1, rest1, half2, rest2, linear, folded;
        bool second, third;
    };


    //==============================================================================
    // The vector kernels (see Lanes.h): each lane through the scalar code's operations in its order.
    using lanes::load;
    using lanes::select;
    using lanes::splat;
    using lanes::store;
    using lanes::width;

    /** One channel's magnitudes (added into the sum) and unit phasors. Returns the bins done. */
    struct MagnitudeKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static int run (const float* re, const float* im, float* magnitude, float* sum,
                                               float* phasorRe, float* phasorIm, float eps, int bins)
        {
            const Float vEps = splat<Float> (eps);
            const Float tiny = splat<Float> (phasorGuard);
            const Float one = splat<Float> (1.0f);
            int k = 0;

            for (; k + width<Float> <= bins; k += width<Float>)
            {
                const Float a = load<Float> (re + k);
                const Float b = load<Float> (im + k);
                const Float m = lanes::sqrt (a * a + vEps + b * b);
                store (magnitude + k, m);
                store (sum + k, load<Float> (sum + k) + m);

                const Float p = one / (m + tiny);
                store (phasorRe + k, a * p);
                store (phasorIm + k, b * p);
            }

            return k;
        }
    };

    /** The onset ratios and counters. Returns the bins done. */
    struct OnsetKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static int run (float* sum, float* previous, int32_t* counter, float eps, int bins)
        {
            using Int = typename lanes::Traits<Float>::Int;
            const Float vEps = splat<Float> (eps);
            const Float threshold = splat<Float> (onsetThreshold);
            const Int saturated = splat<Int> (std::numeric_limits<int32_t>::max());
            int k = 0;

            for (; k + width<Float> <= bins; k += width<Float>)
            {
                const Float s = load<Float> (sum + k);
                const Float ratio = s / (load<Float> (previous + k) + vEps);
                store (previous + k, s);
                store (sum + k, ratio);

                // A true comparison is -1: subtracting it counts up.
                const Int count = load<Int> (counter + k);
                store (counter + k, (ratio <= threshold) & (count - (count < saturated)));
            }

            return k;
        }
    };

    /** Algorithms 0 and 1 of the widening, with the library's sine (LibrarySine). Returns the bins done. */
    template <int algorithm>
    struct WideningKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static int run (float* left, float* right, const int32_t* counter, int bins, float depth)
        {
            using Int = typename lanes::Traits<Float>::Int;
            const Float turn = splat<Float> (algorithm == 0 ? quarterTurn : halfTurn);
            const Float vDepth = splat<Float> (depth);
            const Float one = splat<Float> (1.0f);
            const Float zero {};
            const Float ceiling = splat<Float> (ratioCeiling);
            int k = 0;

            for (; k + width<Float> <= bins; k += width<Float>)
            {
                const Int active = load<Int> (counter + k) > Int {};

                if (! lanes::anyLane (active))
                    continue;

                // The smaller magnitude over the larger (NaN takes the second form), clamped; a bin
                // at an onset gets a harmless argument and keeps its magnitudes below.
                const Float mL = load<Float> (left + k);
                const Float mR = load<Float> (right + k);
                const Int leftLouder = mL > mR;
                Float r = select (leftLouder, mR, mL) / select (leftLouder, mL, mR);
                r = select (r < zero, zero, r);
                r = select (r > ceiling, ceiling, r);

                const Float f = vDepth * LibrarySine::sine (select (active, turn - r * turn, one)) + one;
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

            return k;
        }
    };

    /** Algorithm 0 or 1 of the widening over all bins: the kernel where the vector sine serves,
        then one bin at a time with the library's sine. */
    template <int algorithm>
    void widenBins (float* left, float* right, const int32_t* counter, int bins, float depth, bool vectorSine, bool eightLanes)
    {
        const float turn = algorithm == 0 ? quarterTurn : halfTurn;
        int k = vectorSine ? lanes::run<WideningKernel<algorithm>> (eightLanes, left, right, counter, bins, depth) : 0;
        RepeatedSine sine;

        for (; k < bins; ++k)
        {
            if (counter[k] <= 0)
                continue;

            const float mL = left[k];
            const float mR = right[k];
            const float r = magnitudeRatio (mL, mR);
            const float f = depth * sine (turn - r * turn) + 1.0f;

            if constexpr (algorithm == 0)
            {
                left[k] = mL * f;
                right[k] = mR * f;
            }
            else if (mL > mR)
            {
                left[k] = mL * f;
                right[k] = mR / f;
            }
            else if (mL < mR)
            {
                left[k] = mL / f;
                right[k] = mR * f;
            }
        }
    }

    /** Synthesis's magnitudes: the equaliser, then the onset boost. Returns the bins done. */
    struct BoostKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static int run (const float* in, const float* factor, const float* punchWeight,
                                               const float* sizzleWeight, const int32_t* counter, float* out,
                                               float P, float Z, bool equalise, int bins)
        {
            using Int = typename lanes::Traits<Float>::Int;
            const Float one = splat<Float> (1.0f);
            const Float vP = splat<Float> (P);
            const Float vZ = splat<Float> (Z);
            int k = 0;

            for (; k + width<Float> <= bins; k += width<Float>)
            {
                Float v = load<Float> (in + k);

                if (equalise)
                    v = v * load<Float> (factor + k);

                const Float boosted = v * (load<Float> (punchWeight + k) * vP + one) * (load<Float> (sizzleWeight + k) * vZ + one);
                store (out + k, select (load<Int> (counter + k) == Int {}, boosted, v));
            }

            return k;
        }
    };

    /** Synthesis's rebuilt bins: phasor times magnitude, scaled, and with the gain when processing. */
    struct RebuildKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static int run (const float* phasorRe, const float* phasorIm, const float* m,
                                               float* outRe, float* outIm, float scale, float g, bool withGain, int bins)
        {
            const Float vScale = splat<Float> (scale);
            const Float vGain = splat<Float> (g);
            int k = 0;

            for (; k + width<Float> <= bins; k += width<Float>)
            {
                const Float v = load<Float> (m + k);
                Float re = load<Float> (phasorRe + k) * v * vScale;
                Float im = v * load<Float> (phasorIm + k) * vScale;

                if (withGain)
                {
                    re = re * vGain;
                    im = im * vGain;
                }

                store (outRe + k, re);
                store (outIm + k, im);
            }

            return k;
        }
    };

    /** The display spectrum's additions for the points in range, gathered from the frame. */
    struct DisplayKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static int run (const float* frame, int bins, const int32_t* bin, const int32_t* nextBin,
                                               const int32_t* hasNext, const float* fraction, const float* rest,
                                               float* added, int points)
        {
            using Int = typename lanes::Traits<Float>::Int;
            int i = 0;

            for (; i + width<Float> <= points; i += width<Float>)
            {
                Float re0, im0, re1, im1;

                for (int j = 0; j < width<Float>; ++j)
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

            return i;
        }
    };

    /** Spectrum's processed path for a run while processing: narrowing, then ShapeStages with each
        sample's amount, then the crossfade with the dry signal. Returns the samples done. */
    struct ShapeKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static Float shape (Float y, Float half1, Float rest1, Float half2, Float rest2,
                                                   typename lanes::Traits<Float>::Int second,
                                                   typename lanes::Traits<Float>::Int third, Float linear, Float folded)
        {
            const Float one = splat<Float> (1.0f);
            const Float two = splat<Float> (2.0f);
            const Float three = splat<Float> (3.0f);
            y = ((three - y * y) * half1 + rest1) * y;
            y = select (second, ((three - y * y) * half2 + rest2) * y, y);
            return select (third, y * linear + folded * y / (two * lanes::abs (y) + one), y);
        }

        template <typename Float>
        [[gnu::always_inline]] static int run (const float* wetLeft, const float* wetRight, const float* dryLeft,
                                               const float* dryRight, const float* amount, float* outLeft, float* outRight,
                                               bool narrowing, float p, float q, float fade, int count)
        {
            using Int = typename lanes::Traits<Float>::Int;
            const Float one = splat<Float> (1.0f);
            const Float two = splat<Float> (2.0f);
            const Float three = splat<Float> (3.0f);
            const Float half = splat<Float> (0.5f);
            const Float vp = splat<Float> (p);
            const Float vq = splat<Float> (q);
            const Float vFade = splat<Float> (fade);
            int i = 0;

            for (; i + width<Float> <= count; i += width<Float>)
            {
                Float yL = load<Float> (wetLeft + i);
                Float yR = load<Float> (wetRight + i);

                if (narrowing)
                {
                    const Float l = vp * yL + vq * yR;
                    yR = vq * yL + vp * yR;
                    yL = l;
                }

                // ShapeStages for each lane's amount.
                const Float ss = load<Float> (amount + i);
                const Int third = ss > one;
                const Float s1 = select (one < ss, one, ss);
                const Float s2 = select (third, one, two * ss - one);
                const Int second = ss > half;
                const Float half1 = s1 * half, rest1 = one - s1, half2 = s2 * half, rest2 = one - s2;
                const Float linear = two - ss;
                const Float folded = three * ss - three;

                yL = shape (yL, half1, rest1, half2, rest2, second, third, linear, folded);
                yR = shape (yR, half1, rest1, half2, rest2, second, third, linear, folded);

                const Float dL = load<Float> (dryLeft + i);
                const Float dR = load<Float> (dryRight + i);
                store (outLeft + i, (yL - dL) * vFade + dL);
                store (outRight + i, (yR - dR) * vFade + dR);
            }

            return i;
        }
    };
}

float SpecVocoder::shapeCurve (float y, float ss) noexcept
{
    // Two cubic stages (the second from ss 0.5 up), then from ss 1 up a blend towards 3y / (2|y| + 1).
    y = cubicBlend (y, std::min (ss, 1.0f));

    if (ss > 0.5f)
        y = cubicBlend (y, ss > 1.0f ? 1.0f : 2.0f * ss - 1.0f);

    if (ss > 1.0f)
        y = y * (2.0f - ss) + (3.0f * ss - 3.0f) * y / (2.0f * std::abs (y) + 1.0f);

    return y;
}

//==============================================================================
SpecVocoder::SpecVocoder()
{
    eightLanes = lanes::hasEight();
    vectorSine = LibrarySine::matchesLibrary();

    // Everything at the largest capacity, once: Initialise never allocates an array, so nothing the
    // audio thread holds a pointer to is ever freed or moved.
    for (int c = 0; c < 2; ++c)
    {
        inputRingStorage[c] = allocateFloats (2 * maxWindowSize);
        outputRingStorage[c] = allocateFloats (2 * maxWindowSize);
        frameStorage[c] = allocateFloats (maxWindowSize);
        phasorStorage[c] = allocateFloats (maxWindowSize);
        magnitudeStorage[c] = allocateFloats (maxBins);
    }

    windowStorage = allocateFloats (maxWindowSize);
    previousSumStorage = allocateFloats (maxBins);
    sumMagnitudeStorage = allocateFloats (maxBins);
    punchWeightStorage = allocateFloats (maxBins);
    sizzleWeightStorage = allocateFloats (maxBins);
    eqGainStorage = allocateFloats (maxBins);
    eqPositionStorage = allocateFloats (maxBins);
    onsetCounterStorage = std::unique_ptr<int32_t[]> (new int32_t[(size_t) maxBins]());
    synthesisMagnitudeStorage = allocateFloats (maxBins);
    displayFractionStorage = allocateFloats (displaySize);
    displayRestStorage = allocateFloats (displaySize);

    for (auto& slot : eqSlots)
    {
        slot.gain = allocateFloats (maxBins);
        slot.position = allocateFloats (maxBins);
        slot.factor = allocateFloats (maxBins);
    }

    inputRingLeft = inputRingStorage[0].get();
    inputRingRight = inputRingStorage[1].get();
    outputRingLeft = outputRingStorage[0].get();
    outputRingRight = outputRingStorage[1].get();
    frameLeft = frameStorage[0].get();
    frameRight = frameStorage[1].get();
    phasorLeft = phasorStorage[0].get();
    phasorRight = phasorStorage[1].get();
    magnitudeLeft = magnitudeStorage[0].get();
    magnitudeRight = magnitudeStorage[1].get();
    analysisWindow = windowStorage.get();
    previousSum = previousSumStorage.get();
    sumMagnitude = sumMagnitudeStorage.get();
    punchWeight = punchWeightStorage.get();
    sizzleWeight = sizzleWeightStorage.get();
    onsetCounter = onsetCounterStorage.get();
    eqGainTable = eqGainStorage.get();
    eqBinPosition = eqPositionStorage.get();
    synthesisMagnitude = synthesisMagnitudeStorage.get();
    displayFraction = displayFractionStorage.get();
    displayRest = displayRestStorage.get();

    for (auto& slot : displaySpectra)
        for (auto& value : slot)
            value.store (0.0f, relaxed);
}

SpecVocoder::~SpecVocoder() = default;

//==============================================================================
void SpecVocoder::Initialise (float newSampleRate)
{
    // [preparing thread; the caller keeps the audio thread out.] The build flag keeps equaliser
    // rebuilds on other threads away while the sizes and the working tables change.
    takeBuildFlagBlocking();

    struct FlagReleaser
    {
        SpecVocoder& engine;
        ~FlagReleaser() { engine.releaseBuildFlag(); }
    };

    uint32_t seenRequests = 0;

    {
        const FlagReleaser releaser { *this };

        sampleRate.store (newSampleRate, relaxed);

        // Single-precision comparisons: a NaN rate gives 2048.
        const int n = newSampleRate >= rateFor8192 ? 8192 : (newSampleRate >= rateFor4096 ? 4096 : 2048);
        windowSize = n;
        outputMask = inputMask = 2 * n - 1;
        numBins = n / 2;

        resizeArrays (n);

        // The new transform is built before the old one goes.
        fht = std::make_unique<juceFHT<float>> (n);

        hopCounter = inputWriteIndex = outputReadIndex = 0;
        activeFade.store (1.0f, relaxed);   // fully processed whatever parActive says; the step stays
        displayWriteIndex.exchange (0, relaxed);
        lowBandLevel = highBandLevel = 0.0f;

        hopSize = n / overlapFactor;
        overlapLength = n - hopSize;
        binWidth = newSampleRate / (float) n;
        outputScale = 2.0f * (float) hopSize / ((float) n * (float) n);

        const float inv = 1.0f / binWidth;
        lowBandEnd = truncateToInt (std::floor (lowBandEndHz * inv));
        highBandStart = truncateToInt (sizzleRiseEndHz * inv);
        highBandEnd = truncateToInt (sizzleFallStartHz * inv);

        buildBandWeights();

        displayPointsInRange = 0;

        for (int i = 0; i < displaySize; ++i)
        {
            const float f = eqXToFrequency ((float) i * displayStep) / binWidth;
            const bool inRange = f >= 0.0f && f < (float) numBins;
            const int j = inRange ? (int) f : 0;
            const float fr = f - std::trunc (f);

            displayPointsInRange += inRange ? 1 : 0;
            displayBin[i] = j;
            displayHasNext[i] = j + 1 < numBins ? -1 : 0;
            displayNextBin[i] = j + 1 < numBins ? j + 1 : j;
            displayFraction[i] = fr;
            displayRest[i] = 1.0f - fr;
        }

        constexpr double pi = 3.14159265358979323846;

        for (int i = 0; i < n; ++i)
            analysisWindow[i] = (float) std::sqrt (0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) n));

        seenRequests = eqRequests.load (std::memory_order_acquire);

        if (audioProcessor != nullptr)
            audioProcessor->fillEqualiserTables (*this);

        // Every slot gets the fresh tables; the audio thread is out, other builders are held off.
        for (int i = 0; i < 3; ++i)
            fillEqualiserSlot (i);

        eqFront = 0;
        eqMiddle.store (1, relaxed);
        eqBack = 2;

        std::fill (inputRingLeft, inputRingLeft + 2 * n, 0.0f);
        std::fill (inputRingRight, inputRingRight + 2 * n, 0.0f);
        std::fill (outputRingLeft, outputRingLeft + 2 * n, 0.0f);
        std::fill (outputRingRight, outputRingRight + 2 * n, 0.0f);
        hopCounter = 0;
        lowBandLevel = highBandLevel = 0.0f;
    }

    // A rebuild requested while the flag was held returned at once: do it now.
    if (eqRequests.load (std::memory_order_acquire) != seenRequests)
        requestEqualiserRebuild();
}

void SpecVocoder::resizeArrays (int newWindowSize)
{
    // Emulates resizing with zero-fill of the grown part: an array keeps its contents when its size
    // does not change or shrinks, and everything past its previous size is zeroed when it grows.
    // The gain table's grown entries are unity instead, so a table the owner does not fill is flat.
    const int oldN = sizedWindow;
    const int n = newWindowSize;
    sizedWindow = n;

    if (n <= oldN)
        return;

    const auto zero = [] (float* data, int from, int to) { std::fill (data + from, data + to, 0.0f); };

    for (auto* ring : { inputRingLeft, inputRingRight, outputRingLeft, outputRingRight })
        zero (ring, 2 * oldN, 2 * n);

    for (auto* array : { frameLeft, frameRight, phasorLeft, phasorRight, analysisWindow })
        zero (array, oldN, n);

    const int oldB = oldN / 2;
    const int b = n / 2;

    for (auto* array : { magnitudeLeft, magnitudeRight, previousSum, sumMagnitude, punchWeight,
                         sizzleWeight, eqBinPosition })
        zero (array, oldB, b);

    std::fill (onsetCounter + oldB, onsetCounter + b, 0);
    std::fill (eqGainTable + oldB, eqGainTable + b, 1.0f);
}

void SpecVocoder::buildBandWeights()
{
    const float inv = 1.0f / binWidth;
    const float b50 = std::floor (punchRiseEndHz * inv);
    const float b240 = std::floor (punchFallEndHz * inv);
    const float b7k = sizzleRiseStartHz * inv;
    const float b11k = (float) highBandStart;
    const float b15k = (float) highBandEnd;
    const float b20k = sizzleFallEndHz * inv;

    for (int k = 0; k < numBins; ++k)
    {
        const float kf = (float) k;

        // Rising edge from bin 0 to bin b50. Above 409600 Hz a bin is wider than 50 Hz and b50 is
        // 0, where k / b50 would be NaN for bin 0: the rise then ends at bin 0, so every bin above
        // it counts as fully risen (the limit of a shrinking ramp) and bin 0 (DC) keeps weight 0
        // as at every other rate. That is, k / b50 is taken as 1 for k > 0 and 0 for k = 0.
        float rise;

        if (b50 > 0.0f)
            rise = smoothStep (kf / b50);
        else
            rise = k > 0 ? 1.0f : 0.0f;

        // Falling edge from b50 to b240. The two coincide only when both are 0 (above ~1.97 MHz):
        // the whole band then lies inside bin 0 and no bin above it gets any weight.
        const float fall = b50 != b240 ? smoothStep ((kf - b240) / (b50 - b240)) : 0.0f;

        punchWeight[k] = rise * fall;
        sizzleWeight[k] = smoothStep ((kf - b7k) / (b11k - b7k)) * smoothStep ((kf - b20k) / (b15k - b20k));
    }
}

//==============================================================================
void SpecVocoder::Spectrum (float inL, float inR, float& outL, float& outR)
{
    // [audio thread] The width and algorithm hold for this whole sample.
    const float width = stereoWidth.load (relaxed);
    const int algo = algorithm.load (relaxed);

    // Algorithm 2 widens by mid/side on the input, so the dry path carries it too.
    if (algo == 2 && width > 1.0f)
    {
        const float side = (inL - inR) * (width - 1.0f);
        const float mid = (inL + inR) * 0.5f;
        const float g = (width * midSideGainSlope + midSideGainBase) * gain.load (relaxed);
        inL = (side + mid) * g;
        inR = (mid - side) * g;
    }

    const int n = windowSize;
    const int r = (outputReadIndex - n) & inputMask;

    inputWriteIndex = (inputWriteIndex + 1) & inputMask;
    inputRingLeft[inputWriteIndex] = inL + inputOffset;
    inputRingRight[inputWriteIndex] = inR - inputOffset;

    float yL = outputRingLeft[r];
    float yR = outputRingRight[r];

    const float shapeAim = shapeTarget.load (relaxed);

    // A smoothed amount that is not finite would stay so for good: it restarts from the target.
    if (! std::isfinite (shapeSmoothed))
        shapeSmoothed = shapeAim;

    shapeSmoothed = shapeAim * shapeSmoothingStep + shapeSmoothed * shapeSmoothingKeep;

    float fade = activeFade.load (relaxed);

    if (fade > 0.0f)
    {
        // Narrowing below neutral width, on the processed path only.
        if (width < 1.0f)
        {
            const float a = width * 0.5f;
            const float p = a + 0.5f;
            const float q = 0.5f - a;
            const float l = p * yL + q * yR;
            const float rr = q * yL + p * yR;
            yL = l;
            yR = rr;
        }

        const ShapeStages shape (shapeSmoothed);
        yL = shape.apply (yL);
        yR = shape.apply (yR);
    }

    // The dry signal is the ring content itself, offsets included.
    const int d = (inputWriteIndex - n) & inputMask;
    outL = (yL - inputRingLeft[d]) * fade + inputRingLeft[d];
    outR = (yR - inputRingRight[d]) * fade + inputRingRight[d];

    const float step = activeFadeStep.load (relaxed);

    if (step != 0.0f)
    {
        fade += step;
        bool finished = false;

        if (fade >= 1.0f)
        {
            fade = 1.0f;
            finished = true;
        }
        else if (! (fade > 0.0f))
        {
            fade = 0.0f;
            finished = true;
        }

        activeFade.store (fade, relaxed);

        // Clear the step only if it is still the one used here: a reversal written by another
        // thread at this instant must survive.
        if (finished)
        {
            float expected = step;
            activeFadeStep.compare_exchange_strong (expected, 0.0f, relaxed);
        }
    }

    outputReadIndex = (outputReadIndex + 1) & outputMask;

    if (++hopCounter < hopSize)
        return;

    hopCounter = 0;
    runFrame();
}

void SpecVocoder::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples)
{
    // [audio thread] Runs end where a frame is due, so the frame sees exactly the samples that the
    // per-sample path would have given it.
    int done = 0;

    while (done < numSamples)
    {
        const int untilFrame = hopSize - hopCounter;

        // Before the first Initialise, and while Active fades (the fade moves every sample): one
        // sample at a time.
        if (untilFrame <= 0 || activeFadeStep.load (relaxed) != 0.0f)
        {
            Spectrum (inLeft[done], inRight[done], outLeft[done], outRight[done]);
            ++done;
            continue;
        }

        const int count = std::min ({ numSamples - done, untilFrame, runLength });
        processRun (inLeft + done, inRight + done, outLeft + done, outRight + done, count);
        done += count;
        hopCounter += count;

        if (hopCounter == hopSize)
        {
            hopCounter = 0;
            runFrame();
        }
    }
}

void SpecVocoder::bypass (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples)
{
    // [audio thread]
    const int n = windowSize;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = inLeft[i];
        const float r = inRight[i];
        outputRingLeft[outputReadIndex] = 0.0f;
        outputRingRight[outputReadIndex] = 0.0f;
        inputWriteIndex = (inputWriteIndex + 1) & inputMask;
        inputRingLeft[inputWriteIndex] = l;
        inputRingRight[inputWriteIndex] = r;

        const int d = (inputWriteIndex - n) & inputMask;
        outLeft[i] = inputRingLeft[d];
        outRight[i] = inputRingRight[d];
        outputReadIndex = (outputReadIndex + 1) & outputMask;
    }
}

void SpecVocoder::processRun (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count)
{
    // [audio thread] Spectrum's steps for `count` samples (at most runLength, no frame due, the fade
    // still), each step over the whole run, in the same single-precision operations.
    const float width = stereoWidth.load (relaxed);
    const int algo = algorithm.load (relaxed);
    const float fade = activeFade.load (relaxed);
    const float shapeAim = shapeTarget.load (relaxed);
    const float amountStep = shapeAim * shapeSmoothingStep;
    const int n = windowSize;
    const int mask = inputMask;

    float wetLeft[runLength], wetRight[runLength], dryLeft[runLength], dryRight[runLength], amount[runLength];

    // The processed signal leaves the output rings n samples behind the read position (Spectrum
    // reads them with the input mask; both rings have one size); the dry signal is the input n
    // samples back, which this run does not overwrite (a run is shorter than a window).
    const auto copyFromRing = [mask] (const float* ring, int start, float* out, int length)
    {
        start &= mask;
        const int first = std::min (length, mask + 1 - start);
        std::copy (ring + start, ring + start + first, out);
        std::copy (ring, ring + (length - first), out + first);
    };

    copyFromRing (outputRingLeft, outputReadIndex - n, wetLeft, count);
    copyFromRing (outputRingRight, outputReadIndex - n, wetRight, count);
    copyFromRing (inputRingLeft, inputWriteIndex + 1 - n, dryLeft, count);
    copyFromRing (inputRingRight, inputWriteIndex + 1 - n, dryRight, count);

    // The input, widened by mid/side first for algorithm 2.
    const bool midSide = algo == 2 && width > 1.0f;
    const float g = midSide ? (width * midSideGainSlope + midSideGainBase) * gain.load (relaxed) : 0.0f;

    for (int i = 0; i < count; ++i)
    {
        float l = inLeft[i];
        float r = inRight[i];

        if (midSide)
        {
            const float side = (l - r) * (width - 1.0f);
            const float mid = (l + r) * 0.5f;
            l = (side + mid) * g;
            r = (mid - side) * g;
        }

        inputWriteIndex = (inputWriteIndex + 1) & mask;
        inputRingLeft[inputWriteIndex] = l + inputOffset;
        inputRingRight[inputWriteIndex] = r - inputOffset;
    }

    // The smoothed Shape amount of every sample. Once a step gives back the same value it stays
    // there for as long as the target holds, so the rest of the run is filled with it.
    {
        // A smoothed amount that is not finite would stay so for good: it restarts from the target.
        float s = std::isfinite (shapeSmoothed) ? shapeSmoothed : shapeAim;
        int i = 0;

        while (i < count)
        {
            const float next = amountStep + s * shapeSmoothingKeep;
            amount[i++] = next;

            if (std::memcmp (&next, &s, sizeof (float)) == 0)
            {
                std::fill (amount + i, amount + count, s);
                break;
            }

            s = next;
        }

        shapeSmoothed = s;   // the last value: equal to next when the loop stopped early
    }

    int i = 0;

    if (fade > 0.0f)
    {
        const bool narrowing = width < 1.0f;
        const float a = width * 0.5f;
        const float p = a + 0.5f;
        const float q = 0.5f - a;

        i = lanes::run<ShapeKernel> (eightLanes, wetLeft, wetRight, dryLeft, dryRight, amount, outLeft, outRight,
                                     narrowing, p, q, fade, count);

        for (; i < count; ++i)
        {
            float yL = wetLeft[i];
            float yR = wetRight[i];

            if (narrowing)
            {
                const float l = p * yL + q * yR;
                yR = q * yL + p * yR;
                yL = l;
            }

            const ShapeStages shape (amount[i]);
            yL = shape.apply (yL);
            yR = shape.apply (yR);
            outLeft[i] = (yL - dryLeft[i]) * fade + dryLeft[i];
            outRight[i] = (yR - dryRight[i]) * fade + dryRight[i];
        }
    }
    else
    {
        for (; i < count; ++i)
        {
            outLeft[i] = (wetLeft[i] - dryLeft[i]) * fade + dryLeft[i];
            outRight[i] = (wetRight[i] - dryRight[i]) * fade + dryRight[i];
        }
    }

    outputReadIndex = (outputReadIndex + count) & outputMask;
}

//==============================================================================
void SpecVocoder::runFrame()
{
    // [audio thread]
    acquirePublishedEqualiser();

    const int bins = numBins;
    float* const frames[2] = { frameLeft, frameRight };
    float* const magnitudes[2] = { magnitudeLeft, magnitudeRight };
    float* const phasors[2] = { phasorLeft, phasorRight };
    const float* const inputRings[2] = { inputRingLeft, inputRingRight };

    for (int c = 0; c < 2; ++c)
        analyseChannel (frames[c], inputRings[c]);

    for (int c = 0; c < 2; ++c)
    {
        fht->FHT (frames[c]);
        reorderBins (frames[c]);
    }

    // Whole arrays a vector at a time (the kernels above), then the bins left over one at a time;
    // each bin goes through the same operations in the same order either way.
    const float eps = epsilon;
    float* const sum = sumMagnitude;
    std::fill (sum, sum + bins, 0.0f);

    for (int c = 0; c < 2; ++c)
    {
        const float* const re = frames[c];
        const float* const im = frames[c] + bins;
        float* const magnitude = magnitudes[c];
        float* const phasorRe = phasors[c];
        float* const phasorIm = phasors[c] + bins;

        int k = lanes::run<MagnitudeKernel> (eightLanes, re, im, magnitude, sum, phasorRe, phasorIm, eps, bins);

        for (; k < bins; ++k)
        {
            const float m = std::sqrt (re[k] * re[k] + eps + im[k] * im[k]);
            magnitude[k] = m;
            sum[k] += m;

            // The unit phasor: it only needs the magnitude before widening.
            const float p = 1.0f / (m + phasorGuard);
            phasorRe[k] = re[k] * p;
            phasorIm[k] = im[k] * p;
        }
    }

    // Onsets: the summed magnitude rose by more than half since the last frame (NaN counts as a rise).
    float* const previous = previousSum;
    int32_t* const counter = onsetCounter;

    for (int k = lanes::run<OnsetKernel> (eightLanes, sum, previous, counter, eps, bins); k < bins; ++k)
    {
        const float ratio = sum[k] / (previous[k] + eps);
        previous[k] = sum[k];
        sum[k] = ratio;

        const int32_t count = counter[k];
        const int32_t counted = count + (count < std::numeric_limits<int32_t>::max() ? 1 : 0);
        counter[k] = ratio <= onsetThreshold ? counted : 0;
    }

    applyWidening();

    const int slot = displayWriteIndex.load (relaxed) & 3;

    for (auto& value : displaySpectra[slot])
        value.store (0.0f, relaxed);

    Synthesis (frameLeft, phasorLeft, magnitudeLeft, bins);
    overlapAdd (outputRingLeft, frameLeft);
    Synthesis (frameRight, phasorRight, magnitudeRight, bins);
    overlapAdd (outputRingRight, frameRight);

    displayWriteIndex.exchange ((slot + 1) & 3, relaxed);
}

void SpecVocoder::reorderBins (float* frame) const
{
    // Pairs the two Hartley coefficients of each bin: afterwards frame[k] = H[k] and
    // frame[B + k] = H[N - k]. Its own inverse.
    const int half = fht->halfSize;
    const int size = fht->fhtSize;

    if (half < 4)
        return;

    for (int s = 1; s < half / 2; ++s)
        std::swap (frame[half + s], frame[size - s]);
}

void SpecVocoder::analyseChannel (float* frame, const float* ring) const
{
    // The N samples before the newest one, windowed: at most two contiguous runs of the ring.
    const int n = windowSize;
    const int ringSize = inputMask + 1;
    const int start = (inputWriteIndex - n) & inputMask;
    const int first = std::min (n, ringSize - start);
    const float* const __restrict window = analysisWindow;
    float* const __restrict out = frame;
    const float* const __restrict a = ring + start;

    for (int j = 0; j < first; ++j)
        out[j] = window[j] * a[j];

    const float* const __restrict window2 = analysisWindow + first;
    float* const __restrict out2 = frame + first;

    for (int j = 0; j < n - first; ++j)
        out2[j] = window2[j] * ring[j];
}

void SpecVocoder::overlapAdd (float* ring, const float* frame)
{
    // Each frame sample returns to the slot the analysis took it from; the newest hop is assigned.
    // Both parts are split where the ring wraps, into contiguous runs.
    const int base = outputReadIndex - windowSize;
    const int ringSize = outputMask + 1;

    const auto forRuns = [&] (int from, int to, auto&& body)
    {
        while (from < to)
        {
            const int slot = (base + from) & outputMask;
            const int count = std::min (to - from, ringSize - slot);
            body (ring + slot, analysisWindow + from, frame + from, count);
            from += count;
        }
    };

    forRuns (0, overlapLength, [] (float* __restrict out, const float* __restrict window,
                                   const float* __restrict in, int count)
    {
        for (int j = 0; j < count; ++j)
            out[j] += window[j] * in[j];
    });

    forRuns (overlapLength, windowSize, [] (float* __restrict out, const float* __restrict window,
                                            const float* __restrict in, int count)
    {
        for (int j = 0; j < count; ++j)
            out[j] = window[j] * in[j];
    });
}

//==============================================================================
void SpecVocoder::applyWidening()
{
    // [audio thread] Width and algorithm hold for the whole frame.
    const float w = stereoWidth.load (relaxed);
    const int algo = algorithm.load (relaxed);

    if (! (w > 1.0f) || (algo != 0 && algo != 1 && algo != 3))
        return;

    const int bins = numBins;
    const int32_t* const __restrict counter = onsetCounter;
    float* const __restrict left = magnitudeLeft;
    float* const __restrict right = magnitudeRight;

    // A bin at an onset keeps its magnitudes. Algorithm 0 raises both channels, the more the more
    // one of them dominates; algorithm 1 raises the louder and lowers the quieter, most where one
    // is half the other.
    if (algo == 0)
    {
        widenBins<0> (left, right, counter, bins, raiseBothDepth * w - raiseBothDepth, vectorSine, eightLanes);
        return;
    }

    if (algo == 1)
    {
        widenBins<1> (left, right, counter, bins, louderQuieterDepth * w - louderQuieterDepth, vectorSine, eightLanes);
        return;
    }

    // Bands of bins sent alternately left and right, fading in between bins 8 and 32.
    const float depth = w - 1.0f;

    for (int k = 0; k < bins; ++k)
    {
        if (counter[k] <= 0)
            continue;

        const float t = clampUnit ((float) k * bandFadeSlope - bandFadeStart);
        const float f = depth * (t * t) * (3.0f - 2.0f * t) + 1.0f;

        if ((k & bandLeftMask) == 2 || (k & bandLeftBit) != 0)
        {
            left[k] = left[k] * f;
            right[k] = right[k] / f;
        }
        else
        {
            right[k] = right[k] * f;
            left[k] = left[k] / f;
        }
    }
}

//==============================================================================
void SpecVocoder::Synthesis (float* frame, float* phasor, float* magnitude, int bins)
{
    // [audio thread] The fade, the boosts and the gain hold for the whole call. Each bin goes through
    // the same operations in the same order as in a single per-bin pass: the equaliser, the onset
    // boost, the band sums (in bin order), the rebuilt frame.
    const float fade = activeFade.load (relaxed);
    const bool processing = fade > 0.0f;
    const float P = processing ? punch.load (relaxed) - 1.0f : 0.0f;
    const float Z = processing ? sizzle.load (relaxed) - 1.0f : 0.0f;
    const float g = gain.load (relaxed);
    const float scale = outputScale;
    const float* const factor = eqSlots[eqFront].factor.get();
    const float* const in = magnitude;
    const int32_t* const counter = onsetCounter;
    const float* const punchW = punchWeight;
    const float* const sizzleW = sizzleWeight;
    float* const m = synthesisMagnitude;

    int k = lanes::run<BoostKernel> (eightLanes, in, factor, punchW, sizzleW, counter, m, P, Z, processing, bins);

    // The equaliser, then the onset boost; its factor is deliberately unclamped (a punch below 0
    // inverts the bin).
    for (; k < bins; ++k)
    {
        const float v = processing ? in[k] * factor[k] : in[k];
        m[k] = counter[k] == 0 ? v * (punchW[k] * P + 1.0f) * (sizzleW[k] * Z + 1.0f) : v;
    }

    // Band levels: bins below lowBandEnd, and strictly between highBandStart and highBandEnd
    // among the rest.
    float low = 0.0f;
    float high = 0.0f;
    const int lowStop = std::clamp (lowBandEnd, 0, std::max (bins, 0));
    const int highFrom = highBandStart < lowStop ? lowStop : (highBandStart >= bins ? bins : highBandStart + 1);
    const int highStop = std::min (highBandEnd, bins);

    for (int k = 0; k < lowStop; ++k)
        low += m[k];

    for (int k = highFrom; k < highStop; ++k)
        high += m[k];

    float* const outRe = frame;
    float* const outIm = frame + bins;
    const float* const phasorRe = phasor;
    const float* const phasorIm = phasor + bins;

    for (k = lanes::run<RebuildKernel> (eightLanes, phasorRe, phasorIm, m, outRe, outIm, scale, g, processing, bins); k < bins; ++k)
    {
        if (processing)
        {
            outRe[k] = phasorRe[k] * m[k] * scale * g;
            outIm[k] = m[k] * phasorIm[k] * scale * g;
        }
        else
        {
            outRe[k] = phasorRe[k] * m[k] * scale;
            outIm[k] = m[k] * phasorIm[k] * scale;
        }
    }

    // Display spectrum along the equaliser's warped axis (40 + 20000 x^4 Hz), summed over both
    // channels' calls. A point above the highest bin (rates below ~39800 Hz) adds nothing: there is
    // no content above the Nyquist frequency, so it shows 0 rather than repeating the last bin.
    const int points = displayPointsInRange;
    float added[displaySize];
    int i = lanes::run<DisplayKernel> (eightLanes, frame, bins, displayBin, displayNextBin, displayHasNext,
                                       displayFraction, displayRest, added, points);

    for (; i < points; ++i)
    {
        const int j = displayBin[i];
        const float a = frame[j] * displayRest[i];
        const float b = frame[bins + j] * displayRest[i];
        const float c = displayHasNext[i] != 0 ? frame[j + 1] * displayFraction[i] : a;
        const float d = displayHasNext[i] != 0 ? frame[bins + j + 1] * displayFraction[i] : b;
        added[i] = (d * d + b * b) + (c * c + a * a);
    }

    auto& display = displaySpectra[displayWriteIndex.load (relaxed) & 3];

    for (i = 0; i < points; ++i)
        display[i].store (display[i].load (relaxed) + added[i], relaxed);

    reorderBins (frame);
    fht->FHT (frame);

    lowBandLevel = low / (float) windowSize;
    highBandLevel = high / ((float) windowSize * highBandShare);
}

//==============================================================================
bool SpecVocoder::tryTakeBuildFlag()
{
    // Read-modify-writes on both sides: a failed take is a release that the holder's release
    // acquires, so the holder's later look at the request counter sees the failed caller's request.
    return ! eqBuildFlag.exchange (true, std::memory_order_acq_rel);
}

void SpecVocoder::takeBuildFlagBlocking()
{
    while (! tryTakeBuildFlag())
        std::this_thread::yield();
}

void SpecVocoder::releaseBuildFlag()
{
    eqBuildFlag.exchange (false, std::memory_order_acq_rel);
}

void SpecVocoder::requestEqualiserRebuild()
{
    // [any thread] Never waits: whoever holds the flag rebuilds until no request is left unseen.
    // The counter is released by requesters and acquired by the builder, so a rebuild that has
    // seen a request also sees the parameter changes made before it.
    if (audioProcessor == nullptr)
        return;

    eqRequests.fetch_add (1, std::memory_order_release);

    for (;;)
    {
        if (! tryTakeBuildFlag())
            return;

        const auto seen = eqRequests.load (std::memory_order_acquire);
        audioProcessor->fillEqualiserTables (*this);
        publishEqualiserTables();
        releaseBuildFlag();

        if (eqRequests.load (std::memory_order_acquire) == seen)
            return;
    }
}

void SpecVocoder::fillEqualiserSlot (int index)
{
    // [the thread holding the build flag, or Initialise] Copies the working tables and works out
    // each bin's factor: linear interpolation in the gain table at the bin's position on the curve.
    // The owner keeps positions within 0..B-1; the clamp only keeps a faulty table in bounds.
    const int bins = numBins;
    auto& slot = eqSlots[index];
    std::copy (eqGainTable, eqGainTable + bins, slot.gain.get());
    std::copy (eqBinPosition, eqBinPosition + bins, slot.position.get());

    const float* const gainTable = slot.gain.get();

    for (int k = 0; k < bins; ++k)
    {
        const float pos = slot.position[k];
        const int i = std::clamp (truncateToInt (pos), 0, bins - 1);
        const float fr = pos - std::trunc (pos);
        const int i1 = std::min (i + 1, bins - 1);
        slot.factor[k] = (gainTable[i1] - gainTable[i]) * fr + gainTable[i];
    }
}

void SpecVocoder::publishEqualiserTables()
{
    // [the thread holding the build flag] Copy into the back slot, then swap it into the middle,
    // marked fresh; the previous middle becomes the new back slot.
    fillEqualiserSlot (eqBack);
    eqBack = eqMiddle.exchange (eqBack | eqFreshBit, std::memory_order_acq_rel) & 3;
}

void SpecVocoder::acquirePublishedEqualiser()
{
    // [audio thread] Takes the newest published tables, if any, in place of the front slot.
    if ((eqMiddle.load (relaxed) & eqFreshBit) != 0)
        eqFront = eqMiddle.exchange (eqFront, std::memory_order_acq_rel) & 3;
}
