// Collision meshes for the fuzz seeds, made by the mesh writer: a floor
// quad, a closed box with materials, and a fan with 16-bit indices.
#pragma once

#include "tools/ToolCollisionMeshWriter.h"

#include <cstdint>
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
    return meshes;
}
