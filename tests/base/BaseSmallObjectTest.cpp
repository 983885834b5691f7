// The small-object allocator: size classes, chunks, reuse order, locking.
#include "base/BaseSmallObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
