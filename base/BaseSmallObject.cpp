#include "base/BaseSmallObject.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <iterator>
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

constexpr size_t kHeapAlignment = CBaseFixedAllocator::kChunkAlignment;

void* HeapAllocate(size_t size, size_t alignment = kHeapAlignment)
{
    return ::operator new(size, std::align_val_t(alignment));
}

void HeapFree(void* p, size_t alignment = kHeapAlignment)
{
    ::operator delete(p, std::align_val_t(alignment));
}

}  // namespace

// --- CBaseFixedAllocator ---

CBaseFixedAllocator::~CBaseFixedAllocator()
{
    for (SBaseChunk& chunk : chunks) {
        BASE_UNPOISON(chunk.data, chunkBytes);
        HeapFree(chunk.data, ChunkAlignment());
    }
}

void CBaseFixedAllocator::Initialize(uint32_t size, uint32_t chunkSize)
{
    assert(size > 0 && chunks.empty());
    blockSize = size;
    // 255, not 256: every block index and the free count fit in one byte.
    blocksPerChunk = uint8_t(std::min<uint32_t>(255, std::max<uint32_t>(8, chunkSize / size)));
    chunkBytes = blockSize * blocksPerChunk;
    chunkAlignmentShift = 4;
    while ((uint32_t(1) << chunkAlignmentShift) < chunkBytes)
        ++chunkAlignmentShift;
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
    return FindOwner(p) >= 0;
}

size_t CBaseFixedAllocator::HomeSlot(uintptr_t address) const
{
    // Fibonacci hashing of the aligned start; the table size is a power of two.
    const uint64_t key = uint64_t(address >> chunkAlignmentShift);
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (starts.size() - 1);
}

int64_t CBaseFixedAllocator::FindStart(uintptr_t address) const
{
    // Address 0 marks the free slots; no chunk starts there.
    if (starts.empty() || address == 0)
        return -1;
    const size_t mask = starts.size() - 1;
    for (size_t slot = HomeSlot(address);; slot = (slot + 1) & mask) {
        if (starts[slot].address == address)
            return int64_t(slot);
        if (starts[slot].address == 0)
            return -1;
    }
}

void CBaseFixedAllocator::InsertStart(uintptr_t address, int32_t chunk)
{
    // At most half full, so probes stay short and always end.
    if ((startCount + 1) * 2 > starts.size()) {
        std::vector<SBaseChunkStart> old = std::move(starts);
        starts.assign(std::max<size_t>(16, old.size() * 2), SBaseChunkStart{0, -1});
        startCount = 0;
        for (const SBaseChunkStart& entry : old) {
            if (entry.address != 0)
                InsertStart(entry.address, entry.chunk);
        }
    }
    const size_t mask = starts.size() - 1;
    size_t slot = HomeSlot(address);
    while (starts[slot].address != 0)
        slot = (slot + 1) & mask;
    starts[slot] = SBaseChunkStart{address, chunk};
    ++startCount;
}

void CBaseFixedAllocator::EraseStart(uintptr_t address)
{
    const int64_t found = FindStart(address);
    assert(found >= 0);
    if (found < 0)
        return;
    // Backward-shift deletion: later entries of the probe run move into the
    // hole unless their home slot lies cyclically after it.
    const size_t mask = starts.size() - 1;
    size_t hole = size_t(found);
    for (size_t next = (hole + 1) & mask; starts[next].address != 0; next = (next + 1) & mask) {
        const size_t home = HomeSlot(starts[next].address);
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!stays) {
            starts[hole] = starts[next];
            hole = next;
        }
    }
    starts[hole] = SBaseChunkStart{0, -1};
    --startCount;
}

void CBaseFixedAllocator::JoinRoomList(int32_t chunk)
{
    chunks[chunk].roomSlot = int32_t(withRoom.size());
    withRoom.push_back(chunk);
}

void CBaseFixedAllocator::LeaveRoomList(int32_t chunk)
{
    const int32_t slot = chunks[chunk].roomSlot;
    const int32_t moved = withRoom.back();
    withRoom[slot] = moved;
    chunks[moved].roomSlot = slot;
    withRoom.pop_back();
    chunks[chunk].roomSlot = -1;
}

void CBaseFixedAllocator::SwapChunks(int32_t first, int32_t second)
{
    std::swap(chunks[first], chunks[second]);
    for (int32_t chunk : {first, second}) {
        if (chunks[chunk].roomSlot >= 0)
            withRoom[chunks[chunk].roomSlot] = chunk;
        starts[size_t(FindStart(reinterpret_cast<uintptr_t>(chunks[chunk].data)))].chunk = chunk;
    }
}

void CBaseFixedAllocator::ReleaseLastChunk()
{
    const int32_t last = int32_t(chunks.size()) - 1;
    if (chunks[last].roomSlot >= 0)
        LeaveRoomList(last);
    EraseStart(reinterpret_cast<uintptr_t>(chunks[last].data));
    BASE_UNPOISON(chunks[last].data, chunkBytes);
    HeapFree(chunks[last].data, ChunkAlignment());
    chunks.pop_back();
}

void CBaseFixedAllocator::MakeNewChunk()
{
    if (chunks.size() == chunks.capacity())
        chunks.reserve(chunks.empty() ? 8 : chunks.size() * 2);

    SBaseChunk chunk;
    chunk.data = static_cast<uint8_t*>(HeapAllocate(chunkBytes, ChunkAlignment()));
    for (uint32_t i = 0; i < blocksPerChunk; ++i) {
        uint8_t* block = chunk.data + size_t(i) * blockSize;
        block[0] = uint8_t(i + 1);
        BASE_POISON(block + 1, blockSize - 1);
    }
    chunk.firstAvailableBlock = 0;
    chunk.blocksAvailable = blocksPerChunk;
    chunk.roomSlot = -1;
    chunks.push_back(chunk);
    const int32_t index = int32_t(chunks.size() - 1);
    InsertStart(reinterpret_cast<uintptr_t>(chunk.data), index);
    JoinRoomList(index);
    allocChunk = deallocChunk = index;
}

void* CBaseFixedAllocator::Allocate()
{
    if (allocChunk < 0 || chunks[allocChunk].blocksAvailable == 0) {
        if (emptyChunk >= 0) {
            allocChunk = emptyChunk;
            emptyChunk = -1;
        } else if (!withRoom.empty()) {
            allocChunk = withRoom.back();
        } else {
            MakeNewChunk();
        }
    } else if (allocChunk == emptyChunk) {
        emptyChunk = -1;
    }

    SBaseChunk& chunk = chunks[allocChunk];
    uint8_t* block = chunk.data + size_t(chunk.firstAvailableBlock) * blockSize;
    BASE_UNPOISON(block, blockSize);
    chunk.firstAvailableBlock = block[0];
    if (--chunk.blocksAvailable == 0)
        LeaveRoomList(allocChunk);
    return block;
}

int32_t CBaseFixedAllocator::FindOwner(const void* p) const
{
    if (chunks.empty())
        return -1;
    // The chunk of the last deallocation usually owns p already.
    if (deallocChunk >= 0 && InChunk(chunks[deallocChunk], p))
        return deallocChunk;
    // Else the chunk that would start at p rounded down to the alignment.
    const uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~((uintptr_t(1) << chunkAlignmentShift) - 1);
    const int64_t slot = FindStart(start);
    if (slot < 0)
        return -1;
    const int32_t candidate = starts[size_t(slot)].chunk;
    return InChunk(chunks[candidate], p) ? candidate : -1;
}

bool CBaseFixedAllocator::Deallocate(void* p)
{
    int32_t owner = FindOwner(p);
    if (owner < 0)
        return false;

    SBaseChunk& chunk = chunks[owner];
    uint8_t* block = static_cast<uint8_t*>(p);
    const uint64_t offset = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(chunk.data);
    const uint32_t index = uint32_t((offset * blockReciprocal) >> 32);
    // A pointer into the middle of a block is not one we handed out.
    assert(uint64_t(index) * blockSize == offset);
    if (uint64_t(index) * blockSize != offset)
        return false;
    deallocChunk = owner;
    block[0] = chunk.firstAvailableBlock;
    BASE_POISON(block + 1, blockSize - 1);
    chunk.firstAvailableBlock = uint8_t(index);
    if (++chunk.blocksAvailable == 1)
        JoinRoomList(owner);

    if (chunk.blocksAvailable != blocksPerChunk)
        return true;

    // The chunk is wholly free; keep one such chunk, release a second.
    if (emptyChunk >= 0) {
        const int32_t last = int32_t(chunks.size()) - 1;
        if (last == deallocChunk)
            deallocChunk = emptyChunk;
        else if (last != emptyChunk)
            SwapChunks(emptyChunk, last);
        ReleaseLastChunk();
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
    for (int32_t shift = 0; shift < 32; ++shift) {
        if ((uint32_t(1) << shift) == objectAlignment)
            alignmentShift = shift;
    }
}

CBaseSmallObjAllocator::~CBaseSmallObjAllocator() = default;

CBaseSmallObjAllocator* CBaseSmallObjAllocator::CreateInstance()
{
    Lockable::Lock guard;
    CBaseSmallObjAllocator* current = instance.load(std::memory_order_relaxed);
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
    if (size > maxObjectSize)
        return HeapAllocate(size);
    CBaseFixedAllocator& fixed = fixedAllocators[GetSizeClass(size)];
    Lockable::Lock guard;
    return fixed.Allocate();
}

void CBaseSmallObjAllocator::Deallocate(void* p, size_t size)
{
    if (p == nullptr)
        return;
    if (size > maxObjectSize) {
        HeapFree(p);
        return;
    }
    CBaseFixedAllocator& fixed = fixedAllocators[GetSizeClass(size)];
    Lockable::Lock guard;
    fixed.Deallocate(p);
}
