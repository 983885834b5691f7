// Writes collision meshes (".cpx") in the physics layer's collision-mesh
// format (platform/physx/NxTriangleMesh.h): vertices, triangles and, when
// asked for, a material index per triangle. For test data and tests.
#pragma once

#include <cstdint>
#include <vector>

class CToolCollisionMeshWriter {
public:
    // Returns the index of the new vertex.
    uint32_t AddVertex(float x, float y, float z);
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c, uint16_t material = 0);

    // 16-bit indices instead of 32-bit ones.
    void SetShortIndices(bool shortIndices) { useShortIndices = shortIndices; }
    // Writes the per-triangle materials.
    void SetTriangleMaterials(bool materials) { writeMaterials = materials; }

    std::vector<uint8_t> Build() const;

    // A magic and version other than the format's, for tests of the reader.
    void OverrideHeader(uint32_t magic, uint32_t version);

private:
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint16_t> materials;
    bool useShortIndices = false;
    bool writeMaterials = false;
    uint32_t magic = 0x58434D44;
    uint32_t version = 1;
};
