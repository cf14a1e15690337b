#include "SpectralVocoder.h"

#include "EngineConstants.h"
#include "EngineMath.h"
#include "LibrarySine.h"
#include "ShapeStages.h"
#include "SpectralKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    using namespace EngineConstants;

    constexpr auto relaxed = std::memory_order_relaxed;

    constexpr int maxBins = SpecVocoder::maxWindowSize / 2;

    using EngineMath::clampUnit;
    using EngineMath::smoothStep;
    using EngineMath::truncateToInt;

    std::unique_ptr<float[]> allocateFloats (int count)
    {
        return EngineMath::allocateZeroed<float> (count);
    }
}

float SpecVocoder::shapeCurve (float y, float amount) noexcept
{
    return ShapeStages<lanes::One> (lanes::One { amount }).apply (lanes::One { y })[0];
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
    onsetCounterStorage = EngineMath::allocateZeroed<int32_t> (maxBins);
    synthesisMagnitudeStorage = allocateFloats (maxBins);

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

    for (auto& slot : displaySpectra)
        for (auto& value : slot)
            value.store (0.0f, relaxed);
}

SpecVocoder::~SpecVocoder() = default;

//==============================================================================
void SpecVocoder::Initialise (float newSampleRate)
{
    // [preparing thread; the caller keeps the audio thread out.] Equaliser rebuilds on other
    // threads are held off while the sizes and the working tables change.
    equaliser.holdBuilders();

    // Lets the builders in again however the block below is left (the transform may throw).
    struct BuildersReleaser
    {
        EqualiserPublisher& equaliser;
        const uint32_t& seenRequests;
        bool& requestedMeanwhile;
        ~BuildersReleaser() { requestedMeanwhile = equaliser.releaseBuilders (seenRequests); }
    };

    bool requestedMeanwhile = false;

    {
        uint32_t seenRequests = 0;
        const BuildersReleaser releaser { equaliser, seenRequests, requestedMeanwhile };

        sampleRate.store (newSampleRate, relaxed);
        ++preparations;   // before anything is resized, even if what follows throws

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

        displayTables.build (binWidth, numBins);

        constexpr double pi = 3.14159265358979323846;

        for (int i = 0; i < n; ++i)
            analysisWindow[i] = (float) std::sqrt (0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) n));

        seenRequests = equaliser.requestCount();

        if (audioProcessor != nullptr)
            audioProcessor->fillEqualiserTables (*this);

        // Every slot gets the fresh tables; the audio thread is out, other builders are held off.
        equaliser.publishEverywhere (eqGainTable, eqBinPosition, numBins);

        std::fill (inputRingLeft, inputRingLeft + 2 * n, 0.0f);
        std::fill (inputRingRight, inputRingRight + 2 * n, 0.0f);
        std::fill (outputRingLeft, outputRingLeft + 2 * n, 0.0f);
        std::fill (outputRingRight, outputRingRight + 2 * n, 0.0f);
        hopCounter = 0;
        lowBandLevel = highBandLevel = 0.0f;
    }

    // A rebuild requested while the builders were held returned at once: do it now.
    if (requestedMeanwhile)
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
    // [audio thread] The sample goes through the run path as a run of one; then the fade moves
    // and, when a hop is complete, the frame runs.
    float fade = processRun (&inL, &inR, &outL, &outR, 1);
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

float SpecVocoder::processRun (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count)
{
    // [audio thread] The per-sample path for `count` samples (at most runLength, no frame due, the
    // fade still), each step over the whole run. Spectrum runs it one sample at a time. Returns
    // the fade it used.
    const float width = stereoWidth.load (relaxed);
    const int algo = algorithm.load (relaxed);
    const float fade = activeFade.load (relaxed);
    const float shapeAim = shapeTarget.load (relaxed);
    const float amountStep = shapeAim * shapeSmoothingStep;
    const int n = windowSize;
    const int mask = inputMask;

    float wetLeft[runLength], wetRight[runLength], dryLeft[runLength], dryRight[runLength], amount[runLength];

    // The processed signal leaves the output rings n samples behind the read position (read with
    // the input mask; both rings have one size); the dry signal is the input n samples back, read
    // once the run's input is in the ring (a run is shorter than a window, so it overwrites none
    // of it; before the first Initialise, n is 0 and the dry signal is the input itself).
    const auto copyFromRing = [mask] (const float* ring, int start, float* out, int length) {
        start &= mask;
        const int first = std::min (length, mask + 1 - start);
        std::copy (ring + start, ring + start + first, out);
        std::copy (ring, ring + (length - first), out + first);
    };

    copyFromRing (outputRingLeft, outputReadIndex - n, wetLeft, count);
    copyFromRing (outputRingRight, outputReadIndex - n, wetRight, count);
    const int dryStart = inputWriteIndex + 1 - n;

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

    copyFromRing (inputRingLeft, dryStart, dryLeft, count);
    copyFromRing (inputRingRight, dryStart, dryRight, count);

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

    // Narrowing below neutral width and the Shape curve while processing; the crossfade.
    const float a = width * 0.5f;
    const float p = a + 0.5f;
    const float q = 0.5f - a;
    const auto step = [&] (auto kernel) {
        lanes::forEach<decltype (kernel)> (eightLanes, count, wetLeft, wetRight, dryLeft, dryRight, amount,
                                           outLeft, outRight, width < 1.0f, p, q, fade);
    };

    if (fade > 0.0f)
        step (SpectralKernels::CrossfadeKernel<true>());
    else
        step (SpectralKernels::CrossfadeKernel<false>());

    outputReadIndex = (outputReadIndex + count) & outputMask;
    return fade;
}

//==============================================================================
void SpecVocoder::runFrame()
{
    // [audio thread]
    equaliser.acquire();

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

    // Magnitudes, their sum over the channels and the unit phasors; then the onsets.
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

        lanes::forEach<SpectralKernels::MagnitudeKernel> (eightLanes, bins, re, im, magnitude, sum, phasorRe, phasorIm, eps);
    }

    lanes::forEach<SpectralKernels::OnsetKernel> (eightLanes, bins, sum, previousSum, onsetCounter, eps);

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

    const auto forRuns = [&] (int from, int to, auto&& body) {
        while (from < to)
        {
            const int slot = (base + from) & outputMask;
            const int count = std::min (to - from, ringSize - slot);
            body (ring + slot, analysisWindow + from, frame + from, count);
            from += count;
        }
    };

    forRuns (0, overlapLength, [] (float* __restrict out, const float* __restrict window, const float* __restrict in, int count) {
        for (int j = 0; j < count; ++j)
            out[j] += window[j] * in[j];
    });

    forRuns (overlapLength, windowSize, [] (float* __restrict out, const float* __restrict window, const float* __restrict in, int count) {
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

    // Algorithms 0 and 1 (SpectralKernels::WideningKernel): vectors where LibrarySine reproduces
    // the library's sine, else one bin at a time with the library's own.
    const auto widen = [&] (auto kernel, float depth) {
        SpectralKernels::RepeatedSine sine;

        if (vectorSine)
            lanes::forEach<decltype (kernel)> (eightLanes, bins, left, right, counter, depth, &sine);
        else
            lanes::forEachOne<decltype (kernel)> (0, bins, left, right, counter, depth, &sine);
    };

    if (algo == 0)
        return widen (SpectralKernels::WideningKernel<0>(), raiseBothDepth * w - raiseBothDepth);

    if (algo == 1)
        return widen (SpectralKernels::WideningKernel<1>(), louderQuieterDepth * w - louderQuieterDepth);

    // Algorithm 3: a bin at an onset keeps its magnitudes.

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
    const float* const factor = equaliser.factor();
    const float* const in = magnitude;
    const int32_t* const counter = onsetCounter;
    const float* const punchW = punchWeight;
    const float* const sizzleW = sizzleWeight;
    float* const m = synthesisMagnitude;

    lanes::forEach<SpectralKernels::BoostKernel> (eightLanes, bins, in, factor, punchW, sizzleW, counter, m, P, Z, processing);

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

    lanes::forEach<SpectralKernels::RebuildKernel> (eightLanes, bins, phasorRe, phasorIm, m, outRe, outIm, scale, g, processing);

    // The display spectrum, summed over both channels' calls.
    displayTables.accumulate (frame, bins, eightLanes, displaySpectra[displayWriteIndex.load (relaxed) & 3]);

    reorderBins (frame);
    fht->FHT (frame);

    lowBandLevel = low / (float) windowSize;
    highBandLevel = high / ((float) windowSize * highBandShare);
}

//==============================================================================
void SpecVocoder::requestEqualiserRebuild()
{
    // [any thread] Never waits (see EqualiserPublisher::request).
    if (audioProcessor == nullptr)
        return;

    equaliser.request ([this] {
        if (audioProcessor->fillEqualiserTables (*this))
            equaliser.publish (eqGainTable, eqBinPosition, numBins);
    });
}
