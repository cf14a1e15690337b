#include "Equaliser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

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

    constexpr float parkedX = 1000.0f;   // x of a slot never used: right of every active point

    // Host changes are taken this often even when the editor itself writes nothing; they are
    // drawn at the next repaint.
    constexpr int drainIntervalMs = 30;

    constexpr int numEQParameter = 2 * Equaliser::numSlots;

    juce::String parameterID (int parameter)
    {
        if (parameter == numEQParameter)
            return "numEQ";

        return (parameter < Equaliser::numSlots ? "eqX" : "eqY") + juce::String (parameter % Equaliser::numSlots);
    }
}

//==============================================================================
ParameterChangeQueue::ParameterChangeQueue()
{
    for (uint32_t i = 0; i < (uint32_t) capacity; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

bool ParameterChangeQueue::push (Change change) noexcept
{
    // A cell is free for position p when its sequence is p, published when it is p + 1, and free
    // again for p + capacity once the consumer has taken it.
    auto position = writePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& cell = cells[position & (uint32_t) (capacity - 1)];
        const auto difference = (int32_t) (cell.sequence.load (std::memory_order_acquire) - position);

        if (difference == 0)
        {
            if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.change = change;
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false;   // the consumer has not yet taken the change a full ring ago
        }
        else
        {
            position = writePosition.load (std::memory_order_relaxed);
        }
    }
}

void ParameterChangeQueue::markOverflow (int parameter) noexcept
{
    overflow.fetch_or (uint64_t { 1 } << parameter, std::memory_order_release);
}

bool ParameterChangeQueue::pop (Change& change, uint32_t waitEnd) noexcept
{
    auto& cell = cells[readPosition & (uint32_t) (capacity - 1)];

    while (cell.sequence.load (std::memory_order_acquire) != readPosition + 1)
    {
        if ((int32_t) (waitEnd - readPosition) <= 0)
            return false;

        std::this_thread::yield();
    }

    change = cell.change;
    cell.sequence.store (readPosition + (uint32_t) capacity, std::memory_order_release);
    ++readPosition;
    return true;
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

    auto& state = audioProcessor.valueTreeState;
    state.addParameterListener ("numEQ", this);
    announcedValues[(size_t) numEQParameter] = state.getRawParameterValue ("numEQ");

    for (int i = 0; i < numSlots; ++i)
    {
        for (const auto parameter : { i, numSlots + i })
        {
            state.addParameterListener (parameterID (parameter), this);
            announcedValues[(size_t) parameter] = state.getRawParameterValue (parameterID (parameter));
        }

        points.add (new EQpoint { parkedX, 0.0f, false });
    }

    // Not sorted here: the first layout sorts.
    restoresSeen = audioProcessor.restoreCount.load (std::memory_order_acquire);
    takePointsFromParameters();

    drainTimer.startTimer (drainIntervalMs);
}

Equaliser::~Equaliser()
{
    // Once removed, no host thread is inside parameterChanged: removal waits for a running call.
    for (int parameter = 0; parameter <= numEQParameter; ++parameter)
        audioProcessor.valueTreeState.removeParameterListener (parameterID (parameter), this);

    drainTimer.stopTimer();
}

//==============================================================================
int Equaliser::parameterSlot (const juce::String& parameterID) noexcept
{
    if (parameterID == "numEQ")
        return numEQParameter;

    auto text = parameterID.getCharPointer();

    if (text.getAndAdvance() != 'e' || text.getAndAdvance() != 'q')
        return -1;

    const auto axis = text.getAndAdvance();

    if (axis != 'X' && axis != 'Y')
        return -1;

    int index = 0, digits = 0;

    for (auto c = text.getAndAdvance(); c != 0; c = text.getAndAdvance(), ++digits)
    {
        if (c < '0' || c > '9' || digits == 2)
            return -1;

        index = index * 10 + (int) (c - '0');
    }

    if (digits == 0 || index >= numSlots)
        return -1;

    return axis == 'X' ? index : numSlots + index;
}

void Equaliser::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto parameter = parameterSlot (parameterID);

    if (parameter < 0)
        return;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // [host thread] Only the queue is touched. A full ring loses nothing: the message thread
        // reads the newest value of every parameter marked here.
        if (! hostChanges.push ({ parameter, newValue }))
            hostChanges.markOverflow (parameter);

        return;
    }

    // [message thread] Every change that arrived before this one goes first. A host change of this
    // same parameter that arrived earlier was queued inside the framework's notification of this
    // parameter, which is serialised with this one, so it is claimed and is taken here. After a
    // restore the reload reads this value with all the others.
    if (! followRestore())
    {
        applyQueuedChanges (true);
        applyChange (parameter, newValue);
    }

    resized();
}

void Equaliser::applyChange (int parameter, float value)
{
    if (parameter == numEQParameter)
        setNumEQ (value > 0.0f ? (int) juce::jmin (value, (float) numSlots) : 0);
    else if (parameter < numSlots)
        points[parameter]->x = value;
    else
        points[parameter - numSlots]->y = value;
}

void Equaliser::setNumEQ (int newCount)
{
    // A slot that comes into use by the count alone takes its point from the parameters: its own
    // values may be stale (a parked slot, or a point whose parameters a load left unchanged and so
    // never announced), and the engine draws its curve from the parameters. It keeps its flag.
    for (int i = numEQ; i < newCount; ++i)
        takePointFromParameters (i);

    numEQ = newCount;
}

void Equaliser::takePointFromParameters (int slot)
{
    const auto point = audioProcessor.getEQPoint (slot);
    points[slot]->x = point.x;
    points[slot]->y = point.y;
}

void Equaliser::takePointsFromParameters()
{
    numEQ = juce::jlimit (0, numSlots, (int) audioProcessor.getNamedParameter ("numEQ"));

    for (int i = 0; i < numEQ; ++i)
        takePointFromParameters (i);
}

bool Equaliser::applyQueuedChanges (bool waitForClaimed)
{
    auto changed = false;
    ParameterChangeQueue::Change change;
    const auto waitEnd = waitForClaimed ? hostChanges.claimedEnd() : hostChanges.consumedEnd();

    while (hostChanges.pop (change, waitEnd))
    {
        applyChange (change.parameter, change.value);
        sortSlots();
        changed = true;
    }

    // Changes that found the ring full: the newest announced value stands for all of them.
    const auto overflowed = hostChanges.takeOverflow();

    for (int parameter = 0; parameter <= numEQParameter; ++parameter)
    {
        if ((overflowed >> parameter) & 1u)
        {
            applyChange (parameter, announcedValues[(size_t) parameter]->load (std::memory_order_relaxed));
            sortSlots();
            changed = true;
        }
    }

    return changed;
}

void Equaliser::reloadFromParameters()
{
    // A restore that ends after this count is read raises it again and is followed again.
    restoresSeen = audioProcessor.restoreCount.load (std::memory_order_acquire);

    // Every change claimed so far is superseded by the parameters' values read below (a producer
    // sets the parameter before it queues the change); the points as one snapshot, sorted once.
    ParameterChangeQueue::Change dropped;
    const auto waitEnd = hostChanges.claimedEnd();

    while (hostChanges.pop (dropped, waitEnd))
    {
    }

    hostChanges.takeOverflow();

    takePointsFromParameters();
    resized();
    repaint();
}

bool Equaliser::followRestore()
{
    if (audioProcessor.restoreCount.load (std::memory_order_acquire) == restoresSeen)
        return false;

    reloadFromParameters();
    return true;
}

void Equaliser::catchUp()
{
    if (! followRestore() && applyQueuedChanges (false))
        resized();
}

void Equaliser::DrainTimer::timerCallback()
{
    // No repaint: a host change shows at the next repaint, as the editor's own edits repaint.
    owner.catchUp();
}

//==============================================================================
void Equaliser::sortSlots()
{
    // Only the active slots, stably. While every inactive slot lies right of the last active point
    // this is the same as sorting all sixteen; when it does not (a count lowered by the host leaves
    // points behind, and a later point moves past them) an inactive point must not slip into the
    // curve and push an active one out of it.
    std::stable_sort (points.begin(), points.begin() + numEQ, juce::SortFunctionConverter<FloatElementComparator> (comparator));
}

int Equaliser::firstSelectedSlot() const
{
    for (int i = 0; i < numEQ; ++i)
        if (points[i]->selected)
            return i;

    return -1;
}

void Equaliser::sendAllPoints()
{
    // Each changed value comes back at once through parameterChanged; numEQ is read afresh.
    for (int i = 0; i < numEQ; ++i)
        audioProcessor.setEQPoint (i, { points[i]->x, points[i]->y });

    audioProcessor.setNamedParameter ("numEQ", (float) numEQ);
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
    sortSlots();
    buildCurve (curve, slotPointers(), numEQ, (float) getWidth(), (float) getHeight());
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

    for (int i = 0; i < numEQ; ++i)
    {
        const auto& point = *points[i];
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

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto m = e.getPosition().toFloat();
    const auto n = numEQ;
    const auto hit = findPointAt (slotPointers(), n, width, height, m);

    if (hit >= 0)
    {
        if ((e.mods.isRightButtonDown() || e.mods.isCtrlDown()) && hit != 0 && hit != n - 1)
        {
            // The points after it move down one slot, with their flags; the slot that falls out of
            // use keeps a copy of the last point (the largest x, so it stays behind the active
            // ones) but not its flag, so that a count raised later shows no second selection.
            for (int i = hit; i < n - 1; ++i)
                *points[i] = *points[i + 1];

            points[n - 1]->selected = false;
            numEQ = n - 1;
            sortSlots();
            sendAllPoints();
        }
        else
        {
            for (int i = 0; i < n; ++i)
                points[i]->selected = (i == hit);
        }

        if (e.mods.isAltDown())
        {
            // After a removal this is the point that followed the removed one.
            points[hit]->y = neutralHeight;
            resized();
            sendAllPoints();
        }

        selectedIndex = firstSelectedSlot();
        repaint();
    }
    else if (n < numSlots && distanceToCurve (curve, m) < addDistance (width, height))
    {
        // The new point lies at the click itself, not on the curve.
        for (int i = 0; i < n; ++i)
            points[i]->selected = false;

        *points[n] = { m.x / width, m.y / height, true };
        numEQ = n + 1;
        sortSlots();
        selectedIndex = firstSelectedSlot();
        sendAllPoints();
        resized();
        repaint();
    }

    if (selectedIndex != -1)
        dragStart = { points[selectedIndex]->x, points[selectedIndex]->y };
}

void Equaliser::mouseDrag (const juce::MouseEvent& e)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    catchUp();

    selectedIndex = -1;
    const auto i = firstSelectedSlot();

    if (i < 0)
        return;

    selectedIndex = i;

    // Measured from the mouse-down, so the point follows the mouse without drift.
    const auto offset = e.getOffsetFromDragStart().toFloat();
    juce::Point<float> p (juce::jlimit (0.0f, 1.0f, dragStart.x + offset.x / (float) getWidth()),
                          juce::jlimit (0.0f, 1.0f, dragStart.y + offset.y / (float) getHeight()));

    // The ends of the curve stay at the ends of the axis.
    if (i == 0)
        p.x = 0.0f;

    if (i == numEQ - 1)
        p.x = 1.0f;

    points[i]->x = p.x;
    points[i]->y = p.y;
    sortSlots();
    sendAllPoints();

    selectedIndex = firstSelectedSlot();

    if (selectedIndex != -1)
        audioProcessor.setEQPoint (selectedIndex, p);

    resized();
    repaint();
}
