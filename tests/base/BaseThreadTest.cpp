// Critical sections, events and the worker thread base.
#include "base/BaseEvent.h"
#include "base/BaseThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(BaseCriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CBaseCriticalSection section;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CBaseLockGuard outer(section);
                CBaseLockGuard inner(section);  // the owner may enter again
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(40000, counter);
}

// Held long enough that the waiting threads go to sleep on the section:
// each must be woken when it is left, and none may enter while another holds
// it.
TEST(BaseCriticalSection, SleepingWaitersAreWokenInTurn)
{
    CBaseCriticalSection section;
    std::atomic<int> inside{0};
    int overlaps = 0;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                CBaseLockGuard guard(section);
                overlaps += inside.fetch_add(1) != 0;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++counter;
                inside.fetch_sub(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(160, counter);
    EXPECT_EQ(0, overlaps);
}

TEST(BaseEvent, WaitsAndTimeOuts)
{
    using namespace std::chrono;
    struct Case {
        const char* name;
        bool manualReset;
        bool initiallySet;
        bool firstWait;
        bool secondWait;  // an auto-reset event is taken by the first wait
    };
    const Case cases[] = {
        {"unset auto", false, false, false, false},
        {"unset manual", true, false, false, false},
        {"set auto", false, true, true, false},
        {"set manual", true, true, true, true},
    };
    for (const Case& c : cases) {
        CBaseEvent event(c.manualReset, c.initiallySet, "label");
        auto start = steady_clock::now();
        EXPECT_EQ(c.firstWait, event.Wait(0)) << c.name;
        EXPECT_EQ(c.secondWait, event.Wait(0)) << c.name;
        EXPECT_LT(steady_clock::now() - start, milliseconds(500)) << c.name << ": a 0 ms wait returns at once";
    }

    CBaseEvent event(false, false);
    auto start = steady_clock::now();
    EXPECT_FALSE(event.Wait(30));
    EXPECT_GE(steady_clock::now() - start, milliseconds(30));

    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(BaseEvent, SetFromAnotherThreadWakesTheWaiter)
{
    CBaseEvent event(false, false);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.Set();
    });
    EXPECT_TRUE(event.Wait(10000));
    setter.join();
}

TEST(BaseThreadRules, ProcessorCountAndIdealProcessor)
{
    EXPECT_EQ(3, BaseCountProcessors(0b1101));
    EXPECT_EQ(0, BaseCountProcessors(0));
    struct Case {
        uint64_t mask;
        int32_t ideal;
        int32_t processor;
    };
    const Case cases[] = {
        {0b1101, 0, 0}, {0b1101, 1, 2}, {0b1101, 2, 3}, {0b1101, 3, -1},
        {0b1, 0, 0},    {0, 0, -1},     {uint64_t(1) << 40, 0, -1},  // only bits 0 to 31 count
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.processor, BaseSelectIdealProcessor(c.mask, c.ideal)) << c.mask << " / " << c.ideal;
    EXPECT_GE(BaseGetProcessorCount(), 1);
}

TEST(BaseThreadRules, PriorityIndexTable)
{
    const int expected[5] = {2, 1, 0, -1, -2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], BaseThreadPriorityForIndex(i)) << "index " << i;
}

class CGatedThread : public CBaseThread {
public:
    explicit CGatedThread(bool autoDelete = false) : CBaseThread(autoDelete), gate(true, false), entered(true, false) {}
    void Run() override
    {
        runs.fetch_add(1);
        entered.Set();
        gate.Wait(10000);
    }

    CBaseEvent gate;
    CBaseEvent entered;
    std::atomic<int> runs{0};
};

TEST(BaseThread, RunsOnceAtATimeAndCanBeStartedAgain)
{
    CGatedThread thread;
    EXPECT_FALSE(thread.IsRunning());
    thread.Start(2, -1, "first");
    EXPECT_TRUE(thread.IsRunning());
    ASSERT_TRUE(thread.entered.Wait(10000));

    thread.Start(0, 0, "second");  // while running only the name changes
    EXPECT_EQ("second", thread.GetName());
    EXPECT_EQ(-1, thread.GetIdealProcessor());
    EXPECT_EQ(1, thread.runs.load());

    thread.gate.Set();
    for (int i = 0; i < 1000 && thread.IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(thread.IsRunning());

    thread.entered.Reset();
    thread.Start(4, 0, "third");
    ASSERT_TRUE(thread.entered.Wait(10000));
    EXPECT_EQ(2, thread.runs.load());
    EXPECT_EQ(0, thread.GetIdealProcessor());
    // Run uses the derived object's events: it must end before they go.
    for (int i = 0; i < 1000 && thread.IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Deleting a running thread object waits for its work instead of killing it.
// The base's own wait covers a Run that touches nothing of the derived object
// once its owner may delete it: the derived part is gone before the base waits.
TEST(BaseThread, DeletingARunningThreadWaitsForRun)
{
    std::atomic<bool> finished{false};
    CBaseEvent entered(true, false);
    class CSlow : public CBaseThread {
    public:
        CSlow(std::atomic<bool>& finished, CBaseEvent& entered)
            : CBaseThread(false), finished(finished), entered(entered)
        {
        }
        void Run() override
        {
            std::atomic<bool>& done = finished;
            entered.Set();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done = true;
        }
        std::atomic<bool>& finished;
        CBaseEvent& entered;
    };
    CSlow* thread = new CSlow(finished, entered);
    thread->Start(2, -1, "slow");
    ASSERT_TRUE(entered.Wait(10000));
    delete thread;
    EXPECT_TRUE(finished.load());
}

// A worker whose Run uses its own members stops and joins in its destructor,
// before those members go; the last thing its Run does is still seen.
TEST(BaseThread, WorkerStopsAndJoinsBeforeItsMembersGo)
{
    std::atomic<int> lastTicks{-1};
    class CTicker : public CBaseThread {
    public:
        explicit CTicker(std::atomic<int>& lastTicks) : CBaseThread(false), lastTicks(lastTicks), ticked(true, false) {}
        ~CTicker() override
        {
            stop = true;
            Join();
        }
        void Run() override
        {
            while (!stop) {
                ticks.fetch_add(1);
                ticked.Set();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ticked.Set();
            lastTicks = ticks.load();
        }
        std::atomic<int>& lastTicks;
        std::atomic<bool> stop{false};
        std::atomic<int> ticks{0};
        CBaseEvent ticked;
    };
    CTicker* thread = new CTicker(lastTicks);
    thread->Start(2, -1, "ticker");
    ASSERT_TRUE(thread->ticked.Wait(10000));
    delete thread;
    EXPECT_GE(lastTicks.load(), 1);
}

TEST(BaseThread, AutoDeleteWorkerDeletesItself)
{
    static std::atomic<int> destroyed{0};
    class CWorker : public CBaseThread {
    public:
        explicit CWorker(CBaseEvent& done) : CBaseThread(true), done(done) {}
        ~CWorker() override { destroyed.fetch_add(1); }
        void Run() override { done.Set(); }
        CBaseEvent& done;
    };
    CBaseEvent done(true, false);
    destroyed = 0;
    (new CWorker(done))->Start(3, 0, "worker");
    ASSERT_TRUE(done.Wait(10000));
    for (int i = 0; i < 1000 && destroyed.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(1, destroyed.load());
}

}  // namespace
