#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

/**
    Hands the equaliser's tables from the threads that build them to the audio thread, without
    either side waiting: a triple buffer of published tables and a build flag that lets one
    builder at a time in.

    A published slot holds the two tables as built (a gain per step of the warped axis, each bin's
    position on it) and each bin's factor interpolated from them, which is what the audio thread
    applies.

    Threads: request and its build run on any thread, the audio thread included; acquire and the
    front slot's readers on the audio thread only; publishEverywhere with the audio thread kept out
    and the flag held (holdBuilders).
*/
class EqualiserPublisher
{
public:
    /** Allocates three slots of maxBins entries each: nothing is allocated after this. */
    explicit EqualiserPublisher (int maxBins);

    /** [any thread; never waits] Counts a request, then, unless another thread holds the build
        flag (it will see the request and build again), calls build() with the flag held until no
        request is left unseen. build ends by calling publish when it has new tables. The request
        counter is released by requesters and acquired by the builder, so a build that has seen a
        request also sees what was written before it.
    */
    template <typename Build>
    void request (Build&& build)
    {
        requests.fetch_add (1, std::memory_order_release);

        for (;;)
        {
            if (! tryTakeBuildFlag())
                return;

            const auto seen = requests.load (std::memory_order_acquire);
            build();
            releaseBuildFlag();

            if (requests.load (std::memory_order_acquire) == seen)
                return;
        }
    }

    /** [the thread holding the build flag] Copies the tables into the back slot and swaps it into
        the middle, marked fresh. The caller serialises through the flag (request, holdBuilders). */
    void publish (const float* gainTable, const float* binPosition, int bins);

    /** [preparing thread] Waits for a running build to finish and keeps builders out until
        releaseBuilders. */
    void holdBuilders();

    /** [any thread] The requests counted so far; taken just before a build that covers them. */
    uint32_t requestCount() const noexcept { return requests.load (std::memory_order_acquire); }

    /** [preparing thread] Lets builders in again; returns whether a request came in after
        `seenRequests` was taken (its requester returned at once, so the caller should request again). */
    bool releaseBuilders (uint32_t seenRequests);

    /** [preparing thread, builders held, the audio thread kept out] Puts the tables in every slot. */
    void publishEverywhere (const float* gainTable, const float* binPosition, int bins);

    /** [audio thread] Takes the newest published tables, if any, in place of the front slot. */
    void acquire() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshBit) != 0)
            front = middle.exchange (front, std::memory_order_acq_rel) & 3;
    }

    /** [audio thread] The front slot: the tables as built and each bin's factor. */
    // clang-format off
    const float* gainTable() const noexcept       { return slots[front].gain.get(); }
    const float* binPosition() const noexcept     { return slots[front].position.get(); }
    const float* factor() const noexcept          { return slots[front].factor.get(); }
    // clang-format on

private:
    struct Slot
    {
        std::unique_ptr<float[]> gain, position, factor;
    };

    void fill (int index, const float* gainTable, const float* binPosition, int bins);
    bool tryTakeBuildFlag();
    void releaseBuildFlag();

    // front belongs to the audio thread, back to the thread holding the build flag; middle holds
    // the third slot's index plus a fresh bit.
    static constexpr int freshBit = 4;
    Slot slots[3];
    int front = 0;
    int back = 2;
    std::atomic<int> middle { 1 };

    std::atomic<bool> buildFlag { false };
    std::atomic<uint32_t> requests { 0 };
};
