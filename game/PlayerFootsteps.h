// A character's steps as the level's effects see them: every frame the body
// is reported to the water manager (wading and splashes) and both feet, as
// the current clip places them, to the move-effect manager (dust, prints,
// footstep sounds). The feet come from the clip sampled on the body kind's
// small foot skeleton, not from the full pose.
#pragma once

#include <cstdint>

#include "animation/AniPose.h"
#include "math/MatMatrix.h"
#include "math/MatVolume.h"

namespace Logic::Kv {
struct SCharacterTemplate;
}

namespace Game::Kv {

class CDynamics;
class CPlayerAnimator;
class CPlayerDisplay;
class CPlayerResources;

class CPlayerFootsteps {
public:
    static constexpr const char* kMoveType = "HumanStanding";
    static constexpr const char* kToeBones[2] = {"Bone01_L_Toe0", "Bone01_R_Toe0"};

    // Takes the mover keys from the dynamics' managers (none without them)
    // and finds the toe bones. All must outlive the footsteps.
    CPlayerFootsteps(const CPlayerAnimator& animator, const CPlayerDisplay& display,
                     const CPlayerResources& resources, const CDynamics* dynamics,
                     const Logic::Kv::SCharacterTemplate& character);
    CPlayerFootsteps(const CPlayerFootsteps&) = delete;
    CPlayerFootsteps& operator=(const CPlayerFootsteps&) = delete;

    // The box is the shadow node's local one; the transform places the
    // character.
    void Update(float dt, const CMatBox& localBounds, const CMatMatrix43& transform, float heading,
                const CMatVector3& velocity, bool underHiddenGroup);

    uint32_t GetBodyMoverKey() const { return bodyMoverKey_; }
    uint32_t GetMoveType() const { return moveType_; }
    uint32_t GetFootMoverKey(int32_t foot) const { return footMoverKeys_[foot]; }
    int32_t GetToeBone(int32_t foot) const { return toeBones_[foot]; }

private:
    // Both feet read one sampling: the same clip at the same time.
    struct SFootSampler {
        const CAniAnimation* clip = nullptr;
        SAniBlendNode node;
        CAniPose pose;
    };

    const CPlayerResources* resources_;
    const CPlayerAnimator* animator_;
    const CPlayerDisplay* display_;
    const CDynamics* dynamics_;
    const Logic::Kv::SCharacterTemplate* character_;
    SFootSampler feet_;
    const CAniSkeleton* footSkeleton_ = nullptr;
    uint32_t bodyMoverKey_ = 0;
    uint32_t moveType_ = 0;
    uint32_t footMoverKeys_[2] = {0, 0};
    int32_t toeBones_[2] = {-1, -1};
};

}  // namespace Game::Kv
