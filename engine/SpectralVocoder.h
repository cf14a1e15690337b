#pragma once

#include "DisplayTables.h"
#include "EqualiserPublisher.h"
#include "MyFHT2.h"

#include <atomic>
#include <cstdint>
#include <memory>

class SpecVocoder;

/** The engine's owner (the processor): rebuilds the equaliser tables on request. */
struct SpecVocoderOwner
{
    virtual ~SpecVocoderOwner() = default;

    /** [thread of the caller, serialised by the engine] Writes engine.eqGainTable and
        engine.eqBinPosition for the current numBins and binWidth, and returns whether it wrote
        them. It may write nothing, for instance when the tables already hold what it would write;
        then nothing is published.
    */
    virtual bool fillEqualiserTables (SpecVocoder& engine) = 0;
};

/**
    The spectral stereo engine: an analysis-resynthesis loop on a square-root Hann window with
    four-fold overlap. Every hop it transforms both channels, splits each bin into a magnitude and a
    unit phasor, detects onsets, widens or narrows the image, applies the equaliser, the onset boosts
    and the gain, and overlap-adds the rebuilt frames into the output rings. The processed signal
    leaves windowSize + 1 samples after it entered, the dry signal windowSize samples after.

    Storage: every array is allocated once, at the capacity of the largest window, by the
    constructor; Initialise only changes the sizes in use, so the audio thread never sees memory
    being freed or moved.

    The pieces live in their own files: the vector loops in SpectralKernels.h, the Shape curve in
    ShapeStages.h, the display's placement in DisplayTables, the hand-over of the equaliser tables
    in EqualiserPublisher, the design constants in EngineConstants.h.

    Threads: Spectrum, the frame and Synthesis run on the audio thread. Initialise runs on the
    preparing thread while the caller keeps the audio thread out. The parameter atomics are written
    by whichever thread changed a parameter and read with relaxed ordering. The equaliser tables are
    built by any thread into the working tables below and handed to the audio thread through a
    lock-free triple buffer (EqualiserPublisher). The render thread reads displaySpectra.
*/
class SpecVocoder
{
public:
    SpecVocoder();
    ~SpecVocoder();

    SpecVocoder (const SpecVocoder&) = delete;
    SpecVocoder& operator= (const SpecVocoder&) = delete;

    /** [preparing thread] Rebuilds everything for a sample rate. The caller must keep the audio
        thread out for the whole call (the processor holds the framework's callback lock; during
        construction there is no audio yet). Waits for a concurrent equaliser rebuild to finish.
    */
    void Initialise (float newSampleRate);

    /** [audio thread] One stereo sample in, one out (a run of one through the block path); moves
        the Active fade; runs a frame every hopSize calls. */
    void Spectrum (float inL, float inR, float& outL, float& outR);

    /** [audio thread] A block of stereo samples, the same as Spectrum on each in turn but a run of
        samples at a time. Output arrays may be the input arrays, and both inputs may be one array.
        Parameters are read once per run of at most `runLength` samples.
    */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples);

    /** [audio thread] Bypassed: the input through the input rings, delayed by windowSize samples
        (the latency), and no frames run; the output rings are cleared behind the read position so
        that processing resumes cleanly. Output arrays may be the input arrays, and both inputs may
        be one array.
    */
    void bypass (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples);

    /** [audio thread] Rebuilds one channel's frame from its magnitudes and unit phasors and
        transforms it back to time. Called by the frame, left channel first. `bins` must be numBins:
        the equaliser factors and display positions are worked out for it beforehand.
    */
    void Synthesis (float* frame, float* phasor, float* magnitude, int bins);

    /** [audio thread] The per-bin widening above neutral width (algorithms 0, 1 and 3): rewrites
        magnitudeLeft and magnitudeRight for every bin that is not at an onset. Frame step between
        the unit phasors and the resynthesis.
    */
    void applyWidening();

    /** [any thread] The Shape curve for the smoothed amount (0..2), as the engine applies it
        (ShapeStages): three stages that blend the sample from linear towards soft saturation. It
        does not clip: inputs beyond sqrt(3) in size fold back. The identity at amount 0.
    */
    static float shapeCurve (float y, float amount) noexcept;

    /** [any thread, the audio thread included; never waits] Has the owner rebuild the equaliser
        tables and publishes them to the audio thread when it wrote new ones. If another thread is
        rebuilding at that moment, this returns at once and that thread rebuilds again.
    */
    void requestEqualiserRebuild();

    /** [audio thread] The equaliser tables that Synthesis currently reads (numBins entries each). */
    // clang-format off
    const float* publishedGainTable() const noexcept        { return equaliser.gainTable(); }
    const float* publishedBinPosition() const noexcept      { return equaliser.binPosition(); }
    // clang-format on

    static constexpr int maxWindowSize = 8192;
    static constexpr int runLength = 256;
    static constexpr int displaySize = DisplayTables::size;

    //==============================================================================
    // Cross-thread values (relaxed ordering).
    std::atomic<float> activeFade { 0.0f };       // 0 dry only .. 1 processed only; audio thread and Initialise write
    std::atomic<float> activeFadeStep { 0.0f };   // per-sample ramp step; 0 when idle
    std::atomic<float> sampleRate { 0.0f };
    std::atomic<float> eqGainDb { 0.0f };
    std::atomic<float> punch { 0.0f };
    std::atomic<float> sizzle { 0.0f };
    std::atomic<float> shapeTarget { 0.0f };
    std::atomic<float> gain { 0.0f };
    std::atomic<float> stereoWidth { 0.0f };
    std::atomic<int> algorithm { 0 };

    // Written by the audio thread, read by the render thread at slot (displayWriteIndex - 1) & 3.
    std::atomic<float> displaySpectra[4][displaySize];
    std::atomic<int> displayWriteIndex { 0 };

    //==============================================================================
    // Written by Initialise and the audio thread only.
    int windowSize = 0, outputMask = 0, inputMask = 0, numBins = 0, hopSize = 0, overlapLength = 0;
    int inputWriteIndex = 0, outputReadIndex = 0, hopCounter = 0;
    int lowBandEnd = 0, highBandStart = 0, highBandEnd = 0;

    float outputScale = 0.0f, binWidth = 0.0f, shapeSmoothed = 0.0f;
    float lowBandLevel = 0.0f, highBandLevel = 0.0f;

    float* inputRingLeft = nullptr;
    float* inputRingRight = nullptr;
    float* outputRingLeft = nullptr;
    float* outputRingRight = nullptr;
    float* frameLeft = nullptr;
    float* frameRight = nullptr;
    float* magnitudeLeft = nullptr;
    float* magnitudeRight = nullptr;
    float* phasorLeft = nullptr;
    float* phasorRight = nullptr;
    float* analysisWindow = nullptr;
    float* previousSum = nullptr;
    float* sumMagnitude = nullptr;
    float* punchWeight = nullptr;
    float* sizzleWeight = nullptr;
    int32_t* onsetCounter = nullptr;   // frames since the bin's last onset; saturates at INT32_MAX

    // The equaliser rebuild's working tables, written only inside fillEqualiserTables (serialised
    // by the publisher's build flag). The audio thread never reads them: it reads the published copy.
    float* eqGainTable = nullptr;
    float* eqBinPosition = nullptr;

    /** [written by Initialise with the builders held, read inside fillEqualiserTables] Counts the
        preparations. Each one may resize the working tables and change numBins and binWidth, so an
        owner that skips rebuilds must rebuild after a change of this count. */
    uint32_t preparations = 0;

    /** [set by the constructor; tests may clear them before processing] The vector loops run eight
        lanes at a time where the processor has AVX2 (else four), and the widening takes its sine a
        vector at a time where LibrarySine reproduces this machine's library (else from the
        library's own function, a bin at a time).
    */
    bool eightLanes = false;
    bool vectorSine = false;

    std::unique_ptr<juceFHT<float>> fht;
    SpecVocoderOwner* audioProcessor = nullptr;   // not owned; null in engine-only use

private:
    float processRun (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count);
    void runFrame();
    void analyseChannel (float* frame, const float* ring) const;
    void overlapAdd (float* ring, const float* frame);
    void reorderBins (float* frame) const;
    void resizeArrays (int newWindowSize);
    void buildBandWeights();

    // Backing storage, allocated once at the largest capacity.
    std::unique_ptr<float[]> inputRingStorage[2], outputRingStorage[2], frameStorage[2],
        phasorStorage[2], magnitudeStorage[2], windowStorage, previousSumStorage,
        sumMagnitudeStorage, punchWeightStorage, sizzleWeightStorage,
        eqGainStorage, eqPositionStorage, synthesisMagnitudeStorage;
    std::unique_ptr<int32_t[]> onsetCounterStorage;

    // [audio thread] Synthesis's per-bin magnitudes after the equaliser and the onset boosts.
    float* synthesisMagnitude = nullptr;

    // [written by Initialise, read by the audio thread] Where the display's points fall.
    DisplayTables displayTables;

    int sizedWindow = 0;   // the window size the arrays were last sized for (0: all empty)

    // The published equaliser tables (a triple buffer) and their builders' flag.
    EqualiserPublisher equaliser { maxWindowSize / 2 };
};
