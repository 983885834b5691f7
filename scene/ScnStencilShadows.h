// The stencil-shadow worker of a scene list: each frame it decides which
// casters the frame's lights reach, prepares the shadow jobs (one per light,
// or with the sun one per caster with the sun's direction bent toward the
// point lights near it) and hands them to its volume generator. Caster
// records (transform, box, skinned positions and face data) live across
// frames, keyed by node, so casters that leave the lights keep them a while.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "animation/AniPose.h"
#include "base/BaseEvent.h"
#include "base/BaseThread.h"
#include "display/DspLight.h"
#include "materials/DspMeshFile.h"
#include "math/MatFrustum.h"
#include "scene/ScnShadowJob.h"
#include "scene/ScnShadowVolumeGenerator.h"

class CScnNode;
class CScnResource;

struct SScnShadowCaster {
    // Skinned casters: the shadow mesh's positions skinned this frame.
    TDspAlignedArray<SDspShadowPosition> positions;
    const SDspShadowPosition* skinnedPositions = nullptr;
    // The computed faces for skinned casters and for meshes whose file
    // carries no face data; else the file's.
    const SDspShadowFaces* faces = nullptr;
    SDspShadowFaces computedFaces;
    const CScnResource* resource = nullptr;
    uint8_t skinned = 0;
    uint32_t boneCount = 0;
    TDspAlignedArray<CMatMatrix44> boneTransforms;
    int32_t seen = 1;
    uint8_t technique = 0;
    uint8_t active = 0;
    uint8_t processed = 0;
    // The resource's shadow mesh.
    const SDspShadowPosition* sourcePositions = nullptr;
    const uint16_t* indices = nullptr;
    uint16_t vertexCount = 0;
    uint32_t indexCount = 0;
    const SDspSkinInfo* skinWeights = nullptr;
    const std::vector<SDspShadowEdge>* edges = nullptr;
    CMatMatrix43 transform;
    CMatBox localBounds;
    CMatBox worldBounds;
    float shadowExtent = 0.0f;
    std::vector<uint16_t> lights;
};

class CScnStencilShadows : public CBaseThread {
public:
    static constexpr uint32_t kWaitMilliseconds = 50;
    static constexpr int32_t kMaxSeen = 200;
    // A record not added for this many frames in a row (from 1) goes.
    static constexpr int32_t kForgetBelow = -240;
    static constexpr float kSunDistance = 500000.0f;
    static constexpr float kSunRange = 1000000.0f;
    static constexpr float kSunExtrusion = 20.0f;
    static constexpr float kLightExtrusion = 40.0f;

    // Starts the thread "CScnStencilShadows" and its generator on the same
    // ideal processor, and hands the generator an empty frame so that the
    // first Collect returns at once.
    explicit CScnStencilShadows(int32_t idealProcessor);
    ~CScnStencilShadows() override;

    void Run() override;

    void Begin(const CMatFrustum& frustum);
    void SetCasters(const std::vector<CScnNode*>& casters);
    // Prepares the frame and starts the thread; no directional light when
    // null.
    void Submit(const std::vector<SDspSpotLight>& lights, const SDspDirectionalLight* directional);
    // Waits for the generator; the volumes of the last submitted frame, or
    // none when nothing was submitted since the last Collect or Drain.
    const std::vector<SScnShadowVolumeItem>& Collect();
    // Waits for a submitted frame's build, then forgets every caster record,
    // job and volume: afterwards nothing here or in the generator points
    // into the casters' meshes, which may then go. Safe to call again.
    void Drain();

    // What the thread did with the last frame, for tests; read only after
    // Collect.
    const std::vector<SScnShadowJob>& Jobs() const { return jobs_; }
    const SScnShadowCaster* FindCaster(const CScnNode* node) const;
    size_t CasterCount() const { return casters_.size(); }
    CScnShadowVolumeGenerator& Generator() { return *generator_; }

    // The job of one caster under the sun (the job's light is a copy of
    // `sun`), bent toward the lights of `lights` (job indices) that reach it.
    static CMatVector3 BentSunPosition(const SScnShadowCaster& caster, const SDspSpotLight& sun,
                                       const std::vector<SScnShadowJob>& jobs);
    // Whether the sphere lies wholly on one side of the box on some axis.
    static bool SphereMissesBox(const CMatVector3& centre, float radius, const CMatBox& box);

private:
    void Register(CScnNode& node);
    bool Build(SScnShadowCaster& caster, CScnNode& node, CScnResource& resource);
    void Refresh(SScnShadowCaster& caster, CScnNode& node);
    void Process();
    void Prepare(SScnShadowCaster& caster);

    CBaseEvent a_{false, false, "A"};
    CBaseEvent b_{false, false, "B"};
    CBaseEvent exited_{false, false, "exited"};
    bool hasDirectional_ = false;
    CMatFrustum frustum_;
    std::vector<CScnNode*> added_;
    std::unordered_map<const CScnNode*, std::unique_ptr<SScnShadowCaster>> casters_;
    std::vector<SScnShadowJob> jobs_;
    // With the sun, the per-caster jobs built from jobs_, then swapped in.
    std::vector<SScnShadowJob> sunJobs_;
    std::unique_ptr<CScnShadowVolumeGenerator> generator_;
    std::vector<SScnShadowVolumeItem> items_;
    CMatVector3 sphereCentre_;
    float sphereRadius_ = 0.0f;
    std::atomic<bool> stop_{false};
    bool started_ = false;
    // A hand-over the generator will answer that no Collect or Drain took
    // yet (the construction's empty frame counts).
    bool pending_ = true;
};
