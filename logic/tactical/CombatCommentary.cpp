/*
 * Turns changes in a fight into events posted to the characters. Update compares the combat with
 * the values kept from the previous tick (threat level, antagonist state, health per name) and
 * posts only on a change, so a steady situation stays silent. OnCharacterEvent and OnAttacked run
 * between ticks and use the same records, which UpdateHealth alone creates; until it has seen a
 * mercenary, that mercenary gets neither a first-sighting remark nor an under-fire remark. Restart
 * drops all this memory for a new combat.
 */
#include "logic/tactical/CombatCommentary.h"

#include "base/BaseRandom.h"
#include "logic/ai/Knowledge.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/World.h"  // the antagonist's name
#include "logic/world/WorldCharacter.h"

#include <algorithm>
#include <vector>

namespace Logic::Kv {
namespace {

// Relation events of the living mercenaries toward the character.
constexpr int32_t kReactionKilled = 3;
constexpr int32_t kReactionLevelGained = 4;
// Equals the default age of an attack slot, so a slot that was never used counts as the oldest
// possible attack.
constexpr float kNoAttack = 3.4028235e38f;
constexpr uint32_t kSecondsPerDay = 86400;

void Post(CPlayer& player, int32_t event)
{
    player.GetCharacter().GetEvents().PostEventAt(event, player.GetGroundPosition());
}

// The maximum is raised to at least 1, so a character with a base maximum of 0 causes no division
// by zero.
float HealthFraction(const CWorldCharacter& character)
{
    return character.GetPoints(CWorldCharacter::POINTS_HEALTH) /
           float(std::max(1, character.GetBaseMaximum(CWorldCharacter::POINTS_HEALTH)));
}

}  // namespace

void CCombatCommentary::Update(CCombat& combat, float dt)
{
    UpdateThreatLevel(combat);
    UpdateAntagonist(combat);
    UpdateHealth(combat);
    AgeAttacks(dt);
}

void CCombatCommentary::Restart()
{
    threatLevel = 0;
    // State 3 makes the next Update search for the antagonist by name again; the other states are
    // 0 for absent, 1 for present and 2 for fallen.
    antagonistState = 3;
    antagonistId = -1;
    records.clear();
}

void CCombatCommentary::UpdateThreatLevel(CCombat& combat)
{
    std::vector<CPlayer*> hostiles;
    combat.CollectPlayersByRelation(hostiles, FACTION_MERCENARIES, RELATION_HOSTILE);
    // No hostiles give level 0, one to three give 1, four or more give 2. Going from 4 hostiles to
    // 3 is therefore a fall, while going from 3 to 1 is not.
    const int32_t level = hostiles.empty() ? 0 : (hostiles.size() <= 3 ? 1 : 2);
    if (level < threatLevel) {
        std::vector<CPlayer*> mercs;
        combat.CollectAliveMercs(mercs);
        if (!mercs.empty()) {
            const uint64_t draw = combat.GetRandom().NextUInt32();
            // Scales the 32-bit draw to an index below the list size without a modulo: with 4
            // mercenaries, a draw of 0xC0000000 gives 3. The product needs 64 bits, and the list
            // must not be empty.
            CPlayer& speaker = *mercs[size_t((uint64_t(mercs.size()) * draw) >> 32)];
            int32_t event = EVENT_THREAT_FALLING;
            if (level == 0) {
                const float health = HealthFraction(speaker.GetCharacter());
                // The speaker's own health picks the remark once no hostile is left: 0.39 is badly
                // hurt, 0.4 is hurt, and 0.65 or more is the plain remark.
                event = health < 0.4f ? EVENT_THREAT_GONE_BADLY_HURT
                                      : (health < 0.65f ? EVENT_THREAT_GONE_HURT : EVENT_THREAT_GONE);
            }
            Post(speaker, event);
        }
    }
    // Stored on a rise too, which is silent, so that the next fall is measured from the latest
    // level.
    threatLevel = level;
}

void CCombatCommentary::UpdateAntagonist(CCombat& combat)
{
    // The search by name happens once per combat. If it finds nobody, state 0 ends the matter
    // until Restart, even if the antagonist turns up later.
    if (antagonistState == 3) {
        const CPlayer* antagonist = combat.FindPlayerByName(CWorld::ANTAGONIST_NAME);
        antagonistState = antagonist != nullptr ? 1 : 0;
        antagonistId = antagonist != nullptr ? antagonist->GetId() : -1;
    }
    if (antagonistState != 1)
        return;
    // Looked up again by id on each tick; a player that is no longer found counts as fallen, just
    // like a dead one.
    const CPlayer* antagonist = combat.FindPlayer(antagonistId);
    if (antagonist != nullptr && antagonist->IsAlive() &&
        !antagonist->GetCharacter().HasFlag(CWorldCharacter::FLAG_DEAD))
        return;
    // Leaving state 1 makes the remarks and the notice below happen only once.
    antagonistState = 2;
    std::vector<CPlayer*> mercs;
    combat.CollectAliveMercs(mercs);
    for (CPlayer* merc : mercs) {
        Post(*merc, EVENT_ANTAGONIST_FALLEN);
        Post(*merc, EVENT_ANTAGONIST_FALLEN_AFTER);
    }
    // The combat's clock is the world's game time.
    const uint32_t time = combat.GetGameClock() != nullptr ? *combat.GetGameClock() : 0;
    // Whole days are compared, so the notice goes out while the clock is below 15 x 86400 =
    // 1296000 seconds. A missing clock reads as 0 and passes.
    if (time / kSecondsPerDay < kNoticeDayLimit && combat.GetNoticeTarget() != nullptr)
        combat.GetNoticeTarget()->OnLevelNotice(0);
}

void CCombatCommentary::UpdateHealth(CCombat& combat)
{
    std::vector<CPlayer*> mercs;
    combat.CollectAliveMercs(mercs);
    for (CPlayer* merc : mercs) {
        CWorldCharacter& character = merc->GetCharacter();
        const float health = HealthFraction(character);
        // The lookup inserts an empty entry for an unknown name. It is either filled below or, for
        // another faction, erased again; the reference must not be used after that erase.
        std::unique_ptr<SCommentaryRecord>& record = records[character.GetName()];
        if (record == nullptr) {
            if (character.GetFaction() != FACTION_MERCENARIES) {
                records.erase(character.GetName());
                continue;
            }
            record = std::make_unique<SCommentaryRecord>();
            // The first sight only sets the baseline, so a mercenary who enters the fight already
            // wounded makes no remark about it.
            record->healthFraction = health;
            continue;
        }
        const float before = record->healthFraction;
        // Only a downward crossing counts. A drop from 0.55 to 0.10 in one tick posts both
        // remarks, and healing back to a threshold lets its remark come again.
        if (health < 0.5f && before >= 0.5f)
            Post(*merc, EVENT_WOUNDED);
        if (health < 0.15f && before >= 0.15f)
            Post(*merc, EVENT_BADLY_WOUNDED);
        record->healthFraction = health;
    }
}

void CCombatCommentary::OnCharacterEvent(CPlayer& player, CCombat& combat, std::unique_ptr<CPlayerEvent> event)
{
    if (event == nullptr)
        return;
    CWorldCharacter& character = player.GetCharacter();
    // Copied now because the event is moved away before the id is tested for a reaction.
    const int32_t id = event->id;
    if (character.GetFaction() == FACTION_MERCENARIES && id == EVENT_ENEMY_SEEN) {
        const auto found = records.find(character.GetName());
        if (found != records.end() && found->second != nullptr && found->second->spottedSaid == 0) {
            // Marked before the knowledge filter below, so the first sighting earns its remark
            // even when the sighting event itself is dropped.
            found->second->spottedSaid = 1;
            Post(player, EVENT_FIRST_ENEMY_SEEN);
        }
        // A source the human side barely knows stays unmentioned.
        const CKnowledgePlayer* known = combat.GetHumanKnowledge().FindKnownPlayer(event->valueA);
        // A source with no knowledge entry passes; one with an entry at 40 or below is dropped,
        // and the event is destroyed on return.
        if (known == nullptr || known->certainty > kQuietKnowledge)
            character.GetEvents().PostEvent(std::move(event));
        return;
    }
    character.GetEvents().PostEvent(std::move(event));
    if (character.GetFaction() != FACTION_MERCENARIES)
        return;
    int32_t reaction = 0;
    if (id == EVENT_KILLED)
        reaction = kReactionKilled;
    else if (id == EVENT_LEVEL_GAINED)
        reaction = kReactionLevelGained;
    else
        return;
    std::vector<CPlayer*> mercs;
    combat.CollectAliveMercs(mercs);
    for (CPlayer* merc : mercs)
        merc->GetCharacter().UpdateRelation(character, reaction);
}

void CCombatCommentary::OnAttacked(int32_t attackerId, CPlayer& player)
{
    CWorldCharacter& character = player.GetCharacter();
    if (character.GetFaction() != FACTION_MERCENARIES)
        return;
    const auto found = records.find(character.GetName());
    if (found == records.end() || found->second == nullptr)
        return;
    SCommentaryRecord& record = *found->second;
    SCommentaryRecord::SAttackSlot* slot = nullptr;
    // A repeated attacker refreshes its own slot, so one enemy firing three times can't fill all
    // three.
    for (SCommentaryRecord::SAttackSlot& candidate : record.slots) {
        if (candidate.attacker == attackerId) {
            slot = &candidate;
            break;
        }
    }
    if (slot == nullptr) {
        // The oldest slot; ties keep the earlier one.
        slot = &record.slots[0];
        // Unused slots hold the largest age and are taken first, in order; after that the attacker
        // heard from longest ago is replaced.
        float oldest = std::max(record.slots[0].age, -1.0f);
        for (SCommentaryRecord::SAttackSlot& candidate : record.slots) {
            if (candidate.age > oldest) {
                oldest = candidate.age;
                slot = &candidate;
            }
        }
        slot->attacker = attackerId;
    }
    slot->age = 0.0f;
    // The remark needs all three slots within the window. Attackers 7, 8 and 9 at 0, 1 and 2
    // seconds leave ages of 2, 1 and 0, which passes; had the first come 4 seconds before the
    // last, it would fail.
    for (const SCommentaryRecord::SAttackSlot& each : record.slots) {
        if (!(each.age <= kAttackWindow))
            return;
    }
    character.GetEvents().PostEventAt(EVENT_UNDER_FIRE, player.GetGroundPosition());
}

void CCombatCommentary::AgeAttacks(float dt)
{
    for (auto& [name, record] : records) {
        if (record == nullptr)
            continue;
        for (SCommentaryRecord::SAttackSlot& slot : record->slots) {
            // Unused slots keep their sentinel age, which OnAttacked relies on to fill them first.
            if (slot.age < kNoAttack)
                slot.age += dt;
        }
    }
}

}  // namespace Logic::Kv
