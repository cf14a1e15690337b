/*
    OrvantisPro's own declaration of the VST 2.4 binary interface, part 1 of 2:
    the integer types, the plug-in object (AEffect), its function-pointer types,
    its flag bits and the basic dispatcher opcodes.

    Written from published binary-interface facts (values, field order, C types,
    sizes and offsets); it contains no text from any vendor or third-party header.

    The file declares names only: it includes nothing and opens no namespace, so
    it can be included inside a namespace (JUCE includes it inside
    `namespace Vst2 { }`). Everything is a plain (unscoped) enum or a typedef,
    because the names are used as case labels and mixed with 32-bit integers.
    Natural alignment is assumed; no member needs more than 8 bytes, so this is
    identical to the customary pack-8 layout.
*/

#ifndef ORVANTIS_VST2_AEFFECT_H
#define ORVANTIS_VST2_AEFFECT_H

/** Interface version reported by plug-ins (effGetVstVersion) and hosts
    (audioMasterVersion). A macro because JUCE uses it unqualified. */
#ifndef kVstVersion
 #define kVstVersion 2400
#endif

/** Calling convention of every interface function: cdecl on 32-bit Windows,
    the platform's only C convention everywhere else. */
#ifndef VSTCALLBACK
 #if defined (_WIN32) && ! defined (_WIN64)
  #define VSTCALLBACK __cdecl
 #else
  #define VSTCALLBACK
 #endif
#endif

//==============================================================================
/** 32-bit signed integer. */
typedef int VstInt32;

/** Signed integer as wide as a pointer (long is 32 bits on Win64). */
#if defined (_WIN64)
typedef long long VstIntPtr;
#else
typedef long VstIntPtr;
#endif

//==============================================================================
struct AEffect;

/** Plug-in to host: (effect, opcode, index, value, ptr, opt). */
typedef VstIntPtr (VSTCALLBACK *audioMasterCallback) (AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float);

/** Host to plug-in: (effect, opcode, index, value, ptr, opt). */
typedef VstIntPtr (VSTCALLBACK *AEffectDispatcherProc) (AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float);

/** Audio callback: (effect, inputs, outputs, sampleFrames). */
typedef void (VSTCALLBACK *AEffectProcessProc) (AEffect*, float**, float**, VstInt32);

/** Double-precision audio callback: (effect, inputs, outputs, sampleFrames). */
typedef void (VSTCALLBACK *AEffectProcessDoubleProc) (AEffect*, double**, double**, VstInt32);

/** Parameter write: (effect, index, normalised value 0..1). */
typedef void (VSTCALLBACK *AEffectSetParameterProc) (AEffect*, VstInt32, float);

/** Parameter read: (effect, index), returns the normalised value. */
typedef float (VSTCALLBACK *AEffectGetParameterProc) (AEffect*, VstInt32);

//==============================================================================
/** The characters 'V' 's' 't' 'P' packed with the first in the most significant
    byte; the value of AEffect::magic. */
enum
{
    kEffectMagic = 0x56737450
};

/** Bits of AEffect::flags. */
enum VstAEffectFlags
{
    effFlagsHasEditor          = 0x0001,
    effFlagsCanReplacing       = 0x0010,
    effFlagsProgramChunks      = 0x0020,
    effFlagsIsSynth            = 0x0100,
    effFlagsNoSoundInStop      = 0x0200,
    effFlagsCanDoubleReplacing = 0x1000
};

/** Basic dispatcher opcodes (host to plug-in). The gaps are opcodes that are
    no longer used. */
enum AEffectOpcodes
{
    effOpen                 = 0,
    effClose                = 1,
    effSetProgram           = 2,    // value: program index
    effGetProgram           = 3,    // returns the program index
    effSetProgramName       = 4,    // ptr: name
    effGetProgramName       = 5,    // ptr: buffer for the name
    effGetParamLabel        = 6,    // index, ptr: buffer for the unit text
    effGetParamDisplay      = 7,    // index, ptr: buffer for the value text
    effGetParamName         = 8,    // index, ptr: buffer for the name
    effSetSampleRate        = 10,   // opt: sample rate
    effSetBlockSize         = 11,   // value: largest block size
    effMainsChanged         = 12,   // value: 1 resume, 0 suspend
    effEditGetRect          = 13,   // ptr: ERect** that receives the plug-in's rectangle
    effEditOpen             = 14,   // ptr: native parent window
    effEditClose            = 15,
    effEditIdle             = 19,
    effEditTop              = 20,
    effIdentify             = 22,   // answered with 'N' 'v' 'E' 'f' packed like the magic
    effGetChunk             = 23,   // index: 0 bank, 1 program; ptr: void** that receives the data; returns its size
    effSetChunk             = 24    // index: 0 bank, 1 program; value: size; ptr: the data
};

//==============================================================================
/** The plug-in's main object, allocated and owned by the plug-in. */
struct AEffect
{
    VstInt32 magic;                                 // kEffectMagic
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;                     // accumulating process; unused by modern plug-ins
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;                                 // VstAEffectFlags
    VstIntPtr resvd1;                               // reserved for the host, zero
    VstIntPtr resvd2;                               // reserved for the host, zero
    VstInt32 initialDelay;                          // latency in samples
    VstInt32 realQualities;                         // unused
    VstInt32 offQualities;                          // unused
    float ioRatio;                                  // unused
    void* object;                                   // the plug-in's own object
    void* user;                                     // free for user data
    VstInt32 uniqueID;                              // four characters, first in the most significant byte
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];                                // reserved, zero
};

//==============================================================================
#if defined (__cplusplus) && __cplusplus >= 201103L
 #if defined (__x86_64__) || defined (_M_X64)
static_assert (sizeof (VstInt32) == 4 && sizeof (VstIntPtr) == 8, "VST2 integer widths");
static_assert (sizeof (AEffect) == 192, "AEffect is 192 bytes on x86_64");
 #elif defined (__i386__) || defined (_M_IX86)
static_assert (sizeof (VstInt32) == 4 && sizeof (VstIntPtr) == 4, "VST2 integer widths");
static_assert (sizeof (AEffect) == 144, "AEffect is 144 bytes on i386");
 #endif

 // offsetof is a macro from <cstddef>; the check runs wherever the includer has it.
 #if (defined (__x86_64__) || defined (_M_X64)) && defined (offsetof)
static_assert (offsetof (AEffect, dispatcher) == 8
                && offsetof (AEffect, process) == 16
                && offsetof (AEffect, setParameter) == 24
                && offsetof (AEffect, getParameter) == 32
                && offsetof (AEffect, numPrograms) == 40
                && offsetof (AEffect, numParams) == 44
                && offsetof (AEffect, numInputs) == 48
                && offsetof (AEffect, numOutputs) == 52
                && offsetof (AEffect, flags) == 56
                && offsetof (AEffect, resvd1) == 64
                && offsetof (AEffect, resvd2) == 72
                && offsetof (AEffect, initialDelay) == 80
                && offsetof (AEffect, ioRatio) == 92
                && offsetof (AEffect, object) == 96
                && offsetof (AEffect, user) == 104
                && offsetof (AEffect, uniqueID) == 112
                && offsetof (AEffect, version) == 116
                && offsetof (AEffect, processReplacing) == 120
                && offsetof (AEffect, processDoubleReplacing) == 128
                && offsetof (AEffect, future) == 136,
               "AEffect field offsets on x86_64");
 #endif
#endif

#endif // ORVANTIS_VST2_AEFFECT_H
