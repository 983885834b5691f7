#include "base/BaseSmallObject.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <iterator>
#include <new>


namespace {

constexpr size_t kHeapAlignment = CBaseFixedAllocator::kChunkAlignment;
// Slabs of chunk slots: at most this many bytes and slots (one bit each).
constexpr size_t kSlabBytes = 256 * 1024;
constexpr uint32_t kMaxSlabSlots = 64;

void* HeapAllocate(size_t size, size_t alignment = kHeapAlignment)
{
    return ::operator new(size, std::align_val_t(alignment));
}

void HeapFree(void* p, size_t alignment = kHeapAlignment)
{
    ::operator delete(p, std::align_val_t(alignment));
}

// Room for one more element, grown by doubling, before anything changes:
// what follows cannot fail half done.
template <class T>
void ReserveOneMore(std::vector<T>& items)
{
    if (items.size() == items.capacity())
        items.reserve(std::max<size_t>(8, items.size() * 2));
}

uint64_t AllSlots(uint32_t count)
{
    return count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
}

// Takes a slab out of a list that each slab knows its place in: the last
// one moves into the hole.
template <class Slab>
void SwapRemoveSlab(std::vector<Slab*>& list, int32_t Slab::*place, Slab* slab)
{
    Slab* moved = list.back();
    list[size_t(slab->*place)] = moved;
    moved->*place = slab->*place;
    list.pop_back();
}

}  // namespace

// --- CBaseChunkMap ---

CBaseChunkMap::CBaseChunkMap() : root(new std::atomic<SMid*>[kRootSize]()) {}

CBaseChunkMap::~CBaseChunkMap()
{
    for (size_t i = 0; i < kRootSize; ++i) {
        SMid* mid = root[i].load(std::memory_order_relaxed);
        if (mid == nullptr)
            continue;
        for (std::atomic<SLeaf*>& leaf : mid->leaves)
            delete leaf.load(std::memory_order_relaxed);
        delete mid;
    }
}

void CBaseChunkMap::Set(uintptr_t address, uint16_t kind, uint32_t chunk)
{
    assert(Covers(address, 1));
    // Nodes are published whole (release) before any entry in them is read.
    std::atomic<SMid*>& midSlot = root[address >> kRootShift];
    SMid* mid = midSlot.load(std::memory_order_relaxed);
    if (mid == nullptr) {
        mid = new SMid();
        midSlot.store(mid, std::memory_order_release);
    }
    std::atomic<SLeaf*>& leafSlot = mid->leaves[(address >> kMidShift) & (kMidSize - 1)];
    SLeaf* leaf = leafSlot.load(std::memory_order_relaxed);
    if (leaf == nullptr) {
        leaf = new SLeaf();
        leafSlot.store(leaf, std::memory_order_release);
    }
    const size_t slot = (address >> kGranuleShift) & (kLeafSize - 1);
    leaf->chunks[slot] = chunk;
    leaf->kinds[slot].store(kind, std::memory_order_relaxed);
}

// --- CBaseFixedAllocator ---

CBaseFixedAllocator::~CBaseFixedAllocator()
{
    for (SBaseSlab* slab : slabs) {
        BASE_UNPOISON(slab->data, size_t(slab->slotCount) * slotBytes);
        HeapFree(slab->data, CBaseChunkMap::kGranule);
        delete slab;
    }
}

void CBaseFixedAllocator::Initialize(uint32_t size, uint32_t chunkSize)
{
    ownMap = std::make_unique<CBaseChunkMap>();
    Initialize(size, chunkSize, *ownMap, 0);
}

void CBaseFixedAllocator::Initialize(uint32_t size, uint32_t chunkSize, CBaseChunkMap& map, uint8_t tag)
{
    assert(size > 0 && chunks.empty() && tag < 255);
    blockSize = size;
    // 255, not 256: every block index and the free count fit in one byte.
    blocksPerChunk = uint8_t(std::min<uint32_t>(255, std::max<uint32_t>(8, chunkSize / size)));
    chunkBytes = blockSize * blocksPerChunk;
    // ceil(2^32 / blockSize): exact for every offset inside a chunk, since
    // offset x blockSize stays far below 2^32.
    blockReciprocal = ((uint64_t(1) << 32) + blockSize - 1) / blockSize;
    chunkMap = &map;
    tagPlusOne = uint32_t(tag) + 1;
    slotBytes = uint32_t((chunkBytes + CBaseChunkMap::kGranule - 1) & ~(CBaseChunkMap::kGranule - 1));
    maxSlabSlots = uint32_t(std::clamp<size_t>(kSlabBytes / slotBytes, 1, kMaxSlabSlots));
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

void CBaseFixedAllocator::MapChunk(int32_t chunk, bool present)
{
    const uintptr_t begin = reinterpret_cast<uintptr_t>(chunks[chunk].data);
    const uintptr_t first = begin >> CBaseChunkMap::kGranuleShift;
    const uintptr_t last = (begin + chunkBytes - 1) >> CBaseChunkMap::kGranuleShift;
    for (uintptr_t granule = first; granule <= last; ++granule) {
        const uint16_t kind = present ? CBaseChunkMap::MakeKind(tagPlusOne - 1, uint32_t(granule - first)) : 0;
        chunkMap->Set(granule << CBaseChunkMap::kGranuleShift, kind, uint32_t(chunk));
    }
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
        MapChunk(chunk, true);
    }
}

uint8_t* CBaseFixedAllocator::TakeSlot(SBaseSlab*& slab)
{
    if (slabsWithRoom.empty()) {
        // Each new slab as large as all before it, up to the largest: a few
        // chunks cost a few slots, many cost little more than their slots.
        const uint32_t count = std::clamp<uint32_t>(heldSlots, 1, maxSlabSlots);
        const size_t bytes = size_t(count) * slotBytes;
        ReserveOneMore(slabs);
        ReserveOneMore(slabsWithRoom);
        auto* data = static_cast<uint8_t*>(HeapAllocate(bytes, CBaseChunkMap::kGranule));
        if (!CBaseChunkMap::Covers(reinterpret_cast<uintptr_t>(data), bytes)) {
            HeapFree(data, CBaseChunkMap::kGranule);
            throw std::bad_alloc();
        }
        BASE_POISON(data, bytes);
        auto* made = new SBaseSlab{data, AllSlots(count), count, int32_t(slabs.size()), int32_t(slabsWithRoom.size())};
        slabs.push_back(made);
        slabsWithRoom.push_back(made);
        heldSlots += count;
    }
    // The kept empty slab is the last choice, so that it may be released.
    SBaseSlab* chosen = slabsWithRoom.back();
    if (chosen == spareSlab && slabsWithRoom.size() > 1)
        chosen = slabsWithRoom[slabsWithRoom.size() - 2];
    if (chosen == spareSlab)
        spareSlab = nullptr;
    const int slot = __builtin_ctzll(chosen->freeSlots);
    chosen->freeSlots &= chosen->freeSlots - 1;
    if (chosen->freeSlots == 0) {
        SwapRemoveSlab(slabsWithRoom, &SBaseSlab::roomPosition, chosen);
        chosen->roomPosition = -1;
    }
    slab = chosen;
    return chosen->data + size_t(slot) * slotBytes;
}

void CBaseFixedAllocator::ReturnSlot(SBaseSlab* slab, uint8_t* data)
{
    const size_t slot = size_t(data - slab->data) / slotBytes;
    BASE_POISON(data, slotBytes);
    if (slab->freeSlots == 0) {
        slab->roomPosition = int32_t(slabsWithRoom.size());
        slabsWithRoom.push_back(slab);
    }
    slab->freeSlots |= uint64_t(1) << slot;
    if (slab->freeSlots != AllSlots(slab->slotCount))
        return;
    // One slab without chunks is kept for the next chunk; another goes.
    if (spareSlab == nullptr)
        spareSlab = slab;
    else
        FreeSlab(slab);
}

void CBaseFixedAllocator::FreeSlab(SBaseSlab* slab)
{
    SwapRemoveSlab(slabsWithRoom, &SBaseSlab::roomPosition, slab);
    SwapRemoveSlab(slabs, &SBaseSlab::position, slab);
    heldSlots -= slab->slotCount;
    BASE_UNPOISON(slab->data, size_t(slab->slotCount) * slotBytes);
    HeapFree(slab->data, CBaseChunkMap::kGranule);
    delete slab;
}

void CBaseFixedAllocator::ReleaseLastChunk()
{
    const int32_t last = int32_t(chunks.size()) - 1;
    if (chunks[last].roomSlot >= 0)
        LeaveRoomList(last);
    MapChunk(last, false);
    ReturnSlot(chunks[last].slab, chunks[last].data);
    chunks.pop_back();
}

void CBaseFixedAllocator::MakeNewChunk()
{
    if (chunks.size() == chunks.capacity())
        chunks.reserve(chunks.empty() ? 8 : chunks.size() * 2);
    ReserveOneMore(withRoom);

    SBaseChunk chunk;
    chunk.data = TakeSlot(chunk.slab);
    BASE_UNPOISON(chunk.data, chunkBytes);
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
    MapChunk(index, true);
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
    // Else the chunk the map enters for p's granule, if it is one of ours.
    uint32_t candidate = 0;
    const uint32_t kind = chunkMap->FindChunk(reinterpret_cast<uintptr_t>(p), candidate);
    if (CBaseChunkMap::KindTagPlusOne(kind) != tagPlusOne)
        return -1;
    return candidate < chunks.size() && InChunk(chunks[candidate], p) ? int32_t(candidate) : -1;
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

// --- The threads' caches ---

bool SBaseThreadCache::IsEmpty() const
{
    for (uint32_t i = 0; i < binCount; ++i) {
        if (bins[i].count != 0)
            return false;
    }
    return true;
}

void SBaseThreadCache::ReturnAll()
{
    CBaseSmallObjAllocator::Lockable::Lock guard;
    for (uint32_t sizeClass = 0; sizeClass < binCount; ++sizeClass) {
        SBin& bin = bins[sizeClass];
        CBaseFixedAllocator& fixed = owner->fixedAllocators[sizeClass];
        for (uint32_t i = 0; i < bin.count; ++i) {
            BASE_UNPOISON(bin.blocks[i], fixed.GetBlockSize());
            fixed.Deallocate(bin.blocks[i]);
        }
        bin.count = 0;
    }
}

namespace {

// About 8 KiB of blocks per class, between 32 and 128 blocks. A thread that
// frees and takes blocks of many classes moves each bin up and down at
// random; a bin twice as deep reaches its ends, and the class-level lock,
// about four times less often.
uint32_t CachedBlocks(uint32_t blockSize)
{
    return std::clamp<uint32_t>(8192 / blockSize, 32, SBaseThreadCache::kMaxBlocks) & ~uint32_t(1);
}

constinit thread_local bool threadCacheEnded = false;

// Gives the thread's cache back when the thread ends. Its destructor runs
// for the main thread too, at exit, before the handlers that may delete the
// allocator; objects freed after it go straight to the shared lists.
struct SBaseThreadCacheEnd {
    bool armed = false;
    ~SBaseThreadCacheEnd()
    {
        SBaseThreadCache* cache = baseThreadCache;
        threadCacheEnded = true;
        baseThreadCache = nullptr;
        if (cache == nullptr)
            return;
        // An allocator with blocks out in a cache is never deleted, so the
        // owner of a cache that is not empty is still there.
        if (!cache->IsEmpty())
            cache->ReturnAll();
        delete cache;
    }
};
thread_local SBaseThreadCacheEnd threadCacheEnd;

std::atomic<uint64_t> cacheGenerations{0};

}  // namespace

constinit thread_local SBaseThreadCache* baseThreadCache = nullptr;

// --- CBaseSmallObjAllocator ---

std::atomic<CBaseSmallObjAllocator*> CBaseSmallObjAllocator::instance{nullptr};

CBaseSmallObjAllocator::CBaseSmallObjAllocator(uint32_t chunkSize, uint32_t maxObjectSize, uint32_t objectAlignment)
    : fixedAllocators((maxObjectSize + objectAlignment - 1) / objectAlignment),
      maxObjectSize(maxObjectSize),
      objectAlignment(objectAlignment)
{
    assert(fixedAllocators.size() <= 255);
    for (size_t i = 0; i < fixedAllocators.size(); ++i)
        fixedAllocators[i].Initialize(uint32_t((i + 1) * objectAlignment), chunkSize, chunkMap, uint8_t(i));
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
        current->threadCaches = true;
        current->generation = cacheGenerations.fetch_add(1, std::memory_order_relaxed) + 1;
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

// On every allocation and free: kept inline, the binding out of line.
[[gnu::always_inline]] inline SBaseThreadCache* CBaseSmallObjAllocator::ThreadCache()
{
    if (SBaseThreadCache* cache = BoundCache()) [[likely]]
        return cache;
    return threadCaches ? BindThreadCache() : nullptr;
}

[[gnu::noinline]] SBaseThreadCache* CBaseSmallObjAllocator::BindThreadCache()
{
    if (threadCacheEnded)
        return nullptr;
    SBaseThreadCache* cache = baseThreadCache;
    if (cache == nullptr) {
        cache = new SBaseThreadCache();
        threadCacheEnd.armed = true;  // the first use registers its destructor
        baseThreadCache = cache;
    } else if (!cache->IsEmpty()) {
        cache->ReturnAll();
    }
    const uint32_t classCount = GetSizeClassCount();
    if (cache->binCount != classCount) {
        cache->bins = std::make_unique<SBaseThreadCache::SBin[]>(classCount);
        cache->binCount = classCount;
    }
    for (uint32_t sizeClass = 0; sizeClass < classCount; ++sizeClass)
        cache->bins[sizeClass].capacity = CachedBlocks(fixedAllocators[sizeClass].GetBlockSize());
    cache->owner = this;
    cache->generation = generation;
    return cache;
}

void* CBaseSmallObjAllocator::RefillAndAllocate(SBaseThreadCache& cache, uint32_t sizeClass)
{
    CBaseFixedAllocator& fixed = fixedAllocators[sizeClass];
    SBaseThreadCache::SBin& bin = cache.bins[sizeClass];
    const uint32_t batch = bin.capacity / 2;
    void* taken[SBaseThreadCache::kMaxBlocks];
    uint32_t count = 0;
    {
        Lockable::Lock guard;
        try {
            while (count < batch) {
                taken[count] = fixed.Allocate();
                ++count;
            }
        } catch (...) {
            if (count == 0)
                throw;
        }
    }
    // The block the shared lists would have handed out next comes out of the
    // cache next.
    for (uint32_t i = count; i-- > 1;) {
        BASE_POISON(taken[i], fixed.GetBlockSize());
        bin.blocks[bin.count++] = taken[i];
    }
    return taken[0];
}

void CBaseSmallObjAllocator::SpillAndDeallocate(SBaseThreadCache& cache, uint32_t sizeClass, void* p)
{
    CBaseFixedAllocator& fixed = fixedAllocators[sizeClass];
    SBaseThreadCache::SBin& bin = cache.bins[sizeClass];
    // The older half goes back; the recently freed blocks stay warm here.
    const uint32_t half = bin.capacity / 2;
    // Each block's link is written under the lock: fetched before it, the
    // lock is held for less time.
    for (uint32_t i = 0; i < half; ++i)
        __builtin_prefetch(bin.blocks[i], 1);
    {
        Lockable::Lock guard;
        for (uint32_t i = 0; i < half; ++i) {
            BASE_UNPOISON(bin.blocks[i], fixed.GetBlockSize());
            fixed.Deallocate(bin.blocks[i]);
        }
    }
    std::copy(bin.blocks + half, bin.blocks + bin.count, bin.blocks);
    bin.count -= half;
    BASE_POISON(p, fixed.GetBlockSize());
    bin.blocks[bin.count++] = p;
}

void CBaseSmallObjAllocator::ReturnThreadCache()
{
    if (SBaseThreadCache* cache = BoundCache())
        cache->ReturnAll();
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

void* CBaseSmallObjAllocator::AllocateUncached(size_t size)
{
    if (size > maxObjectSize)
        return HeapAllocate(size);
    const uint32_t sizeClass = GetSizeClass(size);
    CBaseFixedAllocator& fixed = fixedAllocators[sizeClass];
    if (SBaseThreadCache* cache = ThreadCache()) {
        SBaseThreadCache::SBin& bin = cache->bins[sizeClass];
        if (bin.count == 0)
            return RefillAndAllocate(*cache, sizeClass);
        void* p = bin.blocks[--bin.count];
        BASE_UNPOISON(p, fixed.GetBlockSize());
        return p;
    }
    Lockable::Lock guard;
    return fixed.Allocate();
}

void CBaseSmallObjAllocator::DeallocateUncached(void* p, size_t size)
{
    if (p == nullptr)
        return;
    if (size > maxObjectSize) {
        HeapFree(p);
        return;
    }
    const uint32_t sizeClass = GetSizeClass(size);
    CBaseFixedAllocator& fixed = fixedAllocators[sizeClass];
    // Only a block of this class enters the cache; anything else takes the
    // shared path, which ignores what no chunk of the class owns.
    if (fixed.IsBlock(p)) {
        if (SBaseThreadCache* cache = ThreadCache()) {
            SBaseThreadCache::SBin& bin = cache->bins[sizeClass];
            if (bin.count == bin.capacity) {
                SpillAndDeallocate(*cache, sizeClass, p);
                return;
            }
            BASE_POISON(p, fixed.GetBlockSize());
            bin.blocks[bin.count++] = p;
            return;
        }
    }
    Lockable::Lock guard;
    fixed.Deallocate(p);
}
