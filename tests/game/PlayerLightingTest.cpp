// The light context of a character in the physics test world (its wall at
// x = 50): the rays on one update in 13, the sun's smooth approach, the
// nearby lights kept by id and the camera's fill lights.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "game/PlayerLighting.h"
#include "logic/tactical/Raycast.h"
#include "physics/PskActor.h"
#include "scene/ScnList.h"
#include "tests/support/PskTestWorld.h"

namespace {

using Game::Kv::CPlayerLightContext;

constexpr float kFloor = CPskTestWorld::kFloorHeight;
const CMatBox kLocalBox(CMatVector3(-2.0f, 0.0f, -2.0f), CMatVector3(2.0f, 18.0f, 2.0f));
// Two bone points above the feet, in the character's own space.
const std::vector<CMatVector3> kBones = {CMatVector3(0.0f, 5.0f, 0.0f), CMatVector3(0.0f, 10.0f, 0.0f)};
// In the open, and in the wall's shade from a sun low over +x.
const CMatMatrix43 kSunny(CMatMatrix33(), CMatVector3(-20.0f, kFloor, 0.0f));
const CMatMatrix43 kShaded(CMatMatrix33(), CMatVector3(40.0f, kFloor, 0.0f));

class PlayerLightingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(physics.IsBuilt()); }

    // A list whose environment has the sun shining toward -x and down.
    static std::unique_ptr<CScnList> SunList()
    {
        auto list = std::make_unique<CScnList>(16, nullptr, nullptr, 0);
        CDspContext environment;
        SDspDirectionalLight sun;
        sun.SetDirectionColor(CMatVector3(-1.0f, -1.0f, 0.0f), CMatColor(1.0f, 0.9f, 0.8f));
        environment.SetDirectionalLight(sun);
        list->SetEnvironment(environment);
        return list;
    }

    CPskTestWorld physics;
};

TEST_F(PlayerLightingTest, VisibilityCountsTheBonePointsTheWallHides)
{
    // The character's own bodies stand around its points.
    ASSERT_TRUE(physics.AddCharacter(4, CMatVector3(40.0f, kFloor, 0.0f)));
    for (uint32_t zone = 0; zone < 4; ++zone)
        physics.GetZoneActor(4, zone)->SetGroup(Logic::Kv::TACTICAL_GROUP_BODY);
    CPlayerLightContext context;
    auto list = SunList();
    context.Update(kBones, *list, kShaded, kLocalBox, 4);
    struct SCase {
        const char* name;
        CMatVector3 target;
        float fraction;
    };
    const SCase cases[] = {
        {"over the open floor", CMatVector3(40.0f, kFloor + 8.0f, -80.0f), 1.0f},
        {"behind the wall", CMatVector3(70.0f, kFloor + 8.0f, 0.0f), 0.0f},
        {"over the wall for the upper point only", CMatVector3(60.0f, 66.0f, 0.0f), 0.5f},
    };
    for (const SCase& c : cases)
        EXPECT_FLOAT_EQ(context.VisibilityFraction(c.target, 4), c.fraction) << c.name;
}

TEST_F(PlayerLightingTest, RaysOnTheForcedUpdateThenOnOneInThirteenByCharacterId)
{
    // Character 4 always stands where a ray would change the sun's target
    // (in the shade while it is 1, in the open while it is 0), so the
    // target changes on every update that casts rays and on no other.
    CPlayerLightContext context;
    float expected = 0.0f;
    std::vector<uint32_t> evaluated;
    for (uint32_t update = 0; update < 26; ++update) {
        const bool shaded = context.GetSunTarget() == 1.0f;
        auto list = SunList();
        const float before = context.GetSunTarget();
        context.Update(kBones, *list, shaded ? kShaded : kSunny, kLocalBox, 4);
        if (update == 0 || update == 9 || update == 22)
            expected = shaded ? 0.0f : 1.0f;
        EXPECT_EQ(context.GetSunTarget(), expected) << update;
        if (context.GetSunTarget() != before || update == 0)
            evaluated.push_back(update);
    }
    EXPECT_EQ(evaluated, (std::vector<uint32_t>{0, 9, 22}));
    EXPECT_FALSE(context.IsForced());
    EXPECT_EQ(context.GetUpdateCount(), 26u);
}

TEST_F(PlayerLightingTest, TheSunFadesInAndGoesTwentyNineUpdatesAfterTheShadeIsSeen)
{
    CPlayerLightContext context;
    auto list = SunList();
    context.Update(kBones, *list, kSunny, kLocalBox, 0);
    // A first step of 0.15 toward full sun, at 1.8 times the sun's colour.
    EXPECT_FLOAT_EQ(context.GetSunWeight(), 0.15f);
    EXPECT_EQ(context.sunCount, 1);
    EXPECT_FLOAT_EQ(context.sunColor.x, 1.8f * 0.15f);
    EXPECT_FLOAT_EQ(context.sunColor.y, 1.8f * 0.15f * 0.9f);
    uint32_t update = 1;
    for (; update < 40; ++update) {
        list = SunList();
        context.Update(kBones, *list, kSunny, kLocalBox, 0);
    }
    EXPECT_GT(context.GetSunWeight(), 0.99f);
    // In the shade from update 40; update 52 is the next that casts rays.
    uint32_t off = 0;
    for (; update < 100 && off == 0; ++update) {
        list = SunList();
        context.Update(kBones, *list, kShaded, kLocalBox, 0);
        if (context.sunCount == 0)
            off = update;
    }
    EXPECT_EQ(off, 52u + 28u);
    // Back in the sun, it returns at the next update that casts rays.
    for (update = off + 1; update <= 91; ++update) {
        list = SunList();
        context.Update(kBones, *list, kSunny, kLocalBox, 0);
        EXPECT_EQ(context.sunCount, update < 91 ? 0 : 1) << update;
    }
}

TEST_F(PlayerLightingTest, ALightLeavingTheSixteenNearestIsDroppedOnlyByAnUpdateCastingRays)
{
    CPlayerLightContext context;
    // Lights 1 to 17 at growing distances; from update 5 light 1 lies
    // farthest. Character 0 casts rays on updates 0, 13 and 26.
    auto lights = [](uint32_t update) {
        auto list = std::make_unique<CScnList>(16, nullptr, nullptr, 0);
        for (int32_t id = 1; id <= 17; ++id) {
            SDspLight light;
            const float x = (id == 1 && update >= 5) ? 60.0f : 2.0f * float(id);
            DspMakePointLight(light, CMatColor(0.5f, 0.5f, 0.5f), CMatVector3(x, 0.5f, 0.5f), 200.0f, 1.0f,
                              uint32_t(id));
            list->AddPointLight(light);
        }
        return list;
    };
    auto holds = [&](int32_t id) {
        const auto& entries = context.GetLightEntries();
        return std::any_of(entries.begin(), entries.end(), [id](const auto& e) { return e.id == id; });
    };
    const CMatMatrix43 origin(CMatMatrix33(), CMatVector3(0.0f, 0.0f, 0.0f));
    for (uint32_t update = 0; update < 30; ++update) {
        auto list = lights(update);
        context.Update({}, *list, origin, kLocalBox, 0);
        EXPECT_EQ(holds(1), update < 26) << update;
        EXPECT_EQ(holds(17), update >= 5) << update;
        EXPECT_EQ(context.GetLightEntries().size(), update < 5 ? 16u : update < 26 ? 17u : 16u) << update;
    }
    // Without the sun, the nearby lights (at most eight) then the two fill
    // lights; the weights of the lights have grown toward full.
    EXPECT_EQ(context.sunCount, 0);
    EXPECT_EQ(context.lightCount, CDspContext::kMaxLights);
}

TEST_F(PlayerLightingTest, TheFillLightsStandBesideTheCharacterFacingTheCamera)
{
    CPlayerLightContext context;
    auto list = std::make_unique<CScnList>(16, nullptr, nullptr, 0);
    context.Update({}, *list, kSunny, kLocalBox, 3);
    ASSERT_EQ(context.lightCount, 2);
    EXPECT_EQ(context.pointLightCount, 2);
    EXPECT_FLOAT_EQ(context.lightRange[0], 81.35048f);
    EXPECT_FLOAT_EQ(context.lightRange[1], 83.20026f);
}

}  // namespace
