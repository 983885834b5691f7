#include "logic/tactical/TargetEvaluation.h"

#include "logic/ai/Knowledge.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/ShotSpread.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "physics/PskActor.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {
namespace {

constexpr float kTiny = 1.1920929e-7f;  // 2^-23
constexpr float kTwoPi = 6.2831855f;
// A shooter of this faction may pick anyone.
constexpr int32_t kFactionAny = 6;
// Past-cover test: how far short of the body the cover may stop the line,
// and how far beside or beyond the head the line is tried.
constexpr float kCoverReach = 15.0f;
constexpr float kPastHead = 5.0f;
constexpr int32_t kSampleAzimuths = 12;
constexpr int32_t kSampleRadii = 10;
constexpr float kSampleShare = 0.008333334f;  // 1/120

CMatVector3 Normalized(const CMatVector3& v)
{
    const float length = v.Length();
    if (!(length > kTiny))
        return CMatVector3();
    return CMatVector3(v.x / length, v.y / length, v.z / length);
}

CMatVector3 Between(const CMatVector3& from, const CMatVector3& to)
{
    return CMatVector3(to.x - from.x, to.y - from.y, to.z - from.z);
}

// Whether a visibility ray from the muzzle toward the point, 5 past it,
// meets nothing.
bool IsLineFreePast(const SPlayerState& shooter, const CMatVector3& point)
{
    SPlayerState aiming = shooter;
    aiming.SetAimTarget(point);
    const CMatVector3 muzzle = aiming.GetBodyPoint(SPlayerState::POINT_EYE, true);
    const CMatVector3 beyond = Normalized(Between(muzzle, point));
    const CMatVector3 end(point.x + beyond.x * kPastHead, point.y + beyond.y * kPastHead,
                          point.z + beyond.z * kPastHead);
    return !CRaycast::IsRayBlocked(muzzle, end, CRaycast::TYPE_VISIBILITY, shooter.ownerId,
                                   CRaycast::SENDER_CHARACTER);
}

// A target too old or too far to be judged: false. Otherwise the hit value
// its distance gives, before any ray is cast.
bool GetRangeHitValue(const CKnowledgePlayer& known, const CShooterInfo& shooter, float& hitValue)
{
    if (known.age > kTargetMemorySeconds)
        return false;
    const float distance = shooter.state.GetPosition().Distance(known.pose.GetPosition());
    if (!(distance <= shooter.engagementRange))
        return false;
    hitValue = shooter.engagementRange > 0.0f ? 1.0f - distance / shooter.engagementRange : 0.0f;
    return true;
}

}  // namespace

CShooterInfo::CShooterInfo(const CPlayer& player)
    : state(player), faction(player.GetCharacter().GetFaction()), engagementRange(player.GetEngagementRange())
{
}

int32_t GetZoneReferencePoint(int32_t zone)
{
    static constexpr int32_t kPoints[STargetEvaluation::ZONE_COUNT] = {
        SPlayerState::POINT_HEAD, SPlayerState::POINT_TORSO, SPlayerState::POINT_LEFT_THIGH,
        SPlayerState::POINT_RIGHT_THIGH};
    return zone >= 0 && zone < STargetEvaluation::ZONE_COUNT ? kPoints[zone] : SPlayerState::POINT_TORSO;
}

STargetEvaluation EvaluateTarget(const CKnowledgePlayer& known, const CShooterInfo& shooter, const CCombat& combat,
                                 bool indirectAllowed)
{
    STargetEvaluation result;
    result.target = &known;
    float rangeHitValue = 0.0f;
    if (!GetRangeHitValue(known, shooter, rangeHitValue))
        return result;
    const CMatVector3& at = known.pose.GetPosition();

    SPlayerState viewer = shooter.state;
    viewer.SetAimTarget(at);
    // The viewer's own view (eye to body) is the same for every zone: one
    // ray decides whether any zone can be seen.
    const int32_t viewKind = CRaycast::GetViewPointKind(CRaycast::TYPE_VISIBILITY);
    const CMatVector3 eye = viewer.GetBodyPoint(viewKind, true);
    const bool viewClear = CRaycast::IsLineClear(eye, CRaycast::TYPE_VISIBILITY, viewer.GetBodyPoint(viewKind, false),
                                                 viewer.ownerId, CRaycast::SENDER_CHARACTER);
    bool any = false;
    for (int32_t zone = 0; viewClear && zone < STargetEvaluation::ZONE_COUNT; ++zone) {
        float visible = 0.0f;
        CMatVector3 mean;
        CRaycast::ComputeVisiblePointsFraction(eye, viewer.ownerId, CRaycast::TYPE_VISIBILITY, known.pose, zone,
                                               visible, mean);
        if (!(visible > kTiny))
            continue;
        const CMatVector3 point = known.pose.GetBodyPoint(GetZoneReferencePoint(zone), true);
        if (IsTargetPointSafe(point, viewer, combat)) {
            result.zones[zone] = true;
            any = true;
        }
    }
    result.hitValue = 0.0f;
    if (any) {
        result.hitValue = rangeHitValue;
        if (result.hitValue >= kTiny)
            return result;
    }
    if (indirectAllowed && CanHitPastCover(shooter, known.pose) &&
        IsTargetPointSafe(known.pose.GetBodyPoint(2, true), viewer, combat))
        result.indirect = true;
    return result;
}

STargetEvaluation SelectBestTarget(const CShooterInfo& shooter, const std::vector<CKnowledgePlayer>& known,
                                   const CCombat& combat, bool indirectAllowed)
{
    // A target's score is at most threat x its hit value from the distance
    // alone (or x the indirect score), known before any ray is cast. The
    // candidates are judged highest bound first and one that cannot beat the
    // best so far is not judged at all; ties go to the earlier entry, so the
    // choice is the first strictly best in the list's order, as judging
    // every entry in order gives.
    struct SCandidate {
        float bound;
        size_t index;
    };
    std::vector<SCandidate> candidates;
    candidates.reserve(known.size());
    for (size_t i = 0; i < known.size(); ++i) {
        const CKnowledgePlayer& entry = known[i];
        if ((entry.flags & (KNOWLEDGE_FLAG_DYING | KNOWLEDGE_FLAG_DEAD)) != 0)
            continue;
        if (shooter.faction != kFactionAny && GetFactionRelation(shooter.faction, entry.faction) != RELATION_HOSTILE)
            continue;
        // Too old or too far to be judged: never a target, not even the
        // zero-score one.
        float hitValue = 0.0f;
        if (!GetRangeHitValue(entry, shooter, hitValue))
            continue;
        float bound = 0.0f;  // a score of threat x 0
        if (hitValue > kTiny)
            bound = std::max(bound, entry.threatScore * hitValue);
        if (indirectAllowed)
            bound = std::max(bound, entry.threatScore * kIndirectScore);
        candidates.push_back({bound, i});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const SCandidate& a, const SCandidate& b) { return a.bound > b.bound; });

    STargetEvaluation best;
    best.hitValue = 0.0f;
    float bestScore = -1.0f;
    size_t bestIndex = known.size();
    const auto beats = [&](float score, size_t index) {
        return score > bestScore || (bestIndex != known.size() && score == bestScore && index < bestIndex);
    };
    for (const SCandidate& candidate : candidates) {
        if (!beats(candidate.bound, candidate.index))
            continue;
        const CKnowledgePlayer& entry = known[candidate.index];
        const STargetEvaluation evaluated = EvaluateTarget(entry, shooter, combat, indirectAllowed);
        if (evaluated.hitValue < 0.0f)
            continue;
        float factor = 0.0f;
        if (evaluated.hitValue > kTiny)
            factor = evaluated.hitValue;
        else if (evaluated.indirect)
            factor = kIndirectScore;
        const float score = entry.threatScore * factor;
        if (beats(score, candidate.index)) {
            bestScore = score;
            bestIndex = candidate.index;
            best = evaluated;
        }
    }
    return best;
}

bool CanHitPastCover(const CShooterInfo& shooter, const SPlayerState& target)
{
    const CMatVector3 muzzle = shooter.state.GetBodyPoint(SPlayerState::POINT_EYE, true);
    const CMatVector3 body = target.GetBodyPoint(2, true);
    CMatVector3 stop;
    if (!CRaycast::RaycastPoint(muzzle, body, CRaycast::TYPE_VISIBILITY, shooter.state.ownerId,
                                CRaycast::SENDER_CHARACTER, stop))
        stop = body;
    if (stop.Distance(body) > kCoverReach)
        return false;
    // Standing there: a remembered live pose keeps its own points, a pose
    // without them takes the stance table's.
    SPlayerState standing = target;
    standing.stance = 2;
    const CMatVector3 head = standing.GetBodyPoint(SPlayerState::POINT_HEAD, true);
    if (IsLineFreePast(shooter.state, head))
        return true;
    const CMatVector3 dir = Normalized(Between(muzzle, head));
    const CMatVector3 side = Normalized(dir.Cross(CMatVector3(0.0f, 1.0f, 0.0f)));
    for (const float sign : {kPastHead, -kPastHead}) {
        const CMatVector3 beside(head.x + side.x * sign, head.y + side.y * sign, head.z + side.z * sign);
        if (IsLineFreePast(shooter.state, beside))
            return true;
    }
    return false;
}

bool IsTargetPointSafe(const CMatVector3& point, const SPlayerState& shooter, const CCombat& combat)
{
    SPlayerState aiming = shooter;
    aiming.SetAimTarget(point);
    float fraction = 0.0f;
    CRaycast::ComputeFriendlyFreeFraction(aiming, point, combat, fraction);
    return fraction > kSafeFireFraction;
}

void SampleHitChances(const SPlayerState& shooter, std::map<int32_t, float>& chances,
                      const CWorldCharacter& character, int32_t fireMode, const CMatVector3& aimPoint,
                      int32_t hitKind)
{
    const SItemWeaponData* weapon = character.GetInventory().GetWeaponData();
    if (weapon == nullptr || !CRaycast::IsMuzzleClear(shooter, CRaycast::TYPE_SHOT))
        return;
    const float length = weapon->bestRange * 20.0f;
    const CMatVector3 muzzle = shooter.GetBodyPoint(SPlayerState::POINT_EYE, true);
    const CMatVector3 d = Normalized(Between(muzzle, aimPoint));
    if (!(length > 0.0f) || d.Dot(d) < 0.5f)
        return;
    int32_t count = 1;
    if (fireMode == 1)
        count = weapon->burst;
    else if (fireMode == 2)
        count = weapon->autoFire;
    count = std::max(count, 1);
    float spread = 0.0f;
    for (int32_t n = 1; n <= count; ++n)
        spread += ComputeShotSpread(character, shooter.stance, n);
    spread /= float(count);
    // No weapon reach: the shot flies straight.
    const float reach = spread > 0.0f ? std::tan(spread) : 0.0f;
    const CRaycast::CSender sender{shooter.ownerId, CRaycast::SENDER_CHARACTER};
    const CShotDeflector deflector(d);
    for (int32_t i = 0; i < kSampleAzimuths; ++i) {
        const float azimuth = float(i) * kTwoPi / float(kSampleAzimuths);
        const float sine = std::sin(azimuth);
        const float cosine = std::cos(azimuth);
        for (int32_t j = 1; j <= kSampleRadii; ++j) {
            const CMatVector3 direction = deflector.Deflect(sine, cosine, float(j) * reach / float(kSampleRadii));
            const CPskRaycastHit hit = CRaycast::TypedRaycast(CRaycast::TYPE_SHOT, sender, muzzle, direction, length);
            if (!hit.hit || int32_t(hit.group) != hitKind || hit.entity == nullptr)
                continue;
            // 120 shares of the rounded 1/120 would make a little more than 1.
            float& chance = chances[int32_t(hit.entity->ownerId & 0xFFFFFFu)];
            chance = std::min(1.0f, chance + kSampleShare);
        }
    }
}

}  // namespace Logic::Kv
