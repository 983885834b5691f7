// How well places in a tactical level are lit: the sunlight, an ambient
// value and the level's spot lights, filled by the presentation when a level
// is loaded. The exposure of a character starts at the ambient value, grows
// with sunlight on its body and is raised by spot lights that reach it.
#pragma once

#include "logic/world/ProximityGrid.h"
#include "math/MatVector.h"

#include <vector>

class CNavMesh;

namespace Logic::Kv {

class CPlayer;

struct SSpotLight {
    CMatVector3 position;
    CMatVector3 direction;
    float coneAngle = 0.0f;     // radians, full opening
    float falloffAngle = 0.0f;  // radians
    float range = 0.0f;
};

class CLevelLighting {
public:
    static constexpr float kCellSize = 40.0f;
    // Lights farther than this from a character are never asked.
    static constexpr float kLightReach = 200.0f;

    explicit CLevelLighting(const CNavMesh& navMesh);

    void ClearLights();
    // The stored direction is normalised when it is not (nearly) zero.
    void AddLight(const SSpotLight& light);
    float GetExposure(const CPlayer& player) const;

    // The direction in which sunlight travels.
    void SetSunDirection(const CMatVector3& value) { sunDirection = value; }
    void SetSunIntensity(float value) { sunIntensity = value; }
    void SetAmbient(float value) { ambient = value; }
    const std::vector<SSpotLight>& GetLights() const { return lights; }

private:
    CMatVector3 sunDirection;
    float sunIntensity = 0.0f;
    float ambient = 0.0f;
    std::vector<SSpotLight> lights;
    CProximityGrid lightGrid;
};

}  // namespace Logic::Kv
