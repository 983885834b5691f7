#include "display/DspView.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kNeutralRamps[4] = {-1.0f, 100000.0f, -1.0f, 100000.0f};

}  // namespace

CDspView::CDspView(uint32_t flags, uint32_t layerMask) : flags(flags), layerMask(layerMask)
{
    CMatMatrix43 lookAt;
    MatMatrix43SetLookAt(lookAt, CMatVector3(0, 0, 0), CMatVector3(0, 0, 10), CMatVector3(0, 1, 0));
    // Not active yet: nothing reaches the device here.
    SetPerspective(lookAt, 1.0471976f);
}

CDspView::~CDspView() = default;

void CDspView::UpdateFrustum()
{
    frustum.SetFromMatrix(camera.viewProjection);
}

void CDspView::SetPerspective(const CMatMatrix43& cameraTransform, float fieldOfView)
{
    MatMatrix44PerspectiveFovLH(projection, fieldOfView, float(width) / float(height), nearZ, farZ);
    SetProjection(cameraTransform, projection);
}

void CDspView::SetProjection(const CMatMatrix43& cameraTransform, const CMatMatrix44& matrix)
{
    projection = matrix;
    camera.SetViewportSize(width, height);
    camera.SetProjectionMatrix(projection);
    camera.SetCameraTransform(cameraTransform);
    UpdateFrustum();
    if (active)
        UpdateShaderConstants();
}

void CDspView::SetNearFar(float nearDistance, float farDistance)
{
    nearZ = nearDistance;
    farZ = farDistance;
    const float fieldOfView = 2.0f * std::atan(1.0f / projection.m[0][0]);
    const float aspect = projection.m[1][1] / projection.m[0][0];
    MatMatrix44PerspectiveFovLH(projection, fieldOfView, aspect, nearZ, farZ);
    camera.SetProjectionMatrix(projection);
    UpdateFrustum();
}

void CDspView::SetClipSpaceTransform(const CMatVector3& offset, const CMatVector3& scale)
{
    projection = CMatMatrix44();
    camera.SetProjectionMatrix(projection);
    CMatMatrix43 shifted;
    shifted.row3 = offset;
    camera.SetCameraTransform(shifted);
    projection = CMatMatrix44(scale.x, 0, 0, 0, 0, scale.y, 0, 0, 0, 0, scale.z, 0, 0, 0, 0, 1);
    camera.SetProjectionMatrix(projection);
    camera.SetViewportSize(width, height);
    UpdateFrustum();
    SetWorldMatrix(CMatMatrix43());
    if (active)
        UpdateShaderConstants();
}

void CDspView::SetIdentityTransform()
{
    SetClipSpaceTransform(CMatVector3(0, 0, 0), CMatVector3(1, 1, 1));
}

void CDspView::SetWorldMatrix(const CMatMatrix43& transform)
{
    camera.world = transform;
    if (constantsDirty) {
        constantsDirty = false;
        UploadConstants(0, Constants(), kConstantRegisters);
    }
    float registers[12];
    DspTransposeWorldMatrix(transform, registers);
    UploadConstants(0, registers, 3);
}

void CDspView::UpdateShaderConstants()
{
    DspTransposeWorldMatrix(camera.world, &constants[0][0]);
    const CMatMatrix44& vp = camera.viewProjection;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            constants[3 + i][j] = vp.m[j][i];
    const CMatVector3& position = camera.camera.row3;
    constants[7][0] = position.x;
    constants[7][1] = position.y;
    constants[7][2] = position.z;
    constants[7][3] = 0.0f;
    for (int i = 0; i < 4; ++i)
        constants[8][i] = fogRamps[i];
    constants[9][0] = fogColor[0];
    constants[9][1] = fogColor[1];
    constants[9][2] = fogColor[2];
    constants[9][3] = 1.0f / (farZ - nearZ);
    const CMatMatrix43& view = camera.view;
    constants[10][0] = view.row0.z;
    constants[10][1] = view.row1.z;
    constants[10][2] = view.row2.z;
    constants[10][3] = view.row3.z;
    ApplyCameraClipPlane();
    UploadConstants(0, Constants(), kConstantRegisters);
}

void CDspView::ApplyCameraClipPlane()
{
    if (flags & ClipPlane) {
        const CMatMatrix44& inverse = camera.inverseViewProjection;
        float transformed[4];
        for (int i = 0; i < 4; ++i)
            transformed[i] = inverse.m[i][0] * clipPlane[0] + inverse.m[i][1] * clipPlane[1] +
                             inverse.m[i][2] * clipPlane[2] + inverse.m[i][3] * clipPlane[3];
        ApplyClipPlane(transformed);
    } else {
        ApplyClipPlane(nullptr);
    }
}

void CDspView::SaveCameraState(SCameraState& out) const
{
    out.camera = camera;
    std::memcpy(out.constants, constants, sizeof(constants));
}

void CDspView::RestoreCameraState(const SCameraState& state)
{
    camera = state.camera;
    projection = camera.projection;
    UpdateFrustum();
    std::memcpy(constants, state.constants, sizeof(constants));
    if (!active)
        return;
    ApplyCameraClipPlane();
    UploadConstants(0, Constants(), kConstantRegisters);
}

void CDspView::SetFog(float start, float end, float start2, float end2, float red, float green, float blue)
{
    flags |= Fog;
    fogStart = start;
    fogRamps[0] = -1.0f / (end - start);
    fogRamps[1] = end / (end - start);
    fogRamps[2] = -1.0f / (end2 - start2);
    fogRamps[3] = end2 / (end2 - start2);
    fogColor[0] = red;
    fogColor[1] = green;
    fogColor[2] = blue;
}

void CDspView::DisableFog()
{
    flags &= ~uint32_t(Fog);
    for (int i = 0; i < 4; ++i)
        fogRamps[i] = kNeutralRamps[i];
}

void CDspView::UploadFogConstants(bool enabled)
{
    if (enabled && (flags & Fog)) {
        for (int i = 0; i < 4; ++i)
            constants[8][i] = fogRamps[i];
        constants[9][0] = fogColor[0];
        constants[9][1] = fogColor[1];
        constants[9][2] = fogColor[2];
        constants[9][3] = 1.0f / (farZ - nearZ);
    } else {
        for (int i = 0; i < 4; ++i)
            constants[8][i] = kNeutralRamps[i];
        constants[9][0] = constants[9][1] = constants[9][2] = 0.0f;
        constants[9][3] = 0.01f;
    }
    UploadConstants(8, constants[8], 2);
}

void CDspView::SetWireframe(bool on)
{
    if (((flags & Wireframe) != 0) == on)
        return;
    if (on)
        flags |= Wireframe;
    else
        flags &= ~uint32_t(Wireframe);
    ApplyFillMode(on);
}
