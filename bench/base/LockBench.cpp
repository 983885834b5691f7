// A critical section against std::mutex: threads taking one lock around a
// few instructions of work, as the small-object allocator's class lock is
// taken; with one thread the cost of the uncontended path.
// goal: 1.25x BM_LockedIncrement<std::mutex>/real_time/threads:1 for BM_LockedIncrement<SSection>/real_time/threads:1
// goal: 1.25x BM_LockedIncrement<std::mutex>/real_time/threads:4 for BM_LockedIncrement<SSection>/real_time/threads:4
#include "base/BaseLock.h"

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

// The data on one cache line of its own, and each lock object on lines
// of its own, so that both sides move the same lines and nothing else.
struct alignas(64) SShared {
    uint64_t counter = 0;
    uint64_t spread[7] = {};
};

template <class Lock>
struct SLocked {
    struct alignas(64) SAlone {
        Lock lock;
    };
    static Lock& Get()
    {
        static SAlone* alone = new SAlone();
        return alone->lock;
    }
    static SShared& Data()
    {
        static SShared data;
        return data;
    }
};

struct SSection {
    CBaseCriticalSection section;
    void lock() { section.Enter(); }
    void unlock() { section.Leave(); }
};

template <class Lock>
void BM_LockedIncrement(benchmark::State& state)
{
    Lock& lock = SLocked<Lock>::Get();
    SShared& data = SLocked<Lock>::Data();
    uint64_t local = 0;
    for (auto _ : state) {
        lock.lock();
        ++data.counter;
        data.spread[data.counter % 7] += local;
        lock.unlock();
        // A little work outside the lock, as a caller does between frees.
        for (int i = 0; i < 8; ++i)
            benchmark::DoNotOptimize(local += uint64_t(i));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(BM_LockedIncrement, std::mutex)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_LockedIncrement, SSection)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
