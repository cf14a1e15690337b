#include "LibrarySine.h"

#include <cmath>

namespace LibrarySine
{
    float librarySine (float x)
    {
        return std::sin (x);
    }

    namespace
    {
        float fromBits (uint32_t bits)
        {
            float f;
            std::memcpy (&f, &bits, sizeof (f));
            return f;
        }

        uint32_t toBits (float f)
        {
            uint32_t bits;
            std::memcpy (&bits, &f, sizeof (bits));
            return bits;
        }

        /** Compares sine() with std::sin on `count` arguments (a multiple of four). */
        bool agrees (const float* arguments, int count)
        {
            for (int i = 0; i < count; i += 4)
            {
                lanes::Four x;
                std::memcpy (&x, arguments + i, sizeof (x));
                const lanes::Four y = sine (x);

                for (int j = 0; j < 4; ++j)
                    if (toBits (y[j]) != toBits (std::sin (x[j])))
                        return false;
            }

            return true;
        }
    }

    bool matchesLibrary()
    {
        // Arguments spread evenly over the bit patterns from 2^-12 to pi (where the polynomials
        // work), and the neighbourhoods of every place where the evaluation changes course: the
        // argument returned as it is below 2^-12, the quarter-turn steps and pi. The tests compare
        // every float in 0..pi.
        static const bool matches = [] {
            constexpr int spread = 16384;
            constexpr int around = 8;
            const uint32_t edges[] = { (uint32_t) returnedAsIsBits, toBits (firstStep), toBits (secondStep),
                                       largestArgumentBits };
            constexpr int count = spread + 4 * 2 * around;
            float arguments[count];
            int n = 0;

            const uint32_t first = (uint32_t) returnedAsIsBits;
            const uint32_t stride = (largestArgumentBits - first) / spread;

            for (int i = 0; i < spread; ++i)
                arguments[n++] = fromBits (first + (uint32_t) i * stride + (uint32_t) i % 61);

            for (const uint32_t edge : edges)
                for (int i = -around; i < around; ++i)
                    arguments[n++] = fromBits (edge + (uint32_t) i);

            return agrees (arguments, n);
        }();

        return matches;
    }
}
