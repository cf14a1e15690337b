#pragma once

// The straightforward fast Hartley transform, kept unchanged as the reference that the optimised
// juceFHT must match bit for bit (tests) and as the "before" in the benchmark.

#include <cassert>
#include <cmath>
#include <cstdint>
#include <memory>

/*  In-place fast Hartley transform of a real block of N samples, N a power of
    two from 4 to 32768 (the bit-reversal indices are 16-bit).

        H[k] = sum over n of x[n] * (cos (2 pi n k / N) + sin (2 pi n k / N))

    Radix-4 decimation in time: a bit-reversal pass driven by a precomputed list
    of swaps, a radix-4 (even log2 N) or radix-8 (odd log2 N) first stage, then
    radix-4 stages whose rotations come from a precomputed table. No scaling is
    applied, so transforming twice gives N times the input.

    The arithmetic order below is deliberate: results are reproducible bit for
    bit, and juceFHT reproduces them exactly.

    Threads: built on the thread that initialises the engine, then only used by
    the audio thread; FHT() allocates nothing and computes no trigonometry.
*/
template <typename FloatType>
class ReferenceFHT
{
public:
    /** Builds the rotation table and the bit-reversal list for size N.
        Throws std::bad_alloc if the tables cannot be allocated. */
    explicit ReferenceFHT (int N)
    {
        assert (N >= 4 && N <= 32768 && (N & (N - 1)) == 0);

        fhtSize = N;
        halfSize = N >> 1;
        sqrtTwo = FloatType (1.41421354f);

        int bits = 0;
        while ((1 << bits) < N)
            ++bits;

        oddPower = bits & 1;

        buildTrigTable();
        buildSwapPairs();
    }

    /** Number of filled six-float entries in trigTable. */
    int numTrigEntries() const noexcept
    {
        int count = 0;

        for (int k1 = 4 << oddPower;; k1 <<= 2)
        {
            count += (k1 >> 1) - 1;

            if (4 * k1 >= fhtSize)
                break;
        }

        return count;
    }

    /** Transforms data[0] .. data[fhtSize - 1] in place. */
    void FHT (FloatType* data) const noexcept
    {
        const int n = fhtSize;

        // Bit reversal; the list is never empty for N >= 4.
        {
            const int16_t* pair = swapPairs;
            int remaining = numSwapPairs;

            do
            {
                const int a = pair[0];
                const int b = pair[1];
                const FloatType tmp = data[a];
                data[a] = data[b];
                data[b] = tmp;
                pair += 2;
            } while (--remaining > 0);
        }

        // First stage: length-4 transforms for an even power, length-8 for an odd one.
        if (oddPower == 0)
        {
            for (int i = 0; i < n; i += 4)
            {
                FloatType* x = data + i;
                const FloatType s01 = x[0] + x[1];
                const FloatType d01 = x[0] - x[1];
                const FloatType s23 = x[2] + x[3];
                const FloatType d23 = x[2] - x[3];

                x[0] = s01 + s23;
                x[1] = d01 + d23;
                x[2] = s01 - s23;
                x[3] = d01 - d23;
            }
        }
        else
        {
            for (int i = 0; i < n; i += 8)
            {
                FloatType* x = data + i;
                const FloatType s0 = x[0] + x[1], c0 = x[0] - x[1];
                const FloatType s1 = x[2] + x[3], c1 = x[2] - x[3];
                const FloatType s2 = x[4] + x[5], c2 = x[4] - x[5];
                const FloatType s3 = x[6] + x[7], c3 = x[6] - x[7];

                const FloatType f0 = s0 + s1;
                const FloatType f1 = s0 - s1;
                const FloatType f2 = s2 + s3;
                const FloatType f3 = s2 - s3;
                const FloatType g0 = c0 + c1;
                const FloatType g1 = c0 - c1;
                const FloatType g2 = sqrtTwo * c2;
                const FloatType g3 = sqrtTwo * c3;

                x[0] = f0 + f2;
                x[4] = f0 - f2;
                x[2] = f1 + f3;
                x[6] = f1 - f3;
                x[1] = g0 + g2;
                x[5] = g0 - g2;
                x[3] = g1 + g3;
                x[7] = g1 - g3;
            }
        }

        if ((4 << oddPower) >= n)
            return;

        // Radix-4 stages; the rotation table is read as one running sequence.
        const FloatType* trig = trigTable;
        int c = oddPower;
        int k4;

        do
        {
            c += 2;
            const int k1 = 1 << c;
            const int k2 = k1 << 1;
            const int k3 = k2 + k1;
            k4 = k2 << 1;
            const int kx = k1 >> 1;

            for (int b = 0; b < n; b += k4)
            {
                FloatType* f = data + b;
                const FloatType f0 = f[0] + f[k1];
                const FloatType f1 = f[0] - f[k1];
                const FloatType f2 = f[k2] + f[k3];
                const FloatType f3 = f[k2] - f[k3];
                f[0] = f0 + f2;
                f[k2] = f0 - f2;
                f[k1] = f1 + f3;
                f[k3] = f1 - f3;

                FloatType* g = data + b + kx;
                const FloatType g0 = g[0] + g[k1];
                const FloatType g1 = g[0] - g[k1];
                const FloatType g2 = sqrtTwo * g[k2];
                const FloatType g3 = sqrtTwo * g[k3];
                g[0] = g0 + g2;
                g[k2] = g0 - g2;
                g[k1] = g1 + g3;
                g[k3] = g1 - g3;
            }

            for (int i = 1; i < kx; ++i)
            {
                const FloatType c1 = trig[0], s1 = trig[1];
                const FloatType c2 = trig[2], s2 = trig[3];
                const FloatType c3 = trig[4], s3 = trig[5];
                trig += 6;

                for (int b = 0; b < n; b += k4)
                {
                    FloatType* f = data + b + i;
                    FloatType* g = data + b + k1 - i;
                    const FloatType fv = f[0];
                    const FloatType gv = g[0];

                    // Second quarter turns by 2t, third by t, fourth by 3t.
                    const FloatType a1 = c2 * f[k1] + s2 * g[k1];
                    const FloatType b1 = s2 * f[k1] - c2 * g[k1];
                    const FloatType a2 = c1 * f[k2] + s1 * g[k2];
                    const FloatType b2 = s1 * f[k2] - c1 * g[k2];
                    const FloatType a3 = c3 * f[k3] + s3 * g[k3];
                    const FloatType b3 = s3 * f[k3] - c3 * g[k3];

                    f[0] = (fv + a1) + (a2 + a3);
                    f[k2] = (fv + a1) - (a2 + a3);
                    f[k1] = (fv - a1) - (b2 - b3);
                    f[k3] = (fv - a1) + (b2 - b3);

                    g[0] = (gv + b1) + (a2 - a3);
                    g[k2] = (gv + b1) - (a2 - a3);
                    g[k1] = (gv - b1) + (b2 + b3);
                    g[k3] = (gv - b1) - (b2 + b3);
                }
            }
        } while (k4 < n);
    }

    FloatType* trigTable = nullptr;   // six floats per rotation: cos t, sin t, cos 2t, sin 2t, cos 3t, sin 3t
    int16_t* swapPairs = nullptr;     // bit-reversal swaps (a, b), a > b, increasing a
    std::unique_ptr<FloatType[]> trigStorage;
    std::unique_ptr<int16_t[]> pairStorage;
    int32_t numSwapPairs = 0;
    int32_t fhtSize = 0;
    int32_t halfSize = 0;
    int32_t oddPower = 0;   // log2 (fhtSize) & 1
    FloatType sqrtTwo = 0;

private:
    void buildTrigTable()
    {
        // Room for the sum over stages of kx + 1 entries, plus 2.
        int capacity = 2;

        for (int k1 = 4 << oddPower;; k1 <<= 2)
        {
            capacity += (k1 >> 1) + 1;

            if (4 * k1 >= fhtSize)
                break;
        }

        trigStorage = std::make_unique<FloatType[]> (static_cast<size_t> (capacity) * 6);
        trigTable = trigStorage.get();

        // Stage by stage in the order FHT() runs them; t = pi i / (2 k1), all in
        // single precision. The first stage is filled even when N is 4 or 8.
        FloatType* entry = trigTable;

        for (int k1 = 4 << oddPower;; k1 <<= 2)
        {
            const int kx = k1 >> 1;
            const FloatType kxF = static_cast<FloatType> (kx);

            for (FloatType i = 1; i < kxF; i += 1)
            {
                const FloatType t = (i * FloatType (0.78539818f)) / kxF;
                const FloatType t2 = FloatType (2) * t;
                const FloatType t3 = FloatType (3) * t;

                entry[0] = std::cos (t);
                entry[1] = std::sin (t);
                entry[2] = std::cos (t2);
                entry[3] = std::sin (t2);
                entry[4] = std::cos (t3);
                entry[5] = std::sin (t3);
                entry += 6;
            }

            if (4 * k1 >= fhtSize)
                break;
        }
    }

    void buildSwapPairs()
    {
        pairStorage = std::make_unique<int16_t[]> (static_cast<size_t> (fhtSize + 2) * 2);
        swapPairs = pairStorage.get();
        numSwapPairs = 0;

        // k2 runs as a bit-reversed counter alongside k1.
        int k2 = 0;

        for (int k1 = 1; k1 < fhtSize; ++k1)
        {
            for (int k = fhtSize >> 1;; k >>= 1)
            {
                k2 ^= k;

                if ((k2 & k) != 0)
                    break;
            }

            if (k1 > k2)
            {
                swapPairs[2 * numSwapPairs] = static_cast<int16_t> (k1);
                swapPairs[2 * numSwapPairs + 1] = static_cast<int16_t> (k2);
                ++numSwapPairs;
            }
        }
    }
};
