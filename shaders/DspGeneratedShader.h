// The generated shader families: precompiled token streams kept
// zlib-compressed per family, inflated and created on the device the first
// time a variant is drawn, and the constant tables that tell the material
// handlers where each variant expects its inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/BaseSmallObject.h"

class CDspContext;
struct SDspSkin;

// One compiled variant of a family for one shader model.
struct SDspBytecodeRecord {
    uint32_t flags = 0;
    uint16_t model = 0;  // 0x200 or 0x300
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    const uint8_t* data = nullptr;  // zlib stream
};

// Vertex variant flags.
enum : uint32_t {
    kDspVsSoftSkinned = 1,
    kDspVsRigidSkinned = 2,
    kDspVsShadowMap = 4,
    kDspVsVolumeFog = 8,
    kDspVsCustom = 16,
};

// Pixel variant flags: the light set-up mask in bits 0 to 3, then these.
enum : uint32_t {
    kDspPsSetupMask = 15,
    kDspPsPointLightsOnly = 16,
    kDspPsLowQuality = 32,
    kDspPsCustom = 64,
};

// The process-wide variant tables: flag word to variant, -1 for a word
// that is no valid combination. Words beyond a table have no variant.
int32_t DspVertexVariant(uint32_t flags);
int32_t DspPixelVariant(uint32_t flags);
// Lights a pixel flag word's set-up holds (2 to 8), 0 for an unknown mask.
uint32_t DspPixelLightCount(uint32_t flags);
// The set-up mask for n lights (n capped at 8).
uint32_t DspPixelSetupMask(uint32_t lights);
// The names of a word's set bits, each followed by a blank, in the order
// of the vertex (or pixel) flag table: "softskinned rigidskinned " for 3.
std::string DspVertexFlagNames(uint32_t flags);
std::string DspPixelFlagNames(uint32_t flags);

class CDspGeneratedShader {
public:
    static constexpr uint32_t kVertexVariants = 24;
    static constexpr uint32_t kPixelVariants = 40;

    virtual ~CDspGeneratedShader();
    CDspGeneratedShader(const CDspGeneratedShader&) = delete;
    CDspGeneratedShader& operator=(const CDspGeneratedShader&) = delete;

    virtual bool GetBytecodeRecord(uint32_t index, SDspBytecodeRecord& record) const = 0;
    virtual const int32_t* GetConstantTable(uint32_t index) const = 0;

    // Entries of the constant table of the last selection; none after Reset
    // or after a selection that found no variant.
    const int32_t* GetCurrentTable() const { return current_; }
    int32_t GetEntry(uint32_t entry) const { return current_ ? current_[entry] : -1; }
    uint32_t GetRecordCount() const { return recordCount_; }
    uint32_t GetKind() const { return kind_; }
    uint32_t GetVariantCount() const { return uint32_t(cache_.size()); }
    uint32_t GetSupportedFlags() const { return supportedFlags_; }
    // Bits every record of the family carries.
    uint32_t GetRequiredFlags() const { return requiredFlags_; }
    uint16_t GetShaderModel() const { return model_; }
    const char* GetName() const { return name_; }
    // The shader pool id of a variant, -1 until created.
    int32_t GetVariantHandle(uint32_t variant) const;

protected:
    CDspGeneratedShader(uint32_t kind, uint32_t recordCount, uint32_t supportedFlags, const char* name,
                        uint32_t requiredFlags = 0);

    // Makes the variant of a flag word current, creating it when needed;
    // the pool id, or -1 (nothing current) when the word has no variant or
    // no record the device admits.
    int32_t Prepare(uint32_t flags)
    {
        // A variant made before is the usual case; the word's variant index
        // never changes, so the last one found is kept.
        if (flags == lastFlags_) {
            const SVariant& variant = cache_[lastIndex_];
            if (variant.handle >= 0) {
                current_ = variant.table;
                return variant.handle;
            }
        }
        return PrepareSlow(flags);
    }
    void ClearCurrent() { current_ = nullptr; }

private:
    struct SVariant {
        int32_t handle = -1;
        const int32_t* table = nullptr;
        // Set when the device has no record for the word or its record
        // cannot be made, so that a draw loop does not unpack it again.
        bool failed = false;
    };
    int32_t PrepareSlow(uint32_t flags);
    bool Create(uint32_t flags, SVariant& variant);
    void Report(uint32_t flags, const char* what);

    const int32_t* current_ = nullptr;
    std::vector<SVariant> cache_;
    // The last flag word that named a variant, and that variant's index.
    uint32_t lastFlags_ = UINT32_MAX;
    uint32_t lastIndex_ = 0;
    uint32_t recordCount_;
    uint32_t kind_;
    uint32_t supportedFlags_;
    uint32_t requiredFlags_;
    uint16_t model_ = 0;
    const char* name_;
};

class CDspGeneratedVertexShader : public CDspGeneratedShader {
public:
    virtual int32_t GetBoneRegister() const = 0;
    virtual int32_t GetShadowRegister() const = 0;
    virtual int32_t GetFogRegister() const = 0;

    // Selects for the context, binds and uploads bones and fog; the vertex
    // format bits of the skinning taken (0xC soft, 8 rigid, else 0).
    uint32_t Select(const CDspContext& context, uint32_t callerFlags = 0);
    // The variant of exactly these flags, bound; no constants uploaded.
    void SelectVariant(uint32_t flags);
    // The soft or rigid variant for the record, bound, its bones uploaded.
    uint32_t SelectSkinned(const SDspSkin& skin);
    uint32_t GetCurrentFlags() const { return flags_; }

    // The palette stops before the registers that follow it.
    static constexpr uint32_t kMaxBones = 75;

protected:
    CDspGeneratedVertexShader(uint32_t recordCount, uint32_t supportedFlags, const char* name = "");

private:
    void Bind(int32_t handle);
    void UploadBones(const SDspSkin& skin);
    uint32_t flags_ = 0;
};

class CDspGeneratedPixelShader : public CDspGeneratedShader {
public:
    virtual int32_t GetAmbientRegister() const = 0;
    virtual int32_t GetLightRegister() const = 0;
    virtual int32_t GetSpotRegister() const = 0;
    virtual uint32_t GetLightCount() const = 0;

    // Classifies the context's lights (when given), selects, uploads the
    // light constants and binds.
    void Select(uint32_t callerFlags, const CDspContext* context);
    // Forgets the current constant table; the binding stays.
    void Reset() { ClearCurrent(); }
    uint32_t GetCurrentFlags() const { return flags_; }
    // The context's light set-up, point-only and low-quality bits over the
    // caller's flags.
    static uint32_t ContextFlags(uint32_t callerFlags, const CDspContext& context);
    // The flag word Select uses: of the context's bits only those the
    // family has variants for, and the bits all its records carry, so that
    // every context finds a record.
    uint32_t SelectionFlags(uint32_t callerFlags, const CDspContext* context) const;

protected:
    CDspGeneratedPixelShader(uint32_t recordCount, uint32_t supportedFlags, const char* name = "",
                             uint32_t requiredFlags = 0);

private:
    void UploadLights(const CDspContext& context);
    uint32_t flags_ = 0;
    // The light inputs of the variant of inputsTable_ and inputsFlags_.
    const int32_t* inputsTable_ = nullptr;
    uint32_t inputsFlags_ = UINT32_MAX;
    int32_t ambientRegister_ = -1;
    int32_t lightRegister_ = -1;
    int32_t spotRegister_ = -1;
    uint32_t lightCount_ = 0;
};

// Holds a pixel-shader selection while it lives: Reset on destruction
// unless kept.
class CDspPixelShaderSelect : public CBaseSmallObject<> {
public:
    CDspPixelShaderSelect(CDspGeneratedPixelShader* shader, uint32_t flags, const CDspContext* context);
    ~CDspPixelShaderSelect();
    CDspPixelShaderSelect(const CDspPixelShaderSelect&) = delete;
    CDspPixelShaderSelect& operator=(const CDspPixelShaderSelect&) = delete;
    void Select(uint32_t flags, const CDspContext* context);
    void Keep() { kept_ = true; }

private:
    CDspGeneratedPixelShader* shader_;
    bool kept_ = false;
};

// Unbinds the shader of a kind (0 vertex, 1 pixel) so that a draw without
// a variant fails at the device instead of using the previous program.
void DspUnbindShader(uint32_t kind);
