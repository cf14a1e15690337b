#pragma once

#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <functional>
#include <string>
#include <vector>

/** How the host presents itself to the plug-in through its callback. */
struct HostSettings
{
    double sampleRate = 44100.0;
    int maximumBlockSize = 512;
    bool offline = false;   // answer the offline process level while processing
    bool trace = false;     // log each callback on stderr
};

/** One loaded and opened VST 2.4 plug-in.

    The constructor loads the shared object, calls its entry point (VSTPluginMain,
    or main for plug-ins that export only that), checks the magic and sends
    effOpen; the destructor suspends it if it was resumed, sends effClose and
    unloads the library. Failures throw a runtime HostError naming the file.

    Everything runs on the main thread of this program, except process(), which
    the editor sub-command calls from an audio thread while the main thread runs
    the editor. The host callback finds the instance through a static pointer,
    because the plug-in may call it from inside its entry point, before the
    AEffect is known. So there is at most one instance at a time.
*/
class PluginInstance
{
public:
    PluginInstance (const std::string& path, const HostSettings& settings);
    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    // clang-format off
    AEffect& getEffect() const noexcept                 { return *effect; }
    const std::string& getPath() const noexcept         { return path; }
    const std::string& getEntryName() const noexcept    { return entryName; }
    int getInitialDelayOnOpen() const noexcept          { return initialDelayOnOpen; }
    // clang-format on

    VstIntPtr dispatch (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

    /** Asks a string opcode with a zeroed 512-byte buffer. */
    std::string getString (VstInt32 opcode, VstInt32 index = 0);

    /** Sends the settings' sample rate, largest block size and 32-bit precision. */
    void prepare();
    void resume();
    void suspend();

    // clang-format off
    int getNumParameters() const noexcept               { return effect->numParams; }
    std::string getParameterName (int index)            { return getString (effGetParamName, index); }
    std::string getParameterLabel (int index)           { return getString (effGetParamLabel, index); }
    std::string getParameterDisplay (int index)         { return getString (effGetParamDisplay, index); }
    float getParameter (int index) const                { return effect->getParameter (effect, index); }
    void setParameter (int index, float value)          { effect->setParameter (effect, index, value); }
    // clang-format on

    /** A parameter by index ("3") or by exact name; throws a usage HostError if
        there is none or the name is not unique. */
    int findParameter (const std::string& nameOrIndex);

    /** The bank chunk (effGetChunk / effSetChunk with index 0); a runtime HostError
        if the plug-in does not keep its state in chunks or returns nothing. */
    std::vector<char> getChunk();
    void setChunk (const std::vector<char>& data);

    /** One processReplacing call; the time info reports samplePosition as the
        block's first sample and a running transport. [audio thread] (the main
        thread when there is no other) */
    void process (float** inputs, float** outputs, int numFrames, double samplePosition);

    void startProcessing();
    void stopProcessing();

    /** Answers audioMasterSizeWindow (width, height) while an editor is open, and
        makes audioMasterCanDo "sizeWindow" say yes; nullptr removes it. Set and
        removed on the thread that opens and closes the editor, which is where
        the plug-in asks. */
    void setSizeWindowHandler (std::function<bool (int width, int height)> handler) { sizeWindowHandler = std::move (handler); }

private:
    static VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    VstIntPtr handleCallback (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void updateTimeInfo (double samplePosition, bool playing);

    static PluginInstance* current;

    std::string path;
    HostSettings settings;
    void* library = nullptr;
    AEffect* effect = nullptr;
    std::string entryName;
    int initialDelayOnOpen = 0;
    bool resumed = false;
    bool processing = false;
    VstTimeInfo timeInfo {};   // written by process(), read by the plug-in while it processes
    std::function<bool (int, int)> sizeWindowHandler;
};
