#include "Equaliser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr float curveStep = 0.0075f;           // normalised x between curve samples: about 134 across the width
    constexpr float segmentTolerance = 1.0e-7f;    // a segment's end counts as reached within this much x
    constexpr float addDistanceFactor = 0.0001f;   // a click adds a point within this times (W² + H²) of the curve
    constexpr float neutralHeight = 0.5f;          // y of 0 dB, where an Alt-click puts a point

    constexpr float curveThicknessPerWidth = 1.0f / 256.0f;
    constexpr float dotDiameterPerWidth = 1.0f / 64.0f;
    constexpr float ringThicknessPerWidth = 1.0f / 128.0f;
    constexpr float ringGap = 5.0f;   // pixels between the dot's box and the ring's
    constexpr float centreLineThickness = 1.0f;
    constexpr float centreLineOpacity = 0.3f;

    const juce::Colour centreLineColour { 0xffc8c8c8u };
    const juce::Colour ringColour { 0xffc8c800u };

    // Host changes are taken, and drawn, this often even when the editor itself writes nothing.
    constexpr int drainIntervalMs = 30;

    /** The 33 parameters the equaliser follows. */
    juce::StringArray followedParameters()
    {
        juce::StringArray ids { "numEQ" };

        for (int i = 0; i < Equaliser::numSlots; ++i)
            ids.add ("eqX" + juce::String (i));

        for (int i = 0; i < Equaliser::numSlots; ++i)
            ids.add ("eqY" + juce::String (i));

        return ids;
    }
}

//==============================================================================
Equaliser::Equaliser (OrvantisProAudioProcessor& p)
    : audioProcessor (p),
      curveColours { juce::Colour (0xffffffc8u),    // Fractal Orange
                     juce::Colour (0xffc8ffffu),    // Fractal Blue
                     juce::Colour (0xffc8ffc8u),    // Green Rings
                     juce::Colour (0xffffffffu),    // Ghost Shell
                     juce::Colour (0xffff9bffu),    // Rainbow Spike
                     juce::Colour (0xffffff00u) }   // 1980s
{
    setName ("equaliser");

    const auto ids = followedParameters();

    for (int i = 0; i < ids.size(); ++i)
    {
        followed[(size_t) i] = audioProcessor.valueTreeState.getParameter (ids[i]);
        followed[(size_t) i]->addListener (&writeWatcher);
    }

    // The curve is built by the first layout.
    restoresSeen = audioProcessor.restoreCount.load (std::memory_order_acquire);
    points.follow (readParameters());

    drainTimer.startTimer (drainIntervalMs);
}

Equaliser::~Equaliser()
{
    // Once removed, no host thread is inside the listener: removal waits for a running call.
    for (auto* parameter : followed)
        parameter->removeListener (&writeWatcher);

    drainTimer.stopTimer();
}

//==============================================================================
void Equaliser::parameterWritten()
{
    changesPending.store (true, std::memory_order_release);

    // [host thread] The flag is all: nothing else is touched.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // [message thread] The editor's own write comes back here, and its slot holds the value
    // already (unless a host thread wrote the same parameter at the same instant: the flag stays
    // raised for the next drain to look).
    if (writingBack)
        return;

    // The value is not used: the points are read from the parameters themselves, which hold the
    // latest value whichever thread wrote last.
    if (followParameters (true))
        repaint();
}

EqualiserPoints::Parameters Equaliser::readParameters() const
{
    EqualiserPoints::Parameters parameters;
    parameters.count = audioProcessor.getNamedParameter ("numEQ");

    for (int i = 0; i < numSlots; ++i)
        parameters.points[(size_t) i] = audioProcessor.getEQPoint (i);

    return parameters;
}

bool Equaliser::followParameters (bool changedHere)
{
    // The restore count is raised after the restored values and the flag after each write, so the
    // values read below are at least as new as what either announces. A write whose flag comes
    // after this exchange is taken again next time.
    const auto restores = audioProcessor.restoreCount.load (std::memory_order_acquire);
    const auto flagged = changesPending.exchange (false, std::memory_order_acquire);

    if (restores != restoresSeen)
    {
        restoresSeen = restores;
        gestureOpen = false;
    }
    else if (! flagged && ! changedHere)
    {
        return false;
    }

    if (! points.follow (readParameters()))
        return false;

    resized();
    return true;
}

void Equaliser::catchUp()
{
    if (followParameters (false))
        repaint();
}

void Equaliser::DrainTimer::timerCallback()
{
    owner.catchUp();
}

void Equaliser::sendChangedPoints()
{
    const auto writes = points.takeWrites();
    const juce::ScopedValueSetter<bool> writing (writingBack, true);

    for (int i = 0; i < points.count(); ++i)
        if (writes.points[(size_t) i])
            audioProcessor.setEQPoint (i, { points.slot (i).x, points.slot (i).y });

    if (writes.count)
        audioProcessor.setNamedParameter ("numEQ", (float) points.count());
}

juce::Colour Equaliser::curveColour() const
{
    return curveColours[(size_t) juce::jlimit (0, (int) curveColours.size() - 1, colourIndex)];
}

//==============================================================================
void Equaliser::buildCurve (juce::Path& curve, const EQpoint* const* slots, int numEQ, float width, float height)
{
    curve.clear();

    if (numEQ < 1)
        return;

    curve.startNewSubPath (slots[0]->x * width, slots[0]->y * height);

    for (int i = 1; i < numEQ; ++i)
    {
        const auto x0 = slots[i - 1]->x;
        const auto x1 = slots[i]->x;

        if (! (x1 + segmentTolerance > x0))
            continue;

        const auto inv = 1.0f / (x1 - x0 + segmentTolerance);

        // The end points stand in for their missing outer neighbours.
        const auto p0 = slots[juce::jmax (i - 2, 0)]->y;
        const auto p1 = slots[i - 1]->y;
        const auto p2 = slots[i]->y;
        const auto p3 = slots[juce::jmin (i + 1, numEQ - 1)]->y;

        const auto c1 = 0.5f * (p2 - p0);
        const auto c2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
        const auto c3 = 1.5f * (p1 - p2) + 0.5f * (p3 - p0);

        auto u = x0;

        do
        {
            const auto t = (u - x0) * inv;
            const auto value = juce::jlimit (0.0f, 1.0f, ((c3 * t + c2) * t + c1) * t + p1);
            curve.lineTo (u * width, value * height);
            u += curveStep;
        } while (u < x1 + segmentTolerance);
    }

    curve.lineTo (slots[numEQ - 1]->x * width, slots[numEQ - 1]->y * height);
}

int Equaliser::findPointAt (const EQpoint* const* slots, int numEQ, float width, float height, juce::Point<float> m)
{
    auto nearest = -1;
    auto nearestDistance = hitDistance;

    for (int i = 0; i < numEQ; ++i)
    {
        const auto distance = m.getDistanceFrom ({ slots[i]->x * width, slots[i]->y * height });

        if (distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }

    return nearest;
}

float Equaliser::distanceToCurve (const juce::Path& curve, juce::Point<float> m)
{
    auto nearest = std::numeric_limits<float>::infinity();
    juce::Point<float> previous;
    juce::Path::Iterator piece (curve);

    while (piece.next())
    {
        const juce::Point<float> end (piece.x1, piece.y1);

        if (piece.elementType == juce::Path::Iterator::lineTo)
        {
            // The foot of the perpendicular when it falls on the piece, else the nearer end.
            juce::Point<float> pointOnPiece;
            nearest = juce::jmin (nearest, juce::Line<float> (previous, end).getDistanceFromPoint (m, pointOnPiece));
        }

        previous = end;
    }

    return nearest;
}

float Equaliser::addDistance (float width, float height) noexcept
{
    return addDistanceFactor * (width * width + height * height);
}

//==============================================================================
void Equaliser::resized()
{
    buildCurve (curve, points.slotPointers(), points.count(), (float) getWidth(), (float) getHeight());
}

void Equaliser::paint (juce::Graphics& g)
{
    if (curve.isEmpty())
        return;

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setColour (centreLineColour.withAlpha (centreLineOpacity));
    g.drawLine (0.0f, height * 0.5f, width, height * 0.5f, centreLineThickness);

    const auto colour = curveColour();
    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (width * curveThicknessPerWidth, juce::PathStrokeType::mitered,
                                               juce::PathStrokeType::butt));

    const auto diameter = width * dotDiameterPerWidth;

    for (int i = 0; i < points.count(); ++i)
    {
        const auto& point = points.slot (i);
        const juce::Rectangle<float> dot (point.x * width - diameter * 0.5f, point.y * height - diameter * 0.5f,
                                          diameter, diameter);
        g.fillEllipse (dot);

        if (point.selected)
        {
            g.setColour (ringColour);
            g.drawEllipse (dot.expanded (ringGap), width * ringThicknessPerWidth);
            g.setColour (colour);
        }
    }
}

//==============================================================================
void Equaliser::mouseDown (const juce::MouseEvent& e)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    catchUp();
    gestureOpen = true;

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto m = e.getPosition().toFloat();
    const auto n = points.count();
    const auto hit = findPointAt (points.slotPointers(), n, width, height, m);

    if (hit >= 0)
    {
        // The ends of the curve cannot be removed, only selected.
        if ((e.mods.isRightButtonDown() || e.mods.isCtrlDown()) && hit != 0 && hit != n - 1)
        {
            points.remove (hit);
            sendChangedPoints();
        }
        else
        {
            points.select (hit);
        }

        if (e.mods.isAltDown())
        {
            // After a removal this is the point that followed the removed one.
            points.move (hit, { points.slot (hit).x, neutralHeight });
            sendChangedPoints();
        }

        resized();
        repaint();
    }
    else if (n < numSlots && distanceToCurve (curve, m) < addDistance (width, height))
    {
        // The new point lies at the click itself, not on the curve.
        points.add ({ m.x / width, m.y / height });
        sendChangedPoints();
        resized();
        repaint();
    }

    // A click that neither hits nor adds keeps the earlier selection for the drags that follow.
    selectedIndex = points.selectedSlot();

    if (selectedIndex != -1)
        dragStart = { points.slot (selectedIndex).x, points.slot (selectedIndex).y };
}

void Equaliser::mouseDrag (const juce::MouseEvent& e)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    catchUp();

    // A restore since the press ended this gesture: the restored points stand.
    if (! gestureOpen)
        return;

    selectedIndex = points.selectedSlot();

    if (selectedIndex < 0)
        return;

    // Measured from the mouse-down, so the point follows the mouse without drift.
    const auto offset = e.getOffsetFromDragStart().toFloat();
    juce::Point<float> p (juce::jlimit (0.0f, 1.0f, dragStart.x + offset.x / (float) getWidth()),
                          juce::jlimit (0.0f, 1.0f, dragStart.y + offset.y / (float) getHeight()));

    // The ends of the curve stay at the ends of the axis.
    if (selectedIndex == 0)
        p.x = 0.0f;

    if (selectedIndex == points.count() - 1)
        p.x = 1.0f;

    points.move (selectedIndex, p);
    sendChangedPoints();

    // The moved point once more, in its new slot.
    selectedIndex = points.selectedSlot();

    if (selectedIndex != -1)
    {
        const juce::ScopedValueSetter<bool> writing (writingBack, true);
        audioProcessor.setEQPoint (selectedIndex, p);
    }

    resized();
    repaint();
}
