/*
 * Turns what a character knows into one of twelve alert states and keeps that state from dropping
 * too soon. Update asks EvaluateKnowledge for the highest state that recent ages, known characters
 * and known items propose. A state as high as the current one or higher is taken at once, a lower
 * one has to wait for the hold time and then gives way to the table's fall-back. SetState stores
 * the result, restarts the hold time, tells the player and posts the event of a changed state. The
 * kinds share this flow and replace GetStateEntry, which picks their table; the child also judges
 * known characters in its own way.
 */
#include "logic/ai/control/AlertManager.h"

#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"

#include <algorithm>
#include <memory>

namespace Logic::Kv {

namespace {

using StateTable = SAlertStateEntry[CAlertManager::STATE_COUNT];

// Fall-back state and hold time per state, 0 to 11.
constexpr StateTable kBaseTable = {
    {0, 0.0f},  {1, 100000.0f}, {1, 5.0f},  {1, 10.0f}, {4, 100000.0f}, {3, 2.0f},
    {3, 5.0f},  {1, 10.0f},     {3, 15.0f}, {3, 60.0f}, {4, 100.0f},    {3, 4.0f},
};
// A hold time of 0 lets a state go at the first Update that wants less: an attacker in state 4
// drops to 1 that soon, where the base table keeps it in 4.
constexpr StateTable kBuildingAttackerTable = {
    {0, 0.0f}, {1, 100000.0f}, {1, 5.0f}, {1, 5.0f}, {1, 0.0f},   {3, 2.0f},
    {3, 0.0f}, {1, 0.0f},      {3, 5.0f}, {3, 5.0f}, {1, 100.0f}, {3, 4.0f},
};
// States 4 to 11 all fall back to 4, so Update never brings a defender below 4 again once it has
// got there.
constexpr StateTable kBuildingDefenderTable = {
    {0, 0.0f},  {1, 100000.0f}, {1, 7.5f},  {1, 15.0f}, {4, 100000.0f}, {4, 2.0f},
    {4, 0.0f},  {4, 10.0f},     {4, 10.0f}, {4, 60.0f}, {4, 100.0f},    {4, 4.0f},
};
// State 10 comes down through state 4 here: 100 s, then another 50 s, then 1.
constexpr StateTable kWandererTable = {
    {0, 0.0f},  {1, 100000.0f}, {1, 5.0f},  {1, 10.0f}, {1, 50.0f},  {3, 2.0f},
    {3, 5.0f},  {1, 10.0f},     {3, 15.0f}, {3, 40.0f}, {4, 100.0f}, {3, 3.0f},
};
// States 4 and 10 drop to 1 without a hold time, here and in the child's table.
constexpr StateTable kCivilianTable = {
    {0, 0.0f},  {1, 100000.0f}, {1, 3.0f},  {1, 5.0f},  {1, 0.0f}, {3, 2.0f},
    {3, 5.0f},  {1, 10.0f},     {3, 15.0f}, {3, 10.0f}, {1, 0.0f}, {3, 4.0f},
};
constexpr StateTable kChildTable = {
    {0, 0.0f},  {1, 100000.0f}, {1, 4.0f},  {1, 10.0f}, {1, 0.0f}, {3, 2.0f},
    {3, 5.0f},  {1, 10.0f},     {3, 15.0f}, {3, 40.0f}, {1, 0.0f}, {3, 4.0f},
};

SAlertStateEntry LookUp(const StateTable& table, int32_t state)
{
    // Entry 0 falls back to itself with no hold time; answering with it keeps a bad state from
    // reading past the table.
    if (state < 0 || state >= CAlertManager::STATE_COUNT)
        return table[0];
    return table[state];
}

// The states recent ages propose: per item type (0-11), per alert state of
// an ally (12-23; only an ally that has had enemy contact counts), a
// fallen ally (24).
constexpr int32_t kAgeStates[KNOWLEDGE_CATEGORY_COUNT] = {
    3, 1, 3, 3, 3, 3, 3, 1, 3, 1, 1, 1,  //
    1, 1, 1, 1, 4, 1, 1, 1, 1, 1, 1, 1,  //
    5,
};

// Certainty bounds below which an enemy is only heard or only noticed.
constexpr float kHeardCertainty = 20.0f;
constexpr float kNoticedCertainty = 40.0f;
constexpr float kChildHeardCertainty = 30.0f;
constexpr float kChildNoticedCertainty = 99.0f;
// The knowledge kind's sight value.
constexpr int32_t kSightValue = 1;

bool IsHostile(const CBrainInfo& info, const CKnowledgePlayer& known)
{
    return GetFactionRelation(info.GetPlayer().GetFaction(), known.faction) == RELATION_HOSTILE;
}

// Someone already down, or out of sight for a second, counts as nothing.
bool IsStale(const CKnowledgePlayer& known)
{
    // The negated comparison makes an age of exactly 1 s stale as well.
    return known.IsDown() || !(known.age < CAlertManager::FRESH_AGE);
}

// Takes anyone who is not hostile, so a neutral in contact with an enemy counts like an ally.
int32_t FriendState(const CKnowledgePlayer& known)
{
    return known.alertState == ALERT_ENEMY_CONTACT ? ALERT_NEAR_COMBAT : ALERT_UNALERTED;
}

}  // namespace

// With the base table, a character in state 5 that no longer knows anything alarming holds it for
// 2 s, drops to 3, holds that for 10 s and ends in 1.
void CAlertManager::Update(CBrainInfo& info, float dt)
{
    int32_t desired = EvaluateKnowledge(info);
    if (desired < state) {
        holdTimer -= dt;
        // A timer at exactly 0 still holds, and the states below ALERT_HEARD_STH are not lowered
        // at all.
        if (holdTimer >= 0.0f || state < ALERT_HEARD_STH)
            return;
        // The fall-back replaces the wanted state even where that is higher; the next Update then
        // rises to it.
        desired = GetStateEntry(state).fallBack;
    }
    // Also reached when the wanted state equals the current one, which refills the hold time: the
    // countdown begins only once the knowledge stops proposing the state.
    SetState(desired, info);
}

int32_t CAlertManager::EvaluateKnowledge(const CBrainInfo& info) const
{
    const CKnowledgeAI& knowledge = info.GetControl().GetKnowledge();
    int32_t desired = ALERT_UNALERTED;
    for (int32_t category = 0; category < KNOWLEDGE_CATEGORY_COUNT; ++category)
        if (knowledge.GetCategoryAge(category) < RECENT_AGE)
            desired = std::max(desired, GetAgeState(category));
    for (const CKnowledgePlayer& known : knowledge.GetPlayers())
        desired = std::max(desired, EvaluateKnownPlayer(info, known));
    for (const CKnowledgeItem& known : knowledge.GetItems())
        desired = std::max(desired, EvaluateKnownItem(info, known));
    return desired;
}

// The checks run from the weakest knowledge to the strongest. An enemy known with certainty 15 is
// only heard, with 30 only noticed; from 40 up, distance and observer decide.
int32_t CAlertManager::EvaluateKnownPlayer(const CBrainInfo& info, const CKnowledgePlayer& known) const
{
    if (IsStale(known))
        return ALERT_UNALERTED;
    if (!IsHostile(info, known))
        return FriendState(known);
    if (known.certainty < kHeardCertainty)
        return ALERT_HEARD_STH;
    if (known.certainty < kNoticedCertainty)
        return ALERT_NOTICED_STH;
    if (!IsWithinEngagementRange(info, known.pose.position))
        return ALERT_KNOWS_ENEMY_OUT_RANGE;
    // Contact takes the character's own observation; an enemy within reach that someone else
    // reported stays one case lower.
    return known.observerId == info.GetPlayer().GetId() ? ALERT_ENEMY_CONTACT : ALERT_KNOWS_ENEMY_IN_RANGE;
}

int32_t CAlertManager::EvaluateKnownItem(const CBrainInfo& info, const CKnowledgeItem& known) const
{
    const bool typed = known.type >= 0 && known.type < COMBAT_ITEM_TYPE_COUNT;
    const CPlayer& player = info.GetPlayer();
    // The range check has to come first, as the type indexes the table.
    if (typed && kAgeStates[known.type] == ALERT_NOTICED_STH && known.age < FRESH_AGE) {
        const CPlayer* owner = info.GetControl().GetCombat().FindPlayer(known.itemOwnerId);
        // The distance to the noise decides whether it is near, but the reach is then measured to
        // its owner, who may stand elsewhere. Without an owner there is nothing to measure, so it
        // stays a fight nearby.
        if (owner == nullptr || !(player.GetGroundPosition().Distance(known.position) < NEAR_NOISE_DISTANCE))
            return ALERT_NEAR_COMBAT;
        return IsWithinEngagementRange(info, owner->GetGroundPosition()) ? ALERT_KNOWS_ENEMY_IN_RANGE
                                                                         : ALERT_KNOWS_ENEMY_OUT_RANGE;
    }
    // No age limit applies here: a known mine keeps counting for as long as the knowledge holds
    // it.
    if (known.type == COMBAT_ITEM_MINE && !AreFactionsAllied(player.GetFaction(), known.itemFaction))
        return ALERT_NOTICED_STH;
    return ALERT_UNALERTED;
}

SAlertStateEntry CAlertManager::GetStateEntry(int32_t value) const
{
    return LookUp(kBaseTable, value);
}

int32_t CAlertManager::GetStateEvent(int32_t value)
{
    switch (value) {
    case 1: return 73;
    case 2: return 71;
    case 9: return 74;
    case 11: return 72;
    default: return -1;
    }
}

int32_t CAlertManager::GetAgeState(int32_t category)
{
    if (category < 0 || category >= KNOWLEDGE_CATEGORY_COUNT)
        return ALERT_UNALERTED;
    return kAgeStates[category];
}

float CAlertManager::GetEngagementRange(const CBrainInfo& info)
{
    // Has to return before the weapon data is read below.
    if (info.GetHeldWeaponClass() == kWeaponClassMelee)
        return UNARMED_ENGAGEMENT_RANGE;
    const CWorldCharacter& character = info.GetPlayer().GetCharacter();
    const SItemWeaponData* weapon = character.GetInventory().GetWeaponData();
    // A best range of 10 gives 200; with a sight of 150 the character takes on enemies up to 150.
    return std::min(20.0f * weapon->bestRange, character.GetDerivedValue(kSightValue, 0.0f));
}

bool CAlertManager::IsWithinEngagementRange(const CBrainInfo& info, const CMatVector3& position)
{
    return info.GetPlayer().GetGroundPosition().Distance(position) <= GetEngagementRange(info);
}

bool CAlertManager::SetState(int32_t newState, CBrainInfo& info)
{
    const int32_t old = state;
    state = newState;
    // The virtual call picks the kind's own table.
    holdTimer = GetStateEntry(newState).holdTime;
    CPlayer& player = info.GetPlayer();
    player.SetAlertLevel(newState);
    const int32_t event = GetStateEvent(newState);
    if (newState != old && event >= 0)
        player.GetCharacter().GetEvents().PostEventAt(event, player.GetGroundPosition());
    return newState > old;
}

void CAlertManager::ResumeState(int32_t value)
{
    state = value;
    holdTimer = GetStateEntry(value).holdTime;
}

// --- the kinds ----------------------------------------------------------------

SAlertStateEntry CAlertManagerBuildingAttacker::GetStateEntry(int32_t value) const
{
    return LookUp(kBuildingAttackerTable, value);
}

SAlertStateEntry CAlertManagerBuildingDefender::GetStateEntry(int32_t value) const
{
    return LookUp(kBuildingDefenderTable, value);
}

SAlertStateEntry CAlertManagerWanderer::GetStateEntry(int32_t value) const
{
    return LookUp(kWandererTable, value);
}

SAlertStateEntry CAlertManagerCivilian::GetStateEntry(int32_t value) const
{
    return LookUp(kCivilianTable, value);
}

SAlertStateEntry CAlertManagerChild::GetStateEntry(int32_t value) const
{
    return LookUp(kChildTable, value);
}

// Up to certainty 99 a hostile is heard or noticed at most. From there on it passes through the
// same checks as everyone else, so neither reach nor observer plays a part.
int32_t CAlertManagerChild::EvaluateKnownPlayer(const CBrainInfo& info, const CKnowledgePlayer& known) const
{
    if (IsStale(known))
        return ALERT_UNALERTED;
    if (IsHostile(info, known)) {
        if (known.certainty < kChildHeardCertainty)
            return ALERT_HEARD_STH;
        if (known.certainty < kChildNoticedCertainty)
            return ALERT_NOTICED_STH;
    }
    if (known.faction == FACTION_MERCENARIES &&
        info.GetPlayer().GetGroundPosition().Distance(known.pose.position) < MERCENARY_NEAR)
        return ALERT_SEEN_MERC;
    return FriendState(known);
}

std::unique_ptr<CAlertManager> CreateAlertManager(int32_t role)
{
    switch (role) {
    case 0: return std::make_unique<CAlertManagerBuildingAttacker>();
    case 1:
    case 2:
    case 3: return std::make_unique<CAlertManagerBuildingDefender>();
    case 4: return std::make_unique<CAlertManagerWanderer>();
    case 5:
    case 6: return std::make_unique<CAlertManagerCivilian>();
    case 7: return std::make_unique<CAlertManagerChild>();
    default: return nullptr;
    }
}

}  // namespace Logic::Kv
