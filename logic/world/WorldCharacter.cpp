/*
 * Tracks a character's bodily state and personal ties: health and stamina points, wounds,
 * bleeding, timers, relations and companions. The maxima follow from Strength and Agility less the
 * stored reductions, so points, reductions and attributes have to be read together. ApplyDamage
 * takes a hit through armour, bleeding and wounds, but leaves dying and death to the next Update,
 * which finds the health used up. Update also runs the timers, stamina, gas and bleeding in real
 * time, while UpdateStrategic does the slow recovery. Load reads everything into locals before it
 * changes the character.
 */
#include "logic/world/WorldCharacter.h"

#include "base/BaseRandom.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/IntegerRules.h"
#include "logic/world/ItemDefinition.h"
#include "math/MatScalar.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace Logic::Kv {

namespace {

// Health below this counts as none left.
constexpr float kNoHealth = 1.1920929e-7f;  // 2^-23

// Indexed by faction. Update reads the result: 0 dies at once, 1 dies after a countdown, 2 gets up
// again after one. A faction added without an entry here would silently get 0.
constexpr int32_t kCategoryByFaction[FACTION_COUNT] = {1, 1, 0, 0, 0, 2};
constexpr int32_t kCreatureGender = 2;

constexpr float kBleedingInterval = 15.0f;
constexpr float kGasDamageInterval = 0.5f;
constexpr float kStaminaDelay = 3.0f;
// Weight units one point of Strength carries.
constexpr int32_t kCarryPerStrength = 600;

// Relation events of UpdateRelation and the events they post.
constexpr int32_t kEventLikedBetter = 65;
constexpr int32_t kEventLikedWorse = 66;
constexpr int32_t kEventDislikedMet = 67;
constexpr int32_t kEventDislikedJoined = 68;

// Rounding that stays defined for any float: NaN gives 0, values beyond
// the integer range their nearest end.
int32_t RoundPoints(float value)
{
    // NaN has to be caught first, as std::clamp would hand it on unchanged.
    if (std::isnan(value))
        return 0;
    // Both bounds lie within the int32_t range, so the conversion cannot overflow.
    return MatRoundToInt(std::clamp(value, -2.0e9f, 2.0e9f));
}

// Attributes, skills and wounds are arrays of five, so one check serves them all.
bool IsAttributeIndex(int32_t index)
{
    return index >= 0 && index < 5;
}

bool IsPointsKind(int32_t kind)
{
    return kind == CWorldCharacter::POINTS_HEALTH || kind == CWorldCharacter::POINTS_STAMINA;
}

}  // namespace

// The table is symmetric, so the order of the arguments does not matter; a changed entry has to be
// changed in its mirror cell too. A faction towards itself gives 0, while factions 0 and 4 give 2.
int32_t GetFactionRelation(int32_t a, int32_t b)
{
    static constexpr int32_t kRelations[FACTION_COUNT][FACTION_COUNT] = {
        {0, 0, 2, 2, 2, 1}, {0, 0, 2, 2, 1, 1}, {2, 2, 0, 1, 1, 1},
        {2, 2, 1, 0, 1, 1}, {2, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 0},
    };
    if (a < 0 || a >= FACTION_COUNT || b < 0 || b >= FACTION_COUNT)
        return RELATION_NEUTRAL;
    return kRelations[a][b];
}

// The clock, the generator and the template are kept as pointers, so all three must outlive the
// character. In the body characterTemplate means the parameter, not the member.
CWorldCharacter::CWorldCharacter(const uint32_t& clock, CBaseRandom& random,
                                 const SCharacterTemplate& characterTemplate, int32_t id,
                                 const CItemDefinitionTable& table, CNetwork* network)
    : CFileObject(TAG, VERSION),
      characterTemplate(&characterTemplate),
      clock(&clock),
      random(&random),
      statistics(network, characterTemplate.faction),
      experience(characterTemplate.values[SCharacterTemplate::VALUE_LEVEL]),
      inventory(table, characterTemplate.items),
      id(id),
      name(characterTemplate.name),
      faction(characterTemplate.faction)
{
    // The template lists the five attributes first and the five skills behind them, at 5 to 9.
    for (int32_t i = 0; i < 5; ++i) {
        attributes[i] = characterTemplate.values[i];
        skills[i] = characterTemplate.values[5 + i];
    }
    points[POINTS_HEALTH] = float(attributes[ATTRIBUTE_STRENGTH]);
    points[POINTS_STAMINA] = float(attributes[ATTRIBUTE_AGILITY]);
}

bool CWorldCharacter::HasTrait(int32_t trait) const
{
    for (const int32_t code : characterTemplate->traits) {
        if (code == trait)
            return true;
    }
    return false;
}

// The unwounded maximum: the raw attribute, with neither wounds nor reductions taken off.
int32_t CWorldCharacter::GetBaseMaximum(int32_t kind) const
{
    if (kind == POINTS_HEALTH)
        return attributes[ATTRIBUTE_STRENGTH];
    if (kind == POINTS_STAMINA)
        return attributes[ATTRIBUTE_AGILITY];
    return 0;
}

// The base maximum less the rounded reduction, never below 0. Strength 80 with a reduction of 24
// leaves a health maximum of 56. The difference is taken in 64 bits because a loaded attribute may
// be any int32_t.
int32_t CWorldCharacter::GetCurrentMaximum(int32_t kind) const
{
    if (!IsPointsKind(kind))
        return 0;
    // A wounded character has no stamina maximum at all, so rest in Update brings nothing back
    // until the flag is cleared.
    if (kind == POINTS_STAMINA && HasFlag(FLAG_WOUNDED))
        return 0;
    return IntSaturate(std::max<int64_t>(0, int64_t(GetBaseMaximum(kind)) - RoundPoints(reductions[kind])));
}

int32_t CWorldCharacter::GetPointsRounded(int32_t kind) const
{
    return IsPointsKind(kind) ? RoundPoints(points[kind]) : 0;
}

bool CWorldCharacter::IsChoking() const
{
    return timers[TIMER_CHOKING] > 0.0f;
}

// The creature gender goes before the faction, so a creature is category 3 whatever side it is on.
int32_t CWorldCharacter::GetTargetCategory() const
{
    if (characterTemplate->gender == kCreatureGender)
        return 3;
    if (faction < 0 || faction >= FACTION_COUNT)
        return 0;
    return kCategoryByFaction[faction];
}

// Shared by Update and Load, so that a dying character of category 1 gets the same time in play
// and after loading.
float CWorldCharacter::DyingCountdown() const
{
    return faction == FACTION_MERCENARIES ? 60.0f : 30.0f;
}

// Scales a 32-bit random number to 0 to 99 without a division: 0x80000000 gives 50. The product
// needs 64 bits.
int32_t CWorldCharacter::RollPercent()
{
    return int32_t((uint64_t(random->NextUInt32()) * 100) >> 32);
}

// Ends dying but not death. Health below 0 counts as 0 first, so at -12 a Heal(1) gives 1, not
// -11. The result is capped at Strength less the health reduction.
void CWorldCharacter::Heal(uint32_t amount)
{
    flags &= ~uint32_t(FLAG_DYING);
    const float maximum =
        float(std::max<int64_t>(0, int64_t(attributes[ATTRIBUTE_STRENGTH]) - RoundPoints(reductions[POINTS_HEALTH])));
    SetHealth(std::min(std::max(Health(), 0.0f) + float(amount), maximum));
}

// Both references go in and out. amount returns the damage left after armour; newFlags comes in
// with FLAG_BLEED_ON_HIT if the hit may cause bleeding and returns with the flags this hit raised
// added. A hit without damage returns early and leaves newFlags as it was.
void CWorldCharacter::ApplyDamage(int32_t bodyPart, int32_t& amount, uint32_t& newFlags, float armorFactor,
                                  int32_t damageKind)
{
    if (damageKind == DAMAGE_GAS && inventory.HasGasMask())
        amount = 0;
    // Negative damage would heal past the maximum; it is no hit at all.
    if (amount <= 0)
        return;
    const uint32_t before = flags;
    const CItemDefinitionTable& table = inventory.GetItemTable();

    // A factor of 0 skips the armour and its wear, as Update does for gas and bleeding.
    if (armorFactor > 0.0f) {
        const int32_t* slots = nullptr;
        const int32_t covering = CWorldCharacterInventory::GetCoveringSlots(bodyPart, slots);
        float protection = 0.0f;
        for (int32_t i = 0; i < covering; ++i) {
            CItemStack* piece = inventory.GetSlot(slots[i], 0);
            const SItemDefinition* definition = piece->IsEmpty() ? nullptr : table.Find(piece->id);
            if (definition == nullptr || definition->kind != ITEM_KIND_CLOTHING)
                continue;
            // The roll is 1 to 100, so a piece in condition 100 never falls short. At condition 60
            // a roll of 75 falls short by 15; armour 40 at factor 1 then protects for 25.
            const int32_t roll = 1 + RollPercent();
            const int32_t shortfall = roll > piece->condition ? roll - piece->condition : 0;
            protection += std::max(float(definition->data.clothing.armor) * armorFactor - float(shortfall), 0.0f);
            // Wear comes from the damage before armour, shared over all covering slots, even empty
            // ones: 30 over 3 slots costs each piece 10. The division cannot meet 0, as the loop
            // does not run without slots.
            const uint32_t wear = uint32_t(amount) / uint32_t(covering);
            piece->condition = int16_t(std::max<int64_t>(0, int64_t(piece->condition) - wear));
        }
        if (bodyPart == 5)
            protection /= 3.0f;
        // At least one point always passes.
        amount -= std::min(TruncToInt32(protection), amount - 1);
    }

    bool bleeds = false;
    if ((newFlags & FLAG_BLEED_ON_HIT) != 0) {
        const int64_t strength = attributes[ATTRIBUTE_STRENGTH];
        // Missing health in percent; a Strength of 0 has none missing.
        const int64_t missing = strength > 0 ? 100 * (strength - GetPointsRounded(POINTS_HEALTH)) / strength : 0;
        // The chance in percent is the damage after armour plus the health missing before this
        // hit. With Strength 80, health 60 and damage 10 it is 10 + 25 = 35.
        bleeds = RollPercent() < int64_t(amount) + missing;
    }

    SetHealth(Health() - float(amount));
    statistics.Add(CWorldCharacterStatistics::COUNTER_DAMAGE_TAKEN, amount);

    if (bleeds) {
        // The first bleeding sets the loss per interval to a tenth of the damage, at least 3:
        // damage 50 gives 5, damage 12 gives 3. A character that already bleeds gets a wound
        // instead, and its bleeding rate stays.
        if (bleeding == 0) {
            bleeding = IntAdd(bleeding, std::max(amount / 10, 3));
            flags |= FLAG_BLEEDING;
            timers[TIMER_BLEEDING] = kBleedingInterval;
            statistics.Add(CWorldCharacterStatistics::COUNTER_BLEEDINGS, 1);
        } else {
            // Body parts without a case below keep this value and wound no chosen attribute.
            int32_t attribute = ATTRIBUTE_NONE;
            switch (bodyPart) {
            case 0: attribute = ATTRIBUTE_WISDOM; break;
            case 1: attribute = ATTRIBUTE_DEXTERITY; break;
            case 2:
            case 3: attribute = ATTRIBUTE_AGILITY; break;
            case 5: {
                static constexpr int32_t kAnyPart[3] = {ATTRIBUTE_WISDOM, ATTRIBUTE_DEXTERITY, ATTRIBUTE_AGILITY};
                // Picks an index from 0 to 2 with near equal odds, by the same scaling as
                // RollPercent.
                attribute = kAnyPart[(uint64_t(random->NextUInt32()) * 3) >> 32];
                break;
            }
            default: break;
            }
            Wound(attribute);
            statistics.Add(CWorldCharacterStatistics::COUNTER_WOUNDS, 1);
        }
    }

    // Used up health always wounds Strength. Further hits in that state count as wounds again,
    // though Strength keeps its first wound.
    if (Health() < kNoHealth) {
        Wound(ATTRIBUTE_STRENGTH);
        const int32_t wounds17 = statistics.GetCounter(CWorldCharacterStatistics::COUNTER_WOUNDS);
        statistics.SetCounter(CWorldCharacterStatistics::COUNTER_WOUNDS, IntAdd(wounds17, 1));
    }
    // Only flags that were not set before the hit are reported; a wound on an already wounded
    // character adds nothing.
    newFlags |= flags & ~before;
}

// An attribute that already carries a wound is not reduced again until the wounds are cleared.
// Even then, or with an invalid index, the points are cut to their maxima and the character is
// marked wounded.
void CWorldCharacter::Wound(int32_t attribute)
{
    if (IsAttributeIndex(attribute) && wounds[attribute] == 0) {
        const float strength = float(attributes[ATTRIBUTE_STRENGTH]);
        // The wound takes 30 percent of the attribute, rounded down: 55 loses 16.
        wounds[attribute] = TruncToInt32(0.3f * float(attributes[attribute]));
        // The cap keeps a tenth of the health maximum. With Strength 80 each wound takes 24, but
        // together no more than 72.
        reductions[POINTS_HEALTH] = std::min(reductions[POINTS_HEALTH] + 0.3f * strength, 0.9f * strength);
        if (attribute == ATTRIBUTE_AGILITY)
            reductions[POINTS_STAMINA] += 0.3f * strength;
    }
    // Runs before the flag is set below, so a first wound does not yet meet the stamina maximum of
    // 0 that GetCurrentMaximum gives the wounded.
    for (int32_t kind = POINTS_HEALTH; kind <= POINTS_STAMINA; ++kind) {
        const int32_t maximum = GetCurrentMaximum(kind);
        if (RoundPoints(points[kind]) > maximum)
            points[kind] = float(maximum);
    }
    flags |= FLAG_WOUNDED;
}

// Unlike Wound alone, this cuts the points with FLAG_WOUNDED already set, so stamina drops to 0 at
// once. An invalid index changes nothing.
void CWorldCharacter::AddLastingInjury(int32_t attribute)
{
    if (!IsAttributeIndex(attribute))
        return;
    Wound(attribute);
    // Lasting: the points come down to the maxima the wound leaves at once,
    // as the world's next step would bring them, so a savegame made before
    // that step loads back the same.
    for (int32_t kind = POINTS_HEALTH; kind <= POINTS_STAMINA; ++kind)
        points[kind] = std::min(points[kind], float(GetCurrentMaximum(kind)));
}

// Lowers the reduction first, as the points are then capped by the raised maximum. With Strength
// 80, reduction 24 and health 56, an x of 5 gives reduction 19 and health 61.
void CWorldCharacter::RecoverMaximum(int32_t kind, float x)
{
    if (!IsPointsKind(kind))
        return;
    const float base = float(std::max(0, GetBaseMaximum(kind)));
    reductions[kind] = std::max(0.0f, std::min(reductions[kind] - x, base));
    points[kind] = std::max(0.0f, std::min(points[kind] + x, float(GetCurrentMaximum(kind))));
}

// The health reduction and any bleeding stay; lost health maximum comes back only gradually,
// through RecoverMaximum.
void CWorldCharacter::HealWounds()
{
    for (int32_t& wound : wounds)
        wound = 0;
    flags &= ~uint32_t(FLAG_WOUNDED);
    reductions[POINTS_STAMINA] = 0.0f;
}

// One real-time step of dt seconds. Health is judged first, so damage from gas or bleeding further
// down leads to dying only on the next call. noDrain spares the stamina but still holds back its
// recovery.
void CWorldCharacter::Update(float dt, int32_t activity, bool noDrain)
{
    // Timers run on below 0 without a floor; the tests for a negative value below mean that the
    // time is up.
    for (float& timer : timers)
        timer -= dt;

    if (Health() < kNoHealth) {
        points[POINTS_STAMINA] = 0.0f;
        switch (GetTargetCategory()) {
        case 0:
            flags |= FLAG_DEAD;
            break;
        case 1:
            if (!HasFlag(FLAG_DYING)) {
                flags |= FLAG_DYING;
                timers[TIMER_DYING] = DyingCountdown();
            } else if (timers[TIMER_DYING] < 0.0f && !HasFlag(FLAG_KEPT_ALIVE)) {
                flags = (flags & ~uint32_t(FLAG_DYING)) | FLAG_DEAD;
            }
            break;
        case 2:
            if (!HasFlag(FLAG_DYING)) {
                flags |= FLAG_DYING;
                timers[TIMER_DYING] = 60.0f;
            } else if (timers[TIMER_DYING] < 0.0f) {
                // Civilians get up again, their wounds forgotten.
                flags &= ~uint32_t(FLAG_WOUNDED | FLAG_BLEEDING);
                bleeding = 0;
                for (int32_t& wound : wounds)
                    wound = 0;
                reductions[POINTS_STAMINA] = 0.0f;
                // Also clears FLAG_DYING, so the rest of this update already runs for the
                // character.
                Heal(1);
            }
            break;
        // Category 3 gets neither flag here, so on its own lack of health does not stop the
        // update.
        default:
            break;
        }
    }
    // The dead and dying skip stamina, gas and bleeding, and their overload and choking flags stay
    // as they were.
    if (HasFlag(FLAG_DEAD) || HasFlag(FLAG_DYING))
        return;

    // Uses the effective attribute, so a Strength wound lowers the load too: 50 carries 30000
    // units, 35 only 21000.
    const int64_t capacity = int64_t(kCarryPerStrength) * GetEffectiveAttribute(ATTRIBUTE_STRENGTH);
    const int64_t excess = int64_t(inventory.GetTotalWeight()) - capacity;
    float& stamina = points[POINTS_STAMINA];
    // Stamina is only spent by mercenaries; others are held at their maximum.
    if (faction != FACTION_MERCENARIES) {
        stamina = float(GetCurrentMaximum(POINTS_STAMINA));
    } else if (activity == 23 || activity == 26 || activity == 30) {
        if (timers[TIMER_STAMINA_DELAY] > 0.0f)
            timers[TIMER_STAMINA_DELAY] -= dt;
        else
            stamina = std::min(stamina + 5.0f * dt, float(GetCurrentMaximum(POINTS_STAMINA)));
    } else {
        if (!noDrain) {
            float rate = 2.0f * dt;
            if (HasTrait(TRAIT_RUNNER))
                rate *= 0.75f;
            if (HasTrait(TRAIT_OVERWEIGHT))
                rate *= 1.25f;
            // Normal drain is 2 points a second. Overload multiplies it by twice the excess plus
            // one: an excess of 4 over 0.1 seconds costs 5 * 0.2 * 2 = 2 points instead of 0.2.
            const float drain = excess > 0 ? float(excess + 1) * rate * 2.0f : rate;
            stamina = std::max(stamina - drain, 0.0f);
        }
        timers[TIMER_STAMINA_DELAY] = kStaminaDelay;
    }

    if (!inventory.HasGasMask()) {
        const float exposure = timers[TIMER_GAS_EXPOSURE];
        // True while the exposure timer is above 2.4. The loop at the top has already taken dt off
        // the accumulation, so adding 2 * dt gains one dt; from 0 it passes 2.5 after about 2.5
        // seconds.
        if (3.0f - exposure < 0.6f)
            timers[TIMER_GAS_ACCUMULATION] += 2.0f * dt;
        else
            timers[TIMER_GAS_ACCUMULATION] = 0.0f;
        if (timers[TIMER_GAS_ACCUMULATION] > 2.5f)
            timers[TIMER_CHOKING] = std::max(timers[TIMER_CHOKING], 3.5f);
        // One point of damage at most every half second while exposed. The flags passed are 0, so
        // gas cannot start bleeding.
        if (exposure > 0.0f && timers[TIMER_GAS_DAMAGE] < 0.0f) {
            int32_t amount = 1;
            uint32_t ignored = 0;
            ApplyDamage(0, amount, ignored, 0.0f, DAMAGE_GAS);
            timers[TIMER_GAS_DAMAGE] = kGasDamageInterval;
        }
    }

    if (bleeding != 0 && timers[TIMER_BLEEDING] < 0.0f) {
        // A copy, since ApplyDamage may change its argument and the bleeding rate has to stay the
        // same.
        int32_t amount = bleeding;
        uint32_t ignored = 0;
        ApplyDamage(1, amount, ignored, 0.0f, DAMAGE_BLEEDING);
        timers[TIMER_BLEEDING] = kBleedingInterval;
    }

    if (excess > 0)
        flags |= FLAG_OVERLOADED;
    else
        flags &= ~uint32_t(FLAG_OVERLOADED);
    if (IsChoking())
        flags |= FLAG_CHOKING;
    else
        flags &= ~uint32_t(FLAG_CHOKING);
}

// One step of recovery on the strategic map. It takes about 29 calls to win back one point of
// health maximum, while Heal adds a point of health each call and ends dying.
void CWorldCharacter::UpdateStrategic(bool exertion)
{
    RecoverMaximum(POINTS_HEALTH, 1.0f / 28.8f);
    Heal(1);
    const float agility = float(attributes[ATTRIBUTE_AGILITY]);
    float& loss = reductions[POINTS_STAMINA];
    // One call of rest undoes five of exertion. The loss stays between 0 and Agility.
    if (exertion)
        loss = std::min(loss + 0.06f, agility);
    else
        loss -= std::min(0.3f, loss);
    // Stamina follows its maximum directly here; the wounded are left out, as their maximum is 0.
    if (!HasFlag(FLAG_WOUNDED))
        points[POINTS_STAMINA] =
            float(std::max<int64_t>(0, int64_t(attributes[ATTRIBUTE_AGILITY]) - RoundPoints(loss)));
}

// Finds the other character by name among this one's template relations, sets the relation state
// and posts an event where one is due. Events 1 to 3 store their own number as the state; event 4
// changes neither the state nor the companions.
void CWorldCharacter::UpdateRelation(const CWorldCharacter& other, int32_t event)
{
    for (int32_t kind = RELATION_HATES; kind <= RELATION_LIKES; ++kind) {
        for (int32_t entry = 0; entry < 2; ++entry) {
            // Two names per kind, stored one after the other: kind 2, entry 1 is index 5.
            const std::string& relationName = characterTemplate->relations[2 * kind + entry];
            if (relationName.empty() || relationName != other.name)
                continue;
            int32_t& state = relationStates[kind][entry];
            const bool likes = kind == RELATION_LIKES;
            int32_t posted = -1;
            switch (event) {
            case 1:
                if (!likes)
                    posted = kEventDislikedMet;
                state = 1;
                break;
            case 2:
                if (!likes)
                    posted = kEventDislikedJoined;
                state = 2;
                break;
            case 3:
                // The old state has to be tested before it is overwritten: only a liked character
                // that had reached state 2 posts an event.
                if (likes && state == 2)
                    posted = kEventLikedBetter;
                state = 3;
                break;
            case 4:
                if (likes && state == 2)
                    posted = kEventLikedWorse;
                break;
            default:
                break;
            }
            if (posted != -1)
                events.PostEvent(std::make_unique<CPlayerEvent>(posted, CPlayerEvent::DEFAULT_DELAY));
        }
    }
    if (event == 4)
        return;
    const int32_t gender = other.characterTemplate->gender;
    if (gender < 0 || gender >= COMPANION_GENDERS)
        return;
    std::vector<std::string>& list = companions[gender];
    // Taking the name out first keeps it in the list at most once when event 2 repeats; the other
    // events that get here just remove it.
    list.erase(std::remove(list.begin(), list.end(), other.name), list.end());
    if (event == 2)
        list.push_back(other.name);
}

// The statistics hold the faction too, so both have to change together. An invalid value changes
// nothing.
bool CWorldCharacter::SetFaction(int32_t value)
{
    if (value < 0 || value >= FACTION_COUNT)
        return false;
    faction = value;
    statistics.SetFaction(value);
    return true;
}

float CWorldCharacter::GetPoints(int32_t kind) const
{
    return IsPointsKind(kind) ? points[kind] : 0.0f;
}

// Stores the value without holding it to the maximum; that is up to the caller.
void CWorldCharacter::SetPoints(int32_t kind, float value)
{
    if (IsPointsKind(kind))
        points[kind] = value;
}

float CWorldCharacter::GetReduction(int32_t kind) const
{
    return IsPointsKind(kind) ? reductions[kind] : 0.0f;
}

int32_t CWorldCharacter::GetAttribute(int32_t index) const
{
    return IsAttributeIndex(index) ? attributes[index] : 0;
}

// Moves the maximum that follows from the attribute, but not the points, which may lie above it
// until a later step cuts them.
void CWorldCharacter::SetAttribute(int32_t index, int32_t value)
{
    if (IsAttributeIndex(index))
        attributes[index] = value;
}

// The attribute less its wound, never below 0: 50 with a wound of 15 counts as 35. Update takes
// the carrying capacity from it.
int32_t CWorldCharacter::GetEffectiveAttribute(int32_t index) const
{
    if (!IsAttributeIndex(index))
        return 0;
    return IntSaturate(std::max<int64_t>(0, int64_t(attributes[index]) - wounds[index]));
}

int32_t CWorldCharacter::GetSkill(int32_t index) const
{
    return IsAttributeIndex(index) ? skills[index] : 0;
}

void CWorldCharacter::SetSkill(int32_t index, int32_t value)
{
    if (IsAttributeIndex(index))
        skills[index] = value;
}

int32_t CWorldCharacter::GetWound(int32_t index) const
{
    return IsAttributeIndex(index) ? wounds[index] : 0;
}

float CWorldCharacter::GetTimer(int32_t index) const
{
    return index >= 0 && index < TIMER_COUNT ? timers[index] : 0.0f;
}

void CWorldCharacter::SetTimer(int32_t index, float seconds)
{
    if (index >= 0 && index < TIMER_COUNT)
        timers[index] = seconds;
}

int32_t CWorldCharacter::GetRelationState(int32_t kind, int32_t entry) const
{
    if (kind < RELATION_HATES || kind > RELATION_LIKES || entry < 0 || entry > 1)
        return 0;
    return relationStates[kind][entry];
}

// Returns the live list, which UpdateRelation changes. An unknown gender gets a shared empty list,
// so the reference is valid either way.
const std::vector<std::string>& CWorldCharacter::GetCompanions(int32_t gender) const
{
    static const std::vector<std::string> none;
    return gender >= 0 && gender < COMPANION_GENDERS ? companions[gender] : none;
}

// Reads in the order Save writes. Nothing is assigned until every part has been read and checked,
// so a failed load leaves the character unchanged, though the stream has moved on.
bool CWorldCharacter::Load(CBaseStreamIn& stream, uint16_t version)
{
    std::string loadedName;
    float loadedPoints[2] = {};
    int32_t loadedAttributes[5] = {};
    int32_t loadedSkills[5] = {};
    float loadedReductions[2] = {};
    int32_t loadedWounds[5] = {};
    int32_t loadedBleeding = 0;
    int32_t loadedFaction = 0;
    uint32_t loadedFlags = 0;
    int32_t loadedStates[3][2] = {};
    if (!BaseReadCheckedString(stream, loadedName))
        return false;
    for (float& value : loadedPoints) {
        // Infinite and NaN values are refused; with NaN as health, the comparison in Update that
        // leads to dying would never hold.
        if (!BaseReadChecked(stream, value) || !std::isfinite(value))
            return false;
    }
    for (int32_t& value : loadedAttributes) {
        if (!BaseReadChecked(stream, value))
            return false;
    }
    for (int32_t& value : loadedSkills) {
        if (!BaseReadChecked(stream, value))
            return false;
    }
    for (float& value : loadedReductions) {
        if (!BaseReadChecked(stream, value) || !std::isfinite(value))
            return false;
    }
    for (int32_t& value : loadedWounds) {
        if (!BaseReadChecked(stream, value))
            return false;
    }
    if (!BaseReadChecked(stream, loadedBleeding) || !BaseReadChecked(stream, loadedFaction) ||
        !BaseReadChecked(stream, loadedFlags))
        return false;
    // The faction indexes tables, so a value out of range fails the load.
    if (loadedFaction < 0 || loadedFaction >= FACTION_COUNT)
        return false;
    for (auto& kind : loadedStates) {
        for (int32_t& state : kind) {
            if (!BaseReadChecked(stream, state) || state < 0 || state > 3)
                return false;
        }
    }

    CWorldCharacterInventory loadedInventory(inventory.GetItemTable());
    CWorldCharacterExperience loadedExperience(0);
    CWorldCharacterStatistics loadedStatistics(statistics);
    if (!ReadChunk(stream, loadedInventory) || !ReadChunk(stream, loadedExperience) ||
        !ReadChunk(stream, loadedStatistics))
        return false;
    int32_t loadedFireMode = 0;
    // Chunks before version 2 carry no fire mode and leave it at 0.
    if (version >= 2 && (!BaseReadChecked(stream, loadedFireMode) || loadedFireMode < 0 || loadedFireMode > 2))
        return false;

    name = std::move(loadedName);
    for (int32_t i = 0; i < 2; ++i) {
        points[i] = loadedPoints[i];
        reductions[i] = loadedReductions[i];
    }
    for (int32_t i = 0; i < 5; ++i) {
        attributes[i] = loadedAttributes[i];
        skills[i] = loadedSkills[i];
        wounds[i] = loadedWounds[i];
    }
    bleeding = loadedBleeding;
    faction = loadedFaction;
    flags = loadedFlags;
    for (int32_t kind = 0; kind < 3; ++kind) {
        for (int32_t entry = 0; entry < 2; ++entry)
            relationStates[kind][entry] = loadedStates[kind][entry];
    }
    inventory = loadedInventory;
    experience = loadedExperience;
    statistics = loadedStatistics;
    // Puts the loaded statistics in line with the character's faction, whatever their own chunk
    // held.
    statistics.SetFaction(faction);
    fireMode = loadedFireMode;
    // Timers are not saved, so a dying character starts its countdown afresh; otherwise the next
    // Update could find the time already up.
    if (HasFlag(FLAG_DYING))
        timers[TIMER_DYING] = DyingCountdown();
    return true;
}

// The order is the format Load expects. The fire mode comes last because older chunks end before
// it; a further field needs its own version check in Load.
bool CWorldCharacter::Save(CBaseStreamOut& stream) const
{
    stream.WriteString(name);
    stream.WriteScalar(points[POINTS_HEALTH]).WriteScalar(points[POINTS_STAMINA]);
    stream.WriteArray(attributes, 5).WriteArray(skills, 5);
    stream.WriteArray(reductions, 2).WriteArray(wounds, 5).WriteScalar(bleeding);
    stream.WriteScalar(faction).WriteScalar(flags);
    for (const auto& kind : relationStates)
        stream.WriteArray(kind, 2);
    WriteChunk(stream, inventory);
    WriteChunk(stream, experience);
    WriteChunk(stream, statistics);
    stream.WriteScalar(fireMode);
    return true;
}

}  // namespace Logic::Kv
