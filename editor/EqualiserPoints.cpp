/*
 * Keeps sixteen point mirrors, indexed by parameter, and the slots, a permutation of pointers to
 * those mirrors that an insertion sort keeps in drawing order. follow copies the parameters into
 * the mirrors by index, so each flag stays with its parameter index, and reports whether anything
 * drawn changed. Each edit first calls renumber so that slot i is mirror i, then changes the
 * mirrors and sorts the slots again. takeWrites renumbers once more and compares each point with
 * held, which only follow and takeWrites update.
 */
#include "EqualiserPoints.h"

EqualiserPoints::EqualiserPoints() noexcept
{
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = &mirrors[i];
}

int EqualiserPoints::selectedSlot() const noexcept
{
    for (int s = 0; s < active; ++s)
        if (slot (s).selected)
            return s;

    return -1;
}

bool EqualiserPoints::follow (const Parameters& parameters) noexcept
{
    // What the active slots draw: their points and which one is ringed.
    struct Shown
    {
        int count;
        std::array<EQpoint, numSlots> points;
    };

    // The snapshot copies the points rather than keeping pointers, because the sort below reorders
    // the slots and the copy loop rewrites the mirrors they point to.
    const auto shown = [this] {
        Shown s { active, {} };

        for (int i = 0; i < active; ++i)
            s.points[(size_t) i] = slot (i);

        return s;
    };

    const auto before = shown();

    for (size_t i = 0; i < mirrors.size(); ++i)
    {
        mirrors[i].x = parameters.points[i].x;
        mirrors[i].y = parameters.points[i].y;
    }

    held = parameters.points;
    heldCount = parameters.count;
    // The count truncates towards zero and is then clamped: 3.7 gives three active points and -2
    // gives none. heldCount keeps the raw value, so takeWrites can tell that it was not whole.
    active = juce::jlimit (0, numSlots, (int) parameters.count);
    sort();

    const auto after = shown();

    if (after.count != before.count)
        return true;

    // Only the active slots are compared, so a change to a point that the count hides needs no
    // redraw.
    for (size_t i = 0; i < (size_t) active; ++i)
    {
        const auto& a = after.points[i];
        const auto& b = before.points[i];

        if (a.x != b.x || a.y != b.y || a.selected != b.selected)
            return true;
    }

    return false;
}

//==============================================================================
void EqualiserPoints::select (int s) noexcept
{
    if (! isActive (s))
        return;

    // Every mirror is cleared, the inactive ones too, so that at most one flag stands.
    for (auto& m : mirrors)
        m.selected = false;

    slots[(size_t) s]->selected = true;
}

void EqualiserPoints::remove (int s) noexcept
{
    if (! isActive (s))
        return;

    renumber();

    // After renumber the mirrors are in slot order, so shifting them down keeps them sorted. With
    // four active points, removing slot 1 copies mirrors 2 and 3 into 1 and 2, and mirror 3 keeps
    // its copy without its flag.
    for (auto i = (size_t) s; i + 1 < (size_t) active; ++i)
        mirrors[i] = mirrors[i + 1];

    mirrors[(size_t) active - 1].selected = false;
    --active;
    sort();
}

void EqualiserPoints::add (juce::Point<float> p) noexcept
{
    if (active >= numSlots)
        return;

    renumber();

    for (auto& m : mirrors)
        m.selected = false;

    // The new point goes into the first inactive mirror, and sort then moves its slot to its x
    // position.
    mirrors[(size_t) active] = { p.x, p.y, true };
    ++active;
    sort();
}

void EqualiserPoints::move (int s, juce::Point<float> p) noexcept
{
    if (! isActive (s))
        return;

    renumber();
    mirrors[(size_t) s].x = p.x;
    mirrors[(size_t) s].y = p.y;
    sort();
}

void EqualiserPoints::renumber() noexcept
{
    // A temporary copy is needed because the slots point into mirrors: writing the mirrors in
    // place would overwrite points that have not been read yet.
    std::array<EQpoint, numSlots> inSlotOrder;

    for (size_t i = 0; i < slots.size(); ++i)
        inSlotOrder[i] = *slots[i];

    mirrors = inSlotOrder;

    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = &mirrors[i];
}

EqualiserPoints::Writes EqualiserPoints::takeWrites() noexcept
{
    // Renumbering first gives any point whose slot changed since the last write a new parameter
    // index, so it differs from held there and is written.
    renumber();
    Writes writes;

    for (size_t i = 0; i < (size_t) active; ++i)
    {
        const juce::Point<float> point { mirrors[i].x, mirrors[i].y };
        // The comparison is exact, so any float change at all counts as a write.
        writes.points[i] = point != held[i];
        held[i] = point;
    }

    // A count that is not whole (the parameter's range is continuous) is written as the whole
    // number of points drawn.
    writes.count = heldCount != (float) active;
    heldCount = (float) active;
    return writes;
}

//==============================================================================
bool EqualiserPoints::isActive (int s) const noexcept
{
    return juce::isPositiveAndBelow (s, active);
}

bool EqualiserPoints::drawnBefore (const EQpoint* a, const EQpoint* b) const noexcept
{
    const auto indexA = a - mirrors.data();
    const auto indexB = b - mirrors.data();
    const auto activeA = indexA < active;

    // Active points come before inactive ones. Between two active points a nonzero comparator
    // result decides; a tie, or two inactive points, falls back to the mirror index.
    if (activeA != (indexB < active))
        return activeA;

    if (activeA)
        if (const auto byX = FloatElementComparator::compareElements (a, b); byX != 0)
            return byX < 0;

    return indexA < indexB;
}

void EqualiserPoints::sort() noexcept
{
    // Insertion sort: sixteen slots, nearly always in order already.
    for (size_t i = 1; i < slots.size(); ++i)
    {
        auto* const point = slots[i];
        auto j = i;

        // The loop only shifts while strictly before, so equal entries keep their order. All
        // sixteen slots are sorted, which leaves the inactive mirrors after the active ones.
        for (; j > 0 && drawnBefore (point, slots[j - 1]); --j)
            slots[j] = slots[j - 1];

        slots[j] = point;
    }
}
