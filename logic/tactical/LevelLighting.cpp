/*
 * Works out how strongly a character is lit. AddLight keeps each spot light in a list and its list
 * index in a proximity grid, and ClearLights empties both, since the indices mean nothing without
 * the list. GetExposure adds up ambient and sunlight first and then lets the strongest spot light
 * that reaches the body replace that sum if it is higher.
 */
#include "logic/tactical/LevelLighting.h"

#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {

CLevelLighting::CLevelLighting(const CNavMesh& navMesh) : lightGrid(navMesh, kCellSize)
{
}

void CLevelLighting::ClearLights()
{
    lights.clear();
    lightGrid.Clear();
}

void CLevelLighting::AddLight(const SSpotLight& light)
{
    // The size before push_back is the index the light is about to get, so these two steps must
    // stay in this order.
    lightGrid.Insert(int32_t(lights.size()), light.position);
    lights.push_back(light);
    SSpotLight& stored = lights.back();
    // GetExposure uses the dot product with this direction as a cosine, which holds only for unit
    // length.
    if (stored.direction.Length() > 1.1920929e-7f)
        stored.direction = stored.direction.GetNormalized();
}

float CLevelLighting::GetExposure(const CPlayer& player) const
{
    const SPlayerState state(player);
    const int32_t id = player.GetId();
    float result = ambient;

    static constexpr int32_t kSunPoints[4] = {7, 8, 6, 0};
    for (const int32_t kind : kSunPoints) {
        const CMatVector3 point = state.GetBodyPoint(kind, false);
        CMatVector3 towardSun;
        sunDirection.Scale(-300.0f, towardSun);
        point.Add(towardSun, towardSun);
        // Each body point with a free line of 300 units against the sunlight adds a quarter: three
        // free points at intensity 0.8 add 0.6.
        if (!CRaycast::IsRayBlocked(point, towardSun, CRaycast::TYPE_6, id, CRaycast::SENDER_CHARACTER))
            result += 0.25f * sunIntensity;
    }

    std::vector<int32_t> near;
    lightGrid.QueryRadius(player.GetPosition(), kLightReach, near, CProximityGrid::kNoExclusion);
    static constexpr int32_t kLightPoints[4] = {0, 4, 7, 8};
    for (const int32_t index : near) {
        if (index < 0 || size_t(index) >= lights.size())
            continue;
        const SSpotLight& light = lights[size_t(index)];
        for (const int32_t kind : kLightPoints) {
            // One spot light gives at most 1, so further rays could hardly raise the result.
            if (result > 0.999f)
                break;
            const CMatVector3 point = state.GetBodyPoint(kind, false);
            CMatVector3 toPoint;
            point.Subtract(light.position, toPoint);
            const float d = toPoint.Length();
            // Also keeps a range of zero away from the division below.
            if (!(d < light.range))
                continue;
            const float ratio = d / light.range;
            // Full strength up to 70% of the range, then linear down to zero: at 85 of 100 the
            // factor is 1 - 0.15 / 0.3 = 0.5.
            const float distanceFactor = ratio > 0.7f ? 1.0f - (ratio - 0.7f) / 0.3f : 1.0f;
            const float cosine = std::clamp(light.direction.Dot(toPoint.GetNormalized()), -1.0f, 1.0f);
            // Half the opening counts to each side of the axis. With a cone of 1.0 and a falloff
            // of 0.4, a point 0.7 off the axis is 0.2 beyond the cone, which takes away half the
            // light.
            const float beyond = std::max(0.0f, std::acos(cosine) - 0.5f * light.coneAngle);
            const float fraction = std::min(1.0f, beyond / std::max(light.falloffAngle, 0.01f));
            const float value = (1.0f - fraction) * distanceFactor;
            // Tested before the raycast, so a ray is spent only on a light that would raise the
            // result.
            if (!(value > result))
                continue;
            int32_t hitId = -1;
            const bool hit =
                CRaycast::RaycastPlayer(light.position, point, CRaycast::TYPE_6, id, CRaycast::SENDER_CHARACTER, hitId);
            // Hitting the character itself means that the light arrives; a hit on something else
            // means shadow.
            if (!hit || hitId == id)
                result = value;
        }
    }
    return result;
}

}  // namespace Logic::Kv
