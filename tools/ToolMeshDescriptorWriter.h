// Writes mesh descriptors: a chunk container of "meshfile" chunks at chosen
// detail levels, "jointmap", "skeleton", "skininfo" and "geomesh" with its
// nested geometry chunks ("collisionShape", "occlusionShape" or any name),
// through the mesh-file chunk writers. For test data, tests and fuzz seeds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ToolMeshFileWriter.h"

namespace tool {

struct SGeometryChunk {
    std::string name = "geomesh";
    std::vector<uint16_t> indices;
    std::vector<std::array<float, 4>> vertices;
    uint32_t version = 1;
    std::vector<SGeometryChunk> children;
};

struct SMeshDescriptor {
    struct MeshFile {
        uint32_t level = 0;
        SMeshFile file;
    };
    std::vector<MeshFile> meshFiles;
    bool hasJointMap = false;
    uint32_t jointMapLevel = 0;
    std::vector<std::vector<uint16_t>> jointLists;
    std::vector<uint8_t> skeleton;  // a skeleton writer's bytes; none when empty
    bool hasSkinInfo = false;
    uint32_t skinVersion = 1;
    std::vector<SSkinRecord> skin;
    bool hasGeometry = false;
    SGeometryChunk geometry;
};

std::vector<uint8_t> MeshDescriptorBytes(const SMeshDescriptor& descriptor);

}  // namespace tool
