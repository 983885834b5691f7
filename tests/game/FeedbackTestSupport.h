// What the feedback display's tests share: a camera that puts world points
// straight onto screen pixels.
#pragma once

#include <cstdint>

#include "display/DspViewCamera.h"

namespace feedbacktest {

// World x and y land on the pixels of a screen of width x height (y down),
// z is ignored.
inline CDspViewCamera PixelCamera(uint32_t width, uint32_t height)
{
    CDspViewCamera camera;
    CMatMatrix44& m = camera.viewProjection;
    for (auto& row : m.m)
        for (float& v : row)
            v = 0.0f;
    m.m[0][0] = 2.0f / float(width);
    m.m[1][1] = -2.0f / float(height);
    m.m[2][2] = 1.0f;
    m.m[3][0] = -1.0f;
    m.m[3][1] = 1.0f;
    m.m[3][3] = 1.0f;
    return camera;
}

}  // namespace feedbacktest
