#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

/**
    Where the display's points fall on the spectrum, and the sum a frame adds at each: the display
    shows the spectrum along the equaliser's warped axis (eqXToFrequency), point i at
    x = i * displayStep.

    For each point: the fractional bin f = eqXToFrequency (x) / binWidth, its whole part j, the
    fraction fr = f - trunc (f) and 1 - fr; the bin after j (j itself for the highest bin, flagged
    by hasNext = 0). f rises with the point, so the points within the spectrum (0 <= f < B) are the
    first pointsInRange ones. A point above the highest bin (rates below ~39800 Hz) adds nothing:
    there is no content above the Nyquist frequency, so it shows 0 rather than repeating the last bin.
*/
class DisplayTables
{
public:
    static constexpr int size = 512;

    DisplayTables();

    /** [preparing thread] Places the points for a bin width and a number of bins. */
    void build (float binWidth, int numBins);

    /** [audio thread] Adds the power at every point in range of a frame of `bins` paired
        coefficients (frame[k], frame[bins + k]) into `display`. */
    void accumulate (const float* frame, int bins, bool eightLanes, std::atomic<float>* display) const;

private:
    std::unique_ptr<float[]> fraction, rest;
    alignas (16) int32_t bin[size] = {};
    alignas (16) int32_t nextBin[size] = {};
    alignas (16) int32_t hasNext[size] = {};
    int pointsInRange = 0;
};
