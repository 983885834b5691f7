// A level's water surfaces: each a water mesh node over a grid, drawn with
// one of the level's water materials. The scene reads them from the "Water
// Scene" section, keeps them in a spatial index, finds the visible ones with
// three coverage-weighted water heights every frame, and answers which
// water lies in a box or sphere and where a box meets the surface.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/BaseSmallObject.h"
#include "math/MatFrustum.h"
#include "math/MatVolume.h"

class CBaseStreamIn;
class CDspMeshGrid;
class CDspMeshGrids;
class CDspStdTexture;
class CScnList;
class CScnWaterMeshNode;
template <class T>
class CScnTrie;

namespace Visual {

class CWaterTemplates;
struct SViewContext;

class CWaterInstance : public CBaseSmallObject<> {
public:
    CWaterInstance(uint32_t waterId, uint32_t instanceId, uint32_t extra, std::unique_ptr<CDspMeshGrid> grid,
                   std::unique_ptr<CScnWaterMeshNode> node);
    ~CWaterInstance();

    // The node's world box (what the index keeps it by).
    const CMatBox& GetWorldBox() const;

    uint32_t waterId;
    uint32_t instanceId;
    uint32_t extra;
    std::unique_ptr<CDspMeshGrid> grid;
    std::unique_ptr<CScnWaterMeshNode> node;
};

struct SWaterHit {
    CMatVector3 point{0.0f, 0.0f, 0.0f};
    CMatVector3 normal{0.0f, 0.0f, 0.0f};
    uint16_t waterId = 0;
    float submerged = 0.0f;
};

class CWaterScene {
public:
    static constexpr uint32_t kStampSlots = 2;
    static constexpr uint32_t kSplitLimit = 4;

    // Reads the section and builds the index. variant is the level's
    // variant; the section carries nothing that depends on it.
    CWaterScene(CWaterTemplates& templates, CDspMeshGrids& grids, CBaseStreamIn& stream, uint32_t variant = 0);
    virtual ~CWaterScene();
    CWaterScene(const CWaterScene&) = delete;
    CWaterScene& operator=(const CWaterScene&) = delete;

    // False when the section could not be read whole (the stream then took
    // its short-read path); what was read stays.
    bool IsValid() const { return valid_; }

    // The time step is not used; an empty list leaves the heights as they
    // were.
    void Update(float dt, const std::vector<CMatFrustum>& frustums, uint32_t stamp);
    CWaterInstance* FindInOrientedBox(const CMatBox& box, const CMatMatrix43& transform);
    CWaterInstance* FindInSphere(const CMatSphere& sphere);
    bool IntersectOrientedBox(const CMatBox& box, const CMatMatrix43& transform, SWaterHit& hit);
    void AddRenderItems(CScnList& list, SViewContext& view);
    // Mean, low and offset levels of the last Update; the visible count.
    uint32_t GetAverageHeights(float& mean, float& low, float& offset) const;

    const std::map<uint32_t, std::unique_ptr<CWaterInstance>>& Instances() const { return instances_; }
    const std::vector<CWaterInstance*>& Visible() const { return visible_; }
    CDspStdTexture* SceneTexture() const { return sceneTexture_.get(); }
    float WaveTime() const { return waveTime_; }
    void SetWaveTime(float time) { waveTime_ = time; }
    uint8_t Version() const { return version_; }

private:
    void Read(CBaseStreamIn& stream);
    // The six inward planes of the placed box.
    void BuildPlanes(const CMatBox& box, const CMatMatrix43& transform);
    bool InsidePlanes(const CMatBox& bounds) const;
    // Candidates whose bounds overlap the placed box's and lie not wholly
    // outside its planes; query receives the placed box's bounds.
    void Candidates(const CMatBox& box, const CMatMatrix43& transform, CMatBox& query);

    CWaterTemplates& templates_;
    CDspMeshGrids& grids_;
    std::unique_ptr<CDspStdTexture> sceneTexture_;
    std::map<uint32_t, std::unique_ptr<CWaterInstance>> instances_;
    float waveTime_ = 0.0f;
    float heights_[3] = {0.0f, 0.0f, 0.0f};  // mean, offset, low
    std::unique_ptr<CScnTrie<CWaterInstance>> index_;
    std::vector<CWaterInstance*> visible_;
    std::vector<CWaterInstance*> found_;
    std::vector<CMatPlane> planes_;
    uint8_t version_ = 0;
    bool valid_ = true;
};

}  // namespace Visual
