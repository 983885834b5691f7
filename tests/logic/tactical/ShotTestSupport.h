// What the shooting tests share: weapons and ammunition of known figures,
// armed characters with physics bodies, and the presentation's part of
// keeping every living character's four zone capsules on its body each
// tick (a dead one loses them), so that shots hit real bodies.
#pragma once

#include "PlayerListenerTestSupport.h"
#include "TacticalTestSupport.h"

#include "logic/tactical/PlayerEvent.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "physics/PskActor.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ShotTest {

enum : int16_t {
    kRifle = 950,       // rifle: Damage 90, Burst 3, Auto 8, RPM 600, BestRange 10, Quality 100
    kRifleAmmo = 951,   // one projectile
    kShotgun = 952,     // as the rifle, firing kBuckshot
    kBuckshot = 953,    // nine projectiles
    kSight = 954,       // attachment for rifles: Accuracy 100 (no spread at all), Silencing 75
    kHeavyRifle = 955,  // as the rifle with Damage 500
    kRangeRifle = 956,  // as the rifle with BestRange 30
};
constexpr int32_t kCalibre = 77;

inline void RegisterWeapons(Logic::Kv::CItemDefinitionTable& table)
{
    using namespace Logic::Kv;
    SItemWeaponData rifle = SItemWeaponData::Defaults(1);
    rifle.gunType = 2;
    rifle.calibre = kCalibre;
    rifle.quality = 100;
    rifle.damage = 90;
    rifle.burst = 3;
    rifle.autoFire = 8;
    rifle.rpm = 600;
    rifle.clipSize = 30;
    rifle.bestRange = 10.0f;
    rifle.spread = 0.0f;
    table.Register(kRifle, CreateWeaponDefinition(kRifle, 0, rifle));
    table.Register(kShotgun, CreateWeaponDefinition(kShotgun, 0, rifle));
    SItemWeaponData heavy = rifle;
    heavy.damage = 500;
    table.Register(kHeavyRifle, CreateWeaponDefinition(kHeavyRifle, 0, heavy));
    SItemWeaponData ranged = rifle;
    ranged.bestRange = 30.0f;
    table.Register(kRangeRifle, CreateWeaponDefinition(kRangeRifle, 0, ranged));
    SItemAmmunitionData ammunition = SItemAmmunitionData::Defaults();
    ammunition.calibre = kCalibre;
    ammunition.projectiles = 1;
    table.Register(kRifleAmmo, CreateAmmunitionDefinition(kRifleAmmo, ammunition));
    ammunition.projectiles = 9;
    table.Register(kBuckshot, CreateAmmunitionDefinition(kBuckshot, ammunition));
    SItemAttachmentData sight = SItemAttachmentData::Defaults(1);
    sight.accuracy = 100;
    sight.silencing = 75;
    table.Register(kSight, CreateAttachmentDefinition(kSight, 0, sight));
}

// Records what a character is told.
class CShotLog : public TacticalTest::CQuietPlayerListener {
public:
    void OnEvent(const Logic::Kv::CPlayerEvent& event) override { events.push_back(event.id); }
    void OnDamaged(int32_t amount, uint32_t flags) override { damage.push_back({amount, flags}); }
    void OnFire(int32_t fireMode) override { fired.push_back(fireMode); }
    void OnWeaponJammed() override { ++jams; }
    void OnReload() override { ++reloads; }
    void OnMeleeAttack(int32_t kind) override { blows.push_back(kind); }

    int Count(int32_t id) const { return int(std::count(events.begin(), events.end(), id)); }

    struct SDamage {
        int32_t amount;
        uint32_t flags;
    };
    std::vector<int32_t> events;
    std::vector<SDamage> damage;
    std::vector<int32_t> fired;
    std::vector<int32_t> blows;
    int jams = 0;
    int reloads = 0;
};

class CShootingLevel : public TacticalTest::CTacticalLevel {
public:
    CShootingLevel() { RegisterWeapons(characters.table); }

    // A character of the faction with its body, facing along the angle,
    // holding the weapon (none when negative) with cartridges of the
    // ammunition in its magazine and the attachment (none when negative).
    Logic::Kv::CPlayer& AddArmed(const std::string& name, int32_t faction, const CMatVector3& at, float angle,
                                 int16_t weapon, int16_t ammunition, int16_t cartridges, int16_t attachment = -1)
    {
        using Logic::Kv::CWorldCharacterInventory;
        Logic::Kv::CPlayer& player = AddPlayerWithBody(name, faction, at, angle);
        CWorldCharacterInventory& inventory = player.GetCharacter().GetInventory();
        if (weapon >= 0)
            *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) = Logic::Kv::CItemStack(weapon, 1, 100, 0);
        if (ammunition >= 0)
            *inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0) =
                Logic::Kv::CItemStack(ammunition, cartridges, 0, 0);
        if (attachment >= 0)
            *inventory.GetSlot(CWorldCharacterInventory::SLOT_ATTACHMENT, 0) = Logic::Kv::CItemStack(attachment, 1, 100, 0);
        inventory.UpdateTotalWeight();
        return player;
    }

    // Every living character's zone capsules where its body stands now;
    // the dead lose theirs.
    void KeepBodies()
    {
        for (const auto& [id, player] : combat->GetPlayers()) {
            if (!player->IsAlive()) {
                physics.RemoveCharacter(uint32_t(id));
                continue;
            }
            if (physics.GetZoneActor(uint32_t(id), 0) == nullptr)
                AddBody(id, player->GetGroundPosition());
            for (uint32_t zone = 0; zone < 4; ++zone) {
                if (CPskActor* actor = physics.GetZoneActor(uint32_t(id), zone))
                    actor->SetPosition(CPskTestWorld::ZoneCentre(player->GetGroundPosition(), zone));
            }
        }
    }

    // Moves a character and its body.
    void Move(Logic::Kv::CPlayer& player, const CMatVector3& at)
    {
        player.SetGroundPosition(at);
        player.GetBodySamplePoints().transform.row3 = at;
        player.GetBodySamplePoints().Update();
        KeepBodies();
    }

    // One logic tick, then the bodies follow.
    void Step(float dt = 0.1f)
    {
        combat->Update(dt);
        KeepBodies();
    }
};

}  // namespace ShotTest
