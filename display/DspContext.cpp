#include "display/DspContext.h"

#include <algorithm>
#include <cmath>

#include "display/DspEngine.h"
#include "display/dx9/DspStateCacheDX9.h"

namespace {

// Just under a full turn: a cone this wide lights all round.
constexpr float kFullCone = MatTwoPi - 1.1920929e-7f;

void StoreLocalLight(CDspContext& context, uint32_t n, const SDspLight& light)
{
    context.lightsA[n][0] = CMatVector4(light.position.x, light.position.y, light.position.z,
                                        1.0f / (light.range * light.range));
    context.lightsA[n][1] = CMatVector4(light.color.r, light.color.g, light.color.b, light.falloff);
    context.lightRange[n] = light.range;
}

}  // namespace

void CDspContext::SetAmbientColor(const CMatColor& color, uint32_t n)
{
    if (n > 1)
        return;
    ambient[n] = CMatVector4(color.r, color.g, color.b, 0.0f);
}

void CDspContext::SetDirectionalLight(const SDspDirectionalLight& light)
{
    sunDirection = light.direction;
    sunColor = CMatVector4(light.color.r, light.color.g, light.color.b, 0.0f);
    sunCount = 1;
}

CMatVector3 CDspContext::GetDirectionalLightDirection() const
{
    return sunDirection;
}

void CDspContext::AddPointLight(const SDspLight& light)
{
    const uint32_t n = lightCount;
    if (n >= kMaxLights)
        return;
    StoreLocalLight(*this, n, light);
    lightsB[n][0] = CMatVector4(0.0f, 0.0f, 0.0f, 0.0f);
    lightsB[n][1] = CMatVector4(-1.0f, 0.0f, 1.0f, 0.0f);
    ++lightCount;
    ++pointLightCount;
}

void CDspContext::AddLight(const SDspSpotLight& light)
{
    if (light.coneAngle >= kFullCone) {
        const SDspLight point = light.ToPointLight();
        if (light.coneAngle + light.edgeWidth >= kFullCone) {
            AddPointLight(point);
            return;
        }
    }
    const uint32_t n = lightCount;
    if (n >= kMaxLights)
        return;
    StoreLocalLight(*this, n, light);
    const float halfAngle = light.coneAngle * 0.5f;
    const float c = std::cos(halfAngle);
    const float c2 = std::cos(halfAngle + light.edgeWidth);
    lightsB[n][0] = CMatVector4(light.direction.x, light.direction.y, light.direction.z, 0.0f);
    lightsB[n][1] = CMatVector4(c, 1.0f / (c - c2), light.coneFactor, 0.0f);
    ++lightCount;
}

void CDspContext::AddVolumeFog(const SDspVolumeFog& fog)
{
    if (volumeFogCount == 1)
        return;
    const float t = fog.angle * -0.15915494f;
    volumeFog[0] = CMatVector4(fog.f0, fog.f2, fog.v.x, fog.v.z);
    volumeFog[1] = CMatVector4(fog.f1, fog.v.y, MatTwoPi * (t - std::floor(t + 0.5f)),
                               std::max(fog.distance, 0.0f) + fog.offset);
    volumeFog[2] = CMatVector4(fog.color.x, fog.color.y, fog.color.z, 1.0f / fog.distance);
    volumeFogCount = 1;
}

void CDspContext::UploadBoneMatrices(uint32_t startRegister) const
{
    CDspVertexStateCacheDX9* cache = DspEngine().vertexStateCache;
    if (skin == nullptr || skin->boneIndices == nullptr || skin->boneMatrices == nullptr || cache == nullptr ||
        cache->device == nullptr)
        return;
    for (uint32_t i = 0; i < skin->boneCount; ++i) {
        const CMatVector4* matrix = skin->boneMatrices + 3u * skin->boneIndices[i];
        cache->SetVertexShaderConstants(startRegister + 3 * i, &matrix->x, 3);
    }
}

void CDspContext::UploadVolumeFogConstants(uint32_t startRegister) const
{
    CDspVertexStateCacheDX9* cache = DspEngine().vertexStateCache;
    if (volumeFogCount != 1 || cache == nullptr || cache->device == nullptr)
        return;
    cache->SetVertexShaderConstants(startRegister, &volumeFog[0].x, 3);
}
