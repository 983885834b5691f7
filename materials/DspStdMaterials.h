// The display layer's own eight material types: lit textured, lit
// untextured with specular and alpha, one colour, vertex colours, one
// texture unlit, depth only, the shadow caster that writes depth into a
// shadow map, and the heat haze that refracts the frame drawn so far. Each
// has one handler holding its two shader wrappers.
#pragma once

#include "materials/DspMaterial.h"
#include "display/DspMaterialHandler.h"

// Pointers are all this header needs, so the generated shader headers stay out of it. Code that
// creates, deletes or calls the wrappers has to include them.
class CDspGeneratedVertexShader;
class CDspGeneratedPixelShader;
class CDspMain;

// These values are stored in material records and returned by GetTypeId, so changing one would
// break the link to existing records.
inline constexpr uint16_t kDspStdMaterialCode = 0x7364;
inline constexpr uint16_t kDspHeatHazeMaterialCode = 0x6868;
inline constexpr uint16_t kDspSingleColorMaterialCode = 0xF8F0;
inline constexpr uint16_t kDspMonoColorMaterialCode = 0xF8F1;
inline constexpr uint16_t kDspVertexColorMaterialCode = 0xF8F2;
inline constexpr uint16_t kDspTexturedMaterialCode = 0xF8F3;
// This code and the next are left out of the record list below: the two types have no stream
// constructor and are only built in code.
inline constexpr uint16_t kDspShadowCasterMaterialCode = 0xF8F4;
inline constexpr uint16_t kDspDepthOnlyMaterialCode = 0xF8F5;
// The codes a material record may carry for these types.
inline constexpr uint16_t kDspRecordMaterialCodes[] = {kDspStdMaterialCode,         kDspHeatHazeMaterialCode,
                                                       kDspSingleColorMaterialCode, kDspMonoColorMaterialCode,
                                                       kDspVertexColorMaterialCode, kDspTexturedMaterialCode};

// A handler of one vertex and one pixel shader wrapper, both owned.
class CDspShaderPairHandler : public CDspMaterialHandler {
public:
    // The new handler owns both pointers from here on; the caller must not delete them.
    CDspShaderPairHandler(const char* name, CDspGeneratedVertexShader* vertexShader,
                          CDspGeneratedPixelShader* pixelShader);
    ~CDspShaderPairHandler() override;

    // Either pointer may be null after a failed allocation, so test both before drawing, as
    // DrawHandler does.
    CDspGeneratedVertexShader* vertexShader;
    CDspGeneratedPixelShader* pixelShader;
};

// Gives each material its own handler class, which matters because handlers are looked up by type
// through TDspHandlerSlot. The closing semicolon is left to the place of use.
#define DSP_PAIR_HANDLER(Name)                   \
    class Name final : public CDspShaderPairHandler { \
    public:                                      \
        Name();                                  \
        DSP_HANDLER_RELEASE(Name)                \
    }

DSP_PAIR_HANDLER(CDspStdMaterialHandler);
DSP_PAIR_HANDLER(CDspSingleColorMaterialHandler);
DSP_PAIR_HANDLER(CDspMonoColorMaterialHandler);
DSP_PAIR_HANDLER(CDspVertexColorMaterialHandler);
DSP_PAIR_HANDLER(CDspTexturedMaterialHandler);
DSP_PAIR_HANDLER(CDspDepthOnlyMaterialHandler);
DSP_PAIR_HANDLER(CDspHeatHazeMaterialHandler);
DSP_PAIR_HANDLER(CDspShadowCasterMaterialHandler);

#undef DSP_PAIR_HANDLER

// Lit material with one diffuse texture, drawn without blending.
class CDspStdMaterial final : public CDspMaterial {
public:
    explicit CDspStdMaterial(CBaseStreamIn& stream);
    ~CDspStdMaterial() override;
    uint16_t GetTypeId() const override { return kDspStdMaterialCode; }
    // Returns the material's own pointer without handing over ownership; it is null for other ids
    // and when no texture was made.
    CDspTexture* GetTexture(uint32_t id) const override { return id == kDspIdDiffuse ? diffuse : nullptr; }
    void Describe(CDspMaterialDescription& description) const override;
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    CDspTexture* diffuse = nullptr;
    SDspRgb diffuseColor{1.0f, 1.0f, 1.0f};
    SDspRgb specularColor{1.0f, 1.0f, 1.0f};
    // Not read from the record; code sets it to turn on the alpha test in Begin.
    uint8_t alphaTest = 0;
    uint8_t noShadow = 0;
    // Nonzero keeps the destructor from deleting diffuse.
    uint8_t textureBorrowed = 0;
};

// Lit material without a texture, whose opacity decides in Begin whether it blends.
class CDspSingleColorMaterial final : public CDspMaterial {
public:
    explicit CDspSingleColorMaterial(CBaseStreamIn& stream);
    uint16_t GetTypeId() const override { return kDspSingleColorMaterialCode; }
    void Describe(CDspMaterialDescription& description) const override;
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    uint32_t depthMode = 2;
    // Both colours stay magenta when the record is damaged, since the constructor returns before
    // looking for them.
    SDspRgb diffuseColor{1.0f, 0.0f, 1.0f};
    SDspRgb specularColor{1.0f, 0.0f, 1.0f};
    float alpha = 0.0f;
};

// One unlit colour, either from a record or built in code. EndRender has to follow a draw, as it
// replaces the depth mode.
class CDspMonoColorMaterial final : public CDspMaterial {
public:
    explicit CDspMonoColorMaterial(CBaseStreamIn& stream);
    CDspMonoColorMaterial(const SDspRgb& color, float alpha);
    uint16_t GetTypeId() const override { return kDspMonoColorMaterialCode; }
    void EndRender(uint32_t value, bool extraPasses) override;
    void Describe(CDspMaterialDescription& description) const override;
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);
    // The way to change opacity after construction, because it also updates the blend class.
    void SetAlpha(float value);

    // The colour constructor replaces this default with 8.
    uint32_t depthMode = 2;
    SDspRgb color{1.0f, 0.0f, 1.0f};
    float alpha = 1.0f;
};

// Takes its colour from the vertices alone, so its constructor has nothing to read beyond the base
// record.
class CDspVertexColorMaterial final : public CDspMaterial {
public:
    explicit CDspVertexColorMaterial(CBaseStreamIn& stream) : CDspMaterial(kDspBlendOpaque, stream) {}
    uint16_t GetTypeId() const override { return kDspVertexColorMaterialCode; }
    void Describe(CDspMaterialDescription& description) const override;
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    uint32_t depthMode = 2;
    // Preset for SetBlendMode; 0 leaves blending off. The record does not set it, so another mode
    // has to be assigned in code.
    uint32_t blendPreset = 0;
};

// Unlit material with one texture, which it owns when read from a record and only borrows when
// built in code.
class CDspTexturedMaterial final : public CDspMaterial {
public:
    explicit CDspTexturedMaterial(CBaseStreamIn& stream);
    // Built in code over a texture the caller keeps.
    CDspTexturedMaterial() : CDspMaterial(kDspBlendOpaque) { textureOwned = 0; }
    ~CDspTexturedMaterial() override;
    uint16_t GetTypeId() const override { return kDspTexturedMaterialCode; }
    CDspTexture* GetTexture(uint32_t id) const override { return id == kDspIdDiffuse ? diffuse : nullptr; }
    void Describe(CDspMaterialDescription& description) const override;
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    uint32_t depthMode = 2;
    uint32_t blendPreset = 0;
    CDspTexture* diffuse = nullptr;
    uint8_t noShadow = 0;
    // Decides whether the destructor deletes diffuse. The default constructor clears it, so a
    // texture assigned afterwards stays with the caller.
    uint8_t textureOwned = 1;
};

// Fills the depth buffer and leaves colour untouched. Begin keeps the old state in the saved
// fields, so one object can serve only one Begin and EndRender pair at a time.
class CDspDepthOnlyMaterial final : public CDspMaterial {
public:
    CDspDepthOnlyMaterial() : CDspMaterial(kDspBlendOpaque) {}
    uint16_t GetTypeId() const override { return kDspDepthOnlyMaterialCode; }
    void EndRender(uint32_t value, bool extraPasses) override;
    void Describe(CDspMaterialDescription& description) const override;
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    uint32_t depthMode = 3;
    // Added to the depth bias in force at Begin; 0 keeps that bias.
    float depthBiasIncrement = 0.0f;
    uint32_t cullMode = 2;
    // The three saved values mean something only while saved is true, between a successful Begin
    // and its EndRender.
    uint32_t savedColorWriteMask = 0xF;
    float savedDepthBias = 0.0f;
    float savedSlopeScaledDepthBias = 0.0f;
    bool saved = false;
};

// Draws a caster's depth into a shadow map; the map owns one.
class CDspShadowCasterMaterial final : public CDspMaterial {
public:
    CDspShadowCasterMaterial() : CDspMaterial(kDspBlendOpaque) {}
    // One pass is enough for depth, so no further pass is ever asked for.
    bool NextPass(CDspView&, const CDspContext&, uint32_t) override { return false; }
    // Begin changes no blend, depth or cull state of its own, so there is nothing to put back.
    void EndRender(uint32_t, bool) override {}
    uint16_t GetTypeId() const override { return kDspShadowCasterMaterialCode; }
    uint32_t GetLayerMask() const override { return 1; }
    // Null for every id, as this material holds no texture.
    CDspTexture* GetTexture(uint32_t) const override { return nullptr; }
    void Describe(CDspMaterialDescription&) const override {}
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
};

// Lets the display's shadow maps make their caster material.
void DspRegisterShadowCasterMaterial(CDspMain& display);

// Refracts the frame already drawn, so it belongs to the refraction blend class and needs the
// view's snapshot at Begin.
class CDspHeatHazeMaterial final : public CDspMaterial {
public:
    explicit CDspHeatHazeMaterial(CBaseStreamIn& stream);
    ~CDspHeatHazeMaterial() override;
    uint16_t GetTypeId() const override { return kDspHeatHazeMaterialCode; }
    void Describe(CDspMaterialDescription& description) const override;
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    // Owned, and deleted with the material.
    CDspTexture* perturbation = nullptr;
    // Scales multiply the texture coordinates' range; scrolls are speeds that Begin multiplies by
    // the game time.
    float uScale = 1.0f, vScale = 1.0f, uScroll = 1.0f, vScroll = 1.0f;
};
