#pragma once

#include "Lanes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

/**
    The C library's single-precision sine for a whole vector of arguments, giving the library's
    results bit for bit for every float in 0..pi (the widening's arguments).

    The GNU C library (2.28 and later) evaluates sinf in double precision: n quarter turns are
    removed, n being x 2/pi rounded to the nearest whole number (formed from x 2^24 2/pi truncated),
    then an odd polynomial of degree 7 or an even one of degree 8 is summed and the result rounded
    once to float; arguments below 2^-12 are returned as they are. Here the same
    steps run on vectors of doubles. The library's build may fuse the polynomial's multiply-adds or
    not; over 0..pi both give the same floats, so the unfused form serves every processor. Whether
    this machine's library is that implementation is checked once per process (matchesLibrary);
    tests compare every float in 0..pi.

    The vector code is written once (see Lanes.h) and always inlined, so the calling function's
    instruction set sets the width: four floats per step in SSE2 code, eight in AVX2 code.
*/
namespace LibrarySine
{
    /** The largest argument computed here: the float nearest pi. Larger ones, negative ones and
        NaN go to std::sin lane by lane. */
    constexpr uint32_t largestArgumentBits = 0x40490fdbu;

    /** Below this (2^-12) the library returns the argument itself. */
    constexpr int32_t returnedAsIsBits = 0x39800000;

    /** Where the library's quarter-turn count n = round (x 2/pi), formed in double precision from
        x 2^24 2/pi, steps from 0 to 1 and from 1 to 2: the floats nearest pi/4 and 3pi/4. */
    constexpr float firstStep = 0x1.921fb6p-1f;
    constexpr float secondStep = 0x1.2d97c8p+1f;

    // The library's coefficients: pi/2 in double, and the polynomials for cos r and sin r.
    constexpr double quarterTurn = 0x1.921fb54442d18p+0;
    constexpr double cos1 = -0x1.ffffffd0c621cp-2, cos2 = 0x1.55553e1068f19p-5,
                     cos3 = -0x1.6c087e89a359dp-10, cos4 = 0x1.99343027bf8c3p-16;
    constexpr double sin1 = -0x1.555545995a603p-3, sin2 = 0x1.1107605230bc4p-7, sin3 = -0x1.994eb3774cf24p-13;

    /** [any thread] True when std::sin (float) on this machine agrees with sine() on a spread of
        arguments over 0..pi and around every step of the evaluation. Checked on the first call
        (about 0.2 ms), cached afterwards. */
    bool matchesLibrary();

    /** [any thread] The library's sine of one argument; only for lanes outside 0..pi. */
    float librarySine (float x);

    namespace detail
    {
        using lanes::select;
        using lanes::splat;

        /** The library's sine of doubles in 0..pi, before the final rounding to float. */
        template <typename Double>
        [[gnu::always_inline]] inline Double sineBeforeRounding (Double x)
        {
            using Mask = decltype (x < x);
            const Double one = splat<Double> (1.0);
            const Double quarter = splat<Double> (quarterTurn);
            const Double half = splat<Double> (2.0 * quarterTurn);
            const Mask signBit = (Mask) splat<Double> (-0.0);

            // r = x - n pi/2 for n = 0, 1, 2 (n pi/2 is exact).
            const Mask atLeast1 = x >= splat<Double> ((double) firstStep);
            const Mask atLeast2 = x >= splat<Double> ((double) secondStep);
            const Double r = x - select (atLeast2, half, (Double) (atLeast1 & (Mask) quarter));
            const Double r2 = r * r;

            // n = 1: cos r = 1 + c1 r^2 + c2 r^4 + c3 r^6 + c4 r^8, summed as the library does.
            const Double r4 = r2 * r2;
            const Double cosLow = r2 * splat<Double> (cos1) + one;
            const Double cosHigh = r2 * splat<Double> (cos4) + splat<Double> (cos3);
            const Double r6 = r2 * r4;
            const Double cosine = cosHigh * r6 + (r4 * splat<Double> (cos2) + cosLow);

            // n = 0, 2: sin s for s = r, -r: s + s1 s^3 + s2 s^5 + s3 s^7.
            const Double s = (Double) ((Mask) r ^ (atLeast2 & signBit));
            const Double sinHigh = r2 * splat<Double> (sin3) + splat<Double> (sin2);
            const Double s3 = r2 * s;
            const Double s7 = r2 * s3;
            const Double sine = sinHigh * s7 + (s3 * splat<Double> (sin1) + s);

            return select (atLeast1 & ~atLeast2, cosine, sine);
        }
    }

    /** [any thread] sin of every lane of a float vector (lanes::Four or lanes::Eight), each as the
        C library computes it (see matchesLibrary). */
    template <typename Float>
    [[gnu::always_inline]] inline Float sine (Float x)
    {
        using Int = typename lanes::Traits<Float>::Int;
        using Half = typename lanes::Traits<Float>::Half;
        using Double = typename lanes::Traits<Float>::Double;

        const Half low = __builtin_convertvector(detail::sineBeforeRounding<Double> (__builtin_convertvector(lanes::lowHalf (x), Double)), Half);
        const Half high = __builtin_convertvector(detail::sineBeforeRounding<Double> (__builtin_convertvector(lanes::highHalf (x), Double)), Half);
        Float y = lanes::join (low, high);

        // Below 2^-12 the argument is its own sine, as in the library (denormals included, whose
        // conversion to double the denormals-are-zero mode would lose).
        const Int bits = (Int) x;
        y = lanes::select (bits < lanes::splat<Int> (returnedAsIsBits), x, y);

        // Negative arguments, NaN and anything above pi: a signed comparison of the bits with pi's
        // catches all of them (a set sign bit reads as negative).
        const Int outside = (bits > lanes::splat<Int> ((int32_t) largestArgumentBits)) | (bits < Int {});

        if (lanes::anyLane (outside))
        {
            constexpr size_t lanes = sizeof (Float) / sizeof (float);
            float in[lanes], out[lanes];
            int32_t flags[lanes];
            std::memcpy (in, &x, sizeof (Float));
            std::memcpy (out, &y, sizeof (Float));
            std::memcpy (flags, &outside, sizeof (Float));

            for (size_t i = 0; i < lanes; ++i)
                if (flags[i] != 0)
                    out[i] = librarySine (in[i]);

            std::memcpy (&y, out, sizeof (Float));
        }

        return y;
    }
}
