// The small-object allocator: one process-wide pool of fixed-size blocks,
// one pool per 4-byte size class up to 256 bytes, carved from chunks of at
// most 16384 bytes and 255 blocks. Classes opt in by deriving from
// CBaseSmallObject<>; containers through CBaseSmallObjStdAllocator.
#pragma once

#include "base/BaseLock.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(DUNMARCH_ASAN)
#include <sanitizer/asan_interface.h>
// Free blocks are poisoned but for the byte that links them, so that a use
// after free of a small object is caught as it would be on the heap. Only
// the sanitizer's 8-byte granules wholly inside the block are poisoned: a
// granule shared with a neighbour, which another thread may be unpoisoning
// at the same time, stays addressable (its state byte is not written
// atomically, and a lost write would poison a live block).
inline void BasePoisonBlock(void* p, size_t n)
{
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + 7) & ~uintptr_t(7);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~uintptr_t(7);
    if (begin < end)
        ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(begin), end - begin);
}
#define BASE_POISON(p, n) BasePoisonBlock((p), (n))
#define BASE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define BASE_POISON(p, n) ((void)(p), (void)(n))
#define BASE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Which chunk covers each 1 KiB granule of the address space. Written only
// by the owner of the chunks (under the class-level lock for the shared
// allocator). A granule's kind is read without any lock: it is how a
// thread's cache tells a block of the allocator from a pointer that no chunk
// holds. Its chunk index is read only by the owner. Nodes, once made, stay
// until the map goes.
class CBaseChunkMap {
public:
    static constexpr uint32_t kGranuleShift = 10;
    static constexpr size_t kGranule = size_t(1) << kGranuleShift;
    // A granule's distance from its chunk's first granule at or beyond this
    // is not entered in its kind.
    static constexpr uint32_t kFarGranule = 0xFF;

    CBaseChunkMap();
    ~CBaseChunkMap();
    CBaseChunkMap(const CBaseChunkMap&) = delete;
    CBaseChunkMap& operator=(const CBaseChunkMap&) = delete;

    // A kind: 0 for no chunk; else the owner's tag + 1 in the low byte and
    // the granule's distance in granules from its chunk's first one in the
    // high byte (kFarGranule when it is that far or further).
    static uint16_t MakeKind(uint32_t tag, uint32_t granuleOffset)
    {
        return uint16_t((std::min(granuleOffset, kFarGranule) << 8) | (tag + 1));
    }
    static uint32_t KindTagPlusOne(uint32_t kind) { return kind & 0xFF; }
    static uint32_t KindGranuleOffset(uint32_t kind) { return kind >> 8; }

    // Whether every address of [address, address + bytes) can be entered.
    static bool Covers(uintptr_t address, size_t bytes) { return (address + bytes - 1) >> kAddressBits == 0; }

    // The kind of the granule holding address; safe without the lock.
    uint32_t FindKind(uintptr_t address) const
    {
        const SLeaf* leaf = FindLeaf(address);
        return leaf != nullptr ? leaf->kinds[(address >> kGranuleShift) & (kLeafSize - 1)].load(std::memory_order_relaxed)
                               : 0;
    }
    // The kind and the chunk index of the granule holding address; for the
    // owner only.
    uint32_t FindChunk(uintptr_t address, uint32_t& chunk) const
    {
        const SLeaf* leaf = FindLeaf(address);
        if (leaf == nullptr)
            return 0;
        const size_t slot = (address >> kGranuleShift) & (kLeafSize - 1);
        chunk = leaf->chunks[slot];
        return leaf->kinds[slot].load(std::memory_order_relaxed);
    }
    // Enters the granule holding address (which Covers).
    void Set(uintptr_t address, uint16_t kind, uint32_t chunk);

private:
    static constexpr uint32_t kAddressBits = 48;
    static constexpr uint32_t kLeafBits = 12;
    static constexpr uint32_t kMidBits = 12;
    static constexpr size_t kLeafSize = size_t(1) << kLeafBits;
    static constexpr size_t kMidSize = size_t(1) << kMidBits;
    static constexpr uint32_t kMidShift = kGranuleShift + kLeafBits;
    static constexpr uint32_t kRootShift = kMidShift + kMidBits;
    static constexpr size_t kRootSize = size_t(1) << (kAddressBits - kRootShift);

    struct SLeaf {
        std::atomic<uint16_t> kinds[kLeafSize];
        uint32_t chunks[kLeafSize];
    };
    struct SMid {
        std::atomic<SLeaf*> leaves[kMidSize];
    };

    const SLeaf* FindLeaf(uintptr_t address) const
    {
        if (address >> kAddressBits != 0)
            return nullptr;
        const SMid* mid = root[address >> kRootShift].load(std::memory_order_acquire);
        if (mid == nullptr)
            return nullptr;
        return mid->leaves[(address >> kMidShift) & (kMidSize - 1)].load(std::memory_order_acquire);
    }

    std::unique_ptr<std::atomic<SMid*>[]> root;
};

// Serves blocks of one size. A free block holds the index of the next free
// block of its chunk in its first byte. At most one wholly free chunk is kept.
// Chunks are carved from larger slabs taken from the heap, each chunk in a
// slot of its size rounded up to the map's granule, so that a chunk costs
// little more than its blocks.
class CBaseFixedAllocator {
public:
    // Chunk storage is aligned for any object of the block size on a 64-bit
    // machine: block offsets are multiples of the block size, and an object's
    // size is a multiple of its alignment. (Chunks start on a granule of the
    // chunk map, which is more.)
    static constexpr uint32_t kChunkAlignment = 16;

    CBaseFixedAllocator() = default;
    ~CBaseFixedAllocator();
    CBaseFixedAllocator(const CBaseFixedAllocator&) = delete;
    CBaseFixedAllocator& operator=(const CBaseFixedAllocator&) = delete;

    // On its own, with a chunk map of its own.
    void Initialize(uint32_t blockSize, uint32_t chunkSize);
    // As one of several sharing a chunk map, entered under the tag.
    void Initialize(uint32_t blockSize, uint32_t chunkSize, CBaseChunkMap& map, uint8_t tag);

    void* Allocate();
    // False when no chunk owns p (p is then left alone).
    bool Deallocate(void* p);

    uint32_t GetBlockSize() const { return blockSize; }
    uint32_t GetBlocksPerChunk() const { return blocksPerChunk; }
    size_t GetChunkCount() const { return chunks.size(); }
    bool HasEmptyChunk() const { return emptyChunk >= 0; }
    bool Owns(const void* p) const;
    bool IsUnused() const;
    // Whether p is where a block of one of the chunks starts. Reads only the
    // chunk map and values fixed at initialisation, so it may run without
    // the lock while other threads change the chunks: a block in use stays
    // a block until it is freed.
    bool IsBlock(const void* p) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        const uint32_t kind = chunkMap->FindKind(address);
        // A granule far into a large chunk does not say where its chunk
        // starts: such blocks take the locked path.
        if (CBaseChunkMap::KindTagPlusOne(kind) != tagPlusOne ||
            CBaseChunkMap::KindGranuleOffset(kind) == CBaseChunkMap::kFarGranule)
            return false;
        const uintptr_t start = (address & ~uintptr_t(CBaseChunkMap::kGranule - 1)) -
                                uintptr_t(CBaseChunkMap::KindGranuleOffset(kind)) * CBaseChunkMap::kGranule;
        const uint64_t offset = address - start;
        return offset < chunkBytes && ((offset * blockReciprocal) >> 32) * blockSize == offset;
    }

private:
    struct SBaseSlab {
        uint8_t* data;
        uint64_t freeSlots;  // bit i: slot i holds no chunk
        uint32_t slotCount;
        int32_t position;      // in slabs
        int32_t roomPosition;  // in slabsWithRoom, -1 when every slot is taken
    };
    struct SBaseChunk {
        uint8_t* data;
        SBaseSlab* slab;
        uint8_t firstAvailableBlock;
        uint8_t blocksAvailable;
        int32_t roomSlot;  // where the chunk stands in withRoom, -1 when full
    };

    void MakeNewChunk();
    int32_t FindOwner(const void* p) const;
    bool InChunk(const SBaseChunk& chunk, const void* p) const;
    void MapChunk(int32_t chunk, bool present);
    void JoinRoomList(int32_t chunk);
    void LeaveRoomList(int32_t chunk);
    void SwapChunks(int32_t first, int32_t second);
    void ReleaseLastChunk();
    // Slot storage: a free slot of some slab, a new slab when none has one.
    uint8_t* TakeSlot(SBaseSlab*& slab);
    void ReturnSlot(SBaseSlab* slab, uint8_t* data);
    void FreeSlab(SBaseSlab* slab);

    // Fixed at initialisation and read by every thread's frees without the
    // lock: on a cache line of their own, apart from what the lock guards.
    alignas(64) uint32_t blockSize = 0;
    uint8_t blocksPerChunk = 0;
    uint32_t chunkBytes = 0;       // blockSize x blocksPerChunk
    uint64_t blockReciprocal = 0;  // divides chunk offsets by blockSize exactly
    CBaseChunkMap* chunkMap = nullptr;
    uint32_t tagPlusOne = 0;

    alignas(64) std::vector<SBaseChunk> chunks;
    // The chunks with at least one free block, in no order.
    std::vector<int32_t> withRoom;
    // Indices into chunks, -1 for none.
    int32_t allocChunk = -1;
    int32_t deallocChunk = -1;
    int32_t emptyChunk = -1;

    std::unique_ptr<CBaseChunkMap> ownMap;

    uint32_t slotBytes = 0;      // chunkBytes rounded up to the map's granule
    uint32_t maxSlabSlots = 1;   // slots of the largest slab
    uint32_t heldSlots = 0;      // slots of all slabs
    std::vector<SBaseSlab*> slabs;
    std::vector<SBaseSlab*> slabsWithRoom;
    SBaseSlab* spareSlab = nullptr;  // the one slab kept with no chunk
};

class CBaseSmallObjAllocator;

// A thread's free blocks of each size class, taken from and given back to
// the shared chunk lists in batches under the class-level lock. A block in
// a cache is in use as far as the chunks know.
struct SBaseThreadCache {
    static constexpr uint32_t kMaxBlocks = 128;
    struct SBin {
        uint32_t count = 0;
        uint32_t capacity = 0;  // even; half of it moves at a time
        void* blocks[kMaxBlocks];
    };

    CBaseSmallObjAllocator* owner = nullptr;
    uint64_t generation = 0;
    uint32_t binCount = 0;
    std::unique_ptr<SBin[]> bins;

    bool IsEmpty() const;
    // Every cached block back to the owner's chunks.
    void ReturnAll();
};

// The calling thread's cache; a plain thread-local value, read on every
// allocation and free without a guard.
extern constinit thread_local SBaseThreadCache* baseThreadCache;

class alignas(64) CBaseSmallObjAllocator {
public:
    CBaseSmallObjAllocator(uint32_t chunkSize, uint32_t maxObjectSize, uint32_t objectAlignment);
    ~CBaseSmallObjAllocator();
    CBaseSmallObjAllocator(const CBaseSmallObjAllocator&) = delete;
    CBaseSmallObjAllocator& operator=(const CBaseSmallObjAllocator&) = delete;

    // The process-wide allocator (16384, 256, 4), made on first use. Each
    // thread that uses it keeps a few free blocks of each size class in a
    // cache of its own: a block it frees and takes again never waits for the
    // class-level lock. The cache goes back to the shared chunk lists when
    // it overflows and when the thread ends.
    static CBaseSmallObjAllocator* GetInstance()
    {
        CBaseSmallObjAllocator* current = instance.load(std::memory_order_acquire);
        return current != nullptr ? current : CreateInstance();
    }

    // Sizes above the largest small object go to the heap. The thread's
    // cache is served inline: with a size known where it is called, a step
    // of the cache is a few loads and stores, without a call.
    void* Allocate(size_t size)
    {
        if (size <= maxObjectSize) {
            const uint32_t sizeClass = GetSizeClass(size);
            if (SBaseThreadCache* cache = BoundCache()) [[likely]] {
                SBaseThreadCache::SBin& bin = cache->bins[sizeClass];
                if (bin.count != 0) [[likely]] {
                    void* p = bin.blocks[--bin.count];
                    BASE_UNPOISON(p, fixedAllocators[sizeClass].GetBlockSize());
                    return p;
                }
            }
        }
        return AllocateUncached(size);
    }
    // The size must be the one given at allocation; a pointer that no chunk
    // of that size class owns is ignored, and so is null.
    void Deallocate(void* p, size_t size)
    {
        if (p != nullptr && size <= maxObjectSize) {
            const uint32_t sizeClass = GetSizeClass(size);
            if (SBaseThreadCache* cache = BoundCache()) [[likely]] {
                SBaseThreadCache::SBin& bin = cache->bins[sizeClass];
                // Only a block of this class enters the cache.
                const CBaseFixedAllocator& fixed = fixedAllocators[sizeClass];
                if (bin.count != bin.capacity && fixed.IsBlock(p)) [[likely]] {
                    BASE_POISON(p, fixed.GetBlockSize());
                    bin.blocks[bin.count++] = p;
                    return;
                }
            }
        }
        DeallocateUncached(p, size);
    }
    // The same, for callers that already hold the class-level lock; they
    // work on the shared chunk lists directly.
    void* AllocateUnlocked(size_t size);
    void DeallocateUnlocked(void* p, size_t size);
    // Gives the calling thread's cached blocks back to the shared chunk lists.
    void ReturnThreadCache();

    uint32_t GetMaxObjectSize() const { return maxObjectSize; }
    uint32_t GetSizeClassCount() const { return uint32_t(fixedAllocators.size()); }
    uint32_t GetSizeClass(size_t size) const
    {
        const size_t rounded = (size > 1 ? size : 1) + objectAlignment - 1;
        return uint32_t((alignmentShift >= 0 ? rounded >> alignmentShift : rounded / objectAlignment) - 1);
    }
    const CBaseFixedAllocator& GetFixedAllocator(uint32_t sizeClass) const { return fixedAllocators[sizeClass]; }
    // Whether no block of any size class is in use (blocks in threads'
    // caches count as in use).
    bool IsUnused() const;

    using Lockable = CBaseClassLevelLockable<CBaseSmallObjAllocator>;

private:
    friend struct SBaseThreadCache;

    // The slow path of GetInstance: made under the class-level lock.
    static CBaseSmallObjAllocator* CreateInstance();
    static void AtExit();
    // The calling thread's cache for this allocator, made on first use;
    // null for allocators without caches and after the thread's cache ended.
    SBaseThreadCache* ThreadCache();
    SBaseThreadCache* BindThreadCache();
    // The calling thread's cache if it is bound to this allocator as it is
    // now; null otherwise. Binds nothing.
    SBaseThreadCache* BoundCache() const
    {
        SBaseThreadCache* cache = baseThreadCache;
        return cache != nullptr && cache->owner == this && cache->generation == generation ? cache : nullptr;
    }
    // What the inline paths leave: the heap, a cache to bind, refill or
    // spill, a pointer to check, an allocator without caches.
    void* AllocateUncached(size_t size);
    void DeallocateUncached(void* p, size_t size);
    void* RefillAndAllocate(SBaseThreadCache& cache, uint32_t sizeClass);
    void SpillAndDeallocate(SBaseThreadCache& cache, uint32_t sizeClass, void* p);

    CBaseChunkMap chunkMap;  // outlives the fixed allocators that enter it
    std::vector<CBaseFixedAllocator> fixedAllocators;
    uint32_t maxObjectSize;
    uint32_t objectAlignment;
    int32_t alignmentShift = -1;  // log2 of the alignment when it is a power of two
    // Thread caches serve only the process-wide allocator; the generation
    // tells a cache bound to an allocator gone at exit from one of its
    // successor at the same address.
    bool threadCaches = false;
    uint64_t generation = 0;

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
