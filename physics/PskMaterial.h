// A named physics material: friction and bounce of a surface, plus the game's
// own identity of it (the id that ray casts report, and the flag bits that let
// some kinds of game ray pass through it). Shared and reference-counted: the
// release that takes the count to 0 removes it from the physics main object.
#pragma once

#include "base/BaseReferenceable.h"
#include "math/MatVector.h"

#include <cstdint>
#include <string>

class CPskMaterial : public CBaseReferenceable {
public:
    // Hands the values to the engine material: restitution, static friction,
    // dynamic friction, anisotropy direction, then the flags.
    virtual void Apply() = 0;

    // Each setter stores, then applies. A second value of -1 means "the same
    // as the first".
    void SetStaticFriction(float first, float second = -1.0f);
    void SetDynamicFriction(float first, float second = -1.0f);
    void SetRestitution(float value);
    // Stores the direction without applying.
    void SetAnisotropy(const CMatVector3& direction) { anisotropy = direction; }

    // The lower-cased name the material is mapped under.
    const std::string& GetName() const { return name; }

    // Written directly by the material file reader and the layout scripts,
    // which then call Apply. The second frictions stay here; the engine has
    // no place for them.
    uint32_t id = 0;     // reported by ray casts
    uint32_t flags = 0;  // bits 0-5: ray kinds whose mask is a subset pass through
    float staticFriction = 0.0f;
    float staticFriction2 = 0.0f;
    float dynamicFriction = 0.0f;
    float dynamicFriction2 = 0.0f;
    float restitution = 0.0f;
    CMatVector3 anisotropy;  // non-zero: anisotropic
    bool frictionDisabled = false;

protected:
    explicit CPskMaterial(const std::string& lowerCaseName) : CBaseReferenceable(1), name(lowerCaseName) {}

private:
    std::string name;
};
