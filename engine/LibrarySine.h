#pragma once

#include <cstdint>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

/**
    The C library's single-precision sine, four arguments at a time, giving the library's results
    bit for bit for every float in 0..pi (the widening's arguments).

    The GNU C library (2.28 and later) evaluates sinf in double precision: round (x 2/pi) quarter
    turns are removed, then an odd polynomial of degree 7 or an even one of degree 8 is summed and
    the result rounded once to float; arguments below 2^-12 are returned as they are. Here the same
    steps run on two doubles per SSE2 register. The library's build may fuse the polynomial's
    multiply-adds or not; over 0..pi both give the same floats, so the unfused form serves every
    processor. Whether this machine's library is that implementation is checked once per process
    (matchesLibrary); tests compare every float in 0..pi.
*/
namespace LibrarySine
{
    /** The largest argument computed here: the float nearest pi. Larger ones, negative ones and
        NaN go to std::sin lane by lane. */
    constexpr uint32_t largestArgumentBits = 0x40490fdbu;

    /** [any thread] True when std::sin (float) on this machine agrees with sine4 on a spread of
        arguments over 0..pi. Checked on the first call (under 0.1 ms), cached afterwards. */
    bool matchesLibrary();

    /** [any thread] The library's sine of one argument; only for lanes outside 0..pi. */
    float librarySine (float x);

   #if defined (__SSE2__)
    namespace detail
    {
        inline __m128d sinePair (__m128d x)
        {
            // One quarter turn is pi/2 in double; n = round (x 2/pi) as the library forms it from
            // x 2^24 2/pi, truncated, plus 2^23, over 2^24.
            const __m128i n = _mm_srai_epi32 (_mm_add_epi32 (_mm_cvttpd_epi32 (_mm_mul_pd (x, _mm_set1_pd (0x1.45f306dc9c883p+23))),
                                                             _mm_set1_epi32 (0x800000)), 24);
            const __m128d r = _mm_sub_pd (x, _mm_mul_pd (_mm_cvtepi32_pd (n), _mm_set1_pd (0x1.921fb54442d18p+0)));
            const __m128d r2 = _mm_mul_pd (r, r);

            // Odd n: cos r = 1 + c1 r^2 + c2 r^4 + c3 r^6 + c4 r^8, summed as the library does.
            const __m128d r4 = _mm_mul_pd (r2, r2);
            const __m128d c1 = _mm_add_pd (_mm_mul_pd (r2, _mm_set1_pd (-0x1.ffffffd0c621cp-2)), _mm_set1_pd (1.0));
            const __m128d c2 = _mm_add_pd (_mm_mul_pd (r2, _mm_set1_pd (0x1.99343027bf8c3p-16)), _mm_set1_pd (-0x1.6c087e89a359dp-10));
            const __m128d r6 = _mm_mul_pd (r2, r4);
            const __m128d c = _mm_add_pd (_mm_mul_pd (r4, _mm_set1_pd (0x1.55553e1068f19p-5)), c1);
            const __m128d cosine = _mm_add_pd (_mm_mul_pd (c2, r6), c);

            // Even n: sin of +-r (minus for n = 2) = s + s1 s^3 + s2 s^5 + s3 s^7.
            const __m128i n64 = _mm_shuffle_epi32 (n, _MM_SHUFFLE (1, 1, 0, 0));   // each lane's n in both halves
            const __m128d negate = _mm_and_pd (_mm_castsi128_pd (_mm_slli_epi64 (n64, 62)), _mm_set1_pd (-0.0));   // bit 1 of n
            const __m128d s = _mm_xor_pd (r, negate);
            const __m128d s1 = _mm_add_pd (_mm_mul_pd (r2, _mm_set1_pd (-0x1.994eb3774cf24p-13)), _mm_set1_pd (0x1.1107605230bc4p-7));
            const __m128d s3 = _mm_mul_pd (r2, s);
            const __m128d s7 = _mm_mul_pd (r2, s3);
            const __m128d t = _mm_add_pd (_mm_mul_pd (s3, _mm_set1_pd (-0x1.555545995a603p-3)), s);
            const __m128d sine = _mm_add_pd (_mm_mul_pd (s1, s7), t);

            const __m128d odd = _mm_castsi128_pd (_mm_sub_epi64 (_mm_setzero_si128(),
                                                                 _mm_and_si128 (n64, _mm_set1_epi64x (1))));
            return _mm_or_pd (_mm_and_pd (odd, cosine), _mm_andnot_pd (odd, sine));
        }
    }

    /** [any thread] sin of four arguments, each as the C library computes it (see matchesLibrary). */
    inline __m128 sine4 (__m128 x)
    {
        const __m128 low = _mm_cvtpd_ps (detail::sinePair (_mm_cvtps_pd (x)));
        const __m128 high = _mm_cvtpd_ps (detail::sinePair (_mm_cvtps_pd (_mm_movehl_ps (x, x))));
        __m128 y = _mm_movelh_ps (low, high);

        // Below 2^-12 the argument is its own sine, as in the library (denormals included, whose
        // conversion to double the flush-to-zero mode would lose).
        const __m128i bits = _mm_castps_si128 (x);
        const __m128 tiny = _mm_castsi128_ps (_mm_cmplt_epi32 (bits, _mm_set1_epi32 (0x39800000)));
        y = _mm_or_ps (_mm_and_ps (tiny, x), _mm_andnot_ps (tiny, y));

        // Negative arguments, NaN and anything above pi: signed compare of the bits against pi's
        // catches all of them (a set sign bit reads as negative).
        const __m128i outside = _mm_or_si128 (_mm_cmpgt_epi32 (bits, _mm_set1_epi32 ((int32_t) largestArgumentBits)),
                                              _mm_cmplt_epi32 (bits, _mm_setzero_si128()));

        if (_mm_movemask_epi8 (outside) != 0)
        {
            alignas (16) float in[4], out[4];
            alignas (16) int32_t flags[4];
            _mm_store_ps (in, x);
            _mm_store_ps (out, y);
            _mm_store_si128 ((__m128i*) flags, outside);

            for (int i = 0; i < 4; ++i)
                if (flags[i] != 0)
                    out[i] = librarySine (in[i]);

            y = _mm_load_ps (out);
        }

        return y;
    }
   #endif
}
