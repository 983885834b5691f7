// The effect library's one exported class. The host calls FdxManager::Create
// once with its system layer, a flag word and a scale, keeps the manager for
// the whole run and releases it after every template and effect.
#pragma once

#include "fendrix/include/FdxApi.h"
#include "fendrix/include/FdxMath.h"
#include "fendrix/include/FdxResponders.h"
#include "fendrix/include/FdxSystemLayer.h"

#include <cstdint>

// The flag word of FdxManager::Create. Create clears the 1.1 and 2.0 shader
// bits and sets the 3.0 ones, so the shader version limits are always 3.0.
constexpr uint32_t FdxFlagCompactVertices = 0x1;  // 16-byte particle corners; cleared with 0x200
constexpr uint32_t FdxFlagVertexShader11 = 0x2;
constexpr uint32_t FdxFlagVertexShader20 = 0x4;
constexpr uint32_t FdxFlagVertexShader30 = 0x8;
constexpr uint32_t FdxFlagPixelShader11 = 0x10;
constexpr uint32_t FdxFlagPixelShader20 = 0x20;
constexpr uint32_t FdxFlagPixelShader30 = 0x40;
constexpr uint32_t FdxFlagArbVertexProgram = 0x80;
constexpr uint32_t FdxFlagArbFragmentProgram = 0x100;
constexpr uint32_t FdxFlagNvVertexProgram = 0x200;
constexpr uint32_t FdxFlagGlsl = 0x400;
constexpr uint32_t FdxFlagExtendedFog = 0x80000;
constexpr uint32_t FdxFlagSwapYZ = 0x100000;
constexpr uint32_t FdxFlagFixedOrientation = 0x200000;
constexpr uint32_t FdxFlagUnitFileScale = 0x400000;

// Counters of the host resources the manager holds. The two buffer counters
// of each kind move together.
struct SFdxStatistics {
    uint32_t textures;
    uint32_t vertexBuffers;
    uint32_t vertexBuffersCreated;
    uint32_t vertexBufferBytes;
    uint32_t indexBuffers;
    uint32_t indexBuffersCreated;
    uint32_t indexBufferBytes;
    uint32_t pixelShaders;
    uint32_t vertexShaders;
};

class FdxEffectTemplate;

class FDX_API FdxManager {
public:
    FdxManager();
    FdxManager(const FdxManager& other);
    FdxManager& operator=(const FdxManager& other);

    // A manager over the layer, or null when it cannot be allocated.
    static FdxManager* Create(FdxSystemLayer& layer, uint32_t flags, float scale);

    // Destroys the manager; the host never deletes it.
    virtual void Release() = 0;
    // A template read from the effect file through the responder; the caller
    // releases it. Null only when no template can be made.
    virtual FdxEffectTemplate* CreateEffectTemplate(const char* fileName, FdxEffectTemplateResponder* responder) = 0;
    // The view transform (rotation rows and translation: world to camera)
    // and the view-projection, every frame before the effects draw.
    virtual void SetCamera(const CMatVector3& translation, const CMatMatrix33& rotation,
                           const CMatMatrix44& viewProjection) = 0;
    // Elements beyond far are inactive; between near and far they fade.
    virtual void SetDistanceRange(float near, float far, float distanceScale) = 0;
    virtual void SetFadeRange(float start, float end) = 0;
    virtual void SetFog(float start, float end, CMatColor color) = 0;
    virtual void GetStatistics(SFdxStatistics* out) = 0;

protected:
    virtual ~FdxManager();
};
