// What the two collision-mesh targets share: seeds made by the mesh writer
// (a floor quad, a closed box with materials, a fan with 16-bit indices, a
// rolling terrain of 20,000 triangles and a room near the coordinate
// bound), the dictionary of the format, and the triangles whose middle any
// ray along their normal must hit, with the tolerance of such a hit.
#pragma once

#include "fuzz/FuzzSupport.h"
#include "math/MatVector.h"
#include "platform/physx/NxTriangleMesh.h"
#include "tools/ToolCollisionMeshWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> FuzzCollisionMeshes()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> meshes;
    {
        CToolCollisionMeshWriter floor;
        const uint32_t a = floor.AddVertex(-50.0f, 0.0f, -50.0f);
        const uint32_t b = floor.AddVertex(50.0f, 0.0f, -50.0f);
        const uint32_t c = floor.AddVertex(50.0f, 0.0f, 50.0f);
        const uint32_t d = floor.AddVertex(-50.0f, 0.0f, 50.0f);
        floor.AddTriangle(a, c, b);
        floor.AddTriangle(a, d, c);
        meshes.emplace_back("floor", floor.Build());
    }
    {
        CToolCollisionMeshWriter box;
        box.SetTriangleMaterials(true);
        uint32_t v[8];
        for (uint32_t i = 0; i < 8; ++i)
            v[i] = box.AddVertex((i & 1) ? 4.0f : -4.0f, (i & 2) ? 9.0f : 1.0f, (i & 4) ? 6.0f : -2.0f);
        const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        uint16_t material = 1;
        for (const auto& face : faces) {
            box.AddTriangle(v[face[0]], v[face[1]], v[face[2]], material);
            box.AddTriangle(v[face[0]], v[face[2]], v[face[3]], material++);
        }
        meshes.emplace_back("box-materials", box.Build());
    }
    {
        CToolCollisionMeshWriter fan;
        fan.SetShortIndices(true);
        const uint32_t centre = fan.AddVertex(0.0f, 2.0f, 0.0f);
        uint32_t previous = fan.AddVertex(10.0f, 0.0f, 0.0f);
        const float ring[][2] = {{7.0f, 7.0f}, {0.0f, 10.0f}, {-7.0f, 7.0f}, {-10.0f, 0.0f}, {-7.0f, -7.0f}};
        for (const auto& point : ring) {
            const uint32_t next = fan.AddVertex(point[0], 0.0f, point[1]);
            fan.AddTriangle(centre, next, previous);
            previous = next;
        }
        meshes.emplace_back("fan-short-indices", fan.Build());
    }
    {
        // A level's ground: 100 x 100 cells of 28.8 units, the map's span.
        CToolCollisionMeshWriter terrain;
        terrain.SetTriangleMaterials(true);
        constexpr uint32_t kCells = 100;
        for (uint32_t row = 0; row <= kCells; ++row) {
            for (uint32_t column = 0; column <= kCells; ++column) {
                const float height = 3.0f * std::sin(float(row) * 0.3f) + 2.0f * std::cos(float(column) * 0.17f);
                terrain.AddVertex(float(column) * 28.8f - 1440.0f, height, float(row) * 28.8f - 1440.0f);
            }
        }
        for (uint32_t row = 0; row < kCells; ++row) {
            for (uint32_t column = 0; column < kCells; ++column) {
                const uint32_t corner = row * (kCells + 1) + column;
                const auto material = uint16_t(row % 7);
                terrain.AddTriangle(corner, corner + kCells + 1, corner + 1, material);
                terrain.AddTriangle(corner + 1, corner + kCells + 1, corner + kCells + 2, material);
            }
        }
        meshes.emplace_back("terrain-20000", terrain.Build());
    }
    {
        // Floor and two walls of a room just inside the coordinate bound.
        CToolCollisionMeshWriter room;
        const float at = 9.9e4f;
        const uint32_t a = room.AddVertex(at - 20.0f, -at, at - 20.0f);
        const uint32_t b = room.AddVertex(at + 20.0f, -at, at - 20.0f);
        const uint32_t c = room.AddVertex(at + 20.0f, -at, at + 20.0f);
        const uint32_t d = room.AddVertex(at - 20.0f, -at, at + 20.0f);
        const uint32_t e = room.AddVertex(at - 20.0f, -at + 8.0f, at - 20.0f);
        const uint32_t f = room.AddVertex(at + 20.0f, -at + 8.0f, at - 20.0f);
        const uint32_t g = room.AddVertex(at - 20.0f, -at + 8.0f, at + 20.0f);
        room.AddTriangle(a, c, b);
        room.AddTriangle(a, d, c);
        room.AddTriangle(a, b, f);
        room.AddTriangle(a, f, e);
        room.AddTriangle(a, e, g);
        room.AddTriangle(a, g, d);
        meshes.emplace_back("room-near-bound", room.Build());
    }
    return meshes;
}

// The format's magic and version, its flags, and the counts that matter.
inline void FuzzCollisionMeshDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("Magic, version and flags of collision meshes, and edge counts.");
    dictionary.AddUInt32(NX_COLLISION_MESH_MAGIC);
    dictionary.AddUInt32(NX_COLLISION_MESH_VERSION);
    for (uint32_t flags : {uint32_t(NX_MF_16_BIT_INDICES), uint32_t(NX_MF_TRIANGLE_MATERIALS),
                           uint32_t(NX_MF_16_BIT_INDICES | NX_MF_TRIANGLE_MATERIALS)})
        dictionary.AddUInt32(flags);
    for (uint32_t count : {3u, 65535u, 65536u, 65537u})
        dictionary.AddUInt32(count);
    dictionary.Comment("Coordinates at the bound and beyond it.");
    for (float value : {1.0e5f, -1.0e5f, 1.0001e5f, 2.0e5f}) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        dictionary.AddUInt32(bits);
    }
}

// A triangle whose middle any ray along its normal meets: its sides at
// least 1 long, its smallest height at least 0.5.
struct SFuzzSolidTriangle {
    uint32_t index;
    CMatVector3 centre;
    CMatVector3 normal;  // unit
    float reach;         // the largest coordinate of its corners
};

// Up to `limit` of them, looked for among the first 4096 triangles.
inline std::vector<SFuzzSolidTriangle> FuzzSolidTriangles(const std::vector<uint32_t>& indices,
                                                         const std::vector<CMatVector3>& vertices, size_t limit)
{
    std::vector<SFuzzSolidTriangle> found;
    for (size_t t = 0; t + 2 < indices.size() && t < 3 * 4096 && found.size() < limit; t += 3) {
        const CMatVector3& a = vertices[indices[t]];
        const CMatVector3& b = vertices[indices[t + 1]];
        const CMatVector3& c = vertices[indices[t + 2]];
        // In double: in single precision the normal of a long thin triangle
        // far out is off by more than the rays can allow.
        const double ab[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double ac[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
        const double bc[3] = {double(c.x) - b.x, double(c.y) - b.y, double(c.z) - b.z};
        const double cross[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                                 ab[0] * ac[1] - ab[1] * ac[0]};
        const auto length = [](const double (&v)[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
        const double twiceArea = length(cross);
        const double longest = std::max({length(ab), length(ac), length(bc)});
        const double shortest = std::min({length(ab), length(ac), length(bc)});
        if (!(shortest >= 1.0) || !(twiceArea / longest >= 0.5))
            continue;
        float reach = 0.0f;
        for (const CMatVector3* corner : {&a, &b, &c})
            reach = std::max({reach, std::fabs(corner->x), std::fabs(corner->y), std::fabs(corner->z)});
        found.push_back(SFuzzSolidTriangle{
            uint32_t(t / 3),
            CMatVector3(float((double(a.x) + b.x + c.x) / 3.0), float((double(a.y) + b.y + c.y) / 3.0),
                        float((double(a.z) + b.z + c.z) / 3.0)),
            CMatVector3(float(cross[0] / twiceArea), float(cross[1] / twiceArea), float(cross[2] / twiceArea)),
            reach});
    }
    return found;
}

// How far a hit may stray from where the triangle is: single precision at
// the triangle's coordinates.
inline float FuzzRayTolerance(float reach)
{
    return 1e-3f + 2e-6f * reach;
}

// Rays start this far from the middle, on either side.
constexpr float kFuzzRayStandOff = 5.0f;
