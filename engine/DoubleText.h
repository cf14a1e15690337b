#pragma once

#include <string>

/*  The text form in which the plug-in state and program files store parameter values: the same
    text as juce::serialiseDouble of JUCE 7.0.8, so that files written by either read the same.

    - 0 gives "0.0" (negative zero "-0.0").
    - A magnitude above 1e-5 and below 1e6: a whole number with one decimal ("12.0"); otherwise
      fixed notation with 20 decimals below 1e-4, one fewer for each decade up to 10 decimals
      below 1e6, then trailing zeros removed down to one decimal ("0.5", "0.4545454680919647").
    - Anything else: scientific notation with 15 decimals, then trailing zeros of the mantissa
      removed down to one decimal, the exponent's '+' sign and leading zeros removed, and a zero
      exponent dropped altogether: "1.5e-7", "1.0e20", "1.234567890123457e-6", "4.9e-324" style.
    - Not a number gives "nan" ("-nan" with the sign bit set), infinities "inf" and "-inf", as the
      C library writes them (strtod reads all of these back).

    Every value keeps its sign. The text does not depend on the C or C++ locale: the decimal
    point is always '.'. Each float, widened to double, reads back (strtod, then narrowed) to the
    same float. Allocates the returned string: not for the audio thread.
*/
std::string serialiseDouble (double value);
