/*
 * Checks the figures worked out from a character's state: the morale level, values derived from
 * attributes and skills, and the dice checks built on them. Morale is a sum of points from traits,
 * relations, companions, health and the hour, turned into a level from 0 to 4 with 2 as neutral.
 * That level scales other values, so tests of chances keep it neutral. Dice checks are compared
 * with a roll peeked from the same seed, which makes them exact and not statistical.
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

class CharacterRatingsTest : public ::testing::Test {
protected:
    // The three arguments are the traits, the items and the number used for every attribute and
    // skill. The relations name characters that need not exist yet; they count only once
    // UpdateRelation has met them.
    C& Make(std::vector<int32_t> traits = {}, std::vector<int16_t> items = {}, int32_t value = 60)
    {
        auto characterTemplate = MakeTemplate("Rated", 0, value, std::move(items));
        characterTemplate->traits = std::move(traits);
        characterTemplate->relations[2] = "Rival";  // dislikes
        characterTemplate->relations[4] = "Friend";  // likes
        return world.Make(std::move(characterTemplate));
    }
    // The name decides which relation of the rated character applies, and the gender matters to
    // the Macho and Amazon traits.
    const C& Other(const char* name, int32_t gender)
    {
        auto characterTemplate = MakeTemplate(name, 0);
        characterTemplate->gender = gender;
        return world.Make(std::move(characterTemplate));
    }

    CCharacterWorld world;
};

}  // namespace

// Either order of two factions gives the same answer, and an index outside 0 to 5 gives neutral
// instead of reading past the table.
TEST(FactionRelationTest, TheTableIsSymmetric)
{
    const int32_t expected[6][6] = {
        {0, 0, 2, 2, 2, 1}, {0, 0, 2, 2, 1, 1}, {2, 2, 0, 1, 1, 1},
        {2, 2, 1, 0, 1, 1}, {2, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 0},
    };
    for (int32_t a = 0; a < 6; ++a) {
        for (int32_t b = 0; b < 6; ++b) {
            EXPECT_EQ(GetFactionRelation(a, b), expected[a][b]) << a << " " << b;
            EXPECT_EQ(GetFactionRelation(a, b), GetFactionRelation(b, a)) << a << " " << b;
        }
    }
    EXPECT_EQ(GetFactionRelation(6, 0), RELATION_NEUTRAL);
    EXPECT_EQ(GetFactionRelation(0, -1), RELATION_NEUTRAL);
}

TEST_F(CharacterRatingsTest, MoraleAddsUpRelationsTraitsAndCondition)
{
    struct SCase {
        const char* rule;
        std::vector<int32_t> traits;
        std::vector<int16_t> items;
        int32_t level;
    };
    // Each trait that applies adds or takes 10: 0 is level 2, 10 to 30 is level 3 and 40 is level
    // 4. A repeated trait counts twice, which is how the last case reaches 40. The shirt keeps the
    // nudist trait from counting, while a cap does not matter.
    const SCase cases[] = {
        {"nothing: neutral", {}, {kShirt}, 2},
        {"short-sighted without glasses: -10 is level 1", {TRAIT_SHORT_SIGHTED}, {kShirt}, 1},
        {"short-sighted with glasses", {TRAIT_SHORT_SIGHTED}, {kSunglasses}, 2},
        {"nudist with nothing on torso, feet and legs: +10 is level 3", {TRAIT_NUDIST}, {kCap}, 3},
        {"nudist in a shirt", {TRAIT_NUDIST}, {kShirt}, 2},
        {"a loner alone", {TRAIT_LONER, TRAIT_NUDIST}, {}, 3},
        {"untouched at full health", {TRAIT_UNTOUCHED, TRAIT_LONER, TRAIT_NUDIST}, {}, 3},
        {"four traits made in code all count: 40", {TRAIT_UNTOUCHED, TRAIT_LONER, TRAIT_NUDIST, TRAIT_NUDIST}, {}, 4},
    };
    for (const SCase& c : cases) {
        const C& character = Make(c.traits, c.items);
        EXPECT_EQ(character.GetMoraleLevel(), c.level) << c.rule;
    }

    // Three traits of +10 and nothing else: 30 is still level 3; wounds and
    // bleeding take 5 each.
    C& cheerful = Make({TRAIT_UNTOUCHED, TRAIT_LONER, TRAIT_NUDIST});
    EXPECT_EQ(cheerful.GetMoraleLevel(), 3);
    // A deduction of 5 or 10 from 30 leaves 25 or 20, both well inside level 3.
    cheerful.Wound(C::ATTRIBUTE_NONE);
    EXPECT_EQ(cheerful.GetMoraleLevel(), 3);
}

TEST_F(CharacterRatingsTest, MoraleFollowsRelationsAndCompanions)
{
    C& character = Make({TRAIT_MACHO, TRAIT_AMAZON});
    const C& friendly = Other("Friend", 1);
    const C& rival = Other("Rival", 0);
    EXPECT_EQ(character.GetMoraleLevel(), 2);
    // Relation and companion together make 20, which is level 3.
    character.UpdateRelation(friendly, 2);  // likes, state 2: +10; a gender-1 companion: Macho +10
    EXPECT_EQ(character.GetMoraleLevel(), 3);
    // The rival takes both 10s back, 20 - 10 - 10 = 0, so the level returns to neutral.
    character.UpdateRelation(rival, 2);  // dislikes, state 2: -10; a gender-0 companion: Amazon -10
    EXPECT_EQ(character.GetMoraleLevel(), 2);
    character.UpdateRelation(friendly, 3);  // likes, state 3: -5; Macho no more
    EXPECT_EQ(character.GetMoraleLevel(), 1);  // -5 - 10 - 10 = -25

    // A sum of exactly -10 is level 1, of exactly 10 level 3.
    C& nightOwl = Make({TRAIT_NIGHT_OPS});
    C& nightBlind = Make({TRAIT_NIGHTBLIND});
    // The night runs across midnight: 23, 0 and 5 belong to it, and 6 does not.
    for (const uint32_t hour : {23u, 0u, 5u}) {
        // The clock counts seconds. Starting three whole days in shows that only the time of day
        // matters.
        world.clock = 86400 * 3 + hour * 3600;
        EXPECT_EQ(nightOwl.GetMoraleLevel(), 3) << hour;
        EXPECT_EQ(nightBlind.GetMoraleLevel(), 1) << hour;
    }
    world.clock = 86400 * 3 + 6 * 3600;
    EXPECT_EQ(nightOwl.GetMoraleLevel(), 2);
}

// Health counts as low below 0.3 of 60, that is 18. At 17.9 the one trait gives 10 and the other
// takes 10, and at exactly 18.0 the effect is gone.
TEST_F(CharacterRatingsTest, LowHealthChangesTheBraveAndTheWeak)
{
    C& brave = Make({TRAIT_DEATH_WISH});
    C& weak = Make({TRAIT_WIMP});
    for (C* character : {&brave, &weak})
        character->SetPoints(C::POINTS_HEALTH, 17.9f);  // below 0.3 x 60
    EXPECT_EQ(brave.GetMoraleLevel(), 3);
    EXPECT_EQ(weak.GetMoraleLevel(), 1);
    weak.SetPoints(C::POINTS_HEALTH, 18.0f);
    EXPECT_EQ(weak.GetMoraleLevel(), 2);
}

// The part added or taken is a whole number: a tenth of 55 is cut to 5, giving 50 and 60, and a
// fifth is 11, giving 44 and 66.
TEST_F(CharacterRatingsTest, TheMoraleModifierScalesByLevel)
{
    struct SCase {
        std::vector<int32_t> traits;
        int32_t level;
        int32_t value;
    };
    // From 55: minus a fifth, minus a tenth, unchanged, plus a tenth, plus a fifth.
    const SCase cases[] = {
        {{TRAIT_SHORT_SIGHTED, TRAIT_SHORT_SIGHTED, TRAIT_SHORT_SIGHTED, TRAIT_WIMP}, 0, 44},
        {{TRAIT_SHORT_SIGHTED}, 1, 50},
        {{}, 2, 55},
        {{TRAIT_LONER}, 3, 60},
        {{TRAIT_LONER, TRAIT_NUDIST, TRAIT_UNTOUCHED, TRAIT_UNTOUCHED}, 4, 66},
    };
    for (const SCase& c : cases) {
        C& character = Make(c.traits);
        // The Wimp trait counts only at low health. With it the sum is -30 - 10 = -40, which is
        // level 0; without it the character would stay at -30.
        if (c.level == 0)
            character.SetPoints(C::POINTS_HEALTH, 1.0f);
        ASSERT_EQ(character.GetMoraleLevel(), c.level);
        int32_t value = 55;
        character.ApplyMoraleModifier(value);
        EXPECT_EQ(value, c.value) << c.level;
    }
}

TEST_F(CharacterRatingsTest, DerivedValuesFromTheEffectiveAttributes)
{
    auto characterTemplate = MakeTemplate("Derived", 0, 50, {kSniper, kShirt});
    characterTemplate->values[C::ATTRIBUTE_PERCEPTION] = 40;
    characterTemplate->values[C::ATTRIBUTE_DEXTERITY] = 70;
    // The skills follow the five attributes in the template's values, hence the 5 in the index.
    characterTemplate->values[5 + C::SKILL_MARKSMANSHIP] = 81;
    characterTemplate->traits = {6, 7};  // sniper adept and expert
    C& character = world.Make(std::move(characterTemplate));
    struct SCase {
        int32_t kind;
        float value;
    };
    // Kind 2 is 20 + 0.9 x 40 = 56. Kind 8 starts from perception 40 and is raised by both sniper
    // traits to 52.8. Kind 9 halves 151 as a whole number, so it is 0.75 and not 0.755. A kind
    // outside the range gives 0.
    const SCase cases[] = {
        {0, 50.0f + 140.0f},
        {1, 50.0f + 140.0f},
        {2, 20.0f + 36.0f},
        {3, 0.5f},
        {4, 0.85f},
        {5, 30000.0f},
        {6, 100.0f},
        {7, std::sqrt(9200.0f)},
        {8, 40.0f * 1.1f * 1.2f},
        {9, 0.75f},   // (81 + 70) / 2 = 75
        {10, 0.5f},
        {16, 0.0f},
        {19, 0.0f},
        {-1, 0.0f},
    };
    for (const SCase& c : cases)
        EXPECT_NEAR(character.GetDerivedValue(c.kind, 0.0f), c.value, 1e-3f) << c.kind;

    // Wounds lower the effective attributes.
    character.Wound(C::ATTRIBUTE_PERCEPTION);  // 40 - 12
    // The wound takes three tenths of 40, so 28 is left and the value falls from 56 to 45.2.
    EXPECT_NEAR(character.GetDerivedValue(2, 0.0f), 20.0f + 28.0f * 0.9f, 1e-4f);

    C& unarmed = Make();
    EXPECT_EQ(unarmed.GetDerivedValue(8, 0.0f), 0.0f);
    C& medic = Make({}, {kMedikit});
    // For this kind the second argument is an item id passed as a float. The fraction is dropped,
    // so the medikit the character carries is still recognised.
    EXPECT_EQ(medic.GetDerivedValue(16, float(kMedikit) + 0.5f), 100.0f);
}

TEST_F(CharacterRatingsTest, ToolChancesNeedTheRightItemAndSkill)
{
    struct SCase {
        const char* rule;
        int16_t item;
        int32_t value;  // every attribute and skill
        int32_t kind;
        float difficulty;
        int32_t chance;
    };
    // With the fitting item the chance is the skill part plus 50 less the difficulty, so a lock
    // pick at 40 gives 40 + 50 - 30 = 60. Treatment adds 30 more: 30 + 30 + 50 - 80 = 30. Defusing
    // is worth nothing below 50, so 90 - 41 = 49 becomes 0. Results stay between 0 and 100.
    const SCase cases[] = {
        // (60 + 50) / 2 + 30 - 20 + 50 = 115, clamped.
        {"treatment clamps to 100", kMedikit, 0, 11, 20.0f, 100},
        {"treatment", kMedikit, 30, 11, 80.0f, 30},
        {"medikit below its requirement", kMedikit, 19, 11, 0.0f, 0},
        {"defuse at 49 is nothing", kDefuseKit, 40, 13, 41.0f, 0},
        {"defuse at 50", kDefuseKit, 40, 13, 40.0f, 50},
        {"lock pick", kLockPick, 40, 14, 30.0f, 60},
        {"crowbar uses Strength", kCrowbar, 40, 15, 0.0f, 90},
        {"a crowbar picks no lock", kCrowbar, 40, 14, 0.0f, 50},
        {"tool", kToolKit, 40, 12, 100.0f, 0},
        {"tool, easy", kToolKit, 40, 12, -30.0f, 100},
        {"mine", kMine, 20, 17, 0.0f, 70},
        {"explosive", kExplosive, 20, 18, 10.0f, 60},
        {"tool below its requirement", kBlueprint, 89, 12, 0.0f, 0},
        {"another item in hand gives 50 less difficulty", kMedikit, 60, 12, 10.0f, 40},
        {"no item in hand", 0, 60, 11, 0.0f, 0},
    };
    for (const SCase& c : cases) {
        auto characterTemplate = MakeTemplate("Handy", 0, c.value, c.item != 0 ? std::vector<int16_t>{c.item}
                                                                                : std::vector<int16_t>{});
        // Skill and attribute differ only here, to show that treatment uses their average, 55.
        if (c.item == kMedikit && c.value == 0) {
            characterTemplate->values[5 + C::SKILL_MEDICAL] = 60;
            characterTemplate->values[C::ATTRIBUTE_WISDOM] = 50;
        }
        const C& character = world.Make(std::move(characterTemplate));
        // Any other morale would scale the attributes and shift the expected chances.
        ASSERT_EQ(character.GetMoraleLevel(), 2) << c.rule;
        EXPECT_EQ(character.GetDerivedValue(c.kind, c.difficulty), float(c.chance)) << c.rule;
    }
}

TEST_F(CharacterRatingsTest, SkillChecksRollOnceAgainstTheirChance)
{
    C& medic = Make({}, {kMedikit}, 30);  // treatment chance 30 + 30 + 50 - difficulty
    // The marksmanship fraction 0.3 is formed in single precision: 30 % may
    // come back as 29 %.
    const int32_t marksmanship = int32_t(100.0f * medic.GetDerivedValue(9, 0.0f));
    ASSERT_TRUE(marksmanship == 29 || marksmanship == 30) << marksmanship;
    struct SCase {
        int32_t check;
        float difficulty;
    };
    // The last two cases have nothing to succeed at, as the medic holds a medikit and no tool, and
    // must return 0.
    const SCase cases[] = {{C::CHECK_TREATMENT, 80.0f}, {C::CHECK_MARKSMANSHIP, 0.0f}, {C::CHECK_MARGIN, 0.3f},
                           {C::CHECK_MARGIN, 2.0f},     {3, 0.0f},                  {C::CHECK_TOOL, 0.0f}};
    for (const SCase& c : cases) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            world.random.Seed(seed);
            // Looks at the coming roll without using it up, so the check below draws the same
            // number.
            const int32_t roll = PeekPercent(world.random);
            int32_t expected = 0;
            switch (c.check) {
            // Success returns how far the roll stayed under the chance of 30: a roll of 12 gives
            // 18.
            case C::CHECK_TREATMENT: expected = 30 > roll ? 30 - roll : 0; break;
            case C::CHECK_MARKSMANSHIP: expected = roll < marksmanship ? 1 : 0; break;
            // A fraction of 0.3 puts the mark at 70, so a roll of 85 gives 15 and one of 50 gives
            // 0. A difficulty above 1 moves the mark to 0 and returns the roll itself.
            case C::CHECK_MARGIN: expected = std::clamp(roll - (c.difficulty > 1.0f ? 0 : 70), 0, 100); break;
            default: expected = 0; break;
            }
            EXPECT_EQ(medic.RollSkillCheck(c.check, c.difficulty), expected) << c.check << " seed " << seed;
            // Exactly one draw, whatever the check.
            CBaseRandom reference(seed);
            // Skips one number, so the next ones agree only if the check drew exactly once. Checks
            // that return 0 must draw too, or later rolls would shift.
            reference.NextUInt32();
            EXPECT_EQ(world.random.NextUInt32(), reference.NextUInt32()) << c.check;
        }
    }

    C& sapper = Make({}, {kMine}, 20);  // mine chance 70
    C& picker = Make({}, {kLockPick}, 40);  // lock pick chance 90 at difficulty 0
    C& forcer = Make({}, {kCrowbar}, 40);   // forcing chance 90
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        world.random.Seed(seed);
        const int32_t roll = PeekPercent(world.random);
        EXPECT_EQ(sapper.RollSkillCheck(C::CHECK_EXPLOSIVE, 0.0f), roll < 70 ? 1 : 0);
        // Seeding again gives each character the same roll. These checks return 1 or 0, not a
        // margin.
        world.random.Seed(seed);
        EXPECT_EQ(picker.RollSkillCheck(C::CHECK_TOOL, 0.0f), roll < 90 ? 1 : 0);
        world.random.Seed(seed);
        EXPECT_EQ(forcer.RollSkillCheck(C::CHECK_FORCING, 0.0f), roll < 90 ? 1 : 0);
    }
}
