// The equaliser curve as the processor builds it from its point parameters.

#include "EqualiserWriters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    std::vector<float> gainTable (OrvantisProAudioProcessor& processor)
    {
        auto& engine = *processor.specVocoder;
        return { engine.eqGainTable, engine.eqGainTable + engine.numBins };
    }

    /** Makes every point but the first n wait outside the curve, as the defaults do. */
    void usePoints (OrvantisProAudioProcessor& processor, std::initializer_list<juce::Point<float>> points)
    {
        int i = 0;
        for (const auto& p : points)
            processor.setEQPoint (i++, p);

        processor.setNamedParameter ("numEQ", (float) points.size());
    }
}

TEST (Equaliser, DefaultCurveIsFlatAtEveryDepthAndRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        OrvantisProAudioProcessor processor;
        processor.prepareToPlay (rate, 512);

        for (const auto depth : { 0.0f, 0.45454547f, 1.0f })
        {
            processor.setNamedParameter ("parEQGain", depth);
            for (const auto g : gainTable (processor))
                ASSERT_EQ (g, 1.0f) << rate << " depth " << depth;

            // What the audio thread reads is the same table.
            const auto* published = processor.specVocoder->publishedGainTable();
            for (int k = 0; k < processor.specVocoder->numBins; ++k)
                ASSERT_EQ (published[k], 1.0f);
        }
    }
}

TEST (Equaliser, PointsSetTheGainWithinTheDepth)
{
    OrvantisProAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    const auto db = [] (float g) { return 20.0f * std::log10 (g); };

    // A boost at the left, a cut at the right, the depth 24 dB: the spline overshoot is clamped.
    processor.setNamedParameter ("parEQGain", 1.0f);
    usePoints (processor, { { 0.0f, 0.0f }, { 1.0f, 1.0f } });
    const auto table = gainTable (processor);
    EXPECT_NEAR (db (table.front()), 24.0f, 1.0e-3f);
    EXPECT_NEAR (db (table.back()), -24.0f, 0.05f);

    for (const auto g : table)
    {
        ASSERT_LE (db (g), 24.0f + 1.0e-3f);
        ASSERT_GE (db (g), -24.0f - 1.0e-3f);
    }

    // Moving only an x coordinate rebuilds the table.
    usePoints (processor, { { 0.0f, 0.5f }, { 0.5f, 0.0f }, { 1.0f, 0.5f } });
    const auto before = gainTable (processor);
    processor.setEQPoint (1, { 0.25f, 0.0f });
    EXPECT_NE (gainTable (processor), before);
}

TEST (Equaliser, FewerThanTwoPointsWriteNothing)
{
    OrvantisProAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    usePoints (processor, { { 0.0f, 0.0f }, { 1.0f, 0.0f } });
    const auto boosted = gainTable (processor);
    ASSERT_GT (boosted[10], 1.0f);

    for (const auto count : { 1.0f, 0.0f })
    {
        processor.setNamedParameter ("numEQ", count);
        processor.setEQPoint (0, { 0.0f, 1.0f });
        EXPECT_EQ (gainTable (processor), boosted) << count;

        // Also across a preparation at the same window size.
        processor.prepareToPlay (44100.0, 512);
        EXPECT_EQ (gainTable (processor), boosted) << count;
    }

    // 2.9 points are two points.
    processor.setEQPoint (0, { 0.0f, 1.0f });
    processor.setEQPoint (1, { 1.0f, 1.0f });
    processor.setEQPoint (2, { 0.5f, 0.0f });
    processor.setNamedParameter ("numEQ", 2.9f);
    const auto cut = gainTable (processor);
    EXPECT_LT (cut[500], 1.0f);
    EXPECT_NEAR (cut[500], cut[10], 1.0e-6f);
}

TEST (Equaliser, GrownTablesAreUnityWhereTheCurveDoesNotReach)
{
    // A curve that ends before x = 1 leaves the tail of the table as it was. Entries that a larger
    // window adds are unity, so no bin is silenced at the higher rates.
    OrvantisProAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    usePoints (processor, { { 0.0f, 0.5f }, { 0.4f, 0.5f } });
    processor.prepareToPlay (96000.0, 512);

    const auto table = gainTable (processor);
    ASSERT_EQ (table.size(), 4096u);
    for (const auto g : table)
        ASSERT_EQ (g, 1.0f);
}

TEST (Equaliser, PointAccessors)
{
    OrvantisProAudioProcessor processor;
    EXPECT_EQ (processor.getEQPoint (0), juce::Point<float> (0.0f, 0.5f));
    EXPECT_EQ (processor.getEQPoint (7), juce::Point<float> (1.0f, 1.0f));
    EXPECT_EQ (processor.getEQPoint (16), juce::Point<float> (0.0f, 0.0f));
    EXPECT_EQ (processor.getEQPoint (-1), juce::Point<float> (0.0f, 0.0f));

    processor.setEQPoint (5, { 0.25f, 0.75f });
    EXPECT_EQ (processor.getEQPoint (5), juce::Point<float> (0.25f, 0.75f));
    EXPECT_EQ (processor.getNamedParameter ("eqX5"), 0.25f);

    processor.setEQPoint (16, { 0.5f, 0.5f });   // no such point: nothing happens
    processor.setEQPoint (6, { 2.0f, -1.0f });   // the parameters hold their range
    EXPECT_EQ (processor.getEQPoint (6), juce::Point<float> (1.0f, 0.0f));
}

namespace
{
    using equaliserwriters::parametersWithTwoWriters;
    using equaliserwriters::PreparedProcessor;
    using equaliserwriters::tableMismatch;
    using equaliserwriters::useFourPointsThreeActive;
}

TEST (Equaliser, AWriteTheValueTreeStateDoesNotAnnounceStillReachesTheTables)
{
    // Writer A announces a; writer B stores b, and a rebuild reads it before B announces; A writes
    // a again, which the value tree state drops as the value it announced last; B's late
    // announcement then reads a and is dropped too. The tables must end built from a.
    for (const auto& c : parametersWithTwoWriters)
    {
        SCOPED_TRACE (c.id);
        PreparedProcessor prepared;
        auto& processor = prepared.processor;

        auto* parameter = processor.valueTreeState.getParameter (c.id);
        parameter->setValueNotifyingHost (c.a);                                          // A
        parameter->setValue (c.b);                                                       // B stores
        processor.valueTreeState.getParameter ("eqY0")->setValueNotifyingHost (0.45f);   // a rebuild reads b
        parameter->setValueNotifyingHost (c.a);                                          // A again
        parameter->sendValueChangedMessageToListeners (c.b);                             // B announces, late

        ASSERT_EQ (parameter->getValue(), c.a);
        EXPECT_EQ (tableMismatch (processor), "");
    }
}

TEST (Equaliser, TwoThreadsWritingOneParameterLeaveTheTablesOfItsFinalValue)
{
    // Many rounds of two host threads writing one parameter at once; after each, whichever value
    // won, the tables are built from it.
    for (const auto& c : parametersWithTwoWriters)
    {
        SCOPED_TRACE (c.id);
        PreparedProcessor prepared;
        EXPECT_EQ (equaliserwriters::staleRounds (prepared.processor, c.id, c.a, c.b, 1000), 0);
    }
}

TEST (Equaliser, RepeatedWritesOfTheSameValuesBuildAndPublishNothing)
{
    // The tables are rebuilt only when what they are built from changed: rewriting every value as
    // it is (a restore of the same state, a host that automates a still curve) neither builds nor
    // publishes. A marker in the working table shows both: a build overwrites it, a publication
    // hands it to the audio thread.
    PreparedProcessor prepared;
    auto& processor = prepared.processor;
    auto& engine = *processor.specVocoder;
    std::fill (engine.eqGainTable, engine.eqGainTable + engine.numBins, -1.0f);

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getValue());

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    processor.setEQPoint (3, { 0.8f, 0.8f });   // a point outside the curve

    EXPECT_EQ (engine.eqGainTable[0], -1.0f);
    EXPECT_EQ (tableMismatch (processor), "");

    // A change of any input does rebuild.
    processor.setEQPoint (1, { 0.5f, 0.3f });
    EXPECT_NE (engine.eqGainTable[0], -1.0f);
    EXPECT_EQ (tableMismatch (processor), "");
}

TEST (Equaliser, EveryPreparationRebuildsForItsSizeAndBinWidth)
{
    // The same points across preparations: another window size; the same window size at another
    // rate (other bin widths); fewer than two points while the tables are resized, then the same
    // curve back.
    PreparedProcessor prepared;
    auto& processor = prepared.processor;

    const auto prepareAt = [&] (double rate) { processor.prepareToPlay (rate, 512); };

    const struct
    {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        { "another window size", [&] { prepareAt (96000.0); } },
        { "back", [&] { prepareAt (44100.0); } },
        { "the same window at 32 kHz", [&] { prepareAt (32000.0); } },
        { "the same rate again", [&] { prepareAt (32000.0); } },
        { "one point across larger and smaller windows",
          [&] {
              processor.setNamedParameter ("numEQ", 1.0f);
              prepareAt (96000.0);
              prepareAt (44100.0);
              prepareAt (96000.0);
              processor.setNamedParameter ("numEQ", 3.0f);
          } },
    };

    for (const auto& step : steps)
    {
        step.change();
        EXPECT_EQ (tableMismatch (processor), "") << step.name;
    }
}
