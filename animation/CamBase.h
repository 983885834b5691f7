// The engine's abstract camera: something that yields a camera-to-world
// transform and a view matrix.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatScalar.h"

class CCamBase {
public:
    virtual ~CCamBase() = default;

    // Rows: the camera's axes, then the eye position.
    virtual void GetCameraMatrix(CMatMatrix43& out) const = 0;
    // World to camera.
    virtual void GetViewMatrix(CMatMatrix44& out) const = 0;

    float fieldOfView = 1.2f * MatHalfPi;  // radians

protected:
    CCamBase() = default;
    CCamBase(const CCamBase&) = default;
    CCamBase& operator=(const CCamBase&) = default;
};
