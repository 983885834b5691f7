// Statistics of the primary profile, the community picture cache, the
// leaderboard downloaders and the fixed answers of the local services.
#include "display/DspTexture.h"
#include "network/NetCommunity.h"
#include "network/NetLeaderboard.h"
#include "network/NetMatchmaking.h"
#include "network/NetServices.h"
#include "network/NetStatistic.h"
#include "tests/network/NetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Network::CCommunityPicture;
using Network::CVariant;
using NetTest::CSetUpLayer;

class CStatistics : public CSetUpLayer {
protected:
    void SetUp() override
    {
        CSetUpLayer::SetUp();
        CVariant zero;
        zero.SetInt32(0);
        CVariant seven;
        seven.SetInt32(7);
        main->RegisterStatistic(3, 2, "SMOKEGRENADESTHROWN", zero);
        main->RegisterStatistic(4, 3, "STUNGRENADESTHROWN", seven);
        statistics = main->GetStatisticManager();
    }

    CVariant Read(int32_t profile, uint32_t id, int32_t before = -99)
    {
        CVariant out;
        out.SetInt32(before);
        statistics->GetStatistic(Profile(profile), id, out);
        return out;
    }

    Network::Statistic::CManager* statistics = nullptr;
};

TEST_F(CStatistics, ThePrimaryProfilesValuesAreStoredAndOthersReadTheDefault)
{
    CVariant five;
    five.SetInt32(5);
    ASSERT_TRUE(statistics->SetStatistic(Profile(0), 3, five));
    EXPECT_EQ(CVariant::kTypeInt32, Read(0, 3).GetType());
    EXPECT_EQ(5, Read(0, 3).GetInt32());
    EXPECT_EQ(7, Read(0, 4).GetInt32()) << "unset: the registered default";
    EXPECT_EQ(0, Read(1, 3).GetInt32()) << "another profile reads the default";

    CVariant nine;
    nine.SetInt32(9);
    EXPECT_FALSE(statistics->SetStatistic(Profile(1), 3, nine));
    EXPECT_FALSE(statistics->SetStatistic(nullptr, 3, nine));
    EXPECT_EQ(5, Read(0, 3).GetInt32());
}

TEST_F(CStatistics, AFloatReplacesAnIntegerUnderTheSameId)
{
    CVariant number;
    number.SetInt32(12);
    statistics->SetStatistic(Profile(0), 3, number);
    number.SetFloat(0.75f);
    statistics->SetStatistic(Profile(0), 3, number);
    const CVariant read = Read(0, 3);
    EXPECT_EQ(CVariant::kTypeFloat, read.GetType());
    EXPECT_EQ(0.75f, read.GetFloat());
}

TEST_F(CStatistics, AnUnregisteredUnstoredIdLeavesTheOutValueAlone)
{
    const CVariant read = Read(0, 40, 123);
    EXPECT_EQ(CVariant::kTypeInt32, read.GetType());
    EXPECT_EQ(123, read.GetInt32());
    EXPECT_FALSE(statistics->Operation2(3)) << "the achievement manager's answer";
    statistics->Flush();
}

TEST_F(CStatistics, StoredStringsAreCopiesOfTheirOwn)
{
    CVariant text;
    text.SetString(u"Ridge");
    ASSERT_TRUE(statistics->SetStatistic(Profile(0), 6, text));
    text.SetString(u"Valley");
    EXPECT_EQ(std::u16string(u"Ridge"), Read(0, 6).GetString());
}

class CCommunity : public CSetUpLayer {
protected:
    void SetUp() override
    {
        CSetUpLayer::SetUp();
        community = main->GetCommunityManager();
    }

    // Adds pictures under the ids 10, 20, 30...; each carries a data buffer
    // that a reset frees.
    std::vector<CCommunityPicture*> AddPictures(int count, int32_t state)
    {
        std::vector<CCommunityPicture*> added;
        for (int i = 0; i < count; ++i) {
            auto* picture = new CCommunityPicture;
            picture->SetState(state);
            picture->SetData(std::make_unique<uint8_t[]>(4));
            community->GetPictures()[static_cast<uint64_t>(10 * (i + 1))].picture =
                Network::CCountedRef<CCommunityPicture>(picture);
            added.push_back(picture);
        }
        return added;
    }

    Network::CCommunityManager* community = nullptr;
};

TEST_F(CCommunity, FourDefaultPicturesStartIdleWithAnEmptyTexture)
{
    for (int32_t i = 0; i < 4; ++i) {
        const CCommunityPicture* picture = community->GetDefaultPicture(i);
        ASSERT_NE(nullptr, picture) << i;
        EXPECT_EQ(CCommunityPicture::kStateIdle, picture->GetState());
        EXPECT_EQ(nullptr, picture->GetData());
        ASSERT_NE(nullptr, picture->GetTexture());
        EXPECT_EQ(32, picture->GetTexture()->GetWidth());
    }
}

TEST_F(CCommunity, AnOverfullCacheHeldByItselfIsEmptiedInOneUpdate)
{
    AddPictures(33, CCommunityPicture::kStateActive1);
    main->RunUpdate(0.0f);
    EXPECT_TRUE(community->GetPictures().empty());

    AddPictures(32, CCommunityPicture::kStateActive1);
    main->RunUpdate(0.0f);
    EXPECT_EQ(32u, community->GetPictures().size()) << "32 entries are not trimmed";
}

TEST_F(CCommunity, WhileSuspendedTrimmingGoesOnButNothingIsRestarted)
{
    std::vector<CCommunityPicture*> pictures = AddPictures(34, CCommunityPicture::kStateIdle);
    Network::CCountedRef<CCommunityPicture> heldA(pictures[5]);
    Network::CCountedRef<CCommunityPicture> heldB(pictures[20]);
    community->SetSuspended(true);
    main->RunUpdate(0.0f);
    ASSERT_EQ(2u, community->GetPictures().size());
    EXPECT_NE(nullptr, heldA->GetData()) << "not reset";
    EXPECT_NE(nullptr, heldB->GetData()) << "not reset";
}

TEST_F(CCommunity, PicturesHeldOutsideAreRestartedFirstThenTheFirstInMapOrder)
{
    std::vector<CCommunityPicture*> pictures = AddPictures(6, CCommunityPicture::kStateIdle);
    Network::CCountedRef<CCommunityPicture> heldA(pictures[4]);
    Network::CCountedRef<CCommunityPicture> heldB(pictures[5]);
    main->RunUpdate(0.0f);
    const bool reset[] = {true, true, false, false, true, true};
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(reset[i], pictures[i]->GetData() == nullptr) << i;
}

TEST_F(CCommunity, ActivePicturesTakeFromTheFourRestartsAndStates0And5Restart)
{
    struct SCase {
        std::vector<int32_t> states;
        std::vector<bool> reset;
    };
    const SCase cases[] = {
        {{1, 2, 0, 5, 0}, {false, false, true, true, false}},
        {{1, 2, 1, 2, 0}, {false, false, false, false, false}},
        {{3, 4, 5, 0}, {false, false, true, true}},
    };
    for (const SCase& c : cases) {
        community->GetPictures().clear();
        std::vector<CCommunityPicture*> pictures = AddPictures(static_cast<int>(c.states.size()), 0);
        for (size_t i = 0; i < pictures.size(); ++i)
            pictures[i]->SetState(c.states[i]);
        main->RunUpdate(0.0f);
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(c.reset[i], pictures[i]->GetData() == nullptr) << "picture " << i;
    }
}

// Counts its per-frame updates.
class CCountedDownloader : public Network::Leaderboard::CDownloaderWin32 {
public:
    CCountedDownloader(float parameter, int* updates) : CDownloaderWin32(parameter), updates(updates) {}
    void Update(float) override { ++*updates; }
    int* updates;
};

TEST_F(CSetUpLayer, AListedDownloaderIsDroppedOnceTheGameLetsGoOfIt)
{
    Network::Leaderboard::CManager* leaderboards = main->GetLeaderboardManager();
    int updatesKept = 0;
    int updatesDropped = 0;
    Network::CHandle<Network::Leaderboard::CDownloader> dropped;
    Network::CHandle<Network::Leaderboard::CDownloader> kept;
    dropped.Assign(new CCountedDownloader(1.0f, &updatesDropped));
    kept.Assign(new CCountedDownloader(2.0f, &updatesKept));
    leaderboards->ListDownloader(dropped.Get());
    leaderboards->ListDownloader(kept.Get());

    main->RunUpdate(0.1f);
    EXPECT_EQ(1, updatesDropped);
    EXPECT_EQ(1, updatesKept);
    dropped.Release();
    main->RunUpdate(0.1f);
    main->RunUpdate(0.1f);
    EXPECT_EQ(1, updatesDropped) << "not updated from the next frame on";
    EXPECT_EQ(3, updatesKept);
    EXPECT_EQ(1u, leaderboards->GetDownloaderCount());
}

TEST_F(CSetUpLayer, ANewDownloaderReplacesTheHandlesOldOneAndIsNotListed)
{
    Network::Leaderboard::CManager* leaderboards = main->GetLeaderboardManager();
    Network::CHandle<Network::Leaderboard::CDownloader> handle;
    EXPECT_EQ(0u, leaderboards->CreateDownloader(0.5f, handle));
    Network::Leaderboard::CDownloader* first = handle.Get();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, first->GetOwnerCount());
    EXPECT_EQ(0.5f, first->GetParameter());
    EXPECT_FALSE(first->Operation2(1, 2, 3, 4));
    EXPECT_FALSE(first->Operation5(1, 2, 3));

    EXPECT_EQ(0u, leaderboards->CreateDownloader(0.25f, handle));
    EXPECT_NE(nullptr, handle.Get());
    EXPECT_EQ(0.25f, handle->GetParameter());
    EXPECT_EQ(0u, leaderboards->GetDownloaderCount());
}

TEST_F(CSetUpLayer, TheLocalServicesGiveTheirFixedAnswers)
{
    EXPECT_EQ(2u, main->GetAchievementManager()->Operation1(5));
    EXPECT_FALSE(main->GetAchievementManager()->Operation2(5));
    EXPECT_TRUE(main->GetFriendManager()->Operation0(1));
    EXPECT_FALSE(main->GetFriendManager()->Operation1(1, 2));
    EXPECT_TRUE(main->GetContentManager()->Operation0(1));
    EXPECT_TRUE(main->GetMatchmaking()->IsAvailable());
    Network::CCommunityManager* community = main->GetCommunityManager();
    EXPECT_EQ(0u, community->Operation0(1));
    EXPECT_FALSE(community->Operation4(1));
    EXPECT_EQ(2u, community->Operation5(1, 2));
    Network::Leaderboard::CManager* leaderboards = main->GetLeaderboardManager();
    EXPECT_EQ(0u, leaderboards->Operation2());
    EXPECT_EQ(2u, leaderboards->Operation4(1));
}

}  // namespace
