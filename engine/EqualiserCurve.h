#pragma once

/*  The equaliser curve: control points, their order, and the two tables the engine applies to
    every frame.

    The x axis is warped: x in 0..1 stands for 40 + 20000 x^4 Hz. eqGainTable holds a linear gain
    for each of B equally spaced steps along x; eqBinPosition holds, for each frequency bin, its
    fractional position in eqGainTable. The engine interpolates eqGainTable at that position.

    Threads: the processor's rebuild calls these on whichever thread changed an equaliser
    parameter, the audio thread included, so nothing here allocates, locks or makes a system call.
    All arithmetic is single precision, in the order written (the build disables contraction).
*/

/** One control point of the curve. In the parameters and the editor y = 0 is the top (most
    boost); the processor's working copies flip it (1 - eqY) so that larger means louder. */
struct EQpoint
{
    float x;
    float y;
    bool selected;
};

/** Orders points by x alone. Follows JUCE's ElementComparator convention, so the editor can use
    it through juce::SortFunctionConverter. */
class FloatElementComparator
{
public:
    static int compareElements (const EQpoint* a, const EQpoint* b) noexcept
    {
        return (a->x < b->x) ? -1 : ((b->x < a->x) ? 1 : 0);
    }
};

/** Sorts the pointers by x, keeping equal x in their current order. Insertion sort: stable,
    in place, no allocation; there are at most 16 points. */
void sortEqualiserPoints (EQpoint** points, int count) noexcept;

/** Fills eqGainTable from n points sorted by x, whose y is already flipped (larger = louder).

    Each segment between neighbouring points is sampled from its first point's x in steps of
    1 / numBins, up to and including its end point (within 1e-7); the table index runs on across
    segments, so a join on the 1/numBins grid is written twice. Writing stops when the table is
    full. The curve is a uniform Catmull-Rom spline, clamped to 0..1 and centred, giving gains from
    -eqGainDb dB (y 0) through 0 dB (y 0.5) to +eqGainDb dB (y 1).

    Entries from the returned count up to numBins - 1 are left as they were. With fewer than two
    points nothing is written.

    @returns the number of entries written, counted from entry 0
*/
int fillEqualiserGainTable (const EQpoint* const* sortedPoints, int n, float eqGainDb,
                            float* eqGainTable, int numBins) noexcept;

/** Fills eqBinPosition: bin k (k * binWidth Hz) goes to the position in 0..numBins - 1 of its
    frequency on the warped axis. Bins below 40 Hz take 0, bins at or above 20040 Hz take
    numBins - 1. binWidth must be positive. */
void fillEqualiserBinPositions (float binWidth, float* eqBinPosition, int numBins) noexcept;

/** The frequency in Hz that position x (0..1) on the equaliser axis stands for: 40 + 20000 x^4,
    evaluated in the same order as the displays use. */
inline float eqXToFrequency (float x) noexcept
{
    return (x * x) * (x * x) * 20000.0f + 40.0f;
}
