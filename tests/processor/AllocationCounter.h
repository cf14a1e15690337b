#pragma once

#include <cstddef>

/** Counts heap allocations (malloc, calloc, realloc, and with them operator new) made by the
    current thread while an instance is alive. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;

    /** Leaves out, from now on and in every counter, the allocations made directly by code in the
        loaded libraries whose path contains the given text (a graphics driver that allocates
        inside its own calls, apart from the code under test). Returns the number of such
        libraries. Call before counting starts. */
    static int ignoreCallersInLibraries (const char* pathFragment);
};
