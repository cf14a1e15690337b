/*
 * Tests EqualiserPoints, which maps up to sixteen point parameters onto drawing slots. follow
 * reads the parameters and sorts the active points by x, with ties broken by parameter index.
 * select rings a point, and the ring stays with that point while others pass it or while it is
 * hidden. move, add, remove and renumber edit the slots, and takeWrites reports which parameters,
 * and whether the count, must be written back. The helpers build Parameters from a short list,
 * print the active slots as text and check that inactive slots mirror their own indices.
 */
#include "EqualiserPoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    using Points = std::vector<juce::Point<float>>;

    /** Parameters holding these points at indices 0, 1, ... (the rest at x 1, y 0.5) with this count. */
    EqualiserPoints::Parameters parameters (const Points& points, float count)
    {
        EqualiserPoints::Parameters p;
        // Every unlisted point sits at x 1, y 0.5, which is why the sixteen-point cases print (1,
        // 0.5) again and again.
        p.points.fill ({ 1.0f, 0.5f });

        for (size_t i = 0; i < points.size(); ++i)
            p.points[i] = points[i];

        // The count is a float like the parameter, so tests can pass fractions, negatives and
        // values past sixteen.
        p.count = count;
        return p;
    }

    // The count defaults to the number of listed points, all of them active.
    EqualiserPoints::Parameters parameters (const Points& points) { return parameters (points, (int) points.size()); }

    /** Each active slot as "index:(x, y)", with a * for the ringed one. */
    std::string shown (const EqualiserPoints& e)
    {
        std::ostringstream text;

        // Floats print with the stream's default six significant digits, so 0.3f appears as 0.3. A
        // ringed parameter 2 in slot 1 prints as "2:(0.6, 0.8)* ".
        for (int s = 0; s < e.count(); ++s)
            text << e.parameterOf (s) << ":(" << e.slot (s).x << ", " << e.slot (s).y << ")" << (e.slot (s).selected ? "*" : "") << " ";

        return text.str();
    }

    /** The inactive slots mirror the inactive indices in order. */
    ::testing::AssertionResult inactiveInIndexOrder (const EqualiserPoints& e)
    {
        // With count 2, slot 2 must mirror parameter 2, slot 3 parameter 3, and so on up to the
        // last slot.
        for (int s = e.count(); s < EqualiserPoints::numSlots; ++s)
            if (e.parameterOf (s) != s)
                return ::testing::AssertionFailure() << "slot " << s << " mirrors " << e.parameterOf (s);

        return ::testing::AssertionSuccess();
    }
}

TEST (EqualiserPoints, FollowShowsTheActivePointsInTheEnginesOrder)
{
    struct Case
    {
        const char* name;
        EqualiserPoints::Parameters from;
        const char* expected;
    };

    // Ties go by index: x 0.5, 0, 0.5, 0.5 gives 1, 0, 2, 3. A count of 2 leaves parameter 2 out
    // although its x of 0 is leftmost. 40 clamps to sixteen, and -3 to none.
    const Case cases[] = {
        { "in order", parameters ({ { 0, 0.5f }, { 0.3f, 0.2f }, { 1, 0.5f } }), "0:(0, 0.5) 1:(0.3, 0.2) 2:(1, 0.5) " },
        { "out of order", parameters ({ { 0, 0.5f }, { 0.9f, 0.3f }, { 0.6f, 0.8f }, { 1, 0.5f } }), "0:(0, 0.5) 2:(0.6, 0.8) 1:(0.9, 0.3) 3:(1, 0.5) " },
        { "equal x by index", parameters ({ { 0.5f, 0.1f }, { 0, 0.5f }, { 0.5f, 0.9f }, { 0.5f, 0.4f } }), "1:(0, 0.5) 0:(0.5, 0.1) 2:(0.5, 0.9) 3:(0.5, 0.4) " },
        { "inactive points stay out, even left of the active ones", parameters ({ { 0.5f, 0.5f }, { 1, 0.5f }, { 0, 0.1f }, { 0.2f, 0.2f } }, 2), "0:(0.5, 0.5) 1:(1, 0.5) " },
        { "no point", parameters ({ { 0, 0.5f } }, 0), "" },
        { "one point", parameters ({ { 0.4f, 0.2f } }, 1), "0:(0.4, 0.2) " },
        { "sixteen", parameters ({ { 0.9f, 0.5f } }, 16), "0:(0.9, 0.5) 1:(1, 0.5) 2:(1, 0.5) 3:(1, 0.5) 4:(1, 0.5) 5:(1, 0.5) 6:(1, 0.5) 7:(1, 0.5) 8:(1, 0.5) 9:(1, 0.5) 10:(1, 0.5) 11:(1, 0.5) 12:(1, 0.5) 13:(1, 0.5) 14:(1, 0.5) 15:(1, 0.5) " },
        { "a count beyond the slots", parameters ({ { 0, 0.5f } }, 40), "0:(0, 0.5) 1:(1, 0.5) 2:(1, 0.5) 3:(1, 0.5) 4:(1, 0.5) 5:(1, 0.5) 6:(1, 0.5) 7:(1, 0.5) 8:(1, 0.5) 9:(1, 0.5) 10:(1, 0.5) 11:(1, 0.5) 12:(1, 0.5) 13:(1, 0.5) 14:(1, 0.5) 15:(1, 0.5) " },
        { "a negative count", parameters ({ { 0, 0.5f } }, -3), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EqualiserPoints points;
        points.follow (c.from);
        EXPECT_EQ (shown (points), c.expected);
        EXPECT_TRUE (inactiveInIndexOrder (points));
    }

    // Equal x by index also when the later index was drawn first before.
    EqualiserPoints points;
    points.follow (parameters ({ { 0, 0.5f }, { 0.9f, 0.3f }, { 0.6f, 0.8f }, { 1, 0.5f } }));
    points.follow (parameters ({ { 0, 0.5f }, { 0.9f, 0.3f }, { 0.9f, 0.8f }, { 1, 0.5f } }));
    // Once parameter 2 reaches parameter 1's x, the tie goes by index (1 before 2), not by the
    // order of the previous drawing.
    EXPECT_EQ (shown (points), "0:(0, 0.5) 1:(0.9, 0.3) 2:(0.9, 0.8) 3:(1, 0.5) ");
}

TEST (EqualiserPoints, FollowSaysWhetherTheDrawingChanged)
{
    EqualiserPoints points;
    const Points start { { 0, 0.5f }, { 0.3f, 0.3f }, { 0.6f, 0.8f }, { 1, 0.5f } };
    // The first follow changes the empty drawing; the same parameters again change nothing.
    EXPECT_TRUE (points.follow (parameters (start)));
    EXPECT_FALSE (points.follow (parameters (start))) << "the same again";

    auto hidden = parameters (start);
    hidden.points[7] = { 0.1f, 0.1f };
    // Parameter 7 lies beyond the count of four, so moving it leaves the drawing alone.
    EXPECT_FALSE (points.follow (hidden)) << "an inactive point moved";

    // Two points trade parameters: the same drawing.
    EXPECT_FALSE (points.follow (parameters ({ { 0, 0.5f }, { 0.6f, 0.8f }, { 0.3f, 0.3f }, { 1, 0.5f } })));

    // The ring moves with the selected point when another point passes it.
    points.select (1);
    // After the swap the x order is 0, 2 (0.3), 1 (0.6), 3, so slot 1 holds parameter 2.
    ASSERT_EQ (points.parameterOf (1), 2);
    // Parameter 2 moves to 0.7, past parameter 1 at 0.6. The ring follows it to slot 2, and the
    // call reports a change.
    EXPECT_TRUE (points.follow (parameters ({ { 0, 0.5f }, { 0.6f, 0.8f }, { 0.7f, 0.3f }, { 1, 0.5f } })));
    EXPECT_EQ (points.selectedSlot(), 2);

    EXPECT_TRUE (points.follow (parameters ({ { 0, 0.5f }, { 0.6f, 0.8f }, { 0.7f, 0.35f }, { 1, 0.5f } }))) << "a height";
    EXPECT_TRUE (points.follow (parameters ({ { 0, 0.5f }, { 0.6f, 0.8f }, { 0.7f, 0.35f }, { 1, 0.5f } }, 3))) << "the count";
}

TEST (EqualiserPoints, TheSelectionFollowsItsPointAndIsNeverDoubled)
{
    EqualiserPoints points;
    points.follow (parameters ({ { 0, 0.5f }, { 0.3f, 0.3f }, { 0.6f, 0.8f }, { 1, 0.5f } }));
    // Slot 1 holds parameter 1 at x 0.3.
    points.select (1);

    // Another point passes it: the ring stays on point 1.
    points.follow (parameters ({ { 0, 0.5f }, { 0.3f, 0.3f }, { 0.2f, 0.8f }, { 1, 0.5f } }));
    // Parameter 2 at 0.2 now comes first, pushing parameter 1 and its ring to slot 2.
    EXPECT_EQ (shown (points), "0:(0, 0.5) 2:(0.2, 0.8) 1:(0.3, 0.3)* 3:(1, 0.5) ");

    // The count hides it and brings it back, moved meanwhile: still ringed.
    points.follow (parameters ({ { 0, 0.5f }, { 0.3f, 0.3f }, { 0.2f, 0.8f }, { 1, 0.5f } }, 1));
    // With count 1 only parameter 0 is active, so no slot is ringed, yet parameter 1 stays
    // selected.
    EXPECT_EQ (points.selectedSlot(), -1);
    points.follow (parameters ({ { 0, 0.5f }, { 0.7f, 0.1f }, { 0.2f, 0.8f }, { 1, 0.5f } }, 4));
    EXPECT_EQ (shown (points), "0:(0, 0.5) 2:(0.2, 0.8) 1:(0.7, 0.1)* 3:(1, 0.5) ");

    // Hidden again, the user selects another point: bringing it back rings only the latest choice.
    points.follow (parameters ({ { 0, 0.5f }, { 0.7f, 0.1f }, { 0.2f, 0.8f }, { 1, 0.5f } }, 1));
    // Slot 0 is parameter 0, the only active point, and this choice replaces the hidden selection.
    points.select (0);
    points.follow (parameters ({ { 0, 0.5f }, { 0.7f, 0.1f }, { 0.2f, 0.8f }, { 1, 0.5f } }, 4));
    EXPECT_EQ (shown (points), "0:(0, 0.5)* 2:(0.2, 0.8) 1:(0.7, 0.1) 3:(1, 0.5) ");

    // An added point is the only one ringed, hidden ones included.
    points.follow (parameters ({ { 0, 0.5f }, { 0.7f, 0.1f }, { 0.2f, 0.8f }, { 1, 0.5f } }, 2));
    // With count 2, slot 1 is parameter 1 at x 0.7; count 1 then hides it while it stays selected.
    points.select (1);
    points.follow (parameters ({ { 0, 0.5f }, { 0.7f, 0.1f }, { 0.2f, 0.8f }, { 1, 0.5f } }, 1));
    // add rings the new point, and the remembered hidden selection must not be flagged as well, so
    // all sixteen slots are counted.
    points.add ({ 0.5f, 0.5f });
    int flags = 0;

    for (int s = 0; s < EqualiserPoints::numSlots; ++s)
        flags += points.slot (s).selected ? 1 : 0;

    EXPECT_EQ (flags, 1);
}

TEST (EqualiserPoints, EditsRenumberTheSlotsAndChangeOnlyTheirPoint)
{
    // Points out of index order, as host changes leave them; point 2 is selected. An edit first
    // makes slot i mirror i (what it then changes moves with its point); the write-back that follows
    // renumbers again.
    const auto mixed = parameters ({ { 0, 0.5f }, { 0.9f, 0.3f }, { 0.6f, 0.8f }, { 1, 0.5f }, { 0.2f, 0.4f } }, 4);

    struct Case
    {
        const char* name;
        std::function<void (EqualiserPoints&)> edit;
        const char* expected;
    };

    // renumber alone gives parameter 1 the point at 0.6 and parameter 2 the one at 0.9, ring
    // included. Moving slot 1 to 0.95 passes 0.9 and sorts after it. Moving slot 2 onto x 0.6 ties
    // with parameter 1, which keeps slot 1 by index. add uses parameter 4, the first inactive one,
    // and places an equal x after the existing point.
    const Case cases[] = {
        { "renumber alone", [] (auto& p) { p.renumber(); }, "0:(0, 0.5) 1:(0.6, 0.8)* 2:(0.9, 0.3) 3:(1, 0.5) " },
        { "move past a neighbour", [] (auto& p) { p.move (1, { 0.95f, 0.7f }); }, "0:(0, 0.5) 2:(0.9, 0.3) 1:(0.95, 0.7)* 3:(1, 0.5) " },
        { "move onto a neighbour's x keeps the slot order", [] (auto& p) { p.move (2, { 0.6f, 0.1f }); }, "0:(0, 0.5) 1:(0.6, 0.8)* 2:(0.6, 0.1) 3:(1, 0.5) " },
        { "remove the selected point", [] (auto& p) { p.remove (1); }, "0:(0, 0.5) 1:(0.9, 0.3) 2:(1, 0.5) " },
        { "remove another point", [] (auto& p) { p.remove (2); }, "0:(0, 0.5) 1:(0.6, 0.8)* 2:(1, 0.5) " },
        { "add", [] (auto& p) { p.add ({ 0.7f, 0.2f }); }, "0:(0, 0.5) 1:(0.6, 0.8) 4:(0.7, 0.2)* 2:(0.9, 0.3) 3:(1, 0.5) " },
        { "add at an existing x: after it", [] (auto& p) { p.add ({ 0.6f, 0.2f }); }, "0:(0, 0.5) 1:(0.6, 0.8) 4:(0.6, 0.2)* 2:(0.9, 0.3) 3:(1, 0.5) " },
        { "an edit, then renumber: slot i mirrors i", [] (auto& p) { p.move (1, { 0.95f, 0.7f }); p.renumber(); }, "0:(0, 0.5) 1:(0.9, 0.3) 2:(0.95, 0.7)* 3:(1, 0.5) " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EqualiserPoints points;
        points.follow (mixed);
        points.select (1);
        // Checks that the setup matches the mixed order above before the edit runs.
        ASSERT_EQ (points.parameterOf (1), 2);

        c.edit (points);
        EXPECT_EQ (shown (points), c.expected);
        // After each edit the inactive slots still mirror their indices, including after add has
        // made parameter 4 active.
        EXPECT_TRUE (inactiveInIndexOrder (points));
    }
}

TEST (EqualiserPoints, ARemovalLeavesTheFreedSlotUnflagged)
{
    EqualiserPoints points;
    points.follow (parameters ({ { 0, 0.5f }, { 0.3f, 0.3f }, { 0.6f, 0.8f }, { 1, 0.5f } }));
    // Slot 3 holds parameter 3 at x 1.
    points.select (3);
    points.remove (1);

    EXPECT_EQ (points.count(), 3);
    // Removing slot 1 shifts the later slots down by one, so the selected point moves from slot 3
    // to slot 2.
    EXPECT_EQ (points.slot (2).selected, true) << "the flag moved with its point";
    EXPECT_EQ (points.slot (3).selected, false);
    EXPECT_EQ (points.slot (3).x, 1.0f) << "the freed slot keeps a copy of the last point";
}

TEST (EqualiserPoints, EditsOfNoActiveSlotChangeNothing)
{
    const struct
    {
        const char* name;
        int count;
        std::function<void (EqualiserPoints&)> edit;
    } cases[] = {
        { "remove with no point", 0, [] (auto& p) { p.remove (0); } },
        { "remove past the last", 3, [] (auto& p) { p.remove (3); } },
        { "move a negative slot", 3, [] (auto& p) { p.move (-1, { 0.5f, 0.5f }); } },
        { "select an inactive slot", 3, [] (auto& p) { p.select (5); } },
        { "add to sixteen", 16, [] (auto& p) { p.add ({ 0.5f, 0.5f }); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EqualiserPoints points;
        // The three listed points are followed with counts of 0, 3 or 16. At count 3, slot 5 is
        // inactive and slot 3 is one past the last.
        points.follow (parameters ({ { 0, 0.5f }, { 0.9f, 0.3f }, { 0.6f, 0.8f } }, c.count));
        const auto before = shown (points);

        c.edit (points);
        EXPECT_EQ (shown (points), before);
        // The count stays as followed, clamped to 0..16. At sixteen, add finds no free parameter
        // and changes nothing.
        EXPECT_EQ (points.count(), juce::jlimit (0, 16, c.count));
    }
}

TEST (EqualiserPoints, AWriteBackWritesOnlyWhatDiffersFromTheParameters)
{
    // Parameters 0 to 3 active and in x order; parameter 4 and the rest wait at (1, 0.5).
    const auto inOrder = parameters ({ { 0, 0.5f }, { 0.3f, 0.3f }, { 0.6f, 0.8f }, { 1, 0.5f } });

    // Prints the parameter indices flagged for writing, then "count" if the count must be written,
    // for example "1 2 count".
    const auto written = [] (const EqualiserPoints::Writes& w) {
        std::ostringstream text;

        for (size_t i = 0; i < w.points.size(); ++i)
            if (w.points[i])
                text << i << " ";

        text << (w.count ? "count" : "");
        return text.str();
    };

    struct Case
    {
        const char* name;
        EqualiserPoints::Parameters from;
        std::function<void (EqualiserPoints&)> edit;
        const char* expected;
    };

    // Moving slot 1 past x 0.6 swaps what parameters 1 and 2 hold, so both are written. Removing
    // slot 1 shifts 0.6 and 1 down into parameters 1 and 2 and lowers the count to 3. Adding at
    // 0.45 puts 0.45, 0.6 and 1 into parameters 2, 3 and 4, and parameter 4 already holds (1,
    // 0.5), so only 2, 3 and the count are written.
    const Case cases[] = {
        { "no edit", inOrder, [] (auto&) {}, "" },
        { "a move", inOrder, [] (auto& p) { p.move (1, { 0.35f, 0.2f }); }, "1 " },
        { "a move of the height alone", inOrder, [] (auto& p) { p.move (2, { 0.6f, 0.5f }); }, "2 " },
        { "a move to where the point is", inOrder, [] (auto& p) { p.move (2, { 0.6f, 0.8f }); }, "" },
        { "a move past a neighbour: both change index", inOrder, [] (auto& p) { p.move (1, { 0.7f, 0.2f }); }, "1 2 " },
        { "a removal: the points after it move down", inOrder, [] (auto& p) { p.remove (1); }, "1 2 count" },
        { "an addition: parameter 4 already holds the last point", inOrder, [] (auto& p) { p.add ({ 0.45f, 0.2f }); }, "2 3 count" },
        { "parameters out of order are written in order", parameters ({ { 0, 0.5f }, { 0.9f, 0.3f }, { 0.6f, 0.8f }, { 1, 0.5f } }), [] (auto&) {}, "1 2 " },
        { "a count that is not whole", parameters ({ { 0, 0.5f }, { 1, 0.5f } }, 2.7f), [] (auto&) {}, "count" },
        { "a second write-back writes only the edit since the first", inOrder,
          [] (auto& p) { p.move (1, { 0.35f, 0.2f }); p.takeWrites(); p.move (2, { 0.6f, 0.1f }); }, "2 " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EqualiserPoints points;
        points.follow (c.from);
        c.edit (points);
        // Out-of-order parameters differ from the write-back because it puts slot i into parameter
        // i, and a count of 2.7 differs from the whole count of two points.
        EXPECT_EQ (written (points.takeWrites()), c.expected);
        EXPECT_EQ (written (points.takeWrites()), "") << "once written, nothing is left to write";
        // After a write-back has renumbered the slots, the inactive ones still mirror their
        // indices.
        EXPECT_TRUE (inactiveInIndexOrder (points));
    }
}
