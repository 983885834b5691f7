/*
 * Casts rays from an apex into the physics world and joins their end points into triangle meshes,
 * a closed cone or a flat fan. In both classes the first BuildMesh casts the rays and keeps the
 * end points; later calls rebuild from those, so changes in the world since then do not show. The
 * cone's point test works from the parameters alone and ignores what the rays hit.
 */
#include "visual/VisSightCone.h"

#include "math/MatMatrix.h"
#include "math/MatScalar.h"
#include "physics/PskMain.h"

#include <algorithm>
#include <cmath>

namespace Visual {
namespace {

// Distance from the apex to the small ring of vertices where the cone's side walls begin.
constexpr float kCollar = 0.01f;

CMatVector3 Add(const CMatVector3& a, const CMatVector3& b)
{
    CMatVector3 out;
    return a.Add(b, out);
}
CMatVector3 Scaled(const CMatVector3& v, float s)
{
    CMatVector3 out;
    return v.Scale(s, out);
}

// v + axis (g scale - g) with g = axis . v: stretches v along the axis.
CMatVector3 ScaleAlong(const CMatVector3& v, const CMatVector3& axis, float scale)
{
    // The axis must have unit length. With v (3, 4, 0), the y axis and scale 0.5, g is 4 and the
    // result is (3, 2, 0).
    const float g = axis.Dot(v);
    return Add(v, Scaled(axis, g * scale - g));
}

}  // namespace

CMatVector3 SightRayEnd(const SSightParameters& params, const CMatVector3& direction)
{
    // A direction without length (a degenerate view) has no ray to cast.
    if (direction.Length() == 0.0f)
        return params.apex;
    if (params.rayGroupMask != 0) {
        CPskMain* main = CPskMain::GetInstance();
        if (main != nullptr) {
            // expected false: a hit counts where the surface's flags do not
            // hold the mask, so surfaces that let the view through are passed.
            const CPskRaycastBriefHit hit = main->RaycastAllBrief(
                params.apex, direction, uint32_t(params.rayGroupMask), params.range, false,
                uint32_t(params.rayMaterialValue), uint32_t(params.rayMaterialMask), false);
            if (hit.hit) {
                // The end is shifted along the surface normal by the group's offset; groups past
                // the table get none. A hit at distance 8 with offset 0.1 ends 8 along the ray,
                // then 0.1 along the normal.
                const float offset =
                    hit.group < SSightParameters::kMaterialOffsetCount ? params.materialOffsets[hit.group] : 0.0f;
                return Add(Add(params.apex, Scaled(direction, hit.distance)), Scaled(hit.normal, offset));
            }
        }
    }
    // Reached with a zero group mask, without a physics instance or when nothing was hit.
    return Add(params.apex, Scaled(direction, params.range));
}

CSightCone::CSightCone(const SSightParameters& parameters, uint8_t segmentCount, uint8_t ringCount)
    : params(parameters), segments(std::max<uint8_t>(segmentCount, 4)), rings(std::max<uint8_t>(ringCount, 1)),
      inverseVerticalScale(1.0f / parameters.verticalScale)
{
}

// Ring 0 has the full half angle and later rings close in evenly: three rings at 0.6 tilt by 0.6,
// 0.4 and 0.2. BuildMesh relies on this order and on the centre ray being last.
void CSightCone::FillEndPoints()
{
    const CMatVector3 forward = params.forward.GetNormalized();
    const CMatVector3 side = params.side.GetNormalized();
    const float step = MatTwoPi / float(segments);
    endPoints.clear();
    endPoints.reserve(size_t(segments) * rings + 1);
    for (uint32_t r = 0; r < rings; ++r) {
        const float tilt = params.halfAngle * float(rings - r) / float(rings);
        CMatVector3 d0 = forward;
        MatRotateVectorAboutAxis(d0, side, tilt);
        for (uint32_t s = 0; s < segments; ++s) {
            CMatVector3 d = d0;
            MatRotateVectorAboutAxis(d, forward, float(s + 1) * step);
            // Normalized again after the stretch, so the scale changes only the direction and the
            // range stays a true distance.
            endPoints.push_back(SightRayEnd(params, ScaleAlong(d, side, params.verticalScale).GetNormalized()));
        }
    }
    endPoints.push_back(SightRayEnd(params, forward));
}

// Vertex order is apex, collar, outer ring, all rings, centre. With 4 segments and 2 rings these
// start at 0, 1, 5, 9 and 17. The outer ring is stored twice: the side walls use the first copy
// and the far cap the second.
void CSightCone::BuildMesh(std::vector<CMatVector3>& vertices, std::vector<uint16_t>& indices)
{
    if (endPoints.empty())
        FillEndPoints();
    const uint32_t n = segments;
    vertices.clear();
    vertices.reserve(GetVertexCount());
    vertices.push_back(params.apex);
    for (uint32_t s = 0; s < n; ++s) {
        CMatVector3 toEnd;
        endPoints[s].Subtract(params.apex, toEnd);
        vertices.push_back(Add(params.apex, Scaled(toEnd.GetNormalized(), kCollar)));
    }
    vertices.insert(vertices.end(), endPoints.begin(), endPoints.begin() + n);
    vertices.insert(vertices.end(), endPoints.begin(), endPoints.begin() + size_t(n) * rings);
    vertices.push_back(endPoints.back());

    indices.clear();
    indices.reserve(GetIndexCount());
    const auto triangle = [&indices](uint32_t a, uint32_t b, uint32_t c) {
        indices.push_back(uint16_t(a));
        indices.push_back(uint16_t(b));
        indices.push_back(uint16_t(c));
    };
    const uint32_t c = n + 1;
    const uint32_t e = 2 * n + 1;
    // The modulo joins the last segment to the first: with n = 4 and s = 3 the triangle is 0, 4,
    // 1.
    for (uint32_t s = 0; s < n; ++s)
        triangle(0, s + 1, (s + 1) % n + 1);
    for (uint32_t s = 0; s < n; ++s) {
        const uint32_t t = (s + 1) % n;
        triangle(s + 1, c + s, t + 1);
        triangle(t + 1, c + s, c + t);
    }
    // Two triangles per segment between neighbouring rings; a single ring has no such band.
    for (uint32_t r = 0; r + 1 < rings; ++r) {
        for (uint32_t s = 0; s < n; ++s) {
            const uint32_t t = (s + 1) % n;
            triangle(e + r * n + s, e + (r + 1) * n + s, e + r * n + t);
            triangle(e + r * n + t, e + (r + 1) * n + s, e + (r + 1) * n + t);
        }
    }
    // The innermost ring closes onto the centre vertex, the last one in the list.
    const uint32_t f = e + (rings - 1) * n;
    for (uint32_t s = 0; s < n; ++s)
        triangle(f + s, n * (rings + 2) + 1, f + (s + 1) % n);
}

// Undoes the stretch along the side axis, then compares the angle to forward with the half angle.
// The range is checked on the unchanged vector, as the rays are also measured after stretching;
// the tolerance does not extend it.
bool CSightCone::Contains(const CMatVector3& point, float tolerance) const
{
    const CMatVector3 forward = params.forward.GetNormalized();
    if (forward.Length() == 0.0f)
        return false;
    CMatVector3 v;
    point.Subtract(params.apex, v);
    if (v.Length() > params.range)
        return false;
    const CMatVector3 side = params.side.GetNormalized();
    const CMatVector3 unscaled = ScaleAlong(v, side, inverseVerticalScale).GetNormalized();
    if (unscaled.Length() == 0.0f)
        return true;  // the apex itself
    // Rounding can push the dot product just past 1, where acos gives NaN and the test would fail.
    const float cosine = std::clamp(unscaled.Dot(forward), -1.0f, 1.0f);
    return std::acos(cosine) <= params.halfAngle + tolerance;
}

// Two rays at least, as the angle step divides by rays - 1.
CSightFan::CSightFan(const SSightParameters& parameters, uint8_t rayCount)
    : params(parameters), rays(std::max<uint8_t>(rayCount, 2))
{
}

void CSightFan::FillEndPoints()
{
    const CMatVector3 forward = params.forward.GetNormalized();
    endPoints.clear();
    endPoints.reserve(rays);
    for (uint32_t i = 0; i < rays; ++i) {
        // Spreads the rays evenly from minus to plus the half angle, both included: five rays at
        // 0.6 give -0.6, -0.3, 0, 0.3 and 0.6.
        const float angle = params.halfAngle * (float(i) / float(rays - 1)) * 2.0f - params.halfAngle;
        CMatVector3 d = forward;
        MatRotateVectorAboutAxis(d, params.side, angle);
        endPoints.push_back(SightRayEnd(params, d));
    }
}

void CSightFan::BuildMesh(std::vector<CMatVector3>& vertices, std::vector<uint16_t>& indices)
{
    if (endPoints.empty())
        FillEndPoints();
    vertices.clear();
    vertices.push_back(params.apex);
    vertices.insert(vertices.end(), endPoints.begin(), endPoints.end());
    indices.clear();
    // End point i is vertex i + 1, so each triangle joins the apex to two neighbouring ends; five
    // rays give four triangles.
    for (uint32_t i = 0; i + 1 < rays; ++i) {
        indices.push_back(0);
        indices.push_back(uint16_t(i + 2));
        indices.push_back(uint16_t(i + 1));
    }
}

}  // namespace Visual
