#include "FloatBits.h"
#include "LibrarySine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>

namespace
{
    const bool hasEightLanes = lanes::hasEight();

    using FourFloats = lanes::Four;
    using EightFloats = lanes::Eight;

    template <typename Float>
    [[gnu::always_inline]] inline void sineOf (const float* in, float* out)
    {
        Float x;
        std::memcpy (&x, in, sizeof (Float));
        const Float y = LibrarySine::sine (x);
        std::memcpy (out, &y, sizeof (Float));
    }

#if defined(__x86_64__)
    __attribute__ ((target ("avx2"))) void sineOfEight (const float* in, float* out)
    {
        sineOf<EightFloats> (in, out);
    }
#endif

    /** The sine of eight arguments four at a time and, where the processor has AVX2, eight at a time. */
    void sinesOf (const float* arguments, float* four, float* eight)
    {
        sineOf<FourFloats> (arguments, four);
        sineOf<FourFloats> (arguments + 4, four + 4);

#if defined(__x86_64__)
        if (hasEightLanes)
        {
            sineOfEight (arguments, eight);
            return;
        }
#endif

        std::copy (four, four + 8, eight);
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

// Every float from 0 to pi, four and eight at a time, with and without the flush-to-zero and
// denormals-are-zero modes the audio thread runs with. Below 2^-12 the library returns the
// argument, so those (nine in ten of all) are checked against the argument itself.
TEST (LibrarySine, EveryArgumentUpToPiMatchesTheLibraryBitForBit)
{
    constexpr uint32_t returnedAsIs = 0x39800000;

    for (const unsigned mode : { 0u, 0x8040u })
    {
        const unsigned threads = std::max (1u, std::min (8u, std::thread::hardware_concurrency()));
        const uint64_t end = (uint64_t) LibrarySine::largestArgumentBits + 1;
        std::atomic<uint64_t> mismatches { 0 };
        std::atomic<uint32_t> firstMismatch { 0xffffffffu };
        std::vector<std::thread> workers;

        for (unsigned t = 0; t < threads; ++t)
        {
            workers.emplace_back ([&, t] {
                const unsigned saved = _mm_getcsr();
                _mm_setcsr ((saved & ~0x8040u) | mode);
                uint64_t found = 0;
                float arguments[8], four[8], eight[8];

                for (uint64_t start = (uint64_t) t * 8; start < end; start += 8 * (uint64_t) threads)
                {
                    for (uint32_t j = 0; j < 8; ++j)
                        arguments[j] = floatbits::fromBits ((uint32_t) std::min (start + j, end - 1));

                    sinesOf (arguments, four, eight);

                    for (uint32_t j = 0; j < 8; ++j)
                    {
                        const uint32_t bits = floatbits::toBits (arguments[j]);
                        const uint32_t expected = bits < returnedAsIs ? bits : floatbits::toBits (std::sin (arguments[j]));

                        if (floatbits::toBits (four[j]) != expected || floatbits::toBits (eight[j]) != expected)
                        {
                            ++found;
                            uint32_t none = 0xffffffffu;
                            firstMismatch.compare_exchange_strong (none, bits);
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

// The library itself returns tiny arguments unchanged (a sample, denormals included).
TEST (LibrarySine, LibraryReturnsTinyArgumentsAsTheyAre)
{
    for (uint32_t bits = 0; bits < 0x39800000; bits += 4099)
        ASSERT_EQ (floatbits::toBits (std::sin (floatbits::fromBits (bits))), bits) << std::hex << bits;
}

// Arguments outside 0..pi take the library's own path, lane by lane, next to lanes inside it.
TEST (LibrarySine, ArgumentsOutsideTheRangeGoToTheLibrary)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float arguments[] { -0.0f, 1.0f, -1.0f, 0.5f,
                              std::numeric_limits<float>::quiet_NaN(), 2.0f, inf, -inf,
                              3.14159298f, 100.0f, 1.0e30f, -3.0f,
                              -1.0e-30f, 3.14159274f, std::numeric_limits<float>::denorm_min(), 1.0e-5f };

    for (size_t i = 0; i < 16; i += 8)
    {
        float four[8], eight[8];
        sinesOf (arguments + i, four, eight);

        for (size_t j = 0; j < 8; ++j)
        {
            const float expected = std::sin (arguments[i + j]);
            EXPECT_TRUE (sameBits (four[j], expected)) << arguments[i + j] << ": " << four[j];
            EXPECT_TRUE (sameBits (eight[j], expected)) << "eight at a time: " << arguments[i + j] << ": " << eight[j];
        }
    }
}
#endif
