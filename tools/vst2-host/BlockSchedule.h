#pragma once

#include <cstdint>
#include <string>

/** The sequence of block sizes handed to processReplacing.

    Either every block has the same size ("512"), or the sizes are drawn from a
    seeded xorshift32 generator, uniformly from 1 to a maximum ("random:SEED" with
    the maximum 4096, or "random:SEED:MAX"), so that a test can check a plug-in
    whose host changes the block size on every call and reproduce the run.
*/
class BlockSchedule
{
public:
    static constexpr int defaultRandomMaximum = 4096;
    static constexpr int largestBlockSize = 1 << 20;

    explicit BlockSchedule (int fixedSize = 512);

    /** Parses the --block value; throws a usage HostError when it is malformed. */
    static BlockSchedule parse (const std::string& text);

    /** The largest size next() can return: the value for effSetBlockSize. */
    int getMaximumBlockSize() const noexcept { return maximum; }

    bool isRandom() const noexcept { return random; }

    /** The size of the next block. */
    int next() noexcept;

    /** The schedule as given on the command line, in canonical form. */
    std::string describe() const;

private:
    int maximum;
    bool random = false;
    std::uint32_t seed = 0;
    std::uint32_t state = 0;
};
