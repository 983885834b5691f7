// Singleton registry and shutdown order, and the lifetime manager's callbacks.
#include "base/BaseSingleton.h"
#include "base/BaseSingletonHolder.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

std::vector<std::string> shutdownLog;

// A singleton that logs its end; Uses is the singleton its destructor uses.
template <char Name, class Uses = void>
class CLoggedSingleton : public CBaseSingletonHolder<CLoggedSingleton<Name, Uses>> {
public:
    static inline int constructions = 0;

    CLoggedSingleton() { ++constructions; }
    ~CLoggedSingleton() override
    {
        shutdownLog.push_back(std::string(1, Name));
        if constexpr (!std::is_void_v<Uses>)
            Uses::GetInstance();
    }
};

using CSingletonA = CLoggedSingleton<'A'>;
using CSingletonB = CLoggedSingleton<'B'>;
using CSingletonC = CLoggedSingleton<'C'>;

void CallbackF()
{
    shutdownLog.push_back("f");
}

void CallbackG()
{
    shutdownLog.push_back("g");
}

int countedCalls = 0;

void CountedCallback()
{
    ++countedCalls;
}

// Registered, but not its class's instance: its DestroyInstance deletes
// nothing.
class CStraySingleton : public CBaseSingleton {
public:
    void DestroyInstance() override { shutdownLog.push_back("stray"); }
};

class BaseSingletonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CBaseSingleton::DestroyAll();
        shutdownLog.clear();
        countedCalls = 0;
    }
    void TearDown() override { CBaseSingleton::DestroyAll(); }
};

TEST_F(BaseSingletonTest, DestroyAllGoesInReverseOrderOfCreation)
{
    CSingletonA::GetInstance();
    CSingletonB::GetInstance();
    CSingletonC::GetInstance();
    CBaseSingleton::DestroyAll();
    EXPECT_EQ((std::vector<std::string>{"C", "B", "A"}), shutdownLog);
}

TEST_F(BaseSingletonTest, GetInstanceMakesOneInstanceAndRemakesItAfterShutdown)
{
    const int before = CSingletonA::constructions;
    CSingletonA* first = CSingletonA::GetInstance();
    EXPECT_EQ(first, CSingletonA::GetInstance());
    EXPECT_EQ(before + 1, CSingletonA::constructions);

    CBaseSingleton::DestroyAll();
    CSingletonA::GetInstance();
    EXPECT_EQ(before + 2, CSingletonA::constructions) << "used after shutdown, it is made again";
    shutdownLog.clear();
    CBaseSingleton::DestroyAll();
    EXPECT_EQ((std::vector<std::string>{"A"}), shutdownLog) << "and registered again";
}

TEST_F(BaseSingletonTest, ASingletonDestroyedOnItsOwnLeavesTheRegistry)
{
    CSingletonA::GetInstance();
    CSingletonB::GetInstance();
    CSingletonA::GetInstance()->DestroyInstance();
    EXPECT_EQ((std::vector<std::string>{"A"}), shutdownLog);
    CBaseSingleton::DestroyAll();
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), shutdownLog);
}

TEST_F(BaseSingletonTest, ASingletonUsedDuringShutdownIsMadeAgainAndDestroyedToo)
{
    // B's destructor uses A, which was made after B and so is already gone.
    using CUsesA = CLoggedSingleton<'B', CSingletonA>;
    CUsesA::GetInstance();
    CSingletonA::GetInstance();
    CBaseSingleton::DestroyAll();
    EXPECT_EQ((std::vector<std::string>{"A", "B", "A"}), shutdownLog);
}

TEST_F(BaseSingletonTest, CallbacksRunWhereTheyWereScheduled)
{
    CBaseSingletonManagerLifetimeImpl* manager = CBaseSingletonManagerLifetimeImpl::GetInstance();
    EXPECT_EQ(0, manager->GetCallbackCount());
    ASSERT_TRUE(manager->ScheduleDestruction(CallbackF));
    CSingletonA::GetInstance();
    ASSERT_TRUE(manager->ScheduleDestruction(CallbackG));
    CSingletonB::GetInstance();
    EXPECT_EQ(2, manager->GetCallbackCount());

    CBaseSingleton::DestroyAll();
    EXPECT_EQ((std::vector<std::string>{"B", "g", "A", "f"}), shutdownLog);

    // The manager deleted itself after its last callback; a new one is empty.
    EXPECT_EQ(0, CBaseSingletonManagerLifetimeImpl::GetInstance()->GetCallbackCount());
}

TEST_F(BaseSingletonTest, TheStoreHoldsAtMost128Callbacks)
{
    CBaseSingletonManagerLifetimeImpl* manager = CBaseSingletonManagerLifetimeImpl::GetInstance();
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(manager->ScheduleDestruction(CountedCallback)) << "callback " << i;
    EXPECT_FALSE(manager->ScheduleDestruction(CountedCallback)) << "the 129th is refused";
    EXPECT_EQ(128, manager->GetCallbackCount());

    CBaseSingleton::DestroyAll();
    EXPECT_EQ(128, countedCalls) << "the refused callback left no registry entry";
}

TEST_F(BaseSingletonTest, ANullCallbackIsRefused)
{
    CBaseSingletonManagerLifetimeImpl* manager = CBaseSingletonManagerLifetimeImpl::GetInstance();
    EXPECT_FALSE(manager->ScheduleDestruction(nullptr));
    EXPECT_EQ(0, manager->GetCallbackCount());
    CBaseSingleton::DestroyAll();
}

TEST_F(BaseSingletonTest, AnEntryThatDoesNotLeaveOnDestroyCannotHoldShutdown)
{
    CSingletonA::GetInstance();
    CStraySingleton* stray = new CStraySingleton();
    CSingletonB::GetInstance();
    CBaseSingleton::DestroyAll();
    EXPECT_EQ((std::vector<std::string>{"B", "stray", "A"}), shutdownLog);
    delete stray;
}

}  // namespace
