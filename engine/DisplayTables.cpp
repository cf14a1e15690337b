/*
 * build places the 512 display points on the spectrum for one bin width. accumulate, on the audio
 * thread, runs the display kernel over the first pointsInRange of them and adds each point's sum
 * into the shared display.
 */
#include "DisplayTables.h"

#include "EngineConstants.h"
#include "EqualiserCurve.h"
#include "SpectralKernels.h"

#include <cmath>

DisplayTables::DisplayTables()
    : fraction (new float[size]()),
      rest (new float[size]())
{
}

void DisplayTables::build (float binWidth, int numBins)
{
    // Reset before counting, since build runs again for each bin width.
    pointsInRange = 0;

    for (int i = 0; i < size; ++i)
    {
        const float f = eqXToFrequency ((float) i * EngineConstants::displayStep) / binWidth;
        const bool inRange = f >= 0.0f && f < (float) numBins;
        // A point out of range reads bin 0, which keeps every index valid.
        const int j = inRange ? (int) f : 0;
        const float fr = f - std::trunc (f);

        pointsInRange += inRange ? 1 : 0;
        bin[i] = j;
        // -1 (all bits set) when a next bin exists. With 2049 bins and j = 2048, hasNext is 0 and
        // nextBin repeats 2048.
        hasNext[i] = j + 1 < numBins ? -1 : 0;
        nextBin[i] = j + 1 < numBins ? j + 1 : j;
        fraction[i] = fr;
        rest[i] = 1.0f - fr;
    }
}

void DisplayTables::accumulate (const float* frame, int bins, bool eightLanes, std::atomic<float>* display) const
{
    const int points = pointsInRange;
    float added[size];
    lanes::forEach<SpectralKernels::DisplayKernel> (eightLanes, points, frame, bins, bin, nextBin, hasNext,
                                                    fraction.get(), rest.get(), added);

    // Points at or above pointsInRange are never written and keep whatever display held.
    for (int i = 0; i < points; ++i)
        display[i].store (display[i].load (std::memory_order_relaxed) + added[i], std::memory_order_relaxed);
}
