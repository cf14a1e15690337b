#include "EqualiserCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Square root that gives 0 for anything below the smallest normal float (and for NaN), so the
    // fourth root of a tiny or denormal value is 0 rather than a denormal-derived result.
    float sqrtOrZero (float v) noexcept
    {
        return v >= std::numeric_limits<float>::min() ? std::sqrt (v) : 0.0f;
    }
}   // namespace

void sortEqualiserPoints (EQpoint** points, int count) noexcept
{
    for (int i = 1; i < count; ++i)
    {
        EQpoint* const point = points[i];
        int j = i;

        // Strictly less: a point never moves in front of one with the same x.
        while (j > 0 && FloatElementComparator::compareElements (point, points[j - 1]) < 0)
        {
            points[j] = points[j - 1];
            --j;
        }

        points[j] = point;
    }
}

int fillEqualiserGainTable (const EQpoint* const* sortedPoints, int n, float eqGainDb,
                            float* eqGainTable, int numBins) noexcept
{
    if (n < 2 || numBins <= 0)
        return 0;

    const float dx = 1.0f / (float) numBins;
    const float gainScale = eqGainDb * 0.1f;
    int m = 0;

    for (int s = 1; s < n; ++s)
    {
        const float x0 = sortedPoints[s - 1]->x;
        const float x1 = sortedPoints[s]->x;

        // The 1e-7 keeps a zero-length segment (equal x) finite; t = 0 at its only entry.
        const float inv = 1.0f / ((1e-7f - x0) + x1);

        const float p0 = sortedPoints[std::max (s - 2, 0)]->y;
        const float p1 = sortedPoints[s - 1]->y;
        const float p2 = sortedPoints[s]->y;
        const float p3 = sortedPoints[std::min (s + 1, n - 1)]->y;

        // Uniform Catmull-Rom coefficients: v(t) = ((a t + c) t + b) t + p1.
        const float a = -0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3;
        const float b = 0.5f * p2 - 0.5f * p0;
        const float c = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;

        // x restarts at each segment's first point rather than following m, and the end test
        // comes after each entry, so every segment writes at least one entry.
        float x = x0;

        do
        {
            if (m == numBins)
                return m;   // full: every later segment would stop at once too

            const float t = (x - x0) * inv;
            const float v = ((a * t + c) * t + b) * t + p1;

            // Clamp the spline's overshoot to 0..1, then centre: u in -0.5..0.5.
            const float u = v < 0.0f ? -0.5f : std::min (v, 1.0f) - 0.5f;

            // std::pow (float, float) is the single-precision powf.
            eqGainTable[m] = std::pow (10.0f, gainScale * u);

            ++m;
            x += dx;
        } while (x < x1 + 1e-7f);
    }

    return m;
}

void fillEqualiserBinPositions (float binWidth, float* eqBinPosition, int numBins) noexcept
{
    const float firstBin = 40.0f / binWidth;   // 40 Hz in bins
    const float scale = binWidth * 5e-5f;      // bins to Hz, over 20000
    const float lastPosition = (float) (numBins - 1);

    for (int k = 0; k < numBins; ++k)
    {
        // The inverse of the warp before its fourth root: (k * binWidth - 40) / 20000.
        float w = ((float) k - firstBin) * scale;
        w = w > 0.0f ? std::min (w, 1.0f) : 0.0f;

        const float q = sqrtOrZero (sqrtOrZero (w));
        const float position = q * lastPosition;

        eqBinPosition[k] = position > 0.0f ? std::min (position, lastPosition) : 0.0f;
    }
}
