// Surface materials of a scene: friction, restitution, anisotropy and flags,
// addressed by the index that shapes, triangles and ray hits carry.
#pragma once

#include "platform/physx/NxFoundation.h"

class NxScene;

enum NxMaterialFlag {
    NX_MF_ANISOTROPIC = 1 << 0,
    NX_MF_DISABLE_FRICTION = 1 << 4,
    NX_MF_DISABLE_STRONG_FRICTION = 1 << 5
};

// How the values of two touching materials combine; the higher mode of the
// two wins.
enum NxCombineMode {
    NX_CM_AVERAGE = 0,
    NX_CM_MIN = 1,
    NX_CM_MULTIPLY = 2,
    NX_CM_MAX = 3
};

// A contact whose surfaces slide slower than a small speed holds with the
// static friction (raised to the dynamic one when lower), a sliding one
// with the dynamic friction; restitution acts at every contact. The
// anisotropic values are kept and read back but do not act on bodies.
class NxMaterialDesc {
public:
    NxReal dynamicFriction = 0;
    NxReal staticFriction = 0;
    NxReal restitution = 0;
    NxReal dynamicFrictionV = 0;
    NxReal staticFrictionV = 0;
    NxVec3 dirOfAnisotropy = NxVec3(1, 0, 0);
    NxU32 flags = 0;
    NxCombineMode frictionCombineMode = NX_CM_AVERAGE;
    NxCombineMode restitutionCombineMode = NX_CM_AVERAGE;

    void setToDefault() { *this = NxMaterialDesc(); }
    // Non-negative frictions, restitution in [0, 1], a unit anisotropy
    // direction when the anisotropic flag is set.
    bool isValid() const;
};

class NxMaterial {
public:
    virtual NxMaterialIndex getMaterialIndex() const = 0;
    virtual void loadFromDesc(const NxMaterialDesc& desc) = 0;
    virtual void saveToDesc(NxMaterialDesc& desc) const = 0;
    virtual NxScene& getScene() const = 0;

    virtual void setDynamicFriction(NxReal value) = 0;
    virtual NxReal getDynamicFriction() const = 0;
    virtual void setStaticFriction(NxReal value) = 0;
    virtual NxReal getStaticFriction() const = 0;
    virtual void setRestitution(NxReal value) = 0;
    virtual NxReal getRestitution() const = 0;
    virtual void setDirOfAnisotropy(const NxVec3& direction) = 0;
    virtual NxVec3 getDirOfAnisotropy() const = 0;
    virtual void setFlags(NxU32 flags) = 0;
    virtual NxU32 getFlags() const = 0;
    virtual void setFrictionCombineMode(NxCombineMode mode) = 0;
    virtual NxCombineMode getFrictionCombineMode() const = 0;
    virtual void setRestitutionCombineMode(NxCombineMode mode) = 0;
    virtual NxCombineMode getRestitutionCombineMode() const = 0;

    void* userData = nullptr;

protected:
    virtual ~NxMaterial() = default;
};
