// Vehicles: armour and damage, aim points, engagement, reward shares and
// the vehicle chunk.
#include "TacticalTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

// Serves both as the creation health expected of the target dummy and as the hit that brings it
// down to exactly 0.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Each vehicle gets id 1 and the same place, so the kinds differ only in what their constructors
// set. The tank and the dummy bring their own health, armour and reward, which is what the tables
// below check. A kind that is neither falls through to a plain vehicle of 100 health with no
// armour and no reward.
std::unique_ptr<CVehicle> MakeVehicle(int32_t kind)
{
    // The height is not zero, so an aim point that left out the vehicle's own position would be
    // noticed: a tank is aimed at y 2 + 17 = 19.
    const CMatVector3 at(10.0f, 2.0f, 30.0f);
    if (kind == CVehicle::KIND_TANK)
        return std::make_unique<CVehicleTank>(1, at, 0.5f);
    if (kind == CVehicle::KIND_TARGET_DUMMY)
        return std::make_unique<CVehicleTargetDummy>(1, at, 0.5f);
    return std::make_unique<CVehicle>(1, at, 0.5f, 100, 0, 0, CVehicle::KIND_PLAIN);
}

// Gives the bare body without the tag and version that CFileObject::WriteChunk puts in front, so
// the result fits a direct call of Load but not ReadChunk.
std::vector<uint8_t> Save(const CVehicle& vehicle)
{
    CBaseMemoryStreamOut out;
    EXPECT_TRUE(vehicle.Save(out));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

}  // namespace

TEST(Vehicle, CreationValuesAndAimPoints)
{
    // The health column also stands for the maximum health, and aimHeight is what the kind adds to
    // the y of its position.
    struct SCase {
        int32_t kind;
        int32_t health;
        int32_t armour;
        uint32_t reward;
        float aimHeight;
        bool dummy;
    };
    const SCase cases[] = {
        {CVehicle::KIND_TANK, 300, 75, 500, 17.0f, false},
        {CVehicle::KIND_TARGET_DUMMY, kMax, 0, 0, 15.0f, true},
        {CVehicle::KIND_PLAIN, 100, 0, 0, 0.0f, false},
    };
    for (const SCase& c : cases) {
        const auto vehicle = MakeVehicle(c.kind);
        EXPECT_EQ(vehicle->GetKind(), c.kind);
        EXPECT_EQ(vehicle->GetHealth(), c.health);
        EXPECT_EQ(vehicle->GetMaximumHealth(), c.health);
        EXPECT_EQ(vehicle->GetArmour(), c.armour);
        EXPECT_EQ(vehicle->GetReward(), c.reward);
        EXPECT_EQ(vehicle->GetStateValue(), 2);
        EXPECT_EQ(vehicle->GetDamageState(), CVehicle::DAMAGE_INTACT);
        EXPECT_EQ(vehicle->IsTargetDummy(), c.dummy);
        EXPECT_FLOAT_EQ(vehicle->GetAimPoint().y, 2.0f + c.aimHeight) << c.kind;
        EXPECT_FLOAT_EQ(vehicle->GetAimPoint().x, 10.0f);
    }
}

// What gets through is the amount less the armour, and a hit that does not exceed the armour
// changes nothing. An attacker of -1 or a damage kind other than 0 stops even a hit of 500.
TEST(Vehicle, DamagePassesArmourOnlyFromAKnownAttackerOfDamageKindZero)
{
    struct SCase {
        int32_t kind;
        int32_t amount;
        int32_t attacker;
        int32_t damageKind;
        int32_t health;
        int32_t state;
    };
    // A tank has 300 health and 75 armour: 80 takes 5 and leaves 295, 75 takes nothing, and 375
    // takes exactly 300, where health 0 already counts as destroyed. Health is not held at 0, as
    // the plain vehicle shows with 100 - 150 = -50.
    const SCase cases[] = {
        {CVehicle::KIND_TANK, 80, 3, 0, 295, CVehicle::DAMAGE_DAMAGED},
        {CVehicle::KIND_TANK, 75, 3, 0, 300, CVehicle::DAMAGE_INTACT},
        {CVehicle::KIND_TANK, 10, 3, 0, 300, CVehicle::DAMAGE_INTACT},
        {CVehicle::KIND_TANK, 500, -1, 0, 300, CVehicle::DAMAGE_INTACT},
        {CVehicle::KIND_TANK, 500, 3, 1, 300, CVehicle::DAMAGE_INTACT},
        {CVehicle::KIND_TANK, 375, 3, 0, 0, CVehicle::DAMAGE_DESTROYED},
        {CVehicle::KIND_TARGET_DUMMY, 1, 3, 0, kMax - 1, CVehicle::DAMAGE_DAMAGED},
        {CVehicle::KIND_TARGET_DUMMY, kMax, 3, 0, 0, CVehicle::DAMAGE_DESTROYED},
        {CVehicle::KIND_PLAIN, 150, 3, 0, -50, CVehicle::DAMAGE_DESTROYED},
    };
    for (const SCase& c : cases) {
        const auto vehicle = MakeVehicle(c.kind);
        vehicle->ApplyDamage(c.amount, c.attacker, c.damageKind);
        EXPECT_EQ(vehicle->GetHealth(), c.health) << c.kind << " " << c.amount;
        EXPECT_EQ(vehicle->GetDamageState(), c.state) << c.kind << " " << c.amount;
        // The vehicle is new, so its maximum is still its creation health and any difference means
        // the hit got through. Only such a hit may enter its attacker in the list.
        const bool recorded = c.health != vehicle->GetMaximumHealth();
        EXPECT_EQ(vehicle->GetAttackers().size(), recorded ? 1u : 0u);
    }
}

// The list keeps the order of first hits. Three hits of 80 take 5 each through 75 armour, so 300
// drops to 285 although attacker 4 appears once.
TEST(Vehicle, AttackersAreRecordedOnce)
{
    CVehicleTank tank(1, {}, 0.0f);
    tank.ApplyDamage(80, 4, 0);
    tank.ApplyDamage(80, 4, 0);
    tank.ApplyDamage(80, 2, 0);
    tank.ApplyDamage(50, 9, 0);  // stopped by the armour: not recorded
    EXPECT_EQ(tank.GetAttackers(), (std::vector<int32_t>{4, 2}));
    EXPECT_EQ(tank.GetHealth(), 285);
}

TEST(Vehicle, TankEngagementFollowsItsTurret)
{
    struct SCase {
        int32_t state;
        int32_t target;
        bool engaged;
    };
    // In state 0 the target decides: -1 is idle, 7 is engaged. States 1 and 3 are engaged, the
    // former even without a target, while state 4 is not engaged although it still has target 7.
    const SCase cases[] = {
        {0, -1, false}, {0, 7, true}, {1, -1, true}, {3, 7, true}, {4, 7, false}, {5, -1, false},
    };
    for (const SCase& c : cases) {
        CVehicleTank tank(1, {}, 0.0f);
        tank.GetTurret().state = c.state;
        tank.GetTurret().targetId = c.target;
        EXPECT_EQ(tank.IsEngaged(), c.engaged) << c.state << " " << c.target;
    }
    EXPECT_FALSE(CVehicleTargetDummy(1, {}, 0.0f).IsEngaged());
}

TEST(Vehicle, TankPutOutOfActionLetsTheLevelLeaveCombat)
{
    CTacticalLevel level;
    // The combat keeps this very object once AddVehicle succeeds, so the test goes on using the
    // pointer and does not delete it. FindVehicle(5) at the end gives the same address.
    auto* tank = new CVehicleTank(5, CTacticalLevel::Floor(0, 0), 0.0f);
    // Aimed, the shot a long way off.
    tank->GetTurret().state = STankTurret::STATE_AIMED;
    tank->GetTurret().timer = 100.0f;
    ASSERT_TRUE(level.combat->AddVehicle(tank));
    const auto twin = std::make_unique<CVehicleTank>(5, CMatVector3(), 0.0f);
    EXPECT_FALSE(level.combat->AddVehicle(twin.get()));  // the id is taken; the twin stays ours
    level.combat->Update(0.5f);
    // An aimed turret counts as engaged, and that alone holds the level in combat.
    EXPECT_FALSE(level.combat->IsOutOfCombat());

    // Less 75 armour this is exactly the tank's 300 health, so the one hit destroys it.
    tank->ApplyDamage(375, 1, 0);
    level.combat->Update(0.5f);  // the tank's update switches its turret off
    EXPECT_EQ(tank->GetTurret().state, STankTurret::STATE_SWITCHING_OFF);
    EXPECT_FALSE(tank->IsEngaged());
    // Another three seconds in half-second steps let the combat run out. How long it takes within
    // that span is left open here.
    for (int32_t i = 0; i < 6; ++i)
        level.combat->Update(0.5f);
    EXPECT_TRUE(level.combat->IsOutOfCombat());
    // The end of combat is reported once although updates follow one another, and the destroyed
    // tank can still be found by its id.
    EXPECT_EQ(level.listener->Calls("combat ended").size(), 1u);
    EXPECT_EQ(level.combat->FindVehicle(5), tank);
    EXPECT_EQ(level.combat->FindVehicle(6), nullptr);
}

// The reward is divided by the number of recorded attackers of faction 0 and truncated. Other
// factions and ids without a player neither gain anything nor make the shares smaller.
TEST(Vehicle, RewardIsSharedOnceAmongTheMercenariesWhoDamagedIt)
{
    struct SCase {
        const char* name;
        uint32_t reward;
        std::vector<int32_t> factions;  // of the attackers, in order; -1 an id not in the combat
        int32_t share;
    };
    // Two mercenaries get 300 / 2 = 150 each, with or without a militia hit between them. Three
    // get 100 / 3 = 33, and the remainder goes to nobody.
    const SCase cases[] = {
        {"two mercs", 300, {0, 0}, 150},
        {"two mercs and a militia", 300, {0, 1, 0}, 150},
        {"one merc and a stranger", 301, {-1, 0}, 301},
        {"three mercs, truncated", 100, {0, 0, 0}, 33},
        {"nothing to share", 0, {0, 0}, 0},
        {"no merc at all", 300, {1, -1}, 0},
        {"no attacker", 300, {}, 0},
    };
    for (const SCase& c : cases) {
        CTacticalLevel level;
        // Without armour a hit of 1 is enough to be recorded, and the three hits a case has at
        // most leave 97 of the 100 health, so the vehicle stands until the final blow.
        auto* vehicle = new CVehicle(1, CTacticalLevel::Floor(0, 0), 0.0f, 100, 0, c.reward, CVehicle::KIND_PLAIN);
        level.combat->AddVehicle(vehicle);
        std::vector<CPlayer*> attackers;
        for (const int32_t faction : c.factions) {
            if (faction < 0) {
                vehicle->ApplyDamage(1, 999, 0);
                continue;
            }
            CPlayer& player = level.AddPlayer("A", faction, CTacticalLevel::Floor(0, 0));
            attackers.push_back(&player);
            vehicle->ApplyDamage(1, player.GetId(), 0);
        }
        // Characters may start with points of their own, so the test compares the gain and not the
        // total.
        std::vector<int32_t> before;
        for (CPlayer* player : attackers)
            before.push_back(player->GetCharacter().GetExperience().GetPoints());
        // Destroys the vehicle through an id that belongs to no player. The final blow therefore
        // adds no share of its own and leaves the expected divisor alone.
        vehicle->ApplyDamage(200, 998, 0);
        level.combat->Update(0.1f);
        level.combat->Update(0.1f);  // shared once only
        EXPECT_TRUE(vehicle->GetAttackers().empty()) << c.name;
        for (size_t i = 0; i < attackers.size(); ++i) {
            CWorldCharacter& character = attackers[i]->GetCharacter();
            const int32_t gained = character.GetExperience().GetPoints() - before[i];
            // The share is not credited as it stands: ScaleAward adapts it to the character's
            // Wisdom, so the expected value goes through the same function.
            const int32_t expected = character.GetFaction() == 0
                                         ? CWorldCharacterExperience::ScaleAward(
                                               character.GetAttribute(CWorldCharacter::ATTRIBUTE_WISDOM), c.share)
                                         : 0;
            EXPECT_EQ(gained, expected) << c.name << " attacker " << i;
        }
    }
}

// The hits take 5 and 25 through the armour, which leaves 270 health and the attackers 4 and 2 in
// that order.
TEST(Vehicle, ChunkRoundTripAndDamagedBodies)
{
    CVehicleTank tank(1, {}, 0.0f);
    tank.ApplyDamage(80, 4, 0);
    tank.ApplyDamage(100, 2, 0);
    const std::vector<uint8_t> bytes = Save(tank);
    // Six words come first, the last of them the attacker count, then one word for each of the two
    // ids: 32 bytes.
    ASSERT_EQ(bytes.size(), 4u * 8u);

    CVehicleTank loaded(1, {}, 0.0f);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    ASSERT_TRUE(loaded.Load(in, CVehicle::VERSION));
    EXPECT_EQ(loaded.GetHealth(), 270);
    EXPECT_EQ(loaded.GetArmour(), 75);
    EXPECT_EQ(loaded.GetDamageState(), CVehicle::DAMAGE_DAMAGED);
    EXPECT_EQ(loaded.GetAttackers(), (std::vector<int32_t>{4, 2}));
    EXPECT_EQ(Save(loaded), bytes);

    // Every shorter body fails and leaves the vehicle as it was.
    for (size_t size = 0; size < bytes.size(); ++size) {
        // From 8 bytes on the health word is there in full, yet the health must stay at 300. Load
        // may therefore store nothing before it has read the whole body.
        CVehicleTank fresh(1, {}, 0.0f);
        CBaseMemoryStreamIn part(bytes.data(), uint32_t(size), false, false);
        EXPECT_FALSE(fresh.Load(part, CVehicle::VERSION)) << size;
        EXPECT_EQ(fresh.GetHealth(), 300);
        EXPECT_TRUE(fresh.GetAttackers().empty());
    }
    // A count the body cannot hold.
    std::vector<uint8_t> huge = bytes;
    // Bytes 20 to 23 are the sixth word, the attacker count. In little-endian order it becomes
    // 0x7FFFFFFF, while only 8 bytes of ids follow.
    huge[20] = 0xFF;
    huge[21] = 0xFF;
    huge[22] = 0xFF;
    huge[23] = 0x7F;
    CVehicleTank fresh(1, {}, 0.0f);
    CBaseMemoryStreamIn in2(huge.data(), uint32_t(huge.size()), false, false);
    EXPECT_FALSE(fresh.Load(in2, CVehicle::VERSION));
}

// ApplyDamage skips an id it already has, but Load takes the stored list as it is and puts it
// behind the ids already recorded.
TEST(Vehicle, LoadingAppendsEveryStoredAttacker)
{
    struct SCase {
        const char* name;
        std::vector<int32_t> before;  // recorded by hits ahead of the load
        std::vector<int32_t> stored;
        std::vector<int32_t> after;
    } cases[] = {
        {"a repeated id stays repeated", {}, {3, 3, 9}, {3, 3, 9}},
        {"ids already recorded are appended again", {9}, {3, 9}, {9, 3, 9}},
        {"none stored", {4}, {}, {4}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBaseMemoryStreamOut out;
        // The chunk is written by hand because hits cannot produce a list with a repeated id. Tag
        // and version come first since ReadChunk expects them, then the body with health 190 and
        // armour 75.
        out.WriteUInt32(CVehicle::TAG).WriteUInt16(CVehicle::VERSION);
        out.WriteUInt32(2).WriteInt32(190).WriteInt32(75).WriteUInt32(1).WriteUInt32(1);
        out.WriteUInt32(uint32_t(c.stored.size()));
        for (const int32_t id : c.stored)
            out.WriteInt32(id);
        const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());

        CVehicleTank tank(1, {}, 0.0f);
        // Each hit takes 25 health and records its id. The load then replaces the health with 190
        // but keeps the ids.
        for (const int32_t id : c.before)
            tank.ApplyDamage(100, id, 0);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(CFileObject::ReadChunk(in, tank));
        EXPECT_TRUE(in.IsEnd());
        EXPECT_EQ(tank.GetHealth(), 190);
        EXPECT_EQ(tank.GetAttackers(), c.after);
        // With ids recorded beforehand the list is longer than the stored one, so only a tank that
        // was unhurt can give the same bytes again.
        if (c.before.empty()) {
            CBaseMemoryStreamOut again;
            ASSERT_TRUE(CFileObject::WriteChunk(again, tank));
            EXPECT_EQ(std::vector<uint8_t>(again.GetBuffer(), again.GetBuffer() + again.Tell()), bytes);
        }
    }

    // The longest list a load accepts counts the attackers already recorded,
    // so that whatever is saved loads again.
    CBaseMemoryStreamOut full;
    // Only the body is written, as this stream goes straight to Load.
    full.WriteUInt32(2).WriteInt32(100).WriteInt32(75).WriteUInt32(1).WriteUInt32(1);
    full.WriteUInt32(CVehicle::kMaxStoredAttackers);
    for (uint32_t i = 0; i < CVehicle::kMaxStoredAttackers; ++i)
        full.WriteInt32(int32_t(i % 7));
    // The full list fits an empty tank exactly. With attacker 12 already recorded the total would
    // be one too many, so the load is refused and the list stays at that single entry.
    for (const bool hitBefore : {false, true}) {
        CVehicleTank tank(1, {}, 0.0f);
        if (hitBefore)
            tank.ApplyDamage(100, 12, 0);
        CBaseMemoryStreamIn in(full.GetBuffer(), full.Tell(), false, false);
        EXPECT_EQ(tank.Load(in, CVehicle::VERSION), !hitBefore);
        EXPECT_EQ(tank.GetAttackers().size(), hitBefore ? 1u : size_t(CVehicle::kMaxStoredAttackers));
    }
}
