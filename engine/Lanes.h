#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/**
    Vectors for the engine's loops, written once with the compiler's vector extensions. A kernel is
    a struct with a static member template `step<Float> (index, ...)` that handles the width<Float>
    elements from index on. lanes::forEach runs it over whole vectors, always inlined into one of
    two callers: four lanes in code for the baseline instruction set (SSE2), eight lanes in a caller
    built for AVX2, chosen at run time; the elements left over go one at a time through the same
    step on one-lane vectors (One), which the compiler turns into scalar code. Every lane goes
    through the same operations in the same order, so the width never changes a result.
*/
namespace lanes
{
    typedef float One __attribute__ ((vector_size (4)));
    typedef float Four __attribute__ ((vector_size (16)));
    typedef float Eight __attribute__ ((vector_size (32)));

    typedef float TwoFloats __attribute__ ((vector_size (8)));
    typedef double TwoDoubles __attribute__ ((vector_size (16)));
    typedef double FourDoubles __attribute__ ((vector_size (32)));
    typedef int32_t OneInt __attribute__ ((vector_size (4)));
    typedef int32_t FourInts __attribute__ ((vector_size (16)));
    typedef int32_t EightInts __attribute__ ((vector_size (32)));

    /** A float vector's lane masks (Int), its halves (Half) and a half's lanes as doubles (Double). */
    // clang-format off
    template <typename Float> struct Traits;
    template <> struct Traits<One>    { using Int = OneInt; };
    template <> struct Traits<Four>   { using Int = FourInts;  using Half = TwoFloats; using Double = TwoDoubles; };
    template <> struct Traits<Eight>  { using Int = EightInts; using Half = Four;      using Double = FourDoubles; };
    // clang-format on

    template <typename Float>
    constexpr int width = (int) (sizeof (Float) / sizeof (float));

    /** Every lane set to value. Written as a shuffle of lane 0, which the compiler recognises as a
        broadcast wherever it stands (a loop of lane stores inside a kernel's loop it may not). */
    template <typename Vector, typename Scalar>
    [[gnu::always_inline]] inline Vector splat (Scalar value)
    {
        constexpr size_t n = sizeof (Vector) / sizeof (Scalar);
        Vector v {};
        v[0] = value;

        if constexpr (n == 1)
            return v;
        else if constexpr (n == 2)
            return __builtin_shufflevector (v, v, 0, 0);
        else if constexpr (n == 4)
            return __builtin_shufflevector (v, v, 0, 0, 0, 0);
        else
            return __builtin_shufflevector (v, v, 0, 0, 0, 0, 0, 0, 0, 0);
    }

    /** mask ? a : b, lane by lane, on the bits. */
    template <typename Mask, typename Vector>
    [[gnu::always_inline]] inline Vector select (Mask mask, Vector a, Vector b)
    {
        return (Vector) ((mask & (Mask) a) | (~mask & (Mask) b));
    }

    template <typename Mask>
    [[gnu::always_inline]] inline bool anyLane (Mask mask)
    {
        if constexpr (sizeof (Mask) < 8)
            return mask[0] != 0;

        uint64_t words[sizeof (Mask) / 8];
        std::memcpy (words, &mask, sizeof (Mask));
        uint64_t any = 0;

        for (const auto w : words)
            any |= w;

        return any != 0;
    }

    template <typename Vector, typename Scalar>
    [[gnu::always_inline]] inline Vector load (const Scalar* source)
    {
        Vector v;
        std::memcpy (&v, source, sizeof (Vector));
        return v;
    }

    template <typename Vector, typename Scalar>
    [[gnu::always_inline]] inline void store (Scalar* destination, Vector v)
    {
        std::memcpy (destination, &v, sizeof (Vector));
    }

    template <typename Float>
    [[gnu::always_inline]] inline Float abs (Float x)
    {
        using Int = typename Traits<Float>::Int;
        return (Float) ((Int) x & splat<Int> (0x7fffffff));
    }

    /** A vector's lower and upper halves, and two halves joined (in registers, no memory). */
    // clang-format off
    [[gnu::always_inline]] inline TwoFloats lowHalf (Four x)             { return __builtin_shufflevector (x, x, 0, 1); }
    [[gnu::always_inline]] inline TwoFloats highHalf (Four x)            { return __builtin_shufflevector (x, x, 2, 3); }
    [[gnu::always_inline]] inline Four lowHalf (Eight x)                 { return __builtin_shufflevector (x, x, 0, 1, 2, 3); }
    [[gnu::always_inline]] inline Four highHalf (Eight x)                { return __builtin_shufflevector (x, x, 4, 5, 6, 7); }
    [[gnu::always_inline]] inline Four join (TwoFloats low, TwoFloats high)  { return __builtin_shufflevector (low, high, 0, 1, 2, 3); }
    [[gnu::always_inline]] inline Eight join (Four low, Four high)       { return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7); }
    // clang-format on

    [[gnu::always_inline]] inline One sqrt (One x) { return One { __builtin_sqrtf (x[0]) }; }

    /** The correctly rounded square root of every lane, as std::sqrt. Eight lanes go as two halves:
        the kernels are baseline functions until they are inlined into an AVX2 caller, and a baseline
        function cannot inline an AVX intrinsic; the AVX2 caller still gets both halves in registers. */
#if defined(__SSE2__)
    // clang-format off
    [[gnu::always_inline]] inline Four sqrt (Four x)   { return (Four) _mm_sqrt_ps ((__m128) x); }
    [[gnu::always_inline]] inline Eight sqrt (Eight x) { return join (sqrt (lowHalf (x)), sqrt (highHalf (x))); }
    // clang-format on
#else
    template <typename Float>
    [[gnu::always_inline]] inline Float sqrt (Float x)
    {
        for (int i = 0; i < width<Float>; ++i)
            x[i] = __builtin_sqrtf (x[i]);

        return x;
    }
#endif

    template <typename Kernel, typename... Args>
    auto runFour (Args... args)
    {
        return Kernel::template run<Four> (args...);
    }

#if defined(__x86_64__)
    template <typename Kernel, typename... Args>
    __attribute__ ((target ("avx2"))) auto runEight (Args... args)
    {
        return Kernel::template run<Eight> (args...);
    }
#endif

    /** Kernel::step<Float> over whole vectors from 0 while they fit in count; returns where it stopped. */
    template <typename Kernel>
    struct VectorLoop
    {
        template <typename Float, typename... Args>
        [[gnu::always_inline]] static int run (int count, Args... args)
        {
            int i = 0;

            for (; i + width<Float> <= count; i += width<Float>)
                Kernel::template step<Float> (i, args...);

            return i;
        }
    };

    /** Kernel::step<One> for every index from `from` up to count. */
    template <typename Kernel, typename... Args>
    [[gnu::always_inline]] inline void forEachOne (int from, int count, Args... args)
    {
        for (int i = from; i < count; ++i)
            Kernel::template step<One> (i, args...);
    }

    /** Kernel::run<Eight> where `eight` (the processor has AVX2), else Kernel::run<Four>. */
    template <typename Kernel, typename... Args>
    auto run (bool eight, Args... args)
    {
#if defined(__x86_64__)
        if (eight)
            return runEight<Kernel> (args...);
#else
        (void) eight;
#endif

        return runFour<Kernel> (args...);
    }

    /** Whether this processor can run the eight-lane kernels (safe during static initialisation). */
    inline bool hasEight()
    {
#if defined(__x86_64__)
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
#else
        return false;
#endif
    }

    /** Kernel::step for every index in 0..count: whole vectors of eight lanes where `eight`, else
        four, then one lane at a time for the rest. */
    template <typename Kernel, typename... Args>
    void forEach (bool eight, int count, Args... args)
    {
        forEachOne<Kernel> (run<VectorLoop<Kernel>> (eight, count, args...), count, args...);
    }
}
