#include "DoubleText.h"

#include <charconv>
#include <cmath>

namespace
{
    // Removes trailing zeros of the mantissa, keeping one digit after the point, and reduces the
    // exponent to its sign when negative and its significant digits, dropping it when it is zero.
    // text is what std::to_chars wrote in fixed or scientific notation with at least one decimal.
    std::string shortenNumberText (const char* text, const char* end)
    {
        const char* exponent = end;

        for (const char* c = text; c != end; ++c)
        {
            if (*c == 'e')
            {
                exponent = c;
                break;
            }
        }

        const char* mantissaEnd = exponent;

        while (mantissaEnd[-1] == '0' && mantissaEnd[-2] != '.')
            --mantissaEnd;

        std::string result (text, mantissaEnd);

        if (exponent != end)
        {
            const char* digits = exponent + 1;
            const bool negative = *digits == '-';

            if (*digits == '-' || *digits == '+')
                ++digits;

            while (digits != end && *digits == '0')
                ++digits;

            if (digits != end)
            {
                result += negative ? "e-" : "e";
                result.append (digits, end);
            }
        }

        return result;
    }

    // Decimals of the fixed form by magnitude, for 1e-5 < magnitude < 1e6.
    int fixedDecimalPlaces (double magnitude) noexcept
    {
        if (magnitude < 1.0e-4) return 20;
        if (magnitude < 1.0e-3) return 19;
        if (magnitude < 1.0e-2) return 18;
        if (magnitude < 1.0e-1) return 17;
        if (magnitude < 1.0) return 16;
        if (magnitude < 1.0e1) return 15;
        if (magnitude < 1.0e2) return 14;
        if (magnitude < 1.0e3) return 13;
        if (magnitude < 1.0e4) return 12;
        if (magnitude < 1.0e5) return 11;
        return 10;
    }
}   // namespace

std::string serialiseDouble (double value)
{
    if (std::isnan (value))
        return std::signbit (value) ? "-nan" : "nan";

    if (std::isinf (value))
        return value < 0.0 ? "-inf" : "inf";

    // The longest texts: 20 decimals below 1e-4 (23 characters with the sign) and the
    // scientific form "-1.234567890123457e-308" (23 characters).
    char buffer[64];
    char* const last = buffer + sizeof (buffer);
    const double magnitude = std::abs (value);

    // std::to_chars writes as printf does in the "C" locale: correctly rounded, ties to even,
    // and with '.' whatever the current locale.
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
    {
        const auto written = std::to_chars (buffer, last, value, std::chars_format::scientific, 15);
        return shortenNumberText (buffer, written.ptr);
    }

    if ((double) (int) value == value)
    {
        const auto written = std::to_chars (buffer, last, value, std::chars_format::fixed, 1);
        return std::string (buffer, written.ptr);
    }

    const auto written = std::to_chars (buffer, last, value, std::chars_format::fixed,
                                        fixedDecimalPlaces (magnitude));
    return shortenNumberText (buffer, written.ptr);
}
