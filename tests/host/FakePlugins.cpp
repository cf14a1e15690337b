/*
    Small VST 2.4 plug-ins written against the project's own interface headers,
    so that the host tests know exactly what the plug-in does. One source, built
    several times; FAKE_PLUGIN_KIND picks the variant:

    1 probe            a working plug-in, entry VSTPluginMain
    2 probe-main-only  the same plug-in, entry exported only as `main`
    3 null-entry       VSTPluginMain returns no effect
    4 bad-magic        VSTPluginMain returns an effect with a wrong magic
    5 no-entry         a shared library without either entry point
    6 editor-probe     the probe with an editor that checks how the host drives it

    The editor probe's editor reports 200 x 100 and, on its first effEditIdle,
    asks the host to make its window 320 x 160 (audioMasterSizeWindow). It
    counts what breaks the rules of a Linux host (editor opcodes from more than
    one thread, processReplacing on the editor's thread or while suspended, the
    editor still open at the suspend, an open without a close before it) and
    counts its openings; it prints, at effClose, `probe-...: N`
    lines on stdout for the tests to read after the host's own report.

    The probe: 2 inputs, 4 outputs, 2 parameters, bank chunks.
      out0 = in0 * 2 * Gain (Gain defaults to 0.5, so unity)
      out1 = in1
      out2 = the host's time-info samplePos + i, or -1 without time info, or -2
             when the time info's sample rate differs from effSetSampleRate's
      out3 = sampleFrames of this call, negated if it exceeds effSetBlockSize
    initialDelay is 7 after effOpen and round (Latency * 1000) after each resume,
    so the tests can tell parameter changes before and after the resume apart.
    The chunk is the text "probe gain=G latency=L" with both values as %.6f.
*/

#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#ifndef FAKE_PLUGIN_KIND
#error "define FAKE_PLUGIN_KIND"
#endif

#define FAKE_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
    struct Probe
    {
        AEffect effect {};
        audioMasterCallback host = nullptr;
        float gain = 0.5f;
        float latency = 0.0f;
        double sampleRate = 44100.0;
        VstIntPtr blockSize = 1024;
        std::string chunk;

        // The editor probe's state and findings; the atomics are shared with the audio thread.
        bool hasEditor = false;
        std::atomic<bool> editorOpen { false };
        std::atomic<bool> resumed { false };
        bool sizeAsked = false;
        std::atomic<std::thread::id> editorThread { std::thread::id() };
        ERect rect { 0, 0, 100, 200 };
        VstIntPtr sizeWindowAnswer = -1;
        int idles = 0;
        int editorOpens = 0;
        std::atomic<int> faults { 0 };
        std::atomic<int> blocksWhileOpen { 0 };
        std::atomic<float> inputPeak { 0.0f };
        std::atomic<bool> inputsDiffer { false };
    };

    Probe& probeOf (AEffect* effect) { return *static_cast<Probe*> (effect->object); }

    void copyText (void* destination, const char* text)
    {
        std::snprintf (static_cast<char*> (destination), kVstMaxParamStrLen, "%s", text);
    }

    /** Every editor opcode must come from the thread that sent the first one. */
    void checkEditorThread (Probe& probe)
    {
        if (probe.editorThread.load() == std::thread::id())
            probe.editorThread = std::this_thread::get_id();
        else if (probe.editorThread.load() != std::this_thread::get_id())
            ++probe.faults;
    }

    VstIntPtr editorOpcode (AEffect* effect, VstInt32 opcode, void* ptr)
    {
        auto& probe = probeOf (effect);
        checkEditorThread (probe);

        switch (opcode)
        {
            case effEditGetRect:
                *static_cast<ERect**> (ptr) = &probe.rect;
                return 1;

            case effEditOpen:
                // Opened again without a close in between breaks the rules too.
                if (probe.editorOpen)
                    ++probe.faults;

                ++probe.editorOpens;
                probe.editorOpen = ptr != nullptr;
                return probe.editorOpen ? 1 : 0;

            case effEditIdle:
                ++probe.idles;

                if (! probe.sizeAsked && probe.host (effect, audioMasterCanDo, 0, 0, const_cast<char*> ("sizeWindow"), 0.0f) == 1)
                {
                    probe.sizeAsked = true;
                    probe.sizeWindowAnswer = probe.host (effect, audioMasterSizeWindow, 320, 160, nullptr, 0.0f);

                    if (probe.sizeWindowAnswer == 1)
                        probe.rect = { 0, 0, 160, 320 };
                }

                return 1;

            case effEditClose:
                probe.editorOpen = false;
                return 1;

            default:
                return 0;
        }
    }

    void reportAndDelete (Probe& probe)
    {
        if (probe.hasEditor)
        {
            std::printf ("probe-editor-faults: %d\n", probe.faults.load() + (probe.editorOpen ? 1 : 0));
            std::printf ("probe-idles: %d\n", probe.idles);
            std::printf ("probe-editor-opens: %d\n", probe.editorOpens);
            std::printf ("probe-size-window-answer: %lld\n", (long long) probe.sizeWindowAnswer);
            std::printf ("probe-blocks-while-open: %d\n", probe.blocksWhileOpen.load());
            std::printf ("probe-input-peak: %.6f\n", (double) probe.inputPeak.load());
            std::printf ("probe-inputs-differ: %d\n", probe.inputsDiffer.load() ? 1 : 0);
        }

        delete &probe;
    }

    VstIntPtr VSTCALLBACK dispatcher (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        auto& probe = probeOf (effect);

        if (probe.hasEditor && (opcode == effEditGetRect || opcode == effEditOpen || opcode == effEditIdle || opcode == effEditClose))
            return editorOpcode (effect, opcode, ptr);

        switch (opcode)
        {
            // clang-format off
            case effClose:              reportAndDelete (probe); return 1;
            case effSetSampleRate:      probe.sampleRate = opt; return 1;
            case effSetBlockSize:       probe.blockSize = value; return 1;
                // clang-format on

            case effMainsChanged:
                if (value != 0)
                    effect->initialDelay = (VstInt32) std::lround (probe.latency * 1000.0f);
                else if (probe.editorOpen)
                    ++probe.faults;

                probe.resumed = value != 0;
                return 1;

            // clang-format off
            case effGetParamName:       copyText (ptr, index == 0 ? "Gain" : "Latency"); return 1;
            case effGetParamLabel:      copyText (ptr, index == 0 ? "x" : "ms"); return 1;
                // clang-format on

            case effGetParamDisplay:
                std::snprintf (static_cast<char*> (ptr), kVstMaxParamStrLen, "%.2f",
                               index == 0 ? 2.0 * probe.gain : 1000.0 * probe.latency);
                return 1;

            // clang-format off
            case effGetEffectName:      std::strcpy (static_cast<char*> (ptr), "Host Probe"); return 1;
            case effGetVendorString:    std::strcpy (static_cast<char*> (ptr), "Norvetta Test"); return 1;
            case effGetProductString:   std::strcpy (static_cast<char*> (ptr), "Host Probe Plug-in"); return 1;
            case effGetVendorVersion:   return 0x10203;
            case effGetVstVersion:      return kVstVersion;
            case effGetPlugCategory:    return kPlugCategAnalysis;
                // clang-format on

            case effGetChunk:
            {
                char text[80];
                std::snprintf (text, sizeof (text), "probe gain=%.6f latency=%.6f", (double) probe.gain, (double) probe.latency);
                probe.chunk = text;
                *static_cast<void**> (ptr) = &probe.chunk[0];
                return (VstIntPtr) probe.chunk.size();
            }

            case effSetChunk:
            {
                const std::string text (static_cast<const char*> (ptr), (size_t) value);
                float gain = 0, latency = 0;

                if (std::sscanf (text.c_str(), "probe gain=%f latency=%f", &gain, &latency) != 2)
                    return 0;

                probe.gain = gain;
                probe.latency = latency;
                return 1;
            }

            default:
                return 0;
        }
    }

    void VSTCALLBACK setParameter (AEffect* effect, VstInt32 index, float value)
    {
        (index == 0 ? probeOf (effect).gain : probeOf (effect).latency) = value;
    }

    float VSTCALLBACK getParameter (AEffect* effect, VstInt32 index)
    {
        return index == 0 ? probeOf (effect).gain : probeOf (effect).latency;
    }

    void VSTCALLBACK processReplacing (AEffect* effect, float** inputs, float** outputs, VstInt32 numFrames)
    {
        auto& probe = probeOf (effect);
        const auto time = probe.host (effect, audioMasterGetTime, 0, kVstPpqPosValid | kVstTempoValid, nullptr, 0.0f);
        const auto* timeInfo = reinterpret_cast<const VstTimeInfo*> (time);
        const float frameCount = numFrames <= probe.blockSize ? (float) numFrames : (float) -numFrames;

        if (probe.hasEditor)
        {
            if (! probe.resumed || std::this_thread::get_id() == probe.editorThread.load())
                ++probe.faults;

            if (probe.editorOpen)
                ++probe.blocksWhileOpen;

            auto peak = probe.inputPeak.load();

            for (int i = 0; i < numFrames; ++i)
            {
                peak = std::max ({ peak, std::abs (inputs[0][i]), std::abs (inputs[1][i]) });

                if (inputs[0][i] != inputs[1][i])
                    probe.inputsDiffer = true;
            }

            probe.inputPeak = peak;
        }

        for (int i = 0; i < numFrames; ++i)
        {
            outputs[0][i] = inputs[0][i] * 2.0f * probe.gain;
            outputs[1][i] = inputs[1][i];

            if (timeInfo == nullptr)
                outputs[2][i] = -1.0f;
            else if (timeInfo->sampleRate != probe.sampleRate)
                outputs[2][i] = -2.0f;
            else
                outputs[2][i] = (float) (timeInfo->samplePos + i);

            outputs[3][i] = frameCount;
        }
    }

    [[maybe_unused]] AEffect* createProbe (audioMasterCallback host, VstInt32 magic)
    {
        if (host == nullptr || host (nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
            return nullptr;

        auto* probe = new Probe();
        auto& effect = probe->effect;
        effect.magic = magic;
        effect.dispatcher = dispatcher;
        effect.setParameter = setParameter;
        effect.getParameter = getParameter;
        effect.numPrograms = 1;
        effect.numParams = 2;
        effect.numInputs = 2;
        effect.numOutputs = 4;
        effect.flags = effFlagsCanReplacing | effFlagsProgramChunks;
        effect.initialDelay = 7;
        effect.object = probe;
        effect.uniqueID = ('H' << 24) | ('P' << 16) | ('r' << 8) | 'b';
        effect.version = 0x10203;
        effect.processReplacing = processReplacing;
        probe->host = host;
        return &effect;
    }
}

#if FAKE_PLUGIN_KIND == 1
FAKE_EXPORT AEffect* VSTPluginMain (audioMasterCallback host)
{
    return createProbe (host, kEffectMagic);
}
#elif FAKE_PLUGIN_KIND == 2
// A C++ function cannot be called main and return a pointer, so name the symbol directly.
FAKE_EXPORT AEffect* probeMainEntry (audioMasterCallback host) __asm__("main");

AEffect* probeMainEntry (audioMasterCallback host)
{
    return createProbe (host, kEffectMagic);
}
#elif FAKE_PLUGIN_KIND == 3
FAKE_EXPORT AEffect* VSTPluginMain (audioMasterCallback)
{
    return nullptr;
}
#elif FAKE_PLUGIN_KIND == 4
FAKE_EXPORT AEffect* VSTPluginMain (audioMasterCallback host)
{
    // Leaked on purpose: a host must not touch an effect whose magic is wrong.
    return createProbe (host, 0x12345678);
}
#elif FAKE_PLUGIN_KIND == 5
FAKE_EXPORT int notAPluginEntry()
{
    return 0;
}
#elif FAKE_PLUGIN_KIND == 6
FAKE_EXPORT AEffect* VSTPluginMain (audioMasterCallback host)
{
    auto* effect = createProbe (host, kEffectMagic);

    if (effect != nullptr)
    {
        effect->flags |= effFlagsHasEditor;
        probeOf (effect).hasEditor = true;
    }

    return effect;
}
#endif
