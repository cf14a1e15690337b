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
};
