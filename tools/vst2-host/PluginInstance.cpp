/*
 * Loads a VST 2.4 plug-in from a shared library, answers its calls to the host, and wraps the
 * dispatcher calls a host makes. The constructor checks the file, dlopens it, finds the entry
 * point and validates the returned AEffect before sending effOpen; the destructor stops processing
 * and suspends if still needed, then sends effClose and unloads. A single static `current`
 * pointer, set just before the entry point runs, routes the C-style host callback to one instance.
 * process() refreshes the VstTimeInfo that audioMasterGetTime hands out, and the `resumed` and
 * `processing` flags tell the destructor what to undo.
 */
#include "PluginInstance.h"

#include "CommandLine.h"
#include "HostError.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

namespace
{
    typedef AEffect*(VSTCALLBACK* EntryPoint) (audioMasterCallback);

    // Answers to audioMasterGetCurrentProcessLevel. JUCE-built plug-ins switch to
    // non-realtime processing when they see the offline level.
    enum ProcessLevel
    {
        processLevelUser = 1,
        processLevelRealtime = 2,
        processLevelOffline = 4
    };

    // Per thread, so that a question from the editor's thread is not taken for
    // one from inside processReplacing on the audio thread.
    thread_local bool inProcessCall = false;

    // An instrumented host keeps a plug-in mapped after dlclose, so that the leak check at exit
    // can still name the plug-in's frames of what it left behind.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int keepLoadedUnderSanitizer = RTLD_NODELETE;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr int keepLoadedUnderSanitizer = RTLD_NODELETE;
#else
    constexpr int keepLoadedUnderSanitizer = 0;
#endif
#else
    // Without a sanitizer the plug-in is unmapped normally by dlclose.
    constexpr int keepLoadedUnderSanitizer = 0;
#endif

    const char* const hostVendor = "Norvetta";
    const char* const hostProduct = "vst2-host";
    const VstIntPtr hostVersion = 1;

    /** dlsym with a check that the symbol really lives in this library: a lookup
        through the handle also searches the library's dependencies, and `main`
        is too common a name to trust without that. */
    void* findOwnSymbol (void* library, const char* name)
    {
        // A lookup through the handle can also find the symbol in a library this one depends on.
        void* symbol = dlsym (library, name);

        if (symbol == nullptr)
            return nullptr;

        Dl_info info {};
        struct link_map* map = nullptr;

        // dladdr names the file that holds the symbol, dlinfo the file behind the handle; the
        // symbol is accepted only when both names are the same string.
        if (dladdr (symbol, &info) == 0 || dlinfo (library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
            return nullptr;

        if (info.dli_fname == nullptr || map->l_name == nullptr || std::strcmp (info.dli_fname, map->l_name) != 0)
            return nullptr;

        return symbol;
    }

    const char* hostOpcodeName (VstInt32 opcode)
    {
        switch (opcode)
        {
            // clang-format off
            case audioMasterAutomate:               return "audioMasterAutomate";
            case audioMasterVersion:                return "audioMasterVersion";
            case audioMasterCurrentId:              return "audioMasterCurrentId";
            case audioMasterIdle:                   return "audioMasterIdle";
            case audioMasterWantMidi:               return "audioMasterWantMidi";
            case audioMasterGetTime:                return "audioMasterGetTime";
            case audioMasterProcessEvents:          return "audioMasterProcessEvents";
            case audioMasterIOChanged:              return "audioMasterIOChanged";
            case audioMasterSizeWindow:             return "audioMasterSizeWindow";
            case audioMasterGetSampleRate:          return "audioMasterGetSampleRate";
            case audioMasterGetBlockSize:           return "audioMasterGetBlockSize";
            case audioMasterGetCurrentProcessLevel: return "audioMasterGetCurrentProcessLevel";
            case audioMasterGetAutomationState:     return "audioMasterGetAutomationState";
            case audioMasterGetVendorString:        return "audioMasterGetVendorString";
            case audioMasterGetProductString:       return "audioMasterGetProductString";
            case audioMasterGetVendorVersion:       return "audioMasterGetVendorVersion";
            case audioMasterCanDo:                  return "audioMasterCanDo";
            case audioMasterUpdateDisplay:          return "audioMasterUpdateDisplay";
            case audioMasterBeginEdit:              return "audioMasterBeginEdit";
            case audioMasterEndEdit:                return "audioMasterEndEdit";
            default:                                return "other";
                // clang-format on
        }
    }

    std::string trimmedLoaderMessage (const std::string& path)
    {
        const char* error = dlerror();
        // dlerror returns the last loader error and clears it, so it is read once, right after the
        // failed dlopen.
        std::string text = error != nullptr ? error : "unknown reason";

        // glibc starts the message with the file name, which the caller already gives.
        if (text.compare (0, path.size() + 2, path + ": ") == 0)
            text.erase (0, path.size() + 2);

        return text;
    }
}

// Callbacks reach the instance stored here; it is null outside the lifetime of a loaded plug-in.
PluginInstance* PluginInstance::current = nullptr;

PluginInstance::PluginInstance (const std::string& pluginPath, const HostSettings& hostSettings)
    : path (pluginPath), settings (hostSettings)
{
    struct stat status
    {};

    // Checked before dlopen so a missing file is reported with the system's errno text.
    if (::stat (path.c_str(), &status) != 0)
        throw HostError::runtime (path + ": cannot open plug-in: " + std::strerror (errno));

    if (! S_ISREG (status.st_mode))
        throw HostError::runtime (path + ": cannot open plug-in: not a regular file");

    // A bare file name would make dlopen search the library path instead.
    const auto loadPath = path.find ('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every undefined symbol here, so a missing one fails the load instead of a
    // later call; RTLD_LOCAL keeps the plug-in's symbols from resolving other libraries.
    library = dlopen (loadPath.c_str(), RTLD_NOW | RTLD_LOCAL | keepLoadedUnderSanitizer);

    if (library == nullptr)
        throw HostError::runtime (path + ": not a loadable shared library: " + trimmedLoaderMessage (loadPath));

    // VSTPluginMain is tried first and main only when it is absent; entryName records which one
    // was used, for messages.
    auto entry = (EntryPoint) findOwnSymbol (library, "VSTPluginMain");
    entryName = "VSTPluginMain";

    if (entry == nullptr)
    {
        entry = (EntryPoint) findOwnSymbol (library, "main");
        entryName = "main";
    }

    // Used for each failure after dlopen: a throwing constructor gets no destructor, so the
    // library is closed and `current` cleared here.
    const auto fail = [this] (const std::string& reason) {
        dlclose (library);
        library = nullptr;
        current = nullptr;
        return HostError::runtime (path + ": " + reason);
    };

    if (entry == nullptr)
        throw fail ("not a VST 2.4 plug-in: exports neither VSTPluginMain nor main");

    // Set before the entry point is called because a plug-in may call the host from inside it.
    current = this;
    effect = entry (&PluginInstance::hostCallback);

    if (effect == nullptr)
        throw fail (entryName + " returned no effect");

    if (effect->magic != kEffectMagic)
    {
        // 80 bytes holds the longest formatted message: two 8-digit hex numbers plus the entry
        // name.
        char text[80];
        std::snprintf (text, sizeof (text), "bad magic 0x%08x from %s (expected 0x%08x)",
                       (unsigned) effect->magic, entryName.c_str(), (unsigned) kEffectMagic);
        throw fail (text);
    }

    // Checked before effOpen, which is the first call through dispatcher.
    if (effect->dispatcher == nullptr || effect->getParameter == nullptr || effect->setParameter == nullptr
        || effect->numParams < 0 || effect->numInputs < 0 || effect->numOutputs < 0)
        throw fail ("the effect from " + entryName + " is malformed (missing functions or negative counts)");

    dispatch (effOpen);
    // Read right after effOpen, before any later call can change the reported delay.
    initialDelayOnOpen = effect->initialDelay;
}

PluginInstance::~PluginInstance()
{
    // Undone in reverse order of setup: stop processing, then suspend, then effClose, then unload
    // the code that the effect's functions live in.
    if (processing)
        stopProcessing();

    if (resumed)
        suspend();

    dispatch (effClose);
    effect = nullptr;
    dlclose (library);
    // Cleared so that a callback arriving after this point gets the answers for no instance.
    current = nullptr;
}

VstIntPtr PluginInstance::dispatch (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Needs a live effect; every call from construction to destruction goes through here.
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

std::string PluginInstance::getString (VstInt32 opcode, VstInt32 index)
{
    // Far bigger than any limit: plug-ins commonly write past the nominal lengths.
    char buffer[512] = {};
    dispatch (opcode, index, 0, buffer);
    // Forces a terminator even if the plug-in filled all 512 bytes.
    buffer[sizeof (buffer) - 1] = 0;
    return buffer;
}

void PluginInstance::prepare()
{
    // The sample rate travels in the float `opt` argument, so it is narrowed to float.
    dispatch (effSetSampleRate, 0, 0, nullptr, (float) settings.sampleRate);
    dispatch (effSetBlockSize, 0, settings.maximumBlockSize);
    dispatch (effSetProcessPrecision, 0, kVstProcessPrecision32);
}

void PluginInstance::resume()
{
    // Resets the transport to stopped at sample 0 before the plug-in is switched on, so its first
    // audioMasterGetTime sees a stopped transport.
    updateTimeInfo (0.0, false);
    dispatch (effMainsChanged, 0, 1);
    resumed = true;
}

void PluginInstance::suspend()
{
    dispatch (effMainsChanged, 0, 0);
    resumed = false;
}

void PluginInstance::startProcessing()
{
    dispatch (effStartProcess);
    processing = true;
}

void PluginInstance::stopProcessing()
{
    dispatch (effStopProcess);
    processing = false;
}

int PluginInstance::findParameter (const std::string& nameOrIndex)
{
    long long index = -1;

    // Only a string of digits counts as an index; anything else, such as "-1", is matched against
    // parameter names. "3" on a plug-in with 2 parameters is a usage error.
    if (CommandLine::parseInteger (nameOrIndex, index) && nameOrIndex.find_first_not_of ("0123456789") == std::string::npos)
    {
        if (index >= effect->numParams)
            throw HostError::usage (path + ": no parameter with index " + nameOrIndex + " (the plug-in has "
                                    + std::to_string (effect->numParams) + ")");

        return (int) index;
    }

    int found = -1;

    // Every index is scanned so a duplicate name is caught: "Gain" at indices 1 and 4 is a usage
    // error naming both.
    for (int i = 0; i < effect->numParams; ++i)
    {
        if (getParameterName (i) != nameOrIndex)
            continue;

        if (found >= 0)
            throw HostError::usage (path + ": parameter name '" + nameOrIndex + "' is used by indices "
                                    + std::to_string (found) + " and " + std::to_string (i) + "; give the index");

        found = i;
    }

    if (found < 0)
        throw HostError::usage (path + ": no parameter named '" + nameOrIndex + "'");

    return found;
}

std::vector<char> PluginInstance::getChunk()
{
    if ((effect->flags & effFlagsProgramChunks) == 0)
        throw HostError::runtime (path + ": the plug-in does not keep its state in chunks (effFlagsProgramChunks is clear)");

    void* data = nullptr;
    // The data stays owned by the plug-in, so it is copied into the returned vector before
    // anything else is sent.
    const auto size = dispatch (effGetChunk, 0, 0, &data);

    if (size <= 0 || data == nullptr)
        throw HostError::runtime (path + ": effGetChunk returned no data");

    const auto* bytes = static_cast<const char*> (data);
    return std::vector<char> (bytes, bytes + size);
}

void PluginInstance::setChunk (const std::vector<char>& data)
{
    if ((effect->flags & effFlagsProgramChunks) == 0)
        throw HostError::runtime (path + ": the plug-in does not keep its state in chunks (effFlagsProgramChunks is clear)");

    // The plug-in gets its own copy: the interface passes a non-const pointer.
    std::vector<char> copy (data);
    dispatch (effSetChunk, 0, (VstIntPtr) copy.size(), copy.data());
}

void PluginInstance::process (float** inputs, float** outputs, int numFrames, double samplePosition)
{
    updateTimeInfo (samplePosition, true);
    // Marks this thread as inside processReplacing so audioMasterGetCurrentProcessLevel can answer
    // "realtime" during the call.
    inProcessCall = true;
    effect->processReplacing (effect, inputs, outputs, numFrames);
    inProcessCall = false;
}

void PluginInstance::updateTimeInfo (double samplePosition, bool playing)
{
    // A steady transport at 120 bpm in 4/4 that starts at sample 0.
    const bool wasPlaying = (timeInfo.flags & kVstTransportPlaying) != 0;
    const double tempo = 120.0;

    timeInfo = {};
    timeInfo.samplePos = samplePosition;
    timeInfo.sampleRate = settings.sampleRate;
    timeInfo.tempo = tempo;
    timeInfo.ppqPos = samplePosition / settings.sampleRate * tempo / 60.0;
    timeInfo.barStartPos = std::floor (timeInfo.ppqPos / 4.0) * 4.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.smpteFrameRate = kVstSmpte25fps;
    timeInfo.flags = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid
                     | (playing ? kVstTransportPlaying : 0)
                     | (playing != wasPlaying ? kVstTransportChanged : 0);
}

VstIntPtr VSTCALLBACK PluginInstance::hostCallback (AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (current == nullptr)
        return opcode == audioMasterVersion ? kVstVersion : 0;

    return current->handleCallback (opcode, index, value, ptr, opt);
}

VstIntPtr PluginInstance::handleCallback (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (settings.trace)
        std::fprintf (stderr, "callback %d %s index %d value %lld opt %g%s%s\n", opcode, hostOpcodeName (opcode), index,
                      (long long) value, (double) opt, opcode == audioMasterCanDo && ptr != nullptr ? " can-do " : "",
                      opcode == audioMasterCanDo && ptr != nullptr ? static_cast<const char*> (ptr) : "");

    // Writes at most kVstMaxVendorStrLen bytes, terminator included, and returns 1 when it wrote
    // anything.
    const auto copyString = [ptr] (const char* text) {
        if (ptr == nullptr)
            return 0;

        std::snprintf (static_cast<char*> (ptr), kVstMaxVendorStrLen, "%s", text);
        return 1;
    };

    switch (opcode)
    {
        // clang-format off
        case audioMasterVersion:                return kVstVersion;
        // The rate is rounded to the nearest integer, since the return value is an integer.
        case audioMasterGetSampleRate:          return (VstIntPtr) std::lround (settings.sampleRate);
        case audioMasterGetBlockSize:           return settings.maximumBlockSize;
        // Points at this instance's timeInfo, which stays valid for as long as the instance lives.
        case audioMasterGetTime:                return (VstIntPtr) &timeInfo;
        case audioMasterGetVendorString:        return copyString (hostVendor);
        case audioMasterGetProductString:       return copyString (hostProduct);
        case audioMasterGetVendorVersion:       return hostVersion;
            // clang-format on

        case audioMasterSizeWindow:
            // `index` carries the width and `value` the height; a non-positive size or no
            // installed handler is refused with 0.
            if (sizeWindowHandler == nullptr || index <= 0 || value <= 0)
                return 0;

            return sizeWindowHandler (index, (int) value) ? 1 : 0;

        case audioMasterGetCurrentProcessLevel:
            // The offline setting wins on every thread; otherwise the answer depends on whether
            // this thread is inside process().
            if (settings.offline)
                return processLevelOffline;

            return inProcessCall ? processLevelRealtime : processLevelUser;

        case audioMasterCanDo:
        {
            if (ptr == nullptr)
                return 0;

            const std::string query (static_cast<const char*> (ptr));

            // "sizeWindow" is claimed only while a handler is installed, which HostedEditor does
            // before effEditOpen.
            if (query == "sizeWindow")
                return sizeWindowHandler != nullptr ? 1 : 0;

            return (query == "sendVstTimeInfo" || query == "startStopProcess") ? 1 : 0;
        }

        default:
            return 0;
    }
}
