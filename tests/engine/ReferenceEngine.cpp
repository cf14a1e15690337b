// The straightforward engine: a verbatim copy of the unoptimised SpecVocoder. Test-only.

#include "ReferenceEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    constexpr int maxBins = ReferenceEngine::maxWindowSize / 2;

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
}

float ReferenceEngine::shapeCurve (float y, float ss) noexcept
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
ReferenceEngine::ReferenceEngine()
{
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

    for (auto& slot : eqSlots)
    {
        slot.gain = allocateFloats (maxBins);
        slot.position = allocateFloats (maxBins);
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

    for (auto& slot : displaySpectra)
        for (auto& value : slot)
            value.store (0.0f, relaxed);
}

ReferenceEngine::~ReferenceEngine() = default;

//==============================================================================
void ReferenceEngine::Initialise (float newSampleRate)
{
    // [preparing thread; the caller keeps the audio thread out.] The build flag keeps equaliser
    // rebuilds on other threads away while the sizes and the working tables change.
    takeBuildFlagBlocking();

    struct FlagReleaser
    {
        ReferenceEngine& engine;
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
        fht = std::make_unique<ReferenceFHT<float>> (n);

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

        constexpr double pi = 3.14159265358979323846;

        for (int i = 0; i < n; ++i)
            analysisWindow[i] = (float) std::sqrt (0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) n));

        seenRequests = eqRequests.load (std::memory_order_acquire);

        if (audioProcessor != nullptr)
            audioProcessor->fillEqualiserTables (*this);

        // Every slot gets the fresh tables; the audio thread is out, other builders are held off.
        for (auto& slot : eqSlots)
        {
            std::copy (eqGainTable, eqGainTable + numBins, slot.gain.get());
            std::copy (eqBinPosition, eqBinPosition + numBins, slot.position.get());
        }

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

void ReferenceEngine::resizeArrays (int newWindowSize)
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

void ReferenceEngine::buildBandWeights()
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
void ReferenceEngine::Spectrum (float inL, float inR, float& outL, float& outR)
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

        const float ss = shapeSmoothed;
        yL = shapeCurve (yL, ss);
        yR = shapeCurve (yR, ss);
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

//==============================================================================
void ReferenceEngine::runFrame()
{
    // [audio thread]
    acquirePublishedEqualiser();

    const int n = windowSize;
    const int bins = numBins;
    const int channels = std::clamp (numChannels, 1, 2);
    float* const frames[2] = { frameLeft, frameRight };
    float* const magnitudes[2] = { magnitudeLeft, magnitudeRight };
    float* const phasors[2] = { phasorLeft, phasorRight };
    const float* const inputRings[2] = { inputRingLeft, inputRingRight };

    // The N samples before the newest one.
    for (int c = 0; c < 2; ++c)
    {
        float* frame = frames[c];
        const float* ring = inputRings[c];

        for (int j = 0; j < n; ++j)
            frame[j] = analysisWindow[j] * ring[(inputWriteIndex - n + j) & inputMask];
    }

    for (int c = 0; c < channels; ++c)
    {
        fht->FHT (frames[c]);
        reorderBins (frames[c]);
    }

    const float eps = epsilon;
    std::fill (sumMagnitude, sumMagnitude + bins, 0.0f);

    for (int c = 0; c < channels; ++c)
    {
        const float* frame = frames[c];
        float* magnitude = magnitudes[c];

        for (int k = 0; k < bins; ++k)
        {
            const float m = std::sqrt (frame[k] * frame[k] + eps + frame[bins + k] * frame[bins + k]);
            magnitude[k] = m;
            sumMagnitude[k] += m;
        }
    }

    // Onsets: the summed magnitude rose by more than half since the last frame (NaN counts as a rise).
    for (int k = 0; k < bins; ++k)
    {
        const float ratio = sumMagnitude[k] / (previousSum[k] + eps);
        previousSum[k] = sumMagnitude[k];
        sumMagnitude[k] = ratio;

        if (! (ratio <= 1.5f))
            onsetCounter[k] = 0;
        else if (onsetCounter[k] < std::numeric_limits<int32_t>::max())
            ++onsetCounter[k];
    }

    for (int c = 0; c < channels; ++c)
    {
        const float* frame = frames[c];
        const float* magnitude = magnitudes[c];
        float* phasor = phasors[c];

        for (int k = 0; k < bins; ++k)
        {
            const float p = 1.0f / (magnitude[k] + 1e-12f);
            phasor[k] = frame[k] * p;
            phasor[bins + k] = frame[bins + k] * p;
        }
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

void ReferenceEngine::reorderBins (float* frame) const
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

void ReferenceEngine::overlapAdd (float* ring, const float* frame)
{
    // Each frame sample returns to the slot the analysis took it from; the newest hop is assigned.
    const int base = outputReadIndex - windowSize;

    for (int j = 0; j < overlapLength; ++j)
        ring[(base + j) & outputMask] += analysisWindow[j] * frame[j];

    for (int j = overlapLength; j < windowSize; ++j)
        ring[(base + j) & outputMask] = analysisWindow[j] * frame[j];
}

//==============================================================================
void ReferenceEngine::applyWidening()
{
    // [audio thread] Width and algorithm hold for the whole frame.
    const float w = stereoWidth.load (relaxed);
    const int algo = algorithm.load (relaxed);

    if (! (w > 1.0f) || (algo != 0 && algo != 1 && algo != 3))
        return;

    const int bins = numBins;

    for (int k = 0; k < bins; ++k)
    {
        // A bin at an onset keeps its magnitudes.
        if (onsetCounter[k] <= 0)
            continue;

        float mL = magnitudeLeft[k];
        float mR = magnitudeRight[k];

        if (algo == 0)
        {
            // Both channels raised, the more the more one of them dominates.
            const float r = magnitudeRatio (mL, mR);
            const float f = (3.75f * w - 3.75f) * std::sin (1.57079637f - r * 1.57079637f) + 1.0f;
            mL = mL * f;
            mR = mR * f;
        }
        else if (algo == 1)
        {
            // The louder channel raised, the quieter lowered; most where one is half the other.
            const float r = magnitudeRatio (mL, mR);
            const float f = (2.0f * w - 2.0f) * std::sin (3.14159274f - r * 3.14159274f) + 1.0f;

            if (mL > mR)
            {
                mL = mL * f;
                mR = mR / f;
            }
            else if (mL < mR)
            {
                mL = mL / f;
                mR = mR * f;
            }
        }
        else
        {
            // Bands of bins sent alternately left and right, fading in between bins 8 and 32.
            const float t = clampUnit ((float) k * 0.041666668f - 0.33333334f);
            const float f = (w - 1.0f) * (t * t) * (3.0f - 2.0f * t) + 1.0f;

            if ((k & 0x7FFFFFE2) == 2 || (k & 16) != 0)
            {
                mL = mL * f;
                mR = mR / f;
            }
            else
            {
                mR = mR * f;
                mL = mL / f;
            }
        }

        magnitudeLeft[k] = mL;
        magnitudeRight[k] = mR;
    }
}

//==============================================================================
void ReferenceEngine::Synthesis (float* frame, float* phasor, float* magnitude, int bins)
{
    // [audio thread] The fade, the boosts and the gain hold for the whole call.
    const float fade = activeFade.load (relaxed);
    const bool processing = fade > 0.0f;
    const float P = processing ? punch.load (relaxed) - 1.0f : 0.0f;
    const float Z = processing ? sizzle.load (relaxed) - 1.0f : 0.0f;
    const float g = gain.load (relaxed);
    const float scale = outputScale;
    const float* gainTable = eqSlots[eqFront].gain.get();
    const float* position = eqSlots[eqFront].position.get();
    const int lowEnd = lowBandEnd;
    const int highStart = highBandStart;
    const int highEnd = highBandEnd;

    float low = 0.0f;
    float high = 0.0f;

    for (int k = 0; k < bins; ++k)
    {
        float m = magnitude[k];

        if (processing)
        {
            // Linear interpolation in the gain table at the bin's position on the curve. The
            // owner keeps positions within 0..B-1; the clamp only keeps a faulty table in bounds.
            const float pos = position[k];
            const int i = std::clamp (truncateToInt (pos), 0, bins - 1);
            const float fr = pos - std::trunc (pos);
            const int i1 = std::min (i + 1, bins - 1);
            m = m * ((gainTable[i1] - gainTable[i]) * fr + gainTable[i]);
        }

        // Onset boost; the factor is deliberately unclamped (a punch below 0 inverts the bin).
        if (onsetCounter[k] == 0)
            m = m * (punchWeight[k] * P + 1.0f) * (sizzleWeight[k] * Z + 1.0f);

        if (k < lowEnd)
            low += m;
        else if (highStart < k && k < highEnd)
            high += m;

        frame[k] = phasor[k] * m * scale;
        frame[bins + k] = m * phasor[bins + k] * scale;

        if (processing)
        {
            frame[k] = frame[k] * g;
            frame[bins + k] = frame[bins + k] * g;
        }
    }

    // Display spectrum along the equaliser's warped axis (40 + 20000 x^4 Hz), summed over both
    // channels' calls. A point above the highest bin (rates below ~39800 Hz) adds nothing: there is
    // no content above the Nyquist frequency, so it shows 0 rather than repeating the last bin.
    auto& display = displaySpectra[displayWriteIndex.load (relaxed) & 3];
    const float width = binWidth;

    for (int i = 0; i < displaySize; ++i)
    {
        const float x = (float) i * 0.001953125f;
        const float f = ((x * x) * (x * x) * 20000.0f + 40.0f) / width;

        if (! (f >= 0.0f && f < (float) bins))
            continue;

        const int j = (int) f;
        const float fr = f - std::trunc (f);
        const float a = frame[j] * (1.0f - fr);
        const float b = frame[bins + j] * (1.0f - fr);
        float c = a;
        float d = b;

        if (j + 1 < bins)
        {
            c = frame[j + 1] * fr;
            d = frame[bins + j + 1] * fr;
        }

        display[i].store (display[i].load (relaxed) + ((d * d + b * b) + (c * c + a * a)), relaxed);
    }

    reorderBins (frame);
    fht->FHT (frame);

    lowBandLevel = low / (float) windowSize;
    highBandLevel = high / ((float) windowSize * 0.3f);
}

//==============================================================================
bool ReferenceEngine::tryTakeBuildFlag()
{
    // Read-modify-writes on both sides: a failed take is a release that the holder's release
    // acquires, so the holder's later look at the request counter sees the failed caller's request.
    return ! eqBuildFlag.exchange (true, std::memory_order_acq_rel);
}

void ReferenceEngine::takeBuildFlagBlocking()
{
    while (! tryTakeBuildFlag())
        std::this_thread::yield();
}

void ReferenceEngine::releaseBuildFlag()
{
    eqBuildFlag.exchange (false, std::memory_order_acq_rel);
}

void ReferenceEngine::requestEqualiserRebuild()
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
        if (audioProcessor->fillEqualiserTables (*this))
            publishEqualiserTables();
        releaseBuildFlag();

        if (eqRequests.load (std::memory_order_acquire) == seen)
            return;
    }
}

void ReferenceEngine::publishEqualiserTables()
{
    // [the thread holding the build flag] Copy into the back slot, then swap it into the middle,
    // marked fresh; the previous middle becomes the new back slot.
    auto& slot = eqSlots[eqBack];
    std::copy (eqGainTable, eqGainTable + numBins, slot.gain.get());
    std::copy (eqBinPosition, eqBinPosition + numBins, slot.position.get());
    eqBack = eqMiddle.exchange (eqBack | eqFreshBit, std::memory_order_acq_rel) & 3;
}

void ReferenceEngine::acquirePublishedEqualiser()
{
    // [audio thread] Takes the newest published tables, if any, in place of the front slot.
    if ((eqMiddle.load (relaxed) & eqFreshBit) != 0)
        eqFront = eqMiddle.exchange (eqFront, std::memory_order_acq_rel) & 3;
}
