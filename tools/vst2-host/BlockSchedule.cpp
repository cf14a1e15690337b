/*
 * Turns the --block text into either a fixed block size or a seeded pseudo-random sequence, and
 * replays that sequence through next(). parse() validates the text and throws a usage error built
 * by one shared lambda. describe() prints the schedule back in a form that parse() accepts again.
 */
#include "BlockSchedule.h"

#include "CommandLine.h"
#include "HostError.h"

BlockSchedule::BlockSchedule (int fixedSize)
    : maximum (fixedSize)
{
}

BlockSchedule BlockSchedule::parse (const std::string& text)
{
    const auto bad = [&text] {
        return HostError::usage ("--block: bad value '" + text + "': expected a block size from 1 to "
                                 + std::to_string (largestBlockSize) + ", random:SEED or random:SEED:MAX");
    };

    const std::string prefix = "random:";

    // Any text not starting with "random:" must be a plain size, so "512" gives a fixed schedule
    // and a bare "random" fails as a bad integer.
    if (text.compare (0, prefix.size(), prefix) != 0)
    {
        long long size = 0;

        if (! CommandLine::parseInteger (text, size) || size < 1 || size > largestBlockSize)
            throw bad();

        return BlockSchedule ((int) size);
    }

    const auto rest = text.substr (prefix.size());
    const auto colon = rest.find (':');
    long long seedValue = 0;
    long long maximumValue = defaultRandomMaximum;

    // With no colon, substr(0, npos) takes the whole rest, so "random:7" uses seed 7 and the
    // default maximum of 4096.
    if (! CommandLine::parseInteger (rest.substr (0, colon), seedValue) || seedValue < 0 || seedValue > 0xffffffffLL)
        throw bad();

    if (colon != std::string::npos
        && (! CommandLine::parseInteger (rest.substr (colon + 1), maximumValue)
            || maximumValue < 1 || maximumValue > largestBlockSize))
        throw bad();

    BlockSchedule schedule ((int) maximumValue);
    schedule.random = true;
    schedule.seed = (std::uint32_t) seedValue;
    schedule.state = schedule.seed != 0 ? schedule.seed : 0x9e3779b9u;   // xorshift needs a non-zero state
    return schedule;
}

int BlockSchedule::next() noexcept
{
    if (! random)
        return maximum;

    // xorshift32 (13, 17, 5)
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The remainder lies in 0..maximum-1, so sizes run from 1 to maximum: with maximum 4096, a
    // state of 4096 gives 1 and a state of 4095 gives 4096.
    return 1 + (int) (state % (std::uint32_t) maximum);
}

std::string BlockSchedule::describe() const
{
    if (! random)
        return std::to_string (maximum);

    return "random:" + std::to_string (seed) + ":" + std::to_string (maximum);
}
