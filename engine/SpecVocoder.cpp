#include "SpecVocoder.h"

#include "LibrarySine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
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

        if (r > 0.99999899f)
            r = 0.99999899f;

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

    /** Algorithms 0 and 1 of the widening, a vector of bins at a time (Float: four or eight floats),
        through the scalar operations in the scalar order, with the library's sine (LibrarySine).
        Always inlined, so the caller's instruction set sets the width. Returns the bins done. */
    template <typename Float, int algorithm>
    [[gnu::always_inline]] inline int widenLanes (float* __restrict left, float* __restrict right,
                                                  const int32_t* __restrict counter, int bins, float depth)
    {
        using Int = typename LibrarySine::detail::Lanes<Float>::Int;
        using LibrarySine::detail::select;
        using LibrarySine::detail::splat;
        constexpr int lanes = (int) (sizeof (Float) / sizeof (float));

        const Float turn = splat<Float> (algorithm == 0 ? 1.57079637f : 3.14159274f);
        const Float vDepth = splat<Float> (depth);
        const Float one = splat<Float> (1.0f);
        const Float zero {};
        const Float ceiling = splat<Float> (0.99999899f);

        int k = 0;

        for (; k + lanes <= bins; k += lanes)
        {
            Int count;
            std::memcpy (&count, counter + k, sizeof (Int));
            const Int active = count > Int {};

            if (! LibrarySine::detail::anyLane (active))
                continue;

            // The smaller magnitude over the larger (NaN takes the second form), clamped; a bin at
            // an onset gets a harmless argument and keeps its magnitudes below.
            Float mL, mR;
            std::memcpy (&mL, left + k, sizeof (Float));
            std::memcpy (&mR, right + k, sizeof (Float));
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

            newLeft = select (active, newLeft, mL);
            newRight = select (active, newRight, mR);
            std::memcpy (left + k, &newLeft, sizeof (Float));
            std::memcpy (right + k, &newRight, sizeof (Float));
        }

        return k;
    }

    using LibrarySine::FourFloats;
    using LibrarySine::EightFloats;

    template <int algorithm>
    int widenFour (float* left, float* right, const int32_t* counter, int bins, float depth)
    {
        return widenLanes<FourFloats, algorithm> (left, right, counter, bins, depth);
    }

   #if defined (__x86_64__)
    template <int algorithm>
    __attribute__ ((target ("avx2"))) int widenEight (float* left, float* right, const int32_t* counter, int bins, float depth)
    {
        return widenLanes<EightFloats, algorithm> (left, right, counter, bins, depth);
    }
   #endif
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
    if (LibrarySine::matchesLibrary())
        sineKernel = SineKernel::vector;

   #if defined (__x86_64__)
    if (sineKernel == SineKernel::vector && __builtin_cpu_supports ("avx2"))
        sineKernel = SineKernel::avx2;
   #endif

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
        const int n = newSampleRate >= 96000.0f ? 8192 : (newSampleRate >= 48000.0f ? 4096 : 2048);
        windowSize = n;
        outputMask = inputMask = 2 * n - 1;
        numBins = n / 2;

        resizeArrays (n);

        // The new transform is built before the old one goes.
        fht = std::make_unique<juceFHT<float>> (n);

        overlapFactor = 4.0f;
        numChannels = 2;
        hopCounter = inputWriteIndex = outputReadIndex = 0;
        activeFade.store (1.0f, relaxed);   // fully processed whatever parActive says; the step stays
        displayWriteIndex.exchange (0, relaxed);
        lowBandLevel = highBandLevel = 0.0f;

        hopSize = n / (int) overlapFactor;
        overlapLength = n - hopSize;
        binWidth = newSampleRate / (float) n;
        outputScale = 2.0f * (float) hopSize / ((float) n * (float) n);

        const float inv = 1.0f / binWidth;
        lowBandEnd = truncateToInt (std::floor (240.0f * inv));
        highBandStart = truncateToInt (11000.0f * inv);
        highBandEnd = truncateToInt (15000.0f * inv);

        buildBandWeights();

        displayPointsInRange = 0;

        for (int i = 0; i < displaySize; ++i)
        {
            const float x = (float) i * 0.001953125f;
            const float f = ((x * x) * (x * x) * 20000.0f + 40.0f) / binWidth;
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
    const float b50 = std::floor (50.0f * inv);
    const float b240 = std::floor (240.0f * inv);
    const float b7k = 7000.0f * inv;
    const float b11k = (float) highBandStart;
    const float b15k = (float) highBandEnd;
    const float b20k = 20050.0f * inv;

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
        const float g = (width * -0.3f + 1.45f) * gain.load (relaxed);
        inL = (side + mid) * g;
        inR = (mid - side) * g;
    }

    const int n = windowSize;
    const int r = (outputReadIndex - n) & inputMask;

    inputWriteIndex = (inputWriteIndex + 1) & inputMask;
    inputRingLeft[inputWriteIndex] = inL + 1e-12f;
    inputRingRight[inputWriteIndex] = inR - 1e-12f;

    float yL = outputRingLeft[r];
    float yR = outputRingRight[r];

    shapeSmoothed = shapeTarget.load (relaxed) * 0.001f + shapeSmoothed * 0.999f;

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

void SpecVocoder::processRun (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count)
{
    // [audio thread] Spectrum's steps for `count` samples (at most runLength, no frame due, the fade
    // still), each step over the whole run, in the same single-precision operations.
    const float width = stereoWidth.load (relaxed);
    const int algo = algorithm.load (relaxed);
    const float fade = activeFade.load (relaxed);
    const float amountStep = shapeTarget.load (relaxed) * 0.001f;
    const int n = windowSize;
    const int mask = inputMask;

    alignas (16) float wetLeft[runLength], wetRight[runLength], dryLeft[runLength], dryRight[runLength], amount[runLength];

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
    if (algo == 2 && width > 1.0f)
    {
        const float g = (width * -0.3f + 1.45f) * gain.load (relaxed);

        for (int i = 0; i < count; ++i)
        {
            const float side = (inLeft[i] - inRight[i]) * (width - 1.0f);
            const float mid = (inLeft[i] + inRight[i]) * 0.5f;
            const float l = (side + mid) * g;
            const float r = (mid - side) * g;
            inputWriteIndex = (inputWriteIndex + 1) & mask;
            inputRingLeft[inputWriteIndex] = l + 1e-12f;
            inputRingRight[inputWriteIndex] = r - 1e-12f;
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const float l = inLeft[i];
            const float r = inRight[i];
            inputWriteIndex = (inputWriteIndex + 1) & mask;
            inputRingLeft[inputWriteIndex] = l + 1e-12f;
            inputRingRight[inputWriteIndex] = r - 1e-12f;
        }
    }

    // The smoothed Shape amount of every sample. Once a step gives back the same value it stays
    // there for as long as the target holds, so the rest of the run is filled with it.
    {
        float s = shapeSmoothed;
        int i = 0;

        while (i < count)
        {
            const float next = amountStep + s * 0.999f;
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

       #if defined (__SSE2__)
        const auto select = [] (__m128 mask4, __m128 x, __m128 y) { return _mm_or_ps (_mm_and_ps (mask4, x), _mm_andnot_ps (mask4, y)); };
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 two = _mm_set1_ps (2.0f);
        const __m128 three = _mm_set1_ps (3.0f);
        const __m128 half = _mm_set1_ps (0.5f);
        const __m128 signMask = _mm_set1_ps (-0.0f);
        const __m128 vp = _mm_set1_ps (p);
        const __m128 vq = _mm_set1_ps (q);
        const __m128 vFade = _mm_set1_ps (fade);

        for (; i + 4 <= count; i += 4)
        {
            __m128 yL = _mm_load_ps (wetLeft + i);
            __m128 yR = _mm_load_ps (wetRight + i);

            if (narrowing)
            {
                const __m128 l = _mm_add_ps (_mm_mul_ps (vp, yL), _mm_mul_ps (vq, yR));
                yR = _mm_add_ps (_mm_mul_ps (vq, yL), _mm_mul_ps (vp, yR));
                yL = l;
            }

            // ShapeStages for each lane's amount.
            const __m128 ss = _mm_load_ps (amount + i);
            const __m128 above1 = _mm_cmpgt_ps (ss, one);
            const __m128 s1 = select (_mm_cmplt_ps (one, ss), one, ss);
            const __m128 s2 = select (above1, one, _mm_sub_ps (_mm_mul_ps (two, ss), one));
            const __m128 half1 = _mm_mul_ps (s1, half);
            const __m128 rest1 = _mm_sub_ps (one, s1);
            const __m128 half2 = _mm_mul_ps (s2, half);
            const __m128 rest2 = _mm_sub_ps (one, s2);
            const __m128 second = _mm_cmpgt_ps (ss, half);
            const __m128 linear = _mm_sub_ps (two, ss);
            const __m128 folded = _mm_sub_ps (_mm_mul_ps (three, ss), three);

            const auto shape = [&] (__m128 y)
            {
                y = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (three, _mm_mul_ps (y, y)), half1), rest1), y);
                y = select (second, _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (three, _mm_mul_ps (y, y)), half2), rest2), y), y);
                const __m128 soft = _mm_div_ps (_mm_mul_ps (folded, y), _mm_add_ps (_mm_mul_ps (two, _mm_andnot_ps (signMask, y)), one));
                return select (above1, _mm_add_ps (_mm_mul_ps (y, linear), soft), y);
            };

            yL = shape (yL);
            yR = shape (yR);

            const __m128 dL = _mm_load_ps (dryLeft + i);
            const __m128 dR = _mm_load_ps (dryRight + i);
            _mm_storeu_ps (outLeft + i, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (yL, dL), vFade), dL));
            _mm_storeu_ps (outRight + i, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (yR, dR), vFade), dR));
        }
       #endif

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
    const int channels = std::clamp (numChannels, 1, 2);
    float* const frames[2] = { frameLeft, frameRight };
    float* const magnitudes[2] = { magnitudeLeft, magnitudeRight };
    float* const phasors[2] = { phasorLeft, phasorRight };
    const float* const inputRings[2] = { inputRingLeft, inputRingRight };

    for (int c = 0; c < 2; ++c)
        analyseChannel (frames[c], inputRings[c]);

    for (int c = 0; c < channels; ++c)
    {
        fht->FHT (frames[c]);
        reorderBins (frames[c]);
    }

    // Tight loops over whole arrays (the compiler vectorises them); each element is computed in
    // the same order as one bin at a time, so the results are the same bit for bit.
    const float eps = epsilon;
    float* const __restrict sum = sumMagnitude;
    std::fill (sum, sum + bins, 0.0f);

    for (int c = 0; c < channels; ++c)
    {
        const float* const __restrict re = frames[c];
        const float* const __restrict im = frames[c] + bins;
        float* const __restrict magnitude = magnitudes[c];
        float* const __restrict phasorRe = phasors[c];
        float* const __restrict phasorIm = phasors[c] + bins;

        int k = 0;

       #if defined (__SSE2__)
        // Written out because the scalar square root may set errno, which keeps the compiler from
        // vectorising it; the packed square root and division are correctly rounded like the scalar ones.
        const __m128 vEps = _mm_set1_ps (eps);
        const __m128 tiny = _mm_set1_ps (1e-12f);
        const __m128 one = _mm_set1_ps (1.0f);

        for (; k + 4 <= bins; k += 4)
        {
            const __m128 a = _mm_loadu_ps (re + k);
            const __m128 b = _mm_loadu_ps (im + k);
            const __m128 m = _mm_sqrt_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (a, a), vEps), _mm_mul_ps (b, b)));
            _mm_storeu_ps (magnitude + k, m);
            _mm_storeu_ps (sum + k, _mm_add_ps (_mm_loadu_ps (sum + k), m));

            const __m128 p = _mm_div_ps (one, _mm_add_ps (m, tiny));
            _mm_storeu_ps (phasorRe + k, _mm_mul_ps (a, p));
            _mm_storeu_ps (phasorIm + k, _mm_mul_ps (b, p));
        }
       #endif

        for (; k < bins; ++k)
        {
            const float m = std::sqrt (re[k] * re[k] + eps + im[k] * im[k]);
            magnitude[k] = m;
            sum[k] += m;

            // The unit phasor: it only needs the magnitude before widening.
            const float p = 1.0f / (m + 1e-12f);
            phasorRe[k] = re[k] * p;
            phasorIm[k] = im[k] * p;
        }
    }

    // Onsets: the summed magnitude rose by more than half since the last frame (NaN counts as a rise).
    float* const __restrict previous = previousSum;
    int32_t* const __restrict counter = onsetCounter;

    for (int k = 0; k < bins; ++k)
    {
        const float ratio = sum[k] / (previous[k] + eps);
        previous[k] = sum[k];
        sum[k] = ratio;

        const int32_t count = counter[k];
        const int32_t counted = count + (count < std::numeric_limits<int32_t>::max() ? 1 : 0);
        counter[k] = ratio <= 1.5f ? counted : 0;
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

    // A bin at an onset keeps its magnitudes.
    if (algo == 0)
    {
        // Both channels raised, the more the more one of them dominates.
        const float depth = 3.75f * w - 3.75f;
        int k = 0;

       #if defined (__x86_64__)
        if (sineKernel == SineKernel::avx2)
            k = widenEight<0> (left, right, counter, bins, depth);
       #endif

        if (sineKernel != SineKernel::library)
            k += widenFour<0> (left + k, right + k, counter + k, bins - k, depth);

        RepeatedSine sine;

        for (; k < bins; ++k)
        {
            if (counter[k] <= 0)
                continue;

            const float mL = left[k];
            const float mR = right[k];
            const float r = magnitudeRatio (mL, mR);
            const float f = depth * sine (1.57079637f - r * 1.57079637f) + 1.0f;
            left[k] = mL * f;
            right[k] = mR * f;
        }
    }
    else if (algo == 1)
    {
        // The louder channel raised, the quieter lowered; most where one is half the other.
        const float depth = 2.0f * w - 2.0f;
        int k = 0;

       #if defined (__x86_64__)
        if (sineKernel == SineKernel::avx2)
            k = widenEight<1> (left, right, counter, bins, depth);
       #endif

        if (sineKernel != SineKernel::library)
            k += widenFour<1> (left + k, right + k, counter + k, bins - k, depth);

        RepeatedSine sine;

        for (; k < bins; ++k)
        {
            if (counter[k] <= 0)
                continue;

            const float mL = left[k];
            const float mR = right[k];
            const float r = magnitudeRatio (mL, mR);
            const float f = depth * sine (3.14159274f - r * 3.14159274f) + 1.0f;

            if (mL > mR)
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
    else
    {
        // Bands of bins sent alternately left and right, fading in between bins 8 and 32.
        const float depth = w - 1.0f;

        for (int k = 0; k < bins; ++k)
        {
            if (counter[k] <= 0)
                continue;

            const float t = clampUnit ((float) k * 0.041666668f - 0.33333334f);
            const float f = depth * (t * t) * (3.0f - 2.0f * t) + 1.0f;

            if ((k & 0x7FFFFFE2) == 2 || (k & 16) != 0)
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
    const float* const __restrict factor = eqSlots[eqFront].factor.get();
    const float* const __restrict in = magnitude;
    const int32_t* const __restrict counter = onsetCounter;
    const float* const __restrict punchW = punchWeight;
    const float* const __restrict sizzleW = sizzleWeight;
    float* const __restrict m = synthesisMagnitude;

    int k = 0;

   #if defined (__SSE2__)
    {
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 vP = _mm_set1_ps (P);
        const __m128 vZ = _mm_set1_ps (Z);

        for (; k + 4 <= bins; k += 4)
        {
            __m128 v = _mm_loadu_ps (in + k);

            if (processing)
                v = _mm_mul_ps (v, _mm_loadu_ps (factor + k));

            const __m128 boosted = _mm_mul_ps (_mm_mul_ps (v, _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (punchW + k), vP), one)),
                                               _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (sizzleW + k), vZ), one));
            const __m128 atOnset = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_loadu_si128 ((const __m128i*) (counter + k)),
                                                                      _mm_setzero_si128()));
            _mm_storeu_ps (m + k, _mm_or_ps (_mm_and_ps (atOnset, boosted), _mm_andnot_ps (atOnset, v)));
        }
    }
   #endif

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

    float* const __restrict outRe = frame;
    float* const __restrict outIm = frame + bins;
    const float* const __restrict phasorRe = phasor;
    const float* const __restrict phasorIm = phasor + bins;

    if (processing)
    {
        for (int k = 0; k < bins; ++k)
        {
            outRe[k] = phasorRe[k] * m[k] * scale * g;
            outIm[k] = m[k] * phasorIm[k] * scale * g;
        }
    }
    else
    {
        for (int k = 0; k < bins; ++k)
        {
            outRe[k] = phasorRe[k] * m[k] * scale;
            outIm[k] = m[k] * phasorIm[k] * scale;
        }
    }

    // Display spectrum along the equaliser's warped axis (40 + 20000 x^4 Hz), summed over both
    // channels' calls. A point above the highest bin (rates below ~39800 Hz) adds nothing: there is
    // no content above the Nyquist frequency, so it shows 0 rather than repeating the last bin.
    const int points = displayPointsInRange;
    alignas (16) float added[displaySize];
    int i = 0;

   #if defined (__SSE2__)
    for (; i + 4 <= points; i += 4)
    {
        const auto gather = [] (const float* base, const int32_t* index)
        {
            return _mm_setr_ps (base[index[0]], base[index[1]], base[index[2]], base[index[3]]);
        };

        const __m128 fr = _mm_loadu_ps (displayFraction + i);
        const __m128 rest = _mm_loadu_ps (displayRest + i);
        const __m128 hasNext = _mm_castsi128_ps (_mm_load_si128 ((const __m128i*) (displayHasNext + i)));
        const __m128 a = _mm_mul_ps (gather (frame, displayBin + i), rest);
        const __m128 b = _mm_mul_ps (gather (frame + bins, displayBin + i), rest);
        const __m128 nextA = _mm_mul_ps (gather (frame, displayNextBin + i), fr);
        const __m128 nextB = _mm_mul_ps (gather (frame + bins, displayNextBin + i), fr);
        const __m128 c = _mm_or_ps (_mm_and_ps (hasNext, nextA), _mm_andnot_ps (hasNext, a));
        const __m128 d = _mm_or_ps (_mm_and_ps (hasNext, nextB), _mm_andnot_ps (hasNext, b));
        _mm_store_ps (added + i, _mm_add_ps (_mm_add_ps (_mm_mul_ps (d, d), _mm_mul_ps (b, b)),
                                             _mm_add_ps (_mm_mul_ps (c, c), _mm_mul_ps (a, a))));
    }
   #endif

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
    highBandLevel = high / ((float) windowSize * 0.3f);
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
