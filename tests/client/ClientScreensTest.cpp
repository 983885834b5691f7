// The cursor's shapes, the screen fade and the online binding.
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "client/ClientCursor.h"
#include "interface/ScreenFade.h"
#include "client/ClientNetwork.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "network/NetMain.h"
#include "network/NetProfile.h"
#include "platform/win32/Win32Cursor.h"
#include "tests/display/DspTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

using ClientTest::CClientFixture;

// ---- cursor -------------------------------------------------------------

TEST(ClientCursor, AShapeChangesTheIdOnceAndAnIndexPastTheTableLeavesIt)
{
    Client::CCursor cursor(nullptr);
    // A new cursor already has the id of shape 0 and counts as unchanged.
    EXPECT_EQ(cursor.GetCursorId(), 104);
    EXPECT_FALSE(cursor.IsChanged());
    struct Step {
        int32_t shape;
        int32_t id;
        bool changed;
    };
    // 21 and 22 share a picture; 31 and -1 are no shapes.
    for (const Step& step : {Step{3, 102, true}, Step{3, 102, false}, Step{21, 120, true}, Step{22, 120, false},
                             Step{31, 120, false}, Step{-1, 120, false}, Step{0, 104, true}, Step{30, 128, true}}) {
        SCOPED_TRACE(step.shape);
        cursor.SetShape(step.shape);
        // An index outside 0 to 30 keeps the previous id, here 120, and does not raise the flag.
        // Shape 22 does not raise it either, because what counts is a different id, not a
        // different index.
        EXPECT_EQ(cursor.GetCursorId(), step.id);
        EXPECT_EQ(cursor.IsChanged(), step.changed);
        // Cleared after every step, so the flag tells about the next call alone.
        cursor.ClearChanged();
    }
}

TEST(ClientCursor, TheGameSetsItsKindThroughSlotZero)
{
    Client::CCursor cursor(nullptr);
    // Called through the game's base type, so the call must be dispatched to the client's cursor.
    // Kind 7 selects id 103, and the kind itself keeps the value the game wrote.
    Game::Kv::CCursor& game = cursor;
    game.kind = 7;
    game.SetCursor(game.kind);
    EXPECT_EQ(cursor.GetCursorId(), 103);
    EXPECT_EQ(game.kind, 7);
    // Every resource of the table is one of the program's cursors.
    for (int32_t id : Client::CCursor::kShapeIds) {
        EXPECT_GE(id, 102);
        EXPECT_LE(id, 130);
    }
}

TEST(ClientCursor, TheFrameResetReturnsAWrittenKindToThePlainPointer)
{
    Client::CCursor cursor(nullptr);
    cursor.kind = 3;
    cursor.SetCursor(3);
    // Cleared before the reset, so the flag seen afterwards comes from the reset and not from the
    // shape set above.
    cursor.ClearChanged();
    cursor.ResetPendingShape();
    EXPECT_EQ(cursor.kind, 0);
    EXPECT_EQ(cursor.GetCursorId(), 104);
    EXPECT_TRUE(cursor.IsChanged());
    cursor.ClearChanged();
    // Nothing written: nothing to reset.
    cursor.ResetPendingShape();
    // The kind is already 0 after the first reset, so a second one in a row leaves the flag down.
    EXPECT_FALSE(cursor.IsChanged());
}

class ClientCursorApplicationTest : public CClientFixture {};

TEST_F(ClientCursorApplicationTest, LockingAndHidingReachTheApplicationThroughTheInput)
{
    ClientTest::CTestApplication application;
    Client::CCursor& cursor = *application.GetCursor();
    // No input service: nothing to reach.
    cursor.SetLocked(true);
    EXPECT_EQ(application.cursorFlags, 0u);
    ClientTest::CRecordingInput input;
    // From here on the input service passes lock and hide requests to the application.
    input.SetSystemCursor(&application);
    // Repeated because the first request was made without an input service and had no effect.
    cursor.SetLocked(true);
    EXPECT_EQ(application.cursorFlags, CGameApplication::kCursorLocked);
    cursor.SetHidden(true);
    // The two states are separate bits, so hiding leaves the lock in place.
    EXPECT_EQ(application.cursorFlags, CGameApplication::kCursorLocked | CGameApplication::kCursorHidden);
    cursor.SetLocked(false);
    cursor.SetHidden(false);
    EXPECT_EQ(application.cursorFlags, 0u);
}

TEST_F(ClientCursorApplicationTest, TheUpdateShowsAChangedShapeAndClearsTheFlag)
{
    ClientTest::CTestApplication application;
    Client::CCursor& cursor = *application.GetCursor();
    cursor.SetShape(29);
    ASSERT_TRUE(cursor.IsChanged());
    // The qualified name calls the client's own update directly, past any override in the test
    // class.
    application.Client::CApplication::Update(0.01f);
    EXPECT_FALSE(cursor.IsChanged());
    EXPECT_EQ(application.cursorId, 129);
}

// ---- fade ---------------------------------------------------------------

class ClientFadeTest : public dsptest::ViewDisplayTest {};

TEST_F(ClientFadeTest, AFadeInRisesLinearlyThenCovers)
{
    Client::CFadeQuad fade;
    fade.state = Client::CFadeQuad::kFadingIn;
    fade.fadeInDuration = 0.5f;
    // Alpha comes from the time elapsed before the step is added, so the first update still shows
    // 0. The next ones see 0.125, 0.25, 0.375 and 0.5 of a 0.5 s fade, which gives 0.25, 0.5, 0.75
    // and 1. These steps are exact in binary, so no rounding blurs the turning point.
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (float alpha : expected) {
        fade.Update(0.125f);
        EXPECT_FLOAT_EQ(fade.GetAlpha(), alpha);
        // Blending is needed only while something shows through; at full alpha the material
        // changes to opaque.
        EXPECT_EQ(fade.material.GetBlendMode(), alpha < 1.0f ? 3u : 0u) << alpha;
    }
    EXPECT_EQ(fade.state, Client::CFadeQuad::kCovering);
    // Reaching the full duration restarts the elapsed time at 0, and this update's 0.125 is then
    // added.
    EXPECT_FLOAT_EQ(fade.elapsed, 0.125f);
    fade.Update(0.125f);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 1.0f);
}

TEST_F(ClientFadeTest, AFadeOutHoldsForItsDelayThenClears)
{
    Client::CFadeQuad fade;
    fade.state = Client::CFadeQuad::kFadingOut;
    fade.fadeOutDelay = 0.125f;
    fade.fadeOutDuration = 0.5f;
    // The first update sees 0 s, inside the delay, and the second sees 0.125 s, where the delay
    // ends, so both give 1. After that 0.25 s gives 1 - 0.125 / 0.5 = 0.75, and 0.625 s gives 0.
    const float expected[] = {1.0f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (float alpha : expected) {
        fade.Update(0.125f);
        EXPECT_FLOAT_EQ(fade.GetAlpha(), alpha);
        EXPECT_EQ(fade.state, Client::CFadeQuad::kFadingOut);
    }
    // The sixth update stood exactly at delay plus duration and still counted as fading. It takes
    // one more, past that point, to switch the fade off, so a frame at alpha 0 comes first.
    fade.Update(0.125f);
    EXPECT_EQ(fade.state, Client::CFadeQuad::kOff);
    EXPECT_EQ(fade.GetAlpha(), 0.0f);
    fade.Update(0.125f);
    EXPECT_EQ(fade.GetAlpha(), 0.0f);
}

TEST_F(ClientFadeTest, AFadeOfNoDurationEndsAtItsNextUpdate)
{
    Client::CFadeQuad in;
    in.state = Client::CFadeQuad::kFadingIn;
    // With a duration of 0 the fraction would be 0 / 0, so the fade has to finish without
    // dividing. Both directions end in their final state on the very first update.
    in.Update(0.1f);
    EXPECT_EQ(in.state, Client::CFadeQuad::kCovering);
    EXPECT_EQ(in.GetAlpha(), 1.0f);

    Client::CFadeQuad out;
    out.state = Client::CFadeQuad::kFadingOut;
    out.Update(0.1f);
    EXPECT_EQ(out.state, Client::CFadeQuad::kOff);
    EXPECT_EQ(out.GetAlpha(), 0.0f);
    EXPECT_FALSE(std::isnan(out.elapsed));
}

TEST_F(ClientFadeTest, TheQuadDrawsNothingWhenOffAndTwoTrianglesOverEverythingOtherwise)
{
    Client::CFadeQuad fade;
    ASSERT_TRUE(display_->BeginFrame());
    ASSERT_TRUE(view_->Begin(0, true, true));
    platform::d3d9::test::ClearLogs(device_);
    Client::RenderFadeQuad(*view_, fade);
    // A fade that is off must cost no draw call at all.
    EXPECT_TRUE(dsptest::Calls(device_, "Draw").empty());

    fade.state = Client::CFadeQuad::kCovering;
    // The update works out alpha and the blend mode from the state; setting the state alone does
    // not.
    fade.Update(0.1f);
    DspEngine().renderStateCache->SetCullMode(2);
    DspEngine().renderStateCache->SetDepthMode(2);
    // Cleared after the cull and depth modes are set, so the state calls found below were made by
    // the quad itself.
    platform::d3d9::test::ClearLogs(device_);
    Client::RenderFadeQuad(*view_, fade);
    const std::vector<std::string> calls = dsptest::Calls(device_);
    const std::vector<std::string> draws = dsptest::Calls(device_, "Draw");
    ASSERT_EQ(draws.size(), 1u);
    // A triangle list (4) of four vertices and two triangles: one quad through an index buffer.
    EXPECT_EQ(draws[0], "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = D3D_OK");
    auto has = [&](const std::string& line) { return std::find(calls.begin(), calls.end(), line) != calls.end(); };
    EXPECT_TRUE(has(dsptest::RS(D3DRS_CULLMODE, D3DCULL_NONE)));
    EXPECT_TRUE(has(dsptest::RS(D3DRS_ZWRITEENABLE, FALSE)));
    // With the depth test always passing and depth writes off, the quad covers whatever the world
    // left in the depth buffer and leaves that buffer as it was.
    EXPECT_TRUE(has(dsptest::RS(D3DRS_ZFUNC, D3DCMP_ALWAYS)));
    EXPECT_TRUE(has(dsptest::RS(D3DRS_ALPHABLENDENABLE, FALSE))) << "opaque at alpha 1";
    view_->End(nullptr, true);
    display_->EndFrame();
}

// The fade draws through the world's view after the world (and through it
// again for each redraw of a loading screen): the quad is given in clip
// space, but the view's camera and the device's camera constants are the
// world's again once it has drawn, for whatever is drawn through the view
// next without a camera of its own.
TEST_F(ClientFadeTest, TheQuadLeavesTheViewsCameraAndTheDevicesCameraConstantsAsItFoundThem)
{
    CMatMatrix43 eye;
    MatMatrix43SetLookAt(eye, CMatVector3(30.0f, 12.0f, -7.0f), CMatVector3(-4.0f, 1.0f, 9.0f),
                         CMatVector3(0.0f, 1.0f, 0.0f));
    view_->SetNearFar(0.5f, 400.0f);
    view_->SetPerspective(eye, 0.9f);
    ASSERT_TRUE(display_->BeginFrame());
    ASSERT_TRUE(view_->Begin(0, true, true));
    // A moved world matrix makes the saved state differ from an unplaced object, so a quad that
    // left an identity matrix behind would be noticed.
    CMatMatrix43 placed;
    placed.row3 = CMatVector3(5.0f, -2.0f, 3.0f);
    view_->SetWorldMatrix(placed);
    view_->UpdateShaderConstants();
    // Copies, not references, because the view itself changes while the quad is drawn.
    const CDspViewCamera camera = view_->camera;
    const CMatMatrix44 projection = view_->projection;
    std::array<float, CDspView::kConstantRegisters * 4> constants{};
    std::copy_n(view_->Constants(), constants.size(), constants.begin());
    std::array<float, 16> deviceCamera{};
    // Four registers from register 3 on, 16 floats. Register 3 begins at float 3 * 4 = 12 of the
    // view's constants, which is why the next check compares with index 12.
    ASSERT_EQ(device_->GetVertexShaderConstantF(3, deviceCamera.data(), 4), D3D_OK);
    ASSERT_EQ(deviceCamera[0], constants[12]) << "the view's camera reached the device";

    Client::CFadeQuad fade;
    fade.state = Client::CFadeQuad::kFadingIn;
    fade.fadeInDuration = 1.0f;
    fade.elapsed = 0.5f;
    // A step of zero works out alpha from the elapsed time set above, 0.5 of 1 s, without moving
    // the fade on.
    fade.Update(0.0f);
    platform::d3d9::test::ClearLogs(device_);
    Client::RenderFadeQuad(*view_, fade);
    ASSERT_EQ(dsptest::Calls(device_, "Draw").size(), 1u) << "the quad drew";

    // Compares the raw bytes, so a camera worked out anew with slightly different rounding would
    // fail as well. Both arguments must have the same type, since only the first one's size is
    // used.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    EXPECT_TRUE(same(view_->camera.camera, camera.camera));
    EXPECT_TRUE(same(view_->camera.view, camera.view));
    EXPECT_TRUE(same(view_->camera.viewProjection, camera.viewProjection));
    EXPECT_TRUE(same(view_->camera.inverseViewProjection, camera.inverseViewProjection));
    EXPECT_TRUE(same(view_->camera.world, camera.world));
    EXPECT_TRUE(same(view_->projection, projection));
    for (size_t i = 0; i < constants.size(); ++i)
        EXPECT_EQ(view_->Constants()[i], constants[i]) << "register " << i / 4 << "." << i % 4;
    std::array<float, 16> after{};
    ASSERT_EQ(device_->GetVertexShaderConstantF(3, after.data(), 4), D3D_OK);
    EXPECT_EQ(after, deviceCamera);
    // The frustum culls the next frame's objects.
    auto box = [](const CMatVector3& c) {
        return CMatBox(CMatVector3(c.x - 0.5f, c.y - 0.5f, c.z - 0.5f), CMatVector3(c.x + 0.5f, c.y + 0.5f, c.z + 0.5f));
    };
    // The first box surrounds the point the camera looks at. The second lies behind it: the view
    // direction (-34, -11, 16) and the offset (30, 8, -23) have a dot product of -1476. A frustum
    // left in the quad's clip space would not fit this camera.
    EXPECT_TRUE(view_->frustum.IntersectsBox(box(CMatVector3(-4.0f, 1.0f, 9.0f))));
    EXPECT_FALSE(view_->frustum.IntersectsBox(box(CMatVector3(60.0f, 20.0f, -30.0f)))) << "behind the eye";
    view_->End(nullptr, true);
    display_->EndFrame();
}

// ---- network ------------------------------------------------------------

// Counts what the statistics interface asks of itself.
class CCountingNetwork final : public Client::CNetwork {
public:
    CCountingNetwork() : Client::CNetwork("data\\", "user\\", false) {}
    int32_t UnlockAchievement(int32_t id) override
    {
        // Noted first and then passed on, so the real behaviour stays in place. Being virtual, it
        // also catches the calls the base class makes on itself when a statistic changes.
        unlocked.push_back(id);
        return Client::CNetwork::UnlockAchievement(id);
    }
    void FlushStatistics() override
    {
        ++flushes;
        Client::CNetwork::FlushStatistics();
    }
    std::vector<int32_t> unlocked;
    int flushes = 0;
};

class ClientNetworkTest : public ::testing::Test {
protected:
    // The online layer is shared by the process, so every test starts without an instance and
    // leaves none behind.
    void SetUp() override { Network::CMain::DestroyInstance(); }
    void TearDown() override { Network::CMain::DestroyInstance(); }
};

TEST_F(ClientNetworkTest, SetUpHandsTheConfigurationAndTheTablesToTheOnlineLayer)
{
    Client::CNetwork first("data\\", "user\\", false);
    // The second binding finds the online layer already set up. The single sign-in listener
    // checked below shows that the set-up is not repeated.
    Client::CNetwork second("data\\", "user\\", false);
    EXPECT_EQ(second.GetDataFolder(), "data\\");
    EXPECT_EQ(second.GetUserFolder(), "user\\");
    Network::CMain* main = Network::CMain::GetInstance();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(Network::CMain::IsSetUp());
    const Network::CTitleConfiguration& configuration = main->GetTitleConfiguration();
    EXPECT_EQ(configuration.titleNumber, 731046u);
    EXPECT_EQ(configuration.gameNumber, 0u);
    EXPECT_EQ(configuration.handlers, (std::map<uint32_t, uint32_t>{{0, 16}, {1, 16}, {2, 16}, {6, 16}}));
    EXPECT_EQ(main->GetProfileManager()->GetSignInListeners().GetCount(), 1u);

    const auto& statistics = main->GetStatisticDefinitions();
    ASSERT_EQ(statistics.size(), 27u);
    struct Row {
        uint32_t id;
        uint32_t column;
        const char* name;
    };
    // Ids and columns are not the same: id 1 sits in column 6, and ids 2 to 6 move down to columns
    // 1 to 5. From the rows checked here, 7 and 26 match their columns again.
    for (const Row& row : {Row{0, 0, ""}, Row{2, 1, ""}, Row{3, 2, "SMOKEGRENADESTHROWN"},
                           Row{4, 3, "STUNGRENADESTHROWN"}, Row{5, 4, "FRAGGRENADESTHROWN"},
                           Row{6, 5, "TEARGASGRENADESTHROWN"}, Row{1, 6, ""}, Row{7, 7, ""}, Row{26, 26, ""}}) {
        SCOPED_TRACE(row.id);
        ASSERT_EQ(statistics.count(row.id), 1u);
        EXPECT_EQ(statistics.at(row.id).index, row.column);
        EXPECT_EQ(statistics.at(row.id).name, row.name);
        EXPECT_EQ(statistics.at(row.id).defaultValue.GetType(), Network::CVariant::kTypeEmpty);
    }
    // The reverse table must agree with the rows above: column 6 leads back to id 1 and column 2
    // to id 3.
    EXPECT_EQ(main->GetStatisticIdsByIndex().at(6), 1u);
    EXPECT_EQ(main->GetStatisticIdsByIndex().at(2), 3u);

    auto& achievements = main->GetAchievements();
    ASSERT_EQ(achievements.size(), 52u);
    EXPECT_EQ(achievements.at(51).id, 51u);
    EXPECT_EQ(achievements.at(51).name, "");
    const std::map<uint32_t, uint32_t> identity{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    EXPECT_EQ(main->GetFirstUserMap(), identity);
    EXPECT_EQ(main->GetSecondUserMap(), identity);
}

TEST_F(ClientNetworkTest, StatisticsGoToThePrimaryProfileAndAskForTheirAchievements)
{
    CCountingNetwork network;
    // The fourth grenade kind thrown after the other three.
    network.SetStatistic(3, 1);
    network.SetStatistic(4, 2);
    network.SetStatistic(6, 1);
    // Three of the four kinds are not enough; statistic 5 is still unset, and setting it completes
    // the group and asks for achievement 5.
    EXPECT_TRUE(network.unlocked.empty());
    network.SetStatistic(5, 1);
    EXPECT_EQ(network.unlocked, std::vector<int32_t>{5});
    EXPECT_EQ(network.GetStatistic(4), 2);

    network.unlocked.clear();
    // Putting one kind back to 0 breaks the group, so a further throw of another kind asks for
    // nothing.
    network.SetStatistic(4, 0);
    network.SetStatistic(5, 3);
    EXPECT_TRUE(network.unlocked.empty());

    const int flushes = network.flushes;
    // Setting a statistic stores the value without a flush, while adding to one flushes, even when
    // the amount is 0.
    network.SetStatistic(9, 4);
    EXPECT_EQ(network.flushes, flushes);
    EXPECT_EQ(network.GetStatistic(9), 4);

    network.AddToStatistic(7, 0);
    EXPECT_EQ(network.flushes, flushes + 1);
    EXPECT_TRUE(network.unlocked.empty());
    // The total goes from 0 to 1, which asks for achievement 2. Adding 0 before did not, so the
    // value decides and not the call.
    network.AddToStatistic(7, 1);
    EXPECT_EQ(network.unlocked, std::vector<int32_t>{2});
    network.AddToStatistic(7, 2);
    EXPECT_EQ(network.GetStatistic(7), 3);

    struct Rule {
        int32_t statistic;
        int32_t achievement;
    };
    for (const Rule& rule : {Rule{8, 4}, Rule{10, 9}, Rule{11, 11}, Rule{12, 12}, Rule{13, 13}, Rule{15, 16},
                             Rule{24, 25}, Rule{14, -1}, Rule{25, -1}}) {
        network.unlocked.clear();
        // Setting 0 first must ask for nothing. The list is compared as a whole after both calls,
        // so a request made at 0 would show up as an extra entry.
        network.SetStatistic(rule.statistic, 0);
        network.SetStatistic(rule.statistic, 1);
        // An achievement of -1 marks a statistic that has none, for which the list must stay
        // empty.
        EXPECT_EQ(network.unlocked, rule.achievement < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{rule.achievement})
            << rule.statistic;
    }

    network.SetStatisticFloat(20, 2.5f);
    EXPECT_FLOAT_EQ(network.GetStatisticFloat(20), 2.5f);
    EXPECT_EQ(network.GetStatistic(26), 0) << "unset reads as 0";
    EXPECT_EQ(network.UnlockAchievement(3), 0);
    EXPECT_FALSE(network.IsMilestoneReached(0));
}

}  // namespace
