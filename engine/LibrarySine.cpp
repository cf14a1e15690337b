#include "LibrarySine.h"

#include <cmath>

namespace LibrarySine
{
    float librarySine (float x)
    {
        return std::sin (x);
    }

    bool matchesLibrary()
    {
       #if defined (__GNUC__)
        // Arguments spread evenly over the bit patterns of 0..pi, every path of the library's
        // evaluation included; the tests compare every float in the range.
        static const bool matches = []
        {
            using Four = lanes::Four;
            constexpr uint32_t count = 16384;
            constexpr uint32_t stride = largestArgumentBits / count;

            for (uint32_t i = 0; i < count; i += 4)
            {
                Four arguments;

                for (uint32_t j = 0; j < 4; ++j)
                {
                    const uint32_t bits = (i + j) * stride + (i + j) % 61;
                    std::memcpy (reinterpret_cast<char*> (&arguments) + 4 * j, &bits, sizeof (float));
                }

                const Four results = sine (arguments);

                for (uint32_t j = 0; j < 4; ++j)
                {
                    const float expected = std::sin (arguments[j]);
                    const float result = results[j];

                    if (std::memcmp (&expected, &result, sizeof (float)) != 0)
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
