/*
 * Checks how a world character changes under hits, wounds, gas, bleeding, fatigue, healing and
 * relations with others. Characters are built from templates through the fixture's
 * CCharacterWorld; a test then calls their methods directly and reads back points, reductions,
 * timers, flags and counters. Random outcomes come from the generator in that world: a test either
 * searches for a seed whose coming rolls suit the case or peeks at the next roll, so nothing may
 * draw from the generator between that step and the hit. Many expected numbers rest on attributes
 * of 60, where a wound is worth 0.3 x 60 = 18.
 */
#include "CharacterTestSupport.h"

#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

using C = CWorldCharacter;
using Inventory = CWorldCharacterInventory;

// GoogleTest constructs a new fixture for each test, so world and its generator start afresh
// there. Characters made in a loop within one test share them.
class WorldCharacterTest : public ::testing::Test {
protected:
    // The reference must stay valid while more characters are made: the relation test holds four
    // at once.
    C& Make(int32_t faction, int32_t value = 60, std::vector<int16_t> items = {})
    {
        return world.Make(MakeTemplate("Tester", faction, value, std::move(items)));
    }
    // Puts an item into its equipment slot.
    static void Wear(C& character, int16_t id)
    {
        // AddItem returns the backpack slot it used, or -1 on failure. The ASSERTs here leave Wear
        // alone, not the calling test, which runs on with the item unworn.
        const int32_t slot = character.GetInventory().AddItem(id, false);
        ASSERT_NE(slot, -1);
        const SItemDefinition* definition = character.GetInventory().GetItemTable().Find(id);
        ASSERT_TRUE(character.GetInventory().EquipFromBackpack(slot, Inventory::GetEquipSlotForItem(*definition)));
    }
    // A hit that may bleed, on a generator whose next rolls the test chose.
    static void BleedingHit(C& character, int32_t part, int32_t amount, uint32_t& flags)
    {
        // ApplyDamage reads flags as a request and writes the outcome back into it, so it is set
        // anew here to keep an earlier hit's report out. The amount is a by-value copy, so the
        // dealt amount does not reach the caller. Armour factor 0 leaves armour out, so the
        // bleeding roll is the first one drawn.
        flags = C::FLAG_BLEED_ON_HIT;
        character.ApplyDamage(part, amount, flags, 0.0f, C::DAMAGE_PLAIN);
    }

    CCharacterWorld world;
};

}  // namespace

TEST_F(WorldCharacterTest, ANewCharacterTakesItsTemplate)
{
    auto characterTemplate = MakeTemplate("Gunner", 0, 60, {kRifle, kRifleAmmo});
    // Agility differs from the other values so that the checks can tell the two pools apart:
    // health starts at 60, stamina at this 70.
    characterTemplate->values[C::ATTRIBUTE_AGILITY] = 70;
    characterTemplate->values[SCharacterTemplate::VALUE_LEVEL] = 3;
    const C& character = world.Make(std::move(characterTemplate));
    EXPECT_EQ(character.GetName(), "Gunner");
    EXPECT_EQ(character.GetFlags(), C::FLAG_CREATED);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 60.0f);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), 70.0f);
    EXPECT_EQ(character.GetFireMode(), 0);
    EXPECT_EQ(character.GetExperience().GetLevel(), 3);
    // The template gives only the level; the experience points that go with level 3 are filled in
    // from it.
    EXPECT_EQ(character.GetExperience().GetPoints(), 1300);
    // The rifle is worn and loaded from its box.
    EXPECT_EQ(character.GetInventory().GetEquipment(Inventory::SLOT_WEAPON).id, kRifle);
    EXPECT_EQ(character.GetInventory().GetEquipment(Inventory::SLOT_AMMUNITION).count, 10);
}

TEST_F(WorldCharacterTest, AHitWithoutArmourTakesItsAmount)
{
    C& character = Make(1);
    // Copied after Make, so the comparison at the end covers the hit alone. If the hit drew even
    // one roll, the two generators would give different next numbers.
    const CBaseRandom before = world.random;
    int32_t amount = 20;
    uint32_t flags = 0;
    character.ApplyDamage(1, amount, flags, 0.0f, C::DAMAGE_PLAIN);
    EXPECT_EQ(amount, 20);
    EXPECT_EQ(flags, 0u);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 40.0f);
    EXPECT_EQ(character.GetStatistics().GetCounter(CWorldCharacterStatistics::COUNTER_DAMAGE_TAKEN), 20);
    // No armour, no bleeding request: no roll.
    EXPECT_EQ(CBaseRandom(before).NextUInt32(), world.random.NextUInt32());
}

TEST_F(WorldCharacterTest, AHitBleedsWhenTheRollIsBelowAmountPlusMissingHealth)
{
    // Strength 60 at 40 health misses 33 %: a 20-point hit bleeds below 53.
    for (const bool expectBleeding : {true, false}) {
        // The seed is set before Make, so the test also relies on making a character without
        // drawing a roll. PeekPercent cannot advance the generator it is given as const.
        world.random.Seed(FindSeed([&](const CBaseRandom& r) { return (PeekPercent(r) < 53) == expectBleeding; }));
        C& character = Make(1);
        // Missing health is (60 - 40) / 60 = 33 %, and 20 + 33 gives the limit of 53. It is taken
        // before the hit lands.
        character.SetPoints(C::POINTS_HEALTH, 40.0f);
        uint32_t flags = 0;
        BleedingHit(character, 1, 20, flags);
        // 20 / 10 would be 2, but this hit is expected to bleed for 3 per tick.
        EXPECT_EQ(character.GetBleeding(), expectBleeding ? 3 : 0);
        EXPECT_EQ(character.HasFlag(C::FLAG_BLEEDING), expectBleeding);
        // The outcome appears twice: as a lasting flag on the character and in the flags handed
        // back to the caller.
        EXPECT_EQ(flags & C::FLAG_BLEEDING, expectBleeding ? C::FLAG_BLEEDING : 0u);
        EXPECT_EQ(character.GetStatistics().GetCounter(CWorldCharacterStatistics::COUNTER_BLEEDINGS),
                  expectBleeding ? 1 : 0);
        EXPECT_FLOAT_EQ(character.GetTimer(C::TIMER_BLEEDING), expectBleeding ? 15.0f : 0.0f);
        EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 20.0f);
    }
}

// Bleeding does not stack. When a hit on a bleeding character wins its roll again, the rate stays
// and a wound is dealt instead, to an attribute chosen by the body part.
TEST_F(WorldCharacterTest, ASecondBleedingHitWoundsInstead)
{
    struct SCase {
        int32_t part;
        int32_t wounded;  // attribute, ATTRIBUTE_NONE for none
    };
    // Part 4 is the odd one: the wound is counted and flagged, yet no attribute suffers and the
    // health maximum stays whole.
    const SCase cases[] = {
        {0, C::ATTRIBUTE_WISDOM}, {1, C::ATTRIBUTE_DEXTERITY}, {2, C::ATTRIBUTE_AGILITY},
        {3, C::ATTRIBUTE_AGILITY}, {4, C::ATTRIBUTE_NONE},
    };
    for (const SCase& c : cases) {
        // Both rolls low enough to bleed.
        world.random.Seed(
            FindSeed([](const CBaseRandom& r) { return PeekPercent(r) < 30 && PeekPercent(r, 1) < 30; }));
        C& character = Make(1);
        uint32_t flags = 0;
        BleedingHit(character, c.part, 40, flags);  // bleeds: 40 / 10 = 4 per tick
        ASSERT_EQ(character.GetBleeding(), 4) << c.part;
        BleedingHit(character, c.part, 1, flags);
        EXPECT_EQ(character.GetBleeding(), 4) << c.part;
        EXPECT_EQ(character.GetStatistics().GetCounter(CWorldCharacterStatistics::COUNTER_WOUNDS), 1) << c.part;
        EXPECT_TRUE(character.HasFlag(C::FLAG_WOUNDED)) << c.part;
        EXPECT_NE(flags & C::FLAG_WOUNDED, 0u) << c.part;
        for (int32_t attribute = 0; attribute < 5; ++attribute)
            EXPECT_EQ(character.GetWound(attribute), attribute == c.wounded ? 18 : 0) << c.part;
        // A wound takes 0.3 x Strength off the health maximum.
        EXPECT_FLOAT_EQ(character.GetReduction(C::POINTS_HEALTH), c.wounded == C::ATTRIBUTE_NONE ? 0.0f : 18.0f);
    }
}

// The absorbed part is the rating times the factor, less any shortfall from wear, and is held to
// one point below the hit. Factor 100 would absorb 10 x 100 = 1000, so it is cut to 19 and 1 point
// passes.
TEST_F(WorldCharacterTest, ArmourAbsorbsButNeverTheWholeHit)
{
    struct SCase {
        const char* rule;
        std::vector<int16_t> worn;
        int32_t part;
        float factor;
        int32_t amount;
        int32_t dealt;
        // Wear does not grow with the factor: the cap loses 10 at factor 1 and at factor 100. With
        // factor 0, or a hit elsewhere, it loses nothing.
        int16_t condition;  // of each covering piece afterwards
    };
    // In the last case the 9.67 is cut to 9 before it is subtracted, which gives 20 - 9 = 11
    // dealt.
    const SCase cases[] = {
        // Cap 10 on the head, new (condition 100 beats every roll).
        {"cap on the head", {kCap}, 0, 1.0f, 20, 10, 90},
        {"at least one point passes", {kCap}, 0, 100.0f, 20, 1, 90},
        {"armour factor 0 means no armour", {kCap}, 0, 0.0f, 20, 20, 100},
        {"the cap does not cover the torso", {kCap}, 1, 1.0f, 20, 20, 100},
        // Everything, divided by 3: (10 + 5 + 8 + 6) / 3 = 9.67; each piece
        // loses 20 / 6 = 3.
        {"part 5 counts all pieces by a third", {kCap, kShirt, kTrousers, kBoots}, 5, 1.0f, 20, 11, 97},
    };
    for (const SCase& c : cases) {
        // A new character for each case, since both the health and the condition of the pieces are
        // used up by the hit.
        C& character = Make(1, 60);
        for (const int16_t id : c.worn)
            Wear(character, id);
        // A copy, because ApplyDamage overwrites its argument with the dealt amount.
        int32_t amount = c.amount;
        uint32_t flags = 0;
        character.ApplyDamage(c.part, amount, flags, c.factor, C::DAMAGE_PLAIN);
        EXPECT_EQ(amount, c.dealt) << c.rule;
        EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), float(60 - c.dealt)) << c.rule;
        for (int32_t slot = Inventory::SLOT_CAP; slot <= Inventory::SLOT_LEGS; ++slot) {
            const CItemStack& piece = character.GetInventory().GetEquipment(slot);
            if (!piece.IsEmpty()) {
                EXPECT_EQ(piece.condition, c.condition) << c.rule << " slot " << slot;
            }
        }
    }
}

TEST_F(WorldCharacterTest, WornArmourShieldsLessThanItsRating)
{
    // A cap at condition 1: each roll of 2-100 is a shortfall of roll - 1.
    C& character = Make(1);
    Wear(character, kCap);
    // GetSlot gives a pointer into the live inventory, so this changes the worn cap itself.
    character.GetInventory().GetSlot(Inventory::SLOT_CAP, 0)->condition = 1;
    // Has to come after Wear and right before the hit, as it foretells the very next roll. With a
    // roll of 6 the shortfall is 5, the cap absorbs 10 - 5 = 5 and 15 points pass; from 11 up it
    // absorbs nothing.
    const int32_t roll = 1 + PeekPercent(world.random);
    const int32_t shortfall = roll > 1 ? roll - 1 : 0;
    // The 19 repeats the rule that at least one point of a 20-point hit passes armour.
    const int32_t expected = 20 - std::min(std::max(10 - shortfall, 0), 19);
    int32_t amount = 20;
    uint32_t flags = 0;
    character.ApplyDamage(0, amount, flags, 1.0f, C::DAMAGE_PLAIN);
    EXPECT_EQ(amount, expected);
    // The same hit takes 10 off a new cap; here the condition stops at 0 instead of going
    // negative.
    EXPECT_EQ(character.GetInventory().GetEquipment(Inventory::SLOT_CAP).condition, 0);
}

TEST_F(WorldCharacterTest, GasPassesNoGasMask)
{
    C& masked = Make(1);
    Wear(masked, kGasMask);
    int32_t amount = 5;
    uint32_t flags = 0;
    masked.ApplyDamage(0, amount, flags, 0.0f, C::DAMAGE_GAS);
    // The one-point minimum of armour does not hold for gas: the mask stops the hit entirely.
    EXPECT_EQ(amount, 0);
    EXPECT_FLOAT_EQ(masked.GetPoints(C::POINTS_HEALTH), 60.0f);

    C& bare = Make(1);
    // Wearing some other item is no protection; the item has to be the gas mask.
    Wear(bare, kSunglasses);
    // Must be set again, as the masked hit wrote 0 into it.
    amount = 5;
    bare.ApplyDamage(0, amount, flags, 0.0f, C::DAMAGE_GAS);
    EXPECT_EQ(amount, 5);
    EXPECT_FLOAT_EQ(bare.GetPoints(C::POINTS_HEALTH), 55.0f);
}

TEST_F(WorldCharacterTest, RunningOutOfHealthWoundsStrengthWithoutAReport)
{
    C& character = Make(1);
    int32_t amount = 70;
    uint32_t flags = 0;
    character.ApplyDamage(1, amount, flags, 0.0f, C::DAMAGE_PLAIN);
    // Part 1 wounds dexterity when a second bleeding is due, but a hit that uses up the health
    // wounds strength whatever part it struck.
    EXPECT_EQ(character.GetWound(C::ATTRIBUTE_STRENGTH), 18);
    EXPECT_EQ(character.GetStatistics().GetCounter(CWorldCharacterStatistics::COUNTER_WOUNDS), 1);
    EXPECT_EQ(flags, uint32_t(C::FLAG_WOUNDED));
    // Health is not held at 0: 60 - 70 stays at -10.
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), -10.0f);
}

TEST_F(WorldCharacterTest, WoundsLowerTheMaximaOnceEach)
{
    C& character = Make(1);
    character.Wound(C::ATTRIBUTE_AGILITY);
    EXPECT_EQ(character.GetWound(C::ATTRIBUTE_AGILITY), 18);
    EXPECT_FLOAT_EQ(character.GetReduction(C::POINTS_HEALTH), 18.0f);
    EXPECT_FLOAT_EQ(character.GetReduction(C::POINTS_STAMINA), 18.0f);
    // A wound lowers the points along with the maximum: 60 - 18 = 42.
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 42.0f);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), 42.0f);
    EXPECT_EQ(character.GetEffectiveAttribute(C::ATTRIBUTE_AGILITY), 42);
    // Wounded: no stamina at all.
    EXPECT_EQ(character.GetCurrentMaximum(C::POINTS_STAMINA), 0);
    EXPECT_EQ(character.GetCurrentMaximum(C::POINTS_HEALTH), 42);

    character.Wound(C::ATTRIBUTE_AGILITY);  // already wounded there
    EXPECT_FLOAT_EQ(character.GetReduction(C::POINTS_HEALTH), 18.0f);
    for (const int32_t attribute : {C::ATTRIBUTE_DEXTERITY, C::ATTRIBUTE_WISDOM, C::ATTRIBUTE_PERCEPTION})
        character.Wound(attribute);
    // The health wound stops at 0.9 x Strength.
    EXPECT_FLOAT_EQ(character.GetReduction(C::POINTS_HEALTH), 54.0f);
    EXPECT_EQ(character.GetCurrentMaximum(C::POINTS_HEALTH), 6);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 6.0f);

    // Clears the attribute wounds and the stamina reduction, but not the health reduction, which
    // has to be won back through RecoverMaximum.
    character.HealWounds();
    EXPECT_FALSE(character.HasFlag(C::FLAG_WOUNDED));
    EXPECT_EQ(character.GetWound(C::ATTRIBUTE_AGILITY), 0);
    EXPECT_FLOAT_EQ(character.GetReduction(C::POINTS_STAMINA), 0.0f);
    EXPECT_FLOAT_EQ(character.GetReduction(C::POINTS_HEALTH), 54.0f);  // heals on the map

    // Points rise by as much as the reduction falls: 54 - 10 = 44 and 6 + 10 = 16.
    character.RecoverMaximum(C::POINTS_HEALTH, 10.0f);
    EXPECT_FLOAT_EQ(character.GetReduction(C::POINTS_HEALTH), 44.0f);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 16.0f);
    // Only the 44 still missing is given back, not 100, so health ends at 16 + 44 = 60.
    character.RecoverMaximum(C::POINTS_HEALTH, 100.0f);
    EXPECT_FLOAT_EQ(character.GetReduction(C::POINTS_HEALTH), 0.0f);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 60.0f);
}

// A lasting injury lowers the maxima as a wound does and brings the points
// down to them at once, stamina too, which the wound leaves at 0 maximum.
TEST_F(WorldCharacterTest, ALastingInjuryBringsThePointsDownToTheNewMaximaOnce)
{
    const struct {
        const char* label;
        int32_t kind;
        float health;
        float stamina;
        float healthAfter;
        float staminaAfter;
        // Also decides whether the wounded flag is expected: 0 marks the kinds that must be
        // ignored.
        float healthReduction;
    } cases[] = {
        // Agility: health 60 down to 42, stamina 60 to the wounded 0.
        {"agility, full points", C::ATTRIBUTE_AGILITY, 60.0f, 60.0f, 42.0f, 0.0f, 18.0f},
        // A fraction above the maximum that rounds to it comes down too.
        {"wisdom, a fraction above", C::ATTRIBUTE_WISDOM, 42.4f, 37.5f, 42.0f, 0.0f, 18.0f},
        // Points already below the maxima stay.
        {"dexterity, below", C::ATTRIBUTE_DEXTERITY, 25.5f, 0.0f, 25.5f, 0.0f, 18.0f},
        // No such kind: nothing changes.
        {"kind 5", 5, 60.0f, 55.0f, 60.0f, 55.0f, 0.0f},
        {"kind -1", -1, 60.0f, 55.0f, 60.0f, 55.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        C& character = Make(1);
        // Set before the injury, since the injury is what pulls the points down to the new maxima.
        character.SetPoints(C::POINTS_HEALTH, c.health);
        character.SetPoints(C::POINTS_STAMINA, c.stamina);
        character.AddLastingInjury(c.kind);
        EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), c.healthAfter);
        EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), c.staminaAfter);
        EXPECT_FLOAT_EQ(character.GetReduction(C::POINTS_HEALTH), c.healthReduction);
        EXPECT_EQ(character.HasFlag(C::FLAG_WOUNDED), c.healthReduction > 0.0f);
        // Holds for the ignored kinds too. The rounded value is compared because the maximum is a
        // whole number; 42.4 would pass here, so the exact check above is the one that catches it.
        EXPECT_LE(character.GetPointsRounded(C::POINTS_HEALTH), character.GetCurrentMaximum(C::POINTS_HEALTH));
        EXPECT_LE(character.GetPointsRounded(C::POINTS_STAMINA), character.GetCurrentMaximum(C::POINTS_STAMINA));

        // The same injury again changes nothing.
        character.AddLastingInjury(c.kind);
        EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), c.healthAfter);
        EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), c.staminaAfter);
        EXPECT_FLOAT_EQ(character.GetReduction(C::POINTS_HEALTH), c.healthReduction);
        // Agility also cuts the stamina maximum. A second injury that counted again would show 36
        // here.
        if (c.kind == C::ATTRIBUTE_AGILITY) {
            EXPECT_FLOAT_EQ(character.GetReduction(C::POINTS_STAMINA), 18.0f);
        }
    }
}

TEST_F(WorldCharacterTest, HealingStopsAtTheWoundedMaximum)
{
    C& character = Make(1);
    character.Wound(C::ATTRIBUTE_WISDOM);  // maximum 42
    character.SetPoints(C::POINTS_HEALTH, -5.0f);
    // SetFlags replaces the whole set, so the current flags are merged in to keep the wounded one.
    character.SetFlags(character.GetFlags() | C::FLAG_DYING);
    character.Heal(10);
    // Healing counts from 0 when health is negative: -5 healed by 10 gives 10, not 5.
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 10.0f);
    EXPECT_FALSE(character.HasFlag(C::FLAG_DYING));
    // 10 + 100 is cut to the wounded maximum, 60 - 18 = 42.
    character.Heal(100);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 42.0f);
}

TEST_F(WorldCharacterTest, RunningOutOfHealthDependsOnFactionAndKind)
{
    struct SCase {
        const char* rule;
        int32_t faction;
        int32_t gender;
        uint32_t extraFlags;
        // The negative values are markers, compared exactly below and never used as a time.
        float dyingFor;  // seconds the character stays dying; -1: dead at once, -2: never changes
        uint32_t after;  // the flags that follow, dying and dead bits only
    };
    const SCase cases[] = {
        {"a mercenary lies dying 60 s", 0, 0, 0, 60.0f, C::FLAG_DEAD},
        {"militia lies dying 30 s", 1, 0, 0, 30.0f, C::FLAG_DEAD},
        {"kept alive stays dying", 1, 0, C::FLAG_KEPT_ALIVE, 30.0f, C::FLAG_DYING},
        {"a soldier dies at once", 2, 0, 0, -1.0f, C::FLAG_DEAD},
        {"a civilian gets up after 60 s", 5, 0, 0, 60.0f, 0},
        {"a creature is never marked", 2, 2, 0, -2.0f, 0},
    };
    for (const SCase& c : cases) {
        auto characterTemplate = MakeTemplate("Down", c.faction);
        characterTemplate->gender = c.gender;
        C& character = world.Make(std::move(characterTemplate));
        // Dealt before health is set to 0, so that the civilian case can show the wound vanishing
        // on recovery.
        character.Wound(C::ATTRIBUTE_DEXTERITY);
        character.SetPoints(C::POINTS_HEALTH, 0.0f);
        character.SetFlags(character.GetFlags() | c.extraFlags);
        const uint32_t mask = C::FLAG_DYING | C::FLAG_DEAD;

        // This tick only starts the dying; its 0.5 s does not count. Otherwise 0.5 + 59.9 s would
        // pass the mercenary's 60 s before the next check, which still expects him dying.
        character.Update(0.5f, 0, false);
        EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), 0.0f) << c.rule;
        if (c.dyingFor == -1.0f) {
            EXPECT_EQ(character.GetFlags() & mask, c.after) << c.rule;
            continue;
        }
        if (c.dyingFor == -2.0f) {
            // Longer than the longest dying time in the table, so a late change would show.
            character.Update(100.0f, 0, false);
            EXPECT_EQ(character.GetFlags() & mask, 0u) << c.rule;
            continue;
        }
        EXPECT_EQ(character.GetFlags() & mask, uint32_t(C::FLAG_DYING)) << c.rule;
        character.Update(c.dyingFor - 0.1f, 0, false);
        EXPECT_EQ(character.GetFlags() & mask, uint32_t(C::FLAG_DYING)) << c.rule;
        character.Update(0.2f, 0, false);
        EXPECT_EQ(character.GetFlags() & mask, c.after) << c.rule;
        // Getting up restores a single health point and heals the wounds, which happens only in
        // the civilian case.
        if (c.faction == 5) {
            EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 1.0f) << c.rule;
            EXPECT_FALSE(character.HasFlag(C::FLAG_WOUNDED)) << c.rule;
            EXPECT_EQ(character.GetWound(C::ATTRIBUTE_DEXTERITY), 0) << c.rule;
        }
    }
}

TEST_F(WorldCharacterTest, StaminaDrainsWhileActiveAndReturnsAtRest)
{
    struct SCase {
        const char* rule;
        // -1 stands for no trait. The runner loses 0.75 of the plain 2 points a second, the
        // overweight 1.25 of it.
        int32_t trait;
        float drained;  // over one second of activity
    };
    const SCase cases[] = {
        {"plain", -1, 2.0f},
        {"runner", TRAIT_RUNNER, 1.5f},
        {"overweight", TRAIT_OVERWEIGHT, 2.5f},
    };
    for (const SCase& c : cases) {
        auto characterTemplate = MakeTemplate("Runner", 0);
        if (c.trait != -1)
            characterTemplate->traits.push_back(c.trait);
        C& character = world.Make(std::move(characterTemplate));
        // The second argument decides between effort and rest: 1 drains, while 23, 26 and 30 below
        // let stamina return.
        character.Update(1.0f, 1, false);
        EXPECT_NEAR(character.GetPoints(C::POINTS_STAMINA), 60.0f - c.drained, 1e-4f) << c.rule;
        EXPECT_FLOAT_EQ(character.GetTimer(C::TIMER_STAMINA_DELAY), 3.0f) << c.rule;
    }

    C& character = Make(0);
    character.SetPoints(C::POINTS_STAMINA, 50.0f);
    character.Update(1.0f, 1, true);  // no drain, but the delay starts
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), 50.0f);
    // The delay of 3 s loses 2 x 1 s and stands at 1 s.
    character.Update(1.0f, 23, false);  // resting: the delay runs twice as fast
    EXPECT_FLOAT_EQ(character.GetTimer(C::TIMER_STAMINA_DELAY), 1.0f);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), 50.0f);
    // The delay was still running when this tick began, so it brings no stamina.
    character.Update(0.5f, 26, false);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), 50.0f);
    // With the delay over, rest returns 5 points a second.
    character.Update(1.0f, 30, false);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), 55.0f);
    // Ten seconds would bring 50 points; the gain stops at the maximum of 60.
    character.Update(10.0f, 30, false);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), 60.0f);

    // Other factions are always fresh.
    C& soldier = Make(2);
    soldier.SetPoints(C::POINTS_STAMINA, 1.0f);
    // Even an active tick refills this soldier from 1 to 60 at once.
    soldier.Update(1.0f, 1, false);
    EXPECT_FLOAT_EQ(soldier.GetPoints(C::POINTS_STAMINA), 60.0f);
}

TEST_F(WorldCharacterTest, ALoadBeyondTheCarryingCapacityOverloads)
{
    // Strength 1 carries 600; a rifle weighs 3500: 2900 over.
    auto characterTemplate = MakeTemplate("Mule", 0, 60, {kRifle});
    characterTemplate->values[C::ATTRIBUTE_STRENGTH] = 1;
    characterTemplate->values[C::ATTRIBUTE_AGILITY] = 100000;
    C& character = world.Make(std::move(characterTemplate));
    ASSERT_EQ(character.GetInventory().GetTotalWeight(), 3500);
    character.Update(0.001f, 1, false);
    EXPECT_TRUE(character.HasFlag(C::FLAG_OVERLOADED));
    // The drain grows with the excess: 2901 is 1 + 2900, and 2901 x 0.002 x 2 = 11.6 points go in
    // one millisecond, where a plain load costs 0.002. Floats near 100000 lie about 0.008 apart,
    // hence the wide tolerance.
    EXPECT_NEAR(character.GetPoints(C::POINTS_STAMINA), 100000.0f - 2901.0f * 0.002f * 2.0f, 0.01f);
}

TEST_F(WorldCharacterTest, GasChokesAndHurtsEveryHalfSecond)
{
    // Ticks of 1/8 s in thick gas: the damage interval of 0.5 s must drop
    // below 0, so a hit comes every fifth tick; the accumulation grows by one
    // tick net and chokes above 2.5 s.
    C& character = Make(2);
    // Exposure is renewed before each tick, which keeps the character in the gas. 0.125 is exact
    // in binary, so the timers hit 0 and 2.5 exactly and the strict comparisons come out as
    // counted.
    const auto tick = [&character](int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            character.SetTimer(C::TIMER_GAS_EXPOSURE, 3.0f);
            character.Update(0.125f, 0, false);
        }
    };
    tick(1);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 59.0f);
    EXPECT_FLOAT_EQ(character.GetTimer(C::TIMER_GAS_DAMAGE), 0.5f);
    // Hits fall on ticks 1, 6, 11 and 16, so 60 - 4 = 56. The accumulation is 20 x 0.125 = 2.5,
    // not yet above the limit.
    tick(19);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 56.0f);
    EXPECT_FALSE(character.IsChoking());
    // Tick 21 brings the fifth hit and lifts the accumulation to 2.625, which starts the choking.
    tick(1);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 55.0f);
    EXPECT_TRUE(character.IsChoking());
    EXPECT_TRUE(character.HasFlag(C::FLAG_CHOKING));

    // Out of the gas the accumulation starts over; choking wears off.
    character.Update(4.0f, 0, false);
    // Four seconds outlast the 3 s of exposure set by the last tick.
    EXPECT_FLOAT_EQ(character.GetTimer(C::TIMER_GAS_ACCUMULATION), 0.0f);
    EXPECT_FALSE(character.HasFlag(C::FLAG_CHOKING));

    C& masked = Make(2);
    Wear(masked, kGasMask);
    masked.SetTimer(C::TIMER_GAS_EXPOSURE, 3.0f);
    // One tick is enough, because without a mask the first tick in gas already hurts.
    masked.Update(0.1f, 0, false);
    EXPECT_FLOAT_EQ(masked.GetPoints(C::POINTS_HEALTH), 60.0f);
}

TEST_F(WorldCharacterTest, BleedingHurtsEveryFifteenSeconds)
{
    // A 30-point hit at full health bleeds below 30 + 0.
    world.random.Seed(FindSeed([](const CBaseRandom& r) { return PeekPercent(r) < 30; }));
    C& character = Make(2);
    uint32_t flags = 0;
    BleedingHit(character, 1, 30, flags);
    ASSERT_EQ(character.GetBleeding(), 3);
    character.Update(14.9f, 0, false);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 30.0f);
    character.Update(0.2f, 0, false);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_HEALTH), 27.0f);
    // The timer restarts at a full 15 s; the 0.1 s by which the tick overran is not carried over.
    EXPECT_FLOAT_EQ(character.GetTimer(C::TIMER_BLEEDING), 15.0f);
}

// Each strategic step wins back 1/28.8 of the health maximum and adds 1 point of health on top.
// Passing true tires the character by 0.06 of the stamina maximum; false gives back 0.3.
TEST_F(WorldCharacterTest, TheStrategicStepHealsAndTiresSlowly)
{
    C& character = Make(0);
    character.Wound(C::ATTRIBUTE_WISDOM);  // health wound 18, health 42
    character.SetPoints(C::POINTS_HEALTH, 20.0f);
    character.UpdateStrategic(true);
    EXPECT_NEAR(character.GetReduction(C::POINTS_HEALTH), 18.0f - 1.0f / 28.8f, 1e-5f);
    EXPECT_NEAR(character.GetPoints(C::POINTS_HEALTH), 20.0f + 1.0f / 28.8f + 1.0f, 1e-5f);
    // Just the 0.06 of this step: the wisdom wound lowers the health maximum but, unlike one to
    // agility, adds no stamina reduction.
    EXPECT_NEAR(character.GetReduction(C::POINTS_STAMINA), 0.06f, 1e-6f);
    // Wounded: stamina is left alone.
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), 60.0f);

    // Also resets the stamina reduction, so the 20 steps below count from 0 and reach 20 x 0.06 =
    // 1.2, not 1.26.
    character.HealWounds();
    for (int32_t i = 0; i < 20; ++i)
        character.UpdateStrategic(true);
    EXPECT_NEAR(character.GetReduction(C::POINTS_STAMINA), 1.2f, 1e-4f);
    // The maximum is rounded: 60 - 1.2 = 58.8 becomes 59, and the points follow it down.
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), 59.0f);
    character.UpdateStrategic(false);
    character.UpdateStrategic(false);
    character.UpdateStrategic(false);
    // 1.2 - 3 x 0.3 = 0.3, so the maximum of 59.7 rounds to 60 again.
    EXPECT_NEAR(character.GetReduction(C::POINTS_STAMINA), 0.3f, 1e-4f);
    EXPECT_FLOAT_EQ(character.GetPoints(C::POINTS_STAMINA), 60.0f);
}

TEST_F(WorldCharacterTest, RelationEventsPostRemarksAndKeepTheCompanions)
{
    // Relations are stored by name, and the named characters are made only afterwards, so they are
    // matched when UpdateRelation is called. Index 3 is read back as dislikes entry 1, index 4 as
    // likes entry 0.
    auto likes = MakeTemplate("Gunner", 0);
    likes->relations[0] = "Hound";     // hates
    likes->relations[3] = "Civilian";  // dislikes, entry 1
    likes->relations[4] = "Medic";     // likes
    C& gunner = world.Make(std::move(likes));
    auto medicTemplate = MakeTemplate("Medic", 0);
    medicTemplate->gender = 1;
    const C& medic = world.Make(std::move(medicTemplate));
    const C& civilian = world.Make(MakeTemplate("Civilian", 5));
    auto houndTemplate = MakeTemplate("Hound", 2);
    houndTemplate->gender = 7;  // no companion list
    const C& hound = world.Make(std::move(houndTemplate));

    // Reads and empties the queue, so each check sees only the events posted since the last one.
    const auto pendingIds = [&gunner] {
        std::vector<int32_t> ids;
        for (const auto& event : gunner.GetEvents().GetPending())
            ids.push_back(event->id);
        gunner.GetEvents().Clear();
        return ids;
    };

    // State 2 puts the other into the companion list of their gender, without a remark for someone
    // liked.
    gunner.UpdateRelation(medic, 2);
    EXPECT_TRUE(pendingIds().empty());
    EXPECT_EQ(gunner.GetRelationState(C::RELATION_LIKES, 0), 2);
    EXPECT_EQ(gunner.GetCompanions(1), std::vector<std::string>({"Medic"}));
    // State 4 only posts a remark: the stored state stays 2 and the companion stays listed.
    gunner.UpdateRelation(medic, 4);
    EXPECT_EQ(pendingIds(), std::vector<int32_t>({66}));
    EXPECT_EQ(gunner.GetRelationState(C::RELATION_LIKES, 0), 2);
    EXPECT_EQ(gunner.GetCompanions(1).size(), 1u);
    // State 3 is stored and takes the medic off the list.
    gunner.UpdateRelation(medic, 3);
    EXPECT_EQ(pendingIds(), std::vector<int32_t>({65}));
    EXPECT_EQ(gunner.GetRelationState(C::RELATION_LIKES, 0), 3);
    EXPECT_TRUE(gunner.GetCompanions(1).empty());

    gunner.UpdateRelation(civilian, 1);
    EXPECT_EQ(pendingIds(), std::vector<int32_t>({67}));
    EXPECT_EQ(gunner.GetRelationState(C::RELATION_DISLIKES, 1), 1);
    gunner.UpdateRelation(civilian, 2);
    EXPECT_EQ(gunner.GetRelationState(C::RELATION_DISLIKES, 1), 2);
    EXPECT_EQ(gunner.GetCompanions(0), std::vector<std::string>({"Civilian"}));
    // Drops whatever the last civilian update posted, so that the check for the hound sees its own
    // event alone.
    gunner.GetEvents().Clear();

    gunner.UpdateRelation(hound, 2);
    EXPECT_EQ(pendingIds(), std::vector<int32_t>({68}));
    EXPECT_EQ(gunner.GetRelationState(C::RELATION_HATES, 0), 2);
    // Gender 7 has no list of its own, so the hound's state is stored but its name must not turn
    // up in these three.
    for (int32_t gender = 0; gender < 3; ++gender) {
        for (const std::string& name : gunner.GetCompanions(gender))
            EXPECT_NE(name, "Hound");
    }
}

TEST_F(WorldCharacterTest, TargetCategoryByFactionAndGender)
{
    const int32_t expected[6] = {1, 1, 0, 0, 0, 2};
    for (int32_t faction = 0; faction < 6; ++faction)
        EXPECT_EQ(Make(faction).GetTargetCategory(), expected[faction]) << faction;
    // Gender 2 outranks the faction: faction 0 would otherwise give 1.
    auto creature = MakeTemplate("Dog", 0);
    creature->gender = 2;
    EXPECT_EQ(world.Make(std::move(creature)).GetTargetCategory(), 3);
}

TEST_F(WorldCharacterTest, ACopyKeepsEverythingButThePendingEvents)
{
    C& character = Make(0, 60, {kRifle});
    character.Wound(C::ATTRIBUTE_DEXTERITY);
    // Posted before the copy is made, so an event that was carried over would show up in it. The
    // original must still hold its own.
    character.GetEvents().PostEvent(std::make_unique<CPlayerEvent>(0, 0.2f));
    const C copy(character);
    EXPECT_EQ(copy.GetName(), character.GetName());
    EXPECT_EQ(copy.GetWound(C::ATTRIBUTE_DEXTERITY), 18);
    EXPECT_EQ(copy.GetFlags(), character.GetFlags());
    EXPECT_EQ(copy.GetInventory().GetEquipment(Inventory::SLOT_WEAPON).id, kRifle);
    EXPECT_EQ(character.GetEvents().GetPending().size(), 1u);
    EXPECT_TRUE(const_cast<C&>(copy).GetEvents().GetPending().empty());
}
