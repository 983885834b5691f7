// The small-object allocator: one process-wide pool of fixed-size blocks,
// one pool per 4-byte size class up to 256 bytes, carved from chunks of at
// most 16384 bytes and 255 blocks. Classes opt in by deriving from
// CBaseSmallObject<>; containers through CBaseSmallObjStdAllocator.
#pragma once

#include "base/BaseLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Serves blocks of one size. A free block holds the index of the next free
// block of its chunk in its first byte. At most one wholly free chunk is kept.
class CBaseFixedAllocator {
public:
    // Chunk storage is aligned for any object of the block size on a 64-bit
    // machine: block offsets are multiples of the block size, and an object's
    // size is a multiple of its alignment. (Chunks are in fact aligned to
    // their size rounded up to a power of two, to find owners.)
    static constexpr uint32_t kChunkAlignment = 16;

    CBaseFixedAllocator() = default;
    ~CBaseFixedAllocator();
    CBaseFixedAllocator(const CBaseFixedAllocator&) = delete;
    CBaseFixedAllocator& operator=(const CBaseFixedAllocator&) = delete;

    void Initialize(uint32_t blockSize, uint32_t chunkSize);

    void* Allocate();
    // False when no chunk owns p (p is then left alone).
    bool Deallocate(void* p);

    uint32_t GetBlockSize() const { return blockSize; }
    uint32_t GetBlocksPerChunk() const { return blocksPerChunk; }
    size_t GetChunkCount() const { return chunks.size(); }
    bool HasEmptyChunk() const { return emptyChunk >= 0; }
    bool Owns(const void* p) const;
    bool IsUnused() const;

private:
    struct SBaseChunk {
        uint8_t* data;
        uint8_t firstAvailableBlock;
        uint8_t blocksAvailable;
        int32_t roomSlot;  // where the chunk stands in withRoom, -1 when full
    };
    // A chunk's start address, for the address-ordered index.
    struct SBaseChunkStart {
        uintptr_t address;
        int32_t chunk;
    };

    size_t ChunkAlignment() const { return size_t(1) << chunkAlignmentShift; }
    void MakeNewChunk();
    int32_t FindOwner(const void* p) const;
    bool InChunk(const SBaseChunk& chunk, const void* p) const;
    // The table of chunk starts: open addressing, linear probing, address 0
    // marks a free slot. FindStart gives the slot of an address or -1.
    size_t HomeSlot(uintptr_t address) const;
    int64_t FindStart(uintptr_t address) const;
    void InsertStart(uintptr_t address, int32_t chunk);
    void EraseStart(uintptr_t address);
    void JoinRoomList(int32_t chunk);
    void LeaveRoomList(int32_t chunk);
    void SwapChunks(int32_t first, int32_t second);
    void ReleaseLastChunk();

    uint32_t blockSize = 0;
    uint8_t blocksPerChunk = 0;
    uint32_t chunkBytes = 0;       // blockSize x blocksPerChunk
    uint64_t blockReciprocal = 0;  // divides chunk offsets by blockSize exactly
    std::vector<SBaseChunk> chunks;
    // Chunks start at a multiple of the smallest power of two that holds
    // one, so a pointer's possible owner starts at the pointer rounded down
    // to it; the table maps that start to the chunk, whatever the number
    // of chunks.
    uint32_t chunkAlignmentShift = 0;
    std::vector<SBaseChunkStart> starts;
    size_t startCount = 0;
    // The chunks with at least one free block, in no order.
    std::vector<int32_t> withRoom;
    // Indices into chunks, -1 for none.
    int32_t allocChunk = -1;
    int32_t deallocChunk = -1;
    int32_t emptyChunk = -1;
};

class CBaseSmallObjAllocator {
public:
    CBaseSmallObjAllocator(uint32_t chunkSize, uint32_t maxObjectSize, uint32_t objectAlignment);
    ~CBaseSmallObjAllocator();
    CBaseSmallObjAllocator(const CBaseSmallObjAllocator&) = delete;
    CBaseSmallObjAllocator& operator=(const CBaseSmallObjAllocator&) = delete;

    // The process-wide allocator (16384, 256, 4), made on first use.
    static CBaseSmallObjAllocator* GetInstance()
    {
        CBaseSmallObjAllocator* current = instance.load(std::memory_order_acquire);
        return current != nullptr ? current : CreateInstance();
    }

    // Sizes above the largest small object go to the heap.
    void* Allocate(size_t size);
    // The size must be the one given at allocation; a pointer that no chunk
    // of that size class owns is ignored, and so is null.
    void Deallocate(void* p, size_t size);
    // The same, for callers that already hold the class-level lock.
    void* AllocateUnlocked(size_t size);
    void DeallocateUnlocked(void* p, size_t size);

    uint32_t GetMaxObjectSize() const { return maxObjectSize; }
    uint32_t GetSizeClassCount() const { return uint32_t(fixedAllocators.size()); }
    uint32_t GetSizeClass(size_t size) const
    {
        const size_t rounded = (size > 1 ? size : 1) + objectAlignment - 1;
        return uint32_t((alignmentShift >= 0 ? rounded >> alignmentShift : rounded / objectAlignment) - 1);
    }
    const CBaseFixedAllocator& GetFixedAllocator(uint32_t sizeClass) const { return fixedAllocators[sizeClass]; }
    // Whether no block of any size class is in use.
    bool IsUnused() const;

    using Lockable = CBaseClassLevelLockable<CBaseSmallObjAllocator>;

private:
    // The slow path of GetInstance: made under the class-level lock.
    static CBaseSmallObjAllocator* CreateInstance();
    static void AtExit();

    std::vector<CBaseFixedAllocator> fixedAllocators;
    uint32_t maxObjectSize;
    uint32_t objectAlignment;
    int32_t alignmentShift = -1;  // log2 of the alignment when it is a power of two

    static std::atomic<CBaseSmallObjAllocator*> instance;
};

// Frees a block of the process-wide allocator.
inline void BaseSmallFree(void* p, size_t size)
{
    CBaseSmallObjAllocator::GetInstance()->Deallocate(p, size);
}

// The lifetime policy of the allocator singleton: made on first use, ended
// at process exit, made again if something uses it after that.
template <class T>
struct CBaseDefaultLifetime {};

// Supplies the allocation operators of small objects. The template arguments
// name the system's one configuration; the process-wide allocator serves it.
template <template <class> class ThreadingModel = CBaseClassLevelLockable, size_t chunkSize = 16384,
          size_t maxSmallObjectSize = 256, size_t objectAlignSize = 4,
          template <class> class LifetimePolicy = CBaseDefaultLifetime>
class CBaseSmallObjectBase {
    static_assert(chunkSize == 16384 && maxSmallObjectSize == 256 && objectAlignSize == 4,
                  "the process-wide allocator serves one configuration");

public:
    static void* operator new(size_t size) { return CBaseSmallObjAllocator::GetInstance()->Allocate(size); }
    static void operator delete(void* p, size_t size) { BaseSmallFree(p, size); }
    static void* operator new[](size_t size) { return CBaseSmallObjAllocator::GetInstance()->Allocate(size); }
    static void operator delete[](void* p, size_t size) { BaseSmallFree(p, size); }
    static void* operator new(size_t, void* place) { return place; }
    static void operator delete(void*, void*) {}

protected:
    CBaseSmallObjectBase() = default;
    ~CBaseSmallObjectBase() = default;
};

// Base of polymorphic small objects: each frees itself with its own size.
template <template <class> class ThreadingModel = CBaseClassLevelLockable, size_t chunkSize = 16384,
          size_t maxSmallObjectSize = 256, size_t objectAlignSize = 4,
          template <class> class LifetimePolicy = CBaseDefaultLifetime>
class CBaseSmallObject
    : public CBaseSmallObjectBase<ThreadingModel, chunkSize, maxSmallObjectSize, objectAlignSize, LifetimePolicy> {
public:
    virtual ~CBaseSmallObject() = default;
};

// Base of value-like small objects, without virtual operations.
template <template <class> class ThreadingModel = CBaseClassLevelLockable, size_t chunkSize = 16384,
          size_t maxSmallObjectSize = 256, size_t objectAlignSize = 4,
          template <class> class LifetimePolicy = CBaseDefaultLifetime>
class CBaseSmallValueObject
    : public CBaseSmallObjectBase<ThreadingModel, chunkSize, maxSmallObjectSize, objectAlignSize, LifetimePolicy> {
};

// A standard allocator over the small-object allocator.
template <typename T>
class CBaseSmallObjStdAllocator {
    static_assert(alignof(T) <= CBaseFixedAllocator::kChunkAlignment);

public:
    using value_type = T;

    CBaseSmallObjStdAllocator() noexcept = default;
    template <typename U>
    CBaseSmallObjStdAllocator(const CBaseSmallObjStdAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t n) { return static_cast<T*>(CBaseSmallObjAllocator::GetInstance()->Allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { BaseSmallFree(p, n * sizeof(T)); }

    template <typename U>
    bool operator==(const CBaseSmallObjStdAllocator<U>&) const noexcept
    {
        return true;
    }
};
