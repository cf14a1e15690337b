/*  Benchmarks of the transform and of the engine, run on demand (bench/run).

    - FHT/N, FHTReference/N: one juceFHT::FHT call, and the same call of the straightforward
      reference implementation the optimised one must match bit for bit.
    - FFTW_DHT/N, FFTW_r2c/N, FFTW_r2c_c2r/N: FFTW's single-precision Hartley transform, real FFT,
      and a real FFT followed by its inverse, all in place, planned with FFTW_MEASURE outside the
      timed loop.
    - Engine/<rate>/<setting>: one second of stereo noise through the engine alone
      (SpecVocoder::process, blocks of 512) with flush-to-zero and denormals-are-zero on, as the
      processor's audio callback runs it.
    - Processor/<rate>/<setting>: the same second through the plug-in's processBlock, blocks of 512,
      the setting made through its parameters (clipping and meters included).
    - AudioThread/<rate>/busy/editorClosed|editorOpen: the busy second through processBlock on an
      audio thread of its own, timed by that thread's CPU clock, while the main thread runs the
      message loop; with the editor open on a window, rendering its GL frames and ticking its
      timer meanwhile. The wall time and the editor's frame rate come as counters.
    - EditorTimerTick/idle|automated: one call of the editor's timer callback on the message thread
      (wall time of the call only), the editor open; automated: every parameter changed from
      another thread before the tick, as a host's automation leaves them for it.
      The editor benchmarks need an X display with GLX (bench/run starts one) and are skipped
      without one.

    Every transform benchmark restores its buffer from the same noise every 8 calls, so values stay
    finite (repeated transforms grow by up to N per call); that copy is counted, the same for all.

    After the runs a summary prints the medians (or the single runs without repetitions) with the
    ratios FHT / FFTW-DHT, FHT / FFTW-r2c, the real-time factors and engine-per-frame against the
    four-transform floor 2 x (r2c + c2r).
*/

#include "EditorHarness.h"
#include "EqualiserCurve.h"
#include "MyFHT2.h"
#include "PluginProcessor.h"
#include "ReferenceFHT.h"
#include "SpectralVocoder.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
    const int transformSizes[] = { 2048, 4096, 8192 };
    const int audioThreadRates[] = { 44100, 96000 };

    struct FftwFree
    {
        void operator() (float* p) const noexcept { fftwf_free (p); }
    };

    using AlignedBuffer = std::unique_ptr<float[], FftwFree>;

    AlignedBuffer alignedBuffer (int count)
    {
        return AlignedBuffer (static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) count)));
    }

    std::vector<float> noise (int count, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> x ((size_t) count);

        for (auto& v : x)
            v = dist (rng);

        return x;
    }

    /** Times `transform` on a buffer of `capacity` floats whose first n are restored every 8 calls. */
    template <typename Transform>
    void timeInPlace (benchmark::State& state, int n, float* buffer, Transform&& transform)
    {
        const auto input = noise (n, 12345u);
        const size_t bytes = sizeof (float) * (size_t) n;
        unsigned count = 0;

        for (auto _ : state)
        {
            if ((count++ & 7u) == 0)
                std::memcpy (buffer, input.data(), bytes);

            transform();
            benchmark::ClobberMemory();
        }
    }

    template <typename FHTClass>
    void benchmarkFHT (benchmark::State& state, int n)
    {
        const FHTClass fht (n);
        auto buffer = alignedBuffer (n);
        timeInPlace (state, n, buffer.get(), [&] { fht.FHT (buffer.get()); });
    }

    void benchmarkFftwDht (benchmark::State& state, int n)
    {
        auto buffer = alignedBuffer (n);
        const auto plan = fftwf_plan_r2r_1d (n, buffer.get(), buffer.get(), FFTW_DHT, FFTW_MEASURE);
        timeInPlace (state, n, buffer.get(), [&] { fftwf_execute (plan); });
        fftwf_destroy_plan (plan);
    }

    void benchmarkFftwRealForward (benchmark::State& state, int n)
    {
        auto buffer = alignedBuffer (n + 2);
        auto* spectrum = reinterpret_cast<fftwf_complex*> (buffer.get());
        const auto plan = fftwf_plan_dft_r2c_1d (n, buffer.get(), spectrum, FFTW_MEASURE);
        timeInPlace (state, n, buffer.get(), [&] { fftwf_execute (plan); });
        fftwf_destroy_plan (plan);
    }

    void benchmarkFftwRealRoundTrip (benchmark::State& state, int n)
    {
        auto buffer = alignedBuffer (n + 2);
        auto* spectrum = reinterpret_cast<fftwf_complex*> (buffer.get());
        const auto forward = fftwf_plan_dft_r2c_1d (n, buffer.get(), spectrum, FFTW_MEASURE);
        const auto inverse = fftwf_plan_dft_c2r_1d (n, spectrum, buffer.get(), FFTW_MEASURE);
        timeInPlace (state, n, buffer.get(), [&] {
            fftwf_execute (forward);
            fftwf_execute (inverse);
        });
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
    }

    //==============================================================================
    /** Six equaliser points (y already flipped: larger is louder), as the processor would pass them. */
    struct SixPointOwner : public SpecVocoderOwner
    {
        bool fillEqualiserTables (SpecVocoder& engine) override
        {
            EQpoint points[] = { { 0.05f, 0.70f, false }, { 0.20f, 0.35f, false }, { 0.35f, 0.60f, false }, { 0.55f, 0.25f, false }, { 0.75f, 0.80f, false }, { 0.95f, 0.45f, false } };
            constexpr int count = (int) (sizeof (points) / sizeof (points[0]));
            EQpoint* sorted[count];

            for (int i = 0; i < count; ++i)
                sorted[i] = &points[i];

            sortEqualiserPoints (sorted, count);
            fillEqualiserGainTable (sorted, count, engine.eqGainDb.load (std::memory_order_relaxed),
                                    engine.eqGainTable, engine.numBins);
            fillEqualiserBinPositions (engine.binWidth, engine.eqBinPosition, engine.numBins);
            return true;
        }
    };

    constexpr int blockSize = 512;

    void benchmarkEngine (benchmark::State& state, int rate, bool busy)
    {
        SixPointOwner owner;
        SpecVocoder engine;

        engine.gain = 1.0f;
        engine.stereoWidth = busy ? 2.0f : 1.0f;
        engine.algorithm = 0;
        engine.punch = busy ? 4.0f : 1.0f;
        engine.sizzle = busy ? 7.0f : 1.0f;
        engine.shapeTarget = busy ? 1.5f : 0.0f;
        engine.eqGainDb = 12.0f;

        if (busy)
            engine.audioProcessor = &owner;

        engine.Initialise ((float) rate);
        engine.requestEqualiserRebuild();

        const auto left = noise (rate, 1u);
        const auto right = noise (rate, 2u);
        std::vector<float> outL ((size_t) blockSize), outR ((size_t) blockSize);

        // As the processor's callback does: denormals flushed for the whole run.
        const unsigned savedMode = _mm_getcsr();
        _mm_setcsr (savedMode | 0x8040u);

        const auto runSecond = [&] {
            for (int start = 0; start < rate; start += blockSize)
            {
                const int count = std::min (blockSize, rate - start);
                engine.process (left.data() + start, right.data() + start, outL.data(), outR.data(), count);
                benchmark::DoNotOptimize (outL.data());
                benchmark::DoNotOptimize (outR.data());
            }
        };

        runSecond();   // fills the rings and settles the Shape smoothing

        for (auto _ : state)
            runSecond();

        // Seconds of audio per second of CPU time.
        state.counters["x_realtime"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
        _mm_setcsr (savedMode);
    }

    /** The busy setting: wide, punchy, sizzling, a strong Shape and six equaliser points. */
    void makeBusy (OrvantisProAudioProcessor& processor)
    {
        processor.setNamedParameter ("parStereoWidth", 1.0f);   // width 2
        processor.setNamedParameter ("parAlgo", 0.0f);
        processor.setNamedParameter ("parPunch", 0.7214f);   // punch 4
        processor.setNamedParameter ("parSizzle", 0.25f);    // sizzle 7
        processor.setNamedParameter ("parShape", 0.75f);     // Shape 1.5
        const juce::Point<float> points[] = { { 0.05f, 0.30f }, { 0.20f, 0.65f }, { 0.35f, 0.40f }, { 0.55f, 0.75f }, { 0.75f, 0.20f }, { 0.95f, 0.55f } };

        for (int i = 0; i < 6; ++i)
            processor.setEQPoint (i, points[i]);

        processor.setNamedParameter ("numEQ", 6.0f);
    }

    /** One second of stereo noise through a processor's processBlock, in blocks of 512. */
    class ProcessorSecond
    {
    public:
        ProcessorSecond (OrvantisProAudioProcessor& p, int sampleRate)
            : processor (p), rate (sampleRate), left (noise (sampleRate, 1u)), right (noise (sampleRate, 2u))
        {
        }

        void run()
        {
            for (int start = 0; start < rate; start += blockSize)
            {
                const int count = std::min (blockSize, rate - start);
                buffer.setSize (2, count, false, false, true);
                buffer.copyFrom (0, 0, left.data() + start, count, 0.5f);
                buffer.copyFrom (1, 0, right.data() + start, count, 0.5f);
                processor.processBlock (buffer, midi);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }
        }

    private:
        OrvantisProAudioProcessor& processor;
        int rate;
        std::vector<float> left, right;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
    };

    void benchmarkProcessor (benchmark::State& state, int rate, bool busy)
    {
        OrvantisProAudioProcessor processor;

        if (busy)
            makeBusy (processor);

        processor.prepareToPlay ((double) rate, blockSize);
        ProcessorSecond second (processor, rate);
        const auto runSecond = [&] { second.run(); };

        runSecond();

        for (auto _ : state)
            runSecond();

        state.counters["x_realtime"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
    }

    //==============================================================================
    bool hasDisplay()
    {
        const auto* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0;
    }

    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    /** [message thread] The processor's editor on a desktop window, as a host shows it, counting the
        frames its render thread draws. */
    class EditorOnScreen
    {
    public:
        explicit EditorOnScreen (OrvantisProAudioProcessor& p)
            : processor (p), editor (dynamic_cast<OrvantisProAudioProcessorEditor*> (p.createEditorIfNeeded()))
        {
            EditorTestAccess::setFrameObserver (*editor, [this] (bool drawn) {
                if (drawn)
                    frames.fetch_add (1, std::memory_order_relaxed);
            });
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
        }

        ~EditorOnScreen()
        {
            EditorTestAccess::setFrameObserver (*editor, {});
            processor.editorBeingDeleted (editor.get());
        }

        /** Pumps the message loop until the render thread has drawn this many more frames. */
        bool waitFrames (int count, int timeoutMilliseconds = 20000)
        {
            const auto target = frames.load() + count;
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

            while (frames.load() < target)
            {
                if (juce::Time::getMillisecondCounter() > end)
                    return false;

                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            }

            return true;
        }

        OrvantisProAudioProcessor& processor;
        std::unique_ptr<OrvantisProAudioProcessorEditor> editor;
        std::atomic<int> frames { 0 };
    };

    void benchmarkAudioThread (benchmark::State& state, int rate, bool editorOpen)
    {
        if (editorOpen && ! hasDisplay())
        {
            state.SkipWithError ("needs an X display (bench/run starts one)");
            return;
        }

        OrvantisProAudioProcessor processor;
        makeBusy (processor);
        processor.prepareToPlay ((double) rate, blockSize);
        ProcessorSecond second (processor, rate);

        std::unique_ptr<EditorOnScreen> editor;

        if (editorOpen)
        {
            editor = std::make_unique<EditorOnScreen> (processor);

            // Programs built, textures uploaded: the steady state.
            if (! editor->waitFrames (30))
            {
                state.SkipWithError ("the editor drew no GL frames");
                return;
            }
        }

        // [audio thread] Runs a second on each request and keeps its own CPU time and the wall time.
        std::atomic<int> requested { 0 }, finished { 0 };
        std::atomic<bool> quit { false };
        double cpuSeconds = 0.0, wallSeconds = 0.0;

        std::thread audio ([&] {
            for (int done = 0;;)
            {
                while (requested.load() == done && ! quit.load())
                    std::this_thread::sleep_for (std::chrono::microseconds (100));

                if (quit.load())
                    return;

                const auto wallStart = std::chrono::steady_clock::now();
                const auto cpuStart = threadCpuSeconds();
                second.run();
                cpuSeconds = threadCpuSeconds() - cpuStart;
                wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
                finished.store (++done);
            }
        });

        // [message thread] Frames and timer ticks go on while the audio thread works.
        const auto runSecond = [&] {
            const auto target = requested.fetch_add (1) + 1;

            while (finished.load() < target)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        };

        runSecond();   // fills the rings and settles the smoothing

        double totalWall = 0.0;
        const auto framesBefore = editor != nullptr ? editor->frames.load() : 0;
        const auto started = std::chrono::steady_clock::now();

        for (auto _ : state)
        {
            runSecond();
            state.SetIterationTime (cpuSeconds);
            totalWall += wallSeconds;
        }

        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        quit.store (true);
        audio.join();

        state.counters["x_realtime"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
        state.counters["wall_us"] = benchmark::Counter (totalWall * 1.0e6, benchmark::Counter::kAvgIterations);

        if (editor != nullptr)
            state.counters["frames_per_s"] = (double) (editor->frames.load() - framesBefore) / elapsed;
    }

    void benchmarkTimerTick (benchmark::State& state, bool automated)
    {
        if (! hasDisplay())
        {
            state.SkipWithError ("needs an X display (bench/run starts one)");
            return;
        }

        OrvantisProAudioProcessor processor;
        processor.prepareToPlay (44100.0, blockSize);
        EditorOnScreen editor (processor);

        if (! editor.waitFrames (30))
        {
            state.SkipWithError ("the editor drew no GL frames");
            return;
        }

        auto& parameters = processor.getParameters();
        std::mt19937 random (3);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (auto _ : state)
        {
            if (automated)
                std::thread ([&] { for (auto* p : parameters) p->setValueNotifyingHost (unit (random)); }).join();

            const auto start = std::chrono::steady_clock::now();
            editor.editor->timerCallback();
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());

            // The repaints and frames the tick asked for, untimed.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
    }

    //==============================================================================
    /** Shows the usual console output and keeps each benchmark's median (or only) CPU time in us. */
    class CollectingReporter : public benchmark::ConsoleReporter
    {
    public:
        CollectingReporter()
            : ConsoleReporter (isatty (STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular)
        {
        }

        void ReportRuns (const std::vector<Run>& runs) override
        {
            for (const auto& run : runs)
            {
                // A benchmark that times itself reports its own time as the real time, under its
                // name with a suffix (after that of a fixed iteration count, if it has one).
                auto name = run.run_name.function_name;
                const auto isManual = run.run_name.time_type == "manual_time";

                const double seconds = isManual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
                const double us = seconds / benchmark::GetTimeUnitMultiplier (run.time_unit) * 1.0e6;

                if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                    medians[name] = us;
                else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                    medians[name] = us;
            }

            ConsoleReporter::ReportRuns (runs);
        }

        double get (const std::string& name) const
        {
            const auto it = medians.find (name);
            return it != medians.end() ? it->second : 0.0;
        }

    private:
        std::map<std::string, double> medians;
    };

    double ratio (double a, double b)
    {
        return b > 0.0 ? a / b : 0.0;
    }

    void printSummary (const CollectingReporter& results)
    {
        std::printf ("\nTransforms, CPU time per call in us (median)\n");
        std::printf ("%6s %10s %10s %10s %10s %10s %10s %10s %10s\n", "N", "FHT", "reference", "FFTW-DHT",
                     "FFTW-r2c", "r2c+c2r", "FHT/DHT", "FHT/r2c", "ref/FHT");

        for (int n : transformSizes)
        {
            const auto size = "/" + std::to_string (n);
            const double fht = results.get ("FHT" + size);
            const double reference = results.get ("FHTReference" + size);
            const double dht = results.get ("FFTW_DHT" + size);
            const double r2c = results.get ("FFTW_r2c" + size);
            const double roundTrip = results.get ("FFTW_r2c_c2r" + size);

            std::printf ("%6d %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f\n", n, fht, reference, dht,
                         r2c, roundTrip, ratio (fht, dht), ratio (fht, r2c), ratio (reference, fht));
        }

        const struct
        {
            int rate, n;
        } rates[] = { { 44100, 2048 }, { 48000, 4096 }, { 96000, 8192 } };

        for (const char* path : { "Engine", "Processor" })
        {
            std::printf ("\n%s, one second of stereo audio (median)\n", path);
            std::printf ("%7s %8s %6s %12s %12s %12s %14s %12s\n", "rate", "setting", "N", "us/second", "x realtime",
                         "us/frame", "floor us", "frame/floor");

            for (const auto& r : rates)
            {
                for (const char* setting : { "neutral", "busy" })
                {
                    const double perSecond = results.get (std::string (path) + "/" + std::to_string (r.rate) + "/" + setting);
                    const double framesPerSecond = (double) r.rate / (double) (r.n / 4);
                    const double perFrame = perSecond / framesPerSecond;
                    const double floor = 2.0 * results.get ("FFTW_r2c_c2r/" + std::to_string (r.n));

                    std::printf ("%7d %8s %6d %12.1f %12.1f %12.3f %14.3f %12.3f\n", r.rate, setting, r.n, perSecond,
                                 ratio (1.0e6, perSecond), perFrame, floor, ratio (perFrame, floor));
                }
            }
        }

        std::printf ("\nAudio thread, busy second through processBlock, CPU us of that thread (median)\n");
        std::printf ("%7s %14s %14s %12s\n", "rate", "editor closed", "editor open", "open/closed");

        for (int rate : audioThreadRates)
        {
            const auto name = "AudioThread/" + std::to_string (rate) + "/busy/";
            const double closed = results.get (name + "editorClosed"), open = results.get (name + "editorOpen");
            std::printf ("%7d %14.1f %14.1f %12.3f\n", rate, closed, open, ratio (open, closed));
        }

        std::printf ("\nEditor timer tick on the message thread, us (median)\n");

        for (const char* kind : { "idle", "automated" })
            std::printf ("%10s %10.2f\n", kind, results.get (std::string ("EditorTimerTick/") + kind));
    }
}   // namespace

int main (int argc, char** argv)
{
    // A creator that makes no application: the framework then counts this process as a standalone
    // program and installs its own X error handler, so a harmless X error (a window manager's atom
    // that the test X server lacks) does not end the process through Xlib's default handler.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    // The processor's parameter store starts a timer, which needs the framework's message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    for (int n : transformSizes)
    {
        const auto size = "/" + std::to_string (n);
        benchmark::RegisterBenchmark (("FHT" + size).c_str(), benchmarkFHT<juceFHT<float>>, n)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (("FHTReference" + size).c_str(), benchmarkFHT<ReferenceFHT<float>>, n)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (("FFTW_DHT" + size).c_str(), benchmarkFftwDht, n)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (("FFTW_r2c" + size).c_str(), benchmarkFftwRealForward, n)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (("FFTW_r2c_c2r" + size).c_str(), benchmarkFftwRealRoundTrip, n)->Unit (benchmark::kMicrosecond);
    }

    for (int rate : { 44100, 48000, 96000 })
    {
        for (bool busy : { false, true })
        {
            const auto name = "Engine/" + std::to_string (rate) + (busy ? "/busy" : "/neutral");
            benchmark::RegisterBenchmark (name.c_str(), benchmarkEngine, rate, busy)->Unit (benchmark::kMicrosecond);
            const auto processorName = "Processor/" + std::to_string (rate) + (busy ? "/busy" : "/neutral");
            benchmark::RegisterBenchmark (processorName.c_str(), benchmarkProcessor, rate, busy)->Unit (benchmark::kMicrosecond);
        }
    }

    for (int rate : audioThreadRates)
    {
        for (bool editorOpen : { false, true })
        {
            const auto name = "AudioThread/" + std::to_string (rate) + "/busy/" + (editorOpen ? "editorOpen" : "editorClosed");
            benchmark::RegisterBenchmark (name.c_str(), benchmarkAudioThread, rate, editorOpen)
                ->UseManualTime()
                ->Unit (benchmark::kMicrosecond);
        }
    }

    // A fixed count: each tick is followed by an untimed turn of the message loop.
    for (bool automated : { false, true })
        benchmark::RegisterBenchmark (automated ? "EditorTimerTick/automated" : "EditorTimerTick/idle", benchmarkTimerTick, automated)
            ->UseManualTime()
            ->Iterations (500)
            ->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printSummary (reporter);
    benchmark::Shutdown();
    return 0;
}
