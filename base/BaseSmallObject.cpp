#include "base/BaseSmallObject.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <new>

#if defined(DUNMARCH_ASAN)
#include <sanitizer/asan_interface.h>
// Free blocks are poisoned but for the byte that links them, so that a use
// after free of a small object is caught as it would be on the heap.
#define BASE_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define BASE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define BASE_POISON(p, n) ((void)(p), (void)(n))
#define BASE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr std::align_val_t kHeapAlignment{CBaseFixedAllocator::kChunkAlignment};

void* HeapAllocate(size_t size)
{
    return ::operator new(size, kHeapAlignment);
}

void HeapFree(void* p)
{
    ::operator delete(p, kHeapAlignment);
}

}  // namespace

// --- CBaseFixedAllocator ---

CBaseFixedAllocator::~CBaseFixedAllocator()
{
    for (SBaseChunk& chunk : chunks) {
        BASE_UNPOISON(chunk.data, chunkBytes);
        HeapFree(chunk.data);
    }
}

void CBaseFixedAllocator::Initialize(uint32_t size, uint32_t chunkSize)
{
    assert(size > 0 && chunks.empty());
    blockSize = size;
    // 255, not 256: every block index and the free count fit in one byte.
    blocksPerChunk = uint8_t(std::min<uint32_t>(255, std::max<uint32_t>(8, chunkSize / size)));
    chunkBytes = blockSize * blocksPerChunk;
    // ceil(2^32 / blockSize): exact for every offset inside a chunk, since
    // offset x blockSize stays far below 2^32.
    blockReciprocal = ((uint64_t(1) << 32) + blockSize - 1) / blockSize;
}

bool CBaseFixedAllocator::InChunk(const SBaseChunk& chunk, const void* p) const
{
    // Compared as integers: the pointers may belong to unrelated blocks.
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    uintptr_t begin = reinterpret_cast<uintptr_t>(chunk.data);
    return address - begin < chunkBytes;  // unsigned: below begin wraps high
}

bool CBaseFixedAllocator::IsUnused() const
{
    for (const SBaseChunk& chunk : chunks) {
        if (chunk.blocksAvailable != blocksPerChunk)
            return false;
    }
    return true;
}

bool CBaseFixedAllocator::Owns(const void* p) const
{
    for (const SBaseChunk& chunk : chunks) {
        if (InChunk(chunk, p))
            return true;
    }
    return false;
}

void CBaseFixedAllocator::MakeNewChunk()
{
    if (chunks.size() == chunks.capacity())
        chunks.reserve(chunks.empty() ? 8 : chunks.size() * 2);

    SBaseChunk chunk;
    chunk.data = static_cast<uint8_t*>(HeapAllocate(chunkBytes));
    for (uint32_t i = 0; i < blocksPerChunk; ++i) {
        uint8_t* block = chunk.data + size_t(i) * blockSize;
        block[0] = uint8_t(i + 1);
        BASE_POISON(block + 1, blockSize - 1);
    }
    chunk.firstAvailableBlock = 0;
    chunk.blocksAvailable = blocksPerChunk;
    chunks.push_back(chunk);
    allocChunk = deallocChunk = int32_t(chunks.size() - 1);
}

void* CBaseFixedAllocator::Allocate()
{
    if (allocChunk < 0 || chunks[allocChunk].blocksAvailable == 0) {
        if (emptyChunk >= 0) {
            allocChunk = emptyChunk;
            emptyChunk = -1;
        } else {
            allocChunk = -1;
            for (size_t i = 0; i < chunks.size(); ++i) {
                if (chunks[i].blocksAvailable != 0) {
                    allocChunk = int32_t(i);
                    break;
                }
            }
            if (allocChunk < 0)
                MakeNewChunk();
        }
    } else if (allocChunk == emptyChunk) {
        emptyChunk = -1;
    }

    SBaseChunk& chunk = chunks[allocChunk];
    uint8_t* block = chunk.data + size_t(chunk.firstAvailableBlock) * blockSize;
    BASE_UNPOISON(block, blockSize);
    chunk.firstAvailableBlock = block[0];
    --chunk.blocksAvailable;
    return block;
}

int32_t CBaseFixedAllocator::FindOwner(const void* p) const
{
    if (chunks.empty())
        return -1;
    // Two cursors walk outwards from the chunk of the last deallocation,
    // which usually owns p already.
    const int32_t last = int32_t(chunks.size()) - 1;
    int32_t low = std::clamp(deallocChunk, 0, last);
    int32_t high = low + 1;
    bool lowActive = true;
    bool highActive = high <= last;
    while (lowActive || highActive) {
        if (lowActive) {
            if (InChunk(chunks[low], p))
                return low;
            if (low == 0)
                lowActive = false;
            else
                --low;
        }
        if (highActive) {
            if (InChunk(chunks[high], p))
                return high;
            if (++high > last)
                highActive = false;
        }
    }
    return -1;
}

bool CBaseFixedAllocator::Deallocate(void* p)
{
    int32_t owner = FindOwner(p);
    if (owner < 0)
        return false;
    deallocChunk = owner;

    SBaseChunk& chunk = chunks[deallocChunk];
    uint8_t* block = static_cast<uint8_t*>(p);
    const uint64_t offset = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(chunk.data);
    const uint32_t index = uint32_t((offset * blockReciprocal) >> 32);
    // A pointer into the middle of a block is not one we handed out.
    assert(uint64_t(index) * blockSize == offset);
    if (uint64_t(index) * blockSize != offset)
        return false;
    block[0] = chunk.firstAvailableBlock;
    BASE_POISON(block + 1, blockSize - 1);
    chunk.firstAvailableBlock = uint8_t(index);
    ++chunk.blocksAvailable;

    if (chunk.blocksAvailable != blocksPerChunk)
        return true;

    // The chunk is wholly free; keep one such chunk, release a second.
    if (emptyChunk >= 0) {
        const int32_t last = int32_t(chunks.size()) - 1;
        if (last == deallocChunk)
            deallocChunk = emptyChunk;
        else if (last != emptyChunk)
            std::swap(chunks[emptyChunk], chunks[last]);
        BASE_UNPOISON(chunks[last].data, chunkBytes);
        HeapFree(chunks[last].data);
        chunks.pop_back();
        if (allocChunk == last || allocChunk < 0 || chunks[allocChunk].blocksAvailable == 0)
            allocChunk = deallocChunk;
    }
    emptyChunk = deallocChunk;
    return true;
}

// --- CBaseSmallObjAllocator ---

std::atomic<CBaseSmallObjAllocator*> CBaseSmallObjAllocator::instance{nullptr};

CBaseSmallObjAllocator::CBaseSmallObjAllocator(uint32_t chunkSize, uint32_t maxObjectSize, uint32_t objectAlignment)
    : fixedAllocators((maxObjectSize + objectAlignment - 1) / objectAlignment),
      maxObjectSize(maxObjectSize),
      objectAlignment(objectAlignment)
{
    for (size_t i = 0; i < fixedAllocators.size(); ++i)
        fixedAllocators[i].Initialize(uint32_t((i + 1) * objectAlignment), chunkSize);
}

CBaseSmallObjAllocator::~CBaseSmallObjAllocator() = default;

CBaseSmallObjAllocator* CBaseSmallObjAllocator::GetInstance()
{
    CBaseSmallObjAllocator* current = instance.load(std::memory_order_acquire);
    if (current != nullptr)
        return current;
    Lockable::Lock guard;
    current = instance.load(std::memory_order_relaxed);
    if (current == nullptr) {
        current = new CBaseSmallObjAllocator(16384, 256, 4);
        instance.store(current, std::memory_order_release);
        std::atexit(&CBaseSmallObjAllocator::AtExit);
    }
    return current;
}

void CBaseSmallObjAllocator::AtExit()
{
    Lockable::Lock guard;
    CBaseSmallObjAllocator* current = instance.load(std::memory_order_relaxed);
    // Objects still alive will be freed by destructors that run after this
    // handler; freeing their chunks now would make those destructors touch
    // freed memory. Only an allocator with nothing in use goes.
    if (current == nullptr || !current->IsUnused())
        return;
    instance.store(nullptr, std::memory_order_release);
    delete current;
}

bool CBaseSmallObjAllocator::IsUnused() const
{
    for (const CBaseFixedAllocator& fixed : fixedAllocators) {
        if (!fixed.IsUnused())
            return false;
    }
    return true;
}

uint32_t CBaseSmallObjAllocator::GetSizeClass(size_t size) const
{
    return uint32_t((std::max<size_t>(size, 1) + objectAlignment - 1) / objectAlignment - 1);
}

void* CBaseSmallObjAllocator::AllocateUnlocked(size_t size)
{
    if (size > maxObjectSize)
        return HeapAllocate(size);
    return fixedAllocators[GetSizeClass(size)].Allocate();
}

void CBaseSmallObjAllocator::DeallocateUnlocked(void* p, size_t size)
{
    if (p == nullptr)
        return;
    if (size > maxObjectSize) {
        HeapFree(p);
        return;
    }
    fixedAllocators[GetSizeClass(size)].Deallocate(p);
}

void* CBaseSmallObjAllocator::Allocate(size_t size)
{
    Lockable::Lock guard;
    return AllocateUnlocked(size);
}

void CBaseSmallObjAllocator::Deallocate(void* p, size_t size)
{
    Lockable::Lock guard;
    DeallocateUnlocked(p, size);
}

void BaseSmallFree(void* p, size_t size)
{
    CBaseSmallObjAllocator::GetInstance()->Deallocate(p, size);
}
