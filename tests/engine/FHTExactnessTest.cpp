// The optimised juceFHT against the straightforward ReferenceFHT: every output bit must agree, on
// each code path the processor can take (AVX2 when present, and SSE2), at every size up to 8192.

#include "FloatBits.h"
#include "MyFHT2.h"
#include "ReferenceFHT.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace
{
    using floatbits::fromBits;
    using floatbits::toBits;

    std::vector<int> allSizes()
    {
        std::vector<int> sizes;

        for (int n = 4; n <= 8192; n *= 2)
            sizes.push_back (n);

        return sizes;
    }

    struct Path
    {
        const char* name;
        bool avx2;
    };

    // The AVX2 path only where the processor has it; the SSE2 path always.
    std::vector<Path> pathsToTest()
    {
        std::vector<Path> paths;

#if defined(__x86_64__) || defined(__i386__)
        if (__builtin_cpu_supports ("avx2"))
            paths.push_back ({ "avx2", true });
#endif

        paths.push_back ({ "sse2", false });
        return paths;
    }

    using Sampler = std::function<float (std::mt19937&)>;

    std::vector<float> block (int n, unsigned seed, const Sampler& sample)
    {
        std::mt19937 rng (seed);
        std::vector<float> x ((size_t) n);

        for (auto& v : x)
            v = sample (rng);

        return x;
    }

    float uniform (std::mt19937& rng, float scale)
    {
        return std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng) * scale;
    }

    float randomDenormal (std::mt19937& rng)
    {
        return fromBits ((uint32_t) rng() & 0x807FFFFFu);
    }

    std::vector<float> referenceResult (std::vector<float> x)
    {
        const ReferenceFHT<float> reference ((int) x.size());
        reference.FHT (x.data());
        return x;
    }

    /** Runs the optimised transform on x placed `offset` floats into a buffer with guard zones on
        both sides, checks the guards are untouched and returns the result. */
    std::vector<float> optimisedResult (const std::vector<float>& x, const Path& path, int offset = 0)
    {
        const int n = (int) x.size();
        juceFHT<float> fht (n);

        if (! path.avx2)
            fht.useAvx2 = false;

        constexpr int guard = 64;
        const float sentinel = fromBits (0x7FA5A5A5u);
        std::vector<float> buffer ((size_t) (n + 2 * guard + offset), sentinel);
        float* data = buffer.data() + guard + offset;
        std::copy (x.begin(), x.end(), data);

        fht.FHT (data);

        for (size_t i = 0; i < buffer.size(); ++i)
        {
            if (buffer.data() + i < data || buffer.data() + i >= data + n)
            {
                EXPECT_EQ (toBits (buffer[i]), toBits (sentinel)) << "wrote outside the block at " << (int) (buffer.data() + i - data);
            }
        }

        return { data, data + n };
    }

    ::testing::AssertionResult sameBits (const std::vector<float>& actual, const std::vector<float>& expected)
    {
        if (std::memcmp (actual.data(), expected.data(), expected.size() * sizeof (float)) == 0)
            return ::testing::AssertionSuccess();

        for (size_t i = 0; i < expected.size(); ++i)
        {
            if (toBits (actual[i]) != toBits (expected[i]))
            {
                return ::testing::AssertionFailure() << "first difference at index " << i << ": 0x" << std::hex
                                                     << toBits (actual[i]) << " instead of 0x" << toBits (expected[i]);
            }
        }

        return ::testing::AssertionFailure();
    }

    struct Pattern
    {
        const char* name;
        Sampler sample;
    };

    // Inputs at the edges of the float range. Each keeps to at most one NaN payload in flight: an
    // input NaN alone, or only the default NaN that inf - inf produces.
    const std::vector<Pattern>& extremePatterns()
    {
        static const std::vector<Pattern> patterns {
            { "denormals", [] (std::mt19937& rng) { return randomDenormal (rng); } },
            { "denormals among small normals",
              [] (std::mt19937& rng) { return rng() % 2 != 0 ? randomDenormal (rng) : uniform (rng, 1.0e-36f); } },
            { "huge values that overflow", [] (std::mt19937& rng) { return uniform (rng, FLT_MAX); } },
            { "infinities among ones",
              [] (std::mt19937& rng) { return rng() % 5 == 0 ? (rng() % 2 != 0 ? INFINITY : -INFINITY) : 1.0f; } },
            { "signed zeros", [] (std::mt19937& rng) { return rng() % 2 != 0 ? 0.0f : -0.0f; } },
            { "one quiet NaN payload",
              [] (std::mt19937& rng) { return rng() % 97 == 0 ? fromBits (0x7FC12345u) : uniform (rng, 1.0f); } },
            { "one negative signalling NaN payload",
              [] (std::mt19937& rng) { return rng() % 97 == 0 ? fromBits (0xFF812345u) : uniform (rng, 1.0f); } },
            { "all NaN, one payload", [] (std::mt19937&) { return fromBits (0x7FC00ABCu); } },
        };

        return patterns;
    }
}   // namespace

// Without the fast path at the engine's sizes the other tests would compare the reference with itself.
TEST (FHTExactnessTest, EngineSizesTakeTheFastPath)
{
#if defined(__x86_64__)
    for (int n : { 2048, 4096, 8192 })
    {
        SCOPED_TRACE (n);
        const juceFHT<float> fht (n);
        EXPECT_NE (fht.tileBits, 0);
        EXPECT_EQ (fht.useAvx2, __builtin_cpu_supports ("avx2") != 0);
    }
#else
    GTEST_SKIP() << "no vector path on this architecture";
#endif
}

TEST (FHTExactnessTest, RandomBlocksMatchReferenceBitForBit)
{
    const float scales[] = { 1.0f, 3.0e-33f, 7.0e25f };

    for (const auto& path : pathsToTest())
    {
        for (int n : allSizes())
        {
            for (unsigned seed = 1; seed <= 3; ++seed)
            {
                const float scale = scales[seed - 1];
                SCOPED_TRACE (std::string (path.name) + " n = " + std::to_string (n) + " seed " + std::to_string (seed));
                const auto input = block (n, seed * 7919u + (unsigned) n, [scale] (std::mt19937& rng) { return uniform (rng, scale); });

                EXPECT_TRUE (sameBits (optimisedResult (input, path), referenceResult (input)));
            }
        }
    }
}

TEST (FHTExactnessTest, ExtremeValuesMatchReferenceBitForBit)
{
    for (const auto& path : pathsToTest())
    {
        for (const auto& pattern : extremePatterns())
        {
            for (int n : allSizes())
            {
                SCOPED_TRACE (std::string (path.name) + ", " + pattern.name + ", n = " + std::to_string (n));
                const auto input = block (n, 4242u + (unsigned) n, pattern.sample);

                EXPECT_TRUE (sameBits (optimisedResult (input, path), referenceResult (input)));
            }
        }
    }
}

// When two different NaNs meet in one addition, the processor keeps the payload of the first
// operand, and which operand comes first is the compiler's choice even in the reference (the
// operations are commutative). So here only the NaN payloads may differ; every other bit, and
// where the NaNs are, must not.
TEST (FHTExactnessTest, DifferentNaNPayloadsAgreeExceptInPayload)
{
    const Sampler manyPayloads = [] (std::mt19937& rng) {
        const auto kind = rng() % 40;

        if (kind == 0)
            return fromBits (0x7F800001u | ((uint32_t) rng() & 0x803FFFFFu));   // any sign, quiet or signalling

        if (kind == 1)
            return rng() % 2 != 0 ? INFINITY : -INFINITY;

        return uniform (rng, 1000.0f);
    };

    for (const auto& path : pathsToTest())
    {
        for (int n : allSizes())
        {
            SCOPED_TRACE (std::string (path.name) + " n = " + std::to_string (n));
            const auto input = block (n, 31u + (unsigned) n, manyPayloads);
            const auto actual = optimisedResult (input, path);
            const auto expected = referenceResult (input);

            for (size_t i = 0; i < expected.size(); ++i)
            {
                if (std::isnan (expected[i]))
                    ASSERT_TRUE (std::isnan (actual[i])) << "index " << i;
                else
                    ASSERT_EQ (toBits (actual[i]), toBits (expected[i])) << "index " << i;
            }
        }
    }
}

// The engine's host callback runs with denormals flushed; the engine's frames need not be aligned.
TEST (FHTExactnessTest, FlushedDenormalsAndUnalignedBlocksMatchReference)
{
    for (const auto& path : pathsToTest())
    {
        for (int n : { 256, 1024, 2048, 4096, 8192 })
        {
            SCOPED_TRACE (std::string (path.name) + " n = " + std::to_string (n));

            for (int offset = 1; offset < 8; offset += 3)
            {
                const auto input = block (n, 5u + (unsigned) offset, [] (std::mt19937& rng) { return uniform (rng, 1.0f); });
                EXPECT_TRUE (sameBits (optimisedResult (input, path, offset), referenceResult (input))) << "offset " << offset;
            }

#if defined(__x86_64__) || defined(__i386__)
            const auto input = block (n, 77u, [] (std::mt19937& rng) { return rng() % 2 != 0 ? randomDenormal (rng) : uniform (rng, 1.0e-37f); });
            const unsigned savedMode = _mm_getcsr();
            _mm_setcsr (savedMode | 0x8040u);   // flush to zero, denormals are zero
            const auto actual = optimisedResult (input, path);
            const auto expected = referenceResult (input);
            _mm_setcsr (savedMode);

            EXPECT_TRUE (sameBits (actual, expected)) << "flushing denormals";
#endif
        }
    }
}
