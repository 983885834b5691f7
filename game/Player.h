// The visible side of one character in a tactical level: its display,
// shadow, weapon and attachment nodes, animator, alive ragdoll (the bodies
// the rules' rays hit), footsteps, light context and feedback display. Every
// change the rules report for the character arrives through the listener
// and becomes an animation, a sound event, a feedback mark or a change of
// the nodes; the world view asks it for its nodes every frame. It never
// changes the rules' state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/PlayerDisplay.h"
#include "game/PlayerFeedback.h"
#include "game/PlayerFootsteps.h"
#include "game/PlayerLighting.h"
#include "game/WeaponNodes.h"
#include "game/WorldViewItem.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/PlayerListener.h"
#include "math/MatFrustum.h"
#include "visual/VisViewContext.h"

class CDspMaterial;
class CPskRagdollInstance;
class CScnAnimatedMeshNode;

namespace Logic::Kv {
class CPlayer;
class IPlayer;
}  // namespace Logic::Kv

namespace Visual {
struct SGroup;
}

namespace Game::Kv {

class CDynamics;
class CPlayerAnimationLibrary;
class CPlayerAnimator;
class CPlayerResources;
class CWeaponSet;

class CPlayer : public Game::CWorldViewItem, public Logic::Kv::CPlayerListener {
public:
    // Bits of the state flags.
    enum : uint32_t {
        kShown = 0x1,
        kKilled = 0x2,
        kObserversTold = 0x4,
        kInView = 0x10,
        kUnderHiddenGroup = 0x20,
        kNearWater = 0x40,
        kDeadAtStart = 0x80,
    };
    // Locomotion modes.
    enum : int32_t { kMotionNone = 0, kMotionWalk = 1, kMotionWounded = 2, kMotionRun = 3, kMotionPatrol = 4 };
    // The rules' motion kind that only moves the character.
    static constexpr int32_t kMotionReportOnly = 6;
    static constexpr int32_t kSpeedRingSize = 5;
    // Sound events queued for the game audio.
    static constexpr int32_t kSoundWeaponPull = 28;
    // The id of the empty event the draining side uses as a placeholder.
    static constexpr int32_t kEmptyEventId = 76;
    // The nothing-happened value of the last event.
    static constexpr int32_t kNoLastEvent = 22;
    static constexpr float kInViewPerceptionRate = 1.35f;
    static constexpr float kWaterRadius = 25.0f;
    static constexpr float kFootstepDistance = 500.0f;
    static constexpr uint32_t kRoofRayGroups = 256;
    static constexpr float kShadowSizeFactor = 25.0f;
    static constexpr int32_t kTrackedBoneCount = 6;
    static const char* const kTrackedBoneNames[kTrackedBoneCount];

    // Called once when the dead body has come to rest.
    using DeathObserver = void (*)(void* userData, CPlayer& player, bool deadAtStart);

    // Everything is the caller's and must outlive the player; the weapon
    // set and the dynamics may be null (no weapons, no footsteps).
    CPlayer(Logic::Kv::CPlayer& logicPlayer, Logic::Kv::IPlayer& rulesInterface, int32_t feedbackKind,
            CPlayerAnimationLibrary& library, const CPlayerResources& resources, const CWeaponSet* weapons,
            CDynamics* dynamics);
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    void AddDeathObserver(DeathObserver observer, void* userData) { deathObservers_.emplace_back(observer, userData); }

    // The weapon (or attachment) node of the item, replacing the old one.
    void SetWeaponNode(int32_t weaponItem);
    void SetAttachmentNode(int32_t attachmentItem);
    // The highlighting's pair, either may be null: into the display node
    // and both weapon nodes, and the override onto every sub-mesh of the
    // weapon's and the attachment's model (null removes it).
    void SetHighlight(CDspMaterial* overrideMaterial, CDspMaterial* extraPassMaterial);
    // The feedback display's floating text.
    void SetSpeechText(const std::u16string& text, float seconds) { feedback_.SetText(text, seconds); }

    // The per-frame step; the hidden groups are the level groups the view
    // hides this frame.
    void Update(float dt, float realStep, const CMatFrustum& frustumA, const CMatFrustum& frustumB,
                const std::vector<Visual::SGroup*>& hiddenGroups, uint32_t frameNumber);
    // The body's part of it: ragdoll following, death observers, animation.
    void UpdateBody(float dt, uint32_t frameNumber);
    // The rules' body points follow the alive ragdoll, first brought to
    // where the character stands: sight and fire rays aim at the body as
    // drawn, and a dead body's place is where it came to lie. Unbound
    // before this player goes while the rules' player stays.
    void BindRulesBody();
    void UnbindRulesBody();

    void AddToScene(const CDspViewCamera& camera, CScnList& list, uint32_t passId,
                    const Visual::SViewContext& view) override;
    void AddToHighlightPass(CScnList& list) override;

    // The listener.
    void RefreshIdleAnimation() override;
    void SetIdleVariant(int32_t variant) override;
    void OnClimbLadder(bool up) override;
    void OnLadderTransition(bool entering) override;
    void OnStanceChanged(int32_t stance, bool instant) override;
    void OnHideWeapon() override;
    void OnShowWeapon(int32_t weaponClass, int32_t weaponItem, int32_t attachmentItem, bool instant) override;
    void OnOutfitChanged(const int32_t (&items)[8]) override;
    void OnWeaponJammed() override;
    void OnReload() override;
    void OnMeleeAttack(int32_t kind) override;
    void OnFire(int32_t fireMode) override;
    void OnThrow(bool far) override;
    void OnCommandAcknowledged() override;
    void OnDeath() override;
    void OnLadderFall(int32_t phase) override;
    void OnDeathLoop() override;
    void OnKilledRagdoll(const CMatVector3& impulse, int32_t hitZone) override;
    void SetAnimationSpeed(float factor) override;
    void UpdateMotion(const CMatVector3& position, const CMatVector3& velocity, float heading, float targetHeading,
                      int32_t motionKind) override;
    void ResetAnimationState() override;
    void OnDisarmMine(float duration) override;
    void OnHealStarted(float duration, bool self) override;
    void OnRepairStarted(float duration, bool self) override;
    void OnTreatPlayer(float duration, int32_t mode) override;
    void OnHandleDoor(float duration, int32_t action, int32_t doorKind, bool otherSide) override;
    void OnHealed(int32_t amount, int32_t flags) override;
    void OnDamaged(int32_t amount, uint32_t flags) override;
    void OnHealthChanged(uint32_t current, uint32_t maximum) override;
    void OnHitReaction() override;
    void OnBeg() override;
    void OnEvent(const Logic::Kv::CPlayerEvent& event) override;

    // The placeholder of the drained event queue.
    static Logic::Kv::CPlayerEvent EmptyEvent();

    uint32_t GetStateFlags() const { return stateFlags_; }
    void SetStateFlags(uint32_t flags) { stateFlags_ = flags; }
    int32_t GetId() const { return id_; }
    Logic::Kv::CPlayer& GetLogicPlayer() const { return *logicPlayer_; }
    CPlayerDisplay& GetDisplay() { return display_; }
    const CPlayerDisplay& GetDisplay() const { return display_; }
    CWeapon* GetWeapon() const { return weapon_.get(); }
    CWeaponAttachment* GetAttachment() const { return attachment_.get(); }
    CPlayerAnimator& GetAnimator() const { return *animator_; }
    // Null for a body kind without an alive ragdoll.
    CPskRagdollInstance* GetAliveRagdoll() const { return aliveRagdoll_.get(); }
    CScnAnimatedMeshNode* GetShadowNode() const { return shadowNode_.get(); }
    CPlayerFeedbackDisplay& GetFeedback() { return feedback_; }
    const CPlayerFeedbackDisplay& GetFeedback() const { return feedback_; }
    CPlayerLightContext& GetLightContext() { return lightContext_; }
    const CPlayerFootsteps& GetFootsteps() const { return *footsteps_; }
    float GetHeading() const { return heading_; }
    const CMatMatrix43& GetTransform() const { return transform_; }
    const CMatVector3& GetPosition() const { return transform_.row3; }
    const CMatVector3& GetVelocity() const { return velocity_; }
    int32_t GetLocomotionMode() const { return locomotionMode_; }
    int32_t GetStance() const { return stance_; }
    int32_t GetWeaponClass() const { return weaponClass_; }
    int32_t GetIdleVariant() const { return idleVariant_; }
    float GetAverageSpeed() const { return speedSum_ * 0.2f; }
    std::vector<Logic::Kv::CPlayerEvent>& GetEventQueue() { return events_; }
    std::vector<int32_t>& GetSoundQueue() { return sounds_; }
    int32_t GetLastEvent() const { return lastEvent_; }
    float GetLastEventAge() const { return lastEventAge_; }
    // The game system's pre-update writes a new value and restarts its age.
    void SetLastEvent(int32_t value)
    {
        lastEvent_ = value;
        lastEventAge_ = 0.0f;
    }
    const std::vector<int32_t>& GetTrackedBones() const { return trackedBones_; }
    const std::vector<CMatVector3>& GetTrackedBonePositions() const { return trackedBonePositions_; }

private:
    void CreateAliveRagdoll();
    void SetTransform();
    void Play(int32_t animation, int32_t playMode = 0);
    void Queue(int32_t sound) { sounds_.push_back(sound); }
    void PushSpeed(float speed);
    void UpdateHiddenGroup(const std::vector<Visual::SGroup*>& hiddenGroups);
    // The roof look on the model, or off.
    static void ApplyRoofLook(Visual::CResource* model, const SMtlModifierParameters* parameters);
    void UpdateTwoHandGrip();

    std::vector<std::pair<DeathObserver, void*>> deathObservers_;
    Logic::Kv::CPlayer* logicPlayer_;
    Logic::Kv::IPlayer* rules_;
    const CPlayerResources* resources_;
    const CWeaponSet* weapons_;
    const Logic::Kv::SCharacterTemplate* character_;
    int32_t id_;
    CPlayerDisplay display_;
    CPlayerFeedbackDisplay feedback_;
    CDynamics* dynamics_;
    std::unique_ptr<CPskRagdollInstance> aliveRagdoll_;
    std::unique_ptr<CPlayerAnimator> animator_;
    std::unique_ptr<CScnAnimatedMeshNode> shadowNode_;
    std::unique_ptr<CPlayerFootsteps> footsteps_;
    uint32_t stateFlags_ = kShown;
    float heading_ = 0.0f;
    CMatMatrix43 transform_;
    CMatVector3 velocity_;
    int32_t locomotionMode_ = kMotionNone;
    int32_t stance_ = 2;
    int32_t weaponClass_ = 1;
    int32_t idleVariant_ = 0;
    float speedRing_[kSpeedRingSize] = {};
    int32_t speedIndex_ = 0;
    float speedSum_ = 0.0f;
    std::unique_ptr<CWeapon> weapon_;
    std::unique_ptr<CWeaponAttachment> attachment_;
    std::vector<Logic::Kv::CPlayerEvent> events_;
    std::vector<int32_t> sounds_;
    int32_t lastEvent_ = kNoLastEvent;
    float lastEventAge_ = 0.0f;
    CPlayerLightContext lightContext_;
    std::vector<int32_t> trackedBones_;
    std::vector<CMatVector3> trackedBonePositions_;
    // What the weapon's shadow model is added with: the light context.
    Visual::SViewContext shadowView_;
};

}  // namespace Game::Kv
