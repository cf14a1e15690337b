#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "PluginProcessor.h"

#include <array>
#include <atomic>
#include <cstdint>

/** The changes of the equaliser's point parameters that arrive on threads other than the message
    thread (host automation, the audio thread, a state restore), kept in arrival order until the
    message thread takes them.

    A bounded multi-producer, single-consumer ring (each cell carries a sequence number that tells
    the consumer whether its payload is published). Producers never wait and never allocate: a push
    is a compare-and-swap on the write position and two plain stores. When the ring is full the
    change is not dropped: the producer marks its parameter in an overflow mask instead, and the
    consumer then reads that parameter's newest value; since that value supersedes every change of
    the parameter that was dropped, the final state is the same as if none had been dropped.

    Threads: push and markOverflow on any thread; everything else on the consumer (message) thread. */
class ParameterChangeQueue
{
public:
    static constexpr int capacity = 1024;   // about 30 ms of every point automated in every 64-sample block at 48 kHz

    struct Change
    {
        int parameter;   // Equaliser::parameterSlot numbering
        float value;
    };

    ParameterChangeQueue();

    /** [any thread] Appends a change; false when the ring is full (nothing was written). */
    bool push (Change change) noexcept;

    /** [any thread] Records that a change of this parameter could not be queued. */
    void markOverflow (int parameter) noexcept;

    /** [consumer] Takes the oldest change if it is published; false when there is none. A cell
        before waitEnd that a producer has claimed but not yet published is waited for (the
        producer is a few instructions from publishing it); from waitEnd on, nothing is waited for.
        Pass claimedEnd() to take every change claimed so far, consumedEnd() to wait for none. */
    bool pop (Change& change, uint32_t waitEnd) noexcept;

    /** [consumer] The position after the last claimed cell, and after the last consumed one. */
    uint32_t claimedEnd() const noexcept { return writePosition.load (std::memory_order_acquire); }
    uint32_t consumedEnd() const noexcept { return readPosition; }

    /** [consumer] Takes and clears the overflow mask (bit n for parameter n). */
    uint64_t takeOverflow() noexcept { return overflow.exchange (0, std::memory_order_acq_rel); }

private:
    struct Cell
    {
        std::atomic<uint32_t> sequence { 0 };
        Change change {};
    };

    static_assert ((capacity & (capacity - 1)) == 0, "the ring's size is a power of two");

    std::array<Cell, (size_t) capacity> cells;
    std::atomic<uint32_t> writePosition { 0 };
    uint32_t readPosition = 0;
    std::atomic<uint64_t> overflow { 0 };

    JUCE_DECLARE_NON_COPYABLE (ParameterChangeQueue)
};

//==============================================================================
/** The spline-equaliser editor: draws the curve through the active equaliser points over the
    spectrum panel, lets the user select, move, add and remove points, writes every edit into the
    processor's point parameters and follows the changes that come back from them.

    Sixteen slots, one per parameter pair eqX<i>/eqY<i>; slots 0 to numEQ - 1 are the curve's points
    and after every sort they come first, in ascending x (inactive slots never lie left of the last
    active point).

    Threads: the slots, numEQ, the selection and the curve belong to the message thread. A
    parameter change on the message thread (the editor's own writes, nested inside sendAllPoints,
    a program file loaded from the menu) takes effect at once; a change on any other thread only
    enters the queue, which the message thread drains in arrival order, before every change of its
    own and on a short timer. Once a restore has ended, the next of these reloads every point from
    the parameters instead. */
class Equaliser : public juce::Component,
                  public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit Equaliser (OrvantisProAudioProcessor&);
    ~Equaliser() override;

    /** [message thread] The editing gestures (mouse-up and double clicks do nothing). */
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    /** [message thread] Centre line, curve and points; no background. */
    void paint (juce::Graphics&) override;

    /** [message thread] Sorts the slots and rebuilds the curve for the current size. */
    void resized() override;

    /** [any thread] The listener call for numEQ and the 32 coordinates, with the plain value. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** [message thread] Writes the active points and their count into the parameters. */
    void sendAllPoints();

    /** [message thread] Reloads the points if a restore has ended since the last reload; true if
        it did. Applying a restore's changes one at a time, sorting after each, would move slots
        under values still to come. */
    bool followRestore();

    /** [message thread] The display type choosing the curve colour (written by the editor and the
        menu); a value outside 0 to 5 draws in the colour of the nearest type. */
    int colourIndex = 0;

    //==============================================================================
    static constexpr int numSlots = OrvantisProAudioProcessor::maxEqualiserPoints;

    /** Parameter numbering used in the change queue: eqX<i> is i, eqY<i> is 16 + i, numEQ is 32;
        -1 for an ID that is none of them. [any thread] No allocation. */
    static int parameterSlot (const juce::String& parameterID) noexcept;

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
    /** [message thread] After a restore: takes numEQ and every active point from the parameters as
        one snapshot (the host changes queued so far, which it supersedes, are dropped), sorts once,
        rebuilds the curve and repaints. The selection flags stay with their slots. */
    void reloadFromParameters();

    /** [message thread] Applies one change as the listener describes it, then sorts the slots. */
    void applyChange (int parameter, float value);

    /** [message thread] Applies every queued change in arrival order, then the newest value of
        each parameter that overflowed the queue, sorting after each. With waitForClaimed it also
        takes the changes whose producers are still publishing them. True if anything changed. */
    bool applyQueuedChanges (bool waitForClaimed);

    /** [message thread] Follows a restore that has ended, else takes what the queue holds now and
        rebuilds the curve if anything changed. */
    void catchUp();

    void setNumEQ (int newCount);

    /** [message thread] Slot i takes point i's coordinates from the parameters (not its flag); the
        second takes numEQ and the points 0 to numEQ - 1. */
    void takePointFromParameters (int slot);
    void takePointsFromParameters();
    void sortSlots();
    int firstSelectedSlot() const;
    const EQpoint* const* slotPointers() const { return points.begin(); }
    juce::Colour curveColour() const;

    OrvantisProAudioProcessor& audioProcessor;

    juce::OwnedArray<EQpoint> points;
    int numEQ = 0;

    std::array<juce::Colour, 6> curveColours;
    juce::Path curve;

    int selectedIndex = -1;
    juce::Point<float> dragStart;

    FloatElementComparator comparator;

    ParameterChangeQueue hostChanges;

    /** The processor's restore count at the last reload. */
    uint32_t restoresSeen = 0;

    /** The values the parameters last announced (their listener-side plain values), read for
        parameters whose changes overflowed the queue. */
    std::array<std::atomic<float>*, 2 * numSlots + 1> announcedValues {};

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
