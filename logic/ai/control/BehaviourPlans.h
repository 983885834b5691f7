// The moves the behaviour planners share: taking a wanted pose somewhere.
#pragma once

#include "logic/tactical/PlayerCommand.h"
#include "math/MatVector.h"

#include <cstdint>
#include <deque>

namespace Logic::Kv {

class CBrainInfo;

// Where a planner wants the character, in which stance, with the range
// value that says how far it is to go (a path distance or a radius).
struct SWantedPose {
    CMatVector3 position;
    int32_t stance = 2;
    float range = 0.0f;
};

// Within this of the position in the wanted stance, nothing is to be done.
constexpr float kPoseReachedDistance = 1.5f;

// Appends the commands that bring the character into the pose: the stance
// to move in, the walk, then the wanted stance.
void BuildPoseCommands(const CBrainInfo& info, const SWantedPose& pose, std::deque<CPlayerCommand>& out);

}  // namespace Logic::Kv
