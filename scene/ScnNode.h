// The base of everything drawn in the 3D world: a transform, a local and a
// world box, the flag word that tells the scene list how to treat the node
// and the extrusion length of its stencil shadow. Nodes have no parent or
// child links; the owner keeps the node and hands it to a list each frame.
#pragma once

#include <cstdint>

#include "base/BaseSmallObject.h"
#include "math/MatMatrix.h"
#include "math/MatVolume.h"

class CBaseStreamIn;
class CBaseStreamOut;
class CDspContext;
class CDspMeshFile;
class CDspShadowMap;
class CDspView;
class CScnList;
struct SScnRenderItem;

struct SScnRay {
    CMatVector3 origin;
    CMatVector3 direction;
};

// The hit point is origin + direction x numerator / denominator.
struct SScnRayHit {
    uint8_t hit = 0;
    float numerator = 0.0f;
    float denominator = 0.0f;
};

// Flag bits of a node.
inline constexpr uint32_t kScnNodeDrawn = 0x1;
inline constexpr uint32_t kScnNodeUnculled = 0x2;
inline constexpr uint32_t kScnNodeUnlit = 0x8;
inline constexpr uint32_t kScnNodeShadowCaster = 0x10;
inline constexpr uint32_t kScnNodeAfterShadows = 0x20;
inline constexpr uint32_t kScnNodeDrawsItself = 0x40;
inline constexpr uint32_t kScnNodeShadowCaster2 = 0x80;
inline constexpr uint32_t kScnNodeFogged = 0x100;
inline constexpr uint32_t kScnNodeBlendedPass = 0x200;
inline constexpr uint32_t kScnNodeWater = 0x4000;
inline constexpr uint32_t kScnNodeHidden = 0x8000;
inline constexpr uint32_t kScnNodeInitialFlags = 0xFFFF0200u;

// The node record: version byte, translation, rotation rows, local box,
// flags, and from version 2 the shadow extent.
inline constexpr uint32_t kScnNodeRecordSizeV1 = 77;
inline constexpr uint32_t kScnNodeRecordSizeV2 = 81;

class CScnNode : public CBaseSmallObject<CBaseClassLevelLockable, 16384, 256, 4, CBaseDefaultLifetime> {
public:
    CScnNode();
    explicit CScnNode(const CMatMatrix43& transform);
    CScnNode(const CScnNode&) = delete;
    CScnNode& operator=(const CScnNode&) = delete;

    virtual ~CScnNode() = default;
    virtual void IntersectRay(SScnRayHit& result, const SScnRay& ray);
    virtual int32_t GetInstanceKey() { return -1; }
    virtual void Write(CBaseStreamOut& stream);
    // False for a record the stream cannot hold whole; the node is then
    // left as it was.
    virtual bool Read(CBaseStreamIn& stream);
    // The scale is ignored here; a kind returns false to stay out of the frame.
    virtual bool GetViewDistance(const CMatVector3& viewPosition, float scale, float& distance)
    {
        (void)scale;
        distance = viewPosition.Distance(transform.row3);
        return true;
    }
    virtual void Update(float dt, float unused);
    virtual void* GetMaterialBindings() { return nullptr; }
    virtual const void* GetMaterialBindings() const { return nullptr; }
    virtual void* GetResource() { return nullptr; }
    virtual void* GetPose() { return nullptr; }
    virtual void AddInstance(void* instance, float distance);
    virtual const void* GetDrawData() { return nullptr; }
    virtual void UpdateLocalBounds() = 0;
    // Context and item are null for a node taken through flag 0x2 alone.
    virtual void AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item) = 0;
    // Nothing here; the mesh kinds queue their sub-meshes (AddMeshFileCasters).
    virtual void AddShadowCaster(CDspShadowMap& target);
    virtual void Draw(CDspView& view, CDspContext& lightContext);
    virtual void OnTransformChanged() {}

    void SetLocalBounds(const CMatBox& box) { localBounds = box; }
    void UpdateWorldBounds();
    void RefreshBounds();
    void SetTransform(const CMatMatrix43& newTransform, bool notify);
    void CopyNodeState(const CScnNode& other);
    // Queues every sub-mesh of the file into the map with this node's
    // transform, to be drawn with the map's caster material.
    void AddMeshFileCasters(CDspShadowMap& target, const CDspMeshFile& meshFile) const;

    CMatMatrix43 transform;
    uint8_t version = 0;
    CMatBox localBounds{CMatVector3(-1.0f, -1.0f, -1.0f), CMatVector3(1.0f, 1.0f, 1.0f)};
    CMatBox worldBounds;
    uint32_t flags = kScnNodeInitialFlags;
    float shadowExtent = 0.0f;
};
