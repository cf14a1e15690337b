#include "LibrarySine.h"

#include <cmath>
#include <cstring>

namespace LibrarySine
{
    float librarySine (float x)
    {
        return std::sin (x);
    }

    bool matchesLibrary()
    {
       #if defined (__SSE2__)
        // Arguments spread evenly over the bit patterns of 0..pi, every path of the library's
        // evaluation included; the tests compare every float in the range.
        static const bool matches = []
        {
            constexpr uint32_t count = 16384;
            constexpr uint32_t stride = largestArgumentBits / count;

            for (uint32_t i = 0; i < count; i += 4)
            {
                alignas (16) float arguments[4], results[4];

                for (uint32_t j = 0; j < 4; ++j)
                {
                    const uint32_t bits = (i + j) * stride + (i + j) % 61;
                    std::memcpy (&arguments[j], &bits, sizeof (float));
                }

                _mm_store_ps (results, sine4 (_mm_load_ps (arguments)));

                for (uint32_t j = 0; j < 4; ++j)
                {
                    const float expected = std::sin (arguments[j]);

                    if (std::memcmp (&expected, &results[j], sizeof (float)) != 0)
                        return false;
                }
            }

            return true;
        }();

        return matches;
       #else
        return false;
       #endif
    }
}
