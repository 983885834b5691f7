// One loaded model, shared by the mesh nodes built from it: the drawable
// mesh file, the joint lists of its skinned sub-meshes, the skeleton, the
// skin weights and up to eight geometry meshes for picking, collision and
// occlusion, read from one descriptor container.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "materials/DspMeshFile.h"

class CAniSkeleton;

using SScnJointMap = SDspJointMap;
using SScnSkinInfo = SDspSkinInfo;
using SScnGeometryMesh = SDspGeoMesh;

class CScnResource {
public:
    static constexpr uint32_t kMaxGeometryMeshes = 8;

    // Reads the descriptor through the file system (a missing file takes the
    // file system's required-file path). Bits 0 to 2 of flags are the detail
    // level, 2 when all are clear.
    CScnResource(const std::string& path, uint32_t flags);
    // The same from a descriptor already in memory.
    CScnResource(const std::string& path, uint32_t flags, const std::vector<uint8_t>& bytes);
    CScnResource(const CScnResource&) = delete;
    CScnResource& operator=(const CScnResource&) = delete;
    ~CScnResource();

    const std::string& GetName() const { return name_; }
    uint32_t GetFlags() const { return flags_; }
    uint32_t GetDetailLevel() const { return flags_ & 7; }

    CDspMeshFile* GetMeshFile() const { return meshFile_; }
    const SScnJointMap* GetJointMap() const { return jointMap_; }
    const CAniSkeleton* GetSkeleton() const { return skeleton_; }
    const SScnSkinInfo* GetSkinInfo() const { return skinInfo_; }
    uint32_t GetGeometryMeshCount() const { return geometryCount_; }
    const SScnGeometryMesh* GetGeometryMesh(uint32_t index) const
    {
        return index < geometryCount_ ? geometry_[index] : nullptr;
    }
    uint32_t GetCollisionMeshIndex() const { return collisionIndex_; }
    uint32_t GetOcclusionMeshIndex() const { return occlusionIndex_; }

    // Built from the mesh file's static (shadow) mesh on first use; null
    // without one.
    const SScnGeometryMesh* GetStaticGeometry();
    // The static geometry and the skin records of the static mesh, both
    // built once; false without a static mesh or when the static mesh has
    // no positions for its indices (logged once).
    bool GetShadowGeometry(const SScnGeometryMesh*& geometry, const SScnSkinInfo*& skinInfo);

private:
    void Read(const std::vector<uint8_t>& bytes);
    void ReadGeometry(const class CDspChunkFile& file, uint32_t entry, bool& damaged);
    bool IsConsistent() const;
    void Clear();

    std::string name_;
    uint32_t flags_ = 0;
    SScnJointMap* jointMap_ = nullptr;
    CDspMeshFile* meshFile_ = nullptr;
    SScnGeometryMesh* geometry_[kMaxGeometryMeshes] = {};
    uint8_t geometryCount_ = 0;
    uint8_t collisionIndex_ = 0;
    uint8_t occlusionIndex_ = 0;
    SScnSkinInfo* skinInfo_ = nullptr;
    CAniSkeleton* skeleton_ = nullptr;
    SScnSkinInfo* staticSkinInfo_ = nullptr;
    SScnGeometryMesh* staticGeometry_ = nullptr;
    bool shadowUsable_ = false;
};
