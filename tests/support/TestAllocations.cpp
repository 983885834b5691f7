/*
 * Replaces the global new and delete operators so that tests can measure heap use. The new forms
 * go through Take, which updates two counters shared by all threads and then calls malloc; the
 * delete forms only free. The count therefore never falls, and a test compares it before and after
 * a call.
 */
#include "tests/support/TestAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The counting operators below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long> allocations{0};
std::atomic<size_t> largest{0};

void* Take(size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    size_t seen = largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this size is stored or another thread
    // has recorded one at least as large.
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, which the throwing operators would report as bad_alloc.
    return std::malloc(size != 0 ? size : 1);
}

}  // namespace

long TestAllocationCount()
{
    return allocations.load();
}

size_t TestLargestAllocation()
{
    return largest.load();
}

void TestResetLargestAllocation()
{
    largest.store(0);
}

void* operator new(size_t size)
{
    if (void* p = Take(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    if (void* p = Take(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Take(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Take(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
