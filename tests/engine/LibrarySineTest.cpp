#include "FloatBits.h"
#include "LibrarySine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#if defined (__SSE2__)
 #include <xmmintrin.h>

namespace
{
    std::vector<float> sine4Of (std::vector<float> arguments)
    {
        arguments.resize ((arguments.size() + 3) / 4 * 4, 1.0f);
        std::vector<float> results (arguments.size());

        for (size_t i = 0; i < arguments.size(); i += 4)
            _mm_storeu_ps (results.data() + i, LibrarySine::sine4 (_mm_loadu_ps (arguments.data() + i)));

        return results;
    }

    bool sameBits (float a, float b)
    {
        return floatbits::toBits (a) == floatbits::toBits (b) || (std::isnan (a) && std::isnan (b));
    }
}

// The fast path is only taken where the library agrees; on this platform it must.
TEST (LibrarySine, MatchesThisMachinesLibrary)
{
    EXPECT_TRUE (LibrarySine::matchesLibrary());
}

// Every float from 0 to pi, under the flush-to-zero mode the audio thread runs with and without it.
TEST (LibrarySine, EveryArgumentUpToPiMatchesTheLibraryBitForBit)
{
    for (const unsigned mode : { 0u, 0x8040u })
    {
        const unsigned threads = std::max (1u, std::min (8u, std::thread::hardware_concurrency()));
        const uint64_t end = (uint64_t) LibrarySine::largestArgumentBits + 1;
        std::atomic<uint64_t> mismatches { 0 };
        std::atomic<uint32_t> firstMismatch { 0xffffffffu };
        std::vector<std::thread> workers;

        for (unsigned t = 0; t < threads; ++t)
        {
            workers.emplace_back ([&, t]
            {
                const unsigned saved = _mm_getcsr();
                _mm_setcsr ((saved & ~0x8040u) | mode);
                uint64_t found = 0;
                alignas (16) float arguments[4], results[4];

                for (uint64_t start = (uint64_t) t * 4; start < end; start += 4 * (uint64_t) threads)
                {
                    for (uint32_t j = 0; j < 4; ++j)
                        arguments[j] = floatbits::fromBits ((uint32_t) std::min (start + j, end - 1));

                    _mm_store_ps (results, LibrarySine::sine4 (_mm_load_ps (arguments)));

                    for (uint32_t j = 0; j < 4; ++j)
                    {
                        if (floatbits::toBits (results[j]) != floatbits::toBits (std::sin (arguments[j])))
                        {
                            ++found;
                            uint32_t expected = 0xffffffffu;
                            firstMismatch.compare_exchange_strong (expected, floatbits::toBits (arguments[j]));
                        }
                    }
                }

                mismatches += found;
                _mm_setcsr (saved);
            });
        }

        for (auto& w : workers)
            w.join();

        EXPECT_EQ (mismatches.load(), 0u) << "MXCSR mode " << mode << ", first at bits " << std::hex << firstMismatch.load();
    }
}

// Arguments outside 0..pi take the library's own path, lane by lane, next to lanes inside it.
TEST (LibrarySine, ArgumentsOutsideTheRangeGoToTheLibrary)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> arguments { -0.0f, 1.0f, -1.0f, 0.5f,
                                         std::numeric_limits<float>::quiet_NaN(), 2.0f, inf, -inf,
                                         3.14159298f, 100.0f, 1.0e30f, -3.0f,
                                         -1.0e-30f, 3.14159274f, std::numeric_limits<float>::denorm_min(), 1.0e-5f };
    const auto results = sine4Of (arguments);

    for (size_t i = 0; i < arguments.size(); ++i)
        EXPECT_TRUE (sameBits (results[i], std::sin (arguments[i]))) << arguments[i] << ": " << results[i];
}
#endif
