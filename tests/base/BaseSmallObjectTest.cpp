// The small-object allocator: size classes, chunks, reuse order, locking.
#include "base/BaseSmallObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <malloc.h>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

TEST(BaseSmallObjAllocator, RequestSizesMapToTheirClass)
{
    CBaseSmallObjAllocator allocator(16384, 256, 4);
    ASSERT_EQ(64u, allocator.GetSizeClassCount());
    struct Case {
        size_t size;
        int sizeClass;  // -1: the heap
    };
    const Case cases[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {252, 62}, {253, 63}, {256, 63}, {257, -1}, {4096, -1}};
    for (const Case& c : cases) {
        void* p = allocator.Allocate(c.size);
        ASSERT_NE(nullptr, p);
        std::memset(p, 0x5A, std::max<size_t>(c.size, 1));
        int owner = -1;
        for (uint32_t i = 0; i < allocator.GetSizeClassCount(); ++i) {
            if (allocator.GetFixedAllocator(i).Owns(p))
                owner = int(i);
        }
        EXPECT_EQ(c.sizeClass, owner) << "size " << c.size;
        allocator.Deallocate(p, c.size);
    }
}

TEST(BaseFixedAllocator, BlocksPerChunkKeepIndicesInOneByte)
{
    struct Case {
        uint32_t blockSize;
        uint32_t blocksPerChunk;
    };
    const Case cases[] = {{4, 255}, {60, 255}, {64, 255}, {68, 240}, {72, 227}, {128, 128}, {256, 64}};
    for (const Case& c : cases) {
        CBaseFixedAllocator fixed;
        fixed.Initialize(c.blockSize, 16384);
        EXPECT_EQ(c.blocksPerChunk, fixed.GetBlocksPerChunk()) << "block size " << c.blockSize;
    }
}

TEST(BaseFixedAllocator, ChunksAreMadeWhenFullAndOneEmptyChunkIsKept)
{
    CBaseFixedAllocator fixed;
    fixed.Initialize(4, 16384);
    std::vector<void*> blocks;
    for (int i = 0; i < 255; ++i)
        blocks.push_back(fixed.Allocate());
    EXPECT_EQ(1u, fixed.GetChunkCount());
    blocks.push_back(fixed.Allocate());
    EXPECT_EQ(2u, fixed.GetChunkCount()) << "the 256th block needs a second chunk";

    for (void* p : blocks)
        EXPECT_TRUE(fixed.Deallocate(p));
    EXPECT_EQ(1u, fixed.GetChunkCount()) << "one wholly free chunk is kept, the other released";
    EXPECT_TRUE(fixed.HasEmptyChunk());
    EXPECT_TRUE(fixed.IsUnused());

    // The kept chunk serves the next allocation without making a new one.
    void* again = fixed.Allocate();
    EXPECT_EQ(1u, fixed.GetChunkCount());
    EXPECT_FALSE(fixed.HasEmptyChunk());
    EXPECT_TRUE(fixed.Deallocate(again));
}

// A single object made and destroyed in a loop must not make and free a
// chunk each time.
TEST(BaseFixedAllocator, AllocateFreeLoopKeepsItsChunk)
{
    CBaseFixedAllocator fixed;
    fixed.Initialize(16, 16384);
    void* first = fixed.Allocate();
    fixed.Deallocate(first);
    for (int i = 0; i < 1000; ++i) {
        void* p = fixed.Allocate();
        EXPECT_EQ(first, p);
        fixed.Deallocate(p);
        ASSERT_EQ(1u, fixed.GetChunkCount());
    }
}

TEST(BaseFixedAllocator, ReleasesTheRightChunkWhateverTheOrder)
{
    // Three chunks of 8 blocks each (256-byte blocks, 2048-byte chunks); free
    // them in several orders and check every block still in use is intact.
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}};
    for (const std::vector<int>& order : orders) {
        CBaseFixedAllocator fixed;
        fixed.Initialize(256, 2048);
        ASSERT_EQ(8u, fixed.GetBlocksPerChunk());
        std::vector<std::vector<uint8_t*>> chunks(3);
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 8; ++i) {
                uint8_t* p = static_cast<uint8_t*>(fixed.Allocate());
                std::memset(p, c * 8 + i, 256);
                chunks[c].push_back(p);
            }
        }
        ASSERT_EQ(3u, fixed.GetChunkCount());
        std::vector<bool> freed(3, false);
        for (size_t step = 0; step < order.size(); ++step) {
            for (uint8_t* p : chunks[order[step]])
                ASSERT_TRUE(fixed.Deallocate(p));
            freed[order[step]] = true;
            const size_t inUse = order.size() - step - 1;
            EXPECT_EQ(inUse + 1, fixed.GetChunkCount());
            for (int c = 0; c < 3; ++c) {
                if (freed[c])
                    continue;
                for (int i = 0; i < 8; ++i)
                    EXPECT_EQ(c * 8 + i, chunks[c][i][255]) << "chunk " << c << " block " << i;
            }
        }
        EXPECT_TRUE(fixed.IsUnused());
    }
}

// With many chunks, every block is found by its owner whatever the order of
// freeing, freed blocks are taken again before any new chunk is made, and a
// pointer no chunk holds (below every chunk, another allocator's) is
// refused.
TEST(BaseFixedAllocator, ManyChunksFindTheirOwnersAndReuseFreedBlocks)
{
    CBaseFixedAllocator fixed;
    fixed.Initialize(12, 16384);
    CBaseFixedAllocator other;
    other.Initialize(12, 16384);
    void* foreign = other.Allocate();
    const size_t chunkCount = 40;
    std::vector<void*> blocks;
    for (size_t i = 0; i < chunkCount * 255; ++i)
        blocks.push_back(fixed.Allocate());
    ASSERT_EQ(chunkCount, fixed.GetChunkCount());

    std::mt19937 random(3);
    std::shuffle(blocks.begin(), blocks.end(), random);
    std::vector<void*> freed(blocks.begin(), blocks.begin() + blocks.size() / 2);
    blocks.erase(blocks.begin(), blocks.begin() + blocks.size() / 2);
    for (void* p : freed)
        ASSERT_TRUE(fixed.Deallocate(p));
    EXPECT_FALSE(fixed.Deallocate(foreign));
    EXPECT_FALSE(fixed.Deallocate(reinterpret_cast<void*>(uintptr_t(16))));
    EXPECT_TRUE(other.Deallocate(foreign));

    std::vector<void*> again;
    for (size_t i = 0; i < freed.size(); ++i)
        again.push_back(fixed.Allocate());
    EXPECT_EQ(chunkCount, fixed.GetChunkCount()) << "no chunk is made while one has room";
    std::sort(freed.begin(), freed.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(freed, again);

    blocks.insert(blocks.end(), again.begin(), again.end());
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (void* p : blocks)
        ASSERT_TRUE(fixed.Deallocate(p));
    EXPECT_EQ(1u, fixed.GetChunkCount());
    EXPECT_TRUE(fixed.IsUnused());
}

// Bytes the heap gives up for chunks full of blocks: little more than the
// blocks themselves, whatever the chunk size (1020 bytes for 4-byte blocks,
// 5100 for 20, 8160 for 32, 9180 for 36, 16320 for 68, 16384 for 256).
// Each size is measured in a process of its own in which every allocation
// is mapped by itself, so that no free memory left by others hides a cost.
TEST(BaseFixedAllocator, ChunksTakeLittleMoreHeapThanTheirBlocks)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's heap keeps books of its own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto measure = [](uint32_t blockSize) {
        mallopt(M_MMAP_THRESHOLD, 0);
        CBaseFixedAllocator probe;
        probe.Initialize(blockSize, 16384);
        // About 4 MiB of blocks in whole chunks.
        const size_t chunkCount = (size_t(4) << 20) / (size_t(blockSize) * probe.GetBlocksPerChunk());
        std::vector<void*> blocks(chunkCount * probe.GetBlocksPerChunk());
        const size_t before = mallinfo2().hblkhd;
        CBaseFixedAllocator fixed;
        fixed.Initialize(blockSize, 16384);
        for (void*& p : blocks)
            p = fixed.Allocate();
        const double ratio = double(mallinfo2().hblkhd - before) / (double(blocks.size()) * blockSize);
        std::fprintf(stderr, "%u-byte blocks: %.3f heap bytes per block byte\n", blockSize, ratio);
        std::fflush(stderr);
        std::_Exit(ratio < 1.25 ? 0 : 1);
    };
    for (uint32_t blockSize : {4u, 20u, 32u, 36u, 68u, 256u})
        EXPECT_EXIT(measure(blockSize), ::testing::ExitedWithCode(0), "") << "block size " << blockSize;
}

TEST(BaseSmallObjAllocator, ReverseFreeIsReusedLastFreedFirst)
{
    CBaseSmallObjAllocator allocator(16384, 256, 4);
    std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i)
        blocks.push_back(allocator.Allocate(24));
    for (int i = 9; i >= 0; --i)
        allocator.Deallocate(blocks[i], 24);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(blocks[i], allocator.Allocate(24)) << "allocation " << i;
}

TEST(BaseSmallObjAllocator, NullAndForeignPointersAreIgnored)
{
    CBaseSmallObjAllocator allocator(16384, 256, 4);
    void* mine = allocator.Allocate(8);
    allocator.Deallocate(nullptr, 8);
    allocator.Deallocate(nullptr, 1000);

    int onTheStack = 0;
    allocator.Deallocate(&onTheStack, 4);  // no chunk of class 0 owns it
    allocator.Deallocate(mine, 64);        // wrong class: ignored
    EXPECT_TRUE(allocator.GetFixedAllocator(allocator.GetSizeClass(8)).Owns(mine));
    EXPECT_FALSE(allocator.IsUnused());
    allocator.Deallocate(mine, 8);
    EXPECT_TRUE(allocator.IsUnused());
}

TEST(BaseSmallObjAllocator, BlocksAreAlignedForTheirSize)
{
    CBaseSmallObjAllocator allocator(16384, 256, 4);
    std::vector<std::pair<void*, size_t>> blocks;
    for (size_t size : {8, 16, 24, 32, 48, 64, 128, 256, 300}) {
        for (int i = 0; i < 20; ++i) {
            void* p = allocator.Allocate(size);
            const size_t alignment = size >= 16 && size % 16 == 0 ? 16 : 8;
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment) << "size " << size;
            blocks.emplace_back(p, size);
        }
    }
    for (auto& [p, size] : blocks)
        allocator.Deallocate(p, size);
}

struct CSmallThing : CBaseSmallObject<> {
    explicit CSmallThing(int value) : value(value) {}
    int value;
    char padding[20];
};

struct CSmallDerived : CSmallThing {
    CSmallDerived() : CSmallThing(7) {}
    double more[8] = {};
};

TEST(BaseSmallObject, DerivedClassesComeFromTheirOwnSizeClass)
{
    CBaseSmallObjAllocator* allocator = CBaseSmallObjAllocator::GetInstance();
    CSmallThing* thing = new CSmallThing(3);
    CSmallThing* derived = new CSmallDerived();
    EXPECT_TRUE(allocator->GetFixedAllocator(allocator->GetSizeClass(sizeof(CSmallThing))).Owns(thing));
    EXPECT_TRUE(allocator->GetFixedAllocator(allocator->GetSizeClass(sizeof(CSmallDerived))).Owns(derived));
    delete derived;  // frees with the derived size through the virtual destructor
    delete thing;

    CSmallThing* array = new CSmallThing[2]{CSmallThing(1), CSmallThing(2)};
    EXPECT_EQ(2, array[1].value);
    delete[] array;
}

TEST(BaseSmallObjStdAllocator, ServesStandardContainers)
{
    std::vector<int, CBaseSmallObjStdAllocator<int>> numbers;
    for (int i = 0; i < 1000; ++i)
        numbers.push_back(i);
    EXPECT_EQ(499500, std::accumulate(numbers.begin(), numbers.end(), 0));
    std::basic_string<char, std::char_traits<char>, CBaseSmallObjStdAllocator<char>> text(100, 'x');
    text += "y";
    EXPECT_EQ(101u, text.size());
}

// Four threads churn blocks of every class through the shared allocator and
// check that no block is handed out twice or overwritten.
TEST(BaseSmallObjAllocator, ConcurrentChurnKeepsBlocksApart)
{
    CBaseSmallObjAllocator* allocator = CBaseSmallObjAllocator::GetInstance();
    std::vector<std::thread> threads;
    std::vector<int> errors(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, allocator, &errors] {
            std::mt19937 random(t + 1);
            struct Live {
                uint8_t* p;
                size_t size;
                uint8_t mark;
            };
            std::vector<Live> live;
            for (int step = 0; step < 20000; ++step) {
                if (live.size() < 200 && (live.empty() || random() % 2 == 0)) {
                    size_t size = 4 + random() % 253;
                    uint8_t mark = uint8_t(random());
                    uint8_t* p = static_cast<uint8_t*>(allocator->Allocate(size));
                    std::memset(p, mark, size);
                    live.push_back({p, size, mark});
                } else {
                    size_t index = random() % live.size();
                    Live entry = live[index];
                    for (size_t i = 0; i < entry.size; ++i)
                        errors[t] += entry.p[i] != entry.mark;
                    allocator->Deallocate(entry.p, entry.size);
                    live[index] = live.back();
                    live.pop_back();
                }
            }
            for (Live& entry : live)
                allocator->Deallocate(entry.p, entry.size);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(0, errors[t]) << "thread " << t;
}

}  // namespace

// The process-wide allocator, seen through one thread's cache: freed blocks
// come back last freed first, and a pointer no chunk of the size class
// holds is never handed out.
TEST(BaseSmallObjAllocator, ProcessWideReusesLastFreedFirstAndIgnoresForeignPointers)
{
    CBaseSmallObjAllocator* allocator = CBaseSmallObjAllocator::GetInstance();
    std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i)
        blocks.push_back(allocator->Allocate(24));
    for (int i = 9; i >= 0; --i)
        allocator->Deallocate(blocks[i], 24);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(blocks[i], allocator->Allocate(24)) << "allocation " << i;

    // Freed with the wrong size, a block stays with its own class; a stack
    // address and a heap block are no one's.
    alignas(16) static thread_local uint8_t onTheStack[64];
    void* onTheHeap = std::malloc(64);
    allocator->Deallocate(blocks[0], 64);
    allocator->Deallocate(onTheStack, 4);
    allocator->Deallocate(onTheStack + 16, 64);
    allocator->Deallocate(onTheHeap, 64);
    std::vector<std::pair<void*, size_t>> taken;
    for (int i = 0; i < 300; ++i) {
        for (size_t size : {size_t(4), size_t(64)}) {
            void* p = allocator->Allocate(size);
            EXPECT_TRUE(p != blocks[0] && p != onTheStack && p != onTheStack + 16 && p != onTheHeap)
                << "allocation " << i << " of " << size << " bytes";
            taken.emplace_back(p, size);
        }
    }
    EXPECT_TRUE(allocator->GetFixedAllocator(allocator->GetSizeClass(24)).Owns(blocks[0]));
    for (auto& [p, size] : taken)
        allocator->Deallocate(p, size);
    for (void* p : blocks)
        allocator->Deallocate(p, 24);
    std::free(onTheHeap);
}

// A thread that frees blocks and takes them again does so from its own
// cache, without waiting for the class-level lock that another thread holds.
TEST(BaseSmallObjAllocator, AThreadReusesItsFreedBlocksWithoutTheLock)
{
    CBaseSmallObjAllocator* allocator = CBaseSmallObjAllocator::GetInstance();
    std::atomic<int> stage{0};
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 8; ++i)
            blocks.push_back(allocator->Allocate(40));
        for (void* p : blocks)
            allocator->Deallocate(p, 40);
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        for (void*& p : blocks)
            p = allocator->Allocate(40);
        for (void* p : blocks)
            allocator->Deallocate(p, 40);
        stage = 3;
    });
    while (stage.load() != 1)
        std::this_thread::yield();
    {
        CBaseSmallObjAllocator::Lockable::Lock guard;
        stage = 2;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (stage.load() != 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(3, stage.load()) << "the worker waited for the lock";
    }
    worker.join();
}

// Blocks cached by a thread go back to the shared chunks when the thread
// ends, also blocks it freed for another thread; 252-byte blocks are used
// by nothing else here.
TEST(BaseSmallObjAllocator, AThreadsCacheGoesBackWhenItEnds)
{
    CBaseSmallObjAllocator* allocator = CBaseSmallObjAllocator::GetInstance();
    allocator->ReturnThreadCache();
    const CBaseFixedAllocator& fixed = allocator->GetFixedAllocator(allocator->GetSizeClass(252));
    ASSERT_TRUE(fixed.IsUnused());
    std::vector<void*> fromMain;
    for (int i = 0; i < 20; ++i)
        fromMain.push_back(allocator->Allocate(252));
    std::thread([&] {
        std::vector<void*> own;
        for (int i = 0; i < 40; ++i)
            own.push_back(allocator->Allocate(252));
        for (void* p : own)
            allocator->Deallocate(p, 252);
        for (void* p : fromMain)
            allocator->Deallocate(p, 252);
    }).join();
    allocator->ReturnThreadCache();
    EXPECT_TRUE(fixed.IsUnused());
}

// Objects freed while the process ends: by a thread-local object of the
// main thread destroyed after the thread's cache has gone back, and by a
// static object destroyed after the exit handlers. Both find the allocator
// and leave the process whole.
struct SFreedAtExit {
    void* p = nullptr;
    ~SFreedAtExit()
    {
        if (p != nullptr)
            BaseSmallFree(p, 24);
    }
};

TEST(BaseSmallObjAllocator, ObjectsFreedWhileTheProcessEndsGoBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto end = [] {
        static thread_local SFreedAtExit threadLocal;
        threadLocal.p = nullptr;  // made before the first allocation below
        CBaseSmallObjAllocator* allocator = CBaseSmallObjAllocator::GetInstance();
        std::vector<void*> cached;
        for (int i = 0; i < 10; ++i)
            cached.push_back(allocator->Allocate(24));
        threadLocal.p = allocator->Allocate(24);
        static SFreedAtExit atStatic;
        atStatic.p = allocator->Allocate(24);
        for (void* p : cached)
            allocator->Deallocate(p, 24);
        std::exit(3);
    };
    EXPECT_EXIT(end(), ::testing::ExitedWithCode(3), "");
}

// Blocks made by one thread and freed by another, of every size class: each
// keeps what was written into it until it is freed.
TEST(BaseSmallObjAllocator, BlocksFreedByAnotherThreadKeepTheirContents)
{
    CBaseSmallObjAllocator* allocator = CBaseSmallObjAllocator::GetInstance();
    struct Block {
        uint8_t* p;
        size_t size;
        uint8_t mark;
    };
    std::mutex mutex;
    std::deque<Block> handed;
    std::atomic<bool> done{false};
    int errors = 0;
    std::thread consumer([&] {
        for (;;) {
            Block block{};
            {
                std::lock_guard<std::mutex> guard(mutex);
                if (handed.empty()) {
                    if (done.load())
                        return;
                    continue;
                }
                block = handed.front();
                handed.pop_front();
            }
            for (size_t i = 0; i < block.size; ++i)
                errors += block.p[i] != block.mark;
            allocator->Deallocate(block.p, block.size);
        }
    });
    std::mt19937 random(11);
    for (int i = 0; i < 30000; ++i) {
        const size_t size = 1 + random() % 256;
        const uint8_t mark = uint8_t(random());
        auto* p = static_cast<uint8_t*>(allocator->Allocate(size));
        std::memset(p, mark, size);
        std::lock_guard<std::mutex> guard(mutex);
        handed.push_back({p, size, mark});
    }
    done = true;
    consumer.join();
    EXPECT_EQ(0, errors);
}
