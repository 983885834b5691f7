/*
 * Turns a frame's lights and caster nodes into shadow jobs and passes them to a volume generator.
 * A frame goes Begin, SetCasters, Submit, then Collect. Submit makes the jobs and brings the
 * caster records up to date on the caller's thread, and the two events it sets wake Run, whose
 * Process skins, matches casters with lights and hands over. Submit touches jobs_ and casters_
 * without the lock, so the frame before must have been collected first. The records borrow mesh
 * data from the nodes' resources, so Drain must run before those meshes go.
 */
#include "scene/ScnStencilShadows.h"

#include <algorithm>
#include <cmath>

#include "math/MatScalar.h"
#include "scene/ScnNode.h"
#include "scene/ScnResource.h"

namespace {

CMatVector3 Sub(const CMatVector3& a, const CMatVector3& b) { return CMatVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
CMatVector3 Add(const CMatVector3& a, const CMatVector3& b) { return CMatVector3(a.x + b.x, a.y + b.y, a.z + b.z); }
CMatVector3 Scale(const CMatVector3& a, float s) { return CMatVector3(a.x * s, a.y * s, a.z * s); }

// The caster as one job sees it: this frame's positions and faces.
SScnShadowCasterJob CasterJob(const SScnShadowCaster& caster)
{
    SScnShadowCasterJob entry;
    entry.positions = caster.skinned ? caster.positions.data() : caster.sourcePositions;
    entry.indices = caster.indices;
    entry.vertexCount = caster.vertexCount;
    entry.indexCount = caster.indexCount;
    entry.transform = caster.transform;
    entry.bounds = caster.worldBounds;
    entry.edges = caster.edges;
    entry.faces = caster.faces;
    // The address of the record's field, not its value. It survives growth of the map because each
    // record has its own heap block. For an unskinned caster the field itself is null.
    entry.positionsSlot = &caster.skinnedPositions;
    return entry;
}

}  // namespace

CScnStencilShadows::CScnStencilShadows(int32_t idealProcessor) : CBaseThread(false)
{
    generator_ = std::make_unique<CScnShadowVolumeGenerator>(idealProcessor);
    Start(2, idealProcessor, "CScnStencilShadows");
    started_ = IsRunning();
    // An empty frame, so that the first Collect does not block.
    generator_->HandOver(jobs_, frustum_);
}

CScnStencilShadows::~CScnStencilShadows()
{
    stop_ = true;
    if (started_) {
        // Only Run sets exited_, so without a started thread this wait would never end.
        exited_.Wait(0xFFFFFFFFu);
    }
    Join();
    // The generator may still build from the records: it goes first.
    generator_.reset();
    casters_.clear();
}

// Looks at one axis at a time, so it errs towards a hit near corners: with a box from 0 to 1 on
// each axis, a sphere of radius 1 at (1.9, 1.9, 1.9) is 0.9 off per axis and counts as reaching,
// though the corner is about 1.56 away.
bool CScnStencilShadows::SphereMissesBox(const CMatVector3& centre, float radius, const CMatBox& box)
{
    const float c[3] = {centre.x, centre.y, centre.z};
    const float lo[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
    const float hi[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
    for (int i = 0; i < 3; ++i) {
        if ((c[i] < lo[i] && radius < lo[i] - c[i]) || (c[i] > hi[i] && radius < c[i] - hi[i])) {
            return true;
        }
    }
    return false;
}

// Keeps the records but clears their marks, so a caster that Register does not refresh stays out
// of this frame's jobs. The lock waits out a Process that has handed over but not yet returned.
void CScnStencilShadows::Begin(const CMatFrustum& frustum)
{
    CBaseLockGuard guard(lock);
    added_.clear();
    frustum_ = frustum;
    for (auto& [node, caster] : casters_) {
        caster->active = 0;
        caster->processed = 0;
        caster->technique = 0;
        caster->lights.clear();
    }
}

void CScnStencilShadows::SetCasters(const std::vector<CScnNode*>& casters)
{
    added_ = casters;
}

void CScnStencilShadows::Submit(const std::vector<SDspSpotLight>& lights, const SDspDirectionalLight* directional)
{
    // 1: one sphere around every light's reach.
    sphereCentre_ = CMatVector3();
    sphereRadius_ = 0.0f;
    if (!lights.empty()) {
        CMatVector3 sum;
        for (const SDspSpotLight& light : lights) {
            sum = Add(sum, light.position);
        }
        sphereCentre_ = Scale(sum, 1.0f / float(lights.size()));
        for (const SDspSpotLight& light : lights) {
            // Covers each light's whole range: lights at x = 0 with range 10 and x = 20 with range
            // 5 give centre 10 and radius max(10 + 10, 10 + 5) = 20.
            sphereRadius_ = std::max(sphereRadius_, light.position.Distance(sphereCentre_) + light.range);
        }
    }
    // 2 and 3: the sun's job first, then one per light.
    hasDirectional_ = directional != nullptr;
    jobs_.clear();
    if (directional) {
        SDspSpotLight sun;
        sun.Set(directional->color, Scale(directional->direction, -kSunDistance), directional->direction, kSunRange,
                1.0f, MatTwoPi, 0.0f, 1.0f);
        // The sun has to be job 0: Process copies its light from there, and BentSunPosition skips
        // that index.
        jobs_.emplace_back(0, 0, sun, kSunExtrusion);
    }
    for (const SDspSpotLight& light : lights) {
        jobs_.emplace_back(0, int32_t(jobs_.size()), light, kLightExtrusion);
    }
    // 4.
    for (CScnNode* node : added_) {
        Register(*node);
    }
    // 5: records not seen this frame age and at last go.
    for (auto it = casters_.begin(); it != casters_.end();) {
        SScnShadowCaster& caster = *it->second;
        // Only inactive records count down. One at 1 goes on its 242nd missed frame, one at the
        // cap of 200 on its 441st.
        if (!caster.active && --caster.seen < kForgetBelow) {
            it = casters_.erase(it);
        } else {
            ++it;
        }
    }
    // 6.
    pending_ = true;
    // Run takes a_ first, so setting b_ before it lets the inner wait pass at once.
    b_.Set();
    a_.Set();
}

void CScnStencilShadows::Register(CScnNode& node)
{
    const CMatBox& box = node.worldBounds;
    if (SphereMissesBox(sphereCentre_, sphereRadius_, box)) {
        if (!hasDirectional_) {
            return;
        }
        // Under the sun a caster out of the lights' reach still shadows what
        // is in view.
        const CMatVector3 centre = box.GetCenter();
        // Half of 2.5 times the size, about the same centre: a box 4 wide is tested as 10 wide,
        // leaving room for its shadow.
        const CMatVector3 half = Scale(Sub(box.maximum, box.minimum), 0.5f * 2.5f);
        if (!frustum_.IntersectsBox(CMatBox(Sub(centre, half), Add(centre, half)))) {
            return;
        }
    }
    auto* resource = static_cast<CScnResource*>(node.GetResource());
    auto it = casters_.find(&node);
    if (it != casters_.end()) {
        if (it->second->resource == resource) {
            Refresh(*it->second, node);
            return;
        }
        // The record points into the old resource's mesh, so a changed resource needs a new one.
        casters_.erase(it);
    }
    if (!resource) {
        return;
    }
    auto caster = std::make_unique<SScnShadowCaster>();
    if (Build(*caster, node, *resource)) {
        casters_.emplace(&node, std::move(caster));
    }
}

bool CScnStencilShadows::Build(SScnShadowCaster& caster, CScnNode& node, CScnResource& resource)
{
    const SScnGeometryMesh* geometry = nullptr;
    const SScnSkinInfo* skin = nullptr;
    if (!resource.GetShadowGeometry(geometry, skin) || !geometry || geometry->indices.empty()) {
        return false;
    }
    const CDspMeshFile* file = resource.GetMeshFile();
    // Without edges a volume has no sides and would darken the wrong pixels.
    if (!file || !file->connectivity || file->connectivity->empty()) {
        return false;
    }
    const size_t vertices = geometry->vertices.size();
    // The record counts vertices in 16 bits.
    if (vertices == 0 || vertices > 0xFFFF) {
        return false;
    }
    caster.resource = &resource;
    caster.sourcePositions = geometry->vertices.data();
    caster.indices = geometry->indices.data();
    caster.vertexCount = uint16_t(vertices);
    caster.indexCount = uint32_t(geometry->indices.size());
    caster.edges = file->connectivity;
    auto* pose = static_cast<CAniPose*>(node.GetPose());
    // Skinning needs a pose with bones and a weight record for every vertex; otherwise the mesh's
    // own positions are used.
    caster.skinned = pose && pose->GetBoneCount() > 0 && skin && skin->records.size() >= vertices;
    if (caster.skinned) {
        caster.skinWeights = skin;
        caster.positions.resize(vertices);
        caster.skinnedPositions = caster.positions.data();
        // Points into the record itself, so a record must not be copied or moved. Prepare fills
        // the faces each frame.
        caster.faces = &caster.computedFaces;
    } else if (file->faces && file->faces->count == caster.indexCount / 3) {
        // Taken only with one face per three indices: 300 indices need a count of 100.
        caster.faces = file->faces;
    } else {
        // A file from before face data: the faces from the shadow mesh.
        caster.computedFaces.Compute(caster.indices, caster.sourcePositions, caster.indexCount);
        caster.faces = &caster.computedFaces;
    }
    caster.seen = 1;
    Refresh(caster, node);
    // Refresh has just counted the record up to 2; a new one starts at 1.
    caster.seen = 1;
    return true;
}

void CScnStencilShadows::Refresh(SScnShadowCaster& caster, CScnNode& node)
{
    caster.active = 1;
    caster.processed = 0;
    caster.transform = node.transform;
    caster.localBounds = node.localBounds;
    caster.worldBounds = node.worldBounds;
    caster.shadowExtent = node.shadowExtent;
    caster.technique = (node.flags & kScnNodeShadowCaster2) ? 1 : 0;
    caster.seen = caster.seen < 0 ? 1 : std::min(caster.seen + 1, kMaxSeen);
    if (caster.skinned) {
        const auto* pose = static_cast<const CAniPose*>(node.GetPose());
        caster.boneCount = pose->GetBoneCount();
        // Copied because the worker skins after Submit has returned, when the pose may have moved
        // on.
        caster.boneTransforms.assign(pose->GetBoneTransforms(), pose->GetBoneTransforms() + caster.boneCount);
    }
}

void CScnStencilShadows::Run()
{
    while (!stop_) {
        if (!a_.Wait(kWaitMilliseconds)) {
            continue;
        }
        bool go = true;
        while (!b_.Wait(kWaitMilliseconds)) {
            if (stop_) {
                go = false;
                break;
            }
        }
        if (!go || stop_) {
            break;
        }
        Process();
    }
    exited_.Set();
}

void CScnStencilShadows::Prepare(SScnShadowCaster& caster)
{
    if (caster.skinned) {
        // The casts read each shadow position as a CMatVector4, so the two layouts must agree. The
        // faces follow from the posed positions and come second.
        AniGetOperations().SkinPositions(reinterpret_cast<CMatVector4*>(caster.positions.data()),
                                         reinterpret_cast<const CMatVector4*>(caster.sourcePositions),
                                         reinterpret_cast<const SAniSkinWeights*>(caster.skinWeights->records.data()),
                                         caster.vertexCount, caster.boneTransforms.data(), caster.boneCount);
        caster.computedFaces.Compute(caster.indices, caster.positions.data(), caster.indexCount);
    }
}

void CScnStencilShadows::Process()
{
    CBaseLockGuard guard(lock);
    for (auto& [node, pointer] : casters_) {
        SScnShadowCaster& caster = *pointer;
        if (!caster.active || caster.processed) {
            continue;
        }
        Prepare(caster);
        for (size_t i = 0; i < jobs_.size(); ++i) {
            SScnShadowJob& job = jobs_[i];
            if (SphereMissesBox(job.light.position, job.light.range, caster.worldBounds)) {
                continue;
            }
            if (!hasDirectional_) {
                job.casters.push_back(CasterJob(caster));
            }
            // Under the sun a light gets no caster of its own; its index is noted here for
            // BentSunPosition to weigh.
            caster.lights.push_back(uint16_t(i));
        }
        caster.processed = 1;
    }
    if (hasDirectional_ && !jobs_.empty()) {
        sunJobs_.clear();
        for (auto& [node, pointer] : casters_) {
            SScnShadowCaster& caster = *pointer;
            if (!caster.active) {
                continue;
            }
            SDspSpotLight sun;
            sun.Assign(jobs_[0].light);
            // Only the position is bent; the direction stays the sun's. The indices in
            // caster.lights refer to jobs_ as it is before the swap below.
            sun.position = BentSunPosition(caster, jobs_[0].light, jobs_);
            sunJobs_.emplace_back(caster.technique, -1, sun, caster.shadowExtent);
            sunJobs_.back().casters.push_back(CasterJob(caster));
        }
        // Swapped, not moved: both job arrays keep their storage frame to frame.
        jobs_.swap(sunJobs_);
    }
    generator_->HandOver(jobs_, frustum_);
}

// Weighs the lights that reach the caster by cone and distance, averages their positions, and
// turns the sun's direction by up to 60 percent towards the line from that average to the box
// centre. The result lies as far from the origin as the sun; when no light counts, it is the sun's
// own position.
CMatVector3 CScnStencilShadows::BentSunPosition(const SScnShadowCaster& caster, const SDspSpotLight& sun,
                                                const std::vector<SScnShadowJob>& jobs)
{
    const CMatVector3 m = caster.worldBounds.GetCenter();
    const float h = caster.worldBounds.maximum.y - caster.worldBounds.minimum.y;
    const CMatVector3& D = sun.direction;
    float weightSum = 0.0f;
    float c = 0.0f;
    CMatVector3 positionSum;
    for (const uint16_t j : caster.lights) {
        if (j == 0 || j >= jobs.size()) {
            continue;
        }
        const SDspSpotLight& light = jobs[j].light;
        const CMatVector3& P = light.position;
        const CMatVector3 Q = Add(Add(m, CMatVector3(0.0f, 0.45f * h, 0.0f)), Scale(D, caster.shadowExtent));
        const CMatVector3 u = Sub(Q, P).GetNormalized();
        // The angle left inside the cone, negative outside it. The clamp keeps rounding from
        // pushing the dot product out of acos's domain.
        const float a = light.coneAngle * 0.5f - std::acos(std::clamp(light.direction.Dot(u), -1.0f, 1.0f));
        // Inside the cone, full; a soft edge fades; no soft edge cuts.
        float k = 1.0f;
        if (a <= 0.0f) {
            // With an edge of 0.2 and a = -0.05 this gives 0.75. Beyond the edge it goes negative,
            // and the test on g drops the light.
            k = light.edgeWidth > 0.0f ? std::min(1.0f, 1.0f + a / light.edgeWidth) : (a == 0.0f ? 1.0f : 0.0f);
        }
        const float F = light.range > 0.0f ? std::clamp(m.Distance(P) / light.range, 0.0f, 1.0f) : 1.0f;
        // Full weight up to two thirds of the range, then a linear fall: F = 0.9 gives 0.3.
        const float g = std::min(3.0f * (1.0f - F), 1.0f) * k;
        if (g > 1e-5f) {
            weightSum += g;
            positionSum = Add(positionSum, Scale(P, g));
            c += g;
        }
    }
    if (!(weightSum > 0.0f)) {
        return sun.position;
    }
    c = std::clamp(c, 0.0f, 1.0f);
    const CMatVector3 E = Scale(positionSum, 1.0f / weightSum);
    float intensity = 0.0f;
    if (c > 0.7f) {
        intensity = 1.0f;
    } else if (c > 0.0f) {
        // A smooth rise from 0 to 1, with 0.5 at c = 0.35, meeting the full value at 0.7.
        intensity = std::sin(c / 0.7f * MatPi - MatPi * 0.5f) * 0.5f + 0.5f;
    }
    const float d = sun.position.Length();
    if (d == 0.0f) {
        return sun.position;
    }
    const CMatVector3 C = Scale(sun.position, -1.0f / d);
    // A light at the box centre gives no direction: zero stays zero, and
    // the sun's direction is kept whole.
    const CMatVector3 G = Sub(m, E).GetNormalized();
    if (G.Length() == 0.0f) {
        return sun.position;
    }
    CMatVector3 M = Add(C, Scale(Sub(G, C), 0.6f * intensity));
    // Keeps lights from raising the direction's y above the sun's before it is normalized. With C
    // = (0, -1, 0), G = (1, 0, 0) and full intensity, M goes from (0.6, -0.4, 0) to (0.6, -1, 0),
    // then to about (0.51, -0.86, 0).
    M.y = std::min(M.y, C.y);
    M = M.GetNormalized();
    if (M.Length() == 0.0f) {
        return sun.position;
    }
    return Scale(M, -d);
}

const std::vector<SScnShadowVolumeItem>& CScnStencilShadows::Collect()
{
    // The returned list is reused: it holds until the next Collect or Drain.
    items_.clear();
    // The generator's event resets as it is taken: waiting without a frame
    // in flight would never return.
    if (pending_) {
        generator_->Collect(items_);
        pending_ = false;
    }
    return items_;
}

void CScnStencilShadows::Drain()
{
    if (pending_) {
        generator_->WaitForBuild();
        pending_ = false;
    }
    // The build can end before Process has released the lock, so the records are cleared only once
    // it is held.
    CBaseLockGuard guard(lock);
    generator_->Drop();
    items_.clear();
    jobs_.clear();
    sunJobs_.clear();
    added_.clear();
    casters_.clear();
}

const SScnShadowCaster* CScnStencilShadows::FindCaster(const CScnNode* node) const
{
    const auto it = casters_.find(node);
    return it == casters_.end() ? nullptr : it->second.get();
}
