// Writes mesh files: the chunk container with its sorted directory, the
// "meshfile" chunk in its current and legacy forms (mesh records, material
// records of any type code, shadow mesh, connectivity, face data, material
// slots) and the "jointmap", "skininfo" and "geomesh" chunks. For test data,
// tests and fuzz seeds; every field written one by one, little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CBaseStreamOut;

namespace tool {

struct SMaterialRecord {
    struct Texture {
        uint32_t id;
        std::string fileName;
        uint32_t mipSkip;
    };
    struct Color {
        uint32_t id;
        float r, g, b;
    };
    uint16_t code = 0x7364;
    uint32_t version = 1;
    std::vector<Texture> textures;
    std::vector<Color> colors;
    std::vector<std::pair<uint32_t, uint32_t>> scalars;  // id, f32 bits
    std::vector<uint32_t> enumValues;
    uint32_t flags = 0;

    SMaterialRecord& AddScalar(uint32_t id, float value);
};
void WriteMaterialRecord(CBaseStreamOut& out, const SMaterialRecord& record);
std::vector<uint8_t> MaterialRecordBytes(const SMaterialRecord& record);

struct SMeshStream {
    uint32_t format = 0x1;
    uint32_t stride = 12;
    std::vector<uint8_t> data;                     // vertex count x stride bytes
    std::vector<std::array<uint32_t, 6>> elements;  // format 0 only
};

struct SMeshRecord {
    uint32_t vertexCount = 0;
    std::vector<uint32_t> indices;  // written 16- or 32-bit by the vertex count
    std::vector<SMeshStream> streams;
    float bounds[6] = {-1, -1, -1, 1, 1, 1};
    // A stream count other than the streams' (for damaged files).
    int32_t streamCountOverride = -1;
};
void WriteMeshRecord(CBaseStreamOut& out, const SMeshRecord& record);
// A position stream (format 0x1) of n vertices on a line, and triangles
// (i, i+1, i+2) over them.
SMeshRecord SimpleMesh(uint32_t vertices, uint32_t triangles);

struct SSlotRecord {
    uint8_t firstGroup = 0;
    uint8_t groupCount = 1;
    std::array<uint8_t, 96> name{};
    static SSlotRecord Named(uint8_t first, uint8_t count, const std::string& text);
};

struct SMeshFile {
    struct SubMesh {
        SMeshRecord mesh;
        SMaterialRecord material;
        uint32_t group = 0;
    };
    uint32_t version = 6;
    bool legacy = false;  // the first word is the sub-mesh count
    std::vector<SubMesh> subMeshes;
    float bounds[6] = {-1, -1, -1, 1, 1, 1};
    bool hasShadow = false;
    SMeshRecord shadow;
    struct Connection {
        uint16_t a, b;
        uint32_t c, d;
    };
    std::vector<Connection> connectivity;
    uint32_t faceCount = 0;
    std::vector<float> faceNormals;  // ceil(faces / 4) x 12 floats
    std::vector<float> faceCentres;
    std::vector<SSlotRecord> slots;
    bool endSlots = true;  // the 0xFF 0xFF end record when fewer than 50
};
void WriteMeshFileChunk(CBaseStreamOut& out, const SMeshFile& file);

// A closed triangle mesh for shadow data: positions and a triangle list.
struct SShadowGeometry {
    std::vector<std::array<float, 3>> positions;
    std::vector<uint32_t> indices;
};
// The box from `minimum` to `maximum`: 8 corners, 12 triangles, each
// face's (P1 - P0) x (P2 - P0) pointing out of the box.
SShadowGeometry BoxGeometry(const std::array<float, 3>& minimum, const std::array<float, 3>& maximum);
// The file's shadow data from the geometry: each edge shared by two
// triangles once, its first face the one that runs it from the second
// vertex to the first (an edge with one triangle only is left out); the
// face normals (P1 - P0) x (P2 - P0) and centres in groups of four.
void ShadowData(SMeshFile& file, const SShadowGeometry& geometry);
// A position stream (format 0x1) with the geometry's triangles.
SMeshRecord ShadowMeshRecord(const SShadowGeometry& geometry);
// A version-6 mesh file of no sub-meshes whose shadow mesh, edges and faces
// are the geometry's.
SMeshFile ShadowMeshFile(const SShadowGeometry& geometry);
std::vector<uint8_t> MeshFileChunkBytes(const SMeshFile& file);
// For a reader that swaps: every swapped field big-endian, raw ones as stored.
std::vector<uint8_t> MeshFileChunkBytes(const SMeshFile& file, bool swapped);

std::vector<uint8_t> JointMapBytes(const std::vector<std::vector<uint16_t>>& lists);
struct SSkinRecord {
    float weights[4];
    uint32_t bones[4];
};
std::vector<uint8_t> SkinInfoBytes(const std::vector<SSkinRecord>& records, uint32_t version = 1);
std::vector<uint8_t> GeoMeshBytes(const std::vector<uint16_t>& indices, const std::vector<std::array<float, 4>>& vertices,
                                  uint32_t version = 1);

// A chunk of the container; children are sorted by name CRC when written.
struct SChunk {
    std::string name;
    std::vector<uint8_t> data;
    uint32_t flags = 0;
    std::vector<SChunk> children;
};
// The container: header, chunk data, then the directory (entry 0 the root,
// each entry's children consecutive).
std::vector<uint8_t> ContainerBytes(const std::vector<SChunk>& rootChildren, uint32_t version = 1);

}  // namespace tool
