#pragma once

#include <juce_graphics/juce_graphics.h>

#include "EqualiserCurve.h"

#include <array>

/** The spline equaliser's points as the editor shows and edits them: plain data, no window.

    One mirror for each parameter pair eqX<i>/eqY<i>: the point as last taken from the parameters
    or edited, with its selection flag. The slots are the mirrors in drawing order: slots 0 to
    count() - 1 are the active points (mirrors 0 to count() - 1) in ascending x, points of equal x
    by index as the engine orders them, then the inactive mirrors by index. A point therefore keeps
    its mirror, and its flag, however other points move past it; and slot i is mirror i again once
    the editor writes the points back in slot order.

    At most one of the sixteen flags is set: the point the user selected last. A selected point
    that the count hides keeps its flag and is selected again when the count brings it back.

    It also keeps what the parameters held when it last took them or wrote them back, so that the
    write-back of an edit writes only what the edit changed and leaves any other parameter to
    whoever wrote it meanwhile.

    Threads: its owner's (the message thread); nothing here is shared. */
class EqualiserPoints
{
public:
    static constexpr int numSlots = 16;

    /** The parameters' points, one per index, and numEQ as it holds it: its whole part, within 0
        to numSlots, is the active count. */
    struct Parameters
    {
        std::array<juce::Point<float>, numSlots> points {};
        float count = 0.0f;
    };

    /** What a write-back writes: the points by parameter index, and the count. */
    struct Writes
    {
        std::array<bool, numSlots> points {};
        bool count = false;
    };

    EqualiserPoints() noexcept;

    int count() const noexcept { return active; }
    const EQpoint& slot (int s) const noexcept { return *slots[(size_t) s]; }
    const EQpoint* const* slotPointers() const noexcept { return slots.data(); }

    /** The parameter index that slot s mirrors. */
    int parameterOf (int s) const noexcept { return (int) (slots[(size_t) s] - mirrors.data()); }

    /** The first active slot whose flag is set, or -1. */
    int selectedSlot() const noexcept;

    /** Takes the count and every point from the parameters and sorts; the flags stay with their
        points. True if the active slots now draw anything else (a point, the ring or the count). */
    bool follow (const Parameters&) noexcept;

    //==============================================================================
    // The gestures' edits, of an active slot (any other changes nothing). Each one that changes a
    // point first makes slot i mirror i, the order in which the editor then writes the points back,
    // and sorts after it.

    /** Only slot s is flagged, of all sixteen. */
    void select (int s) noexcept;

    /** Slots s to count() - 2 take the points and flags of the slots after them; the slot that
        falls out of use keeps a copy of the last point but not its flag. */
    void remove (int s) noexcept;

    /** A new active point at p, the only one flagged; nothing when all slots are active. */
    void add (juce::Point<float> p) noexcept;

    /** Slot s takes p (its flag travels with it). */
    void move (int s, juce::Point<float> p) noexcept;

    /** Makes slot i mirror parameter i for every slot; the points and flags keep their slots. */
    void renumber() noexcept;

    /** The write-back after the edits: renumbers, then returns the active points, by parameter
        index, that differ from what the parameters held when last taken or written (the edited
        point and those that the renumbering moves to another index), and whether the count
        differs. From then on they count as written. */
    Writes takeWrites() noexcept;

private:
    bool isActive (int s) const noexcept;
    void sort() noexcept;
    bool drawnBefore (const EQpoint* a, const EQpoint* b) const noexcept;

    std::array<EQpoint, numSlots> mirrors {};
    std::array<EQpoint*, numSlots> slots {};
    int active = 0;

    // What the parameters held when last taken or written back.
    std::array<juce::Point<float>, numSlots> held {};
    float heldCount = 0.0f;
};
