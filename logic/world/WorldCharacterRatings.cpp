// The ratings of a world character: morale, derived values and skill
// checks. Pure computations over the character, its template's traits and
// relations and its inventory; only the checks consume random numbers.
#include "logic/world/WorldCharacter.h"

#include "base/BaseRandom.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/IntegerRules.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {

namespace {

// Item types of kind-3 items.
enum : int32_t {
    // These values are compared with the type of the item in slot one. They choose the skill in
    // ToolChance and the chance kind in RollSkillCheck, so they must match the numbers in the item
    // data.
    ITEM_MEDIKIT = 0,
    ITEM_GRENADE = 1,
    ITEM_MINE = 2,
    ITEM_DEFUSE = 3,
    ITEM_EXPLOSIVE = 4,
    ITEM_OPENER = 5,
    ITEM_TOOL = 6,
};

// Openers by sub-type: which tool chance they use.
constexpr int32_t kOpenerLockPick = 3;
constexpr int32_t kOpenerCrowbar = 2;

// Each gun type g owns two trait numbers, 2 * g and 2 * g + 1, so six types cover traits 0 to 11.
constexpr int32_t kGunTypeCount = 6;

// (a + b) / 2 of a skill and an attribute.
int32_t Mean(int32_t a, int32_t b)
{
    // The sum is widened to 64 bits so that two large ratings cannot overflow before the halving.
    // Integer division drops the half: 45 and 60 give 52.
    return IntSaturate((int64_t(a) + b) / 2);
}

}  // namespace

// Adds up bonuses and penalties from relations, traits and condition, then maps the sum to a level
// from 0 to 4. Level 2 is neutral. Nothing is cached, so the result follows the current clock,
// health, equipment and companions at each call.
int32_t CWorldCharacter::GetMoraleLevel() const
{
    int32_t sum = 0;
    for (int32_t entry = 0; entry < 2; ++entry) {
        // State 2 counts double and state 3 turns the sign round. A liked entry in state 2 with a
        // disliked one in state 1 gives 10 - 5 = 5.
        switch (relationStates[RELATION_LIKES][entry]) {
        case 1: sum += 5; break;
        case 2: sum += 10; break;
        case 3: sum -= 5; break;
        default: break;
        }
        switch (relationStates[RELATION_DISLIKES][entry]) {
        case 1: sum -= 5; break;
        case 2: sum -= 10; break;
        case 3: sum += 5; break;
        default: break;
        }
    }

    const size_t companionCount = companions[0].size() + companions[1].size() + companions[2].size();
    // The clock counts game seconds. Night runs from 23:00 up to 05:59: 82800 seconds give hour
    // 23, and 21600 give hour 6, which is day again.
    const uint32_t hour = (*clock / 3600) % 24;
    const bool night = hour < 6 || hour == 23;
    const float baseHealth = float(GetBaseMaximum(POINTS_HEALTH));
    // The threshold is a share of the base maximum and the comparison is strict: with a base of
    // 80, health must be below 24.
    const bool lowHealth = points[POINTS_HEALTH] < 0.3f * baseHealth;
    const CItemStack& glasses = inventory.GetEquipment(CWorldCharacterInventory::SLOT_GLASSES);
    const bool naked = inventory.GetEquipment(CWorldCharacterInventory::SLOT_TORSO).IsEmpty() &&
                       inventory.GetEquipment(CWorldCharacterInventory::SLOT_FEET).IsEmpty() &&
                       inventory.GetEquipment(CWorldCharacterInventory::SLOT_LEGS).IsEmpty();
    // A trait acts only while its condition holds, and otherwise adds nothing. The conditions are
    // worked out before the loop, so the order of the template's traits does not matter.
    for (const int32_t trait : characterTemplate->traits) {
        switch (trait) {
        case TRAIT_LONER: sum += companionCount == 0 ? 10 : 0; break;
        case TRAIT_TEAM_PLAYER: sum += companionCount == 6 ? 10 : 0; break;
        case TRAIT_MACHO: sum += companions[1].empty() ? 0 : 10; break;
        case TRAIT_AMAZON: sum -= companions[0].empty() ? 0 : 10; break;
        case TRAIT_NIGHT_OPS: sum += night ? 10 : 0; break;
        case TRAIT_NIGHTBLIND: sum -= night ? 10 : 0; break;
        case TRAIT_DEATH_WISH: sum += lowHealth ? 10 : 0; break;
        case TRAIT_WIMP: sum -= lowHealth ? 10 : 0; break;
        // Health is compared after rounding, so a tiny loss that rounds back to the maximum still
        // earns the bonus.
        case TRAIT_UNTOUCHED: sum += GetPointsRounded(POINTS_HEALTH) == GetBaseMaximum(POINTS_HEALTH) ? 10 : 0; break;
        case TRAIT_SHORT_SIGHTED: sum -= glasses.IsEmpty() ? 10 : 0; break;
        case TRAIT_NUDIST: sum += naked ? 10 : 0; break;
        default: break;
        }
    }
    if (bleeding != 0)
        sum -= 5;
    if (HasFlag(FLAG_WOUNDED))
        sum -= 5;

    // The bands are symmetric round zero: -9 to 9 is neutral, 10 to 30 is level 3 and 31 or more
    // is level 4. For example, an untouched character with no other influence has 10 and level 3;
    // bleeding lowers that to 5 and level 2.
    if (sum <= -31)
        return 0;
    if (sum <= -10)
        return 1;
    if (sum <= 9)
        return 2;
    if (sum <= 30)
        return 3;
    return 4;
}

// Changes the value in place by a tenth or a fifth of itself. The share is truncated before it is
// applied: 52 becomes 62 at level 4 and 42 at level 0, while 9 stays 9 at levels 1 and 3.
void CWorldCharacter::ApplyMoraleModifier(int32_t& value) const
{
    const int64_t v = value;
    switch (GetMoraleLevel()) {
    case 0: value = IntSaturate(v - TruncToInt32(0.2f * float(value))); break;
    case 1: value = IntSaturate(v - TruncToInt32(0.1f * float(value))); break;
    case 3: value = IntSaturate(v + TruncToInt32(0.1f * float(value))); break;
    case 4: value = IntSaturate(v + TruncToInt32(0.2f * float(value))); break;
    default: break;
    }
}

// Turns the item in slot one, the matching skill and an attribute into a percentage from 0 to 100.
// An empty slot or an item type outside the switch gives 0.
int32_t CWorldCharacter::ToolChance(int32_t kind, float difficulty) const
{
    const SItemToolData* item = inventory.GetSlotOneItemData();
    if (item == nullptr)
        return 0;
    int32_t skill = 0;
    switch (item->type) {
    case ITEM_MEDIKIT: skill = skills[SKILL_MEDICAL]; break;
    case ITEM_GRENADE:
    case ITEM_MINE:
    case ITEM_DEFUSE:
    case ITEM_EXPLOSIVE: skill = skills[SKILL_EXPLOSIVES]; break;
    case ITEM_OPENER:
    case ITEM_TOOL: skill = skills[SKILL_MECHANICS]; break;
    default: return 0;
    }
    // The requirement is checked against the bare skill. Neither a high attribute nor good morale
    // can make up for a skill that is too low.
    if (skill < item->requirement)
        return 0;

    const int32_t eD = GetEffectiveAttribute(ATTRIBUTE_DEXTERITY);
    const int32_t eS = GetEffectiveAttribute(ATTRIBUTE_STRENGTH);
    const int32_t eW = GetEffectiveAttribute(ATTRIBUTE_WISDOM);
    int32_t chance = 0;
    if (kind == 11 && item->type == ITEM_MEDIKIT)
        chance = IntSaturate(int64_t(Mean(skills[SKILL_MEDICAL], eW)) + 30);
    else if (kind == 12 && item->type == ITEM_TOOL)
        chance = Mean(skills[SKILL_MECHANICS], eD);
    else if (kind == 13 && item->type == ITEM_DEFUSE)
        chance = Mean(skills[SKILL_EXPLOSIVES], eW);
    else if (kind == 14 && item->type == ITEM_OPENER && item->subType == kOpenerLockPick)
        chance = Mean(skills[SKILL_MECHANICS], eD);
    else if (kind == 15 && item->type == ITEM_OPENER && item->subType == kOpenerCrowbar)
        chance = Mean(skills[SKILL_MECHANICS], eS);
    else if (kind == 17 && item->type == ITEM_MINE)
        chance = Mean(skills[SKILL_EXPLOSIVES], eD);
    else if (kind == 18 && item->type == ITEM_EXPLOSIVE)
        chance = Mean(skills[SKILL_EXPLOSIVES], eD);

    ApplyMoraleModifier(chance);
    // With mechanics 60 and dexterity 50 the mean is 55; at neutral morale a difficulty of 30
    // gives 55 - 30 + 50 = 75. A difficulty of 70 gives 35, which the next test turns into 0 for
    // kinds 13 to 15.
    const int64_t result = std::clamp<int64_t>(int64_t(chance) - TruncToInt32(difficulty) + 50, 0, 100);
    // Defusing, lock picking and forcing either stand a fair chance or none.
    if ((kind == 13 || kind == 14 || kind == 15) && result < 50)
        return 0;
    return int32_t(result);
}

// The meaning of difficulty depends on the kind: kinds 0 to 10 ignore it, 16 reads it as an item
// id, and the tool kinds pass it to ToolChance. Units differ too: kinds 9 and 10 return fractions,
// the tool kinds percentages.
float CWorldCharacter::GetDerivedValue(int32_t kind, float difficulty) const
{
    const int32_t eA = GetEffectiveAttribute(ATTRIBUTE_AGILITY);
    const int32_t eD = GetEffectiveAttribute(ATTRIBUTE_DEXTERITY);
    const int32_t eS = GetEffectiveAttribute(ATTRIBUTE_STRENGTH);
    const int32_t eP = GetEffectiveAttribute(ATTRIBUTE_PERCEPTION);
    switch (kind) {
    case 0:
    case 1: return 50.0f + float(int64_t(eP) * 350) * 0.01f;
    case 2: return 20.0f + float(int64_t(eP) * 90) * 0.01f;
    case 3: return float(100 - int64_t(eA)) * 0.01f;
    case 4: return 0.7f + 0.003f * float(eA);
    case 5: return float(600 * int64_t(eS));
    case 6: return float(int64_t(eS) + eA);
    case 7: return std::sqrt(float(92 * (int64_t(eS) + eA)));
    case 8: {
        const SItemWeaponData* weapon = inventory.GetWeaponData();
        if (weapon == nullptr)
            return 0.0f;
        float range = weapon->bestRange;
        if (weapon->gunType >= 0 && weapon->gunType < kGunTypeCount) {
            // The two bonuses multiply when a character has both traits: a best range of 100
            // becomes 100 * 1.1 * 1.2 = 132. The range check above keeps an unknown gun type from
            // matching an unrelated trait.
            if (HasTrait(2 * weapon->gunType))
                range *= 1.1f;
            if (HasTrait(2 * weapon->gunType + 1))
                range *= 1.2f;
        }
        return range;
    }
    case 9: {
        int32_t value = Mean(skills[SKILL_MARKSMANSHIP], eD);
        ApplyMoraleModifier(value);
        return float(value) * 0.01f;
    }
    case 10: {
        int32_t value = Mean(skills[SKILL_SNEAK], eA);
        ApplyMoraleModifier(value);
        return float(value) * 0.01f;
    }
    case 16: {
        const CItemStack& inHand = inventory.GetEquipment(CWorldCharacterInventory::SLOT_HAND);
        return inHand.id == TruncToInt32(difficulty) ? 100.0f : 0.0f;
    }
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 17:
    case 18: return float(ToolChance(kind, difficulty));
    default: return 0.0f;
    }
}

int32_t CWorldCharacter::RollSkillCheck(int32_t check, float difficulty)
{
    // The roll is drawn before the check is known, so every call uses up one random draw, even for
    // an unknown check. Moving it into the cases would shift the random sequence.
    const int32_t roll = RollPercent();
    const SItemToolData* item = inventory.GetSlotOneItemData();
    switch (check) {
    case CHECK_TREATMENT: {
        const int32_t chance = ToolChance(11, difficulty);
        // Returns the margin of success, not just a yes: a chance of 75 against a roll of 30 gives
        // 45.
        return chance > roll ? chance - roll : 0;
    }
    case CHECK_EXPLOSIVE: {
        int32_t chance = 0;
        if (item != nullptr && item->type == ITEM_MINE)
            chance = ToolChance(17, difficulty);
        else if (item != nullptr && item->type == ITEM_DEFUSE)
            chance = ToolChance(13, difficulty);
        else if (item != nullptr && item->type == ITEM_EXPLOSIVE)
            chance = ToolChance(18, difficulty);
        return roll < chance ? 1 : 0;
    }
    case CHECK_MARKSMANSHIP: {
        const int32_t chance = TruncToInt32(100.0f * GetDerivedValue(9, difficulty));
        return roll < chance ? 1 : 0;
    }
    case CHECK_TOOL: {
        int32_t chance = 0;
        if (item != nullptr && item->type == ITEM_OPENER)
            chance = ToolChance(14, difficulty);
        else if (item != nullptr && item->type == ITEM_TOOL)
            chance = ToolChance(12, difficulty);
        return roll < chance ? 1 : 0;
    }
    case CHECK_MARGIN: {
        const float share = std::clamp(difficulty, 0.0f, 1.0f);
        // Here difficulty is a share from 0 to 1, and the result is how far the roll passes the
        // rest. A share of 0.25 gives q = 75, so a roll of 90 returns 15 and a roll of 60 returns
        // 0.
        const float q = 100.0f - 100.0f * share;
        return TruncToInt32(std::clamp(float(roll) - q, 0.0f, 100.0f));
    }
    case CHECK_FORCING: {
        const int32_t chance = ToolChance(15, difficulty);
        return roll < chance ? 1 : 0;
    }
    default:
        return 0;
    }
}

}  // namespace Logic::Kv
