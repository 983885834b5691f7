#include "logic/ai/KnowledgeAI.h"

#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/WorldCharacter.h"
#include "navigation/NavMoveEntities.h"

#include <algorithm>

namespace Logic::Kv {

namespace {

constexpr float kThreatFreshness = 6.0f;
constexpr float kAttackAge = 4.0f;
constexpr float kUnknownRange = 10.0f;
constexpr float kRefreshCertainty = 80.0f;
constexpr float kRefreshAge = 3.0f;
constexpr float kRecentAge = 3600.0f;
constexpr float kVisibleEpsilon = 1.1920929e-7f;

bool PassesFilter(const SPlayerFilter& filter, int32_t faction)
{
    if (filter.relation == 3 || filter.faction == KNOWLEDGE_NO_FACTION)
        return true;
    return GetFactionRelation(filter.faction, faction) == filter.relation;
}

}  // namespace

CKnowledgeAI::CKnowledgeAI(CCombat& combat, CPlayer& player)
    : CKnowledge(player.GetFaction(), player.GetId(), &combat), player(&player)
{
}

int32_t CKnowledgeAI::NoticePlayer(const CKnowledgePlayer& entry)
{
    const int32_t result = CKnowledge::NoticePlayer(entry);
    if (entry.observerId == player->GetId() &&
        (result == NOTICE_NEW || (result == NOTICE_KNOWN_HEARD && entry.IsSeen())))
        combat->ReportPlayerSighting(entry);
    return result;
}

void CKnowledgeAI::MergeOwnObservations(CKnowledge& own, IAllyKnowledgeSource* allies)
{
    TakeYoungerAges(own);
    AddFallenAllies(own);
    for (const CKnowledgePlayer& entry : own.GetPlayers()) {
        if (!AreFactionsAllied(entry.faction, faction)) {
            NoticePlayer(entry);
            continue;
        }
        if ((entry.flags & KNOWLEDGE_FLAG_DEAD) != 0 || allies == nullptr)
            continue;
        CKnowledgeAI* ally = allies->FindAllyKnowledge(entry.GetId());
        if (ally == nullptr || ally == this)
            continue;
        if (ally->GetPlayer().GetGroundPosition().Distance(player->GetGroundPosition()) < kShareDistance)
            Merge(*ally, false);
    }
    for (const CKnowledgeItem& entry : own.GetItems())
        NoticeItem(entry);
    own.Reset();
}

void CKnowledgeAI::RefreshSeenPoses(CCombat& combat)
{
    for (CKnowledgePlayer& entry : players) {
        if (!(entry.certainty > kRefreshCertainty) || !(entry.age < kRefreshAge))
            continue;
        if (const CPlayer* known = combat.FindPlayer(entry.GetId()))
            entry.pose = SPlayerState(*known);
    }
}

void CKnowledgeAI::ComputeThreatScores()
{
    for (CKnowledgePlayer& entry : players) {
        if (entry.IsDown() || GetFactionRelation(faction, entry.faction) != RELATION_HOSTILE) {
            entry.threatScore = -1.0f;
            continue;
        }
        const float freshness = 1.0f - std::clamp(entry.age, 0.0f, kThreatFreshness) * 0.16666667f;
        const CPlayer* known = combat->FindPlayer(entry.GetId());
        const float range = std::max(known != nullptr ? known->GetEngagementRange() : kUnknownRange, 1.0f);
        const float distance = player->GetGroundPosition().Distance(entry.pose.GetPosition());
        entry.threatScore = (1.0f - std::clamp(distance / range, 0.0f, 1.0f)) * freshness;
    }
}

void CKnowledgeAI::ComputeAttackScores()
{
    const float range = std::max(player->GetEngagementRange(), 1.0f);
    for (CKnowledgePlayer& entry : players) {
        if (entry.IsDown() || entry.age > kAttackAge ||
            GetFactionRelation(faction, entry.faction) != RELATION_HOSTILE) {
            entry.attackScore = 0.0f;
            continue;
        }
        const float freshness = 1.0f - std::clamp(entry.age, 0.0f, kAttackAge) * 0.25f;
        const float distance = player->GetGroundPosition().Distance(entry.pose.GetPosition());
        entry.attackScore = (1.0f - std::clamp(distance / range, 0.0f, 1.0f)) * freshness;
    }
}

void CKnowledgeAI::CollectKnownPlayers(std::vector<const CKnowledgePlayer*>& out, const CMatVector3& from,
                                       float maxAge, float maxDistance, const SPlayerFilter& filter) const
{
    for (const CKnowledgePlayer& entry : players) {
        if (entry.IsDown() || !PassesFilter(filter, entry.faction) || !(entry.age < maxAge))
            continue;
        if (from.Distance(entry.pose.GetPosition()) < maxDistance)
            out.push_back(&entry);
    }
}

const CKnowledgePlayer* CKnowledgeAI::FindNearestKnownPlayer(float maxAge, float maxDistance,
                                                             const SPlayerFilter& filter) const
{
    std::vector<const CKnowledgePlayer*> candidates;
    CollectKnownPlayers(candidates, player->GetGroundPosition(), maxAge, maxDistance, filter);
    if (candidates.empty())
        return nullptr;
    CNavMoveEntity* entity = player->GetEntity();
    const CKnowledgePlayer* best = nullptr;
    float bestLength = 0.0f;
    for (const CKnowledgePlayer* candidate : candidates) {
        // Without a move entity nothing is reachable: the first one is kept.
        const float length = entity != nullptr ? entity->GetPathLengthTo(candidate->pose.GetPosition())
                                               : CNavMoveEntity::kNoPathLength;
        if (best == nullptr || length < bestLength) {
            best = candidate;
            bestLength = length;
        }
    }
    return best;
}

const CKnowledgeItem* CKnowledgeAI::FindThreateningGrenade() const
{
    const SPlayerState own(*player);
    for (const CKnowledgeItem& entry : items) {
        if (entry.type != COMBAT_ITEM_GRENADE || !(entry.age < kGrenadeThreatAge))
            continue;
        if (!(entry.position.Distance(player->GetGroundPosition()) < kGrenadeThreatDistance))
            continue;
        // Nobody casts the ray: the grenade is no body that could block it.
        float fraction = 0.0f;
        CMatVector3 mean;
        CRaycast::ComputeVisibleFractionFrom(entry.position, entry.position, -1, CRaycast::TYPE_MUZZLE, own,
                                             SPlayerState::SET_WHOLE_BODY, fraction, mean);
        if (fraction > 0.0f)
            return &entry;
    }
    return nullptr;
}

bool CKnowledgeAI::IsExposedToKnownEnemy() const
{
    const SPlayerState own(*player);
    for (const CKnowledgePlayer& entry : players) {
        if (entry.IsDown() || GetFactionRelation(entry.faction, faction) != RELATION_HOSTILE ||
            !(entry.age < kExposureAge))
            continue;
        if (!(entry.pose.GetPosition().Distance(player->GetGroundPosition()) < kExposureDistance))
            continue;
        float fraction = 0.0f;
        CMatVector3 mean;
        // Seen from the eye itself; the aim point lies ahead of it.
        CRaycast::ComputeVisibleFractionFrom(entry.pose.GetBodyPoint(SPlayerState::POINT_EYE, false),
                                             entry.pose.GetBodyPoint(SPlayerState::POINT_EYE, true), entry.GetId(),
                                             CRaycast::TYPE_VISIBILITY, own, SPlayerState::SET_WHOLE_BODY, fraction,
                                             mean);
        if (fraction > kVisibleEpsilon)
            return true;
    }
    return false;
}

const CKnowledgePlayer* CKnowledgeAI::GetMostThreatening() const
{
    const CKnowledgePlayer* best = nullptr;
    for (const CKnowledgePlayer& entry : players) {
        if (entry.threatScore > -1.0f && (best == nullptr || entry.threatScore > best->threatScore))
            best = &entry;
    }
    return best;
}

const CKnowledgePlayer* CKnowledgeAI::GetMostRecent() const
{
    const CKnowledgePlayer* best = nullptr;
    for (const CKnowledgePlayer& entry : players) {
        if (entry.age < kRecentAge && (best == nullptr || entry.age < best->age))
            best = &entry;
    }
    return best;
}

}  // namespace Logic::Kv
