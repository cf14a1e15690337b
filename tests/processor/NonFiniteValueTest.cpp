// Values that are not finite, by every road into a parameter: the host's parameter entry, the named
// and equaliser-point setters, text from the host, the state restores. Each is refused where it
// enters (NaN) or held at an end of the range (the infinities); and should one reach the engine
// anyway, the engine and the output clip recover.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    struct BadValue
    {
        const char* text;
        float value;
    };

    const BadValue badValues[] = { { "nan", notANumber }, { "inf", infinity }, { "-inf", -infinity } };

    /** The normalised value a parameter holds after `bad` arrives when it held `before`: NaN leaves
        it, +inf goes to 1 and -inf to 0. */
    float heldValue (float bad, float before)
    {
        return std::isnan (bad) ? before : (bad > 0.0f ? 1.0f : 0.0f);
    }

    bool mentionsNonFinite (const juce::String& text)
    {
        return text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf");
    }

    /** Whether any parameter's text in the saved state is not a finite number. */
    bool stateHoldsNonFinite (OrvantisProAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto element = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9));

        if (element == nullptr)
            return true;

        for (const auto& info : OrvantisProAudioProcessor::getParameterTable())
        {
            const auto text = element->getStringAttribute (info.id);

            if (mentionsNonFinite (text) || ! std::isfinite (std::strtod (text.toRawUTF8(), nullptr)))
                return true;
        }

        return false;
    }

    /** Counts the values that are not finite told to any listener: the processor's own kind (the
        engine's path) and the parameters' direct listeners (the editor's controls). */
    struct NonFiniteWatch : juce::AudioProcessorValueTreeState::Listener,
                            juce::AudioProcessorParameter::Listener
    {
        explicit NonFiniteWatch (OrvantisProAudioProcessor& p, bool direct = true) : processor (p), watchesDirect (direct)
        {
            for (const auto& info : OrvantisProAudioProcessor::getParameterTable())
                processor.valueTreeState.addParameterListener (info.id, this);

            if (watchesDirect)
                for (auto* parameter : processor.getParameters())
                    parameter->addListener (this);
        }

        ~NonFiniteWatch() override
        {
            for (const auto& info : OrvantisProAudioProcessor::getParameterTable())
                processor.valueTreeState.removeParameterListener (info.id, this);

            if (watchesDirect)
                for (auto* parameter : processor.getParameters())
                    parameter->removeListener (this);
        }

        // clang-format off
        void parameterChanged (const juce::String&, float v) override     { seen += std::isfinite (v) ? 0 : 1; }
        void parameterValueChanged (int, float v) override                 { seen += std::isfinite (v) ? 0 : 1; }
        void parameterGestureChanged (int, bool) override                  {}
        // clang-format on

        OrvantisProAudioProcessor& processor;
        const bool watchesDirect;
        int seen = 0;
    };

    /** Every value the engine reads from the parameters, and the smoothed Shape amount. */
    bool engineValuesAreFinite (const SpecVocoder& engine)
    {
        for (const auto* value : { &engine.gain, &engine.stereoWidth, &engine.punch, &engine.sizzle,
                                   &engine.shapeTarget, &engine.eqGainDb, &engine.activeFade, &engine.activeFadeStep })
            if (! std::isfinite (value->load()))
                return false;

        return std::isfinite (engine.shapeSmoothed);
    }

    /** A prepared processor fed reproducible noise at 0.3 block by block, its output kept. */
    struct Session
    {
        Session()
        {
            processor.prepareToPlay (sampleRate, blockSize);
        }

        void run (size_t length)
        {
            std::uniform_real_distribution<float> level (-0.3f, 0.3f);
            juce::MidiBuffer midi;

            for (size_t done = 0; done < length; done += (size_t) blockSize)
            {
                const auto n = (int) std::min ((size_t) blockSize, length - done);
                juce::AudioBuffer<float> buffer (2, n);

                for (int i = 0; i < n; ++i)
                {
                    buffer.setSample (0, i, level (random));
                    buffer.setSample (1, i, level (random));
                }

                processor.processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    output[c].insert (output[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
            }
        }

        juce::AudioProcessorParameter& parameter (int index) { return *processor.getParameters()[index]; }

        OrvantisProAudioProcessor processor;
        std::mt19937 random { 17 };
        std::vector<float> output[2];
    };

    /** The first sample at which two outputs differ in their bits, or -1. */
    long firstDifference (const Session& a, const Session& b)
    {
        for (int c = 0; c < 2; ++c)
        {
            if (a.output[c].size() != b.output[c].size())
                return 0;

            for (size_t i = 0; i < a.output[c].size(); ++i)
                if (std::memcmp (&a.output[c][i], &b.output[c][i], sizeof (float)) != 0)
                    return (long) i;
        }

        return -1;
    }
}

TEST (NonFiniteValues, HostEntryRefusesNaNAndHoldsInfinitiesForEveryParameter)
{
    // The host's setParameter reaches a parameter as setValueNotifyingHost. Each parameter is set to a
    // good value, the bad one arrives while audio runs, then another good value. A fresh instance
    // given the same good values at the same moments (and the held value where an infinity came)
    // must give the same output, sample for sample; for NaN that is as if nothing had arrived.
    const size_t warmUp = 4096, windowAndMore = 2 * 4096 + 1024;   // the window at 48 kHz, twice, and a hop
    const float firstGood = 0.75f, secondGood = 0.25f;

    for (int index = 0; index < OrvantisProAudioProcessor::numParameters; ++index)
    {
        for (const auto& bad : badValues)
        {
            const auto* id = OrvantisProAudioProcessor::getParameterTable()[(size_t) index].id;
            SCOPED_TRACE (std::string (id) + " = " + bad.text);

            Session hit, fresh;
            hit.parameter (index).setValueNotifyingHost (firstGood);
            fresh.parameter (index).setValueNotifyingHost (firstGood);
            const auto lastGood = hit.parameter (index).getValue();
            hit.run (warmUp);
            fresh.run (warmUp);

            {
                // The framework's VST wrapper tells the parameter's direct listeners the host's own
                // value whatever the parameter does with it, so only the processor's listeners are watched.
                NonFiniteWatch watch (hit.processor, false);
                hit.parameter (index).setValueNotifyingHost (bad.value);
                EXPECT_EQ (watch.seen, 0);
            }

            const auto held = heldValue (bad.value, lastGood);
            EXPECT_EQ (hit.parameter (index).getValue(), held);
            EXPECT_FALSE (mentionsNonFinite (hit.parameter (index).getCurrentValueAsText())) << hit.parameter (index).getCurrentValueAsText();
            EXPECT_FALSE (stateHoldsNonFinite (hit.processor));
            EXPECT_TRUE (engineValuesAreFinite (*hit.processor.specVocoder));

            if (! std::isnan (bad.value))
                fresh.parameter (index).setValueNotifyingHost (held);

            hit.run (windowAndMore);
            fresh.run (windowAndMore);
            EXPECT_TRUE (engineValuesAreFinite (*hit.processor.specVocoder));

            hit.parameter (index).setValueNotifyingHost (secondGood);
            fresh.parameter (index).setValueNotifyingHost (secondGood);
            hit.run (windowAndMore);
            fresh.run (windowAndMore);

            EXPECT_EQ (hit.parameter (index).getValue(), fresh.parameter (index).getValue());
            EXPECT_FALSE (stateHoldsNonFinite (hit.processor));
            EXPECT_EQ (firstDifference (hit, fresh), -1) << "first differing sample";
        }
    }
}

TEST (NonFiniteValues, EveryOtherRoadRefusesNaNAndHoldsInfinities)
{
    // Each road takes a parameter's index and the bad value; the parameter must end where the host
    // entry would leave it, and no listener of any kind may be told a value that is not finite.
    using Road = std::function<void (OrvantisProAudioProcessor&, int index, const BadValue&)>;

    const auto& table = OrvantisProAudioProcessor::getParameterTable();
    const auto isEqualiserPoint = [&table] (int index) { return juce::String (table[(size_t) index].id).startsWith ("eq"); };

    // The older record's offsets of the parameters it holds (its y runs upwards: it holds 1 - y).
    const std::map<std::string, int> recordOffsets {
        { "parActive", 0 }, { "parStereoWidth", 4 }, { "parPunch", 8 }, { "parSizzle", 12 }, { "parShape", 16 }, { "parGain", 20 }, { "numEQ", 24 }, { "eqX0", 28 }, { "eqY0", 32 }, { "eqX5", 68 }, { "eqY5", 72 }, { "parEQGain", 156 }
    };

    const struct
    {
        const char* name;
        std::function<bool (int)> applies;
        Road road;
    } roads[] = {
        { "setNamedParameter", [] (int) { return true; },
          [&table] (OrvantisProAudioProcessor& p, int index, const BadValue& bad) { p.setNamedParameter (table[(size_t) index].id, bad.value); } },

        { "setEQPoint", isEqualiserPoint,
          [&table] (OrvantisProAudioProcessor& p, int index, const BadValue& bad) {
              const juce::String id (table[(size_t) index].id);
              const auto point = id.getTrailingIntValue();
              const auto current = p.getEQPoint (point);
              p.setEQPoint (point, id.startsWith ("eqX") ? juce::Point<float> { bad.value, current.y } : juce::Point<float> { current.x, bad.value });
          } },

        // The host's text entry: the wrapper reads the text through the parameter and sets the result
        // when it differs. The integer parameter reads any text that is not a whole number as 0.
        { "host text", [&table] (int index) { return table[(size_t) index].kind != ParameterInfo::Kind::algorithm; },
          [] (OrvantisProAudioProcessor& p, int index, const BadValue& bad) {
              auto& parameter = *p.getParameters()[index];
              const auto value = parameter.getValueForText (bad.text);

              if (value != parameter.getValue())
                  parameter.setValueNotifyingHost (value);
          } },

        { "saved state", [] (int) { return true; },
          [&table] (OrvantisProAudioProcessor& p, int index, const BadValue& bad) {
              juce::MemoryBlock block;
              p.getStateInformation (block);
              auto element = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9));
              element->setAttribute (table[(size_t) index].id, bad.text);
              const auto text = element->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();

              std::vector<char> blob (8);
              const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                              juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size()) };
              std::memcpy (blob.data(), header, 8);
              blob.insert (blob.end(), text.begin(), text.end());
              blob.push_back (0);
              p.setStateInformation (blob.data(), (int) blob.size());
          } },

        { "older record", [&table, &recordOffsets] (int index) { return recordOffsets.count (table[(size_t) index].id) != 0; },
          [&table, &recordOffsets] (OrvantisProAudioProcessor& p, int index, const BadValue& bad) {
              // Every other value the record holds is the parameter's current one.
              Program record {};

              for (const auto& [id, offset] : recordOffsets)
              {
                  const auto upwards = juce::String (id).startsWith ("eqY");
                  const auto current = p.valueTreeState.getParameter (id)->getValue();
                  const auto value = id == table[(size_t) index].id ? (upwards ? -bad.value : bad.value)
                                                                    : (upwards ? 1.0f - current : current);
                  std::memcpy (record.bytes + offset, &value, sizeof (value));
              }

              p.setOldProgram (&record);
          } },
    };

    for (const auto& road : roads)
    {
        for (int index = 0; index < OrvantisProAudioProcessor::numParameters; ++index)
        {
            if (! road.applies (index))
                continue;

            for (const auto& bad : badValues)
            {
                SCOPED_TRACE (std::string (road.name) + ": " + table[(size_t) index].id + " = " + bad.text);

                OrvantisProAudioProcessor processor;
                auto& parameter = *processor.getParameters()[index];
                parameter.setValueNotifyingHost (0.75f);
                const auto before = parameter.getValue();

                {
                    NonFiniteWatch watch (processor);
                    road.road (processor, index, bad);
                    EXPECT_EQ (watch.seen, 0);
                }

                EXPECT_EQ (parameter.getValue(), heldValue (bad.value, before));
                EXPECT_FALSE (stateHoldsNonFinite (processor));
                EXPECT_TRUE (engineValuesAreFinite (*processor.specVocoder));
            }
        }
    }
}

TEST (NonFiniteValues, AValueThatReachesTheEngineAnywayNeitherSticksNorGoesFullScale)
{
    // Past the parameters, straight into the engine: while the Shape target is not a number the
    // processed samples are NaN and the clip makes them silence; back to a number, the smoothed
    // amount restarts from it and the output is a fresh instance's again at once (the Shape curve
    // does not feed the rings).
    Session hit, fresh;
    hit.run (4096);
    fresh.run (4096);

    const auto peakBefore = hit.processor.peakLeft.load();
    hit.processor.specVocoder->shapeTarget = notANumber;
    hit.run (4096);
    fresh.run (4096);

    for (int c = 0; c < 2; ++c)
        for (size_t i = 4096; i < hit.output[c].size(); ++i)
            ASSERT_EQ (hit.output[c][i], 0.0f) << "channel " << c << " sample " << i;

    EXPECT_EQ (hit.processor.peakLeft.load(), peakBefore) << "silence raises no peak";
    EXPECT_EQ (hit.processor.clipLevel.load(), 0.0f);

    hit.processor.specVocoder->shapeTarget = 0.0f;
    hit.run (60000);
    fresh.run (60000);
    EXPECT_TRUE (std::isfinite (hit.processor.specVocoder->shapeSmoothed));

    for (auto* session : { &hit, &fresh })
        for (auto& channel : session->output)
            channel.erase (channel.begin(), channel.begin() + 8192);

    EXPECT_EQ (firstDifference (hit, fresh), -1) << "first differing sample after the NaN";
}

TEST (NonFiniteValues, BypassHandsBackExactlyWhatTheHostGave)
{
    OrvantisProAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    constexpr size_t n = 4096;   // the window at 48 kHz
    ASSERT_EQ (processor.getLatencySamples(), (int) n);

    const std::vector<float> values { notANumber, -notANumber, infinity, -infinity, -0.0f, 3.0f, std::numeric_limits<float>::denorm_min() };
    std::vector<float> left (n + 64, 0.25f), right (n + 64, -0.25f);
    std::copy (values.begin(), values.end(), left.begin() + 5);
    std::copy (values.begin(), values.end(), right.begin() + 20);

    const auto inLeft = left, inRight = right;
    float* channels[] = { left.data(), right.data() };
    juce::AudioBuffer<float> buffer (channels, 2, (int) left.size());
    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);

    EXPECT_EQ (0, std::memcmp (left.data() + n, inLeft.data(), sizeof (float) * 64));
    EXPECT_EQ (0, std::memcmp (right.data() + n, inRight.data(), sizeof (float) * 64));
}
