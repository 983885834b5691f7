// What every member of the two-letter material family shares: type codes,
// owned slot textures, colours preset to magenta, the handler that owns a
// type's shader wrappers, and the common Begin order with constants,
// samplers and textures placed by the selected variants' table entries.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "display/DspMaterialHandler.h"
#include "materials/DspMaterial.h"

class CDspGeneratedPixelShader;
class CDspGeneratedVertexShader;

// A two-letter type code: first letter in the high byte.
constexpr uint16_t MtlTypeCode(char first, char second)
{
    return uint16_t(uint16_t(uint8_t(first)) << 8 | uint8_t(second));
}

// Sampler presets of the render-state cache.
inline constexpr uint32_t kMtlFilterTrilinear = 0;
inline constexpr uint32_t kMtlFilterAnisotropic = 2;
inline constexpr uint32_t kMtlAddressWrap = 0;
inline constexpr uint32_t kMtlAddressClamp = 1;

// State word bits the scene list reads.
inline constexpr uint32_t kMtlStateNoFog = 0x8;
inline constexpr uint32_t kMtlStateLightMapped = 0x10;

// A colour of the record, (1, 0, 1) when it has none.
SDspRgb MtlColor(const CDspMaterial& material, uint32_t id);
// A scalar of the record, the default when it has none.
float MtlScalar(const CDspMaterial& material, uint32_t id, float defaultValue);

// The environment's texture for the context's render pass (its reflection,
// a view of the frame), or null without one.
CDspTexture* MtlPassReflection(const CDspContext& context);

// A type's handler: one or two vertex and up to six pixel shader wrappers,
// owned.
class CMtlFamilyHandler : public CDspMaterialHandler {
public:
    static constexpr uint32_t kMaxPixelShaders = 6;
    CMtlFamilyHandler(const char* name, CDspGeneratedVertexShader* vertexShader,
                      std::initializer_list<CDspGeneratedPixelShader*> pixelShaders);
    CMtlFamilyHandler(const char* name, CDspGeneratedVertexShader* vertexShader,
                      CDspGeneratedVertexShader* secondVertexShader,
                      std::initializer_list<CDspGeneratedPixelShader*> pixelShaders);
    ~CMtlFamilyHandler() override;
    // Every wrapper was made.
    bool Complete() const;

    CDspGeneratedVertexShader* vertexShader;
    CDspGeneratedVertexShader* secondVertexShader = nullptr;
    bool needsSecond = false;
    CDspGeneratedPixelShader* pixelShaders[kMaxPixelShaders] = {};
    uint32_t pixelShaderCount = 0;
};

#define MTL_FAMILY_HANDLER(Name)                      \
    class Name final : public CMtlFamilyHandler {     \
    public:                                           \
        Name();                                       \
        DSP_HANDLER_RELEASE(Name)                     \
    }

// A handler of one vertex and one pixel shader wrapper.
#define MTL_DEFINE_PAIR_HANDLER(Handler, Name, VertexShader, PixelShader)                                 \
    Handler::Handler()                                                                                    \
        : CMtlFamilyHandler(Name, new (std::nothrow) VertexShader(), {new (std::nothrow) PixelShader()}) \
    {                                                                                                     \
    }

// Blend preset 0, alpha test off, reference 0.5: what a member that leaves
// other presets behind gives back.
void MtlSetOpaque();

// After extra passes, the depth preset the next draw expects back, and with
// opaque the blend too. Nothing without extra passes or a device.
void MtlEndExtraPasses(bool extraPasses, uint32_t depthPreset, bool opaque);

// The scene list's light-mapped bit follows the record's flag.
void MtlSetLightMapped(uint32_t& stateWord, bool lightMapped);

// A colour of the record as one constant register, (r, g, b, w).
void MtlColorRegister(const CDspMaterial& material, uint32_t id, float w, float (&values)[4]);

// The normal map's wraps from enumerations 0 and 1; a missing or 0 value
// gives 1.
void MtlNormalWraps(const CDspMaterial& material, uint32_t& wrapU, uint32_t& wrapV);
// The two "Normal U Wrap" and "Normal V Wrap" enumerations.
void MtlDescribeNormalWraps(CDspMaterialDescription& description);
// The UV transforms of a normal-mapped member: two of (0.5, 0.5, 0.5,
// 0.5), then the context's light-map binding's two when it has one with a
// first texture id other than -1 (true).
bool MtlLightMapTransforms(const CDspContext& context, float (&transforms)[16]);

// A texture for a sampler named by a pixel table entry; no texture empties
// the sampler. Filter and address are set whether bound or not, unless
// the sampler keeps its states.
struct SMtlSampler {
    uint32_t entry = 0;
    CDspTexture* texture = nullptr;
    uint32_t filter = kMtlFilterAnisotropic;
    uint32_t address = kMtlAddressClamp;
    bool keepStates = false;
};

// Registers of constants at a table entry.
struct SMtlConstants {
    uint32_t entry = 0;
    const float* values = nullptr;
    uint32_t registers = 0;
};

// One Begin's values, in the order the common steps take them.
struct SMtlDraw {
    static constexpr uint32_t kMaxSamplers = 8;
    static constexpr uint32_t kMaxConstants = 8;
    // The vertex shader to select; none takes the handler's.
    CDspGeneratedVertexShader* vertexShader = nullptr;
    uint32_t vertexFlags = 0;
    // Vertex constants at a vertex table entry; none when registers is 0.
    uint32_t vertexEntry = 0;
    const float* vertexConstants = nullptr;
    uint32_t vertexRegisters = 0;
    CDspGeneratedPixelShader* pixelShader = nullptr;
    uint32_t pixelFlags = 0;
    bool lit = true;  // the pixel shader is selected with the context
    // One pixel constant at a pixel table entry, when given.
    uint32_t pixelEntry = 0;
    const float* pixelConstant = nullptr;
    // Further constants, after the ones above.
    SMtlConstants vertexExtra[kMaxConstants];
    uint32_t vertexExtraCount = 0;
    SMtlConstants pixelExtra[kMaxConstants];
    uint32_t pixelExtraCount = 0;
    SMtlSampler samplers[kMaxSamplers];
    uint32_t samplerCount = 0;
    bool setBlend = true;  // false leaves blend and alpha test as they are
    uint32_t blendPreset = 0;
    uint32_t alphaTest = 1;
    float alphaReference = 0.5f;
    int32_t cullPreset = -1;   // -1 leaves the cull mode as it is
    int32_t depthPreset = -1;  // -1 leaves the depth mode as it is
    uint32_t vertexFormat = 0;

    void AddSampler(uint32_t entry, CDspTexture* texture, uint32_t filter, uint32_t address)
    {
        if (samplerCount < kMaxSamplers) {
            samplers[samplerCount++] = {entry, texture, filter, address, false};
        }
    }
    void AddVertexConstants(uint32_t entry, const float* values, uint32_t registers)
    {
        if (vertexExtraCount < kMaxConstants) {
            vertexExtra[vertexExtraCount++] = {entry, values, registers};
        }
    }
    void AddPixelConstants(uint32_t entry, const float* values, uint32_t registers)
    {
        if (pixelExtraCount < kMaxConstants) {
            pixelExtra[pixelExtraCount++] = {entry, values, registers};
        }
    }
};

// The common Begin, steps 2 to 9: the vertex shader selected with the
// context, its constants, the pixel shader, its constants, textures and
// samplers, blend, alpha test, depth and cull, the pixel table reset; the
// vertex format with the skinning elements. 0 without a complete handler
// or device.
uint32_t MtlBegin(CMtlFamilyHandler* handler, const CDspContext& context, const SMtlDraw& draw);
