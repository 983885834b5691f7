// The test program's own global operator new, kept in a file of its own so
// that no caller is compiled beside it.
#include "tests/scene/ScnAllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size)
{
    if (gCounting.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace scntest {

void StartCountingAllocations(bool on)
{
    gAllocations = 0;
    gCounting = on;
}

long StopCountingAllocations()
{
    gCounting = false;
    return gAllocations.load();
}

}  // namespace scntest
