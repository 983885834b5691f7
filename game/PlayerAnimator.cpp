/*
 * Turns requests by animation number into clips, plays them, and takes a dying character from
 * animation through a physical fall to a fixed pose. A request only stores a pending clip; Update
 * starts it once the start delay has run out, evaluates the pose and copies it to the shadow.
 * After StartDeathRagdoll, Update steps the bodies instead, and FollowDeathRagdoll has to run
 * between updates because it alone resets the stillness timer during the fall. At rest the ragdoll
 * is deleted and the animator stays frozen. No request finds a clip until weapon class and stance
 * are set within the library's ranges.
 */
#include "game/PlayerAnimator.h"

#include "animation/AniPose.h"
#include "game/PlayerAnimationLibrary.h"
#include "game/PlayerResources.h"
#include "logic/tactical/Player.h"
#include "physics/PskActor.h"
#include "physics/PskRagdoll.h"
#include "physics/PskRagdollInstance.h"
#include "scene/ScnMeshNode.h"
#include "visual/VisInstances.h"

#include <algorithm>
#include <cmath>

namespace Game::Kv {

// Indexed by animation number, so the order must match the kAnim constants. Numbers may share a
// name: 13 and 14 both select "autoshoot", yet count as different animations when
// PlayUnlessCurrent compares them.
const char* const kAnimationNames[kAnimationNameCount] = {
    "",
    "idle",
    "idle_wounded",
    "idle_relaxed",
    "idle_scared",
    "idle_stunned",
    "idle_hit",
    "begging",
    "walk",
    "walk_wounded",
    "run",
    "patrol",
    "singleshoot",
    "autoshoot",
    "autoshoot",
    "weapon_jam",
    "reload",
    "from_lower_stance",
    "from_higher_stance",
    "throw_close",
    "throw_far",
    "death",
    "ladder_fall",
    "ladder_fall_impact",
    "ladder_fall_to_dying",
    "ladder_fall_to_stunned",
    "death_loop",
    "show_weapon",
    "hide_weapon",
    "disarm_mine",
    "command_go",
    "repair_heal_self",
    "repair_heal",
    "door_open_kick",
    "door_open_push",
    "door_open_pull",
    "door_close_push",
    "door_close_pull",
    "door_slide_left",
    "door_slide_right",
    "door_slide_up",
    "door_slide_down",
    "pick_lock",
    "crowbar",
    "pick_lock",
    "melee",
    "melee_low",
    "climb_up",
    "climb_down",
    "ladder_to_neutral",
    "neutral_to_ladder",
};

const int32_t kIdleAnimations[kIdleVariantCount] = {kAnimIdle, kAnimIdleRelaxed, kAnimIdleScared, kAnimIdleStunned,
                                                    kAnimDeathLoop};
const int32_t kFireAnimations[kFireModeCount] = {kAnimSingleShoot, kAnimAutoShoot, kAnimAutoShootBurst};
// Mode 0 gives the same number as idle variant 0. Whichever of PlayMovement and PlayIdle asked
// first keeps its play mode until a re-pick or another number.
const int32_t kMovementAnimations[kLocomotionModeCount] = {kAnimIdle, kAnimWalk, kAnimWalkWounded, kAnimRun,
                                                           kAnimPatrol};

const char* const kHitZoneParts[kHitZonePartCount] = {"head", "torso", "lowLeg_Lf", "lowLeg_Rt"};

namespace {

constexpr float kTiny = 1.1920929e-7f;
// Requests fade over at most this long; idles and movement over less.
constexpr float kRequestFade = 0.5f;
constexpr float kLoopFade = 0.3f;
// Idle and movement animations are numbers up to this one.
constexpr int32_t kLastLocomotionAnimation = kAnimPatrol;
constexpr float kDeathBlendTime = 0.1f;
// The death ragdoll may not fall asleep before this.
constexpr float kSleepDelay = 1.2f;
constexpr float kStillFor = 0.3f;
// Average body movement per frame below which the ragdoll counts as still.
constexpr float kStillMovement = 0.008f;

float Distance(const CMatVector3& a, const CMatVector3& b)
{
    const float x = a.x - b.x;
    const float y = a.y - b.y;
    const float z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// The display pose's matrices onto the shadow pose, bone by bone, as far
// as both skeletons reach.
void CopyPose(CAniPose& from, CAniPose& to)
{
    // The smaller skeleton sets the limit: 60 and 45 bones copy 45. Zero must return early, since
    // the matrix copy below takes count + 1 entries and would still copy one.
    const uint32_t count = std::min(from.GetBoneCount(), to.GetBoneCount());
    if (count == 0)
        return;
    std::copy_n(from.GetWorldMatrices(), count + 1, to.GetWorldMatrices());
    std::copy_n(from.GetBoneTransforms(), count, to.GetBoneTransforms());
    std::copy_n(from.GetPalette(), count, to.GetPalette());
}

}  // namespace

// The library, the resources and the alive ragdoll are borrowed and must stay valid while the
// animator is in use; only the death ragdoll is owned.
CPlayerAnimator::CPlayerAnimator(CPlayerAnimationLibrary& animationLibrary, const CPlayerResources& playerResources,
                                 CPskRagdollInstance* alive, int32_t characterBodyKind)
    : library(animationLibrary), resources(playerResources), aliveRagdoll(alive), bodyKind(characterBodyKind)
{
}

CPlayerAnimator::~CPlayerAnimator()
{
    DeleteDeathRagdoll();
}

void CPlayerAnimator::DeleteDeathRagdoll()
{
    // The instance drops its animation skeleton before its ragdoll.
    delete deathRagdoll;
    deathRagdoll = nullptr;
}

const CAniAnimation* CPlayerAnimator::Lookup(int32_t animationNumber) const
{
    if (animationNumber <= kAnimNone || animationNumber >= kAnimationNameCount)
        return nullptr;
    // The initial weapon class 5 and stance 4 lie outside the library's axes, so the instance is
    // null and no clip is found until both are set.
    Visual::CAnimation* instance = library.GetInstance(weaponClass, stance, bodyKind);
    return instance ? instance->SelectClip(kAnimationNames[animationNumber]) : nullptr;
}

void CPlayerAnimator::Play(int32_t animationNumber, int32_t mode, float fadeLimit, bool immediate)
{
    // Set before the lookup, so a number without a clip still becomes current, and
    // PlayUnlessCurrent then turns down repeats of it until a re-pick. The failed lookup also
    // drops a clip that was still pending.
    currentAnimation = animationNumber;
    pendingClip = Lookup(animationNumber);
    if (pendingClip) {
        playMode = mode;
        // A fall from a ladder cuts in at once.
        if (animationNumber == kAnimLadderFall || animationNumber == kAnimLadderFallImpact)
            crossFadeTime = 0.0f;
        else
            crossFadeTime = std::min(fadeLimit, 0.5f * pendingClip->GetDuration());
        // Without this the clip waits until the delay left by the previous clip's cross-fade has
        // run out. The fade itself is capped by length: with a limit of 0.5, a clip of 0.6 s fades
        // over 0.3 s and one of 2 s over 0.5 s.
        if (immediate)
            startDelay = 0.0f;
    }
    repick = false;
}

bool CPlayerAnimator::PlayUnlessCurrent(int32_t animationNumber, int32_t mode, float fadeLimit, bool immediate)
{
    if (animationNumber == currentAnimation && !repick)
        return false;
    Play(animationNumber, mode, fadeLimit, immediate);
    return true;
}

void CPlayerAnimator::PlayFire(int32_t fireMode)
{
    // Uses Play rather than PlayUnlessCurrent, so each shot picks and starts a clip again even
    // when the same fire animation is current.
    if (fireMode >= 0 && fireMode < kFireModeCount)
        Play(kFireAnimations[fireMode], kPlayOnce, kRequestFade, true);
}

void CPlayerAnimator::PlayMovement(int32_t locomotionMode)
{
    if (locomotionMode >= 0 && locomotionMode < kLocomotionModeCount)
        PlayUnlessCurrent(kMovementAnimations[locomotionMode], kPlayLooping, kLoopFade, false);
}

void CPlayerAnimator::PlayIdle(int32_t idleVariant)
{
    if (idleVariant < 0 || idleVariant >= kIdleVariantCount)
        return;
    const int32_t number = kIdleAnimations[idleVariant];
    // The death loop loops; the other idles pick a fresh variant at each end.
    PlayUnlessCurrent(number, number == kAnimDeathLoop ? kPlayLooping : kPlayRepicked, kLoopFade, false);
}

void CPlayerAnimator::SetLocomotionSpeed(int32_t locomotionMode, float speed)
{
    if (currentAnimation > kLastLocomotionAnimation)
        return;
    // The rules' table columns: 0 run, 1 walk, 2 patrol, 3 wounded.
    int32_t column = 0;
    float factor = 1.0f;
    // Modes 0 and 3 keep the run column and factor 1.
    switch (locomotionMode) {
    case 1:
        column = 1;
        factor = 0.5f;
        break;
    case 2:
        column = 3;
        factor = 1.2f;
        break;
    case 4:
        column = 2;
        break;
    default:
        break;
    }
    const float base = Logic::Kv::CPlayer::GetTableSpeed(stance, column) * factor * 36.0f;
    // No stance known yet: no pace to compare with.
    if (!(base > 0.0f))
        return;
    // With a base of 2, a speed of 1.8 plays at 0.9, while 0.5 gives 0.25 and is raised to 0.6.
    // Update puts the speed back to 1 when it starts a clip, so this has to be called again
    // afterwards.
    playback.speed = std::min(std::max(speed / base, 0.6f), 1.2f);
}

void CPlayerAnimator::Reset()
{
    playback.Stop();
    // With number 0 current, a request for any other number passes PlayUnlessCurrent, and the
    // repeat lookup in Update finds nothing.
    currentAnimation = kAnimNone;
}

void CPlayerAnimator::SetWeaponClass(int32_t value)
{
    // Only a real change sets the flag, so this can be called every frame without restarting
    // clips. The running clip plays on until the next request or its own end picks from the new
    // class.
    if (value != weaponClass) {
        weaponClass = value;
        repick = true;
    }
}

void CPlayerAnimator::SetStance(int32_t value)
{
    if (value != stance) {
        stance = value;
        repick = true;
    }
}

void CPlayerAnimator::Update(float dt, bool inView, CScnNode& displayNode, CScnAnimatedMeshNode* shadowNode,
                             int32_t characterId, uint32_t frameNumber)
{
    auto* posed = static_cast<CAniPose*>(displayNode.GetPose());
    if (posed == nullptr)
        return;
    startDelay -= dt;
    if (!deathRagdoll && !frozen) {
        if (pendingClip) {
            if (startDelay <= 0.0f) {
                playback.speed = 1.0f;
                currentClip = pendingClip;
                playback.Play(pendingClip, crossFadeTime > 0.0f, crossFadeTime);
                // The next clip that is not immediate waits until this fade is over, so fades do
                // not cut each other off.
                startDelay = crossFadeTime;
                pendingClip = nullptr;
                playback.SetLooping(playMode == kPlayLooping);
            }
        } else if (!playback.IsPlaying() && playMode == kPlayRepicked) {
            // A repicked clip has ended: choose again under the same number. The choice starts at
            // the next update at the earliest, with the fade time the last Play left.
            pendingClip = Lookup(currentAnimation);
        }
        playback.Update(dt);
    }

    const uint32_t stagger = inView ? 3u : 5u;
    // Adding the id spreads characters over the frames: hidden id 4 is due at frame 11 (15 % 5 is
    // 0), id 5 at frame 10. A visible character is posed every frame regardless, so for it the
    // stagger only thins out the alive ragdoll's updates. A step of zero time always evaluates.
    bool evaluate = dt < kTiny || (uint32_t(characterId) + frameNumber) % stagger == 0;
    bool poseChanged = false;
    CAniPose& pose = *posed;

    if (deathRagdoll) {
        ragdollTime += dt;
        stillnessTime += dt;
        const float before = sleepCountdown;
        sleepCountdown -= dt;
        CPskRagdoll& ragdoll = deathRagdoll->GetRagdoll();
        // Acts as the countdown crosses zero. In steps of 0.5 it runs 1.2, 0.7, 0.2, -0.3, and the
        // third step raises the threshold that StartDeathRagdoll set to 0.
        if (before >= 0.0f && sleepCountdown <= 0.0f)
            ragdoll.SetSleepEnergyThreshold(1.0f);
        // A ragdoll of no bodies has nothing to wait for.
        const bool atRest =
            ragdoll.AreBodiesSleeping(uint32_t(ragdoll.actors.size())) || stillnessTime > kStillFor;
        // Rest was judged before this step, so the bodies write the skeleton once more before the
        // ragdoll is deleted. That last pose is the one the frozen character keeps.
        deathRagdoll->Update(displayNode.transform, dt, true, true);
        if (atRest) {
            DeleteDeathRagdoll();
            frozen = true;
        }
        poseChanged = true;
        evaluate = true;
    } else if (!frozen && (inView || evaluate)) {
        if (playback.IsChanged()) {
            pose.SetBlendTree(playback.GetRoot());
            playback.ClearChanged();
        }
        pose.Evaluate();
        pose.Skin();
        poseChanged = true;
    }

    // Comes after the posing so that the hit bodies follow this frame's skeleton. During a fall it
    // runs every frame, and it stops in the very update that freezes the body.
    if (!frozen && evaluate && aliveRagdoll)
        aliveRagdoll->Update(displayNode.transform, dt, false, false);

    if (poseChanged && shadowNode)
        CopyPose(pose, shadowNode->Pose());
}

void CPlayerAnimator::StartDeathRagdoll(const CMatVector3& impulse, int32_t hitZone,
                                        CScnNode& displayNode)
{
    auto* pose = static_cast<CAniPose*>(displayNode.GetPose());
    // Death is taken once: a second call during the fall or after the freeze does nothing, and its
    // impulse is lost.
    if (deathRagdoll || frozen || pose == nullptr)
        return;
    const SPskRagdollSet* set = resources.GetDeathRagdoll();
    if (!set || !set->description) {
        // Nothing to fall with: the body stays as it stands.
        frozen = true;
        return;
    }
    deathRagdoll = new CPskRagdollInstance(*pose, set->weights, *set->description, set->layout,
                                           displayNode.transform, kDeathBlendTime, true);
    deathRagdoll->Update(displayNode.transform, 0.0f, true, true);
    ragdollTime = 0.0f;
    stillnessTime = 0.0f;
    sleepCountdown = kSleepDelay;
    CPskRagdoll& ragdoll = deathRagdoll->GetRagdoll();
    ragdoll.SetSleepEnergyThreshold(0.0f);

    int32_t part = -1;
    if (hitZone >= 0 && hitZone < kHitZonePartCount)
        part = PskFindRagdollPartIndex(kHitZoneParts[hitZone], *set->description);
    // A zone without a part of its name pushes the first part.
    if (part < 0 || size_t(part) >= ragdoll.actors.size())
        part = 0;
    if (size_t(part) < ragdoll.actors.size() && ragdoll.actors[size_t(part)])
        ragdoll.actors[size_t(part)]->AddForce(impulse);

    // Starting positions by actor index, against which the first FollowDeathRagdoll call measures
    // movement. Empty actor slots keep a default entry so the indices stay aligned.
    bodyPositions.assign(ragdoll.actors.size(), CMatVector3());
    for (size_t i = 0; i < ragdoll.actors.size(); ++i) {
        if (CPskActor* actor = ragdoll.actors[i]) {
            actor->SetGravity(true);
            bodyPositions[i] = actor->position;
        }
    }
}

bool CPlayerAnimator::FollowDeathRagdoll(CMatMatrix43& transform)
{
    if (!deathRagdoll || deathRagdoll->GetState() != PSK_RAGDOLL_PHYSICAL || !(ragdollTime > 0.1f))
        return false;
    CPskRagdoll& ragdoll = deathRagdoll->GetRagdoll();
    const size_t count = std::min(ragdoll.actors.size(), bodyPositions.size());
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        if (const CPskActor* actor = ragdoll.actors[i]) {
            sum += Distance(actor->position, bodyPositions[i]);
            bodyPositions[i] = actor->position;
        }
    }
    // The average is movement since the previous call, not per second. Ten bodies that moved 0.1
    // in total average 0.01 and restart the timer; 0.05 averages 0.005 and lets it run towards the
    // freeze. This comes before the torso test, so a ragdoll without a torso is still tracked.
    if (count > 0 && sum / float(count) > kStillMovement)
        stillnessTime = 0.0f;

    const int32_t torso = PskFindRagdollPartIndex("torso", ragdoll.description);
    if (torso < 0 || size_t(torso) >= ragdoll.actors.size() || !ragdoll.actors[size_t(torso)])
        return false;
    // Only the position follows the torso; the rotation stays as the caller passed it. The ragdoll
    // must then be given the moved transform too.
    transform.row3 = ragdoll.actors[size_t(torso)]->position;
    deathRagdoll->SetTransform(transform);
    return true;
}

bool CPlayerAnimator::GetCurrentClip(const CAniAnimation*& clip, float& time) const
{
    // Set when Update starts a clip, not when one is requested, so the current animation number
    // can already belong to a clip that is still pending.
    if (!currentClip) {
        clip = nullptr;
        time = 0.0f;
        return false;
    }
    clip = currentClip;
    time = playback.GetPhase();
    return true;
}

}  // namespace Game::Kv
