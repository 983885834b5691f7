/*
 * Reports one character's movement to the level's effect managers on each update. The constructor
 * takes mover keys from the managers and looks up the toe bones; the update then sends the body to
 * the water manager and, when a clip is playing, samples that clip on the foot skeleton and sends
 * each toe's placed matrix to the move-effect manager.
 */
#include "game/PlayerFootsteps.h"

#include "animation/AniSkeleton.h"
#include "game/Dynamics.h"
#include "game/MoveEffects.h"
#include "game/PlayerAnimator.h"
#include "game/PlayerResources.h"
#include "game/WaterEffects.h"
#include "logic/world/CharacterDatabase.h"

namespace Game::Kv {

CPlayerFootsteps::CPlayerFootsteps(const CPlayerAnimator& animator, const CPlayerDisplay& display,
                                   const CPlayerResources& resources, const CDynamics* dynamics,
                                   const Logic::Kv::SCharacterTemplate& character)
    : resources_(&resources), animator_(&animator), display_(&display), dynamics_(dynamics), character_(&character)
{
    footSkeleton_ = resources.GetFootSkeleton(character.gender);
    if (dynamics) {
        // Raising the manager's own counter and taking the new value gives each mover its own key:
        // a counter at 7 hands the two feet below 8 and 9.
        if (CWaterManager* water = dynamics->GetWaterManager())
            bodyMoverKey_ = ++water->NextMoverKey();
        if (CMoveEffectManager* moves = dynamics->GetMoveEffectManager()) {
            moveType_ = moves->GetDefinitions().FindMoveType(kMoveType);
            footMoverKeys_[0] = ++moves->NextMoverKey();
            footMoverKeys_[1] = ++moves->NextMoverKey();
        }
    }
    feet_.node.kind = ANI_NODE_CLIP;
    if (footSkeleton_) {
        feet_.pose.Init(footSkeleton_);
        for (int32_t foot = 0; foot < 2; ++foot)
            toeBones_[foot] = footSkeleton_->FindBone(AniHashBoneName(kToeBones[foot]));
    }
}

void CPlayerFootsteps::Update(float dt, const CMatBox& localBounds, const CMatMatrix43& transform, float heading,
                              const CMatVector3& velocity, bool underHiddenGroup)
{
    if (!dynamics_)
        return;
    // The displacement covers this step, while the speed stays per unit of time: 4 units per
    // second over 0.05 seconds gives a displacement of 0.2 and a speed of 4.
    CMatVector3 displacement;
    velocity.Scale(dt, displacement);
    const float speed = velocity.Length();
    // The body goes first because the returns below, for a missing clip or skeleton, concern the
    // feet alone.
    if (CWaterManager* water = dynamics_->GetWaterManager())
        water->OnMove(bodyMoverKey_, 0, localBounds, transform, displacement, speed, -MatHalfPi);

    CMoveEffectManager* moves = dynamics_->GetMoveEffectManager();
    const CAniAnimation* clip = nullptr;
    float time = 0.0f;
    if (!moves || !footSkeleton_ || !animator_->GetCurrentClip(clip, time))
        return;
    if (toeBones_[0] < 0 && toeBones_[1] < 0)
        return;
    // The key moves on every frame; the tree is set again only when the clip pointer changes.
    feet_.node.key = time;
    if (feet_.clip != clip) {
        feet_.clip = clip;
        feet_.node.clip = clip;
        feet_.pose.SetBlendTree(&feet_.node);
    }
    feet_.pose.Evaluate();
    const uint32_t flags = underHiddenGroup ? CMoveEffectManager::kClearNodeFlag1 : 0u;
    for (uint32_t foot = 0; foot < 2; ++foot) {
        CMatMatrix43 toe;
        // A foot without a bone or matrix is skipped and the other is still reported.
        if (toeBones_[foot] < 0 || !feet_.pose.GetWorldMatrix(uint32_t(toeBones_[foot]), toe))
            continue;
        CMatMatrix43 placed;
        // The toe's matrix comes first and the character's transform second, which takes the toe
        // from the skeleton's space to the character's place in the level.
        AniMultiplyAffine(placed, toe, transform);
        moves->OnMove(moveType_, footMoverKeys_[foot], foot, placed, localBounds, transform, heading, displacement,
                      speed, flags);
    }
}

}  // namespace Game::Kv
