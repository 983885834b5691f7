// The battle of two AI sides on the battlefield of the yard's sector, for the
// battle test and the battle benchmark: the walls in the physics scene, the
// parties placed by the level's own steps, the bodies kept with their
// characters and the tick of the logic system. The system, with a new game
// of the fixture world and the battlefield's grid file under its data
// folder, and the physics world are the caller's.
#pragma once

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "base/BaseRandom.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/BrainKinds.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/level/LogicLevel.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "tests/support/PskTestWorld.h"
#include "tools/navigation/ToolBattleFixture.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace LogicTest {

class CAIBattle {
public:
    static constexpr float kTick = 1.0f / 30.0f;
    static constexpr int16_t kRifle = 1;
    static constexpr int16_t kRounds = 20;
    static constexpr int16_t kMagazine = 30;
    static constexpr int32_t kMilitia = 1;
    static constexpr int32_t kArmy = 2;
    static constexpr int32_t kRoleAttacker = 0;
    static constexpr int32_t kRoleBuildingDefender = 1;
    static constexpr float kApproach = 300.0f;

    CAIBattle(Logic::Kv::CSystem& system, CPskTestWorld& physics) : system(&system), physics(physics) {}
    ~CAIBattle()
    {
        RemoveBodies();
        for (CPskActor* actor : walls)
            actor->Release();
        for (CPskActorLayout* layout : wallLayouts)
            layout->Release();
    }
    CAIBattle(const CAIBattle&) = delete;
    CAIBattle& operator=(const CAIBattle&) = delete;

    // The battle in another system; the bodies of the last one leave.
    void SetSystem(Logic::Kv::CSystem& other)
    {
        RemoveBodies();
        system = &other;
    }

    // The battlefield loaded as the level "yard", the generators seeded,
    // the militia placed on the farm's posts (those left over around the
    // farm) and the attackers kApproach from the middle post. False when a
    // step refuses.
    bool Start(uint32_t seed, size_t militia, size_t army)
    {
        using namespace Logic::Kv;
        if (walls.empty()) {
            for (const ToolLevelFixture::SBox& box : ToolBattleFixture::PhysicsBoxes()) {
                if (!AddWall(box))
                    return false;
            }
        }
        if (!LoadField(*system))
            return false;
        system->GetRandom().Seed(seed);
        // The few draws that are not the game generator's: the C library's
        // sequence, and the clock the shots seed their deviation from, which
        // here advances with the ticks.
        BaseSRand(seed);
        clockSeed = seed;
        if (!system->CreateLevelInstance("yard"))
            return false;
        CSystemLevelInstance& instance = *system->GetLevelInstance();
        instance.BuildLevelItems();
        instance.MarkSpawnRegions();
        instance.BuildRouteNetwork();
        system->GetControls().GetArmy().SetGuardPaths(&Combat().GetRouteNetwork());
        if (Combat().GetRouteNetwork().FindNodeById(ToolLevelFixture::kSouthLocationId) == nullptr)
            return false;

        const SLevelMapPlacement& placement = instance.GetMapPlacement();
        auto party = [&placement](int32_t side, size_t members, int32_t kind, const CMatVector3& at) {
            SLevelParty made;
            made.members.assign(members, std::string());
            made.side = side;
            made.position = LevelToWorldMapPosition(at, placement);
            made.behaviourMode = kind;
            made.behaviourSecond = ToolLevelFixture::kSouthLocationId;
            return SLevelSquad(made);
        };
        CFactory defenders(*system, kRoleBuildingDefender, rifle);
        instance.PlacePatrolCharacters({party(kMilitia, militia, 1, ToolBattleFixture::SouthCentre())}, defenders);
        postHolders = defenders.placed.size();
        if (defenders.placed.size() < militia)
            instance.PlaceTemplateCharacters(
                {party(kMilitia, militia - defenders.placed.size(), 4, ToolBattleFixture::SouthCentre())}, defenders);
        const CMatVector3 post = ToolBattleFixture::Posts()[1];
        armyStart = CMatVector3(post.x + kApproach, post.y, post.z);
        CFactory attackers(*system, kRoleAttacker, rifle);
        instance.PlaceTemplateCharacters({party(kArmy, army, 0, armyStart)}, attackers);
        if (defenders.placed.size() != militia || attackers.placed.size() != army)
            return false;
        system->GetControls().FinishLevel();
        instance.CreateLevelSide(*system->GetWorld(), system->GetControls());
        system->GetControls().GetArmy().SetLevelSide(instance.GetLevelSide());
        return AddBodies();
    }

    // The battlefield's logic section as the system's level, and the
    // battle's brains for its AI side.
    static bool LoadField(Logic::Kv::CSystem& into)
    {
        into.GetControls().GetArmy().SetBrainFactory(Logic::Kv::CreateBrain);
        CBaseProgress progress;
        into.LoadLevel(progress);
        const std::vector<uint8_t> data = ToolBattleFixture::LogicSectionData();
        CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
        if (into.GetLevel() == nullptr || !into.GetLevel()->Load(in, progress))
            return false;
        into.GetLevel()->SetBounds(
            CMatBox(CMatVector3(ToolBattleFixture::kMinX, ToolBattleFixture::kY, ToolBattleFixture::kMinZ),
                    CMatVector3(ToolBattleFixture::kMaxX, ToolBattleFixture::kY + 30.0f, ToolBattleFixture::kMaxZ)));
        return true;
    }

    // The battle carried on in another system, one loaded from a savegame:
    // the bodies of the last one leave, the loaded characters get theirs.
    bool Continue(Logic::Kv::CSystem& other)
    {
        SetSystem(other);
        return AddBodies();
    }

    // One tick of the logic system, the bodies where their characters
    // stand and the clock at the tick's reading.
    void Tick(int32_t tick)
    {
        FollowBodies();
        BaseFixClockSeed(TickClock(clockSeed, tick));
        system->Update(kTick, false, tick);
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

    // The active characters of a faction.
    int32_t Active(int32_t faction) const
    {
        int32_t count = 0;
        for (const auto& [id, player] : Combat().GetPlayers())
            count += player->IsActive() && player->GetFaction() == faction ? 1 : 0;
        return count;
    }

    // One tick's digest: per character its id, position bits, health,
    // stance, alert state, current command and innermost action; per item
    // its id, type and position; and the generator's next draws.
    uint64_t Digest() const
    {
        using namespace Logic::Kv;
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
        CAIArmyController& army = system->GetControls().GetArmy();
        for (const auto& [id, player] : Combat().GetPlayers()) {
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
        for (const auto& [id, item] : Combat().GetItems()) {
            mix(uint32_t(id));
            mix(uint32_t(item->GetType()));
            mixVector(item->GetPosition());
        }
        CBaseMemoryStreamOut state;
        system->GetRandom().SaveState(state);
        for (uint32_t i = 0; i < state.Tell(); ++i)
            mix(state.GetBuffer()[i]);
        return hash;
    }

    Logic::Kv::CCombat& Combat() const { return system->GetLevelInstance()->GetCombat(); }
    size_t GetPostHolders() const { return postHolders; }
    const CMatVector3& GetArmyStart() const { return armyStart; }
    // The weapon both sides are given.
    void SetRifle(int16_t id) { rifle = id; }

private:
    // Puts each placed character in as its side wants it: the side's role,
    // a generated character of its faction with a rifle and two magazines.
    class CFactory : public Logic::Kv::CLevelCharacterFactory {
    public:
        CFactory(Logic::Kv::CSystem& system, int32_t role, int16_t rifle) : system(system), role(role), rifle(rifle) {}

        Logic::Kv::CPlayer* CreatePlayerForCharacter(const std::string& name, int32_t& /*side*/,
                                                     const Logic::Kv::SCharacterPlacement& placement,
                                                     int32_t faction) override
        {
            using namespace Logic::Kv;
            SCharacterPlacement where = placement;
            where.behaviour = role;
            int32_t generated = 5;
            CPlayer* player = system.CreatePlayerForCharacter(name, generated, where, faction);
            if (player == nullptr)
                return nullptr;
            CWorldCharacterInventory& inventory = player->GetCharacter().GetInventory();
            *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) = CItemStack(rifle, 1, 100, 0);
            *inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0) = CItemStack(kRounds, kMagazine, 0, 0);
            *inventory.GetSlot(CWorldCharacterInventory::SLOT_BACKPACK,
                               CWorldCharacterInventory::BACKPACK_WEAPON_SLOTS) = CItemStack(kRounds, kMagazine, 0, 0);
            inventory.UpdateTotalWeight();
            placed.push_back(player);
            return player;
        }

        std::vector<Logic::Kv::CPlayer*> placed;

    private:
        Logic::Kv::CSystem& system;
        int32_t role;
        int16_t rifle;
    };

    bool AddWall(const ToolLevelFixture::SBox& box)
    {
        CPskMain& main = physics.GetMain();
        CPskActorLayout* layout = main.CreateActorLayout("wall", true, false, 0);
        if (layout == nullptr)
            return false;
        wallLayouts.push_back(layout);
        layout->AddBox(physics.GetMaterial("wall"), box.halfExtents, CMatMatrix43::Identity);
        CPskActor* actor = main.CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity, box.centre));
        if (actor == nullptr)
            return false;
        walls.push_back(actor);
        return true;
    }

    // A body for each active character.
    bool AddBodies()
    {
        for (const auto& [id, player] : Combat().GetPlayers()) {
            if (!player->IsActive())
                continue;
            if (!physics.AddCharacter(uint32_t(id), player->GetPosition()))
                return false;
            bodies.push_back(id);
            for (uint32_t zone = 0; zone < 4; ++zone)
                physics.GetZoneActor(uint32_t(id), zone)->SetGroup(Logic::Kv::TACTICAL_GROUP_BODY);
        }
        return true;
    }

    void RemoveBodies()
    {
        for (int32_t id : bodies)
            physics.RemoveCharacter(uint32_t(id));
        bodies.clear();
    }

    Logic::Kv::CSystem* system;
    CPskTestWorld& physics;
    uint32_t clockSeed = 0;
    int16_t rifle = kRifle;
    size_t postHolders = 0;
    CMatVector3 armyStart;
    std::vector<int32_t> bodies;
    std::vector<CPskActorLayout*> wallLayouts;
    std::vector<CPskActor*> walls;
};

}  // namespace LogicTest
