// Shapes of actors: their descriptions (box, sphere, capsule, plane,
// triangle mesh, height field) and the shapes an actor holds.
#pragma once

#include "platform/physx/NxFoundation.h"

class NxActor;
class NxTriangleMesh;
class NxHeightField;
class NxBoxShape;
class NxSphereShape;
class NxCapsuleShape;
class NxPlaneShape;
class NxTriangleMeshShape;
class NxHeightFieldShape;

enum NxShapeType {
    NX_SHAPE_PLANE = 0,
    NX_SHAPE_SPHERE = 1,
    NX_SHAPE_BOX = 2,
    NX_SHAPE_CAPSULE = 3,
    NX_SHAPE_MESH = 6,
    NX_SHAPE_HEIGHTFIELD = 7
};

enum NxShapeFlag {
    NX_SF_VISUALIZATION = 1 << 3,
    // Ray hits carry triangle indices (always so here).
    NX_SF_FEATURE_INDICES = 1 << 5,
    NX_SF_DISABLE_RAYCASTING = 1 << 6
};

// Which shapes a scene query looks at: those of static actors, of dynamic
// (and kinematic) actors, or both.
enum NxShapesType {
    NX_STATIC_SHAPES = 1,
    NX_DYNAMIC_SHAPES = 2,
    NX_ALL_SHAPES = 3
};

class NxShapeDesc {
public:
    virtual ~NxShapeDesc() = default;

    NxShapeType getType() const { return type; }
    // The checks of the base plus those of the kind.
    virtual bool isValid() const;

    NxMat34 localPose;
    NxU32 shapeFlags = NX_SF_VISUALIZATION;
    NxCollisionGroup group = 0;
    NxMaterialIndex materialIndex = 0;
    // Mass or density of the shape, used when the actor gives neither.
    NxReal mass = -1;
    NxReal density = 1;
    void* userData = nullptr;

protected:
    explicit NxShapeDesc(NxShapeType kind) : type(kind) {}

private:
    NxShapeType type;
};

class NxBoxShapeDesc : public NxShapeDesc {
public:
    NxBoxShapeDesc() : NxShapeDesc(NX_SHAPE_BOX) {}
    bool isValid() const override;

    NxVec3 dimensions;  // half extents
};

class NxSphereShapeDesc : public NxShapeDesc {
public:
    NxSphereShapeDesc() : NxShapeDesc(NX_SHAPE_SPHERE) {}
    bool isValid() const override;

    NxReal radius = 1;
};

// Capsule along the local y axis; height is the distance between the
// centres of its two end spheres.
class NxCapsuleShapeDesc : public NxShapeDesc {
public:
    NxCapsuleShapeDesc() : NxShapeDesc(NX_SHAPE_CAPSULE) {}
    bool isValid() const override;

    NxReal radius = 1;
    NxReal height = 1;
};

// The half space below the plane normal . p = d; for static actors only.
class NxPlaneShapeDesc : public NxShapeDesc {
public:
    NxPlaneShapeDesc() : NxShapeDesc(NX_SHAPE_PLANE) {}
    bool isValid() const override;

    NxVec3 normal = NxVec3(0, 1, 0);
    NxReal d = 0;
};

class NxTriangleMeshShapeDesc : public NxShapeDesc {
public:
    NxTriangleMeshShapeDesc() : NxShapeDesc(NX_SHAPE_MESH) {}
    bool isValid() const override;

    NxTriangleMesh* meshData = nullptr;
};

// Vertex (row i, column j) lies at (i * rowScale, height * heightScale,
// j * columnScale) in the shape's frame; either horizontal scale may be
// negative. Triangle materials are (materialIndexHighBits << 7) | the
// sample's 7-bit index; a triangle whose 7-bit index equals holeMaterial is a
// hole (no collision, no ray hit).
class NxHeightFieldShapeDesc : public NxShapeDesc {
public:
    NxHeightFieldShapeDesc() : NxShapeDesc(NX_SHAPE_HEIGHTFIELD) {}
    bool isValid() const override;

    NxHeightField* heightField = nullptr;
    NxReal heightScale = 1;
    NxReal rowScale = 1;
    NxReal columnScale = 1;
    NxMaterialIndex materialIndexHighBits = 0;
    NxMaterialIndex holeMaterial = 0;
};

class NxShape {
public:
    virtual NxActor& getActor() const = 0;
    virtual NxShapeType getType() const = 0;

    virtual void setGroup(NxCollisionGroup group) = 0;
    virtual NxCollisionGroup getGroup() const = 0;
    virtual void setFlag(NxShapeFlag flag, bool value) = 0;
    virtual bool getFlag(NxShapeFlag flag) const = 0;
    virtual void setMaterial(NxMaterialIndex index) = 0;
    virtual NxMaterialIndex getMaterial() const = 0;
    virtual NxMat34 getLocalPose() const = 0;
    virtual NxMat34 getGlobalPose() const = 0;

    virtual NxBoxShape* isBox() { return nullptr; }
    virtual NxSphereShape* isSphere() { return nullptr; }
    virtual NxCapsuleShape* isCapsule() { return nullptr; }
    virtual NxPlaneShape* isPlane() { return nullptr; }
    virtual NxTriangleMeshShape* isTriangleMesh() { return nullptr; }
    virtual NxHeightFieldShape* isHeightField() { return nullptr; }

    void* userData = nullptr;

protected:
    virtual ~NxShape() = default;
};

class NxBoxShape : public NxShape {
public:
    virtual NxVec3 getDimensions() const = 0;
};

class NxSphereShape : public NxShape {
public:
    virtual NxReal getRadius() const = 0;
};

class NxCapsuleShape : public NxShape {
public:
    virtual NxReal getRadius() const = 0;
    virtual NxReal getHeight() const = 0;
};

class NxPlaneShape : public NxShape {
public:
    virtual NxVec3 getNormal() const = 0;
    virtual NxReal getD() const = 0;
};

class NxTriangleMeshShape : public NxShape {
public:
    virtual NxTriangleMesh& getTriangleMesh() const = 0;
};

class NxHeightFieldShape : public NxShape {
public:
    virtual NxHeightField& getHeightField() const = 0;
    virtual NxReal getHeightScale() const = 0;
    virtual NxReal getRowScale() const = 0;
    virtual NxReal getColumnScale() const = 0;
};
