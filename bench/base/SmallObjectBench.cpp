// The small-object allocator against malloc/free: a churn of 4- to 256-byte
// blocks, each step freeing a random live block and allocating another; the
// same step over 1k to 512k live blocks of one size; and the memory the heap
// gives up for 512k live 32-byte blocks.
#include "base/BaseSmallObject.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr size_t kLive = 1024;
constexpr size_t kSteps = 1 << 16;

struct SChurnPlan {
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> slots;

    explicit SChurnPlan(uint32_t seed) : sizes(kSteps), slots(kSteps)
    {
        std::mt19937 random(seed);
        for (size_t i = 0; i < kSteps; ++i) {
            sizes[i] = 4 + random() % 253;
            slots[i] = random() % kLive;
        }
    }
};

struct SMalloc {
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* p, size_t) { std::free(p); }
};

struct SSmallObject {
    static void* Allocate(size_t size) { return CBaseSmallObjAllocator::GetInstance()->Allocate(size); }
    static void Free(void* p, size_t size) { BaseSmallFree(p, size); }
};

template <class Allocator>
void BM_Churn(benchmark::State& state)
{
    const SChurnPlan plan(uint32_t(state.thread_index() + 1));
    std::vector<void*> live(kLive);
    std::vector<uint32_t> liveSize(kLive);
    for (size_t i = 0; i < kLive; ++i) {
        liveSize[i] = plan.sizes[i];
        live[i] = Allocator::Allocate(liveSize[i]);
    }
    size_t step = 0;
    for (auto _ : state) {
        const uint32_t slot = plan.slots[step];
        Allocator::Free(live[slot], liveSize[slot]);
        liveSize[slot] = plan.sizes[step];
        live[slot] = Allocator::Allocate(liveSize[slot]);
        static_cast<char*>(live[slot])[0] = 1;  // touch it, as a caller would
        step = (step + 1) % kSteps;
    }
    for (size_t i = 0; i < kLive; ++i)
        Allocator::Free(live[i], liveSize[i]);
    state.SetItemsProcessed(state.iterations());
}

// The shared chunk lists straight, without the lock and without the
// thread's cache in front of them: what the cache saves over the lists.
struct SSmallObjectUnlocked {
    static void* Allocate(size_t size) { return CBaseSmallObjAllocator::GetInstance()->AllocateUnlocked(size); }
    static void Free(void* p, size_t size) { CBaseSmallObjAllocator::GetInstance()->DeallocateUnlocked(p, size); }
};

// Blocks of one size with many alive at once (the argument): the cost of a
// step must not grow with the number of chunks.
template <class Allocator>
void BM_LiveBlocks(benchmark::State& state)
{
    constexpr uint32_t kSize = 32;
    const size_t liveCount = size_t(state.range(0));
    std::vector<void*> live(liveCount);
    for (void*& p : live)
        p = Allocator::Allocate(kSize);
    std::mt19937 random(5);
    std::vector<uint32_t> slots(kSteps);
    for (uint32_t& slot : slots)
        slot = uint32_t(random() % liveCount);
    size_t step = 0;
    for (auto _ : state) {
        void*& p = live[slots[step]];
        Allocator::Free(p, kSize);
        p = Allocator::Allocate(kSize);
        static_cast<char*>(p)[0] = 1;
        step = (step + 1) % kSteps;
    }
    for (void* p : live)
        Allocator::Free(p, kSize);
    state.SetItemsProcessed(state.iterations());
}

// Bytes the heap gives up (its main arena and its mapped blocks) per live
// 32-byte block, the argument's count of them alive at once. Each count is
// measured in a child process forked for it, so both allocators start from
// the same heap and neither is helped by memory the other left free.
template <class Allocator>
void BM_MemoryPerBlock(benchmark::State& state)
{
    constexpr uint32_t kSize = 32;
    const size_t liveCount = size_t(state.range(0));
    double perBlock = -1;
    for (auto _ : state) {
        int channel[2];
        if (pipe(channel) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            std::vector<void*> live(liveCount);
            malloc_trim(0);
            const auto footprint = [] {
                const struct mallinfo2 info = mallinfo2();
                return double(info.arena + info.hblkhd);
            };
            const double before = footprint();
            for (void*& p : live)
                p = Allocator::Allocate(kSize);
            const double bytes = (footprint() - before) / double(liveCount);
            _exit(write(channel[1], &bytes, sizeof bytes) == sizeof bytes ? 0 : 1);
        }
        close(channel[1]);
        if (child < 0 || read(channel[0], &perBlock, sizeof perBlock) != sizeof perBlock)
            state.SkipWithError("the measuring process failed");
        close(channel[0]);
        if (child > 0)
            waitpid(child, nullptr, 0);
    }
    state.counters["bytes_per_block"] = perBlock;
}

BENCHMARK_TEMPLATE(BM_MemoryPerBlock, SMalloc)->Arg(1 << 19)->Iterations(1);
BENCHMARK_TEMPLATE(BM_MemoryPerBlock, SSmallObject)->Arg(1 << 19)->Iterations(1);

BENCHMARK_TEMPLATE(BM_Churn, SMalloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Churn, SSmallObject)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Churn, SSmallObjectUnlocked)->Threads(1)->UseRealTime();

BENCHMARK_TEMPLATE(BM_LiveBlocks, SMalloc)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 17)->Arg(1 << 19);
BENCHMARK_TEMPLATE(BM_LiveBlocks, SSmallObject)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 17)->Arg(1 << 19);

}  // namespace
