// The meshes that show a character's field of view: a cone or a flat fan of
// rays from an apex, each ray cut where the physics world stops the view.
// The presentation layer draws them.
#pragma once

#include "base/BaseReferenceable.h"
#include "math/MatVector.h"

#include <cstdint>
#include <vector>

namespace Visual {

struct SSightParameters {
    static constexpr int32_t kMaterialOffsetCount = 11;

    CMatVector3 apex;
    // Zero axes (a degenerate view) give rays that end at the apex.
    CMatVector3 forward;
    // The view is tilted about it and scaled along it.
    CMatVector3 side;
    float halfAngle = 0.0f;  // radians
    float range = 0.0f;
    // 0 casts no rays: every ray ends at the range.
    int32_t rayGroupMask = 0;
    // Surfaces whose flags hold every bit of the mask let the view through.
    int32_t rayMaterialValue = 0;
    int32_t rayMaterialMask = 0;
    // The extent along the side axis relative to the other directions.
    float verticalScale = 1.0f;
    // Along the hit normal, by the collision group of the surface hit.
    float materialOffsets[kMaterialOffsetCount] = {};
};

// Where the ray from the apex along the unit direction ends.
CMatVector3 SightRayEnd(const SSightParameters& params, const CMatVector3& direction);

class CSightCone : public CBaseReferenceable {
public:
    // At least 4 segments and 1 ring.
    CSightCone(const SSightParameters& params, uint8_t segments, uint8_t rings);

    uint32_t GetVertexCount() const { return uint32_t(segments) * (uint32_t(rings) + 2) + 2; }
    uint32_t GetIndexCount() const { return uint32_t(segments) * (uint32_t(rings) + 1) * 6; }
    // The vectors are replaced; 16-bit indices, three per triangle.
    void BuildMesh(std::vector<CMatVector3>& vertices, std::vector<uint16_t>& indices);
    // Whether the point lies within the range and the (scaled) cone widened
    // by the tolerance (radians). False for a degenerate view.
    bool Contains(const CMatVector3& point, float tolerance) const;

    // Outermost ring first, the centre ray last; empty until the first mesh.
    const std::vector<CMatVector3>& GetEndPoints() const { return endPoints; }
    uint8_t GetSegments() const { return segments; }
    uint8_t GetRings() const { return rings; }
    const SSightParameters& GetParameters() const { return params; }

private:
    void FillEndPoints();

    SSightParameters params;
    uint8_t segments;
    uint8_t rings;
    float inverseVerticalScale;
    std::vector<CMatVector3> endPoints;
};

class CSightFan {
public:
    // At least 2 rays.
    CSightFan(const SSightParameters& params, uint8_t rays);

    uint32_t GetVertexCount() const { return uint32_t(rays) + 1; }
    uint32_t GetIndexCount() const { return (uint32_t(rays) - 1) * 3; }
    void BuildMesh(std::vector<CMatVector3>& vertices, std::vector<uint16_t>& indices);

    const std::vector<CMatVector3>& GetEndPoints() const { return endPoints; }
    uint8_t GetRayCount() const { return rays; }

private:
    void FillEndPoints();

    SSightParameters params;
    uint8_t rays;
    std::vector<CMatVector3> endPoints;
};

}  // namespace Visual
