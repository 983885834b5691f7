/*
 * Places a resource's mesh in the scene as a static or animated node, with per-sub-mesh bindings,
 * local bounds, shadow casting and ray tests. Both kinds end their constructors with the shared
 * finishing step; the animated one first sets up its pose and points a skinning record per
 * sub-mesh at the pose's palette. A ray test brings the ray into local space and tries the
 * collision triangles, as stored or skinned into one array shared by the animated nodes. The base
 * node's test answers when there are no triangles or none is hit.
 */
#include "scene/ScnMeshNode.h"

#include <algorithm>
#include <cstddef>

#include "animation/AniArray.h"
#include "display/DspVertices.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "math/MatIntersect.h"
#include "scene/ScnList.h"
#include "scene/ScnResource.h"

// The skinning operations read the file's records as they lie.
static_assert(sizeof(SScnSkinInfo::Record) == sizeof(SAniSkinWeights));
static_assert(offsetof(SScnSkinInfo::Record, bones) == offsetof(SAniSkinWeights, bone));
static_assert(sizeof(std::array<float, 4>) == sizeof(CMatVector4));
// Lets the pose's palette be read as a run of four-float vectors, three to a matrix.
static_assert(sizeof(SAniSkinMatrix) == 3 * sizeof(CMatVector4));

namespace {

constexpr float kMinShadowExtent = 38.0f;

// Positions skinned for ray tests; every animated node uses it in turn on
// the main thread.
CAniArray<CMatVector4>& Scratch()
{
    // Made on first use and kept. The next animated node's ray test overwrites it, so a pointer
    // into it is good only until then.
    static CAniArray<CMatVector4> scratch;
    return scratch;
}

}  // namespace

bool ScnHasRigidStream(const CDspMesh& mesh)
{
    // A stream count above kMaxStreams is cut to it, and empty slots are skipped.
    for (uint32_t s = 0; s < mesh.streamCount && s < CDspMesh::kMaxStreams; ++s) {
        const CDspVertices* stream = mesh.GetVertices(s);
        if (stream && stream->GetFormat() == 0x8) {
            return true;
        }
    }
    return false;
}

void SScnMaterialBindings::SetBinding(uint32_t index, const SScnMaterialBinding& binding)
{
    // The array is made on the first call, with defaults throughout: of three sub-meshes, setting
    // only index 1 leaves 0 and 2 with 1, 1, 0, 0 transforms and texture ids of -1.
    if (!bindings) {
        bindings = std::make_unique<SScnMaterialBinding[]>(count);
        for (uint32_t i = 0; i < count; ++i) {
            SScnMaterialBinding& b = bindings[i];
            for (auto& transform : b.uvTransforms) {
                transform[0] = 1.0f;
                transform[1] = 1.0f;
                transform[2] = 0.0f;
                transform[3] = 0.0f;
            }
            b.textureIds[0] = b.textureIds[1] = -1;
        }
    }
    // An index past the end is ignored.
    if (index < count) {
        bindings[index] = binding;
    }
}

// ---------------------------------------------------------------------------

CScnMeshNode::CScnMeshNode(CScnResource& resource, const CMatMatrix43& transform)
    : CScnNode(transform),
      resource_(&resource),
      bindings_(uint8_t(std::min<size_t>(resource.GetMeshFile() ? resource.GetMeshFile()->subMeshes.size() : 0, 255)))
{
}

void CScnMeshNode::AddShadowCaster(CDspShadowMap& target)
{
    if (const CDspMeshFile* meshFile = resource_->GetMeshFile()) {
        AddMeshFileCasters(target, *meshFile);
    }
}

uint32_t CScnMeshNode::SubMeshCount() const
{
    // The constructor caps this count at 255 to fit its byte, so a file of 300 sub-meshes reports
    // 255; without a mesh file it is 0.
    return bindings_.count;
}

CDspMaterial* const* CScnMeshNode::SetMaterialSet(CDspMaterial* const* materials)
{
    // Only the pointer is kept, so the array must outlive its use here; the old one is returned so
    // the caller can put it back.
    CDspMaterial* const* previous = materialSet_;
    materialSet_ = materials;
    return previous;
}

void CScnMeshNode::UpdateLocalBounds()
{
    if (const CDspMeshFile* file = resource_->GetMeshFile()) {
        SetLocalBounds(file->bounds);
    }
}

void CScnMeshNode::FinishConstruction()
{
    flags |= kScnNodeDrawn;
    RefreshBounds();
    // Twice the local height, with a floor: a height of 10 gives 38, a height of 30 gives 60.
    // Reads localBounds, so it stays after RefreshBounds.
    shadowExtent = std::max(2.0f * (localBounds.maximum.y - localBounds.minimum.y), kMinShadowExtent);
}

SScnRay CScnMeshNode::LocalRay(const SScnRay& ray) const
{
    // Row 0 stands for all three rows, which holds only for a rotation with uniform scale. A zero
    // row gives a zero inverse instead of a division by zero.
    const float scaleSquared = transform.row0.Dot(transform.row0);
    const float inverse = scaleSquared > 0.0f ? 1.0f / scaleSquared : 0.0f;
    const CMatVector3 offset(ray.origin.x - transform.row3.x, ray.origin.y - transform.row3.y,
                             ray.origin.z - transform.row3.z);
    // Row vectors: local = world x R^-1, and R^-1 = R^T / s^2.
    auto toLocal = [&](const CMatVector3& v) {
        return CMatVector3(v.Dot(transform.row0) * inverse, v.Dot(transform.row1) * inverse,
                           v.Dot(transform.row2) * inverse);
    };
    // The direction is not normalised again, so a distance counted in direction lengths is the
    // same in both spaces. With scale 2 and the node at x = 10, an origin at x = 14 becomes 4 * 2
    // / 4 = 2 and a unit direction becomes 0.5.
    return {toLocal(offset), toLocal(ray.direction)};
}

// Positions must match the mesh's vertices in order and four-float layout; null means the stored
// ones.
void CScnMeshNode::IntersectCollisionMesh(SScnRayHit& result, const SScnRay& ray, const float* positions)
{
    const SScnGeometryMesh* mesh = resource_->GetGeometryMesh(0);
    if (!mesh || mesh->indices.size() < 3) {
        CScnNode::IntersectRay(result, ray);
        return;
    }
    const SScnRay local = LocalRay(ray);
    if (!positions) {
        positions = mesh->vertices.front().data();
    }
    SMatLineHit hit;
    MatIntersectRayTriangles(uint32_t(mesh->indices.size() / 3), hit, CMatRay(local.origin, local.direction), positions,
                             mesh->indices.data());
    if (!hit.hit) {
        CScnNode::IntersectRay(result, ray);
        return;
    }
    result.hit = 1;
    result.numerator = hit.numerator;
    result.denominator = hit.denominator;
}

// ---------------------------------------------------------------------------

CScnAnimatedMeshNode::CScnAnimatedMeshNode(CScnResource& resource, const CMatMatrix43& transform)
    : CScnMeshNode(resource, transform)
{
    const CAniSkeleton* skeleton = resource.GetSkeleton();
    pose_.Init(skeleton);
    const SScnJointMap* joints = resource.GetJointMap();
    const CDspMeshFile* file = resource.GetMeshFile();
    // Sized once, before skins_ takes its address: a later resize could leave skins_ dangling.
    skinning_.resize(bindings_.count);
    for (uint32_t c = 0; c < bindings_.count; ++c) {
        SScnSkinningRecord& record = skinning_[c];
        // The resource refuses a joint map with fewer lists than sub-meshes.
        if (joints && c < joints->lists.size()) {
            // Points into the resource's lists without copying them, so the resource must outlive
            // the node.
            record.boneIndices = joints->lists[c].data();
            record.boneCount = uint32_t(joints->lists[c].size());
        }
        record.boneMatrices = reinterpret_cast<const CMatVector4*>(pose_.GetPalette());
        // The file needs no null check: the count is above zero only when there is one.
        record.rigid = file->subMeshes[c].mesh && ScnHasRigidStream(*file->subMeshes[c].mesh);
    }
    skins_ = skinning_.data();
    pose_.Evaluate();
    pose_.Skin();
    FinishConstruction();
}

CScnAnimatedMeshNode::~CScnAnimatedMeshNode()
{
    pose_.ReleaseSamplers();
}

uint32_t CScnAnimatedMeshNode::ScratchCapacity()
{
    return Scratch().Capacity();
}

void CScnAnimatedMeshNode::IntersectRay(SScnRayHit& result, const SScnRay& ray)
{
    const SScnGeometryMesh* mesh = resource_->GetGeometryMesh(0);
    const SScnSkinInfo* skin = resource_->GetSkinInfo();
    if (!mesh || mesh->indices.size() < 3) {
        CScnNode::IntersectRay(result, ray);
        return;
    }
    const uint32_t vertices = uint32_t(mesh->vertices.size());
    // Without skin records (another version) the mesh is tested as stored.
    if (!skin || skin->records.size() < vertices || !pose_.GetSkeleton()) {
        IntersectCollisionMesh(result, ray, nullptr);
        return;
    }
    CAniArray<CMatVector4>& scratch = Scratch();
    // Grown but not shrunk: after a mesh of 500 vertices, one of 200 rewrites just the first 200.
    if (scratch.Size() < vertices) {
        scratch.Resize(vertices);
    }
    // Skins with the pose's bone transforms, not the palette the draws use. The results count as
    // node-local, since the ray is transformed and the vertices are not.
    AniGetOperations().SkinPositions(scratch.Data(), reinterpret_cast<const CMatVector4*>(mesh->vertices.data()),
                                     reinterpret_cast<const SAniSkinWeights*>(skin->records.data()), vertices,
                                     pose_.GetBoneTransforms(), pose_.GetBoneCount());
    IntersectCollisionMesh(result, ray, &scratch.Data()[0].x);
}

CScnAnimatedMeshNode* CScnAnimatedMeshNode::Clone() const
{
    // The constructor gives the copy a pose of its own; only the transform is carried over, so the
    // world bounds are rebuilt after it is set.
    auto* copy = new CScnAnimatedMeshNode(*resource_, CMatMatrix43());
    copy->transform = transform;
    copy->UpdateWorldBounds();
    copy->OnTransformChanged();
    return copy;
}

// ---------------------------------------------------------------------------

CScnStaticMeshNode::CScnStaticMeshNode(CScnResource& resource, const CMatMatrix43& transform)
    : CScnMeshNode(resource, transform)
{
    FinishConstruction();
}

void CScnStaticMeshNode::IntersectRay(SScnRayHit& result, const SScnRay& ray)
{
    IntersectCollisionMesh(result, ray, nullptr);
}

CScnStaticMeshNode* CScnStaticMeshNode::Clone() const
{
    auto* copy = new CScnStaticMeshNode(*resource_, CMatMatrix43());
    copy->CopyNodeState(*this);
    return copy;
}
