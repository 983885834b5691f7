// Shadow casters for the volume tests: a mesh file written by the tools'
// writer with its shadow mesh, edges and faces, read back, and its shadow
// positions and triangles taken out of the shadow mesh; and the checks a
// closed volume must pass.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspLight.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "tools/ToolMeshFileWriter.h"
#include "tools/ToolSkinnedArm.h"

namespace scntest {

struct SShadowCaster {
    std::unique_ptr<CDspMeshFile> file;
    SDspGeoMesh geometry;

    const SDspShadowPosition* Positions() const { return geometry.vertices.data(); }
    uint32_t VertexCount() const { return uint32_t(geometry.vertices.size()); }
    const uint16_t* Indices() const { return geometry.indices.data(); }
    uint32_t IndexCount() const { return uint32_t(geometry.indices.size()); }
    const std::vector<SDspShadowEdge>& Edges() const { return *file->connectivity; }
    const SDspShadowFaces& Faces() const { return *file->faces; }
};

// Needs a device: the shadow mesh's positions live in a vertex buffer.
inline SShadowCaster LoadCaster(const tool::SMeshFile& written)
{
    SShadowCaster caster;
    const std::vector<uint8_t> bytes = tool::MeshFileChunkBytes(written);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    caster.file = std::make_unique<CDspMeshFile>(in);
    EXPECT_TRUE(caster.file->IsValid());
    EXPECT_TRUE(caster.file->shadowMesh && caster.file->connectivity && caster.file->faces);
    if (caster.file->shadowMesh) {
        caster.file->shadowMesh->ExtractGeometry(caster.geometry);
    }
    return caster;
}

inline SShadowCaster LoadCaster(const tool::SShadowGeometry& geometry)
{
    return LoadCaster(tool::ShadowMeshFile(geometry));
}

// The skinned arm's closed shadow mesh with its edges and faces.
inline SShadowCaster LoadArmCaster()
{
    tool::SMeshFile file;
    file.version = 6;
    file.hasShadow = true;
    file.shadow = tool::ArmShadowMesh();
    tool::ArmShadowData(file);
    return LoadCaster(file);
}

inline SDspSpotLight LightAt(float x, float y, float z)
{
    SDspSpotLight light;
    light.position.Set(x, y, z);
    return light;
}

// Separate tetrahedra side by side along x, 4 vertices and 4 faces each:
// a caster whose volume grows with the count.
inline tool::SShadowGeometry Tetrahedra(uint32_t count)
{
    tool::SShadowGeometry g;
    for (uint32_t t = 0; t < count; ++t) {
        const float x = float(t % 100) * 1.5f, z = float(t / 100) * 1.5f;
        const uint32_t base = uint32_t(g.positions.size());
        g.positions.push_back({x, 0, z});
        g.positions.push_back({x + 1, 0, z});
        g.positions.push_back({x, 0, z + 1});
        g.positions.push_back({x, 1, z});
        // (P1 - P0) x (P2 - P0) pointing out.
        const uint32_t faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
        for (const auto& f : faces) {
            g.indices.insert(g.indices.end(), {base + f[0], base + f[1], base + f[2]});
        }
    }
    return g;
}

using SPoint = std::array<float, 3>;

// Triangles of a volume as points.
inline std::vector<std::array<SPoint, 3>> Triangles(const float* vertices, const uint16_t* indices,
                                                    uint32_t indexCount)
{
    std::vector<std::array<SPoint, 3>> out;
    for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
        std::array<SPoint, 3> t;
        for (int k = 0; k < 3; ++k) {
            const float* v = vertices + size_t(indices[i + k]) * 3;
            t[k] = {v[0], v[1], v[2]};
        }
        out.push_back(t);
    }
    return out;
}

// The silhouette's directions come from the fast inverse square root (one
// Newton step: within 0.18 %), the caps' from an exact one: their far
// vertices 40 units out may lie this far apart.
inline constexpr float kSilhouetteTolerance = 0.075f;

// Closed with consistent winding: with vertices matched by position within
// `tolerance`, every edge lies in exactly two triangles that run it in
// opposite directions. Returns the number of edges that do not.
inline uint32_t OpenEdges(const std::vector<std::array<SPoint, 3>>& triangles,
                          float tolerance = kSilhouetteTolerance)
{
    std::vector<SPoint> points;
    auto id = [&](const SPoint& p) {
        for (size_t i = 0; i < points.size(); ++i) {
            if (std::fabs(points[i][0] - p[0]) <= tolerance && std::fabs(points[i][1] - p[1]) <= tolerance &&
                std::fabs(points[i][2] - p[2]) <= tolerance) {
                return uint32_t(i);
            }
        }
        points.push_back(p);
        return uint32_t(points.size() - 1);
    };
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (const auto& t : triangles) {
        const uint32_t a = id(t[0]), b = id(t[1]), c = id(t[2]);
        ++directed[{a, b}];
        ++directed[{b, c}];
        ++directed[{c, a}];
    }
    uint32_t open = 0;
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        if (count != 1 || back == directed.end() || back->second != 1) {
            ++open;
        }
    }
    return open;
}

// Ray parity: the number of triangles a ray from `from` along `direction`
// crosses (Moeller-Trumbore); odd inside a closed volume.
inline uint32_t Crossings(const std::vector<std::array<SPoint, 3>>& triangles, const SPoint& from,
                          const SPoint& direction)
{
    auto sub = [](const SPoint& a, const SPoint& b) { return SPoint{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto cross = [](const SPoint& a, const SPoint& b) {
        return SPoint{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](const SPoint& a, const SPoint& b) { return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2]; };
    uint32_t hits = 0;
    for (const auto& t : triangles) {
        const SPoint e1 = sub(t[1], t[0]), e2 = sub(t[2], t[0]);
        const SPoint p = cross(direction, e2);
        const double det = dot(e1, p);
        if (std::fabs(det) < 1e-12) {
            continue;
        }
        const SPoint s = sub(from, t[0]);
        const double u = dot(s, p) / det;
        const SPoint q = cross(s, e1);
        const double v = dot(direction, q) / det;
        const double distance = dot(e2, q) / det;
        if (u >= 0 && v >= 0 && u + v <= 1 && distance > 0) {
            ++hits;
        }
    }
    return hits;
}

}  // namespace scntest
