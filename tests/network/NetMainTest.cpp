// The main object: its one instance, set-up, update order, exit check, the
// overlay flag and the order its managers go in.
#include "network/NetCommunity.h"
#include "network/NetLeaderboard.h"
#include "network/NetProfile.h"
#include "network/NetServices.h"
#include "network/NetStatistic.h"
#include "tests/network/NetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Network::CMain;
using NetTest::CSetUpLayer;
using NetTest::SRecorder;

TEST(NetMain, OneInstanceUntilDestroyedThenAFreshOneInState0)
{
    CBaseSingleton::DestroyAll();
    CMain* first = CMain::GetInstance();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, CMain::GetInstance());
    first->RequestShutdown();
    EXPECT_EQ(CMain::kStateShuttingDown, first->GetState());

    CMain::DestroyInstance();
    EXPECT_TRUE(CMain::IsDestroyed());
    CMain* fresh = CMain::GetInstance();
    ASSERT_NE(nullptr, fresh);
    EXPECT_FALSE(CMain::IsDestroyed());
    EXPECT_EQ(CMain::kStateCreated, fresh->GetState());
    CBaseSingleton::DestroyAll();
}

TEST(NetMain, WithoutSetupTheLayerIsNotSetUpAndNoMainObjectIsMade)
{
    CBaseSingleton::DestroyAll();
    EXPECT_FALSE(CMain::IsSetUp());
    EXPECT_EQ(0, CBaseSingletonManagerLifetimeImpl::GetInstance()->GetCallbackCount())
        << "asking whether the layer is set up makes no main object";
    CBaseSingleton::DestroyAll();
}

TEST_F(CSetUpLayer, SetupReadiesTheMainObjectAndAnnouncesTheFourProfilesOnce)
{
    EXPECT_TRUE(CMain::IsSetUp());
    EXPECT_EQ(CMain::kStateReady, main->GetState());
    EXPECT_EQ(731046u, main->GetTitleConfiguration().titleNumber);
    const std::map<uint32_t, uint32_t> handlers{{0, 16}, {1, 16}, {2, 16}, {6, 16}};
    EXPECT_EQ(handlers, main->GetTitleConfiguration().handlers);

    SRecorder signIn;
    profiles->GetSignInListeners().Add(&signIn, &SRecorder::Hear);
    profiles->GetSignInListeners().Add(&signIn, &SRecorder::Hear);
    main->RunUpdate(0.1f);
    main->RunUpdate(0.1f);
    ASSERT_EQ(4u, signIn.heard.size()) << "one entry, and the profiles only at the first update";
    const char16_t* names[] = {u"Player 1", u"Player 2", u"Player 3", u"Player 4"};
    for (int32_t i = 0; i < 4; ++i) {
        const auto* profile = reinterpret_cast<Network::CProfile*>(signIn.heard[i].second);
        EXPECT_EQ(profiles, signIn.heard[i].first);
        ASSERT_EQ(Profile(i), profile) << i;
        EXPECT_EQ(static_cast<uint64_t>(i), profile->GetId());
        EXPECT_EQ(0u, *profile->GetSecondaryId());
        EXPECT_EQ(std::u16string(names[i]), *profile->GetName());
    }
}

TEST_F(CSetUpLayer, ShutdownWaitsForABusyProfileAndTheStateStaysShuttingDown)
{
    SRecorder operations;
    profiles->GetOperationListeners().Add(&operations, &SRecorder::Hear);
    ASSERT_TRUE(Profile(2)->StartOperation());
    std::vector<bool> answers;
    for (int pass = 0; pass < 5; ++pass) {
        answers.push_back(main->RequestShutdown());
        EXPECT_EQ(CMain::kStateShuttingDown, main->GetState()) << pass;
        main->RunUpdate(0.3f);
    }
    EXPECT_EQ((std::vector<bool>{false, false, false, false, true}), answers)
        << "0.9 s of updates leaves the timer above 0; the fourth takes it below";
    ASSERT_EQ(1u, operations.heard.size());
    EXPECT_FALSE(Profile(2)->IsBusy());
}

TEST_F(CSetUpLayer, AnOperationRecordCarriesTheProfileAndTwoZeros)
{
    struct SRecord {
        static void Hear(void* object, void*, uintptr_t argument)
        {
            auto* self = static_cast<SRecord*>(object);
            const auto* result = reinterpret_cast<Network::CProfileOperationResult*>(argument);
            self->profile = result->profile.Get();
            self->values[0] = result->values[0];
            self->values[1] = result->values[1];
            ++self->count;
        }
        Network::CProfile* profile = nullptr;
        int32_t values[2] = {-1, -1};
        int count = 0;
    } record;
    profiles->GetOperationListeners().Add(&record, &SRecord::Hear);
    Profile(1)->StartOperation();
    main->RunUpdate(0.5f);
    Profile(1)->StartOperation();
    main->RunUpdate(0.6f);
    EXPECT_EQ(0, record.count) << "starting again restarts the timer";
    main->RunUpdate(0.5f);
    EXPECT_EQ(1, record.count);
    EXPECT_EQ(Profile(1), record.profile);
    EXPECT_EQ(0, record.values[0]);
    EXPECT_EQ(0, record.values[1]);
}

TEST_F(CSetUpLayer, TheOverlaySignalSetsTheFlagForOneThenClearsItForZero)
{
    struct SFlags {
        static void Hear(void* object, void* sender, uintptr_t argument)
        {
            static_cast<SFlags*>(object)->seen.emplace_back(argument, static_cast<CMain*>(sender)->GetFlags());
        }
        std::vector<std::pair<uintptr_t, uint8_t>> seen;
    };
    using Show = void (*)(CMain*);
    const std::pair<const char*, Show> cases[] = {
        {"achievements", [](CMain* m) { m->GetAchievementManager()->ShowOverlay(3); }},
        {"friends", [](CMain* m) { m->GetFriendManager()->ShowOverlay(2); }},
    };
    for (const auto& [name, show] : cases) {
        SFlags flags;
        main->GetListeners().Add(&flags, &SFlags::Hear);
        show(main);
        const std::vector<std::pair<uintptr_t, uint8_t>> expected{{1, CMain::kFlagOverlay}, {0, 0}};
        EXPECT_EQ(expected, flags.seen) << name;
        EXPECT_EQ(0, main->GetFlags() & CMain::kFlagOverlay) << name;
        flags.seen.clear();
    }
}

TEST_F(CSetUpLayer, ReRegisteringAStatisticLeavesNoStaleIndexOrName)
{
    Network::CVariant zero;
    zero.SetInt32(0);
    main->RegisterStatistic(3, 2, "SMOKEGRENADESTHROWN", zero);
    main->RegisterStatistic(3, 9, "FLARESTHROWN", zero);
    EXPECT_EQ(0u, main->GetStatisticIdsByIndex().count(2));
    EXPECT_EQ(0u, main->GetStatisticIdsByName().count("SMOKEGRENADESTHROWN"));
    EXPECT_EQ(3u, main->GetStatisticIdsByIndex().at(9));
    EXPECT_EQ(3u, main->GetStatisticIdsByName().at("FLARESTHROWN"));
    EXPECT_EQ(9u, main->GetStatisticDefinitions().at(3).index);
}

// Managers that write their name into a log as they go.
std::vector<std::string> goneLog;
int32_t stateWhenStatisticsWent = -1;

class CLoggedStatistics : public Network::Statistic::CManagerWin32 {
public:
    explicit CLoggedStatistics(CMain& owner) : CManagerWin32(owner), owner(owner) {}
    ~CLoggedStatistics() override
    {
        goneLog.push_back("statistics");
        stateWhenStatisticsWent = owner.GetState();
    }
    CMain& owner;
};

class CLoggedCommunity : public Network::CCommunityManagerWin32 {
public:
    ~CLoggedCommunity() override { goneLog.push_back("community"); }
};

class CLoggedProfiles : public Network::CProfileManagerWin32 {
public:
    ~CLoggedProfiles() override { goneLog.push_back("profiles"); }
};

class CLoggedMain : public Network::CMainWin32 {
public:
    CLoggedMain()
    {
        delete statisticManager;
        statisticManager = new CLoggedStatistics(*this);
        delete communityManager;
        communityManager = new CLoggedCommunity;
        delete profileManager;
        profileManager = new CLoggedProfiles;
    }
};

TEST(NetMainDestruction, ManagersGoInReverseOrderAndTheLayerIsNoLongerSetUp)
{
    CBaseSingleton::DestroyAll();
    Network::CMain::Setup(NetTest::GlueConfiguration());
    ASSERT_TRUE(CMain::IsSetUp());
    goneLog.clear();
    {
        CLoggedMain main;
        Network::SManagerTable table;
        ASSERT_TRUE(main.Initialize(table));
        EXPECT_EQ(CMain::kStateReady, main.GetState());
    }
    EXPECT_EQ((std::vector<std::string>{"statistics", "community", "profiles"}), goneLog);
    EXPECT_EQ(CMain::kStateShuttingDown, stateWhenStatisticsWent);
    EXPECT_FALSE(CMain::IsSetUp()) << "a main object's end clears the set-up flag";
    CBaseSingleton::DestroyAll();
}

}  // namespace
