#include "PluginProcessor.h"

#include "Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    using Kind = ParameterInfo::Kind;

    // clang-format off
    constexpr std::array<ParameterInfo, OrvantisProAudioProcessor::numParameters> parameterTable {{
        { "parActive",      "Active",         Kind::unit,      1.0f },
        { "parInfo",        "Information",    Kind::unit,      0.0f },
        { "parStereoWidth", "StereoWidth",    Kind::unit,      0.5f },
        { "parAlgo",        "Algorithm",      Kind::algorithm, 0.0f },
        { "parPunch",       "Punch",          Kind::unit,      0.5f },
        { "parSizzle",      "Sizzle",         Kind::unit,      0.0f },
        { "parShape",       "Shape",          Kind::unit,      0.0f },
        { "parGain",        "Gain",           Kind::unit,      0.5f },
        { "parEQGain",      "EQualiser Gain", Kind::unit,      0.45454547f },  // float nearest 5/11: 12 dB
        { "parImaging",     "Imaging",        Kind::count,     0.0f },
        // The first two points span the flat default curve; the others wait at (1, 1).
        { "eqX0",  "eqX0",  Kind::unit, 0.0f }, { "eqY0",  "eqY0",  Kind::unit, 0.5f },
        { "eqX1",  "eqX1",  Kind::unit, 1.0f }, { "eqY1",  "eqY1",  Kind::unit, 0.5f },
        { "eqX2",  "eqX2",  Kind::unit, 1.0f }, { "eqY2",  "eqY2",  Kind::unit, 1.0f },
        { "eqX3",  "eqX3",  Kind::unit, 1.0f }, { "eqY3",  "eqY3",  Kind::unit, 1.0f },
        { "eqX4",  "eqX4",  Kind::unit, 1.0f }, { "eqY4",  "eqY4",  Kind::unit, 1.0f },
        { "eqX5",  "eqX5",  Kind::unit, 1.0f }, { "eqY5",  "eqY5",  Kind::unit, 1.0f },
        { "eqX6",  "eqX6",  Kind::unit, 1.0f }, { "eqY6",  "eqY6",  Kind::unit, 1.0f },
        { "eqX7",  "eqX7",  Kind::unit, 1.0f }, { "eqY7",  "eqY7",  Kind::unit, 1.0f },
        { "eqX8",  "eqX8",  Kind::unit, 1.0f }, { "eqY8",  "eqY8",  Kind::unit, 1.0f },
        { "eqX9",  "eqX9",  Kind::unit, 1.0f }, { "eqY9",  "eqY9",  Kind::unit, 1.0f },
        { "eqX10", "eqX10", Kind::unit, 1.0f }, { "eqY10", "eqY10", Kind::unit, 1.0f },
        { "eqX11", "eqX11", Kind::unit, 1.0f }, { "eqY11", "eqY11", Kind::unit, 1.0f },
        { "eqX12", "eqX12", Kind::unit, 1.0f }, { "eqY12", "eqY12", Kind::unit, 1.0f },
        { "eqX13", "eqX13", Kind::unit, 1.0f }, { "eqY13", "eqY13", Kind::unit, 1.0f },
        { "eqX14", "eqX14", Kind::unit, 1.0f }, { "eqY14", "eqY14", Kind::unit, 1.0f },
        { "eqX15", "eqX15", Kind::unit, 1.0f }, { "eqY15", "eqY15", Kind::unit, 1.0f },
        { "numEQ",          "numEQ",          Kind::count,     2.0f },
    }};
    // clang-format on

    // Single-precision value nearest 1e-4 / 44100: the Active ramp's step per sample per Hz.
    constexpr float activeRampStepPerHz = 2.2675737e-9f;

    /** The equaliser's depth in dB for the plain value of its gain parameter. */
    float equaliserGainDb (float v) { return 22.0f * v + 2.0f; }

    /** A host parameter that refuses a normalised value that is not a number: every road into a
        parameter ends in its setValue (the host's parameter entry in the framework's VST wrapper,
        the state restores, setNamedParameter, setEQPoint, the editor's controls), so refused here
        the parameter keeps its value, the value tree state (which reads the parameter) finds
        nothing changed, and neither the engine nor a saved state ever holds a NaN. Other values
        are held within 0..1 first, as the framework's range conversion holds them (+inf gives 1,
        -inf gives 0).

        The framework's VST wrapper still hands the host's own value to the parameter's direct
        listeners after this call (setValueNotifyingHost is not virtual): a direct listener reads
        the parameter rather than trust the value it is told.

        The framework's float or integer parameter inside does the rest (range, snapping, texts),
        unchanged. Its setValue is private to its class, so this forwards to it through the public
        parameter interface rather than deriving from it.

        [any thread] as the framework's parameters: the value is one atomic inside. */
    class FiniteParameter final : public juce::RangedAudioParameter
    {
    public:
        FiniteParameter (const juce::ParameterID& id, const juce::String& name, std::unique_ptr<juce::RangedAudioParameter> wrapped)
            : RangedAudioParameter (id, name), inner (std::move (wrapped))
        {
        }

        // clang-format off
        float getValue() const override                   { return inner->getValue(); }
        float getDefaultValue() const override            { return inner->getDefaultValue(); }
        int getNumSteps() const override                  { return inner->getNumSteps(); }
        juce::String getText (float value, int maximumLength) const override   { return inner->getText (value, maximumLength); }
        // clang-format on

        const juce::NormalisableRange<float>& getNormalisableRange() const override { return inner->getNormalisableRange(); }

        void setValue (float newValue) override
        {
            if (! std::isnan (newValue))
                inner->setValue (juce::jlimit (0.0f, 1.0f, newValue));
        }

        /** A host may also set a parameter from text ("nan" reads as not a number): such text
            reads as the current value, which the host's wrapper then leaves alone. */
        float getValueForText (const juce::String& text) const override
        {
            const auto value = inner->getValueForText (text);
            return std::isnan (value) ? getValue() : value;
        }

    private:
        const std::unique_ptr<juce::RangedAudioParameter> inner;
    };
}

const std::array<ParameterInfo, OrvantisProAudioProcessor::numParameters>& OrvantisProAudioProcessor::getParameterTable()
{
    return parameterTable;
}

//==============================================================================
OrvantisProAudioProcessor::OrvantisProAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr)
{
    {
        auto engine = std::make_unique<SpecVocoder>();
        engine->audioProcessor = this;
        engine->Initialise (44100.0f);   // provisional rate; fillEqualiserTables ignores it (no engine yet)
        engine->eqGainDb = 0.0f;
        specVocoder = std::move (engine);
    }

    for (const auto& info : parameterTable)
    {
        const juce::ParameterID id { info.id, 1 };

        std::unique_ptr<juce::RangedAudioParameter> parameter;

        if (info.kind == Kind::algorithm)
            parameter = std::make_unique<juce::AudioParameterInt> (id, info.name, 0, 3, (int) info.defaultValue);
        else
            parameter = std::make_unique<juce::AudioParameterFloat> (id, info.name,
                                                                     info.kind == Kind::count ? countRange : unitRange,
                                                                     info.defaultValue);

        valueTreeState.createAndAddParameter (std::make_unique<FiniteParameter> (id, info.name, std::move (parameter)));
    }

    for (int i = 0; i < maxEqualiserPoints; ++i)
    {
        eqXParameters[(size_t) i] = valueTreeState.getParameter ("eqX" + juce::String (i));
        eqYParameters[(size_t) i] = valueTreeState.getParameter ("eqY" + juce::String (i));
    }

    numEQParameter = valueTreeState.getParameter ("numEQ");
    eqGainParameter = valueTreeState.getParameter ("parEQGain");

    for (auto* parameter : equaliserParameters())
        parameter->addListener (&equaliserWriteWatcher);

    valueTreeState.state = juce::ValueTree ("Orvantis Pro_0");
    currentName = "default";

    // Subscribe and push every value twice, as the framework's first notification always reaches
    // the listeners: the engine starts from the defaults and the last push builds the flat curve.
    // The equaliser's parameters reach the engine through their write watcher alone.
    const auto watched = equaliserParameters();

    for (const auto& info : parameterTable)
    {
        auto* parameter = valueTreeState.getParameter (info.id);
        const auto value = parameter->getValue();
        const auto throughTheWatcher = std::find (watched.begin(), watched.end(), parameter) != watched.end();

        if (! throughTheWatcher)
            valueTreeState.addParameterListener (info.id, this);

        parameter->sendValueChangedMessageToListeners (value);

        if (! throughTheWatcher)
            parameterChanged (info.id, valueTreeState.getParameterRange (info.id).convertFrom0to1 (juce::jlimit (0.0f, 1.0f, value)));
    }
}

OrvantisProAudioProcessor::~OrvantisProAudioProcessor()
{
    // Also the equaliser's, which were never added: removing those changes nothing.
    for (const auto& info : parameterTable)
        valueTreeState.removeParameterListener (info.id, this);

    for (auto* parameter : equaliserParameters())
        parameter->removeListener (&equaliserWriteWatcher);

    specVocoder.reset();
}

//==============================================================================
// clang-format off
const juce::String OrvantisProAudioProcessor::getName() const   { return "OrvantisPro"; }
double OrvantisProAudioProcessor::getTailLengthSeconds() const   { return 0.0; }
bool OrvantisProAudioProcessor::acceptsMidi() const              { return true; }
bool OrvantisProAudioProcessor::producesMidi() const             { return false; }
bool OrvantisProAudioProcessor::isMidiEffect() const             { return false; }
bool OrvantisProAudioProcessor::hasEditor() const                { return true; }

int OrvantisProAudioProcessor::getNumPrograms()                          { return 1; }
int OrvantisProAudioProcessor::getCurrentProgram()                       { return 0; }
void OrvantisProAudioProcessor::setCurrentProgram (int)                  {}
const juce::String OrvantisProAudioProcessor::getProgramName (int)       { return {}; }
// clang-format on
void OrvantisProAudioProcessor::changeProgramName (int, const juce::String&) {}

void OrvantisProAudioProcessor::releaseResources() {}

bool OrvantisProAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty() || layouts.inputBuses.isEmpty())
        return false;

    const auto input = layouts.getMainInputChannelSet();

    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono());
}

//==============================================================================
void OrvantisProAudioProcessor::prepareToPlay (double sampleRate, int)
{
    if (specVocoder == nullptr)
        return;

    peakLeft = 0.0f;
    peakRight = 0.0f;

    {
        // The engine reallocates its transform and resizes its tables: keep the audio callback out.
        // The framework's client holds this same lock around every process call, so the audio thread
        // waits only on the framework's own lock, and only while a host re-prepares it.
        const juce::ScopedLock lock (getCallbackLock());
        specVocoder->Initialise ((float) sampleRate);
    }

    setLatencySamples (specVocoder->windowSize);
}

namespace
{
    /** Clips a channel to -1..1 in place, raising `peak` to the largest size; a vector at a time
        (see Lanes.h). Not-a-number leaves as 0, never as full scale: both comparisons with the
        limits fail and pick 1, which the lane's mask of y == y (false only for NaN) then clears.
        The clipped values hold no NaN, so the order in which lanes are combined does not matter.
        Returns the samples done. */
    struct ClipKernel
    {
        template <typename Float>
        [[gnu::always_inline]] static int run (float* data, int numSamples, float* peak)
        {
            using Int = typename lanes::Traits<Float>::Int;
            const Float minusOne = lanes::splat<Float> (-1.0f);
            const Float one = lanes::splat<Float> (1.0f);
            Float peaks = lanes::splat<Float> (*peak);
            int i = 0;

            for (; i + lanes::width<Float> <= numSamples; i += lanes::width<Float>)
            {
                const Float y = lanes::load<Float> (data + i);
                const Float limited = lanes::select (y < minusOne, minusOne, lanes::select (y <= one, y, one));
                const Float clipped = (Float) ((Int) limited & (Int) (y == y));
                lanes::store (data + i, clipped);

                const Float size = lanes::abs (clipped);
                peaks = lanes::select (size > peaks, size, peaks);
            }

            for (int j = 0; j < lanes::width<Float>; ++j)
                if (peaks[j] > *peak)
                    *peak = peaks[j];

            return i;
        }
    };

    /** Clips a channel to -1..1 in place and returns the larger of `peak` and its largest size. */
    float clipAndFindPeak (float* data, int numSamples, float peak, bool eightLanes)
    {
        for (int i = lanes::run<ClipKernel> (eightLanes, data, numSamples, &peak); i < numSamples; ++i)
        {
            const auto y = data[i];
            data[i] = y < -1.0f ? -1.0f : (y <= 1.0f ? y : (y > 1.0f ? 1.0f : 0.0f));

            if (std::abs (data[i]) > peak)
                peak = std::abs (data[i]);
        }

        return peak;
    }
}

void OrvantisProAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (getTotalNumOutputChannels() < 2 || buffer.getNumChannels() < 2)
        return;

    auto& engine = *specVocoder;
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const auto numSamples = buffer.getNumSamples();
    const bool monoInput = getTotalNumInputChannels() == 1;

    engine.process (left, monoInput ? left : right, left, right, numSamples);

    const auto peakL = clipAndFindPeak (left, numSamples, peakLeft.load (std::memory_order_relaxed), engine.eightLanes);
    const auto peakR = clipAndFindPeak (right, numSamples, peakRight.load (std::memory_order_relaxed), engine.eightLanes);

    // Store only on a rise, so a decay written by the render thread meanwhile is not undone.
    if (peakL > peakLeft.load (std::memory_order_relaxed))
        peakLeft.store (peakL, std::memory_order_relaxed);

    if (peakR > peakRight.load (std::memory_order_relaxed))
        peakRight.store (peakR, std::memory_order_relaxed);

    if (peakLeft.load (std::memory_order_relaxed) >= 1.0f || peakRight.load (std::memory_order_relaxed) >= 1.0f)
        clipLevel.store (1.0f, std::memory_order_relaxed);

    if (engine.highBandLevel > highBandActivity.load (std::memory_order_relaxed))
        highBandActivity.store (engine.highBandLevel, std::memory_order_relaxed);

    if (engine.lowBandLevel > lowBandActivity.load (std::memory_order_relaxed))
        lowBandActivity.store (engine.lowBandLevel, std::memory_order_relaxed);
}

void OrvantisProAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    if (getTotalNumOutputChannels() < 2 || buffer.getNumChannels() < 2 || numSamples == 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const bool monoInput = getTotalNumInputChannels() == 1;

    // The dry signal, delayed by exactly the reported latency.
    specVocoder->bypass (left, monoInput ? left : right, left, right, numSamples);
}

//==============================================================================
float OrvantisProAudioProcessor::getInternalValue (const juce::String& parameterID, float v)
{
    // clang-format off
    if (parameterID == "parGain")         return 4.0f * v * v;
    if (parameterID == "parStereoWidth")  return 2.0f * v;
    if (parameterID == "parPunch")        return 11.313708f * v * v * std::sqrt (v) - 1.0f;  // 8 sqrt(2) v^2.5 - 1
    if (parameterID == "parSizzle")       return 24.0f * v + 1.0f;
    if (parameterID == "parShape")        return 2.0f * v;
    if (parameterID == "parEQGain")       return equaliserGainDb (v);
    // clang-format on

    return v;
}

void OrvantisProAudioProcessor::parameterChanged (const juce::String& parameterID, float v)
{
    // The parameters hold only numbers in range; a value from anywhere else that is not finite
    // changes nothing in the engine.
    if (! std::isfinite (v))
        return;

    const auto internal = getInternalValue (parameterID, v);
    auto* engine = specVocoder.get();

    if (parameterID == "parActive")
    {
        if (engine == nullptr)
            return;

        // Start the ramp towards the new end, or reverse one under way; nothing when already there.
        const auto fade = engine->activeFade.load (std::memory_order_relaxed);
        const auto step = activeRampStepPerHz * engine->sampleRate.load (std::memory_order_relaxed);

        if (v > 0.0f)
        {
            if (fade < 1.0f)
                engine->activeFadeStep.store (step, std::memory_order_relaxed);
        }
        else if (fade > 0.0f)
        {
            engine->activeFadeStep.store (-step, std::memory_order_relaxed);
        }
    }
    else if (parameterID == "parGain")
    {
        if (engine != nullptr)
            engine->gain.store (internal, std::memory_order_relaxed);
    }
    else if (parameterID == "parStereoWidth")
    {
        rawWidth.store (v, std::memory_order_relaxed);

        if (engine != nullptr)
            engine->stereoWidth.store (internal, std::memory_order_relaxed);
    }
    else if (parameterID == "parAlgo")
    {
        if (engine != nullptr)
            engine->algorithm.store ((int) v, std::memory_order_relaxed);
    }
    else if (parameterID == "parPunch")
    {
        if (engine != nullptr)
            engine->punch.store (internal, std::memory_order_relaxed);
    }
    else if (parameterID == "parSizzle")
    {
        if (engine != nullptr)
            engine->sizzle.store (internal, std::memory_order_relaxed);
    }
    else if (parameterID == "parShape")
    {
        if (engine != nullptr)
            engine->shapeTarget.store (internal, std::memory_order_relaxed);

        shapeValue.store (internal, std::memory_order_relaxed);
    }
}

float OrvantisProAudioProcessor::getNamedParameter (juce::String parameterID)
{
    if (auto* parameter = valueTreeState.getParameter (parameterID))
        return parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()));

    return 0.0f;
}

void OrvantisProAudioProcessor::setNamedParameter (juce::String parameterID, float plainValue)
{
    if (auto* parameter = valueTreeState.getParameter (parameterID); parameter != nullptr && ! std::isnan (plainValue))
        setAndNotify (*parameter, juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (plainValue)));
}

void OrvantisProAudioProcessor::setAndNotify (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    // Not a number: the parameter keeps its value and no listener is told anything.
    if (std::isnan (normalisedValue))
        return;

    const auto held = juce::jlimit (0.0f, 1.0f, normalisedValue);
    parameter.setValue (held);
    parameter.sendValueChangedMessageToListeners (held);
}

//==============================================================================
juce::Point<float> OrvantisProAudioProcessor::getEQPoint (int index)
{
    // An index that names no point parameter reads as (0, 0).
    if (! juce::isPositiveAndBelow (index, maxEqualiserPoints))
        return {};

    return { eqXParameters[(size_t) index]->getValue(), eqYParameters[(size_t) index]->getValue() };
}

void OrvantisProAudioProcessor::setEQPoint (int index, juce::Point<float> point)
{
    auto* x = valueTreeState.getParameter ("eqX" + juce::String (index));
    auto* y = valueTreeState.getParameter ("eqY" + juce::String (index));

    if (x != nullptr)
        setAndNotify (*x, point.x);

    if (y != nullptr)
        setAndNotify (*y, point.y);
}

void OrvantisProAudioProcessor::ChangedEQ()
{
    if (specVocoder != nullptr)
        specVocoder->requestEqualiserRebuild();
}

std::array<juce::RangedAudioParameter*, 2 * OrvantisProAudioProcessor::maxEqualiserPoints + 2> OrvantisProAudioProcessor::equaliserParameters() const
{
    std::array<juce::RangedAudioParameter*, 2 * maxEqualiserPoints + 2> all {};
    auto next = std::copy (eqXParameters.begin(), eqXParameters.end(), all.begin());
    next = std::copy (eqYParameters.begin(), eqYParameters.end(), next);
    *next++ = numEQParameter;
    *next = eqGainParameter;
    return all;
}

bool OrvantisProAudioProcessor::EqualiserInputs::operator== (const EqualiserInputs& other) const noexcept
{
    static_assert (sizeof (EqualiserInputs) == (3 + 2 * maxEqualiserPoints) * 4, "no padding between the fields");
    return std::memcmp (this, &other, sizeof (EqualiserInputs)) == 0;
}

bool OrvantisProAudioProcessor::fillEqualiserTables (SpecVocoder& engine)
{
    // The engine calls this from its first Initialise, before the processor holds it: nothing to do.
    if (specVocoder == nullptr)
        return false;

    // Read once, here, whatever the thread: a write that comes after this read requests a build
    // of its own, which reads it.
    const auto plain = [] (const juce::RangedAudioParameter* parameter) {
        return parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()));
    };

    const auto gainDb = equaliserGainDb (plain (eqGainParameter));
    engine.eqGainDb.store (gainDb, std::memory_order_relaxed);

    EqualiserInputs inputs;
    inputs.count = (int) plain (numEQParameter);

    // Nothing is written, and the tables keep their curve.
    if (inputs.count < 2)
        return false;

    inputs.gain = gainDb;
    inputs.preparation = engine.preparations;

    for (int i = 0; i < inputs.count; ++i)
    {
        inputs.x[(size_t) i] = eqXParameters[(size_t) i]->getValue();
        inputs.y[(size_t) i] = eqYParameters[(size_t) i]->getValue();
    }

    if (inputs == tablesBuiltFrom)
        return false;

    tablesBuiltFrom = inputs;

    // At most 16 points on the stack: this may run on the audio thread during automation.
    std::array<EQpoint, maxEqualiserPoints> points;
    std::array<EQpoint*, maxEqualiserPoints> sorted;

    for (int i = 0; i < inputs.count; ++i)
    {
        points[(size_t) i] = { inputs.x[(size_t) i], 1.0f - inputs.y[(size_t) i], false };
        sorted[(size_t) i] = &points[(size_t) i];
    }

    sortEqualiserPoints (sorted.data(), inputs.count);

    fillEqualiserGainTable (sorted.data(), inputs.count, gainDb, engine.eqGainTable, engine.numBins);
    fillEqualiserBinPositions (engine.binWidth, engine.eqBinPosition, engine.numBins);
    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvantisProAudioProcessor();
}
