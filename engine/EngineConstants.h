#pragma once

#include <cstdint>

/**
    The spectral engine's design constants, in one place. Each value is part of the engine's
    output: changing one changes samples, and the exactness tests (tests/engine) will say so.
    All single precision, written as the engine uses them.
*/
namespace EngineConstants
{
    //==============================================================================
    // Analysis and resynthesis.

    /** Frames overlap four-fold: a hop is a quarter of the window. */
    constexpr int overlapFactor = 4;

    /** The window size for a sample rate: 8192 from this rate up, else 4096 from the next, else 2048. */
    constexpr float rateFor8192 = 96000.0f;
    constexpr float rateFor4096 = 48000.0f;

    /** Added under the square root of every magnitude and to every onset ratio's denominator, so
        that silence divides by something. */
    constexpr float epsilon = 1.0e-12f;

    /** Added to the magnitude before taking the unit phasor 1 / m (silence keeps a finite phasor). */
    constexpr float phasorGuard = 1.0e-12f;

    /** Added to the left input and taken from the right as they enter the rings: keeps silence off
        exact zero, and the two channels apart, through the transform. */
    constexpr float inputOffset = 1.0e-12f;

    //==============================================================================
    // Onsets and the onset boosts.

    /** A bin is at an onset when its summed magnitude rose by more than this factor since the last frame. */
    constexpr float onsetThreshold = 1.5f;

    /** The punch band: rises from 0 Hz to this frequency (floored to a bin), falls to the next. */
    constexpr float punchRiseEndHz = 50.0f;
    constexpr float punchFallEndHz = 240.0f;

    /** The sizzle band: rises from the first frequency to the second, falls from the third to the fourth. */
    constexpr float sizzleRiseStartHz = 7000.0f;
    constexpr float sizzleRiseEndHz = 11000.0f;
    constexpr float sizzleFallStartHz = 15000.0f;
    constexpr float sizzleFallEndHz = 20050.0f;

    /** The low band level (the meters) sums the bins below this frequency; the high band those
        between the sizzle band's rise end and fall start. */
    constexpr float lowBandEndHz = punchFallEndHz;

    /** The high band's level is its sum over this share of the window size. */
    constexpr float highBandShare = 0.3f;

    //==============================================================================
    // Widening and narrowing.

    /** Algorithm 2's mid/side gain: (width * slope + base) times the gain parameter. */
    constexpr float midSideGainSlope = -0.3f;
    constexpr float midSideGainBase = 1.45f;

    /** Algorithm 0's depth per unit of width above neutral, and algorithm 1's. */
    constexpr float raiseBothDepth = 3.75f;
    constexpr float louderQuieterDepth = 2.0f;

    /** Algorithms 0 and 1 take the sine of turn (1 - ratio): a quarter turn for 0, a half turn for 1. */
    constexpr float quarterTurn = 1.57079637f;
    constexpr float halfTurn = 3.14159274f;

    /** The magnitude ratio's ceiling: the float nearest 0.999999. */
    constexpr float ratioCeiling = 0.99999899f;

    /** Algorithm 3 sends bin k left when (k & bandLeftMask) == 2 (bins below 32 with bit 1 set) or
        k & bandLeftBit (bands of 16 bins, alternating, all the way up); every other bin goes right. */
    constexpr int32_t bandLeftMask = 0x7FFFFFE2;
    constexpr int32_t bandLeftBit = 16;

    /** Algorithm 3's depth fades in from bin 8 to bin 32: t = k / 24 - 1 / 3. */
    constexpr float bandFadeSlope = 0.041666668f;
    constexpr float bandFadeStart = 0.33333334f;

    //==============================================================================
    // Shape.

    /** The smoothed Shape amount moves this share of the way to the target every sample ... */
    constexpr float shapeSmoothingStep = 0.001f;
    /** ... and keeps this share of its previous value. */
    constexpr float shapeSmoothingKeep = 0.999f;

    //==============================================================================
    // Display.

    /** The display's point i stands at x = i * this on the equaliser's warped axis (1 / 512). */
    constexpr float displayStep = 0.001953125f;
}
