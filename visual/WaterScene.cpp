/*
 * Loads a level's water from its stream section and answers drawing, height and collision queries
 * about it. The constructor runs Read and then builds the index over raw pointers into instances_,
 * so the map must not change afterwards. Update fills visible_ and the heights, which
 * AddRenderItems and GetAverageHeights then use. AddRenderItems also stores the wave time that
 * IntersectOrientedBox needs for the wave height. Update and the Find and Intersect queries share
 * found_ as scratch space, so each call overwrites the previous candidates and two must not
 * overlap.
 */
#include "visual/WaterScene.h"

#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseSectionReader.h"
#include "base/BaseStream.h"
#include "display/DspTexture.h"
#include "materials/MtlWater.h"
#include "math/MatScalar.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"
#include "scene/ScnWaterMeshNode.h"
#include "visual/ScnTrie.h"
#include "visual/VisViewContext.h"
#include "visual/VisWaterTemplates.h"

#include <algorithm>
#include <cmath>

namespace Visual {

namespace {

constexpr uint32_t kTextureFormat = 26;
// Instance fields before the node record, and the shortest node record.
constexpr uint32_t kInstanceFieldBytes = 12;
// The 12 bytes are instanceId (4), waterId (2), two cell counts (1 each) and cellSize (4). The
// fields that depend on the version come on top, so this is a lower bound for every version.
constexpr uint32_t kMinimumRecordBytes = kInstanceFieldBytes + kScnNodeRecordSizeV1;

// A NaN fails both comparisons and is returned unchanged.
float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The share of the view the box's projection covers: half its projected
// width times half its projected height, each clamped to [0, 1]. A corner
// at or behind the eye cannot be projected: such a box fills the view.
float Coverage(const CMatMatrix44& viewProjection, const CMatBox& box)
{
    CMatVector3 corners[8];
    box.GetCorners(corners);
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    for (uint32_t i = 0; i < 8; ++i) {
        const CMatVector3& p = corners[i];
        const float(&m)[4][4] = viewProjection.m;
        const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
        const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
        const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
        // Written as a negated test so that a NaN w also counts as filling the view.
        if (!(w > 0.0f)) {
            return 1.0f;
        }
        const float sx = x / w, sy = y / w;
        // The first corner seeds the ranges. Starting from the zeros above would stretch every box
        // to the middle of the view.
        if (i == 0) {
            minX = maxX = sx;
            minY = maxY = sy;
        } else {
            minX = std::min(minX, sx);
            maxX = std::max(maxX, sx);
            minY = std::min(minY, sy);
            maxY = std::max(maxY, sy);
        }
    }
    // The view spans -1 to 1, hence the halves: x from -0.5 to 0.5 and y from -1 to 1 give 0.5 * 1
    // = 0.5. The box is not clipped to the view first, so parts outside it count too.
    return Clamp01((maxX - minX) * 0.5f) * Clamp01((maxY - minY) * 0.5f);
}

}  // namespace

// ---- instance ----

CWaterInstance::CWaterInstance(uint32_t waterId, uint32_t instanceId, uint32_t extra,
                               std::unique_ptr<CDspMeshGrid> grid, std::unique_ptr<CScnWaterMeshNode> node)
    : waterId(waterId), instanceId(instanceId), extra(extra), grid(std::move(grid)), node(std::move(node))
{
}

// The members would go in this order anyway, because node is declared after grid. The explicit
// reset keeps it so if the declarations are ever swapped.
CWaterInstance::~CWaterInstance()
{
    node.reset();  // it borrows the grid
}

const CMatBox& CWaterInstance::GetWorldBox() const
{
    return node->worldBounds;
}

// ---- scene ----

CWaterScene::CWaterScene(CWaterTemplates& templates, CDspMeshGrids& grids, CBaseStreamIn& stream, uint32_t)
    : templates_(templates), grids_(grids)
{
    Read(stream);
    std::vector<CWaterInstance*> list;
    list.reserve(instances_.size());
    for (auto& [id, instance] : instances_) {
        list.push_back(instance.get());
    }
    // Built even after a failed read, from whatever instances were kept, so the queries can use
    // index_ without a null test.
    index_ = std::make_unique<CScnTrie<CWaterInstance>>(list, kStampSlots, kSplitLimit,
                                                         CMatVector3(50.0f, 100.0f, 50.0f));
}

// The index goes first because it was built from raw pointers to the instances.
CWaterScene::~CWaterScene()
{
    index_.reset();
    instances_.clear();
    sceneTexture_.reset();
}

// The section reader and the node records take turns on the same stream, so the order of the reads
// is the file format. The first failure ends the loop and leaves valid_ false, while instances
// already stored stay.
void CWaterScene::Read(CBaseStreamIn& stream)
{
    CBaseSectionReader in(stream);
    uint32_t count = 0;
    in.Value(version_).Count(count, kMinimumRecordBytes);
    for (uint32_t i = 0; in.ok && i < count; ++i) {
        uint32_t instanceId = 0;
        uint16_t waterId = 0;
        uint8_t cellsX = 0, cellsZ = 0;
        float cellSize = 0.0f;
        in.Value(instanceId).Value(waterId).Value(cellsX).Value(cellsZ).Value(cellSize);
        // Version 3 passes both tests and has the three floats followed by the extra byte. Earlier
        // versions have only the floats and keep extra at 5; later ones have only the byte.
        if (version_ <= 3) {
            float discarded[3];
            in.Values(discarded);
        }
        uint8_t extra = 5;
        if (version_ >= 3) {
            in.Value(extra);
        }
        // Stops before a grid is made from fields that were only partly read.
        if (!in.ok) {
            break;
        }
        CMtlWater* material = templates_.FindWater(waterId);
        std::unique_ptr<CDspMeshGrid> grid;
        if (material) {
            // The grid makes its shape's indices in the shared set.
            grid = std::make_unique<CDspMeshGrid>(grids_, cellsX, cellsZ, cellSize);
        }
        // Built even without a material or grid, because only the node's own Read knows how to
        // consume the record.
        auto node = std::make_unique<CScnWaterMeshNode>(CMatMatrix43::Identity, material, grid.get());
        if (!node->Read(stream)) {
            in.Refuse();
            break;
        }
        if (!material) {
            // Read to its end so that the rest of the section stays in step.
            BaseLog("Water scene: instance " + std::to_string(instanceId) + " names water " +
                    std::to_string(waterId) + ", which the water list does not hold; skipped");
            continue;
        }
        node->SetGridLayout(cellSize, cellsX, cellsZ);
        // A repeated instanceId replaces and destroys the earlier instance, so the last record
        // wins. Moving the grid's unique_ptr does not move the grid, so the node's pointer to it
        // stays good.
        instances_[instanceId] = std::make_unique<CWaterInstance>(waterId, instanceId, extra, std::move(grid),
                                                                  std::move(node));
    }
    if (in.ok && version_ >= 2) {
        uint32_t size = 0;
        std::vector<uint8_t> bytes;
        in.Value(size).Bytes(bytes, size);
        if (in.ok) {
            // The memory stream takes over the outer stream's byte swapping. It and its buffer end
            // with this block, so the texture must take what it needs while being constructed.
            CBaseMemoryStreamIn texture(bytes.data(), uint32_t(bytes.size()), false, stream.IsSwapping());
            sceneTexture_ = std::make_unique<CDspStdTexture>(texture, 0, 0, kTextureFormat, false, size);
        }
    }
    valid_ = in.ok;
}

// Only the first frustum counts. Without one the visible list is still emptied, so
// GetAverageHeights then returns 0 beside the old heights.
void CWaterScene::Update(float, const std::vector<CMatFrustum>& frustums, uint32_t stamp)
{
    visible_.clear();
    if (frustums.empty()) {
        return;
    }
    const CMatFrustum& frustum = frustums[0];
    found_.clear();
    index_->QueryFrustum(frustum, 0, stamp, found_);
    for (CWaterInstance* instance : found_) {
        const CScnWaterMeshNode& node = *instance->node;
        // The index only proposes candidates; the node's hidden flag and its own box decide.
        if (!(node.flags & kScnNodeHidden) && frustum.IntersectsBox(node.worldBounds)) {
            visible_.push_back(instance);
        }
    }
    float sums[3] = {0.0f, 0.0f, 0.0f};
    float total = 0.0f;
    for (CWaterInstance* instance : visible_) {
        const CScnWaterMeshNode& node = *instance->node;
        // Such a node stays in visible_, and so is counted and handed to the scene list, but has
        // no say in the heights.
        if (!(node.flags & kScnNodeDrawn) || !node.Material()) {
            continue;
        }
        const float coverage = Coverage(frustum.GetViewProjection(), node.worldBounds);
        const float tilt = Clamp01(node.transform.row1.y);
        // Level water has a tilt of 1, while vertical or overturned water weighs nothing. Squaring
        // the coverage favours the dominant surface: level waters covering 0.5 and 0.1 weigh 0.25
        // and 0.01. At heights 2 and 4 they average (0.5 + 0.04) / 0.26, about 2.08.
        const float weight = tilt * coverage * coverage;
        const CMtlWaterTemplate& t = node.Material()->Template();
        const float levels[3] = {t.meanLevel, t.offsetLevel, t.lowLevel};
        for (uint32_t i = 0; i < 3; ++i) {
            sums[i] += node.transform.TransformPoint(CMatVector3(0.0f, levels[i], 0.0f)).y * weight;
        }
        total += weight;
    }
    // Nothing weighed: the last heights stay rather than 0 / 0.
    if (total > 0.0f) {
        for (uint32_t i = 0; i < 3; ++i) {
            heights_[i] = sums[i] / total;
        }
    }
}

// Each axis gives two planes facing each other, one through the placed minimum corner and one
// through the maximum, so points inside have distances of at least 0. Using the rows as face
// normals relies on a transform without shear.
void CWaterScene::BuildPlanes(const CMatBox& box, const CMatMatrix43& transform)
{
    planes_.clear();
    const CMatVector3 low = transform.TransformPoint(box.minimum);
    const CMatVector3 high = transform.TransformPoint(box.maximum);
    for (const CMatVector3* axis : {&transform.row0, &transform.row1, &transform.row2}) {
        CMatVector3 n = *axis;
        const float length = std::sqrt(n.Dot(n));
        // A zero axis is left as it is, which avoids a division by zero.
        if (length > 0.0f) {
            n.Set(n.x / length, n.y / length, n.z / length);
        }
        CMatPlane plane;
        planes_.push_back(plane.SetNormalPoint(n, low));
        planes_.push_back(plane.SetNormalPoint(CMatVector3(-n.x, -n.y, -n.z), high));
    }
}

// Each plane is tested alone, so a box passing close to an edge or corner may be kept although it
// misses the placed box. For the plane x >= 0, bounds from -3 to -1 have their far corner at -1
// and are rejected.
bool CWaterScene::InsidePlanes(const CMatBox& bounds) const
{
    // Wholly behind a plane when even the corner farthest along its normal is.
    for (const CMatPlane& plane : planes_) {
        const CMatVector3& n = plane.normal;
        const CMatVector3 far(n.x >= 0.0f ? bounds.maximum.x : bounds.minimum.x,
                              n.y >= 0.0f ? bounds.maximum.y : bounds.minimum.y,
                              n.z >= 0.0f ? bounds.maximum.z : bounds.minimum.z);
        if (plane.GetDistance(far) < 0.0f) {
            return false;
        }
    }
    return true;
}

// The result is left in found_. The index narrows the search with the enclosing box, then the
// overlap and plane tests remove what lies outside. BuildPlanes has to run before the erase, which
// reads planes_.
void CWaterScene::Candidates(const CMatBox& box, const CMatMatrix43& transform, CMatBox& query)
{
    box.Transform(query, transform);
    found_.clear();
    index_->QueryBox(query, found_);
    BuildPlanes(box, transform);
    std::erase_if(found_, [&](CWaterInstance* instance) {
        const CMatBox& bounds = instance->node->worldBounds;
        return !bounds.Intersects(query) || !InsidePlanes(bounds);
    });
}

// Returns the first candidate in the index's order, not the nearest. The scene keeps ownership.
CWaterInstance* CWaterScene::FindInOrientedBox(const CMatBox& box, const CMatMatrix43& transform)
{
    CMatBox query;
    Candidates(box, transform, query);
    return found_.empty() ? nullptr : found_.front();
}

CWaterInstance* CWaterScene::FindInSphere(const CMatSphere& sphere)
{
    found_.clear();
    index_->QuerySphere(sphere, found_);
    for (CWaterInstance* instance : found_) {
        if (MatSphereIntersectsBox(sphere, instance->node->worldBounds)) {
            return instance;
        }
    }
    return nullptr;
}

// Follows a vertical line through the middle of the box's top face to each candidate's water plane
// and takes the first water it meets within bounds. The hit is reset first, so a false return
// leaves it zeroed.
bool CWaterScene::IntersectOrientedBox(const CMatBox& box, const CMatMatrix43& transform, SWaterHit& hit)
{
    hit = SWaterHit{};
    CMatBox query;
    Candidates(box, transform, query);
    if (found_.empty()) {
        return false;
    }
    const CMatVector3 size = box.GetSize();
    // A tenth of the longer horizontal side, so a box just past the water's edge still counts. A
    // box 4 wide and 6 deep gets 0.6.
    const float margin = 0.1f * std::max(size.x, size.z);
    const CMatVector3 centre = box.GetCenter();
    const CMatVector3 probe = transform.TransformPoint(CMatVector3(centre.x, box.maximum.y, centre.z));
    CWaterInstance* accepted = nullptr;
    CMatVector3 local;
    for (CWaterInstance* instance : found_) {
        const CScnWaterMeshNode& node = *instance->node;
        const CMatVector3 p = node.transform.InverseTransformPoint(probe);
        const CMatVector3 d = node.transform.GetRotation().InverseTransformVector(CMatVector3(0.0f, -1.0f, 0.0f));
        if (d.y == 0.0f) {
            continue;  // the ray runs along the water plane
        }
        // t may be negative, which finds a surface above the probe too. With d.y = -1, p.y = 3
        // gives t = 3 and p.y = -2 gives t = -2, the case of a box whose top is under water.
        const float t = -p.y / d.y;
        const CMatVector3 q(p.x + d.x * t, 0.0f, p.z + d.z * t);
        const CMatBox& b = node.localBounds;
        if (q.x >= b.minimum.x - margin && q.x <= b.maximum.x + margin && q.z >= b.minimum.z - margin &&
            q.z <= b.maximum.z + margin) {
            accepted = instance;
            local = q;
            break;
        }
    }
    if (!accepted) {
        return false;
    }
    const CScnWaterMeshNode& node = *accepted->node;
    const CMatBox& b = node.localBounds;
    // The margin may have let in a point beyond the edge, so it is pulled back: with a maximum of
    // 10, an x of 10.4 becomes 10.
    local.Set(MatClamp(local.x, b.minimum.x, b.maximum.x), 0.0f, MatClamp(local.z, b.minimum.z, b.maximum.z));
    CMatVector3 point = node.transform.TransformPoint(local);
    float offset = 0.0f;
    CMatVector3 normal(0.0f, 1.0f, 0.0f);
    // The wave is sampled at the world x and z for the stored wave time, and its offset moves the
    // point in y only.
    templates_.GetWaveHeight(*node.Material(), waveTime_, CMatVector3(point.x, 0.0f, point.z), offset, normal);
    point.y += offset;
    const float height = size.y;
    float submerged;
    if (height > 0.0f) {
        // With height 2, the top at 5 and the water at 4.5, this gives 1 - 0.25 = 0.75. Water
        // above the top gives 1.
        submerged = 1.0f - Clamp01((probe.y - point.y) / height);
    } else {
        // A flat box: under or not, never 0 / 0.
        submerged = probe.y <= point.y ? 1.0f : 0.0f;
    }
    hit.point = point;
    hit.normal = normal;
    // Read took the id from 16 bits, so the cast loses nothing.
    hit.waterId = uint16_t(accepted->waterId);
    hit.submerged = submerged;
    return true;
}

void CWaterScene::AddRenderItems(CScnList& list, SViewContext& view)
{
    // Stored even when no water is visible, so later IntersectOrientedBox calls follow the list's
    // game time.
    waveTime_ = list.Environment().gameTime;
    for (CWaterInstance* instance : visible_) {
        list.AddNode(*instance->node, &view.contexts[1]);
    }
}

// The parameters run mean, low, offset but heights_ holds mean, offset, low, hence the crossed
// indices. The count includes visible nodes that had no weight.
uint32_t CWaterScene::GetAverageHeights(float& mean, float& low, float& offset) const
{
    mean = heights_[0];
    offset = heights_[1];
    low = heights_[2];
    return uint32_t(visible_.size());
}

}  // namespace Visual
