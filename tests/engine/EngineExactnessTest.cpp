#include "EqualiserCurve.h"
#include "ReferenceEngine.h"
#include "SpectralVocoder.h"

#include <gtest/gtest.h>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The optimised engine against the straightforward one, side by side on the same input: every output
// sample, every display spectrum and the band levels must be identical bit for bit.
namespace
{
    struct Setting
    {
        const char* name;
        float width = 1.0f;
        int algorithm = 0;
        float punch = 1.0f;    // engine value: 1 is neutral
        float sizzle = 1.0f;   // engine value: 1 is neutral
        float gain = 1.0f;
        float shape = 0.0f;
        float shapeStart = 0.0f;    // the smoothed amount at the start
        float shapeLater = -1.0f;   // a new target from the middle of the run on (-1: none)
        bool equaliser = false;
        bool faultyTables = false;   // the owner also writes out-of-range positions and signed zeros
        float fadeStart = 1.0f;      // the Active crossfade after Initialise
        float fadeStepPerWindow = 0.0f;
    };

    /** The engine's punch for a knob value v in 0..1. */
    float punchFor (float v)
    {
        return 11.313708f * v * v * std::sqrt (v) - 1.0f;
    }

    Setting makeSetting (const char* name)
    {
        Setting s;
        s.name = name;
        return s;
    }

    std::vector<Setting> settings()
    {
        std::vector<Setting> list;
        list.push_back (makeSetting ("neutral"));

        for (int algo = 0; algo < 4; ++algo)
        {
            static const char* names[] = { "width 2 algorithm 0", "width 2 algorithm 1", "width 2 algorithm 2", "width 2 algorithm 3" };
            auto s = makeSetting (names[algo]);
            s.width = 2.0f;
            s.algorithm = algo;
            list.push_back (s);
        }

        auto narrow = makeSetting ("width 0.3");
        narrow.width = 0.3f;
        list.push_back (narrow);

        auto punchUp = makeSetting ("punch 1.0");
        punchUp.punch = punchFor (1.0f);
        list.push_back (punchUp);

        auto punchDown = makeSetting ("punch 0.0");
        punchDown.punch = punchFor (0.0f);
        list.push_back (punchDown);

        auto sizzle = makeSetting ("sizzle 25");
        sizzle.sizzle = 25.0f;
        list.push_back (sizzle);

        auto silent = makeSetting ("gain 0");
        silent.gain = 0.0f;
        list.push_back (silent);

        auto loud = makeSetting ("gain 4");
        loud.gain = 4.0f;
        list.push_back (loud);

        auto shape = makeSetting ("shape 1.5");
        shape.shape = 1.5f;
        list.push_back (shape);

        // Settled at its target (the smoothing then repeats one value), then moved.
        auto settled = makeSetting ("shape settled, then moved");
        settled.shape = settled.shapeStart = 0.7f;
        settled.shapeLater = 1.9f;
        settled.width = 0.6f;
        list.push_back (settled);

        auto falling = makeSetting ("shape falling");
        falling.shapeStart = 2.0f;
        falling.shape = 0.25f;
        list.push_back (falling);

        auto eq = makeSetting ("equaliser");
        eq.equaliser = true;
        list.push_back (eq);

        auto faulty = makeSetting ("faulty equaliser tables");
        faulty.equaliser = true;
        faulty.faultyTables = true;
        faulty.punch = punchFor (0.5f);
        list.push_back (faulty);

        auto fadeIn = makeSetting ("Active fading in");
        fadeIn.fadeStart = 0.25f;
        fadeIn.fadeStepPerWindow = 0.25f;
        fadeIn.punch = punchFor (0.8f);
        fadeIn.equaliser = true;
        list.push_back (fadeIn);

        auto fadeOut = makeSetting ("Active fading out");
        fadeOut.fadeStart = 0.9f;
        fadeOut.fadeStepPerWindow = -0.5f;
        fadeOut.sizzle = 25.0f;
        fadeOut.equaliser = true;
        list.push_back (fadeOut);

        auto busy = makeSetting ("busy");
        busy.width = 2.0f;
        busy.punch = punchFor (1.0f);
        busy.sizzle = 25.0f;
        busy.shape = 1.5f;
        busy.equaliser = true;
        list.push_back (busy);

        return list;
    }

    /** Writes the same 6-point curve into either engine's working tables; `variant` moves the points. */
    template <typename Engine, typename Base>
    struct CurveOwner : public Base
    {
        int variant = 0;
        bool faulty = false;

        bool fillEqualiserTables (Engine& engine) override
        {
            const float v = 0.07f * (float) variant;
            std::array<EQpoint, 6> points { { { 0.8f, 0.2f + v, false }, { 0.05f, 0.9f, false }, { 0.35f, 0.1f, false }, { 0.2f, 0.6f - v, false }, { 0.6f, 0.75f, false }, { 0.97f, 0.3f, false } } };
            std::array<EQpoint*, 6> sorted;

            for (size_t i = 0; i < points.size(); ++i)
                sorted[i] = &points[i];

            sortEqualiserPoints (sorted.data(), (int) sorted.size());
            fillEqualiserGainTable (sorted.data(), (int) sorted.size(), engine.eqGainDb.load(), engine.eqGainTable, engine.numBins);
            fillEqualiserBinPositions (engine.binWidth, engine.eqBinPosition, engine.numBins);

            if (! faulty)
                return true;

            // Positions the clamp has to catch, and zeros of either sign in both tables.
            const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), -0.0f, -0.5f, -1.0f, -3.7f,
                                      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                      (float) engine.numBins - 0.25f, (float) engine.numBins - 1.5f, (float) engine.numBins + 2.5f, 1.0e10f, -1.0e10f,
                                      16777216.0f, 2.0f, 0.0f, 8388607.5f };
            const int count = (int) (sizeof (hostile) / sizeof (hostile[0]));

            for (int k = 0; k < engine.numBins; k += 7)
                engine.eqBinPosition[k] = hostile[(k / 7) % count];

            engine.eqGainTable[0] = -0.0f;
            engine.eqGainTable[1] = 0.0f;
            engine.eqGainTable[2] = -0.0f;
            engine.eqGainTable[engine.numBins - 1] = -0.0f;
            return true;
        }
    };

    template <typename Engine>
    void configure (Engine& engine, const Setting& s, float rate)
    {
        engine.gain = s.gain;
        engine.stereoWidth = s.width;
        engine.algorithm = s.algorithm;
        engine.punch = s.punch;
        engine.sizzle = s.sizzle;
        engine.shapeTarget = s.shape;
        engine.shapeSmoothed = s.shapeStart;
        engine.eqGainDb = 12.0f;
        engine.Initialise (rate);
        engine.activeFade = s.fadeStart;
        engine.activeFadeStep = s.fadeStepPerWindow / (float) engine.windowSize;
    }

    /** Seeded noise on both channels with hostile values in the second window: NaN, infinities,
        huge values, denormals and a silent stretch longer than a window, then noise again. */
    void makeInput (int n, unsigned seed, std::vector<float>& left, std::vector<float>& right)
    {
        const int length = 8 * n + n / 3;
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-0.7f, 0.7f);
        left.resize ((size_t) length);
        right.resize ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            left[(size_t) i] = dist (rng);
            right[(size_t) i] = dist (rng) * 0.6f + left[(size_t) i] * 0.4f;
        }

        const float inf = std::numeric_limits<float>::infinity();
        const int h = n + n / 5;
        left[(size_t) h] = std::numeric_limits<float>::quiet_NaN();
        right[(size_t) h + 7] = inf;
        left[(size_t) h + 300] = -inf;
        right[(size_t) h + 301] = 1.0e30f;
        left[(size_t) h + 555] = -1.0e30f;

        for (int i = 0; i < 64; ++i)
        {
            left[(size_t) (2 * n + i)] = 1.0e-41f * (float) (i - 32);
            right[(size_t) (2 * n + i)] = std::numeric_limits<float>::denorm_min() * (float) i;
        }

        // Silent for longer than a window, so whole frames see only the ring offsets; then mono, and
        // one channel silent (runs of bins with the same magnitude ratio).
        for (int i = 3 * n; i < 4 * n + n / 2; ++i)
            left[(size_t) i] = right[(size_t) i] = 0.0f;

        for (int i = 5 * n; i < 6 * n; ++i)
            right[(size_t) i] = left[(size_t) i];

        for (int i = 6 * n + n / 2; i < 7 * n + n / 2; ++i)
            right[(size_t) i] = 0.0f;
    }

    /** Bit for bit, except that any two NaNs match: which operand's NaN an operation passes on is
        not fixed (the compiler may swap the operands of a commutative operation, and the transform's
        butterflies do), so a NaN's sign and payload carry no meaning. */
    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0 || (std::isnan (a) && std::isnan (b));
    }

    bool sameBits (const float* a, const float* b, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (! sameBits (a[i], b[i]))
                return false;

        return true;
    }

    template <typename Engine>
    std::vector<float> displayOf (const Engine& engine)
    {
        std::vector<float> all;

        for (auto& slot : engine.displaySpectra)
            for (auto& value : slot)
                all.push_back (value.load());

        return all;
    }

    /** Block lengths for the optimised engine's block path: single samples, lengths around the
        run and hop sizes, and odd ones; 0 marks a sample through the per-sample path. */
    const std::vector<int>& blockSchedule()
    {
        static const std::vector<int> schedule { 1, 0, 7, 64, 255, 256, 257, 0, 513, 1024, 3, 2048, 4096, 0, 100, 8191, 31 };
        return schedule;
    }

    /** How the optimised engine is run besides its defaults. */
    struct Variant
    {
        bool fourLanesOnly = false;    // four lanes where the processor would take eight
        bool librarySine = false;      // the library's sine in the widening
        bool flushDenormals = false;   // both engines with flush-to-zero and denormals-are-zero, as in the plug-in

        // The blocks' buffers: apart, output over input (stereo), or one input array for both
        // channels that is also the left output (mono input; the reference gets left twice).
        enum class Buffers
        {
            apart,
            inPlace,
            monoInPlace
        } buffers = Buffers::apart;
    };

    /** Sets the flush-to-zero and denormals-are-zero modes for its lifetime, where asked. */
    struct DenormalMode
    {
        explicit DenormalMode (bool flush)
        {
#if defined(__SSE2__)
            if (flush)
                _mm_setcsr (saved | 0x8040u);
#else
            (void) flush;
#endif
        }

        ~DenormalMode()
        {
#if defined(__SSE2__)
            _mm_setcsr (saved);
#endif
        }

#if defined(__SSE2__)
        const unsigned saved = _mm_getcsr();
#endif
    };

    /** Runs one setting at one rate, the optimised engine a sample at a time (Spectrum) or in blocks
        (process); returns an empty string or a description of the first difference. */
    std::string compareRun (const Setting& s, float rate, unsigned seed, bool inBlocks, Variant variant = {})
    {
        const DenormalMode mode (variant.flushDenormals);
        auto fast = std::make_unique<SpecVocoder>();

        if (variant.fourLanesOnly)
            fast->eightLanes = false;

        if (variant.librarySine)
            fast->vectorSine = false;

        auto reference = std::make_unique<ReferenceEngine>();
        CurveOwner<SpecVocoder, SpecVocoderOwner> fastOwner;
        CurveOwner<ReferenceEngine, ReferenceEngineOwner> referenceOwner;

        fastOwner.faulty = referenceOwner.faulty = s.faultyTables;

        if (s.equaliser)
        {
            fast->audioProcessor = &fastOwner;
            reference->audioProcessor = &referenceOwner;
        }

        configure (*fast, s, rate);
        configure (*reference, s, rate);

        std::vector<float> left, right;
        makeInput (fast->windowSize, seed, left, right);

        if (variant.buffers == Variant::Buffers::monoInPlace)
            right = left;
        const auto where = [&] (size_t i) { return std::string (" at sample ") + std::to_string (i); };
        const size_t middle = left.size() / 2;
        std::vector<float> outLeft (left.size()), outRight (left.size());
        size_t next = 0;
        size_t scheduleIndex = 0;

        while (next < left.size())
        {
            // A curve change mid-run goes through the published tables of both.
            if (s.equaliser && next == middle)
            {
                fastOwner.variant = referenceOwner.variant = 1;
                fast->requestEqualiserRebuild();
                reference->requestEqualiserRebuild();
            }

            if (s.shapeLater >= 0.0f && next == middle)
                fast->shapeTarget = reference->shapeTarget = s.shapeLater;

            const int scheduled = inBlocks ? blockSchedule()[scheduleIndex++ % blockSchedule().size()] : 0;
            size_t length = std::min ((size_t) std::max (scheduled, 1), left.size() - next);

            if (next < middle)
                length = std::min (length, middle - next);

            if (scheduled == 0)
                for (size_t i = next; i < next + length; ++i)
                    fast->Spectrum (left[i], right[i], outLeft[i], outRight[i]);
            else if (variant.buffers == Variant::Buffers::apart)
                fast->process (left.data() + next, right.data() + next, outLeft.data() + next, outRight.data() + next, (int) length);
            else
            {
                float* const l = outLeft.data() + next;
                float* const r = outRight.data() + next;
                std::copy (left.begin() + (long) next, left.begin() + (long) (next + length), l);
                std::copy (right.begin() + (long) next, right.begin() + (long) (next + length), r);

                if (variant.buffers == Variant::Buffers::inPlace)
                    fast->process (l, r, l, r, (int) length);
                else
                    fast->process (l, l, l, r, (int) length);
            }

            for (size_t i = next; i < next + length; ++i)
            {
                float rl, rr;
                reference->Spectrum (left[i], right[i], rl, rr);

                if (! sameBits (outLeft[i], rl) || ! sameBits (outRight[i], rr))
                    return "output differs" + where (i) + ": " + std::to_string (outLeft[i]) + " / " + std::to_string (rl)
                           + ", " + std::to_string (outRight[i]) + " / " + std::to_string (rr);
            }

            // The levels and spectra change only when a frame ran.
            const bool framed = (size_t) reference->hopCounter < length;
            next += length;

            if (! framed)
                continue;

            if (! sameBits (fast->lowBandLevel, reference->lowBandLevel) || ! sameBits (fast->highBandLevel, reference->highBandLevel))
                return "band levels differ" + where (next);

            const auto a = displayOf (*fast);
            const auto b = displayOf (*reference);

            if (fast->displayWriteIndex.load() != reference->displayWriteIndex.load()
                || ! sameBits (a.data(), b.data(), a.size()))
            {
                for (size_t k = 0; k < a.size(); ++k)
                    if (! sameBits (a[k], b[k]))
                        return "display spectra differ" + where (next) + " point " + std::to_string (k) + ": " + std::to_string (a[k]) + " / " + std::to_string (b[k]);
                return "display index differs";
            }
        }

        if (fast->hopCounter != reference->hopCounter || ! sameBits (fast->shapeSmoothed, reference->shapeSmoothed))
            return "hop position or Shape smoothing differs at the end";

        const auto bins = (size_t) reference->numBins;

        if (std::memcmp (fast->onsetCounter, reference->onsetCounter, bins * sizeof (int32_t)) != 0
            || ! sameBits (fast->previousSum, reference->previousSum, bins))
            return "onset state differs at the end";

        if (! sameBits (fast->activeFade.load(), reference->activeFade.load())
            || ! sameBits (fast->activeFadeStep.load(), reference->activeFadeStep.load()))
            return "crossfade state differs at the end";

        return {};
    }

    class EngineExactness : public ::testing::TestWithParam<float>
    {};
}

TEST_P (EngineExactness, MatchesTheStraightforwardEngineBitForBit)
{
    const float rate = GetParam();

    for (const bool inBlocks : { false, true })
    {
        unsigned seed = 1000u + (unsigned) rate;

        for (const auto& s : settings())
        {
            const auto difference = compareRun (s, rate, seed++, inBlocks);
            EXPECT_TRUE (difference.empty()) << s.name << " at " << rate << " Hz" << (inBlocks ? " in blocks: " : ": ") << difference;
        }
    }

    // The narrower kernels, which this machine would not pick by itself: four lanes for everything,
    // and the library's own sine in the widening; the plug-in's denormal mode; buffers shared as the
    // plug-in shares them.
    using Buffers = Variant::Buffers;
    unsigned seed = 2000u + (unsigned) rate;

    for (const auto& s : settings())
    {
        const bool widening = s.width > 1.0f && (s.algorithm == 0 || s.algorithm == 1);
        const bool sharedBuffers = std::string (s.name) == "busy" || std::string (s.name) == "Active fading in"
                                   || s.algorithm == 2 || s.shapeLater >= 0.0f;

        struct Case
        {
            const char* name;
            Variant variant;
            bool applies;
        };
        const Case cases[] = {
            // clang-format off
            { "four lanes",                  { true, false, false, Buffers::apart },       true },
            { "library sine",                { false, true, false, Buffers::apart },       widening },
            { "denormals flushed",           { false, false, true, Buffers::apart },       true },
            { "in place",                    { false, false, true, Buffers::inPlace },     sharedBuffers },
            { "mono input in place",         { false, false, true, Buffers::monoInPlace }, sharedBuffers },
            // clang-format on
        };

        for (const auto& c : cases)
        {
            if (! c.applies)
                continue;

            const auto difference = compareRun (s, rate, seed++, true, c.variant);
            EXPECT_TRUE (difference.empty()) << s.name << " at " << rate << " Hz, " << c.name << ": " << difference;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, EngineExactness, ::testing::Values (8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f),
                          [] (const auto& info) { return std::to_string ((int) info.param) + "Hz"; });
