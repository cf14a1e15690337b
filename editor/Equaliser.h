#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "EqualiserPoints.h"
#include "PluginProcessor.h"

#include <array>
#include <atomic>
#include <cstdint>

/** The spline-equaliser editor: draws the curve through the active equaliser points over the
    spectrum panel, lets the user select, move, add and remove points, writes every edit into the
    processor's point parameters and follows the changes that come back from them.

    The points themselves, their slots and the selection are an EqualiserPoints; this component
    draws them, turns mouse events into edits of them and keeps them equal to the parameters.

    Threads: the points, the selection and the curve belong to the message thread. A parameter
    change on the message thread takes effect at once (the editor's own writes, nested inside
    sendChangedPoints, change nothing: the slots hold those values already). Every write, on any
    thread, raises a flag; the message thread then takes every point from the parameters as one
    snapshot, before each gesture and on a short timer, so that whatever order the changes came in,
    the slots end as the parameters are. After a restore the gesture in progress ends: its further
    drags change nothing. */
class Equaliser : public juce::Component
{
public:
    explicit Equaliser (OrvantisProAudioProcessor&);
    ~Equaliser() override;

    /** [message thread] The editing gestures (mouse-up and double clicks do nothing). */
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    /** [message thread] Centre line, curve and points; no background. */
    void paint (juce::Graphics&) override;

    /** [message thread] Rebuilds the curve for the current size. */
    void resized() override;

    /** [message thread] Writes the edits into the parameters: slot i mirrors point i from then on,
        and of the active points and their count only those that differ from what the parameters
        held are written (the edited point, the points that change index, the count when it
        changes). A host's write of any other point meanwhile stands. */
    void sendChangedPoints();

    /** [message thread] Takes a restore or host changes that the slots do not show yet, and
        repaints if what is shown changed. */
    void catchUp();

    /** [message thread] The display type choosing the curve colour (written by the editor and the
        menu); a value outside 0 to 5 draws in the colour of the nearest type. */
    int colourIndex = 0;

    //==============================================================================
    static constexpr int numSlots = EqualiserPoints::numSlots;

    /** The drawn curve in pixels for a component of the given size, from the first numEQ slots
        (sorted by x): the Catmull-Rom spline sampled every 0.0075 of the width, each segment from
        its left point, heights clamped to the component, end points repeated as their own
        neighbours. Empty when numEQ is below 1. */
    static void buildCurve (juce::Path& curve, const EQpoint* const* slots, int numEQ, float width, float height);

    /** The active slot within the hit distance of the pixel position m (the nearest; the lower slot
        on equal distances), or -1. */
    static int findPointAt (const EQpoint* const* slots, int numEQ, float width, float height, juce::Point<float> m);

    /** The distance in pixels from m to the nearest point of the curve's straight pieces
        (infinity for a curve without pieces). */
    static float distanceToCurve (const juce::Path& curve, juce::Point<float> m);

    /** The largest distance from the curve at which a click adds a point (it grows with the
        square of the size). */
    static float addDistance (float width, float height) noexcept;

    static constexpr float hitDistance = 12.0f;   // pixels: a click nearer than this picks a point

private:
    /** [message thread] Takes the points from the parameters if a restore has ended (which also
        ends the gesture in progress), if host changes are flagged, or if told they changed here;
        rebuilds the curve and returns true if what is shown changed. */
    bool followParameters (bool changedHere);

    /** [message thread] numEQ and every point as the parameters hold them now. */
    EqualiserPoints::Parameters readParameters() const;

    juce::Colour curveColour() const;

    OrvantisProAudioProcessor& audioProcessor;

    EqualiserPoints points;

    std::array<juce::Colour, 6> curveColours;
    juce::Path curve;

    int selectedIndex = -1;
    juce::Point<float> dragStart;

    /** A press whose drags may still edit; a restore ends it. */
    bool gestureOpen = false;

    /** Set while sendChangedPoints writes: the changes it causes come back here on this thread. */
    bool writingBack = false;

    /** [any thread] Raised after every write of a followed parameter; taken by the message thread. */
    std::atomic<bool> changesPending { false };

    /** The followed parameters themselves: numEQ, eqX0 to eqX15, eqY0 to eqY15. */
    std::array<juce::RangedAudioParameter*, 2 * numSlots + 1> followed {};

    /** [any thread] Told of every write of a followed parameter: raises the flag, and on the
        message thread takes the change at once. */
    void parameterWritten();

    ParameterWriteWatcher writeWatcher { [this] { parameterWritten(); } };

    /** The processor's restore count when the points were last taken after a restore. */
    uint32_t restoresSeen = 0;

    struct DrainTimer : public juce::Timer
    {
        explicit DrainTimer (Equaliser& e) : owner (e) {}
        void timerCallback() override;
        Equaliser& owner;
    };

    DrainTimer drainTimer { *this };

    friend struct EqualiserTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Equaliser)
};
