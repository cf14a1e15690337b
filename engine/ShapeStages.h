#pragma once

#include "Lanes.h"

/**
    The Shape curve for a smoothed amount ss (0..2), on lanes of any width (lanes::One, Four or
    Eight), each lane with its own amount: two cubic stages that blend the sample from linear
    towards (3y - y^3) / 2 (the second from ss 0.5 up), then from ss 1 up a blend towards
    3y / (2|y| + 1). It does not clip: inputs beyond sqrt(3) in size fold back. The identity at
    amount 0. The amount's terms are worked out once, for both channels.

    This is the only place the curve is written: the engine's runs, its per-sample path and
    SpecVocoder::shapeCurve (the editor's preview) all go through it.
*/
template <typename Float>
struct ShapeStages
{
    using Int = typename lanes::Traits<Float>::Int;

    [[gnu::always_inline]] explicit ShapeStages (Float ss)
    {
        const Float one = lanes::splat<Float> (1.0f);
        const Float two = lanes::splat<Float> (2.0f);
        const Float three = lanes::splat<Float> (3.0f);
        const Float half = lanes::splat<Float> (0.5f);

        second = ss > half;
        third = ss > one;

        const Float s1 = lanes::select (one < ss, one, ss);            // min (ss, 1)
        const Float s2 = lanes::select (third, one, two * ss - one);   // the second stage's blend
        half1 = s1 * half;
        rest1 = one - s1;
        half2 = s2 * half;
        rest2 = one - s2;
        linear = two - ss;
        folded = three * ss - three;
    }

    [[gnu::always_inline]] Float apply (Float y) const
    {
        const Float one = lanes::splat<Float> (1.0f);
        const Float two = lanes::splat<Float> (2.0f);
        const Float three = lanes::splat<Float> (3.0f);

        y = ((three - y * y) * half1 + rest1) * y;
        y = lanes::select (second, ((three - y * y) * half2 + rest2) * y, y);
        return lanes::select (third, y * linear + folded * y / (two * lanes::abs (y) + one), y);
    }

    Float half1, rest1, half2, rest2, linear, folded;
    Int second, third;
};
