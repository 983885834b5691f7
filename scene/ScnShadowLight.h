// The stencil shadow renderer's per-frame records: a shadow-casting light
// with the list of objects whose shadow volumes it throws, and one such
// object. Both are values: copies are member by member, the caster list in
// storage of its own.
#pragma once

#include "base/BaseSmallObject.h"
#include "display/DspLight.h"
#include "math/MatMatrix.h"
#include "math/MatVolume.h"

#include <cstdint>
#include <vector>

struct SScnShadowCaster {
    const void* geometry = nullptr;  // the object's shadow geometry
    // Taken from the object's mesh record.
    uint32_t meshValue0 = 0;
    uint16_t meshValue1 = 0;
    uint32_t meshValue2 = 0;
    CMatMatrix43 transform;  // world transform
    CMatBox bounds;
    const void* rendererData[3] = {nullptr, nullptr, nullptr};
};

using CScnShadowCasterList = std::vector<SScnShadowCaster, CBaseSmallObjStdAllocator<SScnShadowCaster>>;

struct SScnShadowLight {
    // The light is copied with SDspSpotLight::Assign; the caster list starts
    // empty, without element storage.
    SScnShadowLight(uint8_t flag, int32_t lightIndex, const SDspSpotLight& light, float value);

    // 0 for the sunlight and the scene's lights; the object's flag for an
    // object's own record.
    uint8_t flag;
    // Position among the scene's lights (the sunlight first when there is
    // one); -1 for an object's own record.
    int32_t lightIndex;
    SDspSpotLight light;
    CScnShadowCasterList casters;
    // 20 for the sunlight, 40 for the scene's lights.
    float value;
};
