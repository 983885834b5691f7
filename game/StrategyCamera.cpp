#include "game/StrategyCamera.h"

#include "math/MatScalar.h"

#include <cmath>
#include <limits>

namespace Game::Kv {

namespace {

float WrapAngle(float angle)
{
    float wrapped = std::fmod(angle, MatTwoPi);
    if (wrapped < 0.0f)
        wrapped += MatTwoPi;
    return wrapped;
}

}  // namespace

CStrategyCamera::CStrategyCamera(CCursor* cursor)
    : cursor(cursor),
      fieldOfView(MatDegreesToRadians(kFieldOfViewDegrees)),
      focusPoint(0.0f, 25.0f, 0.0f),
      focusBounds{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::max(), std::numeric_limits<float>::max()}
{
    logical.LookAt(focusPoint, CMatVector3(0.0f, kMaxZoom, -kMaxZoom));
    logical.fieldOfView = fieldOfView;
    ResetView();
    rendered.AssignParameters(logical);
    view.fieldOfView = logical.fieldOfView;
}

void CStrategyCamera::ResetView()
{
    zoom = maxZoom;
    logical.distance = MatMax(zoom, logical.minDistance);
    logical.yaw = WrapAngle(kStartYaw);
}

void CStrategyCamera::SetFocusPoint(const CMatVector3& point, bool glide)
{
    focusPoint = point;
    if (!glide)
        logical.target = point;
    followedName.clear();
}

void CStrategyCamera::CView::WriteView(CMatMatrix43& out) const
{
    camera.GetCameraMatrix(out);
}

}  // namespace Game::Kv
