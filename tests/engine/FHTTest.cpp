#include "MyFHT2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
    std::vector<float> randomBlock (int n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> block (static_cast<size_t> (n));

        for (auto& x : block)
            x = dist (rng);

        return block;
    }

    // Direct O(N^2) Hartley sum in double precision.
    std::vector<double> directHartley (const std::vector<float>& x)
    {
        const int n = static_cast<int> (x.size());
        const double twoPi = 6.283185307179586476925286766559;
        std::vector<double> cas (static_cast<size_t> (n));

        for (int j = 0; j < n; ++j)
            cas[(size_t) j] = std::cos (twoPi * j / n) + std::sin (twoPi * j / n);

        std::vector<double> h (static_cast<size_t> (n));

        for (int k = 0; k < n; ++k)
        {
            double sum = 0.0;

            for (int j = 0; j < n; ++j)
                sum += static_cast<double> (x[(size_t) j]) * cas[(size_t) ((j * k) & (n - 1))];

            h[(size_t) k] = sum;
        }

        return h;
    }

    // max |a - b| / max |b|; infinite if any result is not finite.
    double relativeError (const std::vector<float>& actual, const std::vector<double>& expected)
    {
        double maxErr = 0.0, maxRef = 0.0;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            if (! std::isfinite (actual[i]))
                return std::numeric_limits<double>::infinity();

            maxErr = std::max (maxErr, std::abs (static_cast<double> (actual[i]) - expected[i]));
            maxRef = std::max (maxRef, std::abs (expected[i]));
        }

        return maxErr / maxRef;
    }

    int reverseBits (int value, int bits)
    {
        int r = 0;

        for (int b = 0; b < bits; ++b)
            r |= ((value >> b) & 1) << (bits - 1 - b);

        return r;
    }

    int log2Of (int n)
    {
        int bits = 0;

        while ((1 << bits) < n)
            ++bits;

        return bits;
    }

    const int allSizes[] = { 4, 8, 16, 32, 64, 128, 2048, 4096, 8192 };
}   // namespace

// Measured max |error| / max |value| against the double-precision sum with
// uniform input in [-1, 1], worst over many seeds: 0.9e-7 (N = 4) to 1.9e-7
// (N = 8192). The 1e-6 bound leaves headroom; a wrong rotation or index
// shows up at 1e-3 or worse.
TEST (FHTTest, MatchesDirectHartleySum)
{
    for (int n : allSizes)
    {
        SCOPED_TRACE (n);
        juceFHT<float> fht (n);
        auto data = randomBlock (n, 1234u + (unsigned) n);
        const auto expected = directHartley (data);

        fht.FHT (data.data());
        EXPECT_LT (relativeError (data, expected), 1.0e-6);
    }
}

// Measured max |FHT (FHT (x)) - N x| / max |N x|, worst over many seeds:
// 1.1e-7 (N = 4) to 6.0e-7 (N = 8192).
TEST (FHTTest, TransformingTwiceGivesNTimesInput)
{
    for (int n : allSizes)
    {
        SCOPED_TRACE (n);
        juceFHT<float> fht (n);
        const auto input = randomBlock (n, 99u + (unsigned) n);
        auto data = input;

        fht.FHT (data.data());
        fht.FHT (data.data());

        std::vector<double> expected (input.size());

        for (size_t i = 0; i < input.size(); ++i)
            expected[i] = (double) n * input[i];

        EXPECT_LT (relativeError (data, expected), 2.0e-6);
    }
}

// Both inputs only ever meet additions of exact values and rotations of zeros,
// so the results are exact.
TEST (FHTTest, ImpulseAndConstantAreExact)
{
    for (int n : allSizes)
    {
        SCOPED_TRACE (n);
        juceFHT<float> fht (n);

        std::vector<float> impulse ((size_t) n, 0.0f);
        impulse[0] = 1.0f;
        fht.FHT (impulse.data());

        for (int k = 0; k < n; ++k)
            ASSERT_EQ (impulse[(size_t) k], 1.0f) << "k = " << k;

        std::vector<float> ones ((size_t) n, 1.0f);
        fht.FHT (ones.data());

        ASSERT_EQ (ones[0], (float) n);

        for (int k = 1; k < n; ++k)
            ASSERT_EQ (ones[(size_t) k], 0.0f) << "k = " << k;
    }
}

// For N = 4 and 8 the transform is the bit reversal and the first stage alone:
// with the (always filled) rotation table poisoned it must still be correct.
TEST (FHTTest, SmallestSizesDoNotReadRotationTable)
{
    for (int n : { 4, 8 })
    {
        SCOPED_TRACE (n);
        juceFHT<float> fht (n);
        ASSERT_EQ (fht.numTrigEntries(), n == 4 ? 1 : 3);
        std::fill (fht.trigTable, fht.trigTable + 6 * fht.numTrigEntries(),
                   std::numeric_limits<float>::quiet_NaN());

        auto data = randomBlock (n, 7u);
        const auto expected = directHartley (data);
        fht.FHT (data.data());
        EXPECT_LT (relativeError (data, expected), 1.0e-6);
    }
}

TEST (FHTTest, FieldsAndTableSizes)
{
    struct Case
    {
        int n, oddPower, entries, pairs;
    };
    const Case cases[] = { { 2048, 1, 336, 992 }, { 4096, 0, 677, 2016 }, { 8192, 1, 1359, 4032 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.n);
        const juceFHT<float> fht (c.n);

        EXPECT_EQ (fht.fhtSize, c.n);
        EXPECT_EQ (fht.halfSize, c.n / 2);
        EXPECT_EQ (fht.oddPower, c.oddPower);
        EXPECT_EQ (fht.numTrigEntries(), c.entries);
        EXPECT_EQ (fht.numSwapPairs, c.pairs);
        EXPECT_EQ (fht.trigTable, fht.trigStorage.get());
        EXPECT_EQ (fht.swapPairs, fht.pairStorage.get());

        uint32_t bits;
        std::memcpy (&bits, &fht.sqrtTwo, sizeof (bits));
        EXPECT_EQ (bits, 0x3FB504F3u);
    }
}

// Rotation entries follow the stage order of the transform, never rewound,
// and the entry after the last filled one is untouched.
TEST (FHTTest, RotationTableLayout)
{
    const double pi = 3.14159265358979323846;

    for (int n : { 16, 2048, 4096, 8192 })
    {
        SCOPED_TRACE (n);
        const juceFHT<float> fht (n);
        const float* entry = fht.trigTable;

        for (int k1 = 4 << fht.oddPower;; k1 <<= 2)
        {
            for (int i = 1; i < k1 / 2; ++i)
            {
                const double t = pi * i / (2.0 * k1);

                for (int m = 1; m <= 3; ++m)
                {
                    ASSERT_NEAR (entry[2 * m - 2], std::cos (m * t), 1.0e-6) << "k1 " << k1 << " i " << i;
                    ASSERT_NEAR (entry[2 * m - 1], std::sin (m * t), 1.0e-6) << "k1 " << k1 << " i " << i;
                }

                entry += 6;
            }

            if (4 * k1 >= n)
                break;
        }

        EXPECT_EQ (entry - fht.trigTable, 6 * fht.numTrigEntries());

        for (int j = 0; j < 6; ++j)
            EXPECT_EQ (entry[j], 0.0f);
    }
}

// Every pair is (a, reverse (a)) with a > reverse (a), in increasing order of a,
// and every index that is not its own reverse appears exactly once.
TEST (FHTTest, SwapPairsPerformBitReversal)
{
    for (int n : allSizes)
    {
        SCOPED_TRACE (n);
        const juceFHT<float> fht (n);
        const int bits = log2Of (n);
        std::vector<int> seen ((size_t) n, 0);
        int previous = 0;

        for (int p = 0; p < fht.numSwapPairs; ++p)
        {
            const int a = fht.swapPairs[2 * p];
            const int b = fht.swapPairs[2 * p + 1];
            ASSERT_GT (a, previous);
            ASSERT_GT (a, b);
            ASSERT_EQ (b, reverseBits (a, bits));
            previous = a;
            ++seen[(size_t) a];
            ++seen[(size_t) b];
        }

        for (int i = 0; i < n; ++i)
            ASSERT_EQ (seen[(size_t) i], reverseBits (i, bits) == i ? 0 : 1) << "i = " << i;
    }
}
