#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "EqualiserCurve.h"
#include "ParameterWriteWatcher.h"
#include "SpectralVocoder.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

/** The older fixed-size program record: only its first 160 bytes carry values, as little-endian floats. */
struct Program
{
    static constexpr int recordSize = 2724;

    unsigned char bytes[recordSize];
};

/** One host parameter: identifier, host name, range and default (plain value). */
struct ParameterInfo
{
    const char* id;
    const char* name;
    enum class Kind
    {
        unit,
        count,
        algorithm
    } kind;
    float defaultValue;
};

/** The plug-in's audio processor: buses, the 43 host parameters and their mapping into the spectral
    engine, the equaliser curve, the audio callbacks, the plug-in state and the values the editor reads.

    Threads: the host's audio thread runs processBlock/processBlockBypassed; a host thread runs
    prepareToPlay and the state functions; parameterChanged runs on whichever thread changed a
    parameter; the editor and its render thread read the public atomics below.
*/
class OrvantisProAudioProcessor : public juce::AudioProcessor,
                                  public juce::AudioProcessorValueTreeState::Listener,
                                  private SpecVocoderOwner,
                                  private juce::AsyncUpdater
{
public:
    OrvantisProAudioProcessor();
    ~OrvantisProAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** [any thread] The listener call with the parameter's plain value, for every parameter but
        the equaliser's (its gain, the points and their count: see equaliserWriteWatcher). */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    /** The engine value of a parameter's plain value; other IDs pass through. No side effects. */
    static float getInternalValue (const juce::String& parameterID, float plainValue);

    /** [message thread, or ChangedEQ's thread] The plain value of a parameter, 0 for an unknown ID. */
    float getNamedParameter (juce::String parameterID);

    /** [message thread] Sets a parameter from a plain value and tells the host and every listener.
        A value that is not a number changes nothing; others are held within the parameter's range. */
    void setNamedParameter (juce::String parameterID, float plainValue);

    /** [any thread] Rebuilds the engine's equaliser tables from the point parameters, the count and
        the equaliser gain; nothing when they hold what the tables were built from. Never waits:
        when another thread is rebuilding, that thread rebuilds again with the newest values. Every
        write of one of those parameters calls it. */
    void ChangedEQ();

    /** The normalised coordinates of equaliser point i (0 for a coordinate that does not exist). */
    juce::Point<float> getEQPoint (int index);

    /** [message thread] Sets both coordinates of equaliser point i, x first, notifying listeners.
        A coordinate that is not a number keeps its value. */
    void setEQPoint (int index, juce::Point<float> point);

    void getXMLFromProgram (juce::XmlElement& element);
    void setProgramFromXML (const juce::XmlElement* element);

    /** [any thread] The root element of XML text that came from outside (a host's state, a program
        file), or null when the text does not parse or is refused unparsed: text that is not valid
        UTF-8, or that could make the framework's parser recurse without bound, never return or read
        past the end of the text. No side effects. */
    static std::unique_ptr<juce::XmlElement> parseOutsideXML (const char* text, int numBytes);

    void setOldProgram (const Program* program);

    //==============================================================================
    static constexpr int numParameters = 43;
    static constexpr int maxEqualiserPoints = 16;

    /** The host parameters in host order. */
    static const std::array<ParameterInfo, numParameters>& getParameterTable();

    //==============================================================================
    juce::AudioProcessorValueTreeState valueTreeState;
    int currentProgram = -1;
    juce::String currentName;

    // Meters and values shared with the editor and its render thread: single 32-bit values,
    // relaxed atomics. The audio thread raises the meters; the render thread decays them.
    std::atomic<float> clipLevel { 0.0f };
    std::atomic<float> rawWidth { 0.0f };
    std::atomic<float> shapeValue { 0.0f };
    std::atomic<float> lowBandActivity { 0.0f };
    std::atomic<float> highBandActivity { 0.0f };
    std::atomic<bool> refreshDisplay { false };

    /** Counts the restores (a host's state, a program file, an older program record): raised on the
        restoring thread after the restored values, with release ordering, so that whoever reads a
        new count with acquire ordering then reads the restored values. */
    std::atomic<uint32_t> restoreCount { 0 };

    juce::NormalisableRange<float> unitRange { 0.0f, 1.0f };
    juce::NormalisableRange<float> countRange { 0.0f, 16.0f };

    std::atomic<int> uiHeight { 0 };
    FloatElementComparator comparator;
    std::atomic<float> peakLeft { 0.0f };
    std::atomic<float> peakRight { 0.0f };

    std::unique_ptr<SpecVocoder> specVocoder;

private:
    /** Writes the engine's working equaliser tables and its eqGainDb from the parameters as they
        are now (called by the engine, which serialises the writers); writes no table, and returns
        false, when the parameters hold what the tables were last built from or fewer than two
        points. No allocation: it may run on the audio thread. */
    bool fillEqualiserTables (SpecVocoder& engine) override;

    /** Sets a parameter's normalised value, held within 0..1, and tells the host and every listener
        synchronously; a value that is not a number changes nothing and is told to no one. */
    static void setAndNotify (juce::RangedAudioParameter& parameter, float normalisedValue);

    /** [any thread] Resizes an open editor to a restored height (on the message thread). */
    void resizeActiveEditor (int height);

    /** [message thread] Resizes the editor open now, if any, to the height at its fixed ratio. */
    void resizeEditorTo (int height);

    /** [message thread] A resize that a restore on another thread left for the message thread. */
    void handleAsyncUpdate() override;

    /** The newest height a restore on another thread asked the editor for; 0 for none. */
    std::atomic<int> pendingEditorHeight { 0 };

    // currentProgram and currentName may be saved by a host thread while the message thread loads a
    // program file; never taken on the audio thread.
    juce::CriticalSection programLock;

    // The point parameters, the count and the equaliser gain, looked up once so that a rebuild or
    // a read of a point never builds strings.
    std::array<juce::RangedAudioParameter*, maxEqualiserPoints> eqXParameters {};
    std::array<juce::RangedAudioParameter*, maxEqualiserPoints> eqYParameters {};
    juce::RangedAudioParameter* numEQParameter = nullptr;
    juce::RangedAudioParameter* eqGainParameter = nullptr;

    /** What the equaliser tables are built from: the parameters' values (the active points only)
        and the engine's preparation, which sets the tables' size and bin width. Four-byte fields
        throughout, compared as bytes, so that any value that could build other tables counts as
        a change. */
    struct EqualiserInputs
    {
        int count = -1;   // -1: nothing built yet
        float gain = 0.0f;
        uint32_t preparation = 0;
        std::array<float, maxEqualiserPoints> x {}, y {};

        bool operator== (const EqualiserInputs& other) const noexcept;
    };

    /** [the thread holding the engine's build flag] The inputs of the tables last written. */
    EqualiserInputs tablesBuiltFrom;

    /** [any thread] Calls ChangedEQ on every write of a point, the count or the equaliser gain. */
    ParameterWriteWatcher equaliserWriteWatcher { [this] { ChangedEQ(); } };

    /** The 34 parameters the watcher is told of; the value tree state's listener (parameterChanged)
        is told of the others only. */
    std::array<juce::RangedAudioParameter*, 2 * maxEqualiserPoints + 2> equaliserParameters() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvantisProAudioProcessor)
};
