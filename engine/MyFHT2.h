#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "Lanes.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define ORVANTIS_FHT_VECTORS 1
#else
#define ORVANTIS_FHT_VECTORS 0
#endif

#if defined(__GNUC__) || defined(__clang__)
#define ORVANTIS_FHT_INLINE __attribute__ ((always_inline)) inline
#else
#define ORVANTIS_FHT_INLINE inline
#endif

/*  In-place fast Hartley transform of a real block of N samples, N a power of
    two from 4 to 32768 (the bit-reversal indices are 16-bit).

        H[k] = sum over n of x[n] * (cos (2 pi n k / N) + sin (2 pi n k / N))

    Radix-4 decimation in time: a bit-reversal permutation, a radix-4 (even
    log2 N) or radix-8 (odd log2 N) first stage, then radix-4 stages whose
    rotations come from a precomputed table. No scaling is applied, so
    transforming twice gives N times the input.

    Every output bit is fixed by the order of the single-precision operations in
    transformScalar(); the fast path only changes which butterflies run side by
    side, never the operations of one butterfly, so it gives identical results
    (no fused multiply-add: the AVX2 code is built for AVX2 alone). The fast
    path (N = 256, 1024, 2048, 4096, 8192 and up, on x86 with SSE2, with AVX2
    when the processor has it) works in three parts:

    - The bit reversal, the first stage and the first radix-4 stage run together
      on square tiles of 2^q x 2^q samples (q = 4 for even, 5 for odd log2 N).
      With the index split as (row, tile, column), the reversal sends tile t to
      tile reverse (t) and turns it: a column of the source becomes a row of
      the result. So 4 (SSE2) or 8 (AVX2) columns at a time are loaded as
      vectors, one per source row; both stages run down the columns with one
      lane per column, and the turned tile is stored.
    - The remaining radix-4 stages take 4 or 8 neighbouring rotations at once.
      Their partners run backwards in memory, so those vectors are loaded and
      stored lane-reversed. In each block's first vector the lane of rotation 0
      and its partner at kx use the unrotated forms; they are computed both
      ways and the right lane kept.
    - The rotations are read from per-stage copies of trigTable laid out as
      six arrays (cos t, sin t, ..., sin 3t), one value per rotation index.

    Threads: built on the thread that initialises the engine, then only used by
    the audio thread; FHT() allocates nothing, takes no lock, computes no
    trigonometry and uses about 6 KB of stack. Several threads may run FHT() on
    one object at once.
*/
template <typename FloatType>
class juceFHT
{
public:
    /** Builds the rotation table and the bit-reversal list for size N.
        Throws std::bad_alloc if the tables cannot be allocated. */
    explicit juceFHT (int N)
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

#if ORVANTIS_FHT_VECTORS
        if constexpr (std::is_same_v<FloatType, float>)
        {
            const int q = oddPower != 0 ? 5 : 4;

            if (bits >= 2 * q)
            {
                tileBits = q;
                buildTiles (bits);
                buildStageTables();
                useAvx2 = __builtin_cpu_supports ("avx2") != 0;
            }
        }
#endif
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
#if ORVANTIS_FHT_VECTORS
        if constexpr (std::is_same_v<FloatType, float>)
        {
            if (tileBits != 0)
            {
                if (useAvx2)
                    transformAvx2 (data);
                else
                    transformSse2 (data);

                return;
            }
        }
#endif

        transformScalar (data);
    }

    /** The straightforward transform, one butterfly at a time; the fast path reproduces it bit
        for bit. Used for the sizes the fast path does not cover. */
    void transformScalar (FloatType* data) const noexcept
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
                firstStage4 (data + i);
        }
        else
        {
            for (int i = 0; i < n; i += 8)
                firstStage8 (data + i, sqrtTwo);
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
                unrotated (f[0], f[k1], f[k2], f[k3]);

                FloatType* g = data + b + kx;
                halfTurned (g[0], g[k1], g[k2], g[k3], sqrtTwo);
            }

            // Rotation i turns the second quarter by 2t, the third by t and the fourth by 3t.
            for (int i = 1; i < kx; ++i, trig += 6)
                for (int b = 0; b < n; b += k4)
                    rotated (data + b + i, data + b + k1 - i, k1, trig);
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

    // The fast path's choices, made by the constructor. tileBits is 0 when FHT() uses
    // transformScalar(). useAvx2 may be cleared (never set) to run the SSE2 code instead.
    int32_t tileBits = 0;
    bool useAvx2 = false;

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

    static int reverseBits (int value, int bits) noexcept
    {
        int r = 0;

        for (int b = 0; b < bits; ++b)
            r |= ((value >> b) & 1) << (bits - 1 - b);

        return r;
    }

    // Tiles: log2 N = tileBits + middleBits + tileBits. Tile t and tile reverse (t) trade places.
    void buildTiles (int bits)
    {
        const int middleBits = bits - 2 * tileBits;
        const int numTiles = 1 << middleBits;

        for (int r = 0; r < (1 << tileBits); ++r)
            reversedRow[r] = static_cast<int8_t> (reverseBits (r, tileBits));

        tileStorage = std::make_unique<int32_t[]> (static_cast<size_t> (numTiles) * 2);
        tilePairs = tileStorage.get();
        numTilePairs = 0;

        for (int t = 0; t < numTiles; ++t)
        {
            const int partner = reverseBits (t, middleBits);

            if (t <= partner)
            {
                tilePairs[2 * numTilePairs] = t;
                tilePairs[2 * numTilePairs + 1] = partner;
                ++numTilePairs;
            }
        }
    }

    // For each radix-4 stage after the tiles: six arrays of kx floats (cos t, sin t, cos 2t, sin 2t,
    // cos 3t, sin 3t), indexed by the rotation index i; index 0 holds an unused placeholder.
    void buildStageTables()
    {
        const int firstK1 = 16 << oddPower;
        int total = 0;

        for (int k1 = firstK1; k1 < fhtSize; k1 <<= 2)
            total += 6 * (k1 >> 1);

        stageStorage = std::make_unique<FloatType[]> (static_cast<size_t> (total > 0 ? total : 1));

        const FloatType* entry = trigTable + 6 * ((firstK1 >> 3) - 1);   // past the tiles' stage
        FloatType* out = stageStorage.get();

        for (int k1 = firstK1; k1 < fhtSize; k1 <<= 2)
        {
            const int kx = k1 >> 1;

            for (int m = 0; m < 6; ++m)
                out[m * kx] = (m & 1) != 0 ? FloatType (0) : FloatType (1);

            for (int i = 1; i < kx; ++i)
            {
                for (int m = 0; m < 6; ++m)
                    out[m * kx + i] = entry[m];

                entry += 6;
            }

            out += 6 * kx;
        }
    }

    std::unique_ptr<FloatType[]> stageStorage;   // the per-stage rotation arrays
    std::unique_ptr<int32_t[]> tileStorage;
    int32_t* tilePairs = nullptr;   // (t, reverse (t)) with t <= reverse (t)
    int32_t numTilePairs = 0;
    int8_t reversedRow[32] = {};   // reverse of a tileBits-bit row index

    // The butterflies, written once for scalars and vectors, in the order that fixes every output bit.
    template <typename T>
    ORVANTIS_FHT_INLINE static void firstStage4 (T* x) noexcept
    {
        const T s01 = x[0] + x[1];
        const T d01 = x[0] - x[1];
        const T s23 = x[2] + x[3];
        const T d23 = x[2] - x[3];

        x[0] = s01 + s23;
        x[1] = d01 + d23;
        x[2] = s01 - s23;
        x[3] = d01 - d23;
    }

    template <typename T>
    ORVANTIS_FHT_INLINE static void firstStage8 (T* x, const T& root2) noexcept
    {
        const T s0 = x[0] + x[1], c0 = x[0] - x[1];
        const T s1 = x[2] + x[3], c1 = x[2] - x[3];
        const T s2 = x[4] + x[5], c2 = x[4] - x[5];
        const T s3 = x[6] + x[7], c3 = x[6] - x[7];

        const T f0 = s0 + s1;
        const T f1 = s0 - s1;
        const T f2 = s2 + s3;
        const T f3 = s2 - s3;
        const T g0 = c0 + c1;
        const T g1 = c0 - c1;
        const T g2 = root2 * c2;
        const T g3 = root2 * c3;

        x[0] = f0 + f2;
        x[4] = f0 - f2;
        x[2] = f1 + f3;
        x[6] = f1 - f3;
        x[1] = g0 + g2;
        x[5] = g0 - g2;
        x[3] = g1 + g3;
        x[7] = g1 - g3;
    }

    // Rotation 0 of a stage: x0..x3 are the four quarters' values.
    template <typename T>
    ORVANTIS_FHT_INLINE static void unrotated (T& x0, T& x1, T& x2, T& x3) noexcept
    {
        const T f0 = x0 + x1;
        const T f1 = x0 - x1;
        const T f2 = x2 + x3;
        const T f3 = x2 - x3;
        x0 = f0 + f2;
        x2 = f0 - f2;
        x1 = f1 + f3;
        x3 = f1 - f3;
    }

    // Its partner at kx.
    template <typename T>
    ORVANTIS_FHT_INLINE static void halfTurned (T& x0, T& x1, T& x2, T& x3, const T& root2) noexcept
    {
        const T g0 = x0 + x1;
        const T g1 = x0 - x1;
        const T g2 = root2 * x2;
        const T g3 = root2 * x3;
        x0 = g0 + g2;
        x2 = g0 - g2;
        x1 = g1 + g3;
        x3 = g1 - g3;
    }

    // Rotation i (0 < i < kx) with its partner k1 - i: f[m * step] and g[m * step] hold the four
    // quarters' values, trig the rotation (cos t, sin t, cos 2t, sin 2t, cos 3t, sin 3t).
    template <typename T>
    ORVANTIS_FHT_INLINE static void rotated (T* f, T* g, int step, const T* trig) noexcept
    {
        const T& c1 = trig[0];
        const T& s1 = trig[1];
        const T& c2 = trig[2];
        const T& s2 = trig[3];
        const T& c3 = trig[4];
        const T& s3 = trig[5];

        const T fv = f[0];
        const T gv = g[0];

        const T a1 = c2 * f[step] + s2 * g[step];
        const T b1 = s2 * f[step] - c2 * g[step];
        const T a2 = c1 * f[2 * step] + s1 * g[2 * step];
        const T b2 = s1 * f[2 * step] - c1 * g[2 * step];
        const T a3 = c3 * f[3 * step] + s3 * g[3 * step];
        const T b3 = s3 * f[3 * step] - c3 * g[3 * step];

        f[0] = (fv + a1) + (a2 + a3);
        f[2 * step] = (fv + a1) - (a2 + a3);
        f[step] = (fv - a1) - (b2 - b3);
        f[3 * step] = (fv - a1) + (b2 - b3);

        g[0] = (gv + b1) + (a2 - a3);
        g[2 * step] = (gv + b1) - (a2 - a3);
        g[step] = (gv - b1) + (b2 + b3);
        g[3 * step] = (gv - b1) - (b2 + b3);
    }

#if ORVANTIS_FHT_VECTORS
    // The vectors and their loads, stores and splats are the engine's lane helpers (Lanes.h).
    using Float4 = lanes::Four;
    using Float8 = lanes::Eight;

    template <typename V>
    __attribute__ ((always_inline)) static inline void reverse (V& v) noexcept
    {
        if constexpr (lanes::width<V> == 4)
            v = __builtin_shufflevector (v, v, 3, 2, 1, 0);
        else
            v = __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0);
    }

    // Lane 0 stays, the others reverse; its own inverse.
    template <typename V>
    __attribute__ ((always_inline)) static inline void reverseAfterFirst (V& v) noexcept
    {
        if constexpr (lanes::width<V> == 4)
            v = __builtin_shufflevector (v, v, 0, 3, 2, 1);
        else
            v = __builtin_shufflevector (v, v, 0, 7, 6, 5, 4, 3, 2, 1);
    }

    // Stores the transpose of rows[0 .. w - 1]: lane l of them goes to destination[l][0 .. w - 1].
    template <typename V>
    __attribute__ ((always_inline)) static inline void storeTransposed (const V* rows, float* const* destination) noexcept
    {
        if constexpr (lanes::width<V> == 4)
        {
            const V t0 = __builtin_shufflevector (rows[0], rows[1], 0, 4, 1, 5);
            const V t1 = __builtin_shufflevector (rows[0], rows[1], 2, 6, 3, 7);
            const V t2 = __builtin_shufflevector (rows[2], rows[3], 0, 4, 1, 5);
            const V t3 = __builtin_shufflevector (rows[2], rows[3], 2, 6, 3, 7);

            lanes::store (destination[0], V (__builtin_shufflevector (t0, t2, 0, 1, 4, 5)));
            lanes::store (destination[1], V (__builtin_shufflevector (t0, t2, 2, 3, 6, 7)));
            lanes::store (destination[2], V (__builtin_shufflevector (t1, t3, 0, 1, 4, 5)));
            lanes::store (destination[3], V (__builtin_shufflevector (t1, t3, 2, 3, 6, 7)));
        }
        else
        {
            V t[8], u[8];

            for (int i = 0; i < 8; i += 2)
            {
                t[i] = __builtin_shufflevector (rows[i], rows[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
                t[i + 1] = __builtin_shufflevector (rows[i], rows[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
            }

            for (int i = 0; i < 8; i += 4)
            {
                u[i] = __builtin_shufflevector (t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                u[i + 1] = __builtin_shufflevector (t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
                u[i + 2] = __builtin_shufflevector (t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
                u[i + 3] = __builtin_shufflevector (t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
            }

            for (int i = 0; i < 4; ++i)
            {
                lanes::store (destination[i], V (__builtin_shufflevector (u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11)));
                lanes::store (destination[i + 4], V (__builtin_shufflevector (u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15)));
            }
        }
    }

    /*  One tile of 2^q x 2^q samples: the bit reversal, the first stage and the first radix-4
        stage (k1 = 2^q / 4). source is the tile's first sample in data (rows rowStride apart); its
        result goes to destination, rows destinationStride apart. w columns at a time: v[j] holds,
        for each of the columns, the sample that the reversal puts at position j of that column's
        result row, so every butterfly runs down v with one lane per column.
    */
    template <typename V, int q>
    __attribute__ ((always_inline)) inline void transformTile (const float* source, int rowStride,
                                                               float* destination, int destinationStride) const noexcept
    {
        constexpr int w = lanes::width<V>;
        constexpr int size = 1 << q;
        constexpr int k1 = size >> 2;
        constexpr int kx = k1 >> 1;
        V root2 = {};
        root2 = lanes::splat<V> (sqrtTwo);
        V trig[kx][6] = {};

        for (int i = 1; i < kx; ++i)
            for (int m = 0; m < 6; ++m)
                trig[i][m] = lanes::splat<V> (trigTable[6 * (i - 1) + m]);

        for (int column = 0; column < size; column += w)
        {
            V v[size];

            for (int j = 0; j < size; ++j)
                v[j] = lanes::load<V> (source + reversedRow[j] * rowStride + column);

            if constexpr ((q & 1) == 0)
            {
                for (int j = 0; j < size; j += 4)
                    firstStage4 (v + j);
            }
            else
            {
                for (int j = 0; j < size; j += 8)
                    firstStage8 (v + j, root2);
            }

            unrotated (v[0], v[k1], v[2 * k1], v[3 * k1]);
            halfTurned (v[kx], v[kx + k1], v[kx + 2 * k1], v[kx + 3 * k1], root2);

            // In place, k1 apart: copying the quarters out and back made clang's optimiser take
            // minutes on this function in builds with the undefined-behaviour sanitiser.
            for (int i = 1; i < kx; ++i)
                rotated (v + i, v + k1 - i, k1, trig[i]);

            // Turn the tile: lane l of v[j .. j + w - 1] becomes samples j .. j + w - 1 of row
            // reverse (column + l).
            for (int j = 0; j < size; j += w)
            {
                float* rows[w];

                for (int l = 0; l < w; ++l)
                    rows[l] = destination + reversedRow[column + l] * destinationStride + j;

                storeTransposed (v + j, rows);
            }
        }
    }

    template <typename V, int q>
    __attribute__ ((always_inline)) inline void transformTiles (float* data) const noexcept
    {
        constexpr int size = 1 << q;
        const int rowStride = fhtSize >> q;
        alignas (32) float held[size * size];

        for (int p = 0; p < numTilePairs; ++p)
        {
            float* const tile = data + (tilePairs[2 * p] << q);
            float* const partner = data + (tilePairs[2 * p + 1] << q);

            // The first tile's result is held until the partner (or the tile itself) has been read.
            transformTile<V, q> (tile, rowStride, held, size);

            if (partner != tile)
                transformTile<V, q> (partner, rowStride, tile, rowStride);

            for (int r = 0; r < size; ++r)
            {
                for (int j = 0; j < size; j += lanes::width<V>)
                {
                    V v;
                    v = lanes::load<V> (held + r * size + j);
                    lanes::store (partner + r * rowStride + j, v);
                }
            }
        }
    }

    /*  One radix-4 stage with kx >= the vector width. Lane j of a vector holds rotation i0 + j:
        f[m] the samples at b + m k1 + i, g[m] their partners at b + m k1 + k1 - i. In the first
        vector of a block (i0 = 0) lane 0 holds rotation 0 in f and the sample at kx in g; both
        are computed apart and put back into lane 0.
    */
    template <typename V>
    __attribute__ ((always_inline)) inline void radix4Stage (float* data, int k1, const float* table) const noexcept
    {
        constexpr int w = lanes::width<V>;
        const int n = fhtSize;
        const int kx = k1 >> 1;
        const int k4 = k1 << 2;
        V root2 = {};
        root2 = lanes::splat<V> (sqrtTwo);

        // Rotations 0 .. w - 1 of every block.
        V trig[6];

        for (int m = 0; m < 6; ++m)
            trig[m] = lanes::load<V> (table + m * kx);

        for (int b = 0; b < n; b += k4)
        {
            float* const x = data + b;
            V f[4], g[4], gLoaded[4];

            for (int m = 0; m < 4; ++m)
            {
                f[m] = lanes::load<V> (x + m * k1);
                gLoaded[m] = lanes::load<V> (x + m * k1 + k1 - w);
                g[m] = gLoaded[m];
                reverseAfterFirst (g[m]);
                g[m][0] = x[m * k1 + kx];
            }

            V f0[4] = { f[0], f[1], f[2], f[3] };
            V g0[4] = { g[0], g[1], g[2], g[3] };
            unrotated (f0[0], f0[1], f0[2], f0[3]);
            halfTurned (g0[0], g0[1], g0[2], g0[3], root2);

            rotated (f, g, 1, trig);

            for (int m = 0; m < 4; ++m)
            {
                f[m][0] = f0[m][0];
                lanes::store (x + m * k1, f[m]);

                // Lane 0 of this store is the sample at k1 - w, rewritten unchanged (it belongs
                // to a later group unless kx == w, when the next line overwrites it).
                V out = g[m];
                reverseAfterFirst (out);
                out[0] = gLoaded[m][0];
                lanes::store (x + m * k1 + k1 - w, out);
                x[m * k1 + kx] = g0[m][0];
            }
        }

        // The other rotations, each group's values loaded once for all blocks.
        for (int i0 = w; i0 < kx; i0 += w)
        {
            for (int m = 0; m < 6; ++m)
                trig[m] = lanes::load<V> (table + m * kx + i0);

            for (int b = 0; b < n; b += k4)
            {
                float* const x = data + b;
                V f[4], g[4];

                for (int m = 0; m < 4; ++m)
                {
                    f[m] = lanes::load<V> (x + m * k1 + i0);
                    g[m] = lanes::load<V> (x + m * k1 + k1 - i0 - (w - 1));
                    reverse (g[m]);
                }

                rotated (f, g, 1, trig);

                for (int m = 0; m < 4; ++m)
                {
                    lanes::store (x + m * k1 + i0, f[m]);
                    reverse (g[m]);
                    lanes::store (x + m * k1 + k1 - i0 - (w - 1), g[m]);
                }
            }
        }
    }

    template <typename V>
    __attribute__ ((always_inline)) inline void transformVectors (float* data) const noexcept
    {
        if (tileBits == 4)
            transformTiles<V, 4> (data);
        else
            transformTiles<V, 5> (data);

        const float* table = stageStorage.get();

        for (int k1 = 16 << oddPower; k1 < fhtSize; k1 <<= 2)
        {
            radix4Stage<V> (data, k1, table);
            table += 6 * (k1 >> 1);
        }
    }

    void transformSse2 (float* data) const noexcept
    {
        transformVectors<Float4> (data);
    }

    __attribute__ ((target ("avx2"))) void transformAvx2 (float* data) const noexcept
    {
        transformVectors<Float8> (data);
    }
#endif
};
