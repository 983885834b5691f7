// The skinned two-bone arm: a mesh descriptor (one skinned sub-mesh, its
// static shadow mesh with edges and faces, joint map, skeleton, skin records
// and collision geometry) and a clip that bends the elbow. Deliberately
// uneven, so that a wrong bone or weight mapping shows: the upper arm is
// longer than the forearm, the box section is higher than deep, the elbow
// ring is weighted 0.6 / 0.4 and the sub-mesh's joint list names the
// forearm first, so its palette order is not the skeleton's.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/ToolMeshDescriptorWriter.h"

namespace tool {

struct SArm {
    // Bones: 0 "upperarm" at the origin, 1 "forearm" at (kUpperLength, 0, 0),
    // both along +x in the bind pose.
    static constexpr float kUpperLength = 1.2f;
    static constexpr float kForeLength = 0.8f;
    static constexpr float kHalfHeight = 0.15f;  // y
    static constexpr float kHalfDepth = 0.1f;    // z
    // The elbow ring's weights: upper arm, forearm.
    static constexpr float kElbowUpperWeight = 0.6f;
    static constexpr uint32_t kUpperBone = 0;
    static constexpr uint32_t kForeBone = 1;
    // The sub-mesh's joint list: palette entry 0 is the forearm.
    static constexpr uint16_t kJointList[2] = {1, 0};
    // Three rings of four corners (x = 0, elbow, hand), closed by two caps.
    static constexpr uint32_t kRingCorners = 4;
    static constexpr uint32_t kClosedVertices = 12;
    static constexpr uint32_t kClosedTriangles = 20;
};

// The corner c of ring r (0 shoulder, 1 elbow, 2 hand) in the bind pose.
void ArmCorner(uint32_t ring, uint32_t corner, float (&out)[3]);
// The skin record of ring r in skeleton bone order.
SSkinRecord ArmRingSkin(uint32_t ring);

// The drawn sub-mesh: position, normal and texture coordinates (0x20801)
// in one stream, weights and palette indices (0xC) in a second.
SMeshRecord ArmSubMesh();
// The closed arm of 12 shared vertices: positions (0x1) and weights with
// skeleton bone indices (0xC).
SMeshRecord ArmShadowMesh();
// The closed arm's triangles, and its edges and face normals and centres
// (tool::ShadowData).
std::vector<uint32_t> ArmClosedIndices();
void ArmShadowData(SMeshFile& file);

// The descriptor; the sub-mesh is drawn with `material`.
SMeshDescriptor ArmDescriptor(const SMaterialRecord& material);
std::vector<uint8_t> ArmSkeletonBytes();
// A clip of one second holding the forearm turned by `degrees` about +z
// (positive lifts the hand towards +y); the upper arm keeps its bind pose.
std::vector<uint8_t> ArmBendClipBytes(float degrees);

}  // namespace tool
