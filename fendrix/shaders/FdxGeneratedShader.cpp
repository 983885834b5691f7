/*
 * Turns feature-flag words into shader handles, creating each shader only when it is first asked
 * for. Two lookup tables, built once, map the sparse flag words of each kind to dense slots, and
 * the slot indexes the handle array of a shader object. GetShader finds the slot, picks a variant,
 * unpacks its text and passes it to the virtual CreateShader, which asks FdxChooseShaderRoute
 * whether the text goes to the manager as it is, through a converter, or not at all. The manager
 * must outlive these objects, because the derived destructors give their handles back to it.
 */
#include "fendrix/shaders/FdxGeneratedShader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/BaseMemoryStream.h"
#include "fendrix/shaders/FdxAssemblerConversion.h"
#include "base/BasePackedBlock.h"
#include "fendrix/core/FdxManager.h"

namespace {

using VertexIndex = std::array<int16_t, 2048>;
using PixelIndex = std::array<int16_t, 64>;

// Slots in nested-loop order: shape outermost, then wrap phase variance,
// optimized vertex, animated, lighting, normal mapping, world coordinates
// and fog, each off before on.
VertexIndex BuildVertexIndex()
{
    VertexIndex index;
    index.fill(-1);
    // The shape values are cumulative bit patterns (0x8, 0x18, 0x38, 0x78), so a word with no
    // shape, or with a partial pattern such as 0x10, is never reached by the loops and keeps -1.
    const uint32_t shapes[4] = {FdxVsBillboard, FdxVsSplint, FdxVsSpark, FdxVsPlate};
    int16_t slot = 0;
    for (uint32_t shape : shapes)
        for (uint32_t wrap = 0; wrap < 2; ++wrap)
            for (uint32_t optimized = 0; optimized < 2; ++optimized)
                for (uint32_t animated = 0; animated < 2; ++animated)
                    for (uint32_t lighting = 0; lighting < 2; ++lighting)
                        for (uint32_t normal = 0; normal < 2; ++normal)
                            for (uint32_t world = 0; world < 2; ++world)
                                for (uint32_t fog = 0; fog < 2; ++fog) {
                                    // Normal mapping needs lighting, and world coordinates exclude
                                    // wrap phase variance. Each rule leaves three of four
                                    // pairings, so the count is 4 shapes * 2 optimized * 2
                                    // animated * 2 fog * 3 * 3 = 288. It must equal
                                    // kFdxVertexSlotCount, which sizes the handle array.
                                    if ((normal && !lighting) || (world && wrap))
                                        continue;
                                    const uint32_t flags = shape | (wrap ? FdxVsWrapPhaseVariance : 0) |
                                                           (optimized ? FdxVsOptimizedVertex : 0) |
                                                           (animated ? FdxVsAnimated : 0) |
                                                           (lighting ? FdxVsLighting : 0) |
                                                           (normal ? FdxVsNormalMapping : 0) |
                                                           (world ? FdxVsWorldCoordinates : 0) | (fog ? FdxVsFog : 0);
                                    // For the billboard, 0x8 gets slot 0, 0x408 slot 1, 0x208 slot
                                    // 2, 0x608 slot 3, and then 0x9 slot 4, since normal mapping
                                    // without lighting used up no number.
                                    index[flags] = slot++;
                                }
    return index;
}

// Point flags are valid only together with normal mapping, so each fog and animated pairing has
// five entries: the plain one and normal mapping with zero to three points. Four pairings give the
// 20 slots of kFdxPixelSlotCount. For example, 0x0 is slot 0, 0x2 is slot 1, 0xA is slot 2 and 0x1
// is slot 5.
PixelIndex BuildPixelIndex()
{
    PixelIndex index;
    index.fill(-1);
    const uint32_t points[4] = {0, FdxPsPointX1, FdxPsPointX2, FdxPsPointX3};
    int16_t slot = 0;
    for (uint32_t fog = 0; fog < 2; ++fog)
        for (uint32_t animated = 0; animated < 2; ++animated) {
            const uint32_t base = (fog ? FdxPsExtendedFog : 0) | (animated ? FdxPsAnimated : 0);
            index[base] = slot++;
            for (uint32_t p : points)
                index[base | FdxPsNormalMapping | p] = slot++;
        }
    return index;
}

const VertexIndex& VertexCombinations()
{
    // Built on the first call and shared by all vertex shader objects; the language makes this
    // initialization happen once even with several threads.
    static const VertexIndex index = BuildVertexIndex();
    return index;
}

const PixelIndex& PixelCombinations()
{
    static const PixelIndex index = BuildPixelIndex();
    return index;
}

// A converted text goes to the host with its NUL; a failed conversion
// creates nothing.
template <typename Create>
int32_t CreateConverted(const CFdxAssemblerConversion& conversion, Create create)
{
    if (!conversion.Succeeded())
        return -1;
    const std::string& text = conversion.GetOutput();
    // The extra byte is the terminator that c_str() guarantees. The text belongs to the
    // conversion, which therefore has to live until create returns; the callers' temporaries do.
    return create(text.c_str(), uint32_t(text.size() + 1));
}

uint16_t VertexMaxVersion(uint32_t flags)
{
    if (flags & FdxFlagVertexShader30)
        return 0x300;
    // GLSL raises the limit to 2.0 without the native bit, because FdxChooseShaderRoute can
    // convert 2.0 texts but not 3.0 ones.
    if (flags & (FdxFlagVertexShader20 | FdxFlagGlsl))
        return 0x200;
    return 0x101;
}

uint16_t PixelMaxVersion(uint32_t flags)
{
    if (flags & FdxFlagPixelShader30)
        return 0x300;
    if (flags & (FdxFlagPixelShader20 | FdxFlagGlsl))
        return 0x200;
    return 0x101;
}

}  // namespace

int32_t FdxVertexCombinationSlot(uint32_t flags)
{
    // The bound keeps words with bits above FdxVsFog (0x400) from reading past the table.
    return flags < 2048 ? VertexCombinations()[flags] : -1;
}

int32_t FdxPixelCombinationSlot(uint32_t flags)
{
    return flags < 64 ? PixelCombinations()[flags] : -1;
}

bool IsValidVertexCombination(uint32_t flags)
{
    return FdxVertexCombinationSlot(flags) != -1;
}

bool IsValidPixelCombination(uint32_t flags)
{
    return FdxPixelCombinationSlot(flags) != -1;
}

EFdxShaderRoute FdxChooseShaderRoute(bool pixel, uint16_t version, uint32_t flags)
{
    if (!pixel) {
        switch (version) {
        case 0x101:
            // The order is a preference: with several bits set, the native 1.1 path wins over the
            // NV program, and that over the ARB program.
            if (flags & FdxFlagVertexShader11)
                return EFdxShaderRoute::DirectToNul;
            if (flags & FdxFlagNvVertexProgram)
                return EFdxShaderRoute::NvVertexProgram;
            if (flags & FdxFlagArbVertexProgram)
                return EFdxShaderRoute::ArbVertexProgram;
            return EFdxShaderRoute::None;
        case 0x200:
        case 0x300:
            if (flags & (version == 0x200 ? FdxFlagVertexShader20 : FdxFlagVertexShader30))
                return EFdxShaderRoute::Direct;
            // The text reader takes 1.1 and 2.0 texts only.
            if ((flags & FdxFlagGlsl) && version == 0x200)
                return EFdxShaderRoute::Glsl;
            return EFdxShaderRoute::None;
        default:
            return EFdxShaderRoute::None;
        }
    }
    switch (version) {
    case 0x101:
        return (flags & FdxFlagArbFragmentProgram) ? EFdxShaderRoute::ArbFragmentProgram : EFdxShaderRoute::Direct;
    case 0x200:
    case 0x300:
        // Converted only when the matching Direct3D bit is absent.
        if (flags & (version == 0x200 ? FdxFlagPixelShader20 : FdxFlagPixelShader30))
            return EFdxShaderRoute::Direct;
        if (flags & FdxFlagGlsl)
            return version == 0x200 ? EFdxShaderRoute::Glsl : EFdxShaderRoute::None;
        // Unlike a vertex text, which gets None here, a pixel text with neither the native bit nor
        // GLSL is still offered to the host unchanged.
        return EFdxShaderRoute::Direct;
    default:
        return EFdxShaderRoute::None;
    }
}

CFdxGeneratedShader::CFdxGeneratedShader(CFdxManager& manager, uint32_t slotCount, uint32_t variantCount,
                                         uint16_t maxVersion)
    : manager(manager),
      slotCount(slotCount),
      handles(new int32_t[slotCount]),
      variantCount(variantCount),
      maxVersion(maxVersion)
{
    // The new array is uninitialized, and -1 is the mark for "not created"; 0 counts as a real
    // handle.
    std::fill_n(handles.get(), slotCount, -1);
}

CFdxGeneratedShader::~CFdxGeneratedShader() = default;

void CFdxGeneratedShader::ReleaseAll(bool pixel)
{
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (handles[i] == -1)
            continue;
        if (pixel)
            manager.ReleasePixelShader(handles[i]);
        else
            manager.ReleaseVertexShader(handles[i]);
        // Resetting the entry makes a second call harmless, as no handle is released twice.
        handles[i] = -1;
    }
}

const SFdxShaderRegisterMap* CFdxGeneratedShader::FindVariant(uint16_t maxVersion, uint32_t flags,
                                                              SFdxShaderVariant& variant) const
{
    uint16_t bestVersion = 0;
    // Wider than the index so that -1 can mean "none yet" beside every uint32_t value.
    int64_t best = -1;
    for (uint32_t i = 0; i < variantCount; ++i) {
        SFdxShaderVariant candidate;
        GetVariant(i, candidate);
        if (candidate.flags != flags || candidate.version > maxVersion)
            continue;
        // With variants at 0x101, 0x200 and 0x300 and a limit of 0x200, the last was skipped above
        // and 0x200 replaces 0x101, whatever their order in the table.
        if (candidate.version >= bestVersion) {
            best = i;
            bestVersion = candidate.version;
        }
    }
    if (best < 0) {
        std::memset(&variant, 0, sizeof variant);
        return nullptr;
    }
    GetVariant(uint32_t(best), variant);
    return GetRegisterMap(uint32_t(best));
}

int32_t CFdxGeneratedShader::GetShader(uint16_t maxVersion, uint32_t flags, uint32_t* constantCount,
                                       const SFdxShaderConstantDef** constants)
{
    // Both outputs are cleared before any early return, so a failed lookup leaves the caller with
    // no constants rather than stale ones.
    if (constantCount)
        *constantCount = 0;
    if (constants)
        *constants = nullptr;
    const int32_t slot = GetCacheSlot(flags);
    if (slot < 0 || uint32_t(slot) >= slotCount) {
        currentMap = nullptr;
        return -1;
    }
    int32_t& handle = handles[slot];
    SFdxShaderVariant variant;
    // Looked up even when the handle is already cached, because the register map and the constants
    // have to be set on each request.
    currentMap = FindVariant(maxVersion, flags, variant);
    if (!currentMap)
        return -1;
    if (constantCount)
        *constantCount = variant.constantCount;
    if (constants)
        *constants = variant.constants;
    // A handle still at -1 after a failed attempt brings the next request back here; once created,
    // the shader is returned without unpacking.
    if (handle == -1 && variant.block) {
        CBaseMemoryStreamIn stream(variant.block, variant.blockSize, false, false);
        CBasePackedBlock text(stream);
        // A damaged record is never handed on as text.
        if (!text.IsEmpty() && text.GetData()[text.GetSize() - 1] == 0)
            handle = CreateShader(variant, reinterpret_cast<const char*>(text.GetData()), text.GetSize());
    }
    return handle;
}

// Has the same effects as GetShader: it may create the shader and it changes the current register
// map.
int32_t CFdxGeneratedShader::GetShaderHandle(uint16_t maxVersion, uint32_t flags)
{
    return GetShader(maxVersion, flags, nullptr, nullptr);
}

// The version limit is fixed here from the manager's flags, while CreateShader reads the flags
// again at each creation.
CFdxGeneratedVertexShader::CFdxGeneratedVertexShader(CFdxManager& manager, uint32_t variantCount)
    : CFdxGeneratedShader(manager, kFdxVertexSlotCount, variantCount, VertexMaxVersion(manager.GetFlags()))
{
}

CFdxGeneratedVertexShader::~CFdxGeneratedVertexShader()
{
    // The release has to happen in the derived destructor, since the base one frees only the array
    // and does not know which kind of handle it holds.
    ReleaseAll(false);
}

int32_t CFdxGeneratedVertexShader::CreateShader(const SFdxShaderVariant& variant, const char* text, uint32_t length)
{
    // The variant's own version token goes along even when the text has been converted.
    auto create = [&](const char* converted, uint32_t size) {
        return manager.CreateVertexShader(variant.version, converted, size);
    };
    switch (FdxChooseShaderRoute(false, variant.version, manager.GetFlags())) {
    case EFdxShaderRoute::Direct:
        return create(text, length);
    case EFdxShaderRoute::DirectToNul:
        // GetShader passes only texts that end in NUL, so length is at least 1 and the subtraction
        // cannot wrap. Six bytes "ab", NUL, "xy", NUL give strnlen 2 and a size of 3; with no
        // earlier NUL the result is the full length.
        return create(text, uint32_t(strnlen(text, length - 1)) + 1);
    case EFdxShaderRoute::NvVertexProgram:
        return CreateConverted(CFdxAssemblerConversionOGL_VP11(text), create);
    case EFdxShaderRoute::ArbVertexProgram:
        return CreateConverted(CFdxAssemblerConversionOGL_ARB_VP10(text), create);
    case EFdxShaderRoute::Glsl:
        return CreateConverted(
            CFdxAssemblerConversionOGL_GLSL(text, true, variant.constants, variant.constantCount), create);
    default:
        return -1;
    }
}

CFdxGeneratedPixelShader::CFdxGeneratedPixelShader(CFdxManager& manager, uint32_t variantCount)
    : CFdxGeneratedShader(manager, kFdxPixelSlotCount, variantCount, PixelMaxVersion(manager.GetFlags()))
{
}

CFdxGeneratedPixelShader::~CFdxGeneratedPixelShader()
{
    ReleaseAll(true);
}

int32_t CFdxGeneratedPixelShader::CreateShader(const SFdxShaderVariant& variant, const char* text, uint32_t length)
{
    auto create = [&](const char* converted, uint32_t size) {
        return manager.CreatePixelShader(variant.version, converted, size);
    };
    switch (FdxChooseShaderRoute(true, variant.version, manager.GetFlags())) {
    case EFdxShaderRoute::Direct:
        return create(text, length);
    case EFdxShaderRoute::ArbFragmentProgram:
        return CreateConverted(CFdxAssemblerConversionOGL_ARB_FP10(text), create);
    case EFdxShaderRoute::Glsl:
        // The constants go to the converter with the text; false marks a pixel text, where the
        // vertex class passes true.
        return CreateConverted(
            CFdxAssemblerConversionOGL_GLSL(text, false, variant.constants, variant.constantCount), create);
    default:
        return -1;
    }
}
