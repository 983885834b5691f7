// The utility library's joint-description helpers.
#pragma once

#include "platform/physx/NxJoint.h"

// Forwards each call to the descriptor's own setter, so the object holds no state and keeps no
// descriptor.
class NxUtilLib {
public:
    void NxJointDesc_SetGlobalAnchor(NxJointDesc& desc, const NxVec3& worldAnchor) { desc.setGlobalAnchor(worldAnchor); }
    void NxJointDesc_SetGlobalAxis(NxJointDesc& desc, const NxVec3& worldAxis) { desc.setGlobalAxis(worldAxis); }
};

NxUtilLib* NxGetUtilLib();
