// Generated shaders: one class per shader owns the packed texts of its
// variants, one for every valid feature-flag combination. A request maps
// the flag word to a cache slot, chooses the variant, unpacks its text the
// first time, has the host create the shader through the manager and keeps
// the handle until the class goes.
#pragma once

#include <cstdint>
#include <memory>

class CFdxManager;

// One literal register of a vertex variant, bound like any other constant.
struct SFdxShaderConstantDef {
    uint8_t reg;
    float x, y, z, w;
};

// The registers (vertex) or samplers and registers (pixel) of a class's
// named inputs in one variant; kFdxRegisterUnused marks an input the
// variant does not read.
constexpr uint32_t kFdxRegisterUnused = 255;

struct SFdxShaderRegisterMap {
    const uint32_t* entries;
    uint32_t count;
    uint32_t operator[](uint32_t entry) const { return entry < count ? entries[entry] : kFdxRegisterUnused; }
};

struct SFdxShaderVariant {
    uint32_t flags;
    uint16_t version;  // 0x101, 0x200 or 0x300
    const uint8_t* block;  // packed-block record
    uint32_t blockSize;
    const SFdxShaderConstantDef* constants;
    uint32_t constantCount;
};

// Vertex feature flags.
constexpr uint32_t FdxVsLighting = 0x1;
constexpr uint32_t FdxVsNormalMapping = 0x2;
constexpr uint32_t FdxVsAnimated = 0x4;
constexpr uint32_t FdxVsBillboard = 0x8;
constexpr uint32_t FdxVsSplint = 0x18;
constexpr uint32_t FdxVsSpark = 0x38;
constexpr uint32_t FdxVsPlate = 0x78;
constexpr uint32_t FdxVsShapeMask = 0x78;
constexpr uint32_t FdxVsOptimizedVertex = 0x80;
constexpr uint32_t FdxVsWrapPhaseVariance = 0x100;
constexpr uint32_t FdxVsWorldCoordinates = 0x200;
constexpr uint32_t FdxVsFog = 0x400;
// Pixel feature flags.
constexpr uint32_t FdxPsAnimated = 0x1;
constexpr uint32_t FdxPsNormalMapping = 0x2;
constexpr uint32_t FdxPsExtendedFog = 0x4;
constexpr uint32_t FdxPsPointX1 = 0x8;
constexpr uint32_t FdxPsPointX2 = 0x18;
constexpr uint32_t FdxPsPointX3 = 0x38;
constexpr uint32_t FdxPsPointMask = 0x38;

constexpr uint32_t kFdxVertexSlotCount = 288;
constexpr uint32_t kFdxPixelSlotCount = 20;

// The dense slot of a valid combination, -1 for any other word.
int32_t FdxVertexCombinationSlot(uint32_t flags);
int32_t FdxPixelCombinationSlot(uint32_t flags);
bool IsValidVertexCombination(uint32_t flags);
bool IsValidPixelCombination(uint32_t flags);

// How a text reaches the host, from the kind, the variant's version token
// and the manager's flag word. The other routes go through the assembler
// converters; a text whose conversion fails, or whose route is None, is
// not created.
enum class EFdxShaderRoute {
    None,
    Direct,          // the text as it is, with the unpacked length
    DirectToNul,     // the text as it is, up to its first NUL and that NUL
    NvVertexProgram,
    ArbVertexProgram,
    ArbFragmentProgram,
    Glsl,
};
EFdxShaderRoute FdxChooseShaderRoute(bool pixel, uint16_t version, uint32_t managerFlags);

class CFdxGeneratedShader {
public:
    virtual ~CFdxGeneratedShader();
    CFdxGeneratedShader(const CFdxGeneratedShader&) = delete;
    CFdxGeneratedShader& operator=(const CFdxGeneratedShader&) = delete;

    // The variant of exactly these flags with the highest version token not
    // above maxVersion (later ones win ties). Null, with the record zeroed,
    // when none fits.
    const SFdxShaderRegisterMap* FindVariant(uint16_t maxVersion, uint32_t flags, SFdxShaderVariant& variant) const;
    // The handle of the combination's shader, created on first use; -1 for
    // an invalid combination, a variant that does not fit, a text that does
    // not unpack or a refused creation (asked again next time). The current
    // register map follows the request; null when no variant was found.
    int32_t GetShader(uint16_t maxVersion, uint32_t flags, uint32_t* constantCount,
                      const SFdxShaderConstantDef** constants);
    int32_t GetShaderHandle(uint16_t maxVersion, uint32_t flags);
    // The same up to the highest version the manager's flags allow the kind.
    int32_t GetShader(uint32_t flags, uint32_t* constantCount, const SFdxShaderConstantDef** constants)
    {
        return GetShader(maxVersion, flags, constantCount, constants);
    }
    int32_t GetShaderHandle(uint32_t flags) { return GetShaderHandle(maxVersion, flags); }
    uint16_t GetMaxVersion() const { return maxVersion; }

    const SFdxShaderRegisterMap* GetCurrentRegisterMap() const { return currentMap; }
    uint32_t GetCacheSlotCount() const { return slotCount; }
    uint32_t GetVariantCount() const { return variantCount; }

    virtual int32_t GetCacheSlot(uint32_t flags) const = 0;
    virtual void GetVariant(uint32_t index, SFdxShaderVariant& variant) const = 0;
    virtual const SFdxShaderRegisterMap* GetRegisterMap(uint32_t index) const = 0;

protected:
    CFdxGeneratedShader(CFdxManager& manager, uint32_t slotCount, uint32_t variantCount, uint16_t maxVersion);

    virtual int32_t CreateShader(const SFdxShaderVariant& variant, const char* text, uint32_t length) = 0;
    // Releases every created handle through the kind's release operation.
    void ReleaseAll(bool pixel);

    CFdxManager& manager;

private:
    const SFdxShaderRegisterMap* currentMap = nullptr;
    uint32_t slotCount;
    std::unique_ptr<int32_t[]> handles;  // -1 until the slot's shader is created
    uint32_t variantCount;
    uint16_t maxVersion;
};

class CFdxGeneratedVertexShader : public CFdxGeneratedShader {
public:
    ~CFdxGeneratedVertexShader() override;
    int32_t GetCacheSlot(uint32_t flags) const override { return FdxVertexCombinationSlot(flags); }

protected:
    CFdxGeneratedVertexShader(CFdxManager& manager, uint32_t variantCount);
    int32_t CreateShader(const SFdxShaderVariant& variant, const char* text, uint32_t length) override;
};

class CFdxGeneratedPixelShader : public CFdxGeneratedShader {
public:
    ~CFdxGeneratedPixelShader() override;
    int32_t GetCacheSlot(uint32_t flags) const override { return FdxPixelCombinationSlot(flags); }

protected:
    CFdxGeneratedPixelShader(CFdxManager& manager, uint32_t variantCount);
    int32_t CreateShader(const SFdxShaderVariant& variant, const char* text, uint32_t length) override;
};
