// The shadow volume generator's records: a job (one light with the casters
// it reaches), one caster of a job, the merged volume the generator writes
// per job and the item the renderer reads per volume. Jobs and caster jobs
// are values: copies are member by member, the caster list in storage of
// its own.
#pragma once

#include <cstdint>
#include <vector>

#include "base/BaseSmallObject.h"
#include "display/DspLight.h"
#include "materials/DspShadowData.h"
#include "math/MatMatrix.h"
#include "math/MatVolume.h"

class CDspMesh;

struct SScnShadowCasterJob {
    // The caster's vertices in its own space (skinned this frame for skinned
    // casters) and its triangle list.
    const SDspShadowPosition* positions = nullptr;
    const uint16_t* indices = nullptr;
    uint16_t vertexCount = 0;
    uint32_t indexCount = 0;
    CMatMatrix43 transform;  // world transform
    CMatBox bounds;          // world space
    const std::vector<SDspShadowEdge>* edges = nullptr;
    const SDspShadowFaces* faces = nullptr;
    // Where the caster record keeps its skinned positions.
    const SDspShadowPosition* const* positionsSlot = nullptr;
};

using CScnShadowCasterJobList = std::vector<SScnShadowCasterJob, CBaseSmallObjStdAllocator<SScnShadowCasterJob>>;

struct SScnShadowJob {
    // The light is copied with SDspSpotLight::Assign; the caster list starts
    // empty, without element storage.
    SScnShadowJob(uint8_t technique, int32_t lightIndex, const SDspSpotLight& light, float extrusion);

    // Selects the near-cap bias (0.07 set, 0.02 clear) and travels with the
    // volume to the renderer.
    uint8_t technique;
    // The light's index in the frame's light list; -1 for a caster's own job.
    int32_t lightIndex;
    SDspSpotLight light;
    CScnShadowCasterJobList casters;
    // 20 for the sunlight, 40 for the scene's lights.
    float extrusion;
};

// One job's casters merged in world space.
struct SScnShadowVolumeBatch {
    int32_t lightIndex = 0;
    uint8_t technique = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    TDspAlignedArray<float> vertices;  // three floats a vertex
    TDspAlignedArray<uint16_t> indices;
    // The vertices' extent, for the mesh drawn from the batch.
    CMatBox bounds;
};

struct SScnShadowVolumeItem {
    int32_t lightIndex = 0;
    CDspMesh* mesh = nullptr;  // owned by its producer
    // Volumes the near plane may cut; the generator leaves it clear.
    uint8_t clipNear = 0;
    uint8_t technique = 0;
};
