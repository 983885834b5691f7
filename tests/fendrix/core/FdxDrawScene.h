// The scene the drawn-element tests share: a camera turned off every axis
// looking through a projection that mixes the coordinates, so a row or a
// column handed to the wrong register shows in the drawn vertices.
#pragma once

#include "fendrix/core/FdxManager.h"
#include "fendrix/core/FdxParticleTemplate.h"

#include <cmath>
#include <cstring>
#include <vector>

// About y, then about x.
inline CMatMatrix33 FdxTurn(float yaw, float pitch)
{
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    return CMatMatrix33(CMatVector3(cy, sy * sp, -sy * cp), CMatVector3(0.0f, cp, sp),
                        CMatVector3(sy, -cy * sp, cy * cp));
}

// The camera at `position`, turned by yaw 0.35 and pitch -0.2.
inline void FdxAimCamera(CFdxManager& manager, const CMatVector3& position)
{
    const CMatMatrix44 projection(1.2f, 0.0f, 0.0f, 0.0f, 0.1f, 1.6f, 0.0f, 0.0f, 0.0f, 0.05f, 1.01f, 1.0f, 0.2f,
                                  -0.1f, -0.5f, 0.0f);
    manager.SetCamera(position, FdxTurn(0.35f, -0.2f), projection);
}

inline void FdxCopy(float (&to)[4], const CMatVector4& from)
{
    to[0] = from.x;
    to[1] = from.y;
    to[2] = from.z;
    to[3] = from.w;
}

// The view rows a vertex shader reads: entry k of row j is coordinate j of
// the transform's row k.
inline void FdxCopyViewRows(float (&rows)[3][4], const CMatMatrix43& view)
{
    const CMatVector3* r[4] = {&view.row0, &view.row1, &view.row2, &view.row3};
    for (int k = 0; k < 4; ++k) {
        rows[0][k] = r[k]->x;
        rows[1][k] = r[k]->y;
        rows[2][k] = r[k]->z;
    }
}

// The inputs of a particle kind's vertex program that every such kind takes
// alike from its records, the manager and the element's transform: frames
// (kept in `frames`), ramp, projection, view rows, envelope, frame
// constant, camera fade and variance; the rest are zero.
template <class Inputs>
void FdxParticleSceneInputs(Inputs& in, std::vector<float>& frames, const CFdxParticleTemplate& kind,
                            const CFdxManager& manager, const CMatMatrix43& elementTransform)
{
    std::memset(&in, 0, sizeof in);
    frames.assign(4 * (SFdxParticleLook::kMaxFrames + 1), 0.0f);
    std::memcpy(frames.data(), &kind.GetLook().frames[0].x, sizeof(float) * frames.size());
    in.frames = reinterpret_cast<const float(*)[4]>(frames.data());
    for (uint32_t i = 0; i < 16; ++i)
        FdxCopy(in.ramp[i], kind.GetRamp().table[i]);
    std::memcpy(in.projection, manager.GetViewProjectionT().m, sizeof in.projection);
    CMatMatrix43 view;
    manager.GetCameraTransform().Multiply(view, elementTransform);
    FdxCopyViewRows(in.rows, view);
    FdxCopy(in.envelope, kind.GetRamp().fadeEnvelope);
    FdxCopy(in.frameConstant, kind.GetFrameConstant());
    FdxCopy(in.cameraFade, manager.GetFadeRange());
    FdxCopy(in.variance, kind.GetLook().varianceHeader);
}
