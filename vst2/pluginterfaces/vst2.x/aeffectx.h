/*
    OrvantisPro's own declaration of the VST 2.4 binary interface, part 2 of 2:
    the extended dispatcher opcodes, the host opcodes, events, time information,
    pin and speaker descriptions, categories and the smaller constant groups.

    Written from published binary-interface facts (values, field order, C types,
    sizes and offsets); it contains no text from any vendor or third-party header.

    Like aeffect.h it opens no namespace and can be included inside one; it pulls
    in aeffect.h itself so that it also works on its own.
*/

#ifndef ORVANTIS_VST2_AEFFECTX_H
#define ORVANTIS_VST2_AEFFECTX_H

#include "aeffect.h"

//==============================================================================
/** String-length limits (characters, without the terminating NUL). The first
    four are the array sizes in VstPinProperties and the usual host buffers;
    hosts should still pass bigger buffers, since many plug-ins write more. */
enum VstStringConstants
{
    kVstMaxProgNameLen    = 24,
    kVstMaxParamStrLen    = 8,
    kVstMaxVendorStrLen   = 64,
    kVstMaxProductStrLen  = 64,
    kVstMaxEffectNameLen  = 32,
    kVstMaxLabelLen       = 64,
    kVstMaxShortLabelLen  = 8
};

//==============================================================================
/** Extended dispatcher opcodes (host to plug-in). */
enum AEffectXOpcodes
{
    effProcessEvents            = 25,   // ptr: VstEvents*
    effCanBeAutomated           = 26,   // index: parameter
    effString2Parameter         = 27,   // index: parameter; ptr: text
    effGetProgramNameIndexed    = 29,   // index: program; ptr: buffer
    effConnectInput             = 31,
    effConnectOutput            = 32,
    effGetInputProperties       = 33,   // index: pin; ptr: VstPinProperties*
    effGetOutputProperties      = 34,   // index: pin; ptr: VstPinProperties*
    effGetPlugCategory          = 35,   // returns a VstPlugCategory
    effSetSpeakerArrangement    = 42,   // value: input VstSpeakerArrangement*; ptr: output one
    effSetBypass                = 44,   // value: 1 bypass on, 0 off
    effGetEffectName            = 45,   // ptr: buffer
    effGetVendorString          = 47,   // ptr: buffer
    effGetProductString         = 48,   // ptr: buffer
    effGetVendorVersion         = 49,
    effVendorSpecific           = 50,
    effCanDo                    = 51,   // ptr: query text; returns 1 yes, 0 don't know, -1 no
    effGetTailSize              = 52,
    effIdle                     = 53,
    effKeysRequired             = 57,
    effGetVstVersion            = 58,   // returns kVstVersion
    effGetCurrentMidiProgram    = 63,
    effGetSpeakerArrangement    = 69,   // value, ptr: VstSpeakerArrangement** for input and output
    effShellGetNextPlugin       = 70,
    effStartProcess             = 71,
    effStopProcess              = 72,
    effSetTotalSampleToProcess  = 73,
    effSetProcessPrecision      = 77,   // value: VstProcessPrecision
    effGetNumMidiInputChannels  = 78,
    effGetNumMidiOutputChannels = 79
};

/** Host opcodes (plug-in to host), all in the one type that JUCE names. */
enum AudioMasterOpcodesX
{
    audioMasterAutomate                     = 0,    // index: parameter; opt: new value
    audioMasterVersion                      = 1,    // returns the host's kVstVersion
    audioMasterCurrentId                    = 2,
    audioMasterIdle                         = 3,
    audioMasterPinConnected                 = 4,
    audioMasterWantMidi                     = 6,
    audioMasterGetTime                      = 7,    // value: wanted VstTimeInfoFlags; returns VstTimeInfo* or 0
    audioMasterProcessEvents                = 8,    // ptr: VstEvents*
    audioMasterSetTime                      = 9,
    audioMasterTempoAt                      = 10,
    audioMasterGetNumAutomatableParameters  = 11,
    audioMasterGetParameterQuantization     = 12,
    audioMasterIOChanged                    = 13,   // inputs, outputs or initialDelay changed
    audioMasterNeedIdle                     = 14,
    audioMasterSizeWindow                   = 15,   // index: width; value: height
    audioMasterGetSampleRate                = 16,
    audioMasterGetBlockSize                 = 17,
    audioMasterGetInputLatency              = 18,
    audioMasterGetOutputLatency             = 19,
    audioMasterGetPreviousPlug              = 20,
    audioMasterGetNextPlug                  = 21,
    audioMasterWillReplaceOrAccumulate      = 22,
    audioMasterGetCurrentProcessLevel       = 23,   // 4 means offline rendering
    audioMasterGetAutomationState           = 24,
    audioMasterOfflineStart                 = 25,
    audioMasterOfflineRead                  = 26,
    audioMasterOfflineWrite                 = 27,
    audioMasterOfflineGetCurrentPass        = 28,
    audioMasterOfflineGetCurrentMetaPass    = 29,
    audioMasterSetOutputSampleRate          = 30,
    audioMasterGetOutputSpeakerArrangement  = 31,
    audioMasterGetVendorString              = 32,   // ptr: buffer
    audioMasterGetProductString             = 33,   // ptr: buffer
    audioMasterGetVendorVersion             = 34,
    audioMasterVendorSpecific               = 35,
    audioMasterSetIcon                      = 36,
    audioMasterCanDo                        = 37,   // ptr: query text; returns 1 yes, 0 don't know, -1 no
    audioMasterGetLanguage                  = 38,
    audioMasterOpenWindow                   = 39,
    audioMasterCloseWindow                  = 40,
    audioMasterGetDirectory                 = 41,
    audioMasterUpdateDisplay                = 42,
    audioMasterBeginEdit                    = 43,   // index: parameter
    audioMasterEndEdit                      = 44    // index: parameter
};

//==============================================================================
/** Answers to effGetPlugCategory. */
enum VstPlugCategory
{
    kPlugCategUnknown        = 0,
    kPlugCategEffect         = 1,
    kPlugCategSynth          = 2,
    kPlugCategAnalysis       = 3,
    kPlugCategMastering      = 4,
    kPlugCategSpacializer    = 5,
    kPlugCategRoomFx         = 6,
    kPlugSurroundFx          = 7,
    kPlugCategRestoration    = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell          = 10,
    kPlugCategGenerator      = 11,
    kPlugCategMaxCount       = 12   // a count, not a category
};

/** Values of effSetProcessPrecision. */
enum VstProcessPrecision
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1
};

//==============================================================================
/** Editor rectangle (effEditGetRect); the member order is part of the interface. */
struct ERect
{
    short top;
    short left;
    short bottom;
    short right;
};

//==============================================================================
/** Types of VstEvent. */
enum VstEventTypes
{
    kVstMidiType  = 1,
    kVstSysExType = 6
};

/** Common head of every event; the real event is chosen by type. */
struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize;          // size of the whole event
    VstInt32 deltaFrames;       // offset in the current block
    VstInt32 flags;
    char data[16];
};

/** A short MIDI message. */
struct VstMidiEvent
{
    VstInt32 type;              // kVstMidiType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;        // in samples, 0 if unknown
    VstInt32 noteOffset;
    char midiData[4];           // status and up to two data bytes, the fourth is zero
    char detune;                // cents, -64..63
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

/** A system-exclusive message. */
struct VstMidiSysexEvent
{
    VstInt32 type;              // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;         // size of sysexDump
    VstIntPtr resvd1;           // zero
    char* sysexDump;
    VstIntPtr resvd2;           // zero
};

/** A block of events; really numEvents pointers follow, the 2 is only the
    declared length. */
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;         // zero
    VstEvent* events[2];
};

//==============================================================================
/** Values of VstTimeInfo::smpteFrameRate. */
enum VstSmpteFrameRate
{
    kVstSmpte24fps    = 0,
    kVstSmpte25fps    = 1,
    kVstSmpte2997fps  = 2,
    kVstSmpte30fps    = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps   = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps   = 10,
    kVstSmpte249fps   = 11,
    kVstSmpte599fps   = 12,
    kVstSmpte60fps    = 13
};

/** Bits of VstTimeInfo::flags, also the request mask of audioMasterGetTime. */
enum VstTimeInfoFlags
{
    kVstTransportChanged     = 0x0001,
    kVstTransportPlaying     = 0x0002,
    kVstTransportCycleActive = 0x0004,
    kVstTransportRecording   = 0x0008,
    kVstAutomationWriting    = 0x0040,
    kVstAutomationReading    = 0x0080,
    kVstNanosValid           = 0x0100,
    kVstPpqPosValid          = 0x0200,
    kVstTempoValid           = 0x0400,
    kVstBarsValid            = 0x0800,
    kVstCyclePosValid        = 0x1000,
    kVstTimeSigValid         = 0x2000,
    kVstSmpteValid           = 0x4000,
    kVstClockValid           = 0x8000
};

/** Transport and tempo snapshot, owned by the host (answer to audioMasterGetTime). */
struct VstTimeInfo
{
    double samplePos;           // position of the block's first sample
    double sampleRate;
    double nanoSeconds;         // system time
    double ppqPos;              // in quarter notes
    double tempo;               // beats per minute
    double barStartPos;         // ppq position of the current bar's start
    double cycleStartPos;       // ppq
    double cycleEndPos;         // ppq
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;       // in 1/80 of a frame
    VstInt32 smpteFrameRate;    // VstSmpteFrameRate
    VstInt32 samplesToNextClock;
    VstInt32 flags;             // VstTimeInfoFlags
};

//==============================================================================
/** Speaker-arrangement types (VstSpeakerArrangement::type,
    VstPinProperties::arrangementType). */
enum VstSpeakerArrangementType
{
    kSpeakerArrUserDefined     = -2,
    kSpeakerArrEmpty           = -1,
    kSpeakerArrMono            = 0,
    kSpeakerArrStereo          = 1,
    kSpeakerArrStereoSurround  = 2,
    kSpeakerArrStereoCenter    = 3,
    kSpeakerArrStereoSide      = 4,
    kSpeakerArrStereoCLfe      = 5,
    kSpeakerArr30Cine          = 6,
    kSpeakerArr30Music         = 7,
    kSpeakerArr31Cine          = 8,
    kSpeakerArr31Music         = 9,
    kSpeakerArr40Cine          = 10,
    kSpeakerArr40Music         = 11,
    kSpeakerArr41Cine          = 12,
    kSpeakerArr41Music         = 13,
    kSpeakerArr50              = 14,
    kSpeakerArr51              = 15,
    kSpeakerArr60Cine          = 16,
    kSpeakerArr60Music         = 17,
    kSpeakerArr61Cine          = 18,
    kSpeakerArr61Music         = 19,
    kSpeakerArr70Cine          = 20,
    kSpeakerArr70Music         = 21,
    kSpeakerArr71Cine          = 22,
    kSpeakerArr71Music         = 23,
    kSpeakerArr80Cine          = 24,
    kSpeakerArr80Music         = 25,
    kSpeakerArr81Cine          = 26,
    kSpeakerArr81Music         = 27,
    kSpeakerArr102             = 28
};

/** Bits of VstPinProperties::flags. */
enum VstPinPropertiesFlags
{
    kVstPinIsActive   = 0x1,
    kVstPinIsStereo   = 0x2,
    kVstPinUseSpeaker = 0x4     // arrangementType is valid
};

/** One input or output channel (effGetInputProperties, effGetOutputProperties). */
struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;             // VstPinPropertiesFlags
    VstInt32 arrangementType;   // VstSpeakerArrangementType
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];            // reserved
};

/** Speaker types (VstSpeakerProperties::type). */
enum VstSpeakerType
{
    kSpeakerL    = 1,
    kSpeakerR    = 2,
    kSpeakerC    = 3,
    kSpeakerLfe  = 4,
    kSpeakerLs   = 5,
    kSpeakerRs   = 6,
    kSpeakerLc   = 7,
    kSpeakerRc   = 8,
    kSpeakerS    = 9,
    kSpeakerSl   = 10,
    kSpeakerSr   = 11,
    kSpeakerTm   = 12,
    kSpeakerTfl  = 13,
    kSpeakerTfc  = 14,
    kSpeakerTfr  = 15,
    kSpeakerTrl  = 16,
    kSpeakerTrc  = 17,
    kSpeakerTrr  = 18,
    kSpeakerLfe2 = 19
};

/** One speaker of an arrangement. */
struct VstSpeakerProperties
{
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    VstInt32 type;              // VstSpeakerType
    char future[28];            // reserved
};

/** A speaker arrangement; really numChannels speakers follow, and the declared
    8 is relied upon by hosts that allocate sizeof (VstSpeakerArrangement) plus
    the speakers beyond the eighth. */
struct VstSpeakerArrangement
{
    VstInt32 type;              // VstSpeakerArrangementType
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];
};

//==============================================================================
#if defined (__cplusplus) && __cplusplus >= 201103L
static_assert (sizeof (ERect) == 8, "ERect is 8 bytes");
static_assert (sizeof (VstEvent) == 32, "VstEvent is 32 bytes");
static_assert (sizeof (VstMidiEvent) == 32, "VstMidiEvent is 32 bytes");
static_assert (sizeof (VstTimeInfo) == 88, "VstTimeInfo is 88 bytes");
static_assert (sizeof (VstPinProperties) == 128, "VstPinProperties is 128 bytes");
static_assert (sizeof (VstSpeakerProperties) == 112, "VstSpeakerProperties is 112 bytes");
static_assert (sizeof (VstSpeakerArrangement) == 904, "VstSpeakerArrangement is 904 bytes");

 #if defined (__x86_64__) || defined (_M_X64)
static_assert (sizeof (VstMidiSysexEvent) == 48, "VstMidiSysexEvent is 48 bytes on x86_64");
static_assert (sizeof (VstEvents) == 32, "VstEvents is 32 bytes on x86_64");
 #elif defined (__i386__) || defined (_M_IX86)
static_assert (sizeof (VstMidiSysexEvent) == 32, "VstMidiSysexEvent is 32 bytes on i386");
static_assert (sizeof (VstEvents) == 16, "VstEvents is 16 bytes on i386");
 #endif

 // offsetof is a macro from <cstddef>; the checks run wherever the includer has it.
 #if defined (offsetof)
static_assert (offsetof (VstMidiEvent, midiData) == 24 && offsetof (VstMidiEvent, detune) == 28,
               "VstMidiEvent field offsets");
static_assert (offsetof (VstTimeInfo, timeSigNumerator) == 64
                && offsetof (VstTimeInfo, smpteOffset) == 72
                && offsetof (VstTimeInfo, smpteFrameRate) == 76
                && offsetof (VstTimeInfo, samplesToNextClock) == 80
                && offsetof (VstTimeInfo, flags) == 84,
               "VstTimeInfo field offsets");
static_assert (offsetof (VstPinProperties, flags) == 64
                && offsetof (VstPinProperties, arrangementType) == 68
                && offsetof (VstPinProperties, shortLabel) == 72
                && offsetof (VstPinProperties, future) == 80,
               "VstPinProperties field offsets");
static_assert (offsetof (VstSpeakerProperties, name) == 16 && offsetof (VstSpeakerProperties, type) == 80,
               "VstSpeakerProperties field offsets");
static_assert (offsetof (VstSpeakerArrangement, speakers) == 8, "VstSpeakerArrangement field offsets");
  #if defined (__x86_64__) || defined (_M_X64)
static_assert (offsetof (VstMidiSysexEvent, dumpBytes) == 16
                && offsetof (VstMidiSysexEvent, resvd1) == 24
                && offsetof (VstMidiSysexEvent, sysexDump) == 32
                && offsetof (VstMidiSysexEvent, resvd2) == 40,
               "VstMidiSysexEvent field offsets on x86_64");
static_assert (offsetof (VstEvents, reserved) == 8 && offsetof (VstEvents, events) == 16,
               "VstEvents field offsets on x86_64");
  #endif
 #endif
#endif

#endif // ORVANTIS_VST2_AEFFECTX_H
