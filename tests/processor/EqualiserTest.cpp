// The equaliser curve as the processor builds it from its point parameters.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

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
