// Counted and orphanable objects, and the listener-list duplicate test.
#include "base/BaseReferenceable.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Checks when counted objects die, when orphanable ones are told that their last owner has left,
// and how holders take and drop counts. The test objects delete themselves, so they write their
// end into a counter or log that belongs to the test and outlives them. Once the last release is
// made, a test looks only at that record, never at the object. Separate tests cover the lock that
// each object carries and the search for a listener entry in a list.
class CCounted : public CBaseReferenceable {
public:
    CCounted(int32_t initialCount, int* deletions) : CBaseReferenceable(initialCount), deletions(deletions) {}
    ~CCounted() override { ++*deletions; }

private:
    int* deletions;
};

TEST(BaseReferenceable, TheReleaseFromOneOrLessDeletes)
{
    struct Case {
        int32_t initialCount;
        int addedReferences;
        int releasesBeforeDeletion;
    };
    const Case cases[] = {
        {1, 0, 1},
        {0, 0, 1},  // a release from 0 deletes too
        {2, 0, 2},
        {1, 2, 3},
    };
    for (const Case& c : cases) {
        int deletions = 0;
        CCounted* object = new CCounted(c.initialCount, &deletions);
        for (int i = 0; i < c.addedReferences; ++i)
            object->AddReference();
        // Makes all releases but the last; when one release is enough, the loop does not run.
        for (int i = 0; i + 1 < c.releasesBeforeDeletion; ++i) {
            EXPECT_LT(0, object->Release());
            EXPECT_EQ(0, deletions) << "initial count " << c.initialCount << ", release " << i;
        }
        // A result below 0 is accepted too, because the row that starts at 0 releases a count it
        // never had.
        EXPECT_GE(0, object->Release());
        EXPECT_EQ(1, deletions) << "initial count " << c.initialCount;
    }
}

TEST(BaseReferenceable, CountsHoldUnderConcurrentHolders)
{
    int deletions = 0;
    CCounted* object = new CCounted(1, &deletions);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([object] {
            // Each thread adds before it releases, and the initial count is held throughout, so
            // the count never falls below 1 and nothing is deleted early. An update lost between
            // the threads would show as a final count other than 1.
            for (int i = 0; i < 20000; ++i) {
                object->AddReference();
                object->Release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, deletions);
    EXPECT_EQ(1, object->GetReferenceCount());
    object->Release();
    EXPECT_EQ(1, deletions);
}

// Logs both events in one list, so that a test can check their order as well as their number.
class COrphanable : public CBaseOrphanable<CBaseInstanceLevelLockable> {
public:
    explicit COrphanable(std::vector<std::string>* log) : log(log) {}
    ~COrphanable() override { log->push_back("deleted"); }
    void OnOrphaned() override
    {
        log->push_back("orphaned");
        // The object is still whole while it is told.
        EXPECT_EQ(0, GetOwnerCount());
        // The leaving owner's own reference is dropped only after this call, which keeps the
        // object alive during it. The count may be higher when a plain reference is held as well.
        EXPECT_LE(1, GetReferenceCount());
    }

private:
    std::vector<std::string>* log;
};

TEST(BaseOrphanable, ReleasingTheOnlyOwnerOrphansThenDeletes)
{
    std::vector<std::string> log;
    COrphanable* object = new COrphanable(&log);
    EXPECT_EQ(0, object->GetOwnerCount());
    EXPECT_EQ(0, object->GetReferenceCount());
    // Counts twice, as an owner and as a reference; Release takes back both.
    object->AddOwnerReference();
    EXPECT_EQ(1, object->GetOwnerCount());
    EXPECT_EQ(1, object->GetReferenceCount());
    EXPECT_FALSE(object->IsOrphaned());
    EXPECT_EQ(0, object->Release());
    EXPECT_EQ((std::vector<std::string>{"orphaned", "deleted"}), log);
}

TEST(BaseOrphanable, APlainReferenceKeepsTheOrphanAlive)
{
    std::vector<std::string> log;
    COrphanable* object = new COrphanable(&log);
    object->AddReference();  // the manager's own
    object->AddOwnerReference();
    object->AddOwnerReference();

    // Release returns the references left, not the owners: one plain and two owner references make
    // 3, so 2 remain here although only one owner does.
    EXPECT_EQ(2, object->Release());
    EXPECT_TRUE(log.empty()) << "one owner is left";
    EXPECT_EQ(1, object->Release());
    EXPECT_EQ((std::vector<std::string>{"orphaned"}), log);
    EXPECT_TRUE(object->IsOrphaned());

    // Drops a plain reference without touching the owners. It was the last one, so the object is
    // gone after this line.
    EXPECT_EQ(0, object->ReleaseReference());
    EXPECT_EQ((std::vector<std::string>{"orphaned", "deleted"}), log);
}

TEST(BaseOrphanable, ConcurrentOwnerAndPlainReleasesOrphanOnceAndDeleteOnce)
{
    // Repeated because the order of the two threads varies. Whichever releases last deletes the
    // object, but the orphaning must come first in both orders.
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> log;
        COrphanable* object = new COrphanable(&log);
        object->AddReference();
        object->AddOwnerReference();
        std::thread owner([object] { object->Release(); });
        std::thread manager([object] { object->ReleaseReference(); });
        // Both threads must have finished before the log is read, since either may write the
        // deletion.
        owner.join();
        manager.join();
        ASSERT_EQ((std::vector<std::string>{"orphaned", "deleted"}), log) << "round " << round;
    }
}

TEST(BaseInstanceLevelLockable, EachObjectHasItsOwnRecursiveLock)
{
    struct CHost : CBaseInstanceLevelLockable<CHost> {
    };
    CHost first;
    CHost second = first;
    CHost::Lock outer(first);
    // With a lock that is not recursive, the thread would wait here for itself.
    CHost::Lock inner(first);  // the holding thread may enter again
    bool otherTookSecond = false;
    std::thread other([&] {
        CHost::Lock lock(second);
        otherTookSecond = true;
    });
    // Both locks on first are still held. If the copy shared that lock, the other thread could not
    // finish and the test would hang here rather than fail.
    other.join();
    EXPECT_TRUE(otherTookSecond) << "a copy does not share the lock of its original";
}

using CListenerEntry = std::pair<void*, void (*)(void*)>;

// Never called; only its address counts, as the second half of an entry.
void ListenerOne(void*)
{
}

void ListenerTwo(void*)
{
}

TEST(BaseIsListenerAbsent, AnEntryIsPresentOnlyWhenBothMembersMatch)
{
    int objectA = 0;
    int objectB = 0;
    const std::vector<CListenerEntry> list = {{&objectA, ListenerOne}, {&objectB, ListenerTwo}};
    struct Case {
        CListenerEntry entry;
        bool absent;
    };
    // The third and fourth rows pair an object and a function that are both in the list, but in
    // different entries; a search that matched either half alone would find them.
    const Case cases[] = {
        {{&objectA, ListenerOne}, false},
        {{&objectB, ListenerTwo}, false},
        {{&objectA, ListenerTwo}, true},
        {{&objectB, ListenerOne}, true},
        {{nullptr, ListenerOne}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.absent, BaseIsListenerAbsent(list, c.entry));
    EXPECT_TRUE(BaseIsListenerAbsent(std::vector<CListenerEntry>{}, CListenerEntry{&objectA, ListenerOne}));
}


// A holder's count through copies, moves, assignments and Reset; the counted
// holder and the explicit policy holder alike, since one is the other.
template <class Holder>
void CheckHolderCounts(Holder make(CCounted*))
{
    int deletions = 0;
    // Starts at 0, so that the holders own every count and the last of them must delete.
    CCounted* object = new CCounted(0, &deletions);
    {
        Holder first = make(object);
        EXPECT_EQ(1, object->GetReferenceCount());
        Holder copy = first;
        EXPECT_EQ(2, object->GetReferenceCount()) << "a copy holds a count of its own";
        Holder moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(2, object->GetReferenceCount()) << "a move hands the count over";
        moved = moved;
        EXPECT_EQ(2, object->GetReferenceCount()) << "self-assignment keeps it";
        moved.Reset();
        // The holder is already empty, so this second call must not take away the count that first
        // still has.
        moved.Reset();
        EXPECT_FALSE(moved);
        EXPECT_EQ(1, object->GetReferenceCount()) << "Reset drops once";
        Holder other;
        other = first;
        EXPECT_EQ(object, other.Get());
        EXPECT_EQ(2, object->GetReferenceCount());
        // Assigning an empty holder has to drop the count taken above, which leaves first as the
        // only holder when the block ends.
        other = Holder();
        EXPECT_EQ(1, object->GetReferenceCount());
        EXPECT_EQ(0, deletions);
    }
    EXPECT_EQ(1, deletions) << "the last holder deletes";
}

TEST(BaseRef, CountedHoldersTakeOneCountEachAndTheLastDeletes)
{
    // TBaseRef is made from the raw pointer by implicit conversion, the policy holder by an
    // explicit constructor call. The holder type is named because it cannot be deduced from a
    // lambda, which turns into the function pointer only after that.
    CheckHolderCounts<TBaseRef<CCounted>>([](CCounted* object) -> TBaseRef<CCounted> { return object; });
    CheckHolderCounts<TBasePolicyRef<CCounted, SBaseCountedPolicy>>(
        [](CCounted* object) { return TBasePolicyRef<CCounted, SBaseCountedPolicy>(object); });
}

TEST(BaseRef, ANullHolderTakesAndDropsNothing)
{
    TBaseRef<CCounted> empty(nullptr);
    EXPECT_FALSE(empty);
    // With no object behind it, neither this Reset nor the copy below may try to change a count.
    empty.Reset();
    TBaseRef<CCounted> copy = empty;
    EXPECT_EQ(nullptr, copy.Get());
}

}  // namespace
