#include "EqualiserPublisher.h"

#include "EngineMath.h"

#include <algorithm>
#include <cmath>
#include <thread>

EqualiserPublisher::EqualiserPublisher (int maxBins)
{
    for (auto& slot : slots)
    {
        slot.gain = EngineMath::allocateZeroed<float> (maxBins);
        slot.position = EngineMath::allocateZeroed<float> (maxBins);
        slot.factor = EngineMath::allocateZeroed<float> (maxBins);
    }
}

void EqualiserPublisher::fill (int index, const float* gainTable, const float* binPosition, int bins)
{
    // Copies the tables and works out each bin's factor: linear interpolation in the gain table at
    // the bin's position on the curve. The owner keeps positions within 0..B-1; the clamp only
    // keeps a faulty table in bounds.
    auto& slot = slots[index];
    std::copy (gainTable, gainTable + bins, slot.gain.get());
    std::copy (binPosition, binPosition + bins, slot.position.get());

    const float* const gain = slot.gain.get();

    for (int k = 0; k < bins; ++k)
    {
        const float pos = slot.position[k];
        const int i = std::clamp (EngineMath::truncateToInt (pos), 0, bins - 1);
        const float fr = pos - std::trunc (pos);
        const int i1 = std::min (i + 1, bins - 1);
        slot.factor[k] = (gain[i1] - gain[i]) * fr + gain[i];
    }
}

void EqualiserPublisher::publish (const float* gainTable, const float* binPosition, int bins)
{
    // The previous middle becomes the new back slot.
    fill (back, gainTable, binPosition, bins);
    back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & 3;
}

void EqualiserPublisher::publishEverywhere (const float* gainTable, const float* binPosition, int bins)
{
    for (int i = 0; i < 3; ++i)
        fill (i, gainTable, binPosition, bins);

    front = 0;
    middle.store (1, std::memory_order_relaxed);
    back = 2;
}

bool EqualiserPublisher::tryTakeBuildFlag()
{
    // Read-modify-writes on both sides: a failed take is a release that the holder's release
    // acquires, so the holder's later look at the request counter sees the failed caller's request.
    return ! buildFlag.exchange (true, std::memory_order_acq_rel);
}

void EqualiserPublisher::releaseBuildFlag()
{
    buildFlag.exchange (false, std::memory_order_acq_rel);
}

void EqualiserPublisher::holdBuilders()
{
    while (! tryTakeBuildFlag())
        std::this_thread::yield();
}

bool EqualiserPublisher::releaseBuilders (uint32_t seenRequests)
{
    releaseBuildFlag();
    return requests.load (std::memory_order_acquire) != seenRequests;
}
