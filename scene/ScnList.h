// The per-view, per-frame list of draws: nodes offered by their owners add
// their mesh-and-material draws into five buckets with sort keys; point and
// spot lights and fog volumes offered the same frame are handed to the
// items they act on; then the buckets are drawn pass by pass, one render
// mode of the view at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/DspContext.h"
#include "display/DspLight.h"
#include "math/MatFrustum.h"
#include "math/MatMatrix.h"
#include "math/MatVolume.h"

class CDspMaterial;
class CDspMaterialDynamicData;
class CDspMesh;
class CDspView;
class CScnMeshNode;
class CScnNode;
class CScnShadowVolumeRenderer;
class CScnStencilShadows;
struct SScnShadowVolumeItem;

// The light record the list, the draw contexts and the stencil shadows share.
using SScnLight = SDspSpotLight;
// A fog volume: its first three floats the centre, its vector the size.
using SScnFogVolume = SDspVolumeFog;

// The mean of the light's three colour components.
float ScnLightBrightness(const SScnLight& light);

// What a draw puts into its item's light context before it is drawn.
struct SScnDrawParams {
    const SDspSkin* skin = nullptr;
    const void* itemData = nullptr;
    const SDspLightMapBinding* lightMap = nullptr;
};

// Item flags.
inline constexpr uint32_t kScnItemLit = 0x1;
inline constexpr uint32_t kScnItemAfterShadows = 0x2;
inline constexpr uint32_t kScnItemFogged = 0x4;
inline constexpr uint32_t kScnItemBlendedPass = 0x8;

struct SScnRenderItem {
    CMatMatrix43 transform;
    CMatBox bounds;
    // The context the item's draws read: the caller's or the list's
    // environment, shared by every item given it, until Prepare gives the
    // item lights or a fog volume of its own in a copy the list keeps.
    CDspContext* lightContext = nullptr;
    float distance = 0.0f;
    uint32_t flags = 0;
    CScnNode* node = nullptr;
};

struct SScnDrawEntry {
    SScnDrawEntry() = default;
    // Lets a draw be built in place in its bucket. The draw parameters come
    // one by one: a record built aside and copied whole is read back before
    // its parts are stored, which stalls.
    SScnDrawEntry(const CMatMatrix43& transform_, CDspMesh* mesh_, uint32_t firstWord_, CDspMaterial* material_,
                  const CDspMaterialDynamicData* drawData_, uint32_t secondKey_, float firstKey_,
                  const SDspSkin* skin_, const void* itemData_, const SDspLightMapBinding* lightMap_,
                  SScnRenderItem* item_, uint32_t sequence_, bool nodeDraws_)
        : transform(transform_), mesh(mesh_), firstWord(firstWord_), material(material_), drawData(drawData_),
          secondKey(secondKey_), firstKey(firstKey_), item(item_), sequence(sequence_), nodeDraws(nodeDraws_)
    {
        params.skin = skin_;
        params.itemData = itemData_;
        params.lightMap = lightMap_;
    }

    CMatMatrix43 transform;
    CDspMesh* mesh = nullptr;
    uint32_t firstWord = 0;
    CDspMaterial* material = nullptr;
    const CDspMaterialDynamicData* drawData = nullptr;
    uint32_t secondKey = 0;
    float firstKey = 0.0f;
    SScnDrawParams params;
    SScnRenderItem* item = nullptr;
    // Order of addition: equal keys keep it in the stable buckets.
    uint32_t sequence = 0;
    // The item's node draws itself (flag 0x40), noted when the draw is added.
    bool nodeDraws = false;
};

// Nine planes (normal, distance); a point light's are all zero.
struct SScnLightVolume {
    CMatPlane planes[9];
};

class CScnList {
public:
    enum Flags : uint32_t {
        SkipWater = 1,
        NoShadowLights = 2,
    };
    static constexpr uint32_t kBuckets = 5;
    static constexpr uint32_t kMaxItemLights = 8;
    static constexpr uint32_t kMaxWorkers = 4;

    // Only with a renderer, min(workerCount, 4) stencil-shadow workers,
    // worker i on idealProcessors[i].
    CScnList(uint32_t capacity, CScnShadowVolumeRenderer* shadowVolumeRenderer, const int32_t* idealProcessors,
             uint32_t workerCount);
    CScnList(const CScnList&) = delete;
    CScnList& operator=(const CScnList&) = delete;
    ~CScnList();

    void Begin(CDspView& view, float time, float timeStep);
    void SetEnvironment(const CDspContext& context);
    void SetFlags(uint32_t value, bool on);
    // The node's items refer to the given context (else the environment),
    // which must outlive the frame's passes; draws write their three draw
    // parameters into it.
    bool AddNode(CScnNode& node, CDspContext* lightContext);
    // The same for a mesh node, whose distance and draws the list reaches
    // without a call: most of a frame's nodes are mesh nodes.
    bool AddMeshNode(CScnMeshNode& node, CDspContext* lightContext);
    // One draw per sub-mesh of the node's mesh file, with the node's
    // material set, bindings, draw data and skins.
    void AddMeshDraws(const CScnMeshNode& node, SScnRenderItem* item);
    // Without an item (a node taken through flag 0x2 alone) the draw has no
    // lights of its own and is drawn with the environment.
    void AddMaterialItem(CDspMaterial& material, SScnRenderItem* item, CDspMesh& mesh,
                         const CDspMaterialDynamicData* drawData, const SScnDrawParams* params);
    // The first six fields of the record are read.
    void AddPointLight(const SDspLight& light);
    void AddSpotLight(const SScnLight& light);
    void AddFogVolume(const SScnFogVolume& fog);
    // Queues a volume made elsewhere when its mesh's box is in view.
    bool AddShadowVolume(const SScnShadowVolumeItem& item);
    void Prepare();
    void RenderPass(CDspView& view);
    // Waits for the shadow volumes being built and drops what the workers
    // and the list hold of the frame's casters; call before what the
    // casters draw goes. The next frame starts without shadows.
    void DrainShadows();
    void CollectLights(CDspContext& context, const CMatBox& box);
    void GetNearestLights(std::vector<SScnLight>& out, const CMatBox& box, uint32_t count);
    void AssignFogVolume(CDspContext& context, const CMatBox& box);

    // Whether the light reaches the box (range, then its cone).
    static bool LightActsOn(const SScnLight& light, const SScnLightVolume& volume, const CMatBox& box);
    static void BuildSpotVolume(const SScnLight& light, SScnLightVolume& volume);
    // The box a fog volume covers.
    static CMatBox FogVolumeBox(const SScnFogVolume& fog);

    const std::vector<SScnDrawEntry>& Bucket(uint32_t index) const { return buckets_[index]; }
    const std::vector<SScnLight>& Lights() const { return lights_; }
    const std::vector<SScnFogVolume>& FogVolumes() const { return fogVolumes_; }
    uint32_t ItemCount() const { return itemCount_; }
    SScnRenderItem& Item(uint32_t index);
    uint32_t Capacity() const { return capacity_; }
    uint32_t ListFlags() const { return listFlags_; }
    const CDspContext& Environment() const { return environment_; }
    const CMatVector3& ViewPosition() const { return viewPosition_; }
    const CMatFrustum& Frustum() const { return frustum_; }
    float Time() const { return time_; }
    float TimeStep() const { return timeStep_; }
    uint32_t WorkerCount() const { return uint32_t(workers_.size()); }
    CScnStencilShadows& Worker(uint32_t index) { return *workers_[index]; }
    const std::vector<CScnNode*>& CasterArray(uint32_t index) const { return casterArrays_[index]; }
    uint32_t NextWorker() const { return nextWorker_; }
    const std::vector<SScnShadowVolumeItem>& ShadowVolumes() const { return shadowVolumes_; }

    float maximumViewDistance = 10000.0f;

private:
    struct SRankedLight {
        float score;
        float falloff;
        const SScnLight* light;
    };

    // Most items fall in the first block, which the list always has when it
    // was given a capacity.
    SScnRenderItem& NextItem()
    {
        if (itemCount_ < capacity_) {
            return itemBlocks_[0][itemCount_++];
        }
        return NextItemPastTheFirstBlock();
    }
    SScnRenderItem& NextItemPastTheFirstBlock();
    // AddNode's body; with a mesh node its distance and draws are inline.
    template <class Node>
    bool AddNodeOf(Node& node, CDspContext* lightContext);
    void DrawMesh(const CScnMeshNode& node, SScnRenderItem* item);
    void AddDraw(CDspMaterial& material, SScnRenderItem* item, CDspMesh& mesh,
                 const CDspMaterialDynamicData* drawData, const SDspSkin* skin, const void* itemData,
                 const SDspLightMapBinding* lightMap);
    // Doubles a full bucket's room, out of the way of the draws.
    static void MakeRoom(std::vector<SScnDrawEntry>& entries);
    uint32_t TypeIdOf(const CDspMaterial& material);
    // The list's own copy of item index's context, made on first use.
    CDspContext& OwnContext(uint32_t index);
    void RankLights(const CMatBox& box);
    // The frustum's box test, and whether a sphere lies wholly behind a
    // plane, to the last bit as the frustum's own.
    bool BoxInView(const CMatBox& box) const;
    bool SphereOutside(const CMatVector3& centre, float radius) const;
    // Notes the last light added in lightReach_.
    void NoteLightReach();
    void FillLights(CDspContext& context) const;
    const SScnFogVolume* NearestFogVolume(const CMatBox& box) const;
    void DrawEntry(CDspView& view, SScnDrawEntry& entry, bool fogSwitching, bool& fogOn, bool& switched);
    // Mode 1 between buckets 0 and 1: the workers' volumes drawn, then the
    // next frame's casters handed to them.
    void ShadowStep(CDspView& view);

    // Blocks of render items that never move: entries point at them while
    // nodes are still being added. The first holds the capacity; a frame
    // that needs more adds blocks that later frames reuse.
    std::vector<std::unique_ptr<SScnRenderItem[]>> itemBlocks_;
    // Contexts of items that the lights or fog volumes change, in blocks
    // parallel to the items' and made only when an item needs one.
    std::vector<std::unique_ptr<CDspContext[]>> contextBlocks_;
    uint32_t capacity_;
    uint32_t blockSize_;
    std::vector<SScnDrawEntry> buckets_[kBuckets];
    std::vector<SScnLight> lights_;
    // The volumes of spot lights, and per light the index of its volume
    // (kNoVolume for a point light, whose volume is nine zero planes).
    std::vector<SScnLightVolume> lightVolumes_;
    std::vector<uint32_t> lightVolumeOf_;
    std::vector<SScnFogVolume> fogVolumes_;
    // The box of each fog volume, built once as it is added.
    std::vector<CMatBox> fogBoxes_;
    std::vector<SRankedLight> lightRanking_;
    // Each light's position and range, four lights a block, written as the
    // light is added: the ranking tests the range of four at once.
    struct SLightReach {
        float x[4];
        float y[4];
        float z[4];
        float range[4];
    };
    std::vector<SLightReach> lightReach_;
    CMatFrustum frustum_;
    // The processor has the eight-wide moves.
    bool wideTests_ = false;
    CMatVector3 viewPosition_;
    float time_ = 0.0f;
    float timeStep_ = 0.0f;
    uint32_t listFlags_ = 0;
    uint32_t itemCount_ = 0;
    uint32_t sequence_ = 0;
    // The type id of the last material a draw asked for: a material's type
    // id is fixed for its life, and runs of draws share a material.
    // Forgotten at Begin, as a material may go between frames; within one it
    // cannot, as the entry that asked holds it for the passes (buckets are
    // emptied only at Begin).
    const CDspMaterial* typedMaterial_ = nullptr;
    uint32_t typeId_ = 0;
    CDspContext environment_;
    CScnShadowVolumeRenderer* shadowVolumeRenderer_;
    std::vector<std::unique_ptr<CScnStencilShadows>> workers_;
    std::vector<CScnNode*> casterArrays_[kMaxWorkers];
    uint32_t nextWorker_ = 0;
    std::vector<SScnShadowVolumeItem> shadowVolumes_;
};
