/*
 * Turns what the rules report about one character into what is seen and heard. The listener calls
 * request animations from the animator, put sound numbers and rules events into two queues for
 * others to drain, run the progress marks and swap the weapon nodes. UpdateMotion places the
 * character and picks the movement animation. Each frame Update works out the view, water and roof
 * state and keeps it as bits of stateFlags_; AddToScene reads those bits to choose the nodes, so
 * it relies on Update having run first. After OnKilledRagdoll the death ragdoll moves the
 * character, and UpdateBody tells the death observers when it is done.
 */
#include "game/Player.h"

#include <algorithm>
#include <cmath>

#include "animation/AniSkeleton.h"
#include "game/Dynamics.h"
#include "game/ItemDescriptionSets.h"
#include "game/PlayerAnimator.h"
#include "game/PlayerResources.h"
#include "game/WaterEffects.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/WorldCharacter.h"
#include "physics/PskActor.h"
#include "physics/PskMain.h"
#include "physics/PskRagdoll.h"
#include "physics/PskRagdollInstance.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "visual/VisGroups.h"
#include "visual/VisTemplateInstance.h"
#include "visual/WaterScene.h"

namespace Game::Kv {

namespace {

// Cross-fade limit of the requests the listener plays.
constexpr float kRequestFade = 0.5f;
// Radians. UpdateMotion compares this with the angle between the current and the target heading,
// so a difference of 31 degrees counts as turning and one of 29 does not.
constexpr float kTurning = 30.0f * MatPi / 180.0f;
// Compared with the average of the last five speeds, not with the current one.
constexpr float kFastSpeed = 5.0f;
// The least rise of the five-entry average from one report to the next. One entry weighs a fifth,
// so the new speed has to exceed the one it replaces by more than 5.
constexpr float kAccelerating = 1.0f;
// With this class OnShowWeapon creates no nodes, and both Update and AddToScene pass over the
// weapon.
constexpr int32_t kNoWeaponClass = 4;
// The highest idle or movement animation number.
constexpr int32_t kLastLocomotionAnimation = kAnimPatrol;

// Animation numbers the listener plays beyond the animator's named ones.
enum : int32_t {
    kAnimDisarmMine = 29,
    kAnimRepairHealSelf = 31,
    kAnimRepairHeal = 32,
    kAnimDoorOpenKick = 33,
    kAnimDoorOpenPush = 34,
    kAnimDoorOpenPull = 35,
    kAnimDoorClosePush = 36,
    kAnimDoorClosePull = 37,
    kAnimDoorSlideLeft = 38,
    kAnimDoorSlideRight = 39,
    kAnimDoorSlideUp = 40,
    kAnimDoorSlideDown = 41,
    kAnimPickLockWithKey = 42,
    kAnimCrowbar = 43,
    kAnimPickLock = 44,
    kAnimMelee = 45,
    kAnimMeleeLow = 46,
    kAnimLadderToNeutral = 49,
    kAnimNeutralToLadder = 50,
};

// Sound events.
enum : int32_t {
    // These numbers go into the sound queue as they are. 28 is taken too: it is kSoundWeaponPull,
    // declared in the class.
    kSoundDoorOpenJailSliding = 0,
    kSoundDoorCloseJailSliding = 1,
    kSoundDoorOpenStandard = 3,
    kSoundDoorOpenKick = 4,
    kSoundDoorBigOpen = 5,
    kSoundDoorCloseStandard = 7,
    kSoundDoorBigClose = 8,
    kSoundCrowbarStart = 10,
    kSoundCrowbarSuccess = 11,
    kSoundCrowbarFail = 12,
    kSoundPicklockStart = 13,
    kSoundPicklockSuccess = 14,
    kSoundPicklockFail = 15,
    kSoundDoorKey = 16,
    kSoundDoorKeyFail = 17,
    kSoundDefuse = 18,
    kSoundDefuseSuccess = 19,
    kSoundDefuseFail = 20,
    kSoundRepairStart = 21,
    kSoundRepairSuccess = 22,
    kSoundRepairFail = 23,
    kSoundHealStart = 24,
    kSoundHealSuccess = 25,
    kSoundHealFail = 26,
    kSoundWeaponStore = 27,
    kSoundGunJammed = 29,
    kSoundMinePlant = 30,
    kSoundExplosivePlant = 32,
    kSoundExplosivePlantAlarm = 33,
    kSoundGrenadeThrowing = 34,
    kSoundLootStart = 35,
    kSoundReload = 36,
    kSoundLadderStep = 37,
    kSoundLadderFall = 38,
    kSoundDyingFalling = 39,
};

// Progress marks of the feedback display.
enum : int32_t {
    kMarkHeal = 0,
    kMarkRepair = 1,
    kMarkDisarm = 2,
    kMarkPickLock = 3,
    kMarkTreat = 4,
    kMarkPlantMine = 5,
    kMarkCrowbar = 6,
    kMarkKey = 7,
};

// The rules' part number of a ragdoll body: the hit zone named like it,
// else its place in the description.
int32_t BodyPartNumber(const CPskRagdollDescription& description, size_t body)
{
    // The lookup goes from zone name to body index, so each zone is tried until one resolves to
    // this body. A zone the description does not have gives a negative index and is passed over.
    for (int32_t zone = 0; zone < kHitZonePartCount; ++zone) {
        const int32_t index = PskFindRagdollPartIndex(kHitZoneParts[zone], description);
        if (index >= 0 && size_t(index) == body)
            return zone;
    }
    return int32_t(body);
}

// Whether the animation holds a long weapon with both hands.
bool AsksTwoHands(int32_t animation)
{
    // Animation numbers, both ends included: 5 and 7 ask for two hands, 6 and 13 do not.
    return (animation >= 0 && animation <= 5) || (animation >= 7 && animation <= 12) || animation == 41;
}

}  // namespace

// The order matters: trackedBones_ and trackedBonePositions_ use the same index as this table, and
// the light context receives the positions in this order.
const char* const CPlayer::kTrackedBoneNames[kTrackedBoneCount] = {
    "Bone01_Spine", "Bone01_Spine1", "Bone01_L_UpperArm", "Bone01_R_UpperArm", "Bone01_L_Calf", "Bone01_R_Calf",
};

// The members are initialized in the order the class declares them. The display reads *character_,
// so character_ has to stay declared ahead of display_.
CPlayer::CPlayer(Logic::Kv::CPlayer& logicPlayer, Logic::Kv::IPlayer& rulesInterface, int32_t feedbackKind,
                 CPlayerAnimationLibrary& library, const CPlayerResources& resources, const CWeaponSet* weapons,
                 CDynamics* dynamics)
    : logicPlayer_(&logicPlayer),
      rules_(&rulesInterface),
      resources_(&resources),
      weapons_(weapons),
      character_(&logicPlayer.GetCharacter().GetTemplate()),
      id_(logicPlayer.GetId()),
      display_(resources, *character_),
      feedback_(logicPlayer.GetFaction() == 0, feedbackKind),
      dynamics_(dynamics)
{
    // The order is fixed: the animator is handed the alive ragdoll's pointer, which stays null for
    // a body kind without one, and the footsteps are handed the animator.
    CreateAliveRagdoll();
    animator_ = std::make_unique<CPlayerAnimator>(library, resources, aliveRagdoll_.get(), BodyKindOf(*character_));
    footsteps_ = std::make_unique<CPlayerFootsteps>(*animator_, display_, resources, dynamics, *character_);

    const bool alive = (logicPlayer.GetStateFlags() & Logic::Kv::CPlayer::STATE_ALIVE) != 0;
    // Either sign is enough: the alive bit missing or the character flagged dead. UpdateBody
    // passes the bit to the death observers, so they can tell a body that was already dead from a
    // character killed during play.
    if (!alive || logicPlayer.GetCharacter().HasFlag(Logic::Kv::CWorldCharacter::FLAG_DEAD))
        stateFlags_ |= kDeadAtStart;

    if (const CAniSkeleton* skeleton = display_.Pose().GetSkeleton()) {
        for (const char* name : kTrackedBoneNames)
            trackedBones_.push_back(skeleton->FindBone(AniHashBoneName(name)));
    } else {
        // Without a skeleton every entry is -1, the value AddToScene skips, so both vectors keep
        // their full length and the positions keep their initial values.
        trackedBones_.assign(kTrackedBoneCount, -1);
    }
    trackedBonePositions_.resize(trackedBones_.size());

    if (CScnResource* mesh = resources.GetShadowMesh(BodyKindOf(*character_))) {
        shadowNode_ = std::make_unique<CScnAnimatedMeshNode>(*mesh, CMatMatrix43());
        // The shadow mesh is marked as a caster and loses its drawn flag; the character that is
        // seen comes from display_.
        shadowNode_->flags = (shadowNode_->flags | kScnNodeAfterShadows | kScnNodeShadowCaster) & ~kScnNodeDrawn;
        shadowNode_->shadowExtent = kShadowSizeFactor;
    }
}

CPlayer::~CPlayer()
{
    // The animator was given the alive ragdoll's pointer, so it goes first and the ragdoll last.
    animator_.reset();
    shadowNode_.reset();
    // The display keeps pointers to the nodes.
    display_.SetWeaponNodes(nullptr, nullptr);
    weapon_.reset();
    attachment_.reset();
    footsteps_.reset();
    aliveRagdoll_.reset();
}

void CPlayer::BindRulesBody()
{
    // Without an alive ragdoll the rules keep whatever sample points they had.
    if (!aliveRagdoll_)
        return;
    // A zero step brings the bodies to the display's transform before the rules get the ragdoll,
    // so their first ray does not meet bodies at an old place.
    aliveRagdoll_->Update(display_.transform, 0.0f, false, false);
    logicPlayer_->GetBodySamplePoints().BindRagdoll(&aliveRagdoll_->GetRagdoll());
}

void CPlayer::UnbindRulesBody()
{
    // Only this player's own binding is taken away. If the rules' points have been bound to
    // another ragdoll meanwhile, that binding stays.
    if (aliveRagdoll_ && logicPlayer_->GetBodySamplePoints().ragdoll == &aliveRagdoll_->GetRagdoll())
        logicPlayer_->GetBodySamplePoints().BindRagdoll(nullptr);
}

void CPlayer::CreateAliveRagdoll()
{
    // A body kind without an alive ragdoll (a creature) has no bodies for
    // the rules' rays, as a weapon item without a node has no weapon.
    const SPskRagdollSet* set = resources_->GetAliveRagdoll(BodyKindOf(*character_));
    // The skeleton is needed as well as the description, since the ragdoll instance is built on
    // the display's pose.
    if (!set || !set->description || !display_.Pose().GetSkeleton())
        return;
    aliveRagdoll_ = std::make_unique<CPskRagdollInstance>(display_.Pose(), set->weights, *set->description,
                                                          set->layout, display_.transform, 0.0f, false);
    CPskRagdoll& ragdoll = aliveRagdoll_->GetRagdoll();
    ragdoll.SetSleepEnergyThreshold(0.0f);
    for (size_t i = 0; i < ragdoll.actors.size(); ++i) {
        CPskActor* actor = ragdoll.actors[i];
        if (!actor)
            continue;
        // The owner id packs the part number into the top 8 bits and the character's id into the
        // low 24. Part 3 of character 17 becomes 0x03000011. The mask keeps a larger or negative
        // id from spilling into the part number.
        actor->ownerId = (uint32_t(BodyPartNumber(*set->description, i)) << 24) | (uint32_t(id_) & 0xFFFFFFu);
        // This group marks the bodies of the living; OnKilledRagdoll moves them to the dead group.
        actor->SetGroup(Logic::Kv::TACTICAL_GROUP_BODY);
    }
}

Logic::Kv::CPlayerEvent CPlayer::EmptyEvent()
{
    // Placeholder with its own id and -1 in both values.
    Logic::Kv::CPlayerEvent event(kEmptyEventId, -1.0f);
    event.valueA = -1;
    event.valueB = -1;
    return event;
}

void CPlayer::SetWeaponNode(int32_t weaponItem)
{
    // The display holds raw pointers, so it has to let go of the old weapon before reset() frees
    // it. The attachment is not touched and stays attached.
    display_.SetWeaponNodes(nullptr, attachment_.get());
    weapon_.reset();
    if (weapons_)
        weapon_ = weapons_->CreateWeapon(weaponItem);
    if (weapon_) {
        weapon_->Init();
        // The variant depends on whether an attachment is present, so SetAttachmentNode selects it
        // again after each change.
        weapon_->SelectVariant(attachment_ != nullptr);
        // UpdateHiddenGroup changes materials only when the roof state flips. A node created while
        // the character is already under a roof has to get the look here, or it would keep its
        // normal materials until the next flip.
        if (stateFlags_ & kUnderHiddenGroup)
            ApplyRoofLook(weapon_->GetModel(), &resources_->GetRoofParameters());
    }
    display_.SetWeaponNodes(weapon_.get(), attachment_.get());
    Queue(kSoundWeaponPull);
}

void CPlayer::SetAttachmentNode(int32_t attachmentItem)
{
    // As in SetWeaponNode, the display drops the pointer before the node is freed.
    display_.SetWeaponNodes(weapon_.get(), nullptr);
    attachment_.reset();
    if (weapons_)
        attachment_ = weapons_->CreateAttachment(attachmentItem);
    if (attachment_) {
        attachment_->Init();
        if (stateFlags_ & kUnderHiddenGroup)
            ApplyRoofLook(attachment_->GetModel(), &resources_->GetRoofParameters());
    }
    display_.SetWeaponNodes(weapon_.get(), attachment_.get());
    // Also runs when no attachment came out of the call, which puts the weapon back to its variant
    // without one.
    if (weapon_)
        weapon_->SelectVariant(attachment_ != nullptr);
}

void CPlayer::ApplyRoofLook(Visual::CResource* model, const SMtlModifierParameters* parameters)
{
    if (!model)
        return;
    // Null parameters take the look off: the modifier is cleared and the alternate materials are
    // switched off in the same call.
    model->ApplyMaterialModifier(parameters);
    model->SetAlternateMaterials(parameters != nullptr);
}

void CPlayer::SetHighlight(CDspMaterial* overrideMaterial, CDspMaterial* extraPassMaterial)
{
    display_.SetHighlight(overrideMaterial, extraPassMaterial);
    CWeaponModelNode* nodes[2] = {weapon_.get(), attachment_.get()};
    for (CWeaponModelNode* node : nodes) {
        if (!node)
            continue;
        // The argument order is the reverse of the display's: here the extra pass material comes
        // first and the override second.
        node->SetHighlightMaterials(extraPassMaterial, overrideMaterial);
        if (Visual::CResource* model = node->GetModel())
            model->SetOverrideMaterial(overrideMaterial);
    }
}

void CPlayer::SetTransform()
{
    display_.SetTransform(transform_, true);
    if (shadowNode_)
        shadowNode_->SetTransform(transform_, true);
    // The floating texts and marks hang on the character's position, so the anchor moves with
    // every transform change, including those made by the death ragdoll.
    feedback_.SetAnchor(transform_.row3);
}

void CPlayer::Play(int32_t animation, int32_t playMode)
{
    // Shared by most listener calls. Requests that need another cross-fade, or should go through
    // PlayUnlessCurrent, address the animator directly.
    animator_->Play(animation, playMode, kRequestFade, false);
}

// Per frame ------------------------------------------------------------------

void CPlayer::Update(float dt, float realStep, const CMatFrustum& frustumA, const CMatFrustum& frustumB,
                     const std::vector<Visual::SGroup*>& hiddenGroups, uint32_t frameNumber)
{
    // The event's age runs on realStep, while the animation, footsteps and weapon effects run on
    // dt.
    lastEventAge_ += realStep;

    // Being in either frustum is enough. The bounds are tested before UpdateBody moves anything
    // this frame.
    const bool inView = frustumA.ClassifyBox(display_.worldBounds) != MatOutside ||
                        frustumB.ClassifyBox(display_.worldBounds) != MatOutside;
    stateFlags_ = inView ? stateFlags_ | kInView : stateFlags_ & ~kInView;
    // Set again every frame, so the rules' sensor scale falls back to 1 as soon as the character
    // leaves both frustums.
    rules_->SetSensorScale(inView ? kInViewPerceptionRate : 1.0f);

    UpdateBody(dt, frameNumber);

    bool nearWater = false;
    if (dynamics_) {
        if (CWaterManager* water = dynamics_->GetWaterManager()) {
            if (Visual::CWaterScene* scene = water->GetWaterScene())
                nearWater = scene->FindInSphere(CMatSphere(transform_.row3, kWaterRadius)) != nullptr;
        }
    }
    // This bit decides whether AddToScene answers a reflection pass at all. Without dynamics, a
    // water manager or a water scene it is cleared.
    stateFlags_ = nearWater ? stateFlags_ | kNearWater : stateFlags_ & ~kNearWater;

    const CMatVector3& eye = frustumA.GetReferencePoint();
    const float dx = eye.x - transform_.row3.x;
    const float dz = eye.z - transform_.row3.z;
    // The distance to the first frustum's reference point is measured on the ground plane only, so
    // the camera's height does not count. A killed character leaves no footsteps.
    if ((stateFlags_ & kShown) && !(stateFlags_ & kKilled) && std::sqrt(dx * dx + dz * dz) < kFootstepDistance) {
        footsteps_->Update(dt, shadowNode_ ? shadowNode_->localBounds : display_.localBounds, transform_, heading_,
                           velocity_, (stateFlags_ & kUnderHiddenGroup) != 0);
    }

    // Out of view the roof bit keeps its last value, which saves the ray cast; AddToScene adds
    // nothing then anyway.
    if (inView)
        UpdateHiddenGroup(hiddenGroups);

    // Runs after UpdateBody, so it sees this frame's animation, and before the weapon is placed in
    // the hands.
    UpdateTwoHandGrip();

    if (weaponClass_ != kNoWeaponClass && weapon_) {
        if (inView && display_.Pose().GetSkeleton())
            weapon_->PlaceInHands(display_.Pose(), transform_);
        // Effects advance out of view too; only the placing depends on the view.
        weapon_->UpdateEffects(dt);
        if (attachment_) {
            // The attachment takes its place from the weapon's hand transform, so PlaceInHands has
            // to come first.
            if (inView)
                attachment_->FollowWeapon(weapon_->GetHandTransform());
            attachment_->UpdateEffects(dt);
        }
    }

    feedback_.Update(realStep, dt);
}

void CPlayer::UpdateBody(float dt, uint32_t frameNumber)
{
    if (animator_->HasDeathRagdoll()) {
        // While the death ragdoll exists it owns the position: it writes transform_, and
        // SetTransform passes the result to the display, the shadow and the feedback anchor.
        if (animator_->FollowDeathRagdoll(transform_))
            SetTransform();
    } else if ((stateFlags_ & kKilled) && !(stateFlags_ & kObserversTold)) {
        // Set before the calls, so the observers hear of the death once. They are reached when no
        // death ragdoll is left, or in the next step if none came into being. An observer must not
        // call AddDeathObserver here, since that could reallocate the vector this loop walks.
        stateFlags_ |= kObserversTold;
        const bool deadAtStart = (stateFlags_ & kDeadAtStart) != 0;
        for (const auto& [observer, userData] : deathObservers_)
            observer(userData, *this, deadAtStart);
    }
    animator_->Update(dt, (stateFlags_ & kInView) != 0, display_, shadowNode_.get(), id_, frameNumber);
    // The next motion report picks the movement animation again.
    if (!animator_->GetPlayback().IsPlaying())
        locomotionMode_ = kMotionNone;
}

void CPlayer::UpdateHiddenGroup(const std::vector<Visual::SGroup*>& hiddenGroups)
{
    bool under = false;
    CPskMain* physics = CPskMain::GetInstance();
    if (physics && !hiddenGroups.empty()) {
        // The ray starts 10 above the character and goes straight down. Only the closest hit
        // counts, so a hidden group lying beneath another surface does not put the character under
        // it.
        const CMatVector3 from(transform_.row3.x, transform_.row3.y + 10.0f, transform_.row3.z);
        const CPskRaycastHit hit = physics->RaycastClosest(from, CMatVector3(0.0f, -1.0f, 0.0f), kRoofRayGroups,
                                                           1000.0f, false);
        if (hit.hit && hit.entity) {
            const uint32_t id = hit.entity->ownerId;
            const uint8_t kind = hit.entity->GetOwnerKind();
            for (const Visual::SGroup* group : hiddenGroups) {
                // Entities and terrain objects have separate ids, so the owner's kind decides
                // which of the group's two lookups is valid for this id.
                if ((kind == 1 && group->FindEntity(id)) || (kind == 0 && group->FindTerrainObject(id))) {
                    under = true;
                    break;
                }
            }
        }
    }
    // The materials are touched only when the state flips. With no hidden groups under stays
    // false, so the look comes off once the view shows the roof again.
    if (under == ((stateFlags_ & kUnderHiddenGroup) != 0))
        return;
    stateFlags_ = under ? stateFlags_ | kUnderHiddenGroup : stateFlags_ & ~kUnderHiddenGroup;
    const SMtlModifierParameters* look = under ? &resources_->GetRoofParameters() : nullptr;
    display_.SetRoofLook(look);
    if (weapon_)
        ApplyRoofLook(weapon_->GetModel(), look);
    if (attachment_)
        ApplyRoofLook(attachment_->GetModel(), look);
}

void CPlayer::UpdateTwoHandGrip()
{
    // Weapon classes other than 0 and 1 keep the grip they have.
    if (!weapon_ || (weaponClass_ != 0 && weaponClass_ != 1))
        return;
    if (!AsksTwoHands(animator_->GetCurrentAnimation()))
        weapon_->SetTwoHanded(false);
    else if (animator_->GetStartDelay() <= 0.0f)
        weapon_->SetTwoHanded(true);
}

void CPlayer::AddToScene(const CDspViewCamera& /*camera*/, CScnList& list, uint32_t /*passId*/,
                         const Visual::SViewContext& view)
{
    const bool reflection = view.IsReflection();
    // A reflection pass needs the character near water, and every pass needs it in view.
    if ((reflection && !(stateFlags_ & kNearWater)) || !(stateFlags_ & kInView))
        return;
    const bool armed = weaponClass_ != kNoWeaponClass;
    // Effects are left out of reflections.
    if (!reflection && armed) {
        if (weapon_)
            weapon_->AddEffectsToScene(list);
        if (attachment_)
            attachment_->AddEffectsToScene(list);
    }
    for (size_t i = 0; i < trackedBones_.size(); ++i) {
        CMatMatrix43 bone;
        // A bone that is missing or yields no matrix keeps the last position stored for it.
        if (trackedBones_[i] >= 0 && display_.Pose().GetBoneWorldMatrix(uint32_t(trackedBones_[i]), bone))
            trackedBonePositions_[i] = bone.row3;
    }
    // Must precede AddNode, which hands the list this context along with the display.
    lightContext_.Update(trackedBonePositions_, list, transform_, display_.localBounds, id_);
    list.AddNode(display_, &lightContext_);
    const bool underRoof = (stateFlags_ & kUnderHiddenGroup) != 0;
    // Reflections and characters under a hidden group stop here: the display has been added, but
    // neither the body's nor the weapon's shadow.
    if (reflection || underRoof)
        return;
    if (shadowNode_)
        list.AddNode(*shadowNode_, nullptr);
    if (armed && weapon_ && weapon_->GetShadowModel()) {
        // The context is copied after its update, so the weapon's shadow model uses the same
        // lighting as the body.
        shadowView_.contexts[0] = lightContext_;
        weapon_->GetShadowModel()->AddToSceneList(list, false, shadowView_);
    }
}

void CPlayer::AddToHighlightPass(CScnList& list)
{
    if (stateFlags_ & kInView)
        list.AddNode(display_, nullptr);
}

// Listener -------------------------------------------------------------------

void CPlayer::RefreshIdleAnimation()
{
    // A running movement animation is not interrupted; the new idle variant shows once the
    // character stands.
    if (locomotionMode_ == kMotionNone)
        animator_->PlayIdle(idleVariant_);
}

void CPlayer::SetIdleVariant(int32_t variant)
{
    // Only stored. It takes effect at the next idle request, and it also steers the choice of door
    // and ladder-fall animations.
    idleVariant_ = variant;
}

void CPlayer::OnClimbLadder(bool up)
{
    Queue(kSoundLadderStep);
    Play(up ? kAnimClimbUp : kAnimClimbDown, kPlayLooping);
}

void CPlayer::OnLadderTransition(bool entering)
{
    Queue(kSoundLadderStep);
    Play(entering ? kAnimNeutralToLadder : kAnimLadderToNeutral);
}

void CPlayer::OnStanceChanged(int32_t stance, bool instant)
{
    // Kept because the direction of the change picks the transition: from 1 to 2 plays
    // kAnimFromLowerStance, from 2 to 0 kAnimFromHigherStance. Going into or out of stance 3 has
    // no transition and goes straight to the idle.
    const int32_t old = stance_;
    animator_->SetStance(stance);
    animator_->SetRepick();
    if (!instant) {
        if (old == 3 || stance == 3)
            animator_->PlayIdle(idleVariant_);
        else
            Play(old < stance ? kAnimFromLowerStance : kAnimFromHigherStance);
    }
    stance_ = stance;
}

void CPlayer::OnHideWeapon()
{
    Play(kAnimHideWeapon);
    Queue(kSoundWeaponStore);
}

void CPlayer::OnShowWeapon(int32_t weaponClass, int32_t weaponItem, int32_t attachmentItem, bool instant)
{
    weaponClass_ = weaponClass;
    animator_->SetWeaponClass(weaponClass);
    if (!instant)
        Play(kAnimShowWeapon);
    // Both pointers leave the display before either node is freed.
    display_.SetWeaponNodes(nullptr, nullptr);
    weapon_.reset();
    attachment_.reset();
    if (weaponClass != kNoWeaponClass) {
        // Weapon first, then attachment: SetAttachmentNode selects the weapon's variant again once
        // the attachment is there. An item of -1 means none.
        if (weaponItem != -1)
            SetWeaponNode(weaponItem);
        if (attachmentItem != -1)
            SetAttachmentNode(attachmentItem);
    }
    display_.SetWeaponNodes(weapon_.get(), attachment_.get());
}

void CPlayer::OnOutfitChanged(const int32_t (&items)[8])
{
    for (int32_t slot = 0; slot < kBodyPartSlotCount; ++slot) {
        // An empty slot (-1) falls back to the character's default part instead of leaving a gap.
        const int32_t item = items[slot] != -1 ? items[slot] : DefaultPartItem(*character_, slot);
        display_.SetPart(slot, item);
    }
}

void CPlayer::OnWeaponJammed()
{
    Play(kAnimWeaponJam);
    Queue(kSoundGunJammed);
}

void CPlayer::OnReload()
{
    Play(kAnimReload);
    Queue(kSoundReload);
}

void CPlayer::OnMeleeAttack(int32_t kind)
{
    Play(kind >= 2 ? kAnimMelee : kAnimMeleeLow);
}

void CPlayer::OnFire(int32_t fireMode)
{
    animator_->PlayFire(fireMode);
    if (!weapon_)
        return;
    // With weapon class 2 the attachment fires in the weapon's place, if there is one. Without a
    // weapon node only the animation plays.
    if (attachment_ && weaponClass_ == 2)
        attachment_->Fire(fireMode);
    else
        weapon_->Fire(fireMode);
}

void CPlayer::OnThrow(bool far)
{
    Play(far ? kAnimThrowFar : kAnimThrowClose);
    Queue(kSoundGrenadeThrowing);
}

void CPlayer::OnCommandAcknowledged()
{
    animator_->PlayUnlessCurrent(kAnimCommandGo, kPlayOnce, kRequestFade, false);
}

void CPlayer::OnDeath()
{
    animator_->PlayUnlessCurrent(kAnimDeath, kPlayOnce, kRequestFade, false);
    // Set directly instead of through OnStanceChanged, which would request a transition or idle on
    // top of the death animation.
    stance_ = 0;
    animator_->SetStance(0);
    animator_->SetRepick();
    Queue(kSoundDyingFalling);
}

void CPlayer::OnLadderFall(int32_t phase)
{
    Queue(kSoundLadderFall);
    // Phases 0 and 1 start without a cross-fade. Phase 2 blends in and depends on the idle
    // variant: 4 ends in dying, any other in stunned.
    switch (phase) {
    case 0:
        animator_->Play(kAnimLadderFall, kPlayOnce, 0.0f, false);
        break;
    case 1:
        animator_->Play(kAnimLadderFallImpact, kPlayOnce, 0.0f, false);
        break;
    case 2:
        animator_->PlayUnlessCurrent(idleVariant_ == 4 ? kAnimLadderFallToDying : kAnimLadderFallToStunned,
                                     kPlayOnce, kRequestFade, false);
        break;
    default:
        break;
    }
}

void CPlayer::OnDeathLoop()
{
    animator_->PlayUnlessCurrent(kAnimDeathLoop, kPlayLooping, kRequestFade, false);
}

void CPlayer::OnKilledRagdoll(const CMatVector3& impulse, int32_t hitZone)
{
    // Set before the death ragdoll starts; from here on footsteps stop and UpdateBody knows that
    // observers are waiting.
    stateFlags_ |= kKilled;
    if (aliveRagdoll_) {
        for (CPskActor* actor : aliveRagdoll_->GetRagdoll().actors) {
            if (actor) {
                // The alive bodies leave the living group and stop colliding before
                // StartDeathRagdoll, so they are not in the way of the ragdoll that takes over.
                actor->SetGroup(Logic::Kv::TACTICAL_GROUP_DEAD_BODY);
                actor->SetCollision(false);
            }
        }
    }
    animator_->StartDeathRagdoll(impulse, hitZone, display_);
    feedback_.SetHealthRatio(0.0f);
}

void CPlayer::SetAnimationSpeed(float factor)
{
    animator_->SetPlaybackSpeed(factor);
}

void CPlayer::PushSpeed(float speed)
{
    // Keeps speedSum_ equal to the sum of the ring by swapping the oldest entry for the new one.
    // The ring starts with zeros: a first report of 6 gives a sum of 6 and an average of 1.2, and
    // it takes five reports to reach 6.
    speedSum_ += speed - speedRing_[speedIndex_];
    speedRing_[speedIndex_] = speed;
    speedIndex_ = (speedIndex_ + 1) % kSpeedRingSize;
}

void CPlayer::UpdateMotion(const CMatVector3& position, const CMatVector3& velocity, float heading,
                           float targetHeading, int32_t motionKind)
{
    // The drawn heading is a quarter turn ahead of the rules' heading. The turning test below
    // compares the two unshifted rules' values, so the offset must not enter there.
    heading_ = MatWrapAngle(heading + MatHalfPi);
    CMatMatrix33 rotation;
    MatMatrix33RotationAboutCoordinateAxis(rotation, 1, heading_);
    transform_ = CMatMatrix43(rotation, position);
    SetTransform();
    // Such a report leaves the velocity, speed ring and movement mode alone.
    if (motionKind == kMotionReportOnly)
        return;

    velocity_.Set(velocity.x, 0.0f, velocity.z);
    const float speed = velocity_.Length();
    // Read before PushSpeed, since the difference between the two averages is the acceleration.
    // From standstill to 6 it is 1.2, which counts as accelerating.
    const float oldAverage = GetAverageSpeed();
    PushSpeed(speed);
    const float average = GetAverageSpeed();
    const bool turning = std::fabs(MatAngleDifference(targetHeading, heading)) > kTurning;
    const bool fast = average > kFastSpeed;
    const bool accelerating = average - oldAverage > kAccelerating;

    int32_t mode = kMotionNone;
    switch (motionKind) {
    case 0:
        mode = kMotionRun;
        break;
    case 1:
        mode = kMotionWalk;
        break;
    case 2:
        mode = kMotionPatrol;
        break;
    case 3:
        mode = kMotionWounded;
        break;
    default:
        mode = turning ? kMotionWalk : kMotionNone;
        // A character still carried by a high average keeps its movement. After a steady run at
        // 10, reports of 0 give averages of 8, 6 and 4, so the run lasts two more reports and then
        // ends, unless the character is turning.
        if (fast)
            mode = locomotionMode_ == kMotionNone ? kMotionWalk : locomotionMode_;
        break;
    }

    if (mode != locomotionMode_) {
        // Stored before the animation is chosen, because RefreshIdleAnimation acts only when the
        // mode is already none.
        locomotionMode_ = mode;
        if (mode > kMotionNone)
            animator_->PlayMovement(mode);
        else if (animator_->GetCurrentAnimation() <= kLastLocomotionAnimation)
            RefreshIdleAnimation();
    }
    if (mode != kMotionNone) {
        // While speeding up or turning the animation runs at its normal rate; otherwise the rate
        // follows the current speed, not the average.
        if (accelerating || turning)
            animator_->SetPlaybackSpeed(1.0f);
        else
            animator_->SetLocomotionSpeed(mode, speed);
    }
}

void CPlayer::ResetAnimationState()
{
    animator_->Reset();
}

void CPlayer::OnDisarmMine(float duration)
{
    Play(kAnimDisarmMine);
    feedback_.StartProgressMark(kMarkDisarm, duration);
    Queue(kSoundDefuse);
}

void CPlayer::OnHealStarted(float duration, bool self)
{
    Play(self ? kAnimRepairHealSelf : kAnimRepairHeal);
    feedback_.StartProgressMark(kMarkHeal, duration);
    Queue(kSoundHealStart);
}

void CPlayer::OnRepairStarted(float duration, bool self)
{
    Play(self ? kAnimRepairHealSelf : kAnimRepairHeal);
    feedback_.StartProgressMark(kMarkRepair, duration);
    Queue(kSoundRepairStart);
}

void CPlayer::OnTreatPlayer(float duration, int32_t /*mode*/)
{
    Play(kAnimRepairHeal);
    feedback_.StartProgressMark(kMarkTreat, duration);
    Queue(kSoundExplosivePlant);
}

void CPlayer::OnHandleDoor(float duration, int32_t action, int32_t doorKind, bool otherSide)
{
    int32_t animation = kAnimNone;
    int32_t sound = -1;
    int32_t mark = -1;
    switch (action) {
    case 0:
        if (doorKind == 0) {
            // From the near side the idle variant decides: 0 kicks the door open, any other pushes
            // it. From the other side it is pulled. The sound below follows the same condition, so
            // the two have to change together.
            animation = otherSide ? kAnimDoorOpenPull : idleVariant_ == 0 ? kAnimDoorOpenKick : kAnimDoorOpenPush;
            sound = !otherSide && idleVariant_ == 0 ? kSoundDoorOpenKick : kSoundDoorOpenStandard;
        } else if (doorKind == 1) {
            animation = kAnimDoorSlideUp;
            sound = kSoundDoorBigOpen;
        } else if (doorKind == 2) {
            animation = otherSide ? kAnimDoorSlideRight : kAnimDoorSlideLeft;
            sound = kSoundDoorOpenJailSliding;
        }
        break;
    case 1:
        if (doorKind == 0) {
            animation = otherSide ? kAnimDoorClosePush : kAnimDoorClosePull;
            sound = kSoundDoorCloseStandard;
        } else if (doorKind == 1) {
            animation = kAnimDoorSlideDown;
            sound = kSoundDoorBigClose;
        } else if (doorKind == 2) {
            // Mirror of the opening: a door that slid left from this side slides right when
            // closing.
            animation = otherSide ? kAnimDoorSlideLeft : kAnimDoorSlideRight;
            sound = kSoundDoorCloseJailSliding;
        }
        break;
    case 2:
        animation = kAnimPickLockWithKey;
        mark = kMarkKey;
        sound = kSoundDoorKey;
        break;
    case 3:
        animation = kAnimCrowbar;
        mark = kMarkCrowbar;
        sound = kSoundCrowbarStart;
        break;
    case 4:
        animation = kAnimPickLock;
        mark = kMarkPickLock;
        sound = kSoundPicklockStart;
        break;
    default:
        break;
    }
    // An unknown action or door kind ends up here and leaves no animation, mark or sound.
    if (animation == kAnimNone)
        return;
    Play(animation);
    // Only the key, crowbar and lock pick take time and show a mark; plain opening and closing
    // keep -1.
    if (mark >= 0)
        feedback_.StartProgressMark(mark, duration);
    Queue(sound);
}

void CPlayer::OnHealed(int32_t amount, int32_t flags)
{
    const bool other = feedback_.GetKind() == CPlayerFeedbackDisplay::kKindOther;
    feedback_.PushFloatingValue(other ? 2 : 3, amount, flags);
    feedback_.SetBarTargetTime(CPlayerFeedbackDisplay::kBarShowTime);
}

void CPlayer::OnDamaged(int32_t amount, uint32_t flags)
{
    const bool other = feedback_.GetKind() == CPlayerFeedbackDisplay::kKindOther;
    feedback_.PushFloatingValue(other ? 0 : 1, amount, int32_t(flags));
    feedback_.SetBarTargetTime(CPlayerFeedbackDisplay::kBarShowTime);
}

void CPlayer::OnHealthChanged(uint32_t current, uint32_t maximum)
{
    // No maximum gives an empty bar rather than a NaN.
    feedback_.SetHealthRatio(maximum == 0 ? 0.0f : float(current) / float(maximum));
    // A ratio of practically zero does not bring up the bar, so a death report leaves it as it is.
    if (feedback_.GetKind() == CPlayerFeedbackDisplay::kKindOther && feedback_.GetHealthRatio() > 0.0001f)
        feedback_.SetBarTargetTime(CPlayerFeedbackDisplay::kBarShowTime);
}

void CPlayer::OnHitReaction()
{
    Play(kAnimIdleHit);
}

void CPlayer::OnBeg()
{
    Play(kAnimBegging);
}

void CPlayer::OnEvent(const Logic::Kv::CPlayerEvent& event)
{
    const int32_t value = event.valueA;
    auto flashes = [this](bool success) {
        for (int i = 0; i < 3; ++i) {
            if (success)
                feedback_.ShowSuccessFlash();
            else
                feedback_.ShowFailureFlash();
        }
    };
    switch (event.id) {
    case 12:
        feedback_.PushFloatingValue(4, -1, 0);
        break;
    case 13:
        stateFlags_ |= kShown;
        break;
    case 19:
        Queue(kSoundLootStart);
        break;
    case 22:
        feedback_.ShowFailureFlash();
        Queue(kSoundDefuseFail);
        break;
    case 23:
        feedback_.ShowSuccessFlash();
        Queue(kSoundDefuseSuccess);
        break;
    case 24:
        feedback_.EndProgressMark(kMarkDisarm);
        break;
    case 25:
        feedback_.ShowFailureFlash();
        Queue(kSoundHealFail);
        break;
    case 26:
        feedback_.ShowSuccessFlash();
        Queue(kSoundHealSuccess);
        break;
    case 27:
        feedback_.EndProgressMark(kMarkHeal);
        break;
    case 28:
        feedback_.ShowFailureFlash();
        Queue(kSoundRepairFail);
        break;
    case 29:
        feedback_.ShowSuccessFlash();
        Queue(kSoundRepairSuccess);
        break;
    case 30:
        feedback_.EndProgressMark(kMarkRepair);
        break;
    case 31:
    case 34:
        feedback_.ShowFailureFlash();
        break;
    case 32:
        Queue(kSoundMinePlant);
        feedback_.ShowSuccessFlash();
        break;
    case 33:
        feedback_.EndProgressMark(kMarkPlantMine);
        break;
    case 35:
        feedback_.ShowSuccessFlash();
        if (value == 1)
            Queue(kSoundExplosivePlantAlarm);
        break;
    case 36:
        feedback_.EndProgressMark(kMarkTreat);
        break;
    case 37:
        flashes(false);
        // The value uses the same numbers as the action in OnHandleDoor: 2 for the key, 3 for the
        // crowbar, 4 for the lock pick.
        if (value == 2)
            Queue(kSoundDoorKeyFail);
        else if (value == 3)
            Queue(kSoundCrowbarFail);
        else if (value == 4)
            Queue(kSoundPicklockFail);
        break;
    case 38:
        flashes(true);
        if (value == 3)
            Queue(kSoundCrowbarSuccess);
        else if (value == 4)
            Queue(kSoundPicklockSuccess);
        break;
    case 39:
        // The event does not say which tool was used, so all three marks OnHandleDoor can start
        // are ended.
        feedback_.EndProgressMark(kMarkKey);
        feedback_.EndProgressMark(kMarkCrowbar);
        feedback_.EndProgressMark(kMarkPickLock);
        break;
    case 42:
        if (feedback_.IsMercenary())
            feedback_.PushFloatingValue(5, value, 0);
        break;
    default:
        break;
    }
    // Every event is queued, including those the switch ignores, and in the order of arrival. The
    // queue grows until its reader empties it.
    events_.push_back(event);
}

}  // namespace Game::Kv
