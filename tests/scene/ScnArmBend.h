// The skinned arm's elbow bent by its clip: the tree, its clip and the pose
// set, for the tests of nodes and casters that carry the arm.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "animation/AniAnimation.h"
#include "animation/AniPose.h"
#include "base/BaseMemoryStream.h"
#include "tools/ToolSkinnedArm.h"

namespace scntest {

struct SBend {
    explicit SBend(float degrees)
    {
        const std::vector<uint8_t> bytes = tool::ArmBendClipBytes(degrees);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        EXPECT_TRUE(clip.Read(in));
        leaf.kind = ANI_NODE_CLIP;
        leaf.clip = &clip;
        leaf.key = 0.5f;
    }
    void Apply(CAniPose& pose) const
    {
        pose.SetBlendTree(&leaf);
        pose.Evaluate();
        pose.Skin();
    }
    CAniAnimation clip;
    SAniBlendNode leaf;
};

}  // namespace scntest
