#include "scene/ScnList.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <string>
#include <type_traits>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SCN_X86 1
#endif

#include "base/BaseProfiler.h"
#include "base/BaseSystemInfo.h"
#include "display/DspMesh.h"
#include "display/DspView.h"
#include "materials/DspMaterial.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnNode.h"
#include "scene/ScnResource.h"
#include "scene/ScnShadowVolumeRenderer.h"
#include "scene/ScnStencilShadows.h"

namespace {

constexpr uint32_t kMaterialNoFog = 0x8;
// Cones up to this opening are tested plane by plane; wider ones only need
// one plane to let the box through; full turns light everything in range.
constexpr float kNarrowCone = 3.1414928f;
constexpr float kAllRound = MatTwoPi - 0.0001f;
// A point light's volume: nine zero planes, never read, as its cone is full.
const SScnLightVolume kNoPlanes{};
constexpr uint32_t kNoVolume = UINT32_MAX;
// The draw parameters of a draw added without any.
const SScnDrawParams kNoDrawParams{};
// Item blocks when the list was built without a capacity.
constexpr uint32_t kSpareBlock = 64;

#if SCN_X86
// Per lane the maximum where the lane's mask is all ones, else the minimum.
__attribute__((target("avx"))) inline __m256 Corner(const uint32_t* takeMax, float minimum, float maximum)
{
    const __m256 mask = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(takeMax)));
    return _mm256_or_ps(_mm256_and_ps(mask, _mm256_set1_ps(maximum)), _mm256_andnot_ps(mask, _mm256_set1_ps(minimum)));
}

// Eight planes a step. Each distance is summed in the plain test's order
// with separate multiplies and adds (AVX alone has no fused ones), so the
// answers agree with the frustum's to the last bit.
__attribute__((target("avx"))) bool BoxInViewWide(const SMatPlaneLanes& lanes, const CMatBox& box)
{
    const __m256 x = _mm256_mul_ps(_mm256_load_ps(lanes.x), Corner(lanes.maxX, box.minimum.x, box.maximum.x));
    const __m256 y = _mm256_mul_ps(_mm256_load_ps(lanes.y), Corner(lanes.maxY, box.minimum.y, box.maximum.y));
    const __m256 z = _mm256_mul_ps(_mm256_load_ps(lanes.z), Corner(lanes.maxZ, box.minimum.z, box.maximum.z));
    const __m256 distance = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(x, y), z), _mm256_load_ps(lanes.d));
    return _mm256_movemask_ps(_mm256_cmp_ps(distance, _mm256_setzero_ps(), _CMP_LT_OQ)) == 0;
}

bool HasWideTests()
{
    return BaseCpuHasAvx();
}
#endif

// Items and draw entries are written every frame and read only by the
// passes: the slots a few ahead are asked for with the non-temporal hint,
// which keeps them from pushing the nodes' owners' data (an effect's
// particles, read again next frame) out of the caches (measured: a frame of
// effects is faster than with plain write misses). Slots within the storage
// already held only.
constexpr uint32_t kItemsAhead = 4;
constexpr size_t kEntriesAhead = 3;
inline void PrefetchAhead(const void* slot, size_t size)
{
    const char* bytes = static_cast<const char*>(slot);
    for (size_t offset = 0; offset < size; offset += 64) {
        __builtin_prefetch(bytes + offset, 0, 0);
    }
}

// Buckets 0 to 2 keep the order of addition for equal keys.
struct SStableBefore {
    bool operator()(const SScnDrawEntry& a, const SScnDrawEntry& b) const
    {
        if (a.secondKey != b.secondKey)
            return a.secondKey < b.secondKey;
        if (a.firstKey != b.firstKey)
            return a.firstKey < b.firstKey;
        return a.sequence < b.sequence;
    }
};

struct SBefore {
    bool operator()(const SScnDrawEntry& a, const SScnDrawEntry& b) const
    {
        if (a.secondKey != b.secondKey)
            return a.secondKey < b.secondKey;
        return a.firstKey < b.firstKey;
    }
};

float SquaredDistance(const CMatVector3& a, const CMatVector3& b)
{
    const CMatVector3 d(a.x - b.x, a.y - b.y, a.z - b.z);
    return d.Dot(d);
}

// Whether the box lies within the light's range along each axis. Written
// without a branch an axis: which axis fails changes from light to light.
inline bool InReach(const SScnLight& light, const CMatBox& box)
{
    const float position[3] = {light.position.x, light.position.y, light.position.z};
    const float minimum[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
    const float maximum[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
    bool out = false;
    for (int i = 0; i < 3; ++i)
        out |= (position[i] < minimum[i] - light.range) | (position[i] > maximum[i] + light.range);
    return !out;
}

// Whether the whole box lies behind the plane. Its corner farthest along the
// normal has the largest distance of the eight (rounding keeps the order),
// so a corner not behind settles it; only a box that may lie behind is
// classified corner by corner.
inline bool BoxBehind(const CMatPlane& plane, const CMatBox& box)
{
    if (!(plane.GetDistance(MatGetPositiveCorner(box, MatGetOctant(plane.normal))) < 0.0f))
        return false;
    return plane.ClassifyBox(box) == MatOutside;
}

// Whether a light in reach lights the box through its cone.
bool InCone(const SScnLight& light, const SScnLightVolume& volume, const CMatBox& box)
{
    const float a = light.coneAngle + 2.0f * light.edgeWidth;
    if (a < kNarrowCone) {
        for (const CMatPlane& plane : volume.planes) {
            if (BoxBehind(plane, box)) {
                return false;
            }
        }
        return true;
    }
    if (a < kAllRound) {
        for (const CMatPlane& plane : volume.planes) {
            if (!BoxBehind(plane, box)) {
                return true;
            }
        }
        return false;
    }
    return true;
}

inline bool ActsOn(const SScnLight& light, const SScnLightVolume& volume, const CMatBox& box)
{
    return InReach(light, box) && InCone(light, volume, box);
}

}  // namespace

float ScnLightBrightness(const SScnLight& light)
{
    return (light.color.r + light.color.g + light.color.b) * 0.33333334f;
}

CScnList::CScnList(uint32_t capacity, CScnShadowVolumeRenderer* shadowVolumeRenderer, const int32_t* idealProcessors,
                   uint32_t workerCount)
    : capacity_(capacity), blockSize_(capacity ? capacity : kSpareBlock), shadowVolumeRenderer_(shadowVolumeRenderer)
{
#if SCN_X86
    wideTests_ = HasWideTests();
#endif
    if (capacity) {
        itemBlocks_.push_back(std::make_unique<SScnRenderItem[]>(capacity));
    }
    if (shadowVolumeRenderer) {
        const uint32_t count = std::min(workerCount, kMaxWorkers);
        for (uint32_t i = 0; i < count; ++i) {
            workers_.push_back(std::make_unique<CScnStencilShadows>(idealProcessors ? idealProcessors[i] : -1));
        }
    }
}

CScnList::~CScnList() = default;

void CScnList::Begin(CDspView& view, float time, float timeStep)
{
    shadowVolumes_.clear();
    for (std::vector<SScnDrawEntry>& bucket : buckets_) {
        bucket.clear();
    }
    itemCount_ = 0;
    sequence_ = 0;
    typedMaterial_ = nullptr;
    frustum_ = view.frustum;
    viewPosition_ = view.camera.camera.row3;
    lights_.clear();
    lightReach_.clear();
    lightVolumes_.clear();
    lightVolumeOf_.clear();
    fogVolumes_.clear();
    fogBoxes_.clear();
    time_ = time;
    timeStep_ = timeStep;
}

void CScnList::SetEnvironment(const CDspContext& context)
{
    environment_ = context;
    environment_.skin = nullptr;
    environment_.itemData = nullptr;
    environment_.lightMap = nullptr;
}

void CScnList::SetFlags(uint32_t value, bool on)
{
    if (on) {
        listFlags_ |= value;
    } else {
        listFlags_ &= ~value;
    }
}

SScnRenderItem& CScnList::Item(uint32_t index)
{
    return itemBlocks_[index / blockSize_][index % blockSize_];
}

CDspContext& CScnList::OwnContext(uint32_t index)
{
    const uint32_t block = index / blockSize_;
    if (block >= contextBlocks_.size()) {
        contextBlocks_.resize(block + 1);
    }
    if (!contextBlocks_[block]) {
        contextBlocks_[block] = std::make_unique<CDspContext[]>(blockSize_);
    }
    return contextBlocks_[block][index % blockSize_];
}

inline bool CScnList::BoxInView(const CMatBox& box) const
{
#if SCN_X86
    if (wideTests_) {
        return BoxInViewWide(frustum_.GetPlaneLanes(), box);
    }
#endif
    return frustum_.IntersectsBox(box);
}

inline bool CScnList::SphereOutside(const CMatVector3& centre, float radius) const
{
    return frustum_.ClassifySphere(CMatSphere(centre, radius)) == MatOutside;
}

SScnRenderItem& CScnList::NextItemPastTheFirstBlock()
{
    const uint32_t block = itemCount_ / blockSize_;
    if (block >= itemBlocks_.size()) {
        itemBlocks_.push_back(std::make_unique<SScnRenderItem[]>(blockSize_));
    }
    SScnRenderItem& item = itemBlocks_[block][itemCount_ % blockSize_];
    ++itemCount_;
    return item;
}

bool CScnList::AddNode(CScnNode& node, CDspContext* lightContext)
{
    return AddNodeOf(node, lightContext);
}

bool CScnList::AddMeshNode(CScnMeshNode& node, CDspContext* lightContext)
{
    return AddNodeOf(node, lightContext);
}

template <class Node>
[[gnu::always_inline]] inline bool CScnList::AddNodeOf(Node& node, CDspContext* lightContext)
{
    const uint32_t flags = node.flags;
    if (flags & kScnNodeHidden) {
        return false;
    }
    bool taken = false;
    if (flags & kScnNodeDrawn) {
        // The box first: a node outside the view is turned away without
        // asking for its distance (a call and a square root).
        float distance = 0.0f;
        // The mesh path tests its one box inline: a call to the eight-wide
        // test costs more than its width saves there (measured).
        bool inView;
        if constexpr (std::is_same_v<Node, CScnMeshNode>) {
            inView = frustum_.IntersectsBoxInline(node.worldBounds);
        } else {
            inView = BoxInView(node.worldBounds);
        }
        if (inView && node.GetViewDistance(viewPosition_, 1.0f, distance) &&
            maximumViewDistance > distance) {
            if ((flags & kScnNodeWater) && (listFlags_ & SkipWater)) {
                return false;
            }
            // A few items ahead: see PrefetchAhead.
            if (itemCount_ + kItemsAhead < capacity_) {
                PrefetchAhead(&itemBlocks_[0][itemCount_ + kItemsAhead], sizeof(SScnRenderItem));
            }
            SScnRenderItem& item = NextItem();
            item.transform = node.transform;
            item.bounds = node.worldBounds;
            item.lightContext = lightContext ? lightContext : &environment_;
            item.distance = distance;
            item.flags = 0;
            if (!(flags & kScnNodeUnlit) && !lightContext) {
                item.flags |= kScnItemLit;
            }
            if (flags & kScnNodeAfterShadows) {
                item.flags |= kScnItemAfterShadows;
            }
            if (!(flags & kScnNodeUnlit) || (flags & kScnNodeFogged)) {
                item.flags |= kScnItemFogged;
            }
            if (flags & kScnNodeBlendedPass) {
                item.flags |= kScnItemBlendedPass;
            }
            item.node = &node;
            if constexpr (std::is_same_v<Node, CScnMeshNode>) {
                DrawMesh(node, &item);  // what its final AddRenderItems does
            } else {
                node.AddRenderItems(*this, item.lightContext, &item);
            }
            taken = true;
        }
    } else if (flags & kScnNodeUnculled) {
        node.AddRenderItems(*this, nullptr, nullptr);
    }
    // Casters go to the workers in turn, in view or not: their shadows may
    // fall into it.
    if (!workers_.empty() && (flags & (kScnNodeShadowCaster | kScnNodeShadowCaster2))) {
        casterArrays_[nextWorker_].push_back(&node);
        nextWorker_ = (nextWorker_ + 1) % uint32_t(workers_.size());
    }
    return taken;
}

bool CScnList::AddShadowVolume(const SScnShadowVolumeItem& item)
{
    if (!item.mesh) {
        return false;
    }
    const CMatBox box(item.mesh->boundsMin, item.mesh->boundsMax);
    if (!BoxInView(box)) {
        return false;
    }
    shadowVolumes_.push_back(item);
    return true;
}

void CScnList::ShadowStep(CDspView& view)
{
    CBaseProfiler* profiler = CBaseProfiler::GetInstance();
    static const std::string kWaiting = "CScnList::RenderPass: Waiting for shadow volumes";
    profiler->Begin(kWaiting);
    for (const std::unique_ptr<CScnStencilShadows>& worker : workers_) {
        const std::vector<SScnShadowVolumeItem>& items = worker->Collect();
        shadowVolumes_.insert(shadowVolumes_.end(), items.begin(), items.end());
    }
    profiler->End(kWaiting);
    if (!shadowVolumes_.empty()) {
        shadowVolumeRenderer_->Render(view, shadowVolumes_);
    }
    // The workers' light points down twice as steeply as the environment's.
    CMatVector3 direction = environment_.GetDirectionalLightDirection();
    direction.y = -2.0f;
    const float length = std::sqrt(direction.x * direction.x + 4.0f + direction.z * direction.z);
    if (length > 1.1920929e-7f) {
        direction.Set(direction.x / length, direction.y / length, direction.z / length);
    }
    const SDspDirectionalLight sun(direction);
    static const std::vector<SScnLight> kNoLights;
    for (size_t i = 0; i < workers_.size(); ++i) {
        CScnStencilShadows& worker = *workers_[i];
        worker.Begin(frustum_);
        worker.SetCasters(casterArrays_[i]);
        worker.Submit((listFlags_ & NoShadowLights) ? kNoLights : lights_, &sun);
        casterArrays_[i].clear();
    }
}

void CScnList::DrainShadows()
{
    for (const std::unique_ptr<CScnStencilShadows>& worker : workers_) {
        worker->Drain();
    }
    shadowVolumes_.clear();
    for (std::vector<CScnNode*>& casters : casterArrays_) {
        casters.clear();
    }
}

void CScnList::AddMeshDraws(const CScnMeshNode& node, SScnRenderItem* item)
{
    DrawMesh(node, item);
}

[[gnu::always_inline]] inline void CScnList::DrawMesh(const CScnMeshNode& node, SScnRenderItem* item)
{
    const CDspMeshFile* file = node.Resource().GetMeshFile();
    if (!file) {
        return;
    }
    CDspMaterial* const* materialSet = node.MaterialSet();
    const SScnMaterialBindings& bindings = node.Bindings();
    const SScnSkinningRecord* skins = node.Skins();
    for (uint32_t c = 0; c < bindings.count; ++c) {
        const CDspMeshFile::SSubMesh& sub = file->subMeshes[c];
        CDspMaterial* material = materialSet ? materialSet[c] : sub.material;
        if (!material || !sub.mesh) {
            continue;  // a material type nobody knows is not drawn
        }
        AddDraw(*material, item, *sub.mesh, node.DrawData(), skins ? &skins[c] : nullptr, nullptr,
                bindings.DrawBinding(c));
    }
}

void CScnList::AddMaterialItem(CDspMaterial& material, SScnRenderItem* item, CDspMesh& mesh,
                               const CDspMaterialDynamicData* drawData, const SScnDrawParams* params)
{
    const SScnDrawParams& drawParams = params ? *params : kNoDrawParams;
    AddDraw(material, item, mesh, drawData, drawParams.skin, drawParams.itemData, drawParams.lightMap);
}

[[gnu::always_inline]] inline uint32_t CScnList::TypeIdOf(const CDspMaterial& material)
{
    if (&material != typedMaterial_) {
        typedMaterial_ = &material;
        typeId_ = material.GetTypeId();
    }
    return typeId_;
}

void CScnList::MakeRoom(std::vector<SScnDrawEntry>& entries)
{
    entries.reserve(std::max<size_t>(16, 2 * entries.capacity()));
}

[[gnu::always_inline]] inline void CScnList::AddDraw(CDspMaterial& material, SScnRenderItem* item, CDspMesh& mesh,
                                                     const CDspMaterialDynamicData* drawData, const SDspSkin* skin,
                                                     const void* itemData, const SDspLightMapBinding* lightMap)
{
    const uint32_t blend = material.GetBlendMode();
    uint32_t bucket = 3;
    if (blend == 1) {
        bucket = 2;
    } else if (blend == 5) {
        bucket = 4;
    } else if (blend == 0) {
        bucket = (item && (item->flags & kScnItemAfterShadows)) ? 1 : 0;
    }
    const float distance = item ? item->distance : 0.0f;
    float firstKey = distance;
    uint32_t secondKey = 0;
    if (blend == 2) {
        firstKey = -FLT_MAX;
    } else if (blend == 3 || blend == 5) {
        firstKey = -distance;
    } else {
        secondKey = TypeIdOf(material);
    }
    // Each field given once, straight into the bucket's slot (a braced
    // record would be built aside and copied; value-initialising it in
    // place would clear it only to overwrite it).
    const bool nodeDraws = item && item->node && (item->node->flags & kScnNodeDrawsItself);
    const CMatMatrix43& transform = item ? item->transform : CMatMatrix43::Identity;
    std::vector<SScnDrawEntry>& entries = buckets_[bucket];
    if (entries.size() == entries.capacity()) {
        MakeRoom(entries);
    }
    if (entries.size() + kEntriesAhead < entries.capacity()) {
        PrefetchAhead(entries.data() + entries.size() + kEntriesAhead, sizeof(SScnDrawEntry));
    }
    // With room made above, the emplace never moves the bucket: telling the
    // compiler so keeps the fields in registers rather than in memory for a
    // move that does not happen.
    if (entries.size() == entries.capacity()) {
        __builtin_unreachable();
    }
    entries.emplace_back(transform, &mesh, 0u, &material, drawData, secondKey, firstKey, skin, itemData, lightMap, item,
                         sequence_++, nodeDraws);
}

void CScnList::AddPointLight(const SDspLight& light)
{
    if (SphereOutside(light.position, light.range)) {
        return;
    }
    // Built in place: a copy of a record just stored field by field stalls.
    SScnLight& stored = lights_.emplace_back();
    stored.SDspLight::Assign(light);
    stored.direction.Set(0.0f, -1.0f, 0.0f);
    stored.coneAngle = MatTwoPi;
    stored.edgeWidth = 0.0f;
    stored.coneFactor = 1.0f;
    lightVolumeOf_.push_back(kNoVolume);
    NoteLightReach();
}

void CScnList::AddSpotLight(const SScnLight& light)
{
    if (SphereOutside(light.position, light.range)) {
        return;
    }
    lights_.push_back(light);
    lightVolumeOf_.push_back(uint32_t(lightVolumes_.size()));
    lightVolumes_.emplace_back();
    BuildSpotVolume(light, lightVolumes_.back());
    NoteLightReach();
}

void CScnList::NoteLightReach()
{
    const size_t index = lights_.size() - 1;
    if (index % 4 == 0) {
        lightReach_.emplace_back();
    }
    const SScnLight& light = lights_.back();
    SLightReach& block = lightReach_.back();
    const size_t lane = index % 4;
    block.x[lane] = light.position.x;
    block.y[lane] = light.position.y;
    block.z[lane] = light.position.z;
    block.range[lane] = light.range;
}

void CScnList::BuildSpotVolume(const SScnLight& light, SScnLightVolume& volume)
{
    const float a = light.coneAngle + 2.0f * light.edgeWidth;
    const CMatVector3 axis = light.direction.GetNormalized();
    CMatVector3 p;
    MatPerpendicularVector3(axis, p);
    const float c = MatCos(a * 0.5f), s = MatSin(a * 0.5f);
    CMatVector3 normal(c * p.x + s * axis.x, c * p.y + s * axis.y, c * p.z + s * axis.z);
    CMatMatrix33 turn;
    MatMatrix33RotationAboutAxis(turn, MatTwoPi / 8.0f, axis);
    for (int i = 0; i < 8; ++i) {
        volume.planes[i].SetNormalPoint(normal, light.position);
        normal = turn.TransformVector(normal);
    }
    volume.planes[8].SetNormalPoint(axis, light.position);
}

bool CScnList::LightActsOn(const SScnLight& light, const SScnLightVolume& volume, const CMatBox& box)
{
    return ActsOn(light, volume, box);
}

void CScnList::RankLights(const CMatBox& box)
{
    lightRanking_.clear();
    const CMatVector3 centre = box.GetCenter();
    auto rank = [&](size_t i) {
        const SScnLight& light = lights_[i];
        const uint32_t volume = lightVolumeOf_[i];
        if (InCone(light, volume == kNoVolume ? kNoPlanes : lightVolumes_[volume], box)) {
            const float score = SquaredDistance(light.position, centre) * (2.0f - ScnLightBrightness(light));
            lightRanking_.push_back({score, light.falloff, &light});
        }
    };
#if defined(__SSE2__)
    // The range test of InReach for four lights at once, in the lights' order.
    const __m128 minimumX = _mm_set1_ps(box.minimum.x), maximumX = _mm_set1_ps(box.maximum.x);
    const __m128 minimumY = _mm_set1_ps(box.minimum.y), maximumY = _mm_set1_ps(box.maximum.y);
    const __m128 minimumZ = _mm_set1_ps(box.minimum.z), maximumZ = _mm_set1_ps(box.maximum.z);
    auto outside = [](__m128 position, __m128 low, __m128 high, __m128 range) {
        return _mm_or_ps(_mm_cmplt_ps(position, _mm_sub_ps(low, range)),
                         _mm_cmpgt_ps(position, _mm_add_ps(high, range)));
    };
    for (size_t b = 0; b < lightReach_.size(); ++b) {
        const SLightReach& block = lightReach_[b];
        const __m128 range = _mm_loadu_ps(block.range);
        const __m128 out = _mm_or_ps(
            _mm_or_ps(outside(_mm_loadu_ps(block.x), minimumX, maximumX, range),
                      outside(_mm_loadu_ps(block.y), minimumY, maximumY, range)),
            outside(_mm_loadu_ps(block.z), minimumZ, maximumZ, range));
        const size_t lanes = std::min<size_t>(4, lights_.size() - 4 * b);
        uint32_t reached = ~uint32_t(_mm_movemask_ps(out)) & ((1u << lanes) - 1);
        while (reached != 0) {
            const uint32_t lane = uint32_t(std::countr_zero(reached));
            reached &= reached - 1;
            rank(4 * b + lane);
        }
    }
#else
    for (size_t i = 0; i < lights_.size(); ++i) {
        if (InReach(lights_[i], box)) {
            rank(i);
        }
    }
#endif
    // Lights of nearly equal falloff go by score, others by falloff. That
    // order is not transitive, so an insertion sort, which stays in bounds
    // for any order, ranks them.
    auto before = [](const SRankedLight& a, const SRankedLight& b) {
        if (MatAbs(a.falloff - b.falloff) < 0.05f)
            return a.score < b.score;
        return a.falloff < b.falloff;
    };
    for (size_t i = 1; i < lightRanking_.size(); ++i) {
        const SRankedLight moved = lightRanking_[i];
        size_t j = i;
        while (j > 0 && before(moved, lightRanking_[j - 1])) {
            lightRanking_[j] = lightRanking_[j - 1];
            --j;
        }
        lightRanking_[j] = moved;
    }
}

void CScnList::FillLights(CDspContext& context) const
{
    context.ClearLights();
    const size_t count = std::min<size_t>(lightRanking_.size(), kMaxItemLights);
    for (size_t i = 0; i < count; ++i) {
        context.AddLight(*lightRanking_[i].light);
    }
}

void CScnList::CollectLights(CDspContext& context, const CMatBox& box)
{
    RankLights(box);
    FillLights(context);
}

void CScnList::GetNearestLights(std::vector<SScnLight>& out, const CMatBox& box, uint32_t count)
{
    RankLights(box);
    const size_t taken = std::min<size_t>(lightRanking_.size(), count);
    for (size_t i = 0; i < taken; ++i) {
        out.push_back(*lightRanking_[i].light);
    }
}

CMatBox CScnList::FogVolumeBox(const SScnFogVolume& fog)
{
    CMatBox box;
    box.Extend(fog.v);
    CMatMatrix33 rotation;
    MatMatrix33RotationAboutCoordinateAxis(rotation, 1, fog.angle);
    box.Transform(box, CMatMatrix43(rotation, CMatVector3(fog.f0, fog.f1, fog.f2)));
    return box;
}

void CScnList::AddFogVolume(const SScnFogVolume& fog)
{
    const CMatBox box = FogVolumeBox(fog);
    if (frustum_.ClassifyBox(box) != MatOutside) {
        fogVolumes_.push_back(fog);
        fogBoxes_.push_back(box);
    }
}

const SScnFogVolume* CScnList::NearestFogVolume(const CMatBox& box) const
{
    const CMatVector3 centre = box.GetCenter();
    const SScnFogVolume* nearest = nullptr;
    float best = 0.0f;
    for (size_t i = 0; i < fogVolumes_.size(); ++i) {
        const CMatBox& fogBox = fogBoxes_[i];
        if (!fogBox.Intersects(box)) {
            continue;
        }
        const float score = SquaredDistance(fogBox.GetCenter(), centre);
        if (!nearest || score < best) {
            nearest = &fogVolumes_[i];
            best = score;
        }
    }
    return nearest;
}

void CScnList::AssignFogVolume(CDspContext& context, const CMatBox& box)
{
    // Only the nearest overlapping volume is handed over.
    const SScnFogVolume* nearest = NearestFogVolume(box);
    context.volumeFogCount = 0;
    if (nearest) {
        context.AddVolumeFog(*nearest);
    }
}

void CScnList::Prepare()
{
    for (uint32_t b = 0; b < 3; ++b) {
        std::sort(buckets_[b].begin(), buckets_[b].end(), SStableBefore());
    }
    std::sort(buckets_[3].begin(), buckets_[3].end(), SBefore());
    for (uint32_t i = 0; i < itemCount_; ++i) {
        SScnRenderItem& item = Item(i);
        const bool lit = (item.flags & kScnItemLit) != 0;
        const bool fogged = (item.flags & kScnItemFogged) != 0;
        if (!lit && !fogged) {
            continue;
        }
        if (lit) {
            RankLights(item.bounds);
        }
        const SScnFogVolume* fog = fogged ? NearestFogVolume(item.bounds) : nullptr;
        // A shared context that would come out the same stays shared.
        const CDspContext& shared = *item.lightContext;
        const bool lightsChange = lit && (!lightRanking_.empty() || shared.lightCount || shared.pointLightCount);
        const bool fogChanges = fogged && (fog || shared.volumeFogCount);
        if (!lightsChange && !fogChanges) {
            continue;
        }
        CDspContext* context = &OwnContext(i);
        if (context != &shared) {
            *context = shared;
        }
        item.lightContext = context;
        if (lit) {
            FillLights(*context);
        }
        if (fogged) {
            context->volumeFogCount = 0;
            if (fog) {
                context->AddVolumeFog(*fog);
            }
        }
    }
}

void CScnList::DrawEntry(CDspView& view, SScnDrawEntry& entry, bool fogSwitching, bool& fogOn, bool& switched)
{
    CDspContext& context = entry.item ? *entry.item->lightContext : environment_;
    context.skin = entry.params.skin;
    context.itemData = entry.params.itemData;
    context.lightMap = entry.params.lightMap;
    if (fogSwitching) {
        const bool noFog = (entry.material->flagWord & kMaterialNoFog) != 0;
        if (noFog == fogOn) {
            fogOn = !noFog;
            view.UploadFogConstants(fogOn);
            switched = true;
        }
    }
    if (entry.nodeDraws) {
        entry.item->node->Draw(view, context);
        return;
    }
    DspRenderMesh(*entry.mesh, view, entry.transform, context, *entry.material, entry.drawData);
}

void CScnList::RenderPass(CDspView& view)
{
    const uint32_t mode = view.renderMode;
    bool fogOn = true;
    bool switched = false;
    const bool fogSwitching = mode != 8;
    auto drawAll = [&](uint32_t bucket) {
        std::vector<SScnDrawEntry>& entries = buckets_[bucket];
        for (size_t i = 0; i < entries.size(); ++i) {
            // The items lie in the order of addition, the entries in draw
            // order: fetch the next item's context while this one draws.
            if (i + 4 < entries.size() && entries[i + 4].item) {
                const char* context = reinterpret_cast<const char*>(entries[i + 4].item->lightContext);
                for (size_t line = 0; line < sizeof(CDspContext); line += 64) {
                    __builtin_prefetch(context + line);
                }
            }
            DrawEntry(view, entries[i], fogSwitching, fogOn, switched);
        }
    };
    auto drawBlended = [&](auto&& wanted) {
        for (SScnDrawEntry& entry : buckets_[3]) {
            if (wanted(entry)) {
                DrawEntry(view, entry, fogSwitching, fogOn, switched);
            }
        }
    };
    auto itemFlag = [](const SScnDrawEntry& entry, uint32_t flag) {
        return entry.item && (entry.item->flags & flag);
    };
    switch (mode) {
    case 1:
        drawAll(0);
        if (shadowVolumeRenderer_) {
            ShadowStep(view);
        }
        drawAll(1);
        break;
    case 2:
        drawAll(2);
        break;
    case 3:
    case 5:
    case 6:
        drawBlended([](const SScnDrawEntry& e) { return e.material->GetBlendMode() == 2; });
        break;
    case 4:
        drawBlended([&](const SScnDrawEntry& e) {
            return itemFlag(e, kScnItemFogged) && e.material->GetBlendMode() != 2;
        });
        break;
    case 7:
        drawBlended([&](const SScnDrawEntry& e) {
            return itemFlag(e, kScnItemBlendedPass) && e.material->GetBlendMode() != 2;
        });
        break;
    case 8:
        drawAll(4);
        break;
    default:
        break;
    }
    if (fogSwitching && switched && !fogOn) {
        view.UploadFogConstants(true);
    }
}
