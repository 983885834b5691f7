// The persistent record of one person in the game: a hired mercenary, a
// militia member, an enemy soldier, a civilian or a creature. Created from
// a character template, owned by the world, and carrying the attributes,
// skills, health and stamina, wounds and bleeding, the inputs of morale
// (relations, companions, traits), statistics, experience and inventory of
// that person, with the ratings and skill checks the rules ask of it. The
// tactical player is built over it and drives its tick; the squad logic
// drives its strategic step. A savegame object (tag 'char').
#pragma once

#include "logic/tactical/CharacterEventQueue.h"
#include "logic/world/FileObject.h"
#include "logic/world/WorldCharacterExperience.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldCharacterStatistics.h"

#include <cstdint>
#include <string>
#include <vector>

class CBaseRandom;

namespace Logic::Kv {

struct SCharacterTemplate;
class CItemDefinitionTable;
class CNetwork;

// Faction codes.
enum EFaction : int32_t {
    FACTION_MERCENARIES = 0,  // the player's own
    FACTION_MILITIA = 1,      // the player's militia
    FACTION_ARMY = 2,         // the enemy army
    FACTION_NEUTRAL = 5,
};
constexpr int32_t FACTION_COUNT = 6;

// Relations between factions.
enum ERelation : int32_t {
    RELATION_FRIENDLY = 0,
    RELATION_NEUTRAL = 1,
    RELATION_HOSTILE = 2,
};

// The symmetric relation table of factions 0-5; a faction outside it is
// neutral to every other.
int32_t GetFactionRelation(int32_t a, int32_t b);

class CWorldCharacter : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("char");
    static constexpr uint16_t VERSION = 2;

    // Attribute indices, in the template's value order.
    enum : int32_t {
        ATTRIBUTE_AGILITY = 0,
        ATTRIBUTE_DEXTERITY = 1,
        ATTRIBUTE_STRENGTH = 2,
        ATTRIBUTE_WISDOM = 3,
        ATTRIBUTE_PERCEPTION = 4,
        ATTRIBUTE_NONE = 5,  // for Wound: no attribute
    };
    // Skill indices.
    enum : int32_t {
        SKILL_MEDICAL = 0,
        SKILL_EXPLOSIVES = 1,
        SKILL_MARKSMANSHIP = 2,
        SKILL_SNEAK = 3,
        SKILL_MECHANICS = 4,
    };
    // Points kinds.
    enum : int32_t {
        POINTS_HEALTH = 0,
        POINTS_STAMINA = 1,
    };
    // State flags.
    enum : uint32_t {
        FLAG_CREATED = 0x1,
        FLAG_DYING = 0x2,
        FLAG_DEAD = 0x4,
        FLAG_WOUNDED = 0x8,  // an attribute wound was dealt
        FLAG_BLEEDING = 0x10,
        FLAG_CHOKING = 0x20,
        FLAG_BLEED_ON_HIT = 0x40,  // ApplyDamage: the hit may start bleeding
        FLAG_KEPT_ALIVE = 0x80,    // dying without dying when the countdown ends
        FLAG_OVERLOADED = 0x400,
    };
    // Timers, in seconds, all counted down by Update.
    enum : int32_t {
        TIMER_STAMINA_DELAY = 0,
        TIMER_BLEEDING = 1,
        TIMER_DYING = 4,
        TIMER_CHOKING = 5,
        TIMER_GAS_EXPOSURE = 6,
        TIMER_GAS_DAMAGE = 7,
        TIMER_GAS_ACCUMULATION = 9,
        TIMER_COUNT = 10,
    };
    // Relation kinds of the template's relation names.
    enum : int32_t {
        RELATION_HATES = 0,
        RELATION_DISLIKES = 1,
        RELATION_LIKES = 2,
    };
    // Damage kinds.
    enum : int32_t {
        DAMAGE_PLAIN = 0,
        DAMAGE_GAS = 1,
        DAMAGE_BLEEDING = 2,
    };
    // Skill checks (RollSkillCheck).
    enum : int32_t {
        CHECK_TREATMENT = 0,
        CHECK_EXPLOSIVE = 1,
        CHECK_MARKSMANSHIP = 2,
        CHECK_TOOL = 4,
        CHECK_MARGIN = 6,
        CHECK_FORCING = 7,
    };
    static constexpr int32_t COMPANION_GENDERS = 3;

    // The template, clock, generator and table must outlive the character;
    // the network may be null.
    CWorldCharacter(const uint32_t& clock, CBaseRandom& random, const SCharacterTemplate& characterTemplate,
                    int32_t id, const CItemDefinitionTable& table, CNetwork* network);
    // Member by member, except that the copy's event queue starts empty.
    CWorldCharacter(const CWorldCharacter&) = default;
    CWorldCharacter& operator=(const CWorldCharacter&) = delete;
    ~CWorldCharacter() override = default;

    bool HasTrait(int32_t trait) const;
    // Strength for health, Agility for stamina, else 0.
    int32_t GetBaseMaximum(int32_t kind) const;
    // The base maximum less its reduction, not below 0; stamina is 0 while
    // the character is wounded.
    int32_t GetCurrentMaximum(int32_t kind) const;
    int32_t GetPointsRounded(int32_t kind) const;
    bool IsChoking() const;
    // How the character counts as a target and what running out of health
    // does: 0 dies at once, 1 lies dying, 2 gets up again, 3 creature.
    int32_t GetTargetCategory() const;

    // Clears dying; health rises by amount up to its current maximum.
    void Heal(uint32_t amount);
    // One hit on a body part (0 head, 1 torso, 2 and 3 legs, 4 none, 5 all)
    // of a damage kind: gas passes no gas mask; worn clothing absorbs part of
    // it (never all) and wears down; a hit asked to bleed may start bleeding
    // or, on one already bleeding, wound. amount leaves as the damage dealt;
    // flags gains the character flags the hit newly set.
    void ApplyDamage(int32_t bodyPart, int32_t& amount, uint32_t& flags, float armorFactor, int32_t damageKind);
    // Wounds an attribute once (ATTRIBUTE_NONE for none): its value and the
    // health maximum drop; the points are brought within their maxima and
    // the character counts as wounded.
    void Wound(int32_t attribute);
    // A lasting injury of a kind (the attribute it wounds, 0 to 4): the
    // health maximum drops and the points follow it down. Other kinds do
    // nothing.
    void AddLastingInjury(int32_t kind);
    // Lowers the reduction of a maximum by x and raises the points by x.
    void RecoverMaximum(int32_t kind, float x);
    // Clears the wounds, the wounded flag and the stamina loss.
    void HealWounds();
    // A dressed wound: the bleeding flag and its strength go.
    void StopBleeding()
    {
        flags &= ~uint32_t(FLAG_BLEEDING);
        bleeding = 0;
    }

    // The tactical tick: timers, dying and death, stamina, gas and bleeding.
    // activity is the current action kind (23, 26, 30 rest); noDrain keeps
    // stamina from draining.
    void Update(float dt, int32_t activity, bool noDrain);
    // The strategic step: health and wounds heal a little; exertion wears
    // the stamina maximum down, rest restores it.
    void UpdateStrategic(bool exertion);
    // Another character's relation event (1-4) for the template's likes,
    // dislikes and hates, with the events it gives and the companion lists.
    void UpdateRelation(const CWorldCharacter& other, int32_t event);

    // Ratings and skill checks.
    int32_t GetMoraleLevel() const;  // 0-4, 2 neutral
    void ApplyMoraleModifier(int32_t& value) const;
    // Derived value of a kind (0-18; 0 for others): sight, field of view,
    // animation speed, carrying capacity, weapon range and the chances of
    // marksmanship, sneaking and tools.
    float GetDerivedValue(int32_t kind, float difficulty) const;
    // Rolls the game generator once against a check.
    int32_t RollSkillCheck(int32_t check, float difficulty);

    // Members.
    const SCharacterTemplate& GetTemplate() const { return *characterTemplate; }
    uint32_t GetGameTime() const { return *clock; }
    CBaseRandom& GetRandom() const { return *random; }
    CCharacterEventQueue& GetEvents() { return events; }
    CWorldCharacterStatistics& GetStatistics() { return statistics; }
    const CWorldCharacterStatistics& GetStatistics() const { return statistics; }
    CWorldCharacterExperience& GetExperience() { return experience; }
    const CWorldCharacterExperience& GetExperience() const { return experience; }
    CWorldCharacterInventory& GetInventory() { return inventory; }
    const CWorldCharacterInventory& GetInventory() const { return inventory; }
    int32_t GetFireMode() const { return fireMode; }
    void SetFireMode(int32_t value) { fireMode = value; }
    int32_t GetId() const { return id; }
    const std::string& GetName() const { return name; }
    // The display name; a generated character draws its own.
    void SetName(const std::string& value) { name = value; }
    int32_t GetFaction() const { return faction; }
    // Also the statistics' copy; a faction outside 0-5 is refused.
    bool SetFaction(int32_t value);
    uint32_t GetFlags() const { return flags; }
    void SetFlags(uint32_t value) { flags = value; }
    bool HasFlag(uint32_t flag) const { return (flags & flag) != 0; }
    // Kinds 0-1; 0 outside.
    float GetPoints(int32_t kind) const;
    void SetPoints(int32_t kind, float value);
    float GetReduction(int32_t kind) const;
    // Indices 0-4; 0 outside.
    int32_t GetAttribute(int32_t index) const;
    void SetAttribute(int32_t index, int32_t value);
    // The attribute less its wound, not below 0.
    int32_t GetEffectiveAttribute(int32_t index) const;
    int32_t GetSkill(int32_t index) const;
    void SetSkill(int32_t index, int32_t value);
    int32_t GetWound(int32_t index) const;
    int32_t GetBleeding() const { return bleeding; }
    // 0 outside 0-9.
    float GetTimer(int32_t index) const;
    void SetTimer(int32_t index, float seconds);
    // 0 outside the relation kinds and entries 0-1.
    int32_t GetRelationState(int32_t kind, int32_t entry) const;
    // Empty outside 0-2.
    const std::vector<std::string>& GetCompanions(int32_t gender) const;

    // Body: name, health and stamina, attributes, skills, reductions,
    // wounds, bleeding, faction, flags, six relation states, the inventory,
    // experience and statistics chunks, and from version 2 the fire mode. A
    // short body, a faction outside 0-5, a relation state outside 0-3, a fire
    // mode outside 0-2, points that are not finite numbers, or a failed
    // inner chunk fail the load and leave the character as it was.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    int32_t ToolChance(int32_t kind, float difficulty) const;
    // The dying countdown a character of this faction starts with.
    float DyingCountdown() const;
    void SetHealth(float value) { points[POINTS_HEALTH] = value; }
    float Health() const { return points[POINTS_HEALTH]; }
    // A percentage roll, 0-99.
    int32_t RollPercent();

    const SCharacterTemplate* characterTemplate;
    const uint32_t* clock;
    CBaseRandom* random;
    CCharacterEventQueue events;
    CWorldCharacterStatistics statistics;
    CWorldCharacterExperience experience;
    CWorldCharacterInventory inventory;
    int32_t fireMode = 0;
    int32_t id;
    std::string name;
    int32_t faction;
    uint32_t flags = FLAG_CREATED;
    float points[2];
    int32_t attributes[5];
    int32_t skills[5];
    float reductions[2] = {};  // health wound, stamina loss
    int32_t wounds[5] = {};
    int32_t bleeding = 0;
    float timers[TIMER_COUNT] = {};
    int32_t relationStates[3][2] = {};
    std::vector<std::string> companions[COMPANION_GENDERS];
};

}  // namespace Logic::Kv
