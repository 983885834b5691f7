// Taking a wanted pose: the stance to move in, the walk and the final stance.
#include "AITestSupport.h"

#include "logic/ai/control/BehaviourPlans.h"

#include <gtest/gtest.h>

#include <vector>

using namespace AITest;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;

// A command as kind and its stance or movement mode.
struct SStep {
    int32_t kind;
    int32_t value;
    bool operator==(const SStep&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SStep& step)
{
    return out << "{" << step.kind << ", " << step.value << "}";
}

}  // namespace

TEST(PoseCommandsTest, MovingStanceWalkModeAndFinalStance)
{
    CAILevel ai;
    CPlayerControlAI& control = ai.AddAI("p", FACTION_ARMY, CTacticalLevel::Floor(0, 0), 4);
    CPlayer& player = control.GetPlayer();
    const CMatVector3 there = CTacticalLevel::Floor(30, 0);
    struct SCase {
        int32_t current;
        int32_t wanted;
        float range;
        CMatVector3 at;
        std::vector<SStep> steps;
    };
    const SCase cases[] = {
        {0, 0, 5.0f, there, {{Kind::TakeStance, 4}, {Kind::Goto, 0}, {Kind::TakeStance, 0}}},
        {2, 3, 10.0f, there, {{Kind::Goto, 1}, {Kind::TakeStance, 3}}},
        {2, 3, 25.0f, there, {{Kind::Goto, 0}, {Kind::TakeStance, 3}}},
        // Lying to lying over a longer way: the crouch is taken even so.
        {0, 0, 10.0f, there, {{Kind::TakeStance, 1}, {Kind::Goto, 0}, {Kind::TakeStance, 0}}},
        {0, 0, 50.0f, there, {{Kind::TakeStance, 2}, {Kind::Goto, 0}, {Kind::TakeStance, 0}}},
        {1, 1, 30.0f, there, {{Kind::Goto, 0}}},
        {1, 0, 45.0f, there, {{Kind::TakeStance, 2}, {Kind::Goto, 0}, {Kind::TakeStance, 0}}},
        {1, 2, 10.0f, there, {{Kind::Goto, 0}, {Kind::TakeStance, 2}}},
        {3, 1, 10.0f, there, {{Kind::TakeStance, 1}, {Kind::Goto, 0}}},
        {2, 2, 10.0f, there, {{Kind::Goto, 1}}},
        // Already there, in the stance; there but in another stance.
        {1, 1, 10.0f, CTacticalLevel::Floor(1.4f, 0), {}},
        {2, 1, 10.0f, CTacticalLevel::Floor(1.4f, 0), {{Kind::Goto, 1}, {Kind::TakeStance, 1}}},
    };
    for (const SCase& c : cases) {
        player.SetStance(c.current);
        std::deque<CPlayerCommand> out;
        BuildPoseCommands(control.GetBrain()->GetInfo(), SWantedPose{c.at, c.wanted, c.range}, out);
        std::vector<SStep> steps;
        for (const CPlayerCommand& command : out) {
            steps.push_back(SStep{command.kind, command.target});
            if (command.kind == Kind::Goto) {
                EXPECT_FLOAT_EQ(command.points[0].x, c.at.x);
                EXPECT_FLOAT_EQ(command.points[0].z, c.at.z);
                EXPECT_FLOAT_EQ(command.value, 1.5f);
            }
        }
        EXPECT_EQ(steps, c.steps) << c.current << " to " << c.wanted << " over " << c.range;
    }
}
