#include "logic/ai/control/BehaviourPlans.h"

#include "logic/ai/control/Brain.h"
#include "logic/tactical/Player.h"

namespace Logic::Kv {

void BuildPoseCommands(const CBrainInfo& info, const SWantedPose& pose, std::deque<CPlayerCommand>& out)
{
    const CPlayer& player = info.GetPlayer();
    const int32_t current = player.GetStance();
    const int32_t wanted = pose.stance;
    if (current == wanted && player.GetPosition().Distance(pose.position) <= kPoseReachedDistance)
        return;
    const float range = pose.range;
    int32_t moving = 0;
    if (wanted == 3 || current == 2)
        moving = 2;
    else if (current != 0 || wanted != 0)
        moving = range > 40.0f ? 2 : 1;
    else
        moving = range > 40.0f ? 2 : (range > 5.0f ? 1 : 4);
    // Lying down, a longer way is always begun in the moving stance.
    const bool alwaysTake = current == 0 && wanted == 0 && range > 5.0f;
    if (current != moving || alwaysTake)
        out.push_back(CPlayerCommand::ConstructTakeStance(moving));
    out.push_back(CPlayerCommand::ConstructGoto(pose.position, moving == 2 && range < 20.0f ? 1 : 0));
    if (moving != wanted)
        out.push_back(CPlayerCommand::ConstructTakeStance(wanted));
}

}  // namespace Logic::Kv
