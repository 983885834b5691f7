/*
 * Turns experience points into levels, and levels into points the player can spend.
 * AwardExperience scales a base amount by Wisdom and hands it to AddExperience, which climbs the
 * level table and adds to the unspent points. RaiseAttribute then turns an unspent point into a
 * pending increase, which stays in this record until ApplyIncreases writes it to the character.
 * The level tables are indexed directly by the level, so the constructor and Load both keep it
 * within 0 to MAX_LEVEL.
 */
#include "logic/world/WorldCharacterExperience.h"

#include "logic/world/IntegerRules.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatScalar.h"

#include <algorithm>

namespace Logic::Kv {

namespace {

constexpr int32_t kLevelStart[CWorldCharacterExperience::MAX_LEVEL + 1] = {
    0, 0, 500, 1300, 2500, 4300, 7000, 10000, 13500, 18000, 23000,
};
constexpr int32_t kLevelAward[CWorldCharacterExperience::MAX_LEVEL + 1] = {
    0, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7,
};

bool IsIndex(int32_t index)
{
    return index >= 0 && index < 5;
}

}  // namespace

// The points are looked up with the member already clamped, not with the argument, which relies on
// level being declared before points. A start level of 12 becomes 10 with 23000 points.
CWorldCharacterExperience::CWorldCharacterExperience(int32_t startLevel)
    : CFileObject(TAG, VERSION), level(std::clamp(startLevel, 0, MAX_LEVEL)), points(kLevelStart[level])
{
}

int32_t CWorldCharacterExperience::GetLevelStart(int32_t index)
{
    return index >= 0 && index <= MAX_LEVEL ? kLevelStart[index] : 0;
}

int32_t CWorldCharacterExperience::GetLevelAward(int32_t index)
{
    return index >= 0 && index <= MAX_LEVEL ? kLevelAward[index] : 0;
}

int32_t CWorldCharacterExperience::ScaleAward(int32_t wisdom, int32_t base)
{
    // Wisdom 50 and a base of 100 give 1.5 x 0.5 x 100 = 75; Wisdom 100 gives the full base.
    const float amount = (1.0f + 0.01f * float(wisdom)) * 0.5f * float(base);
    // Kept where the rounding is defined; no real award comes near.
    return MatRoundToInt(std::clamp(amount, -2.0e9f, 2.0e9f));
}

bool CWorldCharacterExperience::AddExperience(int32_t amount)
{
    if (amount <= 0 || points >= MAX_POINTS)
        return false;
    points = IntSaturate(int64_t(points) + amount);
    bool gained = false;
    // One large amount can cross several levels, and each pays its own award: from level 1 with 0
    // points, adding 1300 passes 500 and 1300, so the level becomes 3 and 14 points are added to
    // unspent. The level test keeps the index from running past the table's end.
    while (level < MAX_LEVEL && points >= kLevelStart[level + 1]) {
        ++level;
        unspent = IntAdd(unspent, kLevelAward[level]);
        gained = true;
    }
    return gained;
}

bool CWorldCharacterExperience::AwardExperience(const CWorldCharacter& character, int32_t base, int32_t* added)
{
    const int32_t amount = ScaleAward(character.GetAttribute(CWorldCharacter::ATTRIBUTE_WISDOM), base);
    if (added != nullptr)
        *added = amount;
    return AddExperience(amount);
}

bool CWorldCharacterExperience::RaiseAttribute(int32_t index, const CWorldCharacter& character)
{
    if (!IsIndex(index) || unspent <= 0)
        return false;
    if (int64_t(character.GetEffectiveAttribute(index)) + pendingAttributes[index] > VALUE_LIMIT - 1)
        return false;
    ++pendingAttributes[index];
    --unspent;
    return true;
}

void CWorldCharacterExperience::ApplyIncreases(CWorldCharacter& character)
{
    // Clearing the pending values as they are applied keeps a second call from adding them again.
    for (int32_t i = 0; i < 5; ++i) {
        character.SetAttribute(i, int32_t(int64_t(character.GetAttribute(i)) + pendingAttributes[i]));
        character.SetSkill(i, int32_t(int64_t(character.GetSkill(i)) + pendingSkills[i]));
        pendingAttributes[i] = 0;
        pendingSkills[i] = 0;
    }
}

int32_t CWorldCharacterExperience::GetPendingAttribute(int32_t index) const
{
    return IsIndex(index) ? pendingAttributes[index] : 0;
}

int32_t CWorldCharacterExperience::GetPendingSkill(int32_t index) const
{
    return IsIndex(index) ? pendingSkills[index] : 0;
}

void CWorldCharacterExperience::SetPendingSkill(int32_t index, int32_t value)
{
    if (IsIndex(index))
        pendingSkills[index] = value;
}

void CWorldCharacterExperience::SetPendingAttribute(int32_t index, int32_t value)
{
    if (IsIndex(index))
        pendingAttributes[index] = value;
}

bool CWorldCharacterExperience::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    // The whole body is read and the level checked before a member changes, so a failed load keeps
    // the old record. Values 3 to 12 are the attribute pairs and 13 to 22 the skill pairs, in the
    // order Save writes them.
    int32_t values[3 + 20] = {};
    for (int32_t& value : values) {
        if (!BaseReadChecked(stream, value))
            return false;
    }
    if (values[0] < 0 || values[0] > MAX_LEVEL)
        return false;
    level = values[0];
    points = values[1];
    unspent = values[2];
    for (int32_t i = 0; i < 5; ++i) {
        pendingAttributes[i] = values[3 + 2 * i];
        attributeExtras[i] = values[4 + 2 * i];
        pendingSkills[i] = values[13 + 2 * i];
        skillExtras[i] = values[14 + 2 * i];
    }
    return true;
}

bool CWorldCharacterExperience::Save(CBaseStreamOut& stream) const
{
    stream.WriteScalar(level).WriteScalar(points).WriteScalar(unspent);
    for (int32_t i = 0; i < 5; ++i)
        stream.WriteScalar(pendingAttributes[i]).WriteScalar(attributeExtras[i]);
    for (int32_t i = 0; i < 5; ++i)
        stream.WriteScalar(pendingSkills[i]).WriteScalar(skillExtras[i]);
    return true;
}

}  // namespace Logic::Kv
