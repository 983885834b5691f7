#include "game/StrategyCamera.h"

#include "math/MatScalar.h"

#include <cmath>

namespace Game::Kv {

namespace {

float StartYaw()
{
    return std::fmod(CStrategyCamera::kStartYaw, MatTwoPi);
}

}  // namespace

CStrategyCamera::CStrategyCamera(CCursor* cursor)
    : cursor(cursor),
      fieldOfView(MatDegreesToRadians(kFieldOfViewDegrees)),
      focusPoint(0.0f, kStartFocusHeight, 0.0f),
      focusMinX(-MatFloatMax()),
      focusMinZ(-MatFloatMax()),
      focusMaxX(MatFloatMax()),
      focusMaxZ(MatFloatMax())
{
    logical.LookAt(focusPoint, CMatVector3(0.0f, kMaxZoom, -kMaxZoom));
    logical.fieldOfView = fieldOfView;
    logical.distance = MatMax(kMaxZoom, logical.minDistance);
    logical.yaw = StartYaw();
    rendered = logical;
}

void CStrategyCamera::ResetView()
{
    zoom = maxZoom;
    logical.distance = MatMax(zoom, logical.minDistance);
    logical.yaw = StartYaw();
}

void CStrategyCamera::SetFocusPoint(const CMatVector3& point, bool glide)
{
    focusPoint = point;
    if (!glide)
        logical.target = point;
    followedName.clear();
}

void CStrategyCamera::SetFocusBounds(float minX, float minZ, float maxX, float maxZ)
{
    focusMinX = minX;
    focusMinZ = minZ;
    focusMaxX = maxX;
    focusMaxZ = maxZ;
}

Game::CCamera& CStrategyCamera::GetCamera()
{
    view.fieldOfView = logical.fieldOfView;
    return view;
}

void CStrategyCamera::CView::WriteView(CMatMatrix43& out) const
{
    source.GetCameraMatrix(out);
}

}  // namespace Game::Kv
