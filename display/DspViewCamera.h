// The camera record of a view: the matrices from object, world and view
// space to clip space, kept consistent whenever the camera, the projection
// or the target size changes, and the pixel-to-device terms.
#pragma once

#include <cstdint>

#include "math/MatMatrix.h"

class CDspViewCamera {
public:
    // camera = it, view its inverse, view-projection and its inverse follow.
    void SetCameraTransform(const CMatMatrix43& transform);
    void SetProjectionMatrix(const CMatMatrix44& matrix);
    void SetViewportSize(uint32_t newWidth, uint32_t newHeight);
    // World-space direction (not normalised) of the ray through the pixel,
    // y counted from the top.
    void GetPickRayDirection(CMatVector3& out, float x, float y) const;
    // From camera space back into the current object's space.
    void GetInverseObjectView(CMatMatrix43& out) const;
    void GetCameraTransform(CMatMatrix43& out) const { out = camera; }
    void GetViewMatrix(CMatMatrix43& out) const { out = view; }
    void GetViewProjection(CMatMatrix44& out) const { out = viewProjection; }

    CMatMatrix43 world;
    CMatMatrix43 camera;
    CMatMatrix43 view;
    CMatMatrix44 viewProjection;
    CMatMatrix44 inverseViewProjection;
    CMatMatrix44 projection;
    float pixelToNdcX = 1.0f;
    float pixelToNdcY = 1.0f;
    float width = 1.0f;
    float height = 1.0f;

private:
    void UpdateViewProjection();
};

void DspCopyCameraState(CDspViewCamera& out, const CDspViewCamera& source);
// out = a x b (row vectors: a applied first).
void DspMultiplyMatrix44(CMatMatrix44& out, const CMatMatrix44& a, const CMatMatrix44& b);
void DspCopyMatrix44(CMatMatrix44& out, const CMatMatrix44& source);
void DspSetPoint2(float out[2], float x, float y);
float DspGetFloatAt(const float* values, uint32_t n);
// The transform transposed into vertex-shader constants c0 to c2.
void DspSetWorldMatrixConstants(const CMatMatrix43& transform);
// The 3x4 rows of a transform transposed: row i = (X_i, Y_i, Z_i, T_i).
// Inline: every mesh draw sets its world.
inline void DspTransposeWorldMatrix(const CMatMatrix43& t, float out[12])
{
    const float rows[12] = {t.row0.x, t.row1.x, t.row2.x, t.row3.x, t.row0.y, t.row1.y,
                            t.row2.y, t.row3.y, t.row0.z, t.row1.z, t.row2.z, t.row3.z};
    for (int i = 0; i < 12; ++i)
        out[i] = rows[i];
}
