// Two AI sides fight it out without a window: the south farm's militia on
// their posts behind low walls, and a party of attackers sent against the
// farm from the far end of the field. The logic runs through the system's
// tick at 30 Hz from one seed: the game generator's, the C library's
// sequence and the clock the shots read; the bodies follow the characters
// as the presentation keeps them.
#include "tests/logic/YardGameFixture.h"

#include "base/BaseRandom.h"
#include "logic/ai/control/BrainKinds.h"
#include "logic/ai/control/CombatPlans.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/WorldCharacterInventory.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "tools/navigation/ToolBattleFixture.h"
#include "tools/navigation/ToolYardKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace LogicTest {
namespace {

using namespace Logic::Kv;
namespace Battle = ToolBattleFixture;

constexpr float kTick = 1.0f / 30.0f;
constexpr int32_t kTicksPerMinute = 30 * 60;
constexpr int32_t kLongestBattle = 20 * kTicksPerMinute;
constexpr uint32_t kSeed = 48;
constexpr int16_t kRifle = 1;
constexpr int16_t kRounds = 20;
constexpr int16_t kMagazine = 30;
constexpr int32_t kMilitia = 1;
constexpr int32_t kArmy = 2;
constexpr int32_t kRoleAttacker = 0;
constexpr int32_t kRoleBuildingDefender = 1;

// Puts each placed character in as the battle's side wants it: the role of
// the side, a generated character of its faction with a rifle and two
// magazines.
class CBattleFactory : public CLevelCharacterFactory {
public:
    CBattleFactory(CSystem& system, int32_t role) : system(system), role(role) {}

    CPlayer* CreatePlayerForCharacter(const std::string& name, int32_t& /*side*/,
                                      const SCharacterPlacement& placement, int32_t faction) override
    {
        SCharacterPlacement where = placement;
        where.behaviour = role;
        int32_t generated = 5;
        CPlayer* player = system.CreatePlayerForCharacter(name, generated, where, faction);
        if (player == nullptr)
            return nullptr;
        CWorldCharacterInventory& inventory = player->GetCharacter().GetInventory();
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) = CItemStack(kRifle, 1, 100, 0);
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0) = CItemStack(kRounds, kMagazine, 0, 0);
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_BACKPACK, CWorldCharacterInventory::BACKPACK_WEAPON_SLOTS) =
            CItemStack(kRounds, kMagazine, 0, 0);
        inventory.UpdateTotalWeight();
        placed.push_back(player);
        return player;
    }

    std::vector<CPlayer*> placed;

private:
    CSystem& system;
    int32_t role;
};

// What the battle showed on its way.
struct SBattleRecord {
    int32_t ticks = 0;
    bool decided = false;
    int32_t militiaLeft = 0;
    int32_t armyLeft = 0;
    int32_t hits = 0;
    int32_t deaths = 0;
    bool alertEleven = false;
    bool coverOrAttackPosition = false;
    bool fallenAllyKnown = false;
    bool finite = true;
};

class AIBattleTest : public YardGameTest {
protected:
    void RegisterItems(CItemDefinitionTable& table) override { ToolRegisterYardKit(table); }

    void TearDown() override
    {
        BaseUnfixClockSeed();
        system.reset();
        for (CPskActor* actor : walls)
            actor->Release();
        for (CPskActorLayout* layout : wallLayouts)
            layout->Release();
        YardGameTest::TearDown();
    }

    // The battlefield under the yard's name, its walls in the physics scene
    // and its cover grid on disk, the parties placed by the level's steps.
    void Prepare(uint32_t seed)
    {
        const Block grid = Battle::GridData();
        ASSERT_FALSE(grid.empty());
        TestWriteDiskFile(root + "levels/yard.ngrid", grid);
        system->GetControls().GetArmy().SetBrainFactory(CreateBrain);
        if (walls.empty()) {
            for (const ToolLevelFixture::SBox& box : Battle::PhysicsBoxes())
                ASSERT_NO_FATAL_FAILURE(AddWall(box));
        }

        CBaseProgress progress;
        system->LoadLevel(progress);
        const Block data = Battle::LogicSectionData();
        CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
        ASSERT_TRUE(system->GetLevel()->Load(in, progress));
        system->GetLevel()->SetBounds(CMatBox(CMatVector3(Battle::kMinX, Battle::kY, Battle::kMinZ),
                                              CMatVector3(Battle::kMaxX, Battle::kY + 30.0f, Battle::kMaxZ)));
        system->GetRandom().Seed(seed);
        // The few draws that are not the game generator's: the C library's
        // sequence, and the clock the shots seed their deviation from, which
        // here advances with the ticks.
        BaseSRand(seed);
        clockSeed = seed;
        ASSERT_TRUE(system->CreateLevelInstance("yard"));
        CSystemLevelInstance& instance = *system->GetLevelInstance();
        instance.BuildLevelItems();
        instance.MarkSpawnRegions();
        instance.BuildRouteNetwork();
        system->GetControls().GetArmy().SetGuardPaths(&Combat().GetRouteNetwork());
        ASSERT_NE(Combat().GetRouteNetwork().FindNodeById(ToolLevelFixture::kSouthLocationId), nullptr);

        const SLevelMapPlacement& placement = instance.GetMapPlacement();
        auto party = [&](int32_t side, size_t members, int32_t kind, const CMatVector3& at) {
            SLevelParty made;
            made.members.assign(members, std::string());
            made.side = side;
            made.position = LevelToWorldMapPosition(at, placement);
            made.behaviourMode = kind;
            made.behaviourSecond = ToolLevelFixture::kSouthLocationId;
            return SLevelSquad(made);
        };
        // The militia: three on the farm's posts, the fourth beside them.
        CBattleFactory militia(*system, kRoleBuildingDefender);
        instance.PlacePatrolCharacters({party(kMilitia, 4, 1, Battle::SouthCentre())}, militia);
        ASSERT_EQ(militia.placed.size(), Battle::kPostCount);
        instance.PlaceTemplateCharacters({party(kMilitia, 1, 4, Battle::SouthCentre())}, militia);
        // The attackers, 300 from the posts.
        const CMatVector3 post = Battle::Posts()[1];
        const CMatVector3 start(post.x + 300.0f, post.y, post.z);
        CBattleFactory army(*system, kRoleAttacker);
        instance.PlaceTemplateCharacters({party(kArmy, 6, 0, start)}, army);
        ASSERT_EQ(militia.placed.size(), 4u);
        ASSERT_EQ(army.placed.size(), 6u);
        system->GetControls().FinishLevel();
        instance.CreateLevelSide(World(), system->GetControls());
        system->GetControls().GetArmy().SetLevelSide(instance.GetLevelSide());
        ASSERT_EQ(instance.GetSpawnPoints().size(), 2u);
        EXPECT_LT(std::fabs(instance.GetSpawnPoints().back().position.Distance(post) - 300.0f), 25.0f);
        for (CPlayer* player : militia.placed)
            ASSERT_TRUE(physics.AddCharacter(uint32_t(player->GetId()), player->GetPosition()));
        for (CPlayer* player : army.placed)
            ASSERT_TRUE(physics.AddCharacter(uint32_t(player->GetId()), player->GetPosition()));
        for (const auto& [id, player] : Combat().GetPlayers())
            for (uint32_t zone = 0; zone < 4; ++zone)
                physics.GetZoneActor(uint32_t(id), zone)->SetGroup(TACTICAL_GROUP_BODY);
    }

    void AddWall(const ToolLevelFixture::SBox& box)
    {
        CPskMain& main = physics.GetMain();
        CPskActorLayout* layout = main.CreateActorLayout("wall", true, false, 0);
        wallLayouts.push_back(layout);
        layout->AddBox(physics.GetMaterial("wall"), box.halfExtents, CMatMatrix43::Identity);
        CPskActor* actor = main.CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity, box.centre));
        ASSERT_NE(actor, nullptr);
        walls.push_back(actor);
    }

    // The bodies follow the characters; the fallen lose theirs.
    void FollowBodies()
    {
        for (const auto& [id, player] : Combat().GetPlayers()) {
            player->GetBodySamplePoints().transform.row3 = player->GetPosition();
            player->GetBodySamplePoints().Update();
            if (!player->IsActive()) {
                physics.RemoveCharacter(uint32_t(id));
                continue;
            }
            for (uint32_t zone = 0; zone < 4; ++zone) {
                if (CPskActor* actor = physics.GetZoneActor(uint32_t(id), zone))
                    actor->SetPosition(CPskTestWorld::ZoneCentre(player->GetPosition(), zone));
            }
        }
    }

    // One tick's digest: per character its id, position bits, health,
    // stance, alert state, current command and innermost action; per item
    // its id, type and position; and the generator's next draws.
    static uint64_t Digest(CSystem& game)
    {
        uint64_t hash = 1469598103934665603ull;
        auto mix = [&hash](uint32_t value) {
            for (int i = 0; i < 4; ++i) {
                hash ^= (value >> (8 * i)) & 0xFFu;
                hash *= 1099511628211ull;
            }
        };
        auto mixFloat = [&mix](float value) {
            uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            mix(bits);
        };
        auto mixVector = [&mixFloat](const CMatVector3& v) {
            mixFloat(v.x);
            mixFloat(v.y);
            mixFloat(v.z);
        };
        CCombat& combat = game.GetLevelInstance()->GetCombat();
        CAIArmyController& army = game.GetControls().GetArmy();
        for (const auto& [id, player] : combat.GetPlayers()) {
            mix(uint32_t(id));
            mixVector(player->GetPosition());
            mixFloat(player->GetCharacter().GetPoints(0));
            mix(uint32_t(player->GetStance()));
            if (const CPlayerControlAI* control = army.FindControl(id)) {
                const CBrain* brain = control->GetBrain();
                mix(brain != nullptr ? uint32_t(brain->GetAlertManager().GetState()) : ~0u);
                mix(uint32_t(control->GetCurrentCommand().kind));
                mix(uint32_t(control->GetCurrentCommand().id));
            }
            CPlayerAction* action = player->GetAction();
            CPlayerAction* innermost = action != nullptr ? action->GetInnermostAction() : nullptr;
            mix(innermost != nullptr ? uint32_t(innermost->GetType()) : ~0u);
        }
        for (const auto& [id, item] : combat.GetItems()) {
            mix(uint32_t(id));
            mix(uint32_t(item->GetType()));
            mixVector(item->GetPosition());
        }
        for (uint32_t draw : NextDraws(game.GetRandom()))
            mix(draw);
        return hash;
    }

    // Runs until one side has no active character or the time is up.
    SBattleRecord Fight(std::vector<uint64_t>* digests = nullptr, int32_t longest = kLongestBattle)
    {
        SBattleRecord record;
        std::map<int32_t, float> health;
        std::set<int32_t> dead;
        for (int32_t tick = 0; tick < longest; ++tick) {
            FollowBodies();
            BaseFixClockSeed(TickClock(clockSeed, tick));
            system->Update(kTick, false, tick);
            if (digests != nullptr)
                digests->push_back(Digest(*system));
            record.ticks = tick + 1;
            record.militiaLeft = 0;
            record.armyLeft = 0;
            for (const auto& [id, player] : Combat().GetPlayers()) {
                const CMatVector3& at = player->GetPosition();
                if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z))
                    record.finite = false;
                const float points = player->GetCharacter().GetPoints(0);
                if (auto known = health.find(id); known != health.end() && points < known->second)
                    ++record.hits;
                health[id] = points;
                if (player->IsActive())
                    ++(player->GetFaction() == kMilitia ? record.militiaLeft : record.armyLeft);
                else
                    dead.insert(id);
            }
            for (const auto& [id, control] : system->GetControls().GetArmy().GetControls()) {
                if (const CBrain* brain = control->GetBrain()) {
                    if (brain->GetAlertManager().GetState() == ALERT_ENEMY_CONTACT)
                        record.alertEleven = true;
                    const int32_t behaviour = brain->GetInfo().order.behaviour;
                    if (behaviour == BEHAVIOUR_TAKE_COVER || behaviour == BEHAVIOUR_TAKE_ATTACK_POSITION)
                        record.coverOrAttackPosition = true;
                }
                for (int32_t fallen : control->GetKnowledge().GetFallenAllies()) {
                    if (dead.count(fallen) != 0 && control->GetPlayer().IsActive())
                        record.fallenAllyKnown = true;
                }
            }
            record.deaths = int32_t(dead.size());
            if (record.militiaLeft == 0 || record.armyLeft == 0) {
                record.decided = true;
                break;
            }
        }
        return record;
    }

    // The battle again in a fresh logic system; the bodies of the last one
    // leave the physics scene.
    void Restart(uint32_t seed)
    {
        for (const auto& [id, player] : Combat().GetPlayers())
            physics.RemoveCharacter(uint32_t(id));
        system.reset();
        system = MakeSystem();
        system->NewGame(false);
        ASSERT_NO_FATAL_FAILURE(Prepare(seed));
    }

    // A clock reading for the tick: the same within a tick, as the
    // processor clock is within a frame, and scattered from tick to tick.
    static uint32_t TickClock(uint32_t seed, int32_t tick)
    {
        uint32_t x = seed * 0x9E3779B9u ^ uint32_t(tick) * 0x85EBCA6Bu;
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        return x ^ (x >> 16);
    }

    uint32_t clockSeed = 0;
    std::vector<CPskActorLayout*> wallLayouts;
    std::vector<CPskActor*> walls;
};

std::string Describe(const SBattleRecord& r)
{
    return "ticks " + std::to_string(r.ticks) + " militia " + std::to_string(r.militiaLeft) + " army " +
           std::to_string(r.armyLeft) + " hits " + std::to_string(r.hits) + " deaths " + std::to_string(r.deaths) +
           " alert11 " + std::to_string(r.alertEleven) + " cover " + std::to_string(r.coverOrAttackPosition) +
           " fallen " + std::to_string(r.fallenAllyKnown);
}

TEST_F(AIBattleTest, TheBattleIsDecidedWithHitsAlarmCoverAndAFallenAllyKnown)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(kSeed));
    const SBattleRecord record = Fight();
    SCOPED_TRACE(Describe(record));
    std::printf("battle from seed %u: %s\n", kSeed, Describe(record).c_str());
    EXPECT_TRUE(record.finite);
    EXPECT_TRUE(record.decided);
    EXPECT_LE(record.ticks, kLongestBattle);
    EXPECT_GE(record.hits, 1);
    EXPECT_TRUE(record.alertEleven);
    EXPECT_TRUE(record.coverOrAttackPosition);
    EXPECT_TRUE(record.fallenAllyKnown);
}

TEST_F(AIBattleTest, TheSameSeedInAFreshSystemFightsTheSameBattleTickForTick)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(kSeed));
    std::vector<uint64_t> first;
    const SBattleRecord one = Fight(&first);
    ASSERT_NO_FATAL_FAILURE(Restart(kSeed));
    std::vector<uint64_t> second;
    const SBattleRecord two = Fight(&second);
    EXPECT_EQ(Describe(one), Describe(two));
    ASSERT_EQ(first.size(), second.size());
    for (size_t tick = 0; tick < first.size(); ++tick)
        ASSERT_EQ(first[tick], second[tick]) << "tick " << tick;
}

TEST_F(AIBattleTest, AnotherSeedFightsAnotherBattleWithinTenSeconds)
{
    constexpr int32_t kTicks = 300;
    ASSERT_NO_FATAL_FAILURE(Prepare(kSeed));
    std::vector<uint64_t> first;
    Fight(&first, kTicks);
    ASSERT_NO_FATAL_FAILURE(Restart(kSeed + 1));
    std::vector<uint64_t> second;
    Fight(&second, kTicks);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first, second);
}

// Other seeds, reported rather than held to the same outcome.
TEST_F(AIBattleTest, OtherSeedsReachAnEndWithFiniteState)
{
    for (const uint32_t seed : {1u, 7u, 2024u}) {
        if (seed == 1u)
            ASSERT_NO_FATAL_FAILURE(Prepare(seed));
        else
            ASSERT_NO_FATAL_FAILURE(Restart(seed));
        const SBattleRecord record = Fight();
        std::printf("battle from seed %u: %s\n", seed, Describe(record).c_str());
        EXPECT_TRUE(record.finite) << seed;
    }
}

}  // namespace
}  // namespace LogicTest
