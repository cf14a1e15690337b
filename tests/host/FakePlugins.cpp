/*
    Small VST 2.4 plug-ins written against the project's own interface headers,
    so that the host tests know exactly what the plug-in does. One source, built
    several times; FAKE_PLUGIN_KIND picks the variant:

    1 probe            a working plug-in, entry VSTPluginMain
    2 probe-main-only  the same plug-in, entry exported only as `main`
    3 null-entry       VSTPluginMain returns no effect
    4 bad-magic        VSTPluginMain returns an effect with a wrong magic
    5 no-entry         a shared library without either entry point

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

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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
    };

    Probe& probeOf (AEffect* effect)    { return *static_cast<Probe*> (effect->object); }

    void copyText (void* destination, const char* text)
    {
        std::snprintf (static_cast<char*> (destination), kVstMaxParamStrLen, "%s", text);
    }

    VstIntPtr VSTCALLBACK dispatcher (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        auto& probe = probeOf (effect);

        switch (opcode)
        {
            case effClose:              delete &probe; return 1;
            case effSetSampleRate:      probe.sampleRate = opt; return 1;
            case effSetBlockSize:       probe.blockSize = value; return 1;

            case effMainsChanged:
                if (value != 0)
                    effect->initialDelay = (VstInt32) std::lround (probe.latency * 1000.0f);

                return 1;

            case effGetParamName:       copyText (ptr, index == 0 ? "Gain" : "Latency"); return 1;
            case effGetParamLabel:      copyText (ptr, index == 0 ? "x" : "ms"); return 1;

            case effGetParamDisplay:
                std::snprintf (static_cast<char*> (ptr), kVstMaxParamStrLen, "%.2f",
                               index == 0 ? 2.0 * probe.gain : 1000.0 * probe.latency);
                return 1;

            case effGetEffectName:      std::strcpy (static_cast<char*> (ptr), "Host Probe"); return 1;
            case effGetVendorString:    std::strcpy (static_cast<char*> (ptr), "Norvetta Test"); return 1;
            case effGetProductString:   std::strcpy (static_cast<char*> (ptr), "Host Probe Plug-in"); return 1;
            case effGetVendorVersion:   return 0x10203;
            case effGetVstVersion:      return kVstVersion;
            case effGetPlugCategory:    return kPlugCategAnalysis;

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
FAKE_EXPORT AEffect* probeMainEntry (audioMasterCallback host) __asm__ ("main");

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
#endif
