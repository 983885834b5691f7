// The small-object allocator against malloc/free: a churn of 4- to 256-byte
// blocks, each step freeing a random live block and allocating another; the
// same with every block freed by another thread than its own; the same step
// over 1k to 512k live blocks of one size; and the memory the heap gives up
// for 512k live 32-byte blocks.
// goal: 1.0x BM_Churn<SMalloc>/1024/real_time/threads:1 for BM_Churn<SSmallObject>/1024/real_time/threads:1
// goal: 1.25x BM_Churn<SMalloc>/1024/real_time/threads:4 for BM_Churn<SSmallObject>/1024/real_time/threads:4
// goal: 1.0x BM_Churn<SMalloc>/65536/real_time/threads:1 for BM_Churn<SSmallObject>/65536/real_time/threads:1
// goal: 1.25x BM_Churn<SMalloc>/65536/real_time/threads:4 for BM_Churn<SSmallObject>/65536/real_time/threads:4
// goal: 1.5x BM_CrossThreadChurn<SMalloc>/real_time/threads:2 for BM_CrossThreadChurn<SSmallObject>/real_time/threads:2
// goal: 1.5x BM_CrossThreadChurn<SMalloc>/real_time/threads:4 for BM_CrossThreadChurn<SSmallObject>/real_time/threads:4
// goal: 1.0x BM_LiveBlocks<SMalloc>/16384 for BM_LiveBlocks<SSmallObject>/16384
// goal: 1.0x BM_LiveBlocks<SMalloc>/131072 for BM_LiveBlocks<SSmallObject>/131072
// goal: 1.0x BM_LiveBlocks<SMalloc>/524288 for BM_LiveBlocks<SSmallObject>/524288
// goal: 0.8x BM_MemoryPerBlock<SMalloc>/524288/iterations:1 for BM_MemoryPerBlock<SSmallObject>/524288/iterations:1 on bytes_per_block
#include "base/BaseSmallObject.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kSteps = 1 << 16;

struct SChurnPlan {
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> slots;

    SChurnPlan(uint32_t seed, size_t live) : sizes(kSteps), slots(kSteps)
    {
        std::mt19937 random(seed);
        for (size_t i = 0; i < kSteps; ++i) {
            sizes[i] = 4 + random() % 253;
            slots[i] = uint32_t(random() % live);
        }
    }
};

struct SMalloc {
    static constexpr char kProbe = 'm';
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* p, size_t) { std::free(p); }
};

struct SSmallObject {
    static constexpr char kProbe = 's';
    static void* Allocate(size_t size) { return CBaseSmallObjAllocator::GetInstance()->Allocate(size); }
    static void Free(void* p, size_t size) { BaseSmallFree(p, size); }
};

// The argument is the live blocks per thread: 1k fit the thread's caches,
// 64k do not.
template <class Allocator>
void BM_Churn(benchmark::State& state)
{
    const size_t liveCount = size_t(state.range(0));
    const SChurnPlan plan(uint32_t(state.thread_index() + 1), liveCount);
    std::vector<void*> live(liveCount);
    std::vector<uint32_t> liveSize(liveCount);
    for (size_t i = 0; i < liveCount; ++i) {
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
    for (size_t i = 0; i < liveCount; ++i)
        Allocator::Free(live[i], liveSize[i]);
    state.SetItemsProcessed(state.iterations());
}

// Blocks handed between threads: each thread allocates a block a step and
// passes it to the next thread (in a ring), which frees it, so every free
// is of another thread's block, as with messages or jobs built on one
// thread and retired on another.
class CHandOver {
public:
    static constexpr size_t kSlots = 1024;  // a power of two

    // One producer and one consumer.
    bool Push(void* p, uint32_t size)
    {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == kSlots)
            return false;
        slots_[tail & (kSlots - 1)] = {p, size};
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    bool Pop(void*& p, uint32_t& size)
    {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return false;
        p = slots_[head & (kSlots - 1)].p;
        size = slots_[head & (kSlots - 1)].size;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    struct SSlot {
        void* p;
        uint32_t size;
    };
    SSlot slots_[kSlots] = {};
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

// Waits until every thread of the benchmark has arrived.
class CArrival {
public:
    void Wait(int threads)
    {
        const int generation = generation_.load(std::memory_order_acquire);
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == threads) {
            arrived_.store(0, std::memory_order_relaxed);
            generation_.fetch_add(1, std::memory_order_acq_rel);
            return;
        }
        while (generation_.load(std::memory_order_acquire) == generation)
            std::this_thread::yield();
    }

private:
    std::atomic<int> arrived_{0};
    std::atomic<int> generation_{0};
};

template <class Allocator>
void BM_CrossThreadChurn(benchmark::State& state)
{
    static std::vector<CHandOver> rings(8);
    static CArrival arrival;
    const int threads = state.threads();
    const int me = state.thread_index();
    CHandOver& outgoing = rings[size_t((me + 1) % threads)];
    CHandOver& incoming = rings[size_t(me)];
    const SChurnPlan plan(uint32_t(me + 1), 1);
    size_t step = 0;
    for (auto _ : state) {
        const uint32_t size = plan.sizes[step];
        void* p = Allocator::Allocate(size);
        static_cast<char*>(p)[0] = 1;
        if (!outgoing.Push(p, size))
            Allocator::Free(p, size);  // the next thread is behind: rare
        void* theirs = nullptr;
        uint32_t theirSize = 0;
        if (incoming.Pop(theirs, theirSize))
            Allocator::Free(theirs, theirSize);
        step = (step + 1) % kSteps;
    }
    // Nobody pushes once all have stopped; each frees what is left for it.
    arrival.Wait(threads);
    void* theirs = nullptr;
    uint32_t theirSize = 0;
    while (incoming.Pop(theirs, theirSize))
        Allocator::Free(theirs, theirSize);
    arrival.Wait(threads);
    state.SetItemsProcessed(state.iterations());
}

// The shared chunk lists straight, without the lock and without the
// thread's cache in front of them: what the cache saves over the lists.
struct SSmallObjectUnlocked {
    static void* Allocate(size_t size) { return CBaseSmallObjAllocator::GetInstance()->AllocateUnlocked(size); }
    static void Free(void* p, size_t size) { CBaseSmallObjAllocator::GetInstance()->DeallocateUnlocked(p, size); }
};

// Blocks of one size with many alive at once (the argument): the work of a
// step does not grow with the number of chunks (a pointer's chunk is found
// through a fixed-depth table, free blocks are listed per chunk), but its
// time does, as malloc's does: the blocks freed and touched lie anywhere in
// the live set (16 MiB at 512k), so most steps miss the caches. The goals
// compare with malloc at the same count.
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
// measured in a new run of this program (a fork that executes it again, the
// probe below answering before any benchmark runs), so both allocators
// start from a fresh heap and neither is helped by memory that the other,
// or a benchmark run before, left free.
constexpr uint32_t kProbeSize = 32;
constexpr const char* kProbeVariable = "DUNMARCH_MEMORY_PROBE";

template <class Allocator>
double BytesPerBlock(size_t liveCount)
{
    std::vector<void*> live(liveCount);
    malloc_trim(0);
    const auto footprint = [] {
        const struct mallinfo2 info = mallinfo2();
        return double(info.arena + info.hblkhd);
    };
    const double before = footprint();
    for (void*& p : live)
        p = Allocator::Allocate(kProbeSize);
    return (footprint() - before) / double(liveCount);
}

// "<allocator> <count> <descriptor>": measures, writes the figure, exits.
const bool probed = [] {
    const char* probe = std::getenv(kProbeVariable);
    if (probe == nullptr)
        return false;
    char kind = 0;
    unsigned long count = 0;
    int out = -1;
    if (std::sscanf(probe, "%c %lu %d", &kind, &count, &out) != 3 || count == 0)
        _exit(2);
    const double bytes = kind == SMalloc::kProbe ? BytesPerBlock<SMalloc>(count) : BytesPerBlock<SSmallObject>(count);
    _exit(write(out, &bytes, sizeof bytes) == sizeof bytes ? 0 : 1);
}();

template <class Allocator>
void BM_MemoryPerBlock(benchmark::State& state)
{
    const size_t liveCount = size_t(state.range(0));
    double perBlock = -1;
    for (auto _ : state) {
        int channel[2];
        if (pipe(channel) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const std::string probe = std::string(1, Allocator::kProbe) + " " + std::to_string(liveCount) + " " +
                                  std::to_string(channel[1]);
        const pid_t child = fork();
        if (child == 0) {
            setenv(kProbeVariable, probe.c_str(), 1);
            execl("/proc/self/exe", "/proc/self/exe", static_cast<char*>(nullptr));
            _exit(3);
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

BENCHMARK_TEMPLATE(BM_Churn, SMalloc)->Arg(1 << 10)->Arg(1 << 16)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Churn, SSmallObject)->Arg(1 << 10)->Arg(1 << 16)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Churn, SSmallObjectUnlocked)->Arg(1 << 10)->Threads(1)->UseRealTime();

BENCHMARK_TEMPLATE(BM_CrossThreadChurn, SMalloc)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_CrossThreadChurn, SSmallObject)->Threads(2)->Threads(4)->UseRealTime();

BENCHMARK_TEMPLATE(BM_LiveBlocks, SMalloc)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 17)->Arg(1 << 19);
BENCHMARK_TEMPLATE(BM_LiveBlocks, SSmallObject)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 17)->Arg(1 << 19);

}  // namespace
