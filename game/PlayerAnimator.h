// The character animator: turns one character's animation requests into
// clips of the animation library, cross-fades them on a playback, poses
// the skeleton at a rate that depends on visibility, keeps the character's
// alive ragdoll (its hit bodies) on the animated skeleton, and after death
// hands the body to a physical death ragdoll until it comes to rest.
#pragma once

#include "animation/AniPlayback.h"
#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>
#include <vector>

class CAniAnimation;
class CPskRagdollInstance;
class CScnAnimatedMeshNode;
class CScnNode;

namespace Game::Kv {

class CPlayerAnimationLibrary;
class CPlayerResources;

// Animation numbers: what every request carries.
constexpr int32_t kAnimationNameCount = 51;
extern const char* const kAnimationNames[kAnimationNameCount];

enum : int32_t {
    kAnimNone = 0,
    kAnimIdle = 1,
    kAnimIdleWounded = 2,
    kAnimIdleRelaxed = 3,
    kAnimIdleScared = 4,
    kAnimIdleStunned = 5,
    kAnimIdleHit = 6,
    kAnimBegging = 7,
    kAnimWalk = 8,
    kAnimWalkWounded = 9,
    kAnimRun = 10,
    kAnimPatrol = 11,
    kAnimSingleShoot = 12,
    kAnimAutoShoot = 13,
    kAnimAutoShootBurst = 14,
    kAnimWeaponJam = 15,
    kAnimReload = 16,
    kAnimFromLowerStance = 17,
    kAnimFromHigherStance = 18,
    kAnimThrowClose = 19,
    kAnimThrowFar = 20,
    kAnimDeath = 21,
    kAnimLadderFall = 22,
    kAnimLadderFallImpact = 23,
    kAnimLadderFallToDying = 24,
    kAnimLadderFallToStunned = 25,
    kAnimDeathLoop = 26,
    kAnimShowWeapon = 27,
    kAnimHideWeapon = 28,
    kAnimCommandGo = 30,
    kAnimClimbUp = 47,
    kAnimClimbDown = 48,
};

// Selection tables: idle by idle variant, fire by fire mode, movement by
// locomotion mode.
constexpr int32_t kIdleVariantCount = 5;
constexpr int32_t kFireModeCount = 3;
constexpr int32_t kLocomotionModeCount = 5;
extern const int32_t kIdleAnimations[kIdleVariantCount];
extern const int32_t kFireAnimations[kFireModeCount];
extern const int32_t kMovementAnimations[kLocomotionModeCount];

// Play modes.
constexpr int32_t kPlayOnce = 0;
constexpr int32_t kPlayLooping = 1;
constexpr int32_t kPlayRepicked = 2;

// Hit zones that name a death-ragdoll part; any other pushes part 0.
constexpr int32_t kHitZonePartCount = 4;
extern const char* const kHitZoneParts[kHitZonePartCount];

class CPlayerAnimator {
public:
    // The body kind is the character record's; the alive ragdoll is the
    // player's (null when it has none).
    CPlayerAnimator(CPlayerAnimationLibrary& library, const CPlayerResources& resources,
                    CPskRagdollInstance* aliveRagdoll, int32_t bodyKind);
    // A remaining death ragdoll goes with the animator.
    ~CPlayerAnimator();
    CPlayerAnimator(const CPlayerAnimator&) = delete;
    CPlayerAnimator& operator=(const CPlayerAnimator&) = delete;

    // The clip named by the number in the library instance of the current
    // weapon class, stance and body kind; null when there is none.
    const CAniAnimation* Lookup(int32_t animationNumber) const;
    // Makes the number current and its clip pending. The cross-fade is the
    // fade limit, at most half the clip's length (none for the ladder
    // falls); immediate starts it at the next update. A missing clip leaves
    // the previous one playing. Clears the re-pick flag in every case.
    void Play(int32_t animationNumber, int32_t playMode, float fadeLimit, bool immediate);
    // Play, unless the number is already current and re-pick is not set;
    // true when it played.
    bool PlayUnlessCurrent(int32_t animationNumber, int32_t playMode, float fadeLimit, bool immediate);
    void PlayFire(int32_t fireMode);
    void PlayMovement(int32_t locomotionMode);
    void PlayIdle(int32_t idleVariant);
    // While an idle or movement animation is current: the playback speed
    // from the speed against the rules' pace for the stance and mode.
    void SetLocomotionSpeed(int32_t locomotionMode, float speed);
    // Stops the playback and empties its blend tree; nothing is current.
    void Reset();

    // The display node is an animated mesh node or the character display:
    // a node with a pose of its own.
    void Update(float dt, bool inView, CScnNode& displayNode, CScnAnimatedMeshNode* shadowNode,
                int32_t characterId, uint32_t frameNumber);

    // The death ragdoll takes the body on the display node's skeleton, the
    // impulse pushing the part of the hit zone.
    void StartDeathRagdoll(const CMatVector3& impulse, int32_t hitZone, CScnNode& displayNode);
    // Tracks the bodies' movement and moves the transform's position to
    // the torso; false (transform unchanged) when there is no physical death
    // ragdoll yet or it has no torso.
    bool FollowDeathRagdoll(CMatMatrix43& transform);

    // The current clip and the playback's phase; false (null, 0) before any.
    bool GetCurrentClip(const CAniAnimation*& clip, float& time) const;

    // Setting either marks the clips for a fresh pick.
    void SetWeaponClass(int32_t weaponClass);
    void SetStance(int32_t stance);
    void SetRepick() { repick = true; }
    void SetPlaybackSpeed(float speed) { playback.speed = speed; }

    int32_t GetWeaponClass() const { return weaponClass; }
    int32_t GetStance() const { return stance; }
    int32_t GetBodyKind() const { return bodyKind; }
    bool IsRepick() const { return repick; }
    bool IsFrozen() const { return frozen; }
    int32_t GetCurrentAnimation() const { return currentAnimation; }
    int32_t GetPlayMode() const { return playMode; }
    float GetCrossFadeTime() const { return crossFadeTime; }
    float GetStartDelay() const { return startDelay; }
    const CAniAnimation* GetPendingClip() const { return pendingClip; }
    const CAniPlayback& GetPlayback() const { return playback; }
    CAniPlayback& GetPlayback() { return playback; }
    // Physical and following the bodies.
    bool HasDeathRagdoll() const { return deathRagdoll != nullptr; }
    CPskRagdollInstance* GetDeathRagdoll() const { return deathRagdoll; }
    float GetStillnessTime() const { return stillnessTime; }
    float GetRagdollTime() const { return ragdollTime; }

private:
    void DeleteDeathRagdoll();

    CPlayerAnimationLibrary& library;
    const CPlayerResources& resources;
    CPskRagdollInstance* aliveRagdoll;
    int32_t bodyKind;
    int32_t weaponClass = 5;  // none set yet
    int32_t stance = 4;       // none set yet
    bool repick = false;
    bool frozen = false;
    int32_t currentAnimation = 0;
    CAniPlayback playback;
    CPskRagdollInstance* deathRagdoll = nullptr;
    std::vector<CMatVector3> bodyPositions;
    float stillnessTime = 0.0f;
    float sleepCountdown = 0.0f;
    float startDelay = 0.0f;
    int32_t playMode = 0;
    float crossFadeTime = 0.0f;
    const CAniAnimation* pendingClip = nullptr;
    const CAniAnimation* currentClip = nullptr;
    float ragdollTime = 0.0f;
};

}  // namespace Game::Kv
