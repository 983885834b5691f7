/*
 * Supplies the defaults a node kind inherits, the binary record of a node and the upkeep of its
 * world box. The world box is derived from the local box and the transform, so code that writes
 * either of those directly must call UpdateWorldBounds afterwards. SetTransform, Read and
 * CopyNodeState do this themselves, but they differ in whether OnTransformChanged is called.
 */
#include "scene/ScnNode.h"

#include "base/BaseStream.h"
#include "display/DspShadowMap.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"

CScnNode::CScnNode() = default;

CScnNode::CScnNode(const CMatMatrix43& transform) : transform(transform) {}

void CScnNode::IntersectRay(SScnRayHit& result, const SScnRay& ray)
{
    (void)ray;
    // With the denominator at zero the hit point is undefined, so callers must test hit before
    // dividing.
    result.hit = 0;
    result.numerator = 0.0f;
    result.denominator = 0.0f;
}

void CScnNode::Write(CBaseStreamOut& stream)
{
    // The number written is fixed, not the version member: a node read from a version 1 record is
    // written back as version 2.
    const uint8_t written = 2;
    stream.Write(&written, 1);
    stream.WriteFloat(transform.row3.x).WriteFloat(transform.row3.y).WriteFloat(transform.row3.z);
    for (const CMatVector3* row : {&transform.row0, &transform.row1, &transform.row2}) {
        stream.WriteFloat(row->x).WriteFloat(row->y).WriteFloat(row->z);
    }
    for (const CMatVector3* corner : {&localBounds.minimum, &localBounds.maximum}) {
        stream.WriteFloat(corner->x).WriteFloat(corner->y).WriteFloat(corner->z);
    }
    stream.WriteUInt32(flags);
    stream.WriteFloat(shadowExtent);
}

bool CScnNode::Read(CBaseStreamIn& stream)
{
    // Checked whole before anything is taken, so that a short record leaves
    // no half-read transform behind.
    if (!BaseReadCheckedSpace(stream, kScnNodeRecordSizeV1)) {
        return false;
    }
    uint8_t readVersion = 0;
    stream.ReadUInt8(readVersion);
    // The version byte is already consumed, so 80 of the 81 bytes must remain. Failing here leaves
    // the node untouched but the stream one byte further on.
    if (readVersion >= 2 && !BaseReadCheckedSpace(stream, kScnNodeRecordSizeV2 - 1)) {
        return false;
    }
    float values[18];
    stream.ReadArray(values, 18);
    uint32_t storedFlags = 0;
    stream.ReadUInt32(storedFlags);  // the owner's flags stay
    if (readVersion >= 2) {
        stream.ReadUInt32(shadowExtent);
    }
    version = readVersion;
    transform.row3.Set(values[0], values[1], values[2]);
    transform.row0.Set(values[3], values[4], values[5]);
    transform.row1.Set(values[6], values[7], values[8]);
    transform.row2.Set(values[9], values[10], values[11]);
    localBounds.Set(values[12], values[13], values[14], values[15], values[16], values[17]);
    // Needs both the new transform and the new local box, and runs before the hook so that an
    // override sees current bounds.
    UpdateWorldBounds();
    OnTransformChanged();
    return true;
}

void CScnNode::Update(float dt, float unused)
{
    (void)dt;
    (void)unused;
}

void CScnNode::AddInstance(void* instance, float distance)
{
    (void)instance;
    (void)distance;
}

void CScnNode::AddShadowCaster(CDspShadowMap& target)
{
    (void)target;
}

void CScnNode::AddMeshFileCasters(CDspShadowMap& target, const CDspMeshFile& meshFile) const
{
    // Entries without a mesh are skipped.
    for (const CDspMeshFile::SSubMesh& subMesh : meshFile.subMeshes) {
        if (subMesh.mesh) {
            target.AddCaster(transform, *subMesh.mesh);
        }
    }
}

void CScnNode::Draw(CDspView& view, CDspContext& lightContext)
{
    (void)view;
    (void)lightContext;
}

void CScnNode::UpdateWorldBounds()
{
    // Only the rotation rows go into the box transform; the translation is added afterwards. With
    // an identity rotation, a local x range of -1 to 1 and a translation of 10 in x, the world
    // range is 9 to 11.
    MatTransformBox(worldBounds, localBounds, transform.GetRotation());
    worldBounds.minimum.Set(worldBounds.minimum.x + transform.row3.x, worldBounds.minimum.y + transform.row3.y,
                            worldBounds.minimum.z + transform.row3.z);
    worldBounds.maximum.Set(worldBounds.maximum.x + transform.row3.x, worldBounds.maximum.y + transform.row3.y,
                            worldBounds.maximum.z + transform.row3.z);
}

void CScnNode::RefreshBounds()
{
    // Local first, since the world box is computed from it. The call is virtual and pure in this
    // class, so this must not run from the base constructor.
    UpdateLocalBounds();
    UpdateWorldBounds();
}

void CScnNode::SetTransform(const CMatMatrix43& newTransform, bool notify)
{
    transform = newTransform;
    UpdateWorldBounds();
    if (notify) {
        OnTransformChanged();
    }
}

// Takes over transform and flags but neither version nor shadow extent. The local box comes from
// this node's own UpdateLocalBounds, and OnTransformChanged is not called.
void CScnNode::CopyNodeState(const CScnNode& other)
{
    transform = other.transform;
    flags = other.flags;
    RefreshBounds();
}
