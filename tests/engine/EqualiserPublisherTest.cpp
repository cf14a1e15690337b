#include "EqualiserPublisher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    constexpr int bins = 64;

    /** Tables whose every gain is `value`, with bin k at position k (its factor is then the gain). */
    struct FlatTables
    {
        explicit FlatTables (float value)
            : gain ((size_t) bins, value), position ((size_t) bins)
        {
            for (int k = 0; k < bins; ++k)
                position[(size_t) k] = (float) k;
        }

        std::vector<float> gain, position;
    };

    /** The front slot's value, or -1 if its entries disagree (a table torn by a concurrent build). */
    float frontValue (const EqualiserPublisher& publisher)
    {
        const float value = publisher.gainTable()[0];

        for (int k = 0; k < bins; ++k)
            if (publisher.gainTable()[k] != value || publisher.factor()[k] != value)
                return -1.0f;

        return value;
    }
}

TEST (EqualiserPublisher, FactorsInterpolateTheGainTableAtEachBinsPosition)
{
    EqualiserPublisher publisher (bins);
    std::vector<float> gain ((size_t) bins), position ((size_t) bins);

    for (int k = 0; k < bins; ++k)
    {
        gain[(size_t) k] = (float) (2 * k);
        position[(size_t) k] = (float) k * 0.5f;
    }

    position[1] = 1.0e9f;   // a faulty position stays within the table
    position[2] = -5.0f;

    publisher.request ([&] { publisher.publish (gain.data(), position.data(), bins); });
    EXPECT_EQ (publisher.factor()[4], 0.0f) << "nothing reaches the audio thread before it acquires";

    publisher.acquire();
    EXPECT_EQ (publisher.factor()[4], 4.0f);   // position 2
    EXPECT_EQ (publisher.factor()[5], 5.0f);   // position 2.5: halfway between 4 and 6
    EXPECT_EQ (publisher.factor()[1], gain[bins - 1]);
    EXPECT_EQ (publisher.binPosition()[7], 3.5f);
}

TEST (EqualiserPublisher, ARequestWhileBuildersAreHeldIsReportedAndNotBuilt)
{
    EqualiserPublisher publisher (bins);
    const FlatTables first (1.0f);
    publisher.publishEverywhere (first.gain.data(), first.position.data(), bins);

    publisher.holdBuilders();
    const auto seen = publisher.requestCount();
    bool built = false;
    publisher.request ([&] { built = true; });
    EXPECT_FALSE (built) << "a request never waits for the holder";
    EXPECT_TRUE (publisher.releaseBuilders (seen));

    publisher.holdBuilders();
    EXPECT_FALSE (publisher.releaseBuilders (publisher.requestCount()));
    EXPECT_EQ (frontValue (publisher), 1.0f);
}

// Builders on two threads against the audio thread: every table the audio thread takes is whole,
// the published values never go back, and the last request's build is the one that stays. Run
// under ThreadSanitizer by the sanitizer tests.
TEST (EqualiserPublisher, ConcurrentBuildersHandWholeTablesInOrder)
{
    EqualiserPublisher publisher (bins);
    const FlatTables initial (0.0f);
    publisher.publishEverywhere (initial.gain.data(), initial.position.data(), bins);

    constexpr int requestsPerBuilder = 2000;
    std::atomic<int> latest { 0 };
    std::atomic<int> buildersRunning { 2 };

    const auto builder = [&] {
        for (int i = 0; i < requestsPerBuilder; ++i)
        {
            latest.fetch_add (1);
            publisher.request ([&] {
                const FlatTables tables ((float) latest.load());
                publisher.publish (tables.gain.data(), tables.position.data(), bins);
            });
        }

        buildersRunning.fetch_sub (1);
    };

    std::thread first (builder), second (builder);
    float previous = 0.0f;
    bool wholeAndInOrder = true;

    while (buildersRunning.load() > 0)
    {
        publisher.acquire();
        const float value = frontValue (publisher);
        wholeAndInOrder = wholeAndInOrder && value >= previous;
        previous = value;
    }

    first.join();
    second.join();
    publisher.acquire();

    EXPECT_TRUE (wholeAndInOrder);
    EXPECT_EQ (frontValue (publisher), (float) (2 * requestsPerBuilder));
}
