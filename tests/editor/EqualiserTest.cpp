/*
 * Tests the equaliser editor: the static geometry helpers (curve building, hit testing, distance
 * to the curve), mouse gestures played through a synthetic mouse, host writes made on other
 * threads, state restores by several routes, and the pixels the view paints. A typical test seeds
 * a processor's points, builds an Equaliser over it at 448 by 108 or 896 by 216, acts, then
 * compares the processor's parameters with the view's active slots. Host-thread writes are taken
 * into the slots by EqualiserTestAccess::takeHostChanges or an editor timer tick before any
 * comparison. Helpers convert between parameters, slots and pixels, and tables describe gestures,
 * host sequences and restore routes.
 */
#include "EditorHarness.h"
#include "EqualiserTestSupport.h"
#include "GLProbe.h"
#include "HostileStates.h"
#include "ProgramMenu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

namespace
{
    using Points = std::vector<juce::Point<float>>;

    // Wraps plain points as EQpoint slots in the same order with the selected flag cleared, for
    // the static curve and hit-test functions that take slot pointers.
    std::vector<EQpoint> makeSlots (const Points& points)
    {
        std::vector<EQpoint> slots;

        for (auto p : points)
            slots.push_back ({ p.x, p.y, false });

        return slots;
    }

    // Returns the address of each slot; the pointers stay valid only while the given vector lives
    // and is not resized. Calls such as pointersTo (slots).data() rely on the temporary vector
    // lasting until the end of the full expression that uses it.
    std::vector<const EQpoint*> pointersTo (const std::vector<EQpoint>& slots)
    {
        std::vector<const EQpoint*> pointers;

        for (auto& s : slots)
            pointers.push_back (&s);

        return pointers;
    }

    // Lists each path element's first coordinate, which for start and line elements is the point
    // the element reaches, giving the curve's vertices in drawing order.
    std::vector<juce::Point<float>> vertices (const juce::Path& path)
    {
        std::vector<juce::Point<float>> result;
        juce::Path::Iterator i (path);

        while (i.next())
            result.push_back ({ i.x1, i.y1 });

        return result;
    }

    /** The parameters' points 0 .. numEQ - 1. */
    Points parameterPoints (OrvantisProAudioProcessor& processor)
    {
        Points points;

        // The count is cast to int, so a fractional count such as 2.7 lists points 0 and 1 only,
        // the whole part the view shows.
        for (int i = 0; i < (int) processor.getNamedParameter ("numEQ"); ++i)
            points.push_back (processor.getEQPoint (i));

        return points;
    }

    Points activeSlots (const Equaliser& eq)
    {
        Points points;

        // Reads only the first numEQ slots through the test accessor; slots beyond the view's
        // count are left out even if they still hold values.
        for (int i = 0; i < EqualiserTestAccess::numEQ (eq); ++i)
            points.push_back ({ EqualiserTestAccess::slot (eq, i).x, EqualiserTestAccess::slot (eq, i).y });

        return points;
    }

    ::testing::AssertionResult samePoints (const Points& actual, const Points& expected, float tolerance = 1.0e-6f)
    {
        // A size mismatch is reported first; otherwise the first pair differing by more than the
        // tolerance on either axis fails. Callers pass 0 where the view must equal the parameters
        // exactly.
        if (actual.size() != expected.size())
            return ::testing::AssertionFailure() << actual.size() << " points, expected " << expected.size();

        for (size_t i = 0; i < actual.size(); ++i)
            if (std::abs (actual[i].x - expected[i].x) > tolerance || std::abs (actual[i].y - expected[i].y) > tolerance)
                return ::testing::AssertionFailure() << "point " << i << " is (" << actual[i].x << ", " << actual[i].y
                                                     << "), expected (" << expected[i].x << ", " << expected[i].y << ")";

        return ::testing::AssertionSuccess();
    }

    // Modifier sets for synthetic presses; none holds no key or button, and rightButton stands for
    // a right-click.
    const juce::ModifierKeys none;
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
    const juce::ModifierKeys ctrlAlt (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
    const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

    // Reference point sets in normalised units, x from 0 at the left to 1 at the right and y from
    // 0 at the top; at 448 by 108 a y of 0.5 lies on pixel row 54.
    const Points flatPair { { 0.0f, 0.5f }, { 1.0f, 0.5f } };
    const Points fourPoints { { 0.0f, 0.5f }, { 0.25f, 0.3f }, { 0.5f, 0.7f }, { 1.0f, 0.5f } };
    const Points three { { 0.0f, 0.5f }, { 0.5f, 0.5f }, { 1.0f, 0.5f } };
}

//==============================================================================
TEST (EqualiserCurve, FlatDefaultIsOneSampleEvery0_0075FromTheLeftPointThenTheEnd)
{
    // Two points at mid height across 448 by 108, so the curve should be a horizontal line on row
    // 54.
    const auto slots = makeSlots (flatPair);
    juce::Path curve;
    Equaliser::buildCurve (curve, pointersTo (slots).data(), 2, 448.0f, 108.0f);
    const auto v = vertices (curve);

    // Single-precision accumulation of the step decides how many samples the width carries.
    int samples = 0;

    // Counts float steps of 0.0075 from 0 while below 1 plus a margin of 1e-7; the accumulated
    // rounding makes this 134 samples.
    for (float u = 0.0f; u < 1.0f + 1.0e-7f; u += 0.0075f)
        ++samples;

    // One start vertex, one per sample, and one final vertex at the end point: 1 + 134 + 1 = 136
    // vertices.
    ASSERT_EQ ((int) v.size(), 1 + samples + 1);
    EXPECT_EQ (samples, 134);
    EXPECT_EQ (v.front(), juce::Point<float> (0.0f, 54.0f));
    EXPECT_EQ (v[1], juce::Point<float> (0.0f, 54.0f)) << "each segment passes through its left point";
    EXPECT_EQ (v.back(), juce::Point<float> (448.0f, 54.0f));

    // Every vertex, start and end included, lies on row 54 because a flat pair gives a flat
    // spline.
    for (auto p : v)
        EXPECT_EQ (p.y, 54.0f);
}

TEST (EqualiserCurve, EndPointsRepeatAsTheirOwnNeighboursAndHeightsAreClamped)
{
    // Two points: P0 = P1 = 0.2, P2 = P3 = 0.8, so v(t) = -0.6 t³ + 0.9 t² + 0.3 t + 0.2.
    {
        // Worked check at t = 0.5: -0.075 + 0.225 + 0.15 + 0.2 = 0.5, so the sample at x 50 should
        // sit at y 50 in this 100 by 100 area.
        const auto slots = makeSlots ({ { 0.0f, 0.2f }, { 1.0f, 0.8f } });
        juce::Path curve;
        Equaliser::buildCurve (curve, pointersTo (slots).data(), 2, 100.0f, 100.0f);
        const auto v = vertices (curve);

        // The start vertex and the final exact end vertex are skipped; only sampled points are
        // compared with the cubic, within 2e-4 pixels.
        for (size_t k = 1; k + 1 < v.size(); ++k)
        {
            const double t = v[k].x / 100.0;
            EXPECT_NEAR (v[k].y, 100.0 * (((-0.6 * t + 0.9) * t + 0.3) * t + 0.2), 2.0e-4) << "sample " << k;
        }

        EXPECT_EQ (v.back(), juce::Point<float> (100.0f, 80.0f)) << "the end point is reached exactly";
    }

    // A peak at the top edge between two points at the top: the spline overshoots above 0 there
    // and is drawn along the edge; the end point itself is not clamped.
    {
        // Points 1 and 2 sit on y 0 at x 60 and 120 for width 200; the last point's y of 1.25 lies
        // below the 100-pixel area.
        const auto slots = makeSlots ({ { 0.0f, 0.5f }, { 0.3f, 0.0f }, { 0.6f, 0.0f }, { 1.0f, 1.25f } });
        juce::Path curve;
        Equaliser::buildCurve (curve, pointersTo (slots).data(), 4, 200.0f, 100.0f);
        const auto v = vertices (curve);
        int onTopEdge = 0;

        // All vertices but the last must stay within the area's height, so overshoot in either
        // direction is clamped.
        for (size_t k = 0; k + 1 < v.size(); ++k)
        {
            EXPECT_GE (v[k].y, 0.0f);
            EXPECT_LE (v[k].y, 100.0f);
            // Counts samples strictly between the two top points that were clamped to exactly row
            // 0.
            onTopEdge += (v[k].x > 60.0f && v[k].x < 120.0f && v[k].y == 0.0f) ? 1 : 0;
        }

        // More than five clamped samples shows the overshoot was flattened along the edge over a
        // stretch, not at a single sample. The last vertex is the end point unclamped: 1.25 × 100
        // = 125.
        EXPECT_GT (onTopEdge, 5);
        EXPECT_EQ (v.back(), juce::Point<float> (200.0f, 125.0f));
    }
}

TEST (EqualiserCurve, OnePointIsAZeroLengthCurveAndNoPointNoCurve)
{
    // A single point at (0.3, 0.25).
    const auto slots = makeSlots ({ { 0.3f, 0.25f } });
    juce::Path curve;

    Equaliser::buildCurve (curve, pointersTo (slots).data(), 1, 448.0f, 108.0f);
    EXPECT_FALSE (curve.isEmpty());
    const auto v = vertices (curve);
    // One point yields a start and one more vertex at the same place: a zero-length curve that is
    // still a non-empty path.
    ASSERT_EQ (v.size(), 2u);
    EXPECT_EQ (v[0], v[1]);

    // The same path object is rebuilt with a count of 0 and must end empty, so nothing from the
    // previous build may remain.
    Equaliser::buildCurve (curve, pointersTo (slots).data(), 0, 448.0f, 108.0f);
    EXPECT_TRUE (curve.isEmpty());
    // With no segment to measure, the distance is infinity rather than 0, so no click can count as
    // near an empty curve.
    EXPECT_EQ (Equaliser::distanceToCurve (curve, { 10.0f, 10.0f }), std::numeric_limits<float>::infinity());
}

TEST (EqualiserCurve, HitTestTakesTheNearestBelowTwelvePixelsAndTheLowerSlotOnTies)
{
    // At 448 x 108: slot 1 at (105, 54), slot 2 at (119, 54), slot 3 at (224, 54).
    const auto slots = makeSlots ({ { 0.0f, 0.5f }, { 0.234375f, 0.5f }, { 0.265625f, 0.5f }, { 0.5f, 0.5f }, { 1.0f, 0.5f } });
    // Slots 1 and 2 are 14 pixels apart, so a press midway, at 112, is 7 pixels from each and
    // tests the tie rule.
    const auto p = pointersTo (slots);

    struct Case
    {
        juce::Point<float> m;
        int expected;
    };

    // Traces: (113, 54) is 8 from slot 1 and 6 from slot 2, so slot 2; (224, 66) is exactly 12
    // from slot 3 and misses, so the radius is strictly below 12; (231, 63) is sqrt (7² + 9²) ≈
    // 11.4 from slot 3; (0, 0) is 54 from slot 0; (447, 60) is sqrt (1 + 36) ≈ 6.1 from slot 4 at
    // (448, 54).
    for (auto c : { Case { { 112.0f, 54.0f }, 1 },   // 7 pixels from both
                    Case { { 113.0f, 54.0f }, 2 },
                    Case { { 224.0f, 66.0f }, -1 },   // exactly 12 pixels
                    Case { { 224.0f, 65.0f }, 3 },
                    Case { { 231.0f, 63.0f }, 3 },   // 11.4 pixels along a diagonal
                    Case { { 0.0f, 0.0f }, -1 },
                    Case { { 447.0f, 60.0f }, 4 } })
        EXPECT_EQ (Equaliser::findPointAt (p.data(), (int) p.size(), 448.0f, 108.0f, c.m), c.expected) << c.m.toString();

    // A count of 0 returns -1 whatever the position.
    EXPECT_EQ (Equaliser::findPointAt (p.data(), 0, 448.0f, 108.0f, { 0.0f, 54.0f }), -1) << "no active slot";
}

TEST (EqualiserCurve, DistanceToCurveUsesThePerpendicularFootOrTheNearerEnd)
{
    juce::Path curve;
    // An L-shaped path: along the top from (0, 0) to (100, 0), then down to (100, 100).
    curve.startNewSubPath (0.0f, 0.0f);
    curve.lineTo (100.0f, 0.0f);
    curve.lineTo (100.0f, 100.0f);

    // Traces: (50, 20) drops 20 straight onto the top segment; (130, 50) is 30 right of the
    // vertical one; (-3, -4) lies before the start, so the distance is to (0, 0), the 3-4-5
    // triangle's 5; (100, 140) is 40 past the end.
    EXPECT_FLOAT_EQ (Equaliser::distanceToCurve (curve, { 50.0f, 20.0f }), 20.0f);
    EXPECT_FLOAT_EQ (Equaliser::distanceToCurve (curve, { 130.0f, 50.0f }), 30.0f);
    EXPECT_FLOAT_EQ (Equaliser::distanceToCurve (curve, { -3.0f, -4.0f }), 5.0f);
    EXPECT_FLOAT_EQ (Equaliser::distanceToCurve (curve, { 100.0f, 140.0f }), 40.0f);

    // The distance within which a click adds a point grows with the area: about 21.24 pixels at
    // 448 by 108 and about 84.94 at twice each side, close to four times as much. The gesture
    // table leans on this: 15 pixels add a point and 30 do not at the small size, 60 add and 90 do
    // not at the large one.
    EXPECT_NEAR (Equaliser::addDistance (448.0f, 108.0f), 21.24, 0.01);
    EXPECT_NEAR (Equaliser::addDistance (896.0f, 216.0f), 84.94, 0.01);
}

//==============================================================================
namespace
{
    // The two kinds of synthetic mouse step a gesture entry can hold.
    enum class Do
    {
        down,
        drag
    };

    // One step: a press at a pixel with modifiers, or a drag. Drag offsets are measured from the
    // press, not from the previous drag: the neighbour-swap entry drags 60 then 134 and ends at
    // 0.3 + 134 / W.
    struct Step
    {
        Do action;
        juce::Point<float> where;   // position for a press, offset from the press for a drag
        juce::ModifierKeys mods {};
    };

    // A table entry: the area size, starting points, steps, and the parameter points and selected
    // slot expected afterwards.
    struct Gesture
    {
        const char* name;
        int width, height;
        Points start;
        std::vector<Step> steps;
        Points expected;
        int expectedSelection;   // slot, or -1
    };

    // The smaller size as floats, used to turn pixel offsets into normalised ones, such as 10 / H
    // for a 10-pixel drag.
    constexpr float W = 448.0f, H = 108.0f;
}

// Each entry runs on a fresh processor and view, so entries cannot affect one another.
TEST (EqualiserGestures, WriteTheParametersTheyShould)
{
    // Sixteen evenly spaced flat points at x = i / 15, used to show that no point is added at this
    // count.
    const Points sixteen = [] { Points p; for (int i = 0; i < 16; ++i) p.push_back ({ (float) i / 15.0f, 0.5f }); return p; }();
    // The middle two points sit at pixels 105 and 119, the same pair as in the hit-test case.
    const Points spaced { { 0.0f, 0.5f }, { 0.234375f, 0.5f }, { 0.265625f, 0.5f }, { 1.0f, 0.5f } };
    // Point 1 lies at pixel 134.4 and point 2 at 224; a drag of 134 from point 1 reaches x ≈ 0.599
    // and so passes point 2.
    const Points neighbours { { 0.0f, 0.5f }, { 0.3f, 0.5f }, { 0.5f, 0.5f }, { 1.0f, 0.5f } };

    // Worked entries: in the right-click removal, (112, 32) is within half a pixel of point 1 at
    // (112, 32.4); dragging the first point 500 up clamps y to 0 while x stays 0; in the 16-point
    // entry (15, 60) is about 16 pixels from both point 0 and point 1 at x 29.9, so it hits
    // neither and the count forbids an add. A point added at an existing x goes after it, as
    // selection 2 in the 12-pixel entry shows.
    const Gesture gestures[] = {
        { "equal distance picks the lower slot", 448, 108, spaced, { { Do::down, { 112, 54 } }, { Do::drag, { 0, 10 } } }, { { 0, 0.5f }, { 0.234375f, 0.5f + 10 / H }, { 0.265625f, 0.5f }, { 1, 0.5f } }, 1 },
        { "12 pixels from a point is no hit, so a point is added on the curve", 448, 108, three, { { Do::down, { 224, 66 } } }, { { 0, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 66 / H }, { 1, 0.5f } }, 2 },
        { "11 pixels from a point picks it", 448, 108, three, { { Do::down, { 224, 65 } }, { Do::drag, { 0, 5 } } }, { { 0, 0.5f }, { 0.5f, 0.5f + 5 / H }, { 1, 0.5f } }, 1 },
        { "ctrl-click on the first point only selects it", 448, 108, three, { { Do::down, { 0, 54 }, ctrl }, { Do::drag, { 30, -10 } } }, { { 0, 0.5f - 10 / H }, { 0.5f, 0.5f }, { 1, 0.5f } }, 0 },
        { "right-click on the last point only selects it", 448, 108, three, { { Do::down, { 447, 54 }, rightButton }, { Do::drag, { -40, 0 } } }, { { 0, 0.5f }, { 0.5f, 0.5f }, { 1, 0.5f } }, 2 },
        { "right-click on an inner point removes it", 448, 108, fourPoints, { { Do::down, { 112, 32 }, rightButton } }, { { 0, 0.5f }, { 0.5f, 0.7f }, { 1, 0.5f } }, -1 },
        { "ctrl-click on an inner point removes it", 448, 108, fourPoints, { { Do::down, { 224, 76 }, ctrl } }, { { 0, 0.5f }, { 0.25f, 0.3f }, { 1, 0.5f } }, -1 },
        { "alt-click on an end point puts it at 0 dB", 448, 108, { { 0, 0.2f }, { 1, 0.8f } }, { { Do::down, { 447, 86 }, alt } }, { { 0, 0.2f }, { 1, 0.5f } }, 1 },
        { "ctrl-alt-click removes an inner point and puts the next at 0 dB", 448, 108, fourPoints, { { Do::down, { 112, 32 }, ctrlAlt } }, { { 0, 0.5f }, { 0.5f, 0.5f }, { 1, 0.5f } }, -1 },
        { "a removal keeps the selection of another point", 448, 108, fourPoints, { { Do::down, { 224, 76 } }, { Do::down, { 112, 32 }, ctrl }, { Do::drag, { 0, -10 } } }, { { 0, 0.5f }, { 0.5f, 0.7f - 10 / H }, { 1, 0.5f } }, 1 },
        { "a click 15 pixels from the curve adds a point there; 30 pixels away nothing, and a drag moves the added point", 448, 108, flatPair, { { Do::down, { 300, 69 } }, { Do::down, { 20, 85 } }, { Do::drag, { 10, -5 } } }, { { 0, 0.5f }, { 310 / W, 64 / H }, { 1, 0.5f } }, 1 },
        { "16 points: a click near the curve adds nothing", 448, 108, sixteen, { { Do::down, { 15, 60 } }, { Do::drag, { 0, 20 } } }, sixteen, -1 },
        { "the first point stays at x 0 and stops at the top edge", 448, 108, flatPair, { { Do::down, { 0, 54 } }, { Do::drag, { 100, -500 } } }, { { 0, 0 }, { 1, 0.5f } }, 0 },
        { "the last point stays at x 1 and stops at the bottom edge", 448, 108, flatPair, { { Do::down, { 447, 54 } }, { Do::drag, { -100, 500 } } }, { { 0, 0.5f }, { 1, 1 } }, 1 },
        { "an inner point stops at the left edge's neighbour order", 448, 108, three, { { Do::down, { 224, 54 } }, { Do::drag, { -1000, 0 } } }, { { 0, 0.5f }, { 0, 0.5f }, { 1, 0.5f } }, 1 },
        { "dragging past a neighbour swaps their slots and keeps the selection", 448, 108, neighbours, { { Do::down, { 134, 54 } }, { Do::drag, { 60, 0 } }, { Do::drag, { 134, 0 } } }, { { 0, 0.5f }, { 0.5f, 0.5f }, { 0.3f + 134 / W, 0.5f }, { 1, 0.5f } }, 2 },
        { "a single point drags to x 1", 448, 108, { { 0, 0.5f } }, { { Do::down, { 0, 54 } }, { Do::drag, { 50, 10 } } }, { { 1, 0.5f + 10 / H } }, 0 },
        { "full size: a click 60 pixels from the curve adds a point", 896, 216, flatPair, { { Do::down, { 400, 168 } } }, { { 0, 0.5f }, { 400 / 896.0f, 168 / 216.0f }, { 1, 0.5f } }, 1 },
        { "full size: 90 pixels from the curve adds nothing", 896, 216, flatPair, { { Do::down, { 600, 18 } } }, flatPair, -1 },
        { "full size: a drag moves by the pixel offset over the full size", 896, 216, three, { { Do::down, { 448, 108 } }, { Do::drag, { 89.6f, -21.6f } } },   // rounded to (90, -22)
          { { 0, 0.5f }, { 0.5f + 90 / 896.0f, 0.5f - 22 / 216.0f }, { 1, 0.5f } },
          1 },
    };

    // In the single-point entry the lone point counts as the last, so a drag puts it at x 1; in
    // the full-size drag entry the fractional offset is rounded to whole pixels before it applies.
    for (const auto& g : gestures)
    {
        SCOPED_TRACE (g.name);
        OrvantisProAudioProcessor processor;
        setEqualiserPoints (processor, g.start);
        Equaliser eq (processor);
        eq.setSize (g.width, g.height);
        SyntheticMouse mouse (eq);

        // Steps play in order on the one mouse, so each drag is measured from the latest press.
        for (const auto& step : g.steps)
        {
            if (step.action == Do::down)
                mouse.down (step.where, step.mods);
            else
                mouse.dragBy (step.where);
        }

        // Both the parameters and the view's slots must hold the expected points, in index order,
        // within 1e-6.
        EXPECT_TRUE (samePoints (parameterPoints (processor), g.expected));
        EXPECT_TRUE (samePoints (activeSlots (eq), g.expected)) << "the slots follow the parameters";
        EXPECT_EQ (EqualiserTestAccess::selectedIndex (eq), g.expectedSelection);

        // The selected flag must be set on the expected slot alone; -1 means no slot carries it.
        for (int i = 0; i < EqualiserTestAccess::numEQ (eq); ++i)
            EXPECT_EQ (EqualiserTestAccess::slot (eq, i).selected, i == g.expectedSelection) << "slot " << i;
    }
}

// Counts the writes made by one drag step; the listener is attached after the press so the press's
// own writes are not counted.
TEST (EqualiserGestures, ADragStepWritesOnlyTheMovedPointThenItAgain)
{
    OrvantisProAudioProcessor processor;
    setEqualiserPoints (processor, three);
    Equaliser eq (processor);
    eq.setSize (448, 108);
    SyntheticMouse mouse (eq);

    // Listen the way the host does: every write, changed or not.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int index, float) override { ++writes[index]; }
        void parameterGestureChanged (int, bool) override { ++gestures; }
        std::map<int, int> writes;
        int gestures = 0;
    } counter;

    // Maps a parameter id to its write count; operator[] inserts a zero entry for an unwritten
    // index, which is why the size check runs before any of these lookups.
    const auto writesOf = [&] (const char* id) { return counter.writes[processor.valueTreeState.getParameter (id)->getParameterIndex()]; };

    mouse.down ({ 224, 54 });

    // Attached to every parameter, as a host would be, to see writes whether or not they change
    // the value.
    for (auto* p : processor.getParameters())
        p->addListener (&counter);

    mouse.dragBy ({ 0, -20 });

    for (auto* p : processor.getParameters())
        p->removeListener (&counter);

    // Exactly two parameters are written by this single step, eqX1 and eqY1, each twice.
    EXPECT_EQ ((int) counter.writes.size(), 2);
    EXPECT_EQ (writesOf ("eqX1"), 2);
    EXPECT_EQ (writesOf ("eqY1"), 2);

    // Point 0, point 2 and the count are never written, not even with their unchanged values.
    for (auto id : { "eqX0", "eqY0", "eqX2", "eqY2", "numEQ" })
        EXPECT_EQ (writesOf (id), 0) << id << ": the other points and the count are left alone";

    // The step writes values without any begin or end gesture notification.
    EXPECT_EQ (counter.gestures, 0) << "no change gesture is announced";
}

TEST (EqualiserGestures, AnEditOfACountThatIsNotWholeWritesItWhole)
{
    // The view shows the whole part of numEQ; the first write-back makes the parameter hold it.
    OrvantisProAudioProcessor processor;
    setEqualiserPoints (processor, three);
    // The count is set to 2.7 after seeding three points; the view reads it as 2 and shows points
    // 0 and 1.
    setParameter (processor, "numEQ", 2.7f);
    Equaliser eq (processor);
    eq.setSize ((int) W, (int) H);
    SyntheticMouse mouse (eq);

    // The press at (0, 54) lands on the first point and only selects it.
    mouse.down ({ 0, 54 });
    EXPECT_EQ (processor.getNamedParameter ("numEQ"), 2.7f) << "a press that only selects writes nothing";

    // The first write-back stores the count as 2 and moves point 0 down by 10 pixels, 10 / 108 in
    // y.
    mouse.dragBy ({ 0, 10 });
    EXPECT_EQ (processor.getNamedParameter ("numEQ"), 2.0f);
    EXPECT_TRUE (samePoints (parameterPoints (processor), { { 0, 0.5f + 10 / H }, { 0.5f, 0.5f } }));
}

//==============================================================================
namespace
{
    /** What the view must show: the parameters' active points by x, equal x by index. */
    Points expectedView (OrvantisProAudioProcessor& processor)
    {
        auto points = parameterPoints (processor);
        // stable_sort keeps points of equal x in index order, the tie rule the slots follow.
        std::stable_sort (points.begin(), points.end(), [] (auto a, auto b) { return a.x < b.x; });
        return points;
    }

    /** The points in a canonical order, to compare two sets of points. */
    Points asSet (Points points)
    {
        // Orders by x, then y, so two lists holding the same points compare equal whatever their
        // order.
        std::sort (points.begin(), points.end(), [] (auto a, auto b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
        return points;
    }

    // Removes the first point equal to from, if any, then appends to when given; passing (-1, -1)
    // as from, which no point here equals, makes it a plain append.
    Points replaced (Points points, juce::Point<float> from, std::optional<juce::Point<float>> to)
    {
        const auto found = std::find (points.begin(), points.end(), from);

        if (found != points.end())
            points.erase (found);

        if (to.has_value())
            points.push_back (*to);

        return points;
    }

    // The slot's pixel, each coordinate rounded to the nearest whole pixel where a press would
    // land.
    juce::Point<float> pixelOf (const Equaliser& eq, int slot)
    {
        const auto& s = EqualiserTestAccess::slot (eq, slot);
        return { std::round (s.x * (float) eq.getWidth()), std::round (s.y * (float) eq.getHeight()) };
    }

    // Runs the view's own hit test on its current active slots, so a gesture learns which slot a
    // press will pick before it presses.
    int slotAt (const Equaliser& eq, juce::Point<float> m)
    {
        return Equaliser::findPointAt (EqualiserTestAccess::points (eq).slotPointers(), EqualiserTestAccess::numEQ (eq),
                                       (float) eq.getWidth(), (float) eq.getHeight(), m);
    }

    /** One user gesture on the shown points; returns the set of points the sound must hold after
        it: what it held before, with only the touched point changed. */
    struct UserGesture
    {
        const char* name;
        std::function<Points (Equaliser&, SyntheticMouse&, const Points& before)> run;
    };

    // Each gesture works out its expected result from the slots before it acts, so the expectation
    // does not depend on what the press then writes.
    const UserGesture userGestures[] = {
        { "drag the first point 6 pixels up",
          [] (Equaliser& eq, SyntheticMouse& mouse, const Points& before) {
              // With no active points there is nothing to drag and the set is unchanged.
              if (EqualiserTestAccess::numEQ (eq) == 0)
                  return before;

              // Uses whichever slot the hit test picks at slot 0's rounded pixel, so the
              // expectation follows the slot the press will actually grab.
              const auto hit = slotAt (eq, pixelOf (eq, 0));
              const auto n = EqualiserTestAccess::numEQ (eq);
              const auto s = EqualiserTestAccess::slot (eq, hit);
              const juce::Point<float> from (s.x, s.y);
              // The last slot is pinned to x 1 and the first to x 0, tested in that order so a
              // lone point goes to x 1; y moves 6 pixels up and is clamped to 0 .. 1.
              const juce::Point<float> to (hit == n - 1 ? 1.0f : (hit == 0 ? 0.0f : s.x), juce::jlimit (0.0f, 1.0f, s.y - 6.0f / (float) eq.getHeight()));

              mouse.down (pixelOf (eq, 0));
              mouse.dragBy ({ 0, -6 });
              // The dragged point replaces its old value; every other point is expected unchanged.
              return replaced (before, from, to);
          } },
        { "add a point on the curve",
          [] (Equaliser& eq, SyntheticMouse& mouse, const Points& before) {
              // A sample of the curve well away from every point.
              for (auto v : vertices (EqualiserTestAccess::curve (eq)))
              {
                  // A curve vertex rounded to the pixel a press would use.
                  const juce::Point<float> m (std::round (v.x), std::round (v.y));

                  // Skips vertices within 20 pixels of either side, any that would hit a slot, and
                  // all of them once 16 points are active, since no point can be added then.
                  if (EqualiserTestAccess::numEQ (eq) < 16 && slotAt (eq, m) < 0 && m.x > 20 && m.x < (float) eq.getWidth() - 20)
                  {
                      mouse.down (m);
                      // The press adds a point at its normalised position, appended to the
                      // expected set.
                      return replaced (before, { -1, -1 }, juce::Point<float> (m.x / (float) eq.getWidth(), m.y / (float) eq.getHeight()));
                  }
              }

              return before;
          } },
        { "ctrl-click the second point",
          [] (Equaliser& eq, SyntheticMouse& mouse, const Points& before) {
              // Fewer than two points leaves no second point to click.
              const auto n = EqualiserTestAccess::numEQ (eq);

              if (n < 2)
                  return before;

              const auto hit = slotAt (eq, pixelOf (eq, 1));
              const auto s = EqualiserTestAccess::slot (eq, hit);
              const juce::Point<float> removed (s.x, s.y);
              mouse.down (pixelOf (eq, 1), ctrl);
              // The expectation treats a hit on the first or last slot as leaving the set
              // unchanged, as the table's end-point entries show for ctrl- and right-clicks.
              return hit == 0 || hit == n - 1 ? before : replaced (before, removed, std::nullopt);
          } },
        { "alt-click the last point",
          [] (Equaliser& eq, SyntheticMouse& mouse, const Points& before) {
              const auto n = EqualiserTestAccess::numEQ (eq);

              if (n == 0)
                  return before;

              const auto hit = slotAt (eq, pixelOf (eq, n - 1));
              const auto s = EqualiserTestAccess::slot (eq, hit);
              // Alt-click keeps x and sets y to 0.5, the 0 dB height.
              const juce::Point<float> from (s.x, s.y), to (s.x, 0.5f);
              mouse.down (pixelOf (eq, n - 1), alt);
              return replaced (before, from, to);
          } },
    };

    /** Host changes that move points past each other, change the count, or set what the host
        should not; each with its plain value, made on a host thread or on the message thread. */
    struct HostSequence
    {
        const char* name;
        std::function<void (OrvantisProAudioProcessor&)> changes;
    };

    // Steps eqX1 from 0.3 to 0.9 in 13 writes of 0.05, carrying point 1 past point 2 at x 0.6.
    void sweepPastNeighbour (OrvantisProAudioProcessor& p)
    {
        for (int step = 0; step <= 12; ++step)
            setParameter (p, "eqX1", 0.3f + 0.05f * (float) step);
    }

    // Each sequence is replayed both on a host thread and on the message thread, and followed by
    // each user gesture.
    const HostSequence hostSequences[] = {
        { "a sweep past a neighbour, then that neighbour's height",
          [] (auto& p) { sweepPastNeighbour (p); setParameter (p, "eqY2", 0.2f); } },
        { "the sweep, then the count down and up",
          [] (auto& p) { sweepPastNeighbour (p); setParameter (p, "numEQ", 3.0f); setParameter (p, "eqY1", 0.6f); setParameter (p, "numEQ", 4.0f); } },
        { "the sweep, then the count below the swept point and back",
          [] (auto& p) { sweepPastNeighbour (p); setParameter (p, "numEQ", 1.0f); setParameter (p, "eqX1", 0.05f); setParameter (p, "numEQ", 4.0f); } },
        { "x set equal to a neighbour's",
          [] (auto& p) { setParameter (p, "eqX2", 0.3f); setParameter (p, "eqX1", 0.0f); setParameter (p, "eqY1", 0.9f); } },
        { "the sweep, then the point it passed moved onto its x",
          [] (auto& p) { sweepPastNeighbour (p); setParameter (p, "eqX2", p.getEQPoint (1).x); } },
        { "x values out of order, the first point's too",
          [] (auto& p) { setParameter (p, "eqX0", 0.5f); setParameter (p, "eqX1", 0.8f); setParameter (p, "eqX2", 0.1f); setParameter (p, "eqX3", 0.2f); } },
        { "coordinates of inactive indices",
          [] (auto& p) { setParameter (p, "numEQ", 3.0f); setParameter (p, "eqX3", 0.1f); setParameter (p, "eqY3", 0.9f); setParameter (p, "eqX9", 0.4f); } },
        { "coordinates of inactive indices, then the count brings one back",
          [] (auto& p) { setParameter (p, "numEQ", 3.0f); setParameter (p, "eqX3", 0.1f); setParameter (p, "eqY3", 0.9f); setParameter (p, "numEQ", 4.0f); } },
        { "the count to 0, 1 and 16, then 2.7",
          [] (auto& p) { for (auto n : { 0.0f, 1.0f, 16.0f, 2.7f }) setParameter (p, "numEQ", n); } },
        { "the count to 16",
          [] (auto& p) { setParameter (p, "eqX1", 0.9f); setParameter (p, "numEQ", 16.0f); } },
        { "thousands of changes between two drains",
          [] (auto& p) {
              // A fixed seed keeps the random sequence the same on every run.
              std::mt19937 random (7);
              std::uniform_real_distribution<float> unit (0.0f, 1.0f);

              // Every 97th change sets the count between 2 and 6; the rest set x or y of a random
              // index 0 to 5, so some writes land on inactive indices.
              for (int n = 0; n < 6000; ++n)
              {
                  const auto i = juce::String ((int) (random() % 6));

                  if (n % 97 == 0)
                      setParameter (p, "numEQ", (float) (2 + random() % 5));
                  else
                      setParameter (p, (random() % 2 == 0 ? "eqX" : "eqY") + i, unit (random));
              }
          } },
    };

    // Four points whose inner pair the sweep reorders.
    const Points sweepStart { { 0, 0.5f }, { 0.3f, 0.3f }, { 0.6f, 0.8f }, { 1, 0.5f } };
}

TEST (EqualiserHost, AnySequenceOfHostChangesLeavesTheViewAtTheParametersAndAGestureChangesOnlyItsPoint)
{
    // Every host sequence, on both threads, meets every user gesture: 11 × 2 × 4 runs, each on
    // fresh objects.
    for (const auto& sequence : hostSequences)
    {
        for (const auto onHostThread : { true, false })
        {
            for (const auto& gesture : userGestures)
            {
                SCOPED_TRACE (std::string (sequence.name) + (onHostThread ? ", on a host thread, " : ", on the message thread, ") + gesture.name);
                OrvantisProAudioProcessor processor;
                setEqualiserPoints (processor, sweepStart);
                Equaliser eq (processor);
                eq.setSize (448, 108);
                SyntheticMouse mouse (eq);

                // The host thread is joined before the drain, so all its writes are made before
                // the view takes them.
                if (onHostThread)
                    std::thread ([&] { sequence.changes (processor); }).join();
                else
                    sequence.changes (processor);

                // Takes the queued host changes into the slots.
                EqualiserTestAccess::takeHostChanges (eq);
                const auto before = expectedView (processor);
                // The view must equal the parameters exactly, in x order, before the gesture; the
                // gesture's expectation is built on this, so a failure stops the run.
                ASSERT_TRUE (samePoints (activeSlots (eq), before, 0.0f)) << "the view is the parameters";

                const auto expected = gesture.run (eq, mouse, before);

                // Compared as sets, since a gesture may leave the parameters in another index
                // order while holding the same points.
                EXPECT_TRUE (samePoints (asSet (parameterPoints (processor)), asSet (expected), 0.0f)) << "the other points are as they were";
                // After the gesture the slots again equal the parameters sorted by x.
                EXPECT_TRUE (samePoints (activeSlots (eq), expectedView (processor), 0.0f));
            }
        }
    }
}

TEST (EqualiserHost, ASweepPastANeighbourThenADragEndsAsTheSoundHoldsIt)
{
    OrvantisProAudioProcessor processor;
    setEqualiserPoints (processor, sweepStart);
    Equaliser eq (processor);
    eq.setSize (448, 108);

    // After the sweep point 1 is at (0.9, 0.3) and point 2 at (0.6, 0.2), so the view shows them
    // in swapped slots.
    std::thread ([&] { sweepPastNeighbour (processor); setParameter (processor, "eqY2", 0.2f); }).join();
    EqualiserTestAccess::takeHostChanges (eq);
    EXPECT_TRUE (samePoints (activeSlots (eq), { { 0, 0.5f }, { 0.6f, 0.2f }, { 0.9f, 0.3f }, { 1, 0.5f } }));

    SyntheticMouse mouse (eq);
    mouse.down ({ 0, 54 });
    mouse.dragBy ({ 0, -6 });
    // Dragging point 0 writes the points back in the view's order: parameters 1 and 2 now hold
    // (0.6, 0.2) and (0.9, 0.3).
    EXPECT_TRUE (samePoints (parameterPoints (processor), { { 0, 0.5f - 6 / H }, { 0.6f, 0.2f }, { 0.9f, 0.3f }, { 1, 0.5f } }));
}

TEST (EqualiserHost, AHostChangeThenAMessageThreadChangeOfTheSameCoordinateEndAtTheLater)
{
    OrvantisProAudioProcessor processor;
    setEqualiserPoints (processor, three);
    Equaliser eq (processor);
    eq.setSize (448, 108);

    // A host-thread write of 0.1 to point 1's height, joined but not yet drained.
    std::thread ([&] { processor.valueTreeState.getParameter ("eqY1")->setValueNotifyingHost (0.1f); }).join();
    // A later write of the same coordinate, made on the message thread.
    processor.setEQPoint (1, { 0.5f, 0.8f });
    EXPECT_EQ (EqualiserTestAccess::slot (eq, 1).y, 0.8f) << "a change on the message thread shows at once";

    // Draining the earlier host write must not bring 0.1 back over the later 0.8.
    EqualiserTestAccess::takeHostChanges (eq);
    EXPECT_EQ (EqualiserTestAccess::slot (eq, 1).y, 0.8f);
}

TEST (EqualiserHost, AWriteTheValueTreeStateDoesNotAnnounceIsTakenToo)
{
    // Two writers of one parameter: X has stored 0.1 but not yet announced it when the equaliser
    // takes it; Z then writes back the value announced last, 0.5. The value tree state finds both
    // announcements unchanged from 0.5 and passes neither on.
    for (const auto zOnHostThread : { true, false })
    {
        SCOPED_TRACE (zOnHostThread ? "Z on a host thread" : "Z on the message thread");
        OrvantisProAudioProcessor processor;
        setEqualiserPoints (processor, three);
        Equaliser eq (processor);
        eq.setSize (448, 108);
        // y1 is the parameter both writers share in the steps below.
        auto* y1 = processor.valueTreeState.getParameter ("eqY1");

        // X stores 0.1 without announcing it.
        std::thread ([&] { y1->setValue (0.1f); }).join();
        // An announced write of another parameter gives the drain something to take; the drain
        // then reads 0.1 for point 1, as the assertion checks.
        std::thread ([&] { processor.valueTreeState.getParameter ("eqY2")->setValueNotifyingHost (0.4f); }).join();
        EqualiserTestAccess::takeHostChanges (eq);
        ASSERT_EQ (EqualiserTestAccess::slot (eq, 1).y, 0.1f);

        if (zOnHostThread)
            std::thread ([&] { y1->setValueNotifyingHost (0.5f); }).join();
        else
            y1->setValueNotifyingHost (0.5f);

        std::thread ([&] { y1->sendValueChangedMessageToListeners (0.1f); }).join();   // X's, late

        // Whatever order the two announcements arrive in, the view ends equal to the parameters.
        EqualiserTestAccess::takeHostChanges (eq);
        EXPECT_TRUE (samePoints (activeSlots (eq), expectedView (processor), 0.0f));
    }
}

TEST (EqualiserHost, ALoadThatRaisesTheCountShowsThePointsItLeftUnchanged)
{
    // A fresh editor over the default two points; a state with three points whose last is at
    // x 1 (the value eqX2 already holds, so it is never announced).
    OrvantisProAudioProcessor processor;
    Equaliser eq (processor);
    eq.setSize (448, 108);

    // Builds the state to load in a second processor.
    OrvantisProAudioProcessor other;
    setEqualiserPoints (other, { { 0, 0.5f }, { 0.4f, 0.2f }, { 1, 0.8f } });
    juce::MemoryBlock saved;
    other.getStateInformation (saved);

    // The load runs on a host thread; the fresh view has not drained yet.
    std::thread ([&] { processor.setStateInformation (saved.getData(), (int) saved.getSize()); }).join();
    EqualiserTestAccess::takeHostChanges (eq);

    // The view shows all three points, including the last, whose x was never announced.
    EXPECT_TRUE (samePoints (activeSlots (eq), { { 0, 0.5f }, { 0.4f, 0.2f }, { 1, 0.8f } }));
    const auto v = vertices (EqualiserTestAccess::curve (eq));
    // The curve's last vertex is (448, 0.8 × 108) = (448, 86.4).
    EXPECT_EQ (v.back(), juce::Point<float> (448.0f, 0.8f * 108.0f)) << "the curve ends at the right edge";
}

TEST (EqualiserHost, PointsLeftBehindByALoweredCountStayOutOfTheCurve)
{
    OrvantisProAudioProcessor processor;
    setEqualiserPoints (processor, { { 0, 0.5f }, { 0.25f, 0.5f }, { 0.5f, 0.2f }, { 0.75f, 0.5f }, { 1, 0.5f } });
    Equaliser eq (processor);
    eq.setSize (448, 108);

    // The host drops two points, then moves the new last point right of the dropped ones.
    processor.setNamedParameter ("numEQ", 3.0f);
    // With the count at 3, point 2 moves to x 0.9, right of the dropped points at 0.75 and 1.
    processor.setEQPoint (2, { 0.9f, 0.2f });
    EXPECT_TRUE (samePoints (activeSlots (eq), { { 0, 0.5f }, { 0.25f, 0.5f }, { 0.9f, 0.2f } }));

    // And the user drags it to the end of the axis.
    SyntheticMouse mouse (eq);
    // Presses point 2's rounded pixel, (403, 22).
    mouse.down ({ std::round (0.9f * W), std::round (0.2f * H) });
    mouse.dragBy ({ 100, 0 });
    // A 100-pixel drag right from x 0.9 would pass 1; as the last active point it lands on x 1,
    // and the parameters list three points.
    EXPECT_TRUE (samePoints (parameterPoints (processor), { { 0, 0.5f }, { 0.25f, 0.5f }, { 1, 0.2f } }));
    // The curve ends at the dragged point, (448, 21.6), not at a dropped one.
    EXPECT_EQ (vertices (EqualiserTestAccess::curve (eq)).back(), juce::Point<float> (448.0f, 0.2f * 108.0f));
}

TEST (EqualiserHost, TheGrabbedPointKeepsMovingWhileTheHostMovesOthers)
{
    OrvantisProAudioProcessor processor;
    setEqualiserPoints (processor, sweepStart);
    Equaliser eq (processor);
    eq.setSize (448, 108);
    SyntheticMouse mouse (eq);

    // Presses point 1 at its rounded pixel (134, 32) and drags it 10 pixels down.
    mouse.down ({ std::round (0.3f * W), std::round (0.3f * H) });
    mouse.dragBy ({ 0, 10 });
    // The grabbed point's value at the press; the later drags are offsets from it.
    const juce::Point<float> grabbed (0.3f, 0.3f);

    // Mid-drag the host moves the point after it to the left of it, drops the count below the
    // grabbed point's new index and brings it back, and moves the last point.
    std::thread ([&] {
        // Point 2 moves to x 0.1, left of the grabbed point, which becomes third in x order.
        setParameter (processor, "eqX2", 0.1f);
        setParameter (processor, "numEQ", 1.0f);
        setParameter (processor, "numEQ", 4.0f);
        setParameter (processor, "eqY3", 0.7f);
    }).join();

    // The grabbed point follows the offset from its press position and is written back at index 2,
    // after the point now at x 0.1.
    mouse.dragBy ({ 20, 20 });
    const juce::Point<float> moved (grabbed.x + 20 / W, grabbed.y + 20 / H);
    EXPECT_TRUE (samePoints (parameterPoints (processor), { { 0, 0.5f }, { 0.1f, 0.8f }, moved, { 1, 0.7f } }));
    // The selection follows the grabbed point to slot 2.
    EXPECT_EQ (EqualiserTestAccess::selectedIndex (eq), 2);

    // Hidden mid-drag, the grabbed point is left alone; back, it moves on.
    processor.setNamedParameter ("numEQ", 2.0f);
    // With the count at 2 the grabbed point's index 2 is hidden, so this drag writes neither the
    // count nor point 2.
    mouse.dragBy ({ 30, 0 });
    EXPECT_EQ (processor.getNamedParameter ("numEQ"), 2.0f);
    EXPECT_EQ (processor.getEQPoint (2), moved);

    // Once the count brings the point back, the next drag moves it again; the offset (40, 0) from
    // the press leaves y at the press height, moved.y - 20 / H.
    processor.setNamedParameter ("numEQ", 4.0f);
    mouse.dragBy ({ 40, 0 });
    EXPECT_TRUE (samePoints (parameterPoints (processor), { { 0, 0.5f }, { 0.1f, 0.8f }, { grabbed.x + 40 / W, moved.y - 20 / H }, { 1, 0.7f } }));
}

TEST (EqualiserHost, AutomationWhileTheMouseEditsEndsWithTheSlotsAtTheParameters)
{
    OrvantisProAudioProcessor processor;
    setEqualiserPoints (processor, { { 0, 0.5f }, { 0.25f, 0.5f }, { 0.5f, 0.5f }, { 0.75f, 0.5f }, { 1, 0.5f } });
    Equaliser eq (processor);
    eq.setSize (448, 108);
    SyntheticMouse mouse (eq);

    // Tells the host thread when to stop.
    std::atomic<bool> running { true };

    // The host moves the inner points anywhere between the end points, past each other; the mouse
    // edits the end points, which only it moves, so every press hits its point.
    std::thread host ([&] {
        // The host thread moves only points 1 to 3 and keeps their x between 0.05 and 0.95, so the
        // end points stay first and last.
        std::mt19937 random (11);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        auto& state = processor.valueTreeState;

        while (running.load())
        {
            // Picks one of the inner indices 1, 2 or 3.
            const auto i = 1 + (int) (random() % 3);
            state.getParameter ("eqY" + juce::String (i))->setValueNotifyingHost (unit (random));
            state.getParameter ("eqX" + juce::String (i))->setValueNotifyingHost (0.05f + 0.9f * unit (random));
        }
    });

    std::mt19937 random (12);

    for (int gesture = 0; gesture < 400; ++gesture)
    {
        // Presses end point 0 or 4; about one press in eight holds alt, resetting the point to 0
        // dB.
        const auto i = random() % 2 == 0 ? 0 : 4;
        const auto at = pixelOf (eq, i);

        mouse.down (at, random() % 8 == 0 ? alt : none);
        // The press must select the end point despite the concurrent host writes.
        ASSERT_EQ (EqualiserTestAccess::selectedIndex (eq), i);
        // Each drag step moves the press vertically by -10 to 10 pixels.
        mouse.dragBy ({ 0.0f, (float) (int) (random() % 21) - 10.0f });
        mouse.dragBy ({ 0.0f, (float) (int) (random() % 21) - 10.0f });

        // Paints into an offscreen image after every gesture, so painting runs while the host
        // keeps writing.
        juce::Image image (juce::Image::ARGB, 448, 108, true);
        juce::Graphics g (image);
        eq.paintEntireComponent (g, false);

        if (gesture % 50 == 0)
            pumpMessages (5);
    }

    // Stops and joins the host thread, then drains what it queued last.
    running = false;
    host.join();
    EqualiserTestAccess::takeHostChanges (eq);

    // No point was added or removed, and the view ends exactly at the parameters.
    EXPECT_EQ (EqualiserTestAccess::numEQ (eq), 5);
    EXPECT_TRUE (samePoints (activeSlots (eq), expectedView (processor), 0.0f));
}

//==============================================================================
namespace
{
    // Compares red, green and blue within a per-channel tolerance; alpha is ignored.
    bool near (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        return std::abs (actual.getRed() - expected.getRed()) <= tolerance
               && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
               && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
    }

    /** The equaliser drawn over black, as the spectrum panel shows it with no signal. */
    juce::Image drawOverBlack (Equaliser& eq)
    {
        // Filled black before the view paints, so its translucent parts blend as they would over
        // an empty spectrum.
        juce::Image image (juce::Image::ARGB, eq.getWidth(), eq.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        eq.paintEntireComponent (g, false);
        return image;
    }

    void save (const juce::Image& image, const juce::String& name)
    {
        const auto file = screenshotFolder().getChildFile (name);
        // Deletes any earlier file first, because a JUCE FileOutputStream writes after existing
        // contents.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
}

TEST (EqualiserDrawing, CurveDotsRingAndCentreLineAtBothSizes)
{
    const juce::Colour pink (0xffff9bffu), ring (0xffc8c800u);

    // Runs at the small and the full size to check that the drawing scales with the area.
    for (const auto& [width, height] : { std::pair { 448, 108 }, std::pair { 896, 216 } })
    {
        SCOPED_TRACE (width);
        OrvantisProAudioProcessor processor;
        setEqualiserPoints (processor, { { 0, 0.5f }, { 0.3f, 0.25f }, { 0.6f, 0.7f }, { 1, 0.5f } });
        Equaliser eq (processor);
        eq.setSize (width, height);
        // Colour index 4 picks the curve colour the checks below expect.
        eq.colourIndex = 4;

        const auto w = (float) width, h = (float) height;
        // Selecting point 1 gives it the ring checked below.
        SyntheticMouse (eq).down ({ std::round (0.3f * w), std::round (0.25f * h) });
        ASSERT_EQ (EqualiserTestAccess::selectedIndex (eq), 1);

        // Also saved as a PNG for inspection.
        const auto image = drawOverBlack (eq);
        save (image, "equaliser-" + juce::String (width) + "x" + juce::String (height) + ".png");

        // The curve: in every tenth of the width (away from the dots), the brightest pixel within
        // two pixels of the curve's height is the curve's colour, at least mostly covered.
        const auto v = vertices (EqualiserTestAccess::curve (eq));

        for (float fraction : { 0.1f, 0.2f, 0.4f, 0.5f, 0.7f, 0.8f, 0.9f })
        {
            // For each sampled fraction of the width, finds the curve vertex nearest in x, away
            // from the dots at 0, 0.3, 0.6 and 1.
            const auto nearest = *std::min_element (v.begin(), v.end(), [&] (auto a, auto b) { return std::abs (a.x - fraction * w) < std::abs (b.x - fraction * w); });
            const auto x = (int) nearest.x;
            juce::Colour brightest;

            // Looks at the five rows around the vertex's height, clamped into the image, and keeps
            // the brightest pixel.
            for (int y = (int) nearest.y - 2; y <= (int) nearest.y + 2; ++y)
                if (const auto c = image.getPixelAt (x, juce::jlimit (0, height - 1, y)); c.getBrightness() > brightest.getBrightness())
                    brightest = c;

            // Red over 150 means the stroke covers the pixel well; a green-to-red ratio within
            // 0.08 of 155/255 and red equal to blue keep the hue even where anti-aliasing dims it.
            EXPECT_GT (brightest.getRed(), 150) << "x " << x;
            EXPECT_NEAR ((float) brightest.getGreen() / (float) brightest.getRed(), 155.0f / 255.0f, 0.08f) << "x " << x;
            EXPECT_EQ (brightest.getRed(), brightest.getBlue()) << "x " << x;
        }

        // Dots: the centre of an unselected point is the curve colour itself.
        EXPECT_TRUE (near (image.getPixelAt ((int) (0.6f * w), (int) (0.7f * h)), pink, 2));

        // The ring: W/128 thick, its box the dot's grown by 5 pixels; above and below the point
        // (the curve runs across it sideways).
        const auto radius = w / 128.0f + 5.0f;   // the middle of the ring's stroke
        // Worked ring radius: at 448 wide it is 3.5 + 5 = 8.5 pixels, so with the point on row 27
        // rows 18 and 35 are sampled; at 896 it is 12, around row 54.
        const juce::Point<float> centre (0.3f * w, 0.25f * h);

        for (const auto dy : { -radius, radius })
            EXPECT_TRUE (near (image.getPixelAt ((int) centre.x, (int) std::floor (centre.y + dy)), ring, 40))
                << image.getPixelAt ((int) centre.x, (int) std::floor (centre.y + dy)).toDisplayString (true);

        // The unselected point at (0.6, 0.7) shows no ring at the same distance above it.
        EXPECT_FALSE (near (image.getPixelAt ((int) (0.6f * w), (int) (0.7f * h - radius)), ring, 40)) << "only the selected point is ringed";

        // The centre line at opacity 0.3 over black, where the curve is far from it: one pixel
        // thick on a pixel boundary, so two rows at half coverage.
        EXPECT_TRUE (near (image.getPixelAt ((int) (0.3f * w), height / 2), juce::Colour (0xff1e1e1eu), 8))
            << image.getPixelAt ((int) (0.3f * w), height / 2).toDisplayString (true);

        // And nothing else: far from the curve the background shows.
        EXPECT_EQ (image.getPixelAt ((int) (0.3f * w), height - 3), juce::Colours::black);
    }
}

TEST (EqualiserDrawing, NoPointsDrawNothingAndAnUnknownDisplayTypeDrawsInTheLastColour)
{
    OrvantisProAudioProcessor processor;
    Equaliser eq (processor);
    eq.setSize (448, 108);

    // Within the first point's dot.
    eq.colourIndex = 9;
    // The default first point sits at (0, 54), so pixel (1, 54) lies inside its dot and shows the
    // colour drawn for index 9.
    EXPECT_TRUE (near (drawOverBlack (eq).getPixelAt (1, 54), juce::Colour (0xffffff00u), 2));

    // A negative index is out of range too and is checked at the same pixel.
    eq.colourIndex = -3;
    EXPECT_TRUE (near (drawOverBlack (eq).getPixelAt (1, 54), juce::Colour (0xffffffc8u), 2));

    // numEQ 0 from the host: no curve, nothing drawn, and a click adds nothing.
    processor.setNamedParameter ("numEQ", 0.0f);
    // A count change made on the message thread reaches the view without a drain.
    EXPECT_EQ (EqualiserTestAccess::numEQ (eq), 0);
    const auto image = drawOverBlack (eq);

    // Every third pixel must be black: no curve, dot or centre line.
    for (int y = 0; y < 108; y += 3)
        for (int x = 0; x < 448; x += 3)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::black) << x << ", " << y;

    SyntheticMouse mouse (eq);
    mouse.down ({ 224, 54 });
    mouse.dragBy ({ 10, 10 });
    // Neither the press nor the drag adds a point, so the count stays 0.
    EXPECT_EQ (processor.getNamedParameter ("numEQ"), 0.0f);

    // One point from the host: the centre line and one dot.
    processor.setNamedParameter ("numEQ", 1.0f);
    // With one point a dot and the centre line are drawn; the line is checked at (224, 54), away
    // from the dot.
    const auto one = drawOverBlack (eq);
    EXPECT_TRUE (near (one.getPixelAt (1, 54), juce::Colour (0xffffffc8u), 2));
    EXPECT_TRUE (near (one.getPixelAt (224, 54), juce::Colour (0xff1e1e1eu), 8));
}

//==============================================================================
namespace
{
    /** The older fixed-size program record holding these points (every other value 0). */
    juce::MemoryBlock oldRecordWith (const Points& points)
    {
        // A zero-filled record of the program size, so fields not set below read as 0.
        juce::MemoryBlock record (Program::recordSize, true);
        auto* bytes = static_cast<char*> (record.getData());

        // Stores a float's bits at a byte offset in little-endian order, swapping only on
        // big-endian machines.
        const auto put = [bytes] (int offset, float value) {
            juce::uint32 word;
            std::memcpy (&word, &value, sizeof (word));
            word = juce::ByteOrder::swapIfBigEndian (word);   // the record is little-endian
            std::memcpy (bytes + offset, &word, sizeof (word));
        };

        // The count is stored at offset 24 as a fraction of 16, for example 0.25 for four points.
        put (24, (float) points.size() / 16.0f);

        // Each point takes 8 bytes from offset 28, x then y flipped, so point 1's x lands at 36
        // and its y at 40.
        for (size_t i = 0; i < points.size(); ++i)
        {
            put (28 + 8 * (int) i, points[i].x);
            put (32 + 8 * (int) i, 1.0f - points[i].y);   // the record's y runs upwards
        }

        return record;
    }

    // The state a second processor saves with these points, as a host would hold it.
    juce::MemoryBlock stateWith (const Points& points)
    {
        OrvantisProAudioProcessor other;
        setEqualiserPoints (other, points);
        juce::MemoryBlock state;
        other.getStateInformation (state);
        return state;
    }

    // Restores on the calling thread, whichever that is.
    void restoreOnThisThread (OrvantisProAudioProcessor& processor, const juce::MemoryBlock& data)
    {
        processor.setStateInformation (data.getData(), (int) data.getSize());
    }

    /** Every road a restore takes to the processor. */
    struct Road
    {
        const char* name;
        std::function<void (OrvantisProAudioProcessor&, const Points&)> restore;
    };

    // Four routes: a host state on the message thread or on a host thread, a program file through
    // the menu, and the older record on a host thread.
    const Road roads[] = {
        { "a host's state on the message thread", [] (auto& p, const Points& b) { restoreOnThisThread (p, stateWith (b)); } },
        { "a host's state on a host thread",
          [] (auto& p, const Points& b) {
              const auto state = stateWith (b);
              // The thread is joined while state is still in scope, so capturing it by reference
              // is sound.
              std::thread ([&] { restoreOnThisThread (p, state); }).join();
          } },
        { "a program file from the menu",
          [] (auto& p, const Points& b) {
              OrvantisProAudioProcessor other;
              setEqualiserPoints (other, b);
              // A temporary .pgm file is saved through the menu, loaded through it, then deleted;
              // a failed save stops the test.
              const auto file = juce::File::createTempFile (".pgm");
              ASSERT_TRUE (ProgramMenu::save (other, file).wasOk());
              ProgramMenu::load (p, file);
              file.deleteFile();
          } },
        { "an older program record on a host thread",
          [] (auto& p, const Points& b) {
              // The older record goes in as the restore data, on a host thread.
              const auto record = oldRecordWith (b);
              std::thread ([&] { restoreOnThisThread (p, record); }).join();
          } },
    };
}

TEST (EqualiserRestore, TheViewShowsTheRestoredPointsAndAGestureWritesBackOnlyWhatItMoved)
{
    struct Change
    {
        const char* name;
        Points before, after;
    };

    // Restored points that pass the shown ones: applied one at a time, sorting after each, a value
    // would land on a slot that another point had moved into.
    const Change changes[] = {
        { "points that cross the shown ones",
          { { 0, 0.5f }, { 0.3f, 0.5f }, { 0.6f, 0.5f }, { 1, 0.5f } },
          { { 0, 0.5f }, { 0.7f, 0.2f }, { 0.8f, 0.9f }, { 1, 0.5f } } },
        { "more points",
          { { 0, 0.5f }, { 0.5f, 0.2f }, { 1, 0.5f } },
          { { 0, 0.6f }, { 0.1f, 0.1f }, { 0.2f, 0.8f }, { 0.55f, 0.3f }, { 0.9f, 0.7f }, { 1, 0.4f } } },
        { "fewer points",
          { { 0, 0.5f }, { 0.1f, 0.2f }, { 0.2f, 0.7f }, { 0.3f, 0.2f }, { 0.4f, 0.8f }, { 1, 0.5f } },
          { { 0, 0.3f }, { 0.35f, 0.9f }, { 1, 0.6f } } },
    };

    // Every route, change and order: 4 × 3 × 2 runs, each in a freshly opened editor.
    for (const auto& road : roads)
    {
        for (const auto& change : changes)
        {
            // Either a tick of the editor's timer comes first, or the user's press does.
            for (const auto tickFirst : { true, false })
            {
                SCOPED_TRACE (std::string (road.name) + ", " + change.name + (tickFirst ? ", a tick first" : ", the press first"));
                OpenEditor open (false);
                auto& processor = open.processor;
                // The equaliser inside the editor's panel, reached through test access.
                auto& eq = *EditorTestAccess::equaliserPanel (*open.editor).equaliser;
                setEqualiserPoints (processor, change.before);
                // Confirms the seeded points reached the view before the restore.
                ASSERT_TRUE (samePoints (activeSlots (eq), change.before));

                road.restore (processor, change.after);

                // The older record keeps y upwards, so its points come back within rounding.
                const auto restored = parameterPoints (processor);
                // Within 1e-6, because the older record's flipped y may round.
                ASSERT_TRUE (samePoints (restored, change.after, 1.0e-6f)) << "the sound is restored";

                // With the tick first, the editor's timer applies the restore before any press;
                // otherwise the press itself must find the view up to date.
                if (tickFirst)
                {
                    open.editor->timerCallback();
                    EXPECT_TRUE (samePoints (activeSlots (eq), restored, 0.0f)) << "after one tick";
                }

                // The user drags the first point 6 pixels up.
                const auto height = (float) eq.getHeight();
                SyntheticMouse mouse (eq);
                // Presses point 0 at x 0 and its restored height, rounded to a pixel.
                mouse.down ({ 0, std::round (restored[0].y * height) });
                mouse.dragBy ({ 0, -6 });

                // Point 0 moves up 6 pixels and stays at x 0, and the count stays the restored
                // count.
                EXPECT_FLOAT_EQ (processor.getEQPoint (0).y, restored[0].y - 6.0f / height);
                EXPECT_EQ (processor.getEQPoint (0).x, 0.0f);
                EXPECT_EQ (processor.getNamedParameter ("numEQ"), (float) restored.size());

                // Every other point is exactly as restored, so the drag wrote back nothing from
                // the points shown before the restore.
                for (size_t i = 1; i < restored.size(); ++i)
                    EXPECT_EQ (processor.getEQPoint ((int) i), restored[i]) << "point " << i << " is as restored";

                EXPECT_TRUE (samePoints (activeSlots (eq), parameterPoints (processor), 0.0f));
            }
        }
    }
}

TEST (EqualiserRestore, ARestoreQueuedBeforeTheTimerDrainsIsShownWhole)
{
    // The host's restore arrives on its thread right after an automation pass that the equaliser
    // has not taken yet; the next drain shows the restored points and leaves nothing behind for a
    // later drain to apply on top.
    OpenEditor open (false);
    auto& processor = open.processor;
    auto& eq = *EditorTestAccess::equaliserPanel (*open.editor).equaliser;
    setEqualiserPoints (processor, { { 0, 0.5f }, { 0.3f, 0.5f }, { 0.6f, 0.5f }, { 1, 0.5f } });

    // Fifty queued heights for point 1, none drained yet.
    std::thread ([&] {
        for (int i = 0; i < 50; ++i)
            processor.valueTreeState.getParameter ("eqY1")->setValueNotifyingHost ((float) i / 50.0f);
    }).join();

    const Points restored { { 0, 0.5f }, { 0.7f, 0.2f }, { 0.8f, 0.9f }, { 1, 0.5f } };
    const auto state = stateWith (restored);
    // The restore follows them, on another host thread.
    std::thread ([&] { restoreOnThisThread (processor, state); }).join();

    // One drain shows the restored points, not the automation's last height.
    EqualiserTestAccess::takeHostChanges (eq);
    EXPECT_TRUE (samePoints (activeSlots (eq), restored, 0.0f));

    // Draining again and ticking find nothing stale to apply on top.
    EqualiserTestAccess::takeHostChanges (eq);
    open.editor->timerCallback();
    EXPECT_TRUE (samePoints (activeSlots (eq), restored, 0.0f));
}

TEST (EqualiserRestore, ASlotBroughtBackByTheCountKeepsItsFlagAndTakesItsPoint)
{
    OrvantisProAudioProcessor processor;
    setEqualiserPoints (processor, { { 0, 0.5f }, { 0.25f, 0.5f }, { 0.5f, 0.5f }, { 1, 0.5f } });
    Equaliser eq (processor);
    eq.setSize (448, 108);

    // Select the point at x 0.5, then the host drops it with the last one, moves its parameters
    // and brings both back.
    SyntheticMouse mouse (eq);
    // Selects slot 2, the point at x 0.5, pixel (224, 54).
    mouse.down ({ 0.5f * 448.0f, 54 });
    ASSERT_TRUE (EqualiserTestAccess::slot (eq, 2).selected);

    // All four steps run on the message thread: they hide slots 2 and 3, give them new points and
    // show them again.
    processor.setNamedParameter ("numEQ", 2.0f);
    processor.setEQPoint (2, { 0.6f, 0.3f });
    processor.setEQPoint (3, { 1.0f, 0.5f });
    processor.setNamedParameter ("numEQ", 4.0f);

    EXPECT_TRUE (samePoints (activeSlots (eq), { { 0, 0.5f }, { 0.25f, 0.5f }, { 0.6f, 0.3f }, { 1, 0.5f } }));
    EXPECT_TRUE (EqualiserTestAccess::slot (eq, 2).selected) << "the slot keeps its flag";

    // A drag moves it.
    mouse.down ({ 100, 100 });   // far from the curve: the selection stays
    // The curve runs near row 54 around x 100, so the press at (100, 100) was about 46 pixels
    // away, beyond the 21.24-pixel add distance; the drag then moves slot 2 up by 10 / 108.
    mouse.dragBy ({ 0, -10 });
    EXPECT_NEAR (processor.getEQPoint (2).y, 0.3f - 10.0f / 108.0f, 1.0e-6f);
}

TEST (EqualiserRestore, AHostileStateLeavesTheSlotsAtTheParametersOrUnchanged)
{
    const Points before { { 0, 0.5f }, { 0.3f, 0.2f }, { 0.6f, 0.8f }, { 1, 0.5f } };
    // Malformed variants built from a valid three-point state.
    const auto blobs = HostileStates::blobs (stateWith ({ { 0, 0.4f }, { 0.5f, 0.6f }, { 1, 0.4f } }));

    for (size_t n = 0; n < blobs.size(); ++n)
    {
        SCOPED_TRACE ("hostile state " + std::to_string (n));
        OpenEditor open (false);
        auto& processor = open.processor;
        auto& eq = *EditorTestAccess::equaliserPanel (*open.editor).equaliser;
        setEqualiserPoints (processor, before);
        // The restore counter tells a refused state from an accepted one.
        const auto restores = processor.restoreCount.load();

        // Each blob is restored on a host thread, then the editor ticks once.
        std::thread ([&] { restoreOnThisThread (processor, blobs[n]); }).join();
        open.editor->timerCallback();

        // An unchanged counter means the processor refused the state, and the view must be
        // untouched.
        if (processor.restoreCount.load() == restores)
        {
            EXPECT_TRUE (samePoints (activeSlots (eq), before, 0.0f)) << "a refused state changes nothing";
            continue;
        }

        // The slots hold the parameters' points in x order (slots of equal x keep theirs).
        auto expected = parameterPoints (processor);
        // An accepted state may leave any parameter values, so the expectation is built from them,
        // sorted by x with a stable sort.
        std::stable_sort (expected.begin(), expected.end(), [] (auto a, auto b) { return a.x < b.x; });
        EXPECT_TRUE (samePoints (activeSlots (eq), expected, 0.0f));
    }
}

TEST (EqualiserRestore, ARestoreEndsTheGestureInProgress)
{
    // a is shown when the drag starts; b is restored in the middle of it.
    const Points a { { 0, 0.5f }, { 0.3f, 0.3f }, { 0.6f, 0.8f }, { 1, 0.5f } };
    const Points b { { 0, 0.5f }, { 0.7f, 0.2f }, { 0.8f, 0.9f }, { 1, 0.5f } };

    for (const auto& road : roads)
    {
        // The restore lands between two drag steps, taken first by the editor's tick or by the
        // next drag step itself.
        for (const auto tickFirst : { true, false })
        {
            SCOPED_TRACE (std::string (road.name) + (tickFirst ? ", a tick first" : ", the drag first"));
            OpenEditor open (false);
            auto& processor = open.processor;
            auto& eq = *EditorTestAccess::equaliserPanel (*open.editor).equaliser;
            setEqualiserPoints (processor, a);
            const auto w = (float) eq.getWidth(), h = (float) eq.getHeight();

            SyntheticMouse mouse (eq);
            // Grabs point 1 and drags it 10 pixels down; the assertion confirms the drag took
            // effect before the restore.
            mouse.down ({ std::round (0.3f * w), std::round (0.3f * h) });
            mouse.dragBy ({ 0, 10 });
            ASSERT_EQ (processor.getEQPoint (1), juce::Point<float> (0.3f, 0.3f + 10 / h));

            road.restore (processor, b);
            // The restored parameters, read back, are the reference for the rest of the run.
            const auto restored = parameterPoints (processor);

            if (tickFirst)
                open.editor->timerCallback();

            // Two more drag steps after the restore must write nothing.
            mouse.dragBy ({ 0, 20 });
            mouse.dragBy ({ 5, 25 });
            EXPECT_TRUE (samePoints (parameterPoints (processor), restored, 0.0f)) << "the rest of the drag changes nothing";
            EXPECT_TRUE (samePoints (activeSlots (eq), restored, 0.0f));

            // The next press starts a gesture again.
            mouse.down ({ std::round (restored[1].x * w), std::round (restored[1].y * h) });
            // A fresh press on restored point 1 and a 6-pixel drag move only it; point 2 stays as
            // restored.
            mouse.dragBy ({ 0, -6 });
            EXPECT_FLOAT_EQ (processor.getEQPoint (1).y, restored[1].y - 6 / h);
            EXPECT_EQ (processor.getEQPoint (2), restored[2]);
        }
    }
}

// Drives the editor window with mouse events instead of the synthetic mouse on the view.
TEST (EqualiserRestore, ARestoreOnAHostThreadDuringADragInTheWindowLeavesTheRestoredPoints)
{
    OpenEditor open;
    auto& processor = open.processor;
    auto& eq = *EditorTestAccess::equaliserPanel (*open.editor).equaliser;
    setEqualiserPoints (processor, { { 0, 0.5f }, { 0.3f, 0.3f }, { 0.6f, 0.8f }, { 1, 0.5f } });
    const Points restored { { 0, 0.5f }, { 0.7f, 0.2f }, { 0.8f, 0.9f }, { 1, 0.5f } };
    const auto state = stateWith (restored);

    // Turns a normalised point into its rounded pixel on the view, then into the editor's
    // coordinates.
    const auto inEditor = [&] (juce::Point<float> normalised) {
        return open.editor->getLocalPoint (&eq, juce::Point<float> (std::round (normalised.x * (float) eq.getWidth()),
                                                                    std::round (normalised.y * (float) eq.getHeight())));
    };

    // The left button held, for the drag events.
    const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
    const auto press = inEditor ({ 0.3f, 0.3f });
    // An event with no button, then one with the button held at the same spot, then one 10 pixels
    // lower.
    sendMouse (*open.editor, press);
    sendMouse (*open.editor, press, held);
    sendMouse (*open.editor, press + juce::Point<float> (0, 10), held);
    ASSERT_NE (processor.getEQPoint (1), juce::Point<float> (0.3f, 0.3f)) << "the drag moves the point";

    // The restore lands between drag events, on a host thread.
    std::thread ([&] { restoreOnThisThread (processor, state); }).join();

    // Three more drag positions, 3 pixels right and 10 down per step from the press.
    for (int step = 2; step <= 4; ++step)
        sendMouse (*open.editor, press + juce::Point<float> (3.0f * (float) step, 10.0f * (float) step), held);

    // An event with no button held ends the drag at (12, 40) from the press.
    sendMouse (*open.editor, press + juce::Point<float> (12, 40));
    // Clears the global modifier state so a held left button does not carry into later tests.
    juce::ModifierKeys::currentModifiers = {};
    // Pumps messages before checking, giving queued message-thread work a chance to run.
    pumpMessages (50);

    EXPECT_TRUE (samePoints (parameterPoints (processor), restored, 0.0f));
    EXPECT_TRUE (samePoints (activeSlots (eq), restored, 0.0f));
}

//==============================================================================
namespace
{
    /** The pixels of the equaliser's area in a captured window that show its curve or dots. */
    std::vector<juce::Point<int>> curvePixels (const juce::Image& window, juce::Rectangle<int> area)
    {
        std::vector<juce::Point<int>> pixels;

        // A pixel counts when red and green exceed 200 and blue exceeds 150, bright enough to be
        // curve or dot rather than background or centre line.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = window.getPixelAt (x, y); c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 150)
                    pixels.push_back ({ x, y });

        return pixels;
    }

    /** The share of a's pixels that b holds too. */
    double sharedShare (const std::vector<juce::Point<int>>& a, const std::vector<juce::Point<int>>& b)
    {
        // An empty a gives 0 instead of dividing by zero.
        if (a.empty())
            return 0.0;

        // Each pixel of a is looked up in b by a linear search.
        const auto inB = [&b] (juce::Point<int> p) { return std::find (b.begin(), b.end(), p) != b.end(); };
        return (double) std::count_if (a.begin(), a.end(), inB) / (double) a.size();
    }
}

TEST (EqualiserDrawing, HostChangesShowOnScreenWithoutAMouseEvent)
{
    for (const auto onHostThread : { true, false })
    {
        SCOPED_TRACE (onHostThread ? "on a host thread" : "on the message thread");
        OpenEditor open;
        auto& processor = open.processor;
        setEqualiserPoints (processor, sweepStart);
        waitForDisplays (*open.editor);
        auto& eq = *EditorTestAccess::equaliserPanel (*open.editor).equaliser;
        // The view's bounds in the editor's coordinates, the region compared in both captures.
        const auto area = open.editor->getLocalArea (&eq, eq.getLocalBounds());

        const auto changes = [&] { sweepPastNeighbour (processor); setParameter (processor, "eqY2", 0.2f); };

        if (onHostThread)
            std::thread (changes).join();
        else
            changes();

        // The drain takes the changes; the frames after it show them. No mouse event is sent.
        ASSERT_TRUE (pumpUntil ([&] { return samePoints (activeSlots (eq), expectedView (processor), 0.0f); }));
        // Waits three frames after the view matches, so the capture shows the drained state.
        ASSERT_TRUE (waitFrames (*open.editor, 3));
        const auto shown = juce::ImageFileFormat::loadFrom (captureWindow (*open.editor, "equaliser-after-host-changes.png"));
        ASSERT_TRUE (shown.isValid());

        // The same state in a freshly opened editor.
        open.reopen();
        // The reopened editor starts from the same parameters and gives the reference picture.
        waitForDisplays (*open.editor);
        ASSERT_TRUE (waitFrames (*open.editor, 3));
        const auto fresh = juce::ImageFileFormat::loadFrom (captureWindow (*open.editor, "equaliser-fresh.png"));
        ASSERT_TRUE (fresh.isValid());

        const auto a = curvePixels (shown, area), b = curvePixels (fresh, area);
        // The reference must hold over 300 curve pixels, so the comparison cannot pass on an empty
        // drawing.
        ASSERT_GT (b.size(), 300u) << "the curve is drawn";
        // Each capture holds over 95% of the other's curve pixels, in both directions, so neither
        // has curve missing or extra.
        EXPECT_GT (sharedShare (a, b), 0.95);
        EXPECT_GT (sharedShare (b, a), 0.95);
    }
}

//==============================================================================
namespace
{
    /** Acts once inside the editor's next write of a parameter on the message thread: that is
        where a host thread's write or a restore can land, between a gesture step's catch-up and
        the rest of its write-back. */
    struct ActInsideTheNextWrite : juce::AudioProcessorParameter::Listener
    {
        // Listens to every parameter from construction until destruction; it keeps a reference to
        // the processor, so it must not outlive it.
        ActInsideTheNextWrite (OrvantisProAudioProcessor& p, std::function<void()> a) : processor (p), action (std::move (a))
        {
            for (auto* parameter : processor.getParameters())
                parameter->addListener (this);
        }

        ~ActInsideTheNextWrite() override
        {
            for (auto* parameter : processor.getParameters())
                parameter->removeListener (this);
        }

        void parameterValueChanged (int, float) override
        {
            // Fires only on the message thread and only once: exchange clears armed before the
            // action runs, so writes the action causes, on any thread, do not fire it again.
            if (juce::MessageManager::existsAndIsCurrentThread() && armed.exchange (false))
                action();
        }

        void parameterGestureChanged (int, bool) override {}

        // True once the action has run.
        bool acted() const { return ! armed.load(); }

        OrvantisProAudioProcessor& processor;
        std::function<void()> action;
        std::atomic<bool> armed { true };
    };

    // Five points with a dip at point 2; at 448 by 108 point 1 is at (112, 54), point 2 at (224,
    // 21.6) and point 3 at (336, 64.8).
    const Points fiveWithADip { { 0, 0.5f }, { 0.25f, 0.5f }, { 0.5f, 0.2f }, { 0.75f, 0.6f }, { 1, 0.5f } };
}

TEST (EqualiserHost, AHostWriteInsideAGestureStepStands)
{
    struct Case
    {
        const char* name;
        juce::Point<float> press;   // before the step, or at (-1, -1) for none
        std::function<void (SyntheticMouse&)> step;
        const char* hostWrites;   // on a host thread, inside the step's first write
        float value;
        Points expected;
    };

    // The height the host writes in most cases.
    constexpr float h = 0.9f;
    // In the add case (392, 62) is x 0.875, between points 3 and 4, so the new point becomes index
    // 4 and the last index 5; in the count case the host's 4 drops the last point while point 1 is
    // dragged; (336, 65) and (224, 22) hit points 3 and 2.
    const Case cases[] = {
        { "a drag step", { 112, 54 }, [] (auto& m) { m.dragBy ({ 0, -20 }); }, "eqY3", h, { { 0, 0.5f }, { 0.25f, 0.5f - 20 / H }, { 0.5f, 0.2f }, { 0.75f, h }, { 1, 0.5f } } },
        { "a drag step while the host lowers the count", { 112, 54 }, [] (auto& m) { m.dragBy ({ 0, -20 }); }, "numEQ", 4.0f, { { 0, 0.5f }, { 0.25f, 0.5f - 20 / H }, { 0.5f, 0.2f }, { 0.75f, 0.6f } } },
        { "an added point, which renumbers the points after it", { -1, -1 }, [] (auto& m) { m.down ({ 392, 62 }); }, "eqY1", h, { { 0, 0.5f }, { 0.25f, h }, { 0.5f, 0.2f }, { 0.75f, 0.6f }, { 392 / W, 62 / H }, { 1, 0.5f } } },
        { "a removal", { -1, -1 }, [] (auto& m) { m.down ({ 336, 65 }, ctrl); }, "eqY1", h, { { 0, 0.5f }, { 0.25f, h }, { 0.5f, 0.2f }, { 1, 0.5f } } },
        { "a reset to 0 dB", { -1, -1 }, [] (auto& m) { m.down ({ 224, 22 }, alt); }, "eqY1", h, { { 0, 0.5f }, { 0.25f, h }, { 0.5f, 0.5f }, { 0.75f, 0.6f }, { 1, 0.5f } } },
        { "a removal and a reset of the next point in one click: two write-backs", { -1, -1 }, [] (auto& m) { m.down ({ 224, 22 }, ctrlAlt); }, "eqY1", h, { { 0, 0.5f }, { 0.25f, h }, { 0.75f, 0.5f }, { 1, 0.5f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OrvantisProAudioProcessor processor;
        setEqualiserPoints (processor, fiveWithADip);
        Equaliser eq (processor);
        eq.setSize ((int) W, (int) H);
        SyntheticMouse mouse (eq);

        // Cases marked (-1, -1) act by the step's own press.
        if (c.press.x >= 0)
            mouse.down (c.press);

        // The host write runs on a thread started from inside the first message-thread write of
        // the step and joined there, so it lands in the middle of the step.
        ActInsideTheNextWrite host (processor, [&] { std::thread ([&] { setParameter (processor, c.hostWrites, c.value); }).join(); });
        c.step (mouse);

        ASSERT_TRUE (host.acted());
        EXPECT_TRUE (samePoints (parameterPoints (processor), c.expected));

        // After draining, the view matches the combined result.
        EqualiserTestAccess::takeHostChanges (eq);
        EXPECT_TRUE (samePoints (activeSlots (eq), expectedView (processor), 0.0f));
    }
}

TEST (EqualiserHost, ADragSendsTheHostNoValueOfAPointAHostThreadIsWriting)
{
    // A host thread raises the height of the dip again and again while the mouse drags the point
    // before it, which crosses nothing: the editor sends the host no value of the dip, so none that
    // is older than one the host has written.
    OrvantisProAudioProcessor processor;
    setEqualiserPoints (processor, fiveWithADip);
    Equaliser eq (processor);
    eq.setSize ((int) W, (int) H);
    SyntheticMouse mouse (eq);
    // The dip's height parameter, which only the host thread writes.
    auto* dip = processor.valueTreeState.getParameter ("eqY2");

    // Counts announcements of the dip to processor listeners made on the message thread, and how
    // many were below the host's latest value.
    struct SentToTheHost : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (index == dipIndex && juce::MessageManager::existsAndIsCurrentThread())
            {
                ++sent;
                older += value < hostWrote.load() ? 1 : 0;
            }
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        int dipIndex = -1;
        std::atomic<float> hostWrote { 0.0f };
        int sent = 0, older = 0;
    } host;

    host.dipIndex = dip->getParameterIndex();
    processor.addListener (&host);

    std::atomic<bool> dragging { true };
    std::atomic<int> hostWrites { 0 };
    // Writes rising heights, 0.2 + 1e-5 × k, every 250 microseconds until the drag ends.
    std::thread hostThread ([&] {
        for (int k = 1; dragging.load(); ++k)
        {
            const auto value = 0.2f + 1.0e-5f * (float) k;
            dip->setValueNotifyingHost (value);
            // Stored after the write, so an announced value below it is an older height.
            host.hostWrote.store (value);
            hostWrites.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (250));
        }
    });

    mouse.down ({ 112, 54 });

    // Forty drag steps, 1 to 40 pixels up from the press at point 1.
    for (int step = 1; step <= 40; ++step)
    {
        // Each step comes after another host write.
        for (const auto before = hostWrites.load(); hostWrites.load() == before;)
            std::this_thread::yield();

        mouse.dragBy ({ 0, (float) -step });
    }

    dragging.store (false);
    hostThread.join();
    processor.removeListener (&host);

    // No dip value is announced from the message thread at all.
    EXPECT_EQ (host.sent, 0);
    EXPECT_EQ (host.older, 0);
    // Point 1 ends 40 pixels up, the offset of the last step.
    EXPECT_EQ (processor.getEQPoint (1), juce::Point<float> (0.25f, 0.5f - 40 / H));
    EXPECT_EQ (dip->getValue(), host.hostWrote.load()) << "the host's last value stands";
}

TEST (EqualiserRestore, ARestoreInsideADragStepKeepsEveryRestoredPointButTheDraggedOne)
{
    // The same count as the five shown points, and one fewer.
    const Points sameCount { { 0, 0.4f }, { 0.2f, 0.3f }, { 0.45f, 0.6f }, { 0.8f, 0.7f }, { 1, 0.6f } };
    const Points fewer { { 0, 0.4f }, { 0.2f, 0.3f }, { 0.45f, 0.6f }, { 1, 0.6f } };

    for (const auto& restored : { sameCount, fewer })
    {
        SCOPED_TRACE (restored.size());
        OrvantisProAudioProcessor processor;
        setEqualiserPoints (processor, fiveWithADip);
        Equaliser eq (processor);
        eq.setSize ((int) W, (int) H);
        SyntheticMouse mouse (eq);
        // Grabs point 1 at (112, 54).
        mouse.down ({ 112, 54 });

        const auto state = stateWith (restored);
        // The restore runs on this thread inside the first write of the next drag step.
        ActInsideTheNextWrite host (processor, [&] { restoreOnThisThread (processor, state); });
        mouse.dragBy ({ 0, -20 });
        ASSERT_TRUE (host.acted());

        // Expected: every restored point except index 1, which keeps the dragged point 20 pixels
        // up.
        auto expected = restored;
        expected[1] = { 0.25f, 0.5f - 20 / H };
        EXPECT_TRUE (samePoints (parameterPoints (processor), expected, 0.0f));

        // The restore ended the gesture.
        mouse.dragBy ({ 0, -40 });
        // The next 40-pixel drag writes nothing, and the view matches the parameters.
        EXPECT_TRUE (samePoints (parameterPoints (processor), expected, 0.0f));
        EXPECT_TRUE (samePoints (activeSlots (eq), expectedView (processor), 0.0f));
    }
}
