// The element of one effect as the host sees it, whatever its kind: whether
// it ran in the last update, where it is, its world bounds and its distance
// to the camera. Every kind interface has it as a virtual base, so one
// element holds exactly one FdxEffectElement whichever interface the host
// holds.
#pragma once

#include "fendrix/include/FdxMath.h"
#include "math/MatVolume.h"

// What an element's update leaves for the host, in one record the element
// keeps for its whole life and rewrites in place (each update, each move of
// its effect): a host may keep a reference from the announcement on and read
// it every frame rather than ask for the values one call at a time.
struct SFdxElementState {
    // GetPosition is row3.
    CMatMatrix43 transform;
    // GetBoundingBox.
    CMatBox worldBox;
    // GetSortValue.
    float sortValue = 0.0f;
    // IsActive.
    bool active = false;
};

class FdxEffectElement {
public:
    // The effect deletes its elements through it.
    virtual ~FdxEffectElement() = default;
    // The result of the element's last update.
    virtual bool IsActive() const = 0;
    // Translation row of the element transform.
    virtual const CMatVector3& GetPosition() const = 0;
    // World box.
    virtual const CMatBox& GetBoundingBox() const = 0;
    // Distance to the manager's camera at the last active update.
    virtual float GetSortValue() const = 0;
    // The four values above as the element keeps them.
    virtual const SFdxElementState& GetState() const = 0;
};
