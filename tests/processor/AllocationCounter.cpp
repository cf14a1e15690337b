/*
 * Replaces malloc, calloc and realloc for the whole process with versions that note the call and
 * forward to glibc's own entry points; free is left alone. Only threads with a live
 * AllocationCounter count, since the flag and tally are thread_local. Each call's immediate return
 * address is checked against executable segment ranges that ignoreCallersInLibraries collects from
 * matching loaded libraries.
 */
#include "AllocationCounter.h"

#include <link.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

// glibc's own entry points: the replacements below count, then forward to them.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

namespace
{
    thread_local bool counting = false;
    thread_local std::size_t allocations = 0;

    // Code ranges whose direct allocations are not counted (see ignoreCallersInLibraries).
    struct CodeRange
    {
        std::uintptr_t begin, end;
    };

    std::array<CodeRange, 32> ignoredRanges {};
    std::atomic<int> numIgnoredRanges { 0 };

    bool isIgnoredCaller (const void* caller)
    {
        const auto address = (std::uintptr_t) caller;

        // The acquire load pairs with the release store below, so a range is fully written before
        // it is counted.
        for (int i = 0; i < numIgnoredRanges.load (std::memory_order_acquire); ++i)
            if (address >= ignoredRanges[(size_t) i].begin && address < ignoredRanges[(size_t) i].end)
                return true;

        return false;
    }

    void noteAllocation (const void* caller)
    {
        if (counting && ! isIgnoredCaller (caller))
            ++allocations;
    }
}

extern "C" void* malloc (std::size_t size)
{
    // Only the direct caller is checked, so an allocation through operator new is judged by where
    // operator new's own code lies.
    noteAllocation (__builtin_return_address (0));
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation (__builtin_return_address (0));
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, std::size_t size)
{
    noteAllocation (__builtin_return_address (0));
    return __libc_realloc (pointer, size);
}

AllocationCounter::AllocationCounter()
{
    // Counters on one thread share this tally: a second one restarts it from zero, and either
    // destructor stops counting for both.
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

std::size_t AllocationCounter::count() const
{
    return allocations;
}

int AllocationCounter::ignoreCallersInLibraries (const char* pathFragment)
{
    struct Search
    {
        const char* fragment;
        int libraries = 0;
    } search { pathFragment };

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Search*> (data);

        if (info->dlpi_name == nullptr || std::strstr (info->dlpi_name, s.fragment) == nullptr)
            return 0;

        ++s.libraries;

        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const auto& header = info->dlpi_phdr[i];
            const auto n = numIgnoredRanges.load();

            // Once all 32 ranges are filled, further segments are dropped, though the library is
            // still counted.
            if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0 && n < (int) ignoredRanges.size())
            {
                // A segment at virtual address 0x1000 with size 0x3000, in a library loaded at
                // offset B, covers B+0x1000 up to B+0x4000.
                const auto begin = (std::uintptr_t) (info->dlpi_addr + header.p_vaddr);
                ignoredRanges[(size_t) n] = { begin, begin + header.p_memsz };
                numIgnoredRanges.store (n + 1, std::memory_order_release);
            }
        }

        return 0;
    },
                     &search);

    return search.libraries;
}
