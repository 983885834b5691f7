// A mesh file's "meshfile" chunk: sub-meshes with their materials, an
// optional shadow mesh with connectivity and face data, and the named
// material slots; beside it the readers of the "jointmap", "skininfo" and
// "geomesh" chunks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "materials/DspShadowData.h"
#include "math/MatVolume.h"

class CBaseStreamIn;
class CDspMaterial;
class CDspStaticMesh;

// The chunks of a mesh file, by name.
inline constexpr const char* kDspMeshFileChunks[] = {"meshfile", "jointmap", "skeleton", "skininfo", "geomesh",
                                                      "collisionShape", "occlusionShape"};

struct SDspMaterialSlot {
    uint8_t firstGroup = 0;
    uint8_t groupCount = 0;
    std::string name;
};

class CDspMeshFile {
public:
    static constexpr uint32_t kMaxSlots = 50;

    struct SSubMesh {
        CDspStaticMesh* mesh = nullptr;
        CDspMaterial* material = nullptr;  // none for a type nobody knows: not drawn
        CDspMaterial* current = nullptr;
        uint32_t group = 0;
    };

    // Reads the chunk; a damaged chunk leaves the file empty and not valid.
    explicit CDspMeshFile(CBaseStreamIn& stream);
    CDspMeshFile(const CDspMeshFile&) = delete;
    CDspMeshFile& operator=(const CDspMeshFile&) = delete;
    virtual ~CDspMeshFile();

    bool IsValid() const { return valid_; }

    uint32_t version = 0;
    std::vector<SSubMesh> subMeshes;
    CMatBox bounds;
    CMatSphere sphere;
    CDspStaticMesh* shadowMesh = nullptr;
    std::vector<SDspShadowEdge>* connectivity = nullptr;
    SDspShadowFaces* faces = nullptr;
    std::vector<SDspMaterialSlot> slots;

private:
    bool Read(CBaseStreamIn& stream);
    void Clear();
    bool valid_ = false;
};

struct SDspJointMap {
    std::vector<std::vector<uint16_t>> lists;
};
struct SDspSkinInfo {
    struct Record {
        float weights[4];
        uint32_t bones[4];
    };
    std::vector<Record> records;
};
struct SDspGeoMesh {
    std::vector<uint16_t> indices;
    std::vector<std::array<float, 4>> vertices;
};

// Each false when the chunk is damaged (the output left empty); a version
// other than 1 gives an empty record and true.
bool DspReadJointMap(CBaseStreamIn& stream, SDspJointMap& out);
bool DspReadSkinInfo(CBaseStreamIn& stream, SDspSkinInfo& out);
bool DspReadGeoMesh(CBaseStreamIn& stream, SDspGeoMesh& out);
