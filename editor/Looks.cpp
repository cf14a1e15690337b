#include "Looks.h"

#include <cmath>

double SnapSlider::snapToHundredths (double proposedValue)
{
    // nearbyint follows the default rounding mode: halves go to the even neighbour.
    return std::nearbyint (proposedValue * 100.0) * 0.01;
}

double SnapSlider::snapValue (double attemptedValue, DragMode)
{
    if (juce::ModifierKeys::currentModifiers.isShiftDown())
        return attemptedValue;

    return snapToHundredths (attemptedValue);
}
