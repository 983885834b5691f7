#include "display/DspViewCamera.h"

#include "display/DspEngine.h"
#include "display/dx9/DspStateCacheDX9.h"

void DspMultiplyMatrix44(CMatMatrix44& out, const CMatMatrix44& a, const CMatMatrix44& b)
{
    CMatMatrix44 product = CMatMatrix44::Zero;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                product.m[i][j] += a.m[i][k] * b.m[k][j];
    out = product;
}

void CDspViewCamera::UpdateViewProjection()
{
    CMatMatrix44 view44;
    MatMatrix43ToMatrix44(view, view44);
    DspMultiplyMatrix44(viewProjection, view44, projection);
    viewProjection.Invert(inverseViewProjection);
}

void CDspViewCamera::SetCameraTransform(const CMatMatrix43& transform)
{
    camera = transform;
    MatMatrix43InvertOrthogonal(camera, view);
    UpdateViewProjection();
}

void CDspViewCamera::SetProjectionMatrix(const CMatMatrix44& matrix)
{
    projection = matrix;
    UpdateViewProjection();
}

void CDspViewCamera::SetViewportSize(uint32_t newWidth, uint32_t newHeight)
{
    width = float(newWidth);
    height = float(newHeight);
    pixelToNdcX = 2.0f / width;
    pixelToNdcY = 2.0f / height;
}

void CDspViewCamera::GetPickRayDirection(CMatVector3& out, float x, float y) const
{
    const float dx = (x * pixelToNdcX - 1.0f) / projection.m[0][0];
    const float dy = (1.0f - y * pixelToNdcY) / projection.m[1][1];
    out = CMatVector3(dx * camera.row0.x + dy * camera.row1.x + camera.row2.x,
                      dx * camera.row0.y + dy * camera.row1.y + camera.row2.y,
                      dx * camera.row0.z + dy * camera.row1.z + camera.row2.z);
}

void CDspViewCamera::GetInverseObjectView(CMatMatrix43& out) const
{
    CMatMatrix43 objectView;
    view.Multiply(objectView, world);
    MatMatrix43InvertOrthogonal(objectView, out);
}

void DspCopyCameraState(CDspViewCamera& out, const CDspViewCamera& source)
{
    out = source;
}

void DspCopyMatrix44(CMatMatrix44& out, const CMatMatrix44& source)
{
    out = source;
}

void DspSetPoint2(float out[2], float x, float y)
{
    out[0] = x;
    out[1] = y;
}

float DspGetFloatAt(const float* values, uint32_t n)
{
    return values[n];
}

void DspSetWorldMatrixConstants(const CMatMatrix43& transform)
{
    CDspVertexStateCacheDX9* cache = DspEngine().vertexStateCache;
    if (!cache || !cache->device)
        return;
    float registers[12];
    DspTransposeWorldMatrix(transform, registers);
    cache->SetVertexShaderConstants(0, registers, 3);
}
