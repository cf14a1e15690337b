// The 43 host parameters, their mapping into the engine and the Active crossfade ramp.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // Counts how often the value tree state reports a change, whatever the id or value;
    // NamedAccessors uses it to show that an unknown id reaches no listener and a known one
    // reaches it exactly once.
    struct CountingListener : juce::AudioProcessorValueTreeState::Listener
    {
        int calls = 0;
        void parameterChanged (const juce::String&, float) override { ++calls; }
    };
}

// The host's parameter list must match getParameterTable entry for entry, so a parameter's index,
// ID and name can be looked up in either place.
TEST (Parameters, HostSeesTheTableInOrderWithDefaults)
{
    OrvantisProAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto& table = OrvantisProAudioProcessor::getParameterTable();
    // The loops below take their bounds from this count, so it is checked first.
    ASSERT_EQ (parameters.size(), 43);

    for (int i = 0; i < parameters.size(); ++i)
    {
        // Every host parameter must be a RangedAudioParameter; the ASSERT ends the test before a
        // null pointer is dereferenced.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        const auto& info = table[(size_t) i];
        EXPECT_EQ (parameter->getParameterID(), info.id) << i;
        EXPECT_EQ (parameter->getName (100), info.name) << i;
        // getNamedParameter returns the plain value, so it is compared with the table's plain
        // default, not with the normalised value the host sees.
        EXPECT_EQ (processor.getNamedParameter (info.id), info.defaultValue) << info.id;
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (parameter->getLabel(), "");
    }

    struct Expected
    {
        int index;
        const char* id;
        const char* name;
        float normalised;
    };
    // Normalised values straight after construction. For example numEQ holds 2 in a range capped
    // at 16 (see NamedAccessors), giving 2 / 16 = 0.125, and parEQGain's 0.45454547 is what
    // getInternalValue maps to 12 dB on its 2..24 span: 2 + 0.4545 × 22 = 12.
    const Expected spotChecks[] = {
        { 0, "parActive", "Active", 1.0f },
        { 3, "parAlgo", "Algorithm", 0.0f },
        { 8, "parEQGain", "EQualiser Gain", 0.45454547f },
        { 9, "parImaging", "Imaging", 0.0f },
        { 10, "eqX0", "eqX0", 0.0f },
        { 11, "eqY0", "eqY0", 0.5f },
        { 12, "eqX1", "eqX1", 1.0f },
        { 13, "eqY1", "eqY1", 0.5f },
        { 15, "eqY2", "eqY2", 1.0f },
        { 40, "eqX15", "eqX15", 1.0f },
        { 41, "eqY15", "eqY15", 1.0f },
        { 42, "numEQ", "numEQ", 0.125f },
    };

    for (const auto& e : spotChecks)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[e.index]);
        EXPECT_EQ (parameter->getParameterID(), e.id);
        EXPECT_EQ (parameter->getName (100), e.name);
        EXPECT_EQ (parameter->getValue(), e.normalised) << e.id;
    }

    // Algorithm takes the whole numbers 0..3.
    const auto& algorithm = dynamic_cast<juce::RangedAudioParameter*> (parameters[3])->getNormalisableRange();
    // Algorithm has a step of 1 between 0 and 3, so getNumSteps counts both ends: four values.
    EXPECT_EQ (algorithm.start, 0.0f);
    EXPECT_EQ (algorithm.end, 3.0f);
    EXPECT_EQ (algorithm.interval, 1.0f);
    EXPECT_EQ (parameters[3]->getNumSteps(), 4);
    EXPECT_EQ (processor.valueTreeState.state.getType().toString(), "Orvantis Pro_0");
    EXPECT_EQ (processor.currentName, "default");
    EXPECT_EQ (processor.currentProgram, -1);
}

// getInternalValue turns a plain value into the unit the engine uses. An ID it does not map,
// including the wrongly cased "pargain", is returned unchanged.
TEST (Parameters, InternalValues)
{
    struct Case
    {
        const char* id;
        float plain;
        float internal;
        float tolerance;
    };
    // A tolerance of 0 makes EXPECT_NEAR an exact comparison. Non-zero tolerances are used only
    // where single-precision rounding gives a value that differs slightly from the decimal written
    // here.
    const Case cases[] = {
        { "parGain", 0.0f, 0.0f, 0.0f },
        { "parGain", 0.5f, 1.0f, 0.0f },
        { "parGain", 1.0f, 4.0f, 0.0f },
        { "parStereoWidth", 0.0f, 0.0f, 0.0f },
        { "parStereoWidth", 0.5f, 1.0f, 0.0f },
        { "parStereoWidth", 1.0f, 2.0f, 0.0f },
        // Single precision gives 0.99999988 at the default, not 1.
        { "parPunch", 0.0f, -1.0f, 0.0f },
        { "parPunch", 0.5f, 1.0f, 2.0e-7f },
        { "parPunch", 1.0f, 10.313708f, 1.0e-6f },
        { "parSizzle", 0.0f, 1.0f, 0.0f },
        { "parSizzle", 1.0f, 25.0f, 0.0f },
        { "parShape", 0.0f, 0.0f, 0.0f },
        { "parShape", 1.0f, 2.0f, 0.0f },
        { "parEQGain", 0.0f, 2.0f, 0.0f },
        { "parEQGain", 0.45454547f, 12.0f, 1.0e-6f },
        { "parEQGain", 1.0f, 24.0f, 0.0f },
        { "parInfo", 0.7f, 0.7f, 0.0f },
        { "parActive", 0.3f, 0.3f, 0.0f },
        { "numEQ", 2.72f, 2.72f, 0.0f },
        { "parAlgo", 3.0f, 3.0f, 0.0f },
        { "nonsense", 0.25f, 0.25f, 0.0f },
        { "pargain", 0.5f, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (OrvantisProAudioProcessor::getInternalValue (c.id, c.plain), c.internal, c.tolerance) << c.id << " at " << c.plain;

    // An exact bit check: parPunch at 0.5 gives 0.99999988, not 1. Any change to the calculation
    // that alters this rounding shows up here first.
    EXPECT_EQ (OrvantisProAudioProcessor::getInternalValue ("parPunch", 0.5f), 0.99999988f);
}

// setNamedParameter must reach the engine's atomics and also the processor's own fields that the
// editor reads (rawWidth, shapeValue).
TEST (Parameters, ChangesReachTheEngineAndTheEditorFields)
{
    OrvantisProAudioProcessor processor;
    auto& engine = *processor.specVocoder;

    // Neutral after construction.
    EXPECT_EQ (engine.stereoWidth.load(), 1.0f);
    EXPECT_EQ (engine.gain.load(), 1.0f);
    EXPECT_NEAR (engine.punch.load(), 1.0f, 2.0e-7f);
    EXPECT_EQ (engine.sizzle.load(), 1.0f);
    EXPECT_EQ (engine.shapeTarget.load(), 0.0f);
    EXPECT_EQ (engine.algorithm.load(), 0);
    EXPECT_NEAR (engine.eqGainDb.load(), 12.0f, 1.0e-6f);
    EXPECT_EQ (processor.rawWidth.load(), 0.5f);

    // rawWidth keeps the plain 0.8, while the engine gets the doubled 1.6 that InternalValues
    // shows for parStereoWidth.
    processor.setNamedParameter ("parStereoWidth", 0.8f);
    EXPECT_EQ (processor.rawWidth.load(), 0.8f);
    EXPECT_EQ (engine.stereoWidth.load(), 1.6f);

    processor.setNamedParameter ("parShape", 0.25f);
    EXPECT_EQ (processor.shapeValue.load(), 0.5f);
    EXPECT_EQ (engine.shapeTarget.load(), 0.5f);

    processor.setNamedParameter ("parAlgo", 2.0f);
    EXPECT_EQ (engine.algorithm.load(), 2);

    processor.setNamedParameter ("parGain", 1.0f);
    EXPECT_EQ (engine.gain.load(), 4.0f);

    processor.setNamedParameter ("parSizzle", 1.0f);
    EXPECT_EQ (engine.sizzle.load(), 25.0f);

    processor.setNamedParameter ("parEQGain", 1.0f);
    EXPECT_EQ (engine.eqGainDb.load(), 24.0f);

    // The host's normalised automation takes the same road.
    processor.getParameters()[2]->setValueNotifyingHost (0.25f);
    EXPECT_EQ (engine.stereoWidth.load(), 0.5f);
}

TEST (Parameters, NamedAccessors)
{
    OrvantisProAudioProcessor processor;
    EXPECT_EQ (processor.getNamedParameter ("numEQ"), 2.0f);
    EXPECT_EQ (processor.getNamedParameter ("parEQGain"), 0.45454547f);
    EXPECT_EQ (processor.getNamedParameter ("noSuchParameter"), 0.0f);

    // parImaging is stored normalised over 16, so a plain 3 becomes 3/16, and getNamedParameter
    // turns it back into 3.
    processor.setNamedParameter ("parImaging", 3.0f);
    EXPECT_EQ (processor.valueTreeState.getParameter ("parImaging")->getValue(), 3.0f / 16.0f);
    EXPECT_EQ (processor.getNamedParameter ("parImaging"), 3.0f);

    processor.setNamedParameter ("parAlgo", 1.0f);
    EXPECT_EQ (processor.getParameters()[3]->getCurrentValueAsText(), "1");

    // 99 is far above the range, and the stored value is clamped to the top, 16.
    processor.setNamedParameter ("numEQ", 99.0f);   // held within the range
    EXPECT_EQ (processor.getNamedParameter ("numEQ"), 16.0f);

    // The listener is added to every ID, so a change to any parameter increases the count.
    CountingListener listener;
    for (const auto& info : OrvantisProAudioProcessor::getParameterTable())
        processor.valueTreeState.addParameterListener (info.id, &listener);

    processor.setNamedParameter ("noSuchParameter", 0.5f);
    EXPECT_EQ (listener.calls, 0);
    processor.setNamedParameter ("parInfo", 1.0f);
    EXPECT_EQ (listener.calls, 1);

    for (const auto& info : OrvantisProAudioProcessor::getParameterTable())
        processor.valueTreeState.removeParameterListener (info.id, &listener);
}

// The fade step is 2.2675737e-9 × rate per sample: 1e-4 at 44100 Hz (about 10000 samples from one
// end to the other) and about 2.18e-4 at 96000 Hz, where ceil(1 / step) gives 4594.
TEST (Parameters, ActiveRampsAtTheRateScaledStep)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        OrvantisProAudioProcessor processor;
        processor.prepareToPlay (rate, 512);
        auto& engine = *processor.specVocoder;
        const auto step = 2.2675737e-9f * (float) rate;

        // On while fully on: nothing.
        processor.setNamedParameter ("parActive", 1.0f);
        EXPECT_EQ (engine.activeFadeStep.load(), 0.0f);

        processor.setNamedParameter ("parActive", 0.0f);
        EXPECT_EQ (engine.activeFadeStep.load(), -step);

        float l, r;
        // Each Spectrum call moves the fade one step, so half of rampLength calls leave it near
        // the middle. This is why the bounds below are 0.3 and 0.7.
        const auto rampLength = (int) std::ceil (1.0f / step);
        for (int i = 0; i < rampLength / 2; ++i)
            engine.Spectrum (0.0f, 0.0f, l, r);

        // Reversal mid-ramp starts from where the fade stands; any value above 0 counts as on.
        const auto middle = engine.activeFade.load();
        EXPECT_GT (middle, 0.3f);
        EXPECT_LT (middle, 0.7f);
        // A plain 0.3 is above 0, so it counts as on and reverses the step from the current
        // position, without jumping back to an end.
        processor.setNamedParameter ("parActive", 0.3f);
        EXPECT_EQ (engine.activeFadeStep.load(), step);

        // A full rampLength of calls from the middle goes past the end; the fade must stop at
        // exactly 1 and the step must go back to 0.
        for (int i = 0; i < rampLength; ++i)
            engine.Spectrum (0.0f, 0.0f, l, r);

        EXPECT_EQ (engine.activeFade.load(), 1.0f);
        EXPECT_EQ (engine.activeFadeStep.load(), 0.0f);

        // Off, to the end, then off again: nothing.
        processor.setNamedParameter ("parActive", 0.0f);
        // One call more than rampLength makes sure the fade reaches 0 despite float rounding of
        // the step.
        for (int i = 0; i < rampLength + 1; ++i)
            engine.Spectrum (0.0f, 0.0f, l, r);

        EXPECT_EQ (engine.activeFade.load(), 0.0f);
        EXPECT_EQ (engine.activeFadeStep.load(), 0.0f);
        processor.setNamedParameter ("parActive", 0.0f);
        EXPECT_EQ (engine.activeFadeStep.load(), 0.0f);

        processor.getParameters()[0]->setValueNotifyingHost (0.0001f);   // the host's smallest "on"
        EXPECT_EQ (engine.activeFadeStep.load(), step);
    }
}
