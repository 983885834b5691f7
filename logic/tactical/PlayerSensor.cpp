#include "logic/tactical/PlayerSensor.h"

#include "base/BaseRandom.h"
#include "logic/ai/Knowledge.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/LevelLighting.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatScalar.h"
#include "physics/PskActor.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {
namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;

// Notice and sure-sight distances by combat item type.
constexpr float kNoticeDistance[12] = {100, 100, 1000, 1000, 1000, 1000, 1000, 100, 1000, 1000, 1000, 1000};
constexpr float kItemSureSight[12] = {15, 30, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};

float WrapRadians(float a)
{
    const float turns = a / (2.0f * kPi);
    return (turns - std::floor(turns + 0.5f)) * 2.0f * kPi;
}

float RollFraction(CBaseRandom& random)
{
    return float(double(random.NextUInt32()) / 4294967296.0);
}

}  // namespace

CPlayerSensor::CPlayerSensor(bool guard, CCombat& combat, CPlayer& player)
    : timer(RollFraction(combat.GetRandom())),
      guard(guard),
      combat(&combat),
      ownerId(player.GetCharacter().GetId()),
      player(&player),
      character(&player.GetCharacter()),
      knowledge(std::make_unique<CKnowledge>(player.GetCharacter().GetFaction(), ownerId, &combat))
{
    std::fill(std::begin(itemTypeFlags), std::end(itemTypeFlags), uint8_t(1));
    if (character->GetFaction() == FACTION_MERCENARIES) {
        for (const int32_t type : {2, 4, 5, 9, 10, 11})
            itemTypeFlags[type] = 0;
    }
}

CPlayerSensor::~CPlayerSensor() = default;

void CPlayerSensor::RestartPhase()
{
    timer = RollFraction(combat->GetRandom());
}

bool CPlayerSensor::PassesHorizontalSight(const SSightParameters& sight, const CMatVector3& point)
{
    const float dx = point.x - sight.eye.x;
    const float dz = point.z - sight.eye.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    if (distance > sight.range)
        return false;
    if (distance < kEpsilon)
        return true;
    return std::fabs(WrapRadians(std::atan2(dz, dx) - sight.heading)) < sight.fieldOfView * kDegrees;
}

bool CPlayerSensor::PassesLookCone(const SSightParameters& sight, const CMatVector3& point)
{
    const CMatVector3 d = sight.lookDirection.GetNormalized();
    const CMatVector3 n = d.Cross(CMatVector3(0.0f, 1.0f, 0.0f)).GetNormalized().Cross(d);
    CMatVector3 v;
    point.Subtract(sight.eye, v);
    const float s = v.Dot(n);
    CMatVector3 stretch;
    n.Scale(s / sight.verticalFactor - s, stretch);
    v.Add(stretch, v);
    const float cosine = std::clamp(d.Dot(v.GetNormalized()), -1.0f, 1.0f);
    return std::acos(cosine) <= sight.fieldOfView * kDegrees - 0.1f;
}

float CPlayerSensor::ComputeVisibleFraction(const SSightParameters& sight, const CPlayer& target,
                                            bool lookCone) const
{
    if (!PassesHorizontalSight(sight, target.GetGroundPosition()))
        return 0.0f;
    const SPlayerState state(target);
    float fraction = 0.0f;
    for (const int32_t kind : {0, 4, 7, 8}) {
        const CMatVector3 point = state.GetBodyPoint(kind, false);
        if (lookCone && !PassesLookCone(sight, point))
            continue;
        // The target's own body does not hide its points.
        int32_t hitId = -1;
        const bool hit = CRaycast::RaycastPlayer(sight.eye, point, CRaycast::TYPE_VISIBILITY, ownerId,
                                                 CRaycast::SENDER_CHARACTER, hitId);
        if (!hit || hitId == target.GetId())
            fraction += 0.25f;
    }
    return fraction;
}

float CPlayerSensor::ComputeNoticeScore(const SSightParameters& sight, const CPerceptionAttractor& attractor,
                                        const CMatVector3& ownPosition, const CMatVector3& position,
                                        float visibility)
{
    if (visibility > 0.0f) {
        const float score = attractor.GetVisibility(sight.glasses) * visibility;
        if (score > kEpsilon && character->RollSkillCheck(CWorldCharacter::CHECK_MARGIN, score) > 0)
            return 100.0f;
    }
    if (guard)
        return 0.0f;
    const float distance = ownPosition.Distance(position);
    const float falloff =
        distance <= sight.nearRange && sight.nearRange > 0.0f ? (sight.nearRange - distance) / sight.nearRange : 0.0f;
    const float score = attractor.noiseLevel * falloff * 0.5f;
    if (!(score > kEpsilon))
        return 0.0f;
    return float(std::max(0, character->RollSkillCheck(CWorldCharacter::CHECK_MARGIN, score)));
}

bool CPlayerSensor::Update(float dt, const SPlayerState& own, CCombat& combat)
{
    if (timer > 0.0f) {
        timer -= rate * dt;
        return false;
    }
    timer = kLookInterval;
    SSightParameters sight;
    player->GetSightParameters(sight, guard);
    const float reach = std::max(sight.range, sight.nearRange);
    const CMatVector3& ownPosition = own.GetPosition();
    const int32_t ownFaction = character->GetFaction();

    seenPlayers.clear();
    seenItems.clear();
    combat.FindPlayersInRadius(ownPosition, reach, seenPlayers, ownerId, kAnyPlayer, 0);
    combat.CollectCombatItemsInRadius(ownPosition, reach, itemTypeFlags, seenItems);

    for (CPlayer* other : seenPlayers) {
        if (other->GetId() == ownerId)
            continue;
        const bool lookCone = ownFaction != FACTION_MERCENARIES && other->GetFaction() == FACTION_MERCENARIES &&
                              player->GetAlertLevel() == 1;
        const float visible = ComputeVisibleFraction(sight, *other, lookCone);
        if (!(visible > kEpsilon))
            continue;
        const float distance = ownPosition.Distance(other->GetGroundPosition());
        float certainty = 100.0f;
        if (ownFaction != FACTION_MERCENARIES && !(distance < kSureSightDistance)) {
            if (other->time > 0.2f) {
                other->exposure = other->GetFaction() == FACTION_MERCENARIES
                                      ? combat.GetLighting().GetExposure(*other)
                                      : 1.0f;
                other->time = 0.0f;
            }
            certainty = ComputeNoticeScore(sight, *other, ownPosition, other->GetGroundPosition(), visible);
            if (!(certainty > kEpsilon))
                continue;
        }
        knowledge->NoticePlayer(CKnowledgePlayer(ownerId, *other, certainty));
    }

    for (CCombatItem* item : seenItems) {
        const int32_t type = item->GetType();
        if (type < 0 || type >= 12)
            continue;
        const CMatVector3 centre = item->GetPerceptionCentre();
        const float distance = ownPosition.Distance(centre);
        if (distance > kNoticeDistance[type])
            continue;
        float visible = 0.0f;
        if (PassesHorizontalSight(sight, centre)) {
            CMatVector3 delta;
            centre.Subtract(sight.eye, delta);
            const float length = delta.Length();
            if (length < 1e-9f) {
                visible = 1.0f;
            } else {
                const CPskRaycastHit hit = CRaycast::TypedRaycast(
                    CRaycast::TYPE_VISIBILITY, CRaycast::CSender{ownerId, CRaycast::SENDER_CHARACTER}, sight.eye,
                    CMatVector3(delta.x / length, delta.y / length, delta.z / length), length);
                // Only the item's own shape is the item: the ids a hit
                // carries are those of characters and vehicles, which
                // share their numbers with items, and an item made in play
                // takes another number in a loaded game.
                if (!hit.hit || (hit.entity != nullptr && hit.entity == item->GetActor()))
                    visible = 1.0f;
            }
        }
        float certainty;
        if (visible > kEpsilon && distance < kItemSureSight[type])
            certainty = 100.0f;
        else
            certainty = ComputeNoticeScore(sight, *item, ownPosition, centre, visible);
        if (certainty > kEpsilon)
            knowledge->NoticeItem(CKnowledgeItem(ownerId, *item, certainty));
    }
    return true;
}

void CPlayerSensor::AddPlayerKnowledge(bool useOwnId, const CPlayer& other)
{
    knowledge->NoticePlayer(CKnowledgePlayer(useOwnId ? ownerId : -1, other, 100.0f));
}

void CPlayerSensor::AddItemKnowledge(const CCombatItem& item)
{
    knowledge->NoticeItem(CKnowledgeItem(ownerId, item, 0.0f));
}

void InitReactionTimer(CBaseRandom& random, SReactionTimer& timer, const CWorldCharacter& character)
{
    const float agility = float(character.GetEffectiveAttribute(CWorldCharacter::ATTRIBUTE_AGILITY));
    timer.current = (100.0f - agility) * 0.01f * RollFraction(random);
    timer.remaining = timer.current;
    timer.previous = 0.0f;
}

bool UpdateReactionTimer(CBaseRandom& random, SReactionTimer& timer, const CWorldCharacter& character, float dt)
{
    timer.remaining = std::min(timer.remaining, 10.0f);
    timer.remaining -= dt;
    if (timer.remaining > 0.0f)
        return false;
    const float agility = float(character.GetEffectiveAttribute(CWorldCharacter::ATTRIBUTE_AGILITY));
    timer.previous = timer.current;
    timer.current = (100.0f - agility) * 0.01f * RollFraction(random) * 0.7f + 0.15f;
    timer.remaining = timer.current;
    return true;
}

}  // namespace Logic::Kv
