#include "DoubleText.h"
#include "FloatBits.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    using floatbits::fromBits;
    using floatbits::toBits;

    struct Golden
    {
        double value;
        const char* text;
    };

    // Texts as the framework's serialiseDouble writes them.
    const Golden goldenTexts[] = {
        // Parameter values.
        { 0.0, "0.0" },
        { 1.0, "1.0" },
        { 0.5, "0.5" },
        { 0.125, "0.125" },
        { 0.75, "0.75" },
        { (double) 0.45454547f, "0.4545454680919647" },
        { (double) (1.0f / 3.0f), "0.3333333432674408" },
        { (double) 0.1f, "0.1000000014901161" },
        { 12.0, "12.0" },
        { 364.0, "364.0" },
        { 100000.0, "100000.0" },

        // One per fixed-notation bracket: 20 decimals below 1e-4 down to 10 below 1e6.
        { 1.2345678901234567e-5, "0.00001234567890123457" },
        { 1.2345678901234567e-4, "0.0001234567890123457" },
        { 1.2345678901234567e-3, "0.001234567890123457" },
        { 1.2345678901234567e-2, "0.01234567890123457" },
        { 0.12345678901234567, "0.1234567890123457" },
        { 1.2345678901234567, "1.234567890123457" },
        { 12.345678901234567, "12.34567890123457" },
        { 123.45678901234567, "123.4567890123457" },
        { 1234.5678901234567, "1234.567890123457" },
        { 12345.678901234567, "12345.67890123457" },
        { 123456.78901234567, "123456.7890123457" },
        { 999999.5, "999999.5" },

        // Bracket edges: 1e-5 itself and 1e6 itself are scientific.
        { 1.0e-5, "1.0e-5" },
        { 1.0000000000000002e-5, "0.00001" },
        { (double) 1.0e-5f, "9.999999747378752e-6" },
        { 1.0e-4, "0.0001" },
        { (double) 1.0e-4f, "0.00009999999747378752" },
        { 0.001, "0.001" },
        { 0.01, "0.01" },
        { 0.1, "0.1" },
        { 1.0e6, "1.0e6" },

        // Exact ties at the last decimal round to even, as printf does.
        { 0.99999237060546875, "0.9999923706054688" },
        { 0.99997711181640625, "0.9999771118164062" },

        // Scientific: mantissa zeros trimmed to one decimal, no '+', no leading exponent zeros.
        { 1.5e-7, "1.5e-7" },
        { 2.5e-6, "2.5e-6" },
        { 1.2345678901234567e-6, "1.234567890123457e-6" },
        { 1234567.8901234567, "1.234567890123457e6" },
        { 1.0e7, "1.0e7" },
        { 12345678901.0, "1.2345678901e10" },
        { 1.0e20, "1.0e20" },
        { 1.0e100, "1.0e100" },
        { 3.7e-27, "3.7e-27" },
        { (double) FLT_MIN, "1.175494350822288e-38" },
        { (double) std::numeric_limits<float>::denorm_min(), "1.401298464324817e-45" },
        { std::numeric_limits<double>::denorm_min(), "4.940656458412465e-324" },
        { DBL_MAX, "1.797693134862316e308" },
    };

    // Widens the float, writes it, reads it back and narrows it again.
    void expectFloatRoundTrip (float f)
    {
        const std::string text = serialiseDouble ((double) f);
        char* end = nullptr;
        const double readBack = std::strtod (text.c_str(), &end);

        ASSERT_EQ (end, text.c_str() + text.size()) << text;
        ASSERT_EQ (toBits ((float) readBack), toBits (f)) << "0x" << std::hex << toBits (f) << " -> " << text;
    }

    // A numpunct that writes ',' as the decimal point, for a C++ locale that would break the text.
    struct CommaDecimal : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
    };
}   // namespace

//==============================================================================
TEST (DoubleText, GoldenTexts)
{
    for (const auto& g : goldenTexts)
    {
        EXPECT_EQ (serialiseDouble (g.value), g.text) << "value " << g.value;
        EXPECT_EQ (serialiseDouble (-g.value), std::string ("-") + g.text) << "value " << -g.value;
    }
}

TEST (DoubleText, NotANumberAndInfinities)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    EXPECT_EQ (serialiseDouble (inf), "inf");
    EXPECT_EQ (serialiseDouble (-inf), "-inf");
    EXPECT_EQ (serialiseDouble (std::copysign (nan, 1.0)), "nan");
    EXPECT_EQ (serialiseDouble (std::copysign (nan, -1.0)), "-nan");

    EXPECT_TRUE (std::isnan (std::strtod (serialiseDouble (nan).c_str(), nullptr)));
    EXPECT_EQ (std::strtod (serialiseDouble (-inf).c_str(), nullptr), -inf);
}

TEST (DoubleText, EveryFloatReadsBackToTheSameBits)
{
    // Edges first: zero, the denormals, the bracket boundaries and typical parameter values.
    const float edges[] = { 0.0f, -0.0f, 1.0f, 0.5f, 0.125f, 0.45454547f, 1.0f / 3.0f, 1.0e-5f, 1.0e-4f,
                            1.0e-3f, 0.01f, 0.1f, 1.0e6f, FLT_MIN, FLT_MAX, FLT_EPSILON,
                            std::numeric_limits<float>::denorm_min(), fromBits (0x007fffffu) };

    for (float f : edges)
    {
        expectFloatRoundTrip (f);
        expectFloatRoundTrip (std::nextafter (f, 0.0f));
        expectFloatRoundTrip (std::nextafter (f, FLT_MAX));
    }

    // Every denormal near the bottom and a run around each decade boundary.
    for (uint32_t bits = 0; bits < 4096; ++bits)
        expectFloatRoundTrip (fromBits (bits));

    for (float boundary : { 1.0e-5f, 1.0e-4f, 1.0e-3f, 0.01f, 0.1f, 1.0f })
        for (uint32_t bits = toBits (boundary) - 256; bits < toBits (boundary) + 256; ++bits)
            expectFloatRoundTrip (fromBits (bits));

    // A random sample of all floats in 0..1 (what the parameters hold) and of all finite floats.
    std::mt19937 rng (20240607);
    std::uniform_int_distribution<uint32_t> unitRange (0u, toBits (1.0f));
    std::uniform_int_distribution<uint32_t> anyBits;

    for (int i = 0; i < 1000000; ++i)
        expectFloatRoundTrip (fromBits (unitRange (rng)));

    for (int i = 0; i < 200000; ++i)
    {
        const float f = fromBits (anyBits (rng));

        if (std::isfinite (f))
            expectFloatRoundTrip (f);
    }
}

TEST (DoubleText, DecimalPointIsAlwaysAFullStop)
{
    std::vector<std::string> before;

    for (const auto& g : goldenTexts)
        before.push_back (serialiseDouble (g.value));

    // A C++ global locale with ',' as its decimal point, and a C locale with one where installed.
    const std::locale previousGlobal = std::locale::global (std::locale (std::locale::classic(), new CommaDecimal));
    const std::string previousNumeric = std::setlocale (LC_NUMERIC, nullptr);
    const char* commaLocale = nullptr;

    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "ru_RU.UTF-8" })
    {
        if (std::setlocale (LC_NUMERIC, name) != nullptr)
        {
            commaLocale = name;
            break;
        }
    }

    std::ostringstream stream;
    stream << 0.5;
    const std::string streamText = stream.str();
    char printfText[16];
    std::snprintf (printfText, sizeof (printfText), "%.1f", 0.5);

    std::vector<std::string> after;

    for (const auto& g : goldenTexts)
        after.push_back (serialiseDouble (g.value));

    std::setlocale (LC_NUMERIC, previousNumeric.c_str());
    std::locale::global (previousGlobal);

    EXPECT_EQ (streamText, "0,5");   // the C++ locale really was in force
    if (commaLocale != nullptr)
    {
        EXPECT_STREQ (printfText, "0,5") << commaLocale;   // and the C one, where one is installed
    }

    EXPECT_EQ (after, before);
}
