// Actor layouts: reusable descriptions of a rigid body (its shapes with their
// materials and local poses and, for a moving body, mass, damping, frozen
// rotation axes and kinematic mode) from which any number of actors are made.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>
#include <string>
#include <vector>

class CPskMaterial;
class CPskTriangleMesh;

// Receives the shapes of a layout. Poses come in the engine's convention
// (3x3 part transposed back, translation kept).
class CPskShapeVisitor {
public:
    virtual ~CPskShapeVisitor() = default;
    // Half extents.
    virtual void VisitBox(uint16_t materialIndex, const CMatMatrix43& pose, const CMatVector3& extents) = 0;
    virtual void VisitSphere(uint16_t materialIndex, const CMatMatrix43& pose, float radius) = 0;
    virtual void VisitCapsule(uint16_t materialIndex, const CMatMatrix43& pose, float radius, float height) = 0;
    // heights: rows x columns values in sample units, one row after the other;
    // extents: (row scale x cells, height scale, column scale x cells).
    virtual void VisitHeightField(uint16_t materialIndex, const CMatMatrix43& pose, const CMatVector3& extents,
                                  uint32_t rows, uint32_t columns, const std::vector<float>& heights) = 0;
    virtual void VisitTriangleMesh(uint16_t materialIndex, const CMatMatrix43& pose,
                                   const std::vector<uint32_t>& indices, const std::vector<CMatVector3>& vertices) = 0;
};

// Height-field sample records handed to AddHeightField: 6 bytes each, column
// after column (row i, column j is record j x rows + i); a record begins with
// the signed 16-bit height and the 8-bit material slot.
constexpr uint32_t PSK_HEIGHT_FIELD_RECORD_SIZE = 6;

class CPskActorLayout {
public:
    CPskActorLayout(const CPskActorLayout&) = delete;
    CPskActorLayout& operator=(const CPskActorLayout&) = delete;

    // Sizes are taken as absolute values. Local poses are handed to the engine
    // as stored (rotation rows not transposed). A null material means the
    // engine's default material 0.
    virtual void AddBox(CPskMaterial* material, const CMatVector3& extents, const CMatMatrix43& localPose) = 0;
    virtual void AddSphere(CPskMaterial* material, float radius, const CMatMatrix43& localPose) = 0;
    virtual void AddCapsule(CPskMaterial* material, float radius, float height, const CMatMatrix43& localPose) = 0;
    // The mesh must outlive the layout and its actors.
    virtual void AddTriangleMesh(CPskTriangleMesh* mesh) = 0;
    // Removes the first mesh shape that uses the mesh.
    virtual void RemoveTriangleMesh(CPskTriangleMesh* mesh) = 0;
    // samples: rows x columns records (PSK_HEIGHT_FIELD_RECORD_SIZE bytes) in
    // sampleBytes bytes; a slot past the materials list gets material 0.
    // scale: (row scale, height scale, column scale). False, and nothing
    // added, when the records do not fit the bytes or the engine refuses the
    // grid (fewer than 2 x 2 samples).
    virtual bool AddHeightField(const std::vector<CPskMaterial*>& materials, uint32_t columns, uint32_t rows,
                                const void* samples, uint32_t sampleBytes, const CMatVector3& scale,
                                float thickness) = 0;
    // The body settings below do nothing on a static layout.
    virtual void SetMass(float mass) = 0;
    virtual void SetCenterOfMass(const CMatVector3& position) = 0;
    virtual void SetDensity(float density) = 0;
    virtual void SetAngularDamping(float damping) = 0;
    virtual void SetLinearDamping(float damping) = 0;
    // Axis 0, 1 or 2 (x, y, z); any other value does nothing.
    virtual void FreezeRotation(int32_t axis) = 0;
    virtual void SetKinematic(bool kinematic) = 0;
    virtual void EnumerateShapes(CPskShapeVisitor& visitor) const = 0;
    // Deletes the layout; its actors stay.
    virtual void Release() = 0;
    // Whether the engine would accept an actor made from it.
    virtual bool IsValid() const = 0;
    virtual ~CPskActorLayout() = default;

    bool IsStatic() const { return isStatic; }
    const std::string& GetName() const { return name; }

    // Set by the "userdata" keyword of layout scripts; read by the layout's
    // owner only.
    int32_t userValue = 0;

protected:
    CPskActorLayout(const std::string& layoutName, bool staticLayout) : isStatic(staticLayout), name(layoutName) {}

private:
    bool isStatic;
    std::string name;
};
