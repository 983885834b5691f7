/*
 * Picks, creates and binds shader variants by flag word, and uploads the constants each variant
 * reads. A Select call joins the caller's flags with those the draw context asks for, and Prepare
 * turns the word into a handle. PrepareSlow maps the word to a cache slot through a table and has
 * Create make the shader on first use. Constants are uploaded only after a handle was found, since
 * their registers belong to the chosen variant. A word without a usable shader is logged once and
 * leaves that stage unbound.
 */
#include "shaders/DspGeneratedShader.h"

#include <array>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "base/BaseLog.h"
#include <cstdio>
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspInflatedData.h"
#include "display/DspMain.h"
#include "display/DspShadowMap.h"
#include "display/dx9/DspShaderPoolDX9.h"
#include "display/dx9/DspStateCacheDX9.h"

namespace {

constexpr uint32_t kVertexWords = 31;
constexpr uint32_t kPixelWords = 128;
// The masks nest, each holding the smaller ones, and share their index with the light counts
// below: mask 7 is set-up 3, for 6 lights.
constexpr uint32_t kSetupMasks[5] = {0, 1, 3, 7, 15};
constexpr uint32_t kSetupLights[5] = {2, 3, 4, 6, 8};
// The smallest set-up holding n lights, by n (0 to 8).
constexpr uint32_t kSetupMaskFor[9] = {0, 0, 0, 1, 3, 7, 7, 15, 15};

// Maps a vertex flag word to a dense index: custom * 12 + skin * 4 + shadow map * 2 + fog. Word 13
// (soft skin, shadow map, fog) gives 4 + 2 + 1 = 7. Both skin bits together have no variant, which
// is why word 31 needs no entry. The indices run from 0 to 23, so the vertex cache needs a slot
// for each.
const std::array<int32_t, kVertexWords>& VertexTable()
{
    static const std::array<int32_t, kVertexWords> table = [] {
        std::array<int32_t, kVertexWords> t{};
        for (uint32_t w = 0; w < kVertexWords; ++w) {
            const uint32_t skin = w & 3;
            if (skin == 3) {
                t[w] = -1;
                continue;
            }
            t[w] = int32_t(((w >> 4) & 1) * 12 + skin * 4 + ((w >> 2) & 1) * 2 + ((w >> 3) & 1));
        }
        return t;
    }();
    return table;
}

// Maps a pixel flag word to low quality * 20 + custom * 10 + point lights only * 5 + set-up. Word
// 0x33 holds set-up mask 3 (index 2), so it gives 20 + 5 + 2 = 27. Low bits that form none of the
// five masks, such as 5, give -1. The highest index is 39.
const std::array<int32_t, kPixelWords>& PixelTable()
{
    static const std::array<int32_t, kPixelWords> table = [] {
        std::array<int32_t, kPixelWords> t{};
        for (uint32_t w = 0; w < kPixelWords; ++w) {
            int32_t setup = -1;
            for (int32_t s = 0; s < 5; ++s) {
                if ((w & kDspPsSetupMask) == kSetupMasks[s]) {
                    setup = s;
                }
            }
            t[w] = setup < 0 ? -1
                             : int32_t(((w >> 5) & 1) * 20 + ((w >> 6) & 1) * 10 + ((w >> 4) & 1) * 5) + setup;
        }
        return t;
    }();
    return table;
}

std::string Printf(const char* format, const char* a, const char* b, uint32_t flags, const char* c)
{
    char buffer[512];
    // Text past 511 characters is cut, and the result is still terminated.
    std::snprintf(buffer, sizeof(buffer), format, a, b, flags, c);
    return buffer;
}

struct SFlagName {
    uint32_t bits;
    const char* name;
};

// Takes each matched entry's bits out of the word, so an entry that covers several bits must come
// before those it contains. Pixel word 0x27 gives "spot_light_x6 low_quality ". Bits no entry
// claims are added in hex, so nothing in the word is lost from the log.
std::string FlagNames(uint32_t flags, const SFlagName* names, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if ((flags & names[i].bits) == names[i].bits) {
            text += names[i].name;
            text += ' ';
            flags &= ~names[i].bits;
        }
    }
    if (flags != 0) {
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), "0x%X ", flags);
        text += buffer;
    }
    return text;
}

// Reports reach the log once per family and word; a draw loop would
// otherwise repeat them every frame.
bool FirstReport(const char* family, uint32_t kind, uint32_t flags)
{
    static std::mutex lock;
    static std::set<std::pair<std::string, uint64_t>> seen;
    std::lock_guard<std::mutex> guard(lock);
    // The kind fills the upper 32 bits, so equal flag words of a vertex and a pixel shader stay
    // apart.
    return seen.emplace(family, (uint64_t(kind) << 32) | flags).second;
}

}  // namespace

int32_t DspVertexVariant(uint32_t flags)
{
    return flags < kVertexWords ? VertexTable()[flags] : -1;
}

int32_t DspPixelVariant(uint32_t flags)
{
    return flags < kPixelWords ? PixelTable()[flags] : -1;
}

uint32_t DspPixelLightCount(uint32_t flags)
{
    for (int s = 0; s < 5; ++s) {
        if ((flags & kDspPsSetupMask) == kSetupMasks[s]) {
            return kSetupLights[s];
        }
    }
    return 0;
}

uint32_t DspPixelSetupMask(uint32_t lights)
{
    // More than 8 lights get the largest set-up. Five lights get mask 7, which has room for six.
    return kSetupMaskFor[lights > 8 ? 8 : lights];
}

std::string DspVertexFlagNames(uint32_t flags)
{
    static const SFlagName names[] = {{1, "softskinned"},
                                      {2, "rigidskinned"},
                                      {4, "shadowmap"},
                                      {8, "volumefog_x1"},
                                      {16, "custom"}};
    return FlagNames(flags, names, std::size(names));
}

std::string DspPixelFlagNames(uint32_t flags)
{
    // Largest set-up first: each mask holds the smaller ones.
    static const SFlagName names[] = {{15, "spot_light_x8"},    {7, "spot_light_x6"},      {3, "spot_light_x4"},
                                      {1, "spot_light_x3"},     {16, "point_lights_only"}, {32, "low_quality"},
                                      {64, "custom"}};
    return FlagNames(flags, names, std::size(names));
}

void DspUnbindShader(uint32_t kind)
{
    SDspEngine& engine = DspEngine();
    if (kind == 0) {
        CDspVertexStateCacheDX9* cache = engine.vertexStateCache;
        if (cache && cache->device) {
            // The cached handle is cleared together with the device's shader, so the cache does
            // not go on naming a shader that is no longer bound.
            cache->vertexShader = -1;
            cache->device->SetVertexShader(nullptr);
        }
    } else {
        CDspRenderStateCacheDX9* cache = engine.renderStateCache;
        if (cache && cache->device) {
            cache->pixelShader = -1;
            cache->device->SetPixelShader(nullptr);
        }
    }
}

// ---------------------------------------------------------------------------

CDspGeneratedShader::CDspGeneratedShader(uint32_t kind, uint32_t recordCount, uint32_t supportedFlags,
                                         const char* name, uint32_t requiredFlags)
    : cache_(kind == 0 ? kVertexVariants : kPixelVariants),
      recordCount_(recordCount),
      kind_(kind),
      supportedFlags_(supportedFlags),
      requiredFlags_(requiredFlags),
      name_(name ? name : "")
{
    // Built here so that the first draw does not pay for it.
    (void)VertexTable();
    (void)PixelTable();
}

CDspGeneratedShader::~CDspGeneratedShader()
{
    CDspShaderPoolDX9* pool = DspEngine().shaderPool;
    for (SVariant& variant : cache_) {
        // The pool may already be gone at shutdown; the handles are then only forgotten.
        if (variant.handle >= 0 && pool) {
            pool->ReleaseShader(variant.handle);
        }
        variant.handle = -1;
    }
}

int32_t CDspGeneratedShader::GetVariantHandle(uint32_t variant) const
{
    return variant < cache_.size() ? cache_[variant].handle : -1;
}

void CDspGeneratedShader::Report(uint32_t flags, const char* what)
{
    if (!FirstReport(name_, kind_, flags)) {
        return;
    }
    const std::string names = kind_ == 0 ? DspVertexFlagNames(flags) : DspPixelFlagNames(flags);
    BaseLog(Printf("%s: %s for flags 0x%X: %s", name_, what, flags, names.c_str()));
}

// Looks for the record with exactly these flags and the highest shader model the device admits;
// between equal models the later record wins. Success fills the slot's handle and constant table.
// A missing record or a failed creation marks the slot as failed, and PrepareSlow then never tries
// it again.
bool CDspGeneratedShader::Create(uint32_t flags, SVariant& variant)
{
    CDspMain* display = DspEngine().display;
    const uint16_t version = display ? display->GetShaderVersion(kind_) : 0;
    SDspBytecodeRecord best;
    int32_t bestIndex = -1;
    for (uint32_t i = 0; i < recordCount_; ++i) {
        SDspBytecodeRecord record;
        if (!GetBytecodeRecord(i, record) || record.flags != flags || record.model > version) {
            continue;
        }
        if (bestIndex < 0 || record.model >= best.model) {
            best = record;
            bestIndex = int32_t(i);
        }
    }
    CDspShaderPoolDX9* pool = DspEngine().shaderPool;
    // Has to come before the failure report: without a display the version is 0, which may rule
    // out every record, and the slot must not be marked failed for that.
    if (!display || !pool) {
        return false;  // tried again once the device is there
    }
    if (bestIndex < 0) {
        Report(flags, "no record the device's shader model admits");
        variant.failed = true;
        return false;
    }
    model_ = best.model;
    variant.table = GetConstantTable(uint32_t(bestIndex));
    // Holds the unpacked bytecode, which has to stay alive until the pool call below has returned.
    CDspInflatedData code(best.data, best.compressedSize, best.size);
    int32_t id = -1;
    const bool created = code.IsValid() && (kind_ == 0 ? pool->CreateVertexShader(code.GetData(), code.GetSize(), id)
                                                       : pool->CreatePixelShader(code.GetData(), code.GetSize(), id));
    if (!created) {
        Report(flags, "its record cannot be made");
        variant.failed = true;
        return false;
    }
    variant.handle = id;
    return true;
}

// Finds the slot for a flag word and creates its shader if there is none yet. On failure it
// returns -1 and clears the current constant table, so the registers of an earlier variant are not
// used by mistake. A word without a variant leaves the remembered flags and index as they were.
int32_t CDspGeneratedShader::PrepareSlow(uint32_t flags)
{
    const int32_t index = kind_ == 0 ? DspVertexVariant(flags) : DspPixelVariant(flags);
    if (index < 0 || uint32_t(index) >= cache_.size()) {
        current_ = nullptr;
        Report(flags, "no variant");
        return -1;
    }
    lastFlags_ = flags;
    lastIndex_ = uint32_t(index);
    SVariant& variant = cache_[uint32_t(index)];
    if (variant.handle < 0 && (variant.failed || !Create(flags, variant))) {
        current_ = nullptr;
        return -1;
    }
    current_ = variant.table;
    return variant.handle;
}

// ---------------------------------------------------------------------------

CDspGeneratedVertexShader::CDspGeneratedVertexShader(uint32_t recordCount, uint32_t supportedFlags,
                                                     const char* name)
    : CDspGeneratedShader(0, recordCount, supportedFlags, name)
{
}

void CDspGeneratedVertexShader::Bind(int32_t handle)
{
    if (handle < 0) {
        DspUnbindShader(0);
        return;
    }
    if (CDspVertexStateCacheDX9* cache = DspEngine().vertexStateCache) {
        cache->SetVertexShader(handle);
    }
}

// Gathers the bones this skin uses into one block of three registers each. Entry i of the palette
// comes from the matrix named by boneIndices[i], so index 5 reads from element 15 of boneMatrices.
// Nothing is sent when the variant has no bone register.
void CDspGeneratedVertexShader::UploadBones(const SDspSkin& skin)
{
    const int32_t first = GetBoneRegister();
    CDspVertexStateCacheDX9* cache = DspEngine().vertexStateCache;
    if (first < 0 || !cache || !cache->device || !skin.boneIndices || !skin.boneMatrices) {
        return;
    }
    // One upload for the whole palette.
    static thread_local float palette[kMaxBones * 12];
    uint32_t count = skin.boneCount < kMaxBones ? skin.boneCount : kMaxBones;
    // Keeps the palette within 256 constant registers: starting at register 40 leaves 216, room
    // for 72 bones. Bones past the limit are not uploaded.
    const uint32_t room = first < 256 ? (256 - uint32_t(first)) / 3 : 0;
    count = count < room ? count : room;
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(palette + 12 * i, &skin.boneMatrices[3u * skin.boneIndices[i]].x, 12 * sizeof(float));
    }
    if (count) {
        cache->SetVertexShaderConstants(uint32_t(first), palette, 3 * count);
    }
}

// Adds to the caller's flags only those context features the shader supports; the caller's own
// flags are not filtered. Skin is either rigid or soft, never both from the context. The return
// value reflects the skinning chosen, even when no shader could be bound.
uint32_t CDspGeneratedVertexShader::Select(const CDspContext& context, uint32_t callerFlags)
{
    const uint32_t supported = GetSupportedFlags();
    uint32_t contextFlags = 0;
    uint32_t output = 0;
    if (context.skin) {
        if (context.skin->rigid) {
            if (supported & kDspVsRigidSkinned) {
                contextFlags |= kDspVsRigidSkinned;
                output = 8;
            }
        } else if (supported & kDspVsSoftSkinned) {
            contextFlags |= kDspVsSoftSkinned;
            output = 0xC;
        }
    }
    if (context.volumeFogCount && (supported & kDspVsVolumeFog)) {
        contextFlags |= kDspVsVolumeFog;
    }
    if (context.shadowMap && (supported & kDspVsShadowMap)) {
        contextFlags |= kDspVsShadowMap;
    }
    const uint32_t flags = callerFlags | contextFlags;
    const int32_t handle = Prepare(flags);
    // Set before the uploads, and also when the handle is negative, so flags_ names the word last
    // asked for, not one that is certainly bound.
    flags_ = flags;
    Bind(handle);
    if (handle < 0) {
        return output;
    }
    if ((flags & (kDspVsSoftSkinned | kDspVsRigidSkinned)) && context.skin) {
        UploadBones(*context.skin);
    }
    if ((flags & kDspVsVolumeFog) && GetFogRegister() >= 0) {
        context.UploadVolumeFogConstants(uint32_t(GetFogRegister()));
    }
    if ((flags & kDspVsShadowMap) && context.shadowMap && GetShadowRegister() >= 0) {
        CDspVertexStateCacheDX9* cache = DspEngine().vertexStateCache;
        if (cache && cache->device) {
            cache->SetVertexShaderConstants(uint32_t(GetShadowRegister()), &context.shadowMap->shadowTextureMatrix[0][0],
                                            4);
        }
    }
    return output;
}

// Binds by flags alone and uploads nothing, so bones, fog and shadow constants are the caller's
// task.
void CDspGeneratedVertexShader::SelectVariant(uint32_t flags)
{
    const int32_t handle = Prepare(flags);
    flags_ = flags;
    Bind(handle);
}

uint32_t CDspGeneratedVertexShader::SelectSkinned(const SDspSkin& skin)
{
    // Not checked against the supported flags: a shader without such a record ends in Prepare's
    // failure and no bones are sent.
    const uint32_t flags = skin.rigid ? kDspVsRigidSkinned : kDspVsSoftSkinned;
    const int32_t handle = Prepare(flags);
    flags_ = flags;
    Bind(handle);
    if (handle >= 0) {
        UploadBones(skin);
    }
    return 0xC;
}

// ---------------------------------------------------------------------------

CDspGeneratedPixelShader::CDspGeneratedPixelShader(uint32_t recordCount, uint32_t supportedFlags, const char* name,
                                                   uint32_t requiredFlags)
    : CDspGeneratedShader(1, recordCount, supportedFlags, name, requiredFlags)
{
}

uint32_t CDspGeneratedPixelShader::ContextFlags(uint32_t flags, const CDspContext& context)
{
    // The sun takes a light slot like any other: a sun and three lights make 4, which selects mask
    // 3.
    const uint32_t n = uint32_t(context.lightCount) + (context.sunCount ? 1u : 0u);
    flags |= DspPixelSetupMask(n);
    if (context.qualityFlags & 1) {
        flags |= kDspPsLowQuality;
    }
    // The sun is not counted on either side, so a sun alone passes as 0 >= 0.
    if (n != 0 && context.pointLightCount >= context.lightCount) {
        flags |= kDspPsPointLightsOnly;
    }
    return flags;
}

uint32_t CDspGeneratedPixelShader::SelectionFlags(uint32_t callerFlags, const CDspContext* context) const
{
    if (!context) {
        // Without a context the word is used exactly as given, without even the required flags.
        return callerFlags;
    }
    // The set-up masks nest (0, 1, 3, 7, 15), so masking one with the
    // supported bits still gives a set-up.
    return callerFlags | (ContextFlags(0, *context) & GetSupportedFlags()) | GetRequiredFlags();
}

// Binds the variant for these flags, or unbinds the pixel stage if there is none. flags_ has to be
// set before UploadLights, which compares it to notice a change of variant.
void CDspGeneratedPixelShader::Select(uint32_t callerFlags, const CDspContext* context)
{
    const uint32_t flags = SelectionFlags(callerFlags, context);
    const int32_t handle = Prepare(flags);
    flags_ = flags;
    if (handle < 0) {
        DspUnbindShader(1);
        return;
    }
    if (context) {
        UploadLights(*context);
    }
    if (CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache) {
        cache->SetPixelShader(handle);
    }
}

// Sends the ambient pair, then two registers per light for the positions and colours and two for
// the spots, each list only if the variant has a register for it. The variant's light count
// decides how much is sent, not the context's: missing lights are padded and surplus ones dropped.
void CDspGeneratedPixelShader::UploadLights(const CDspContext& context)
{
    CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
    if (!cache || !cache->device) {
        return;
    }
    // The registers and the light count belong to the variant: asked once
    // each time the variant changes, not on every draw.
    if (inputsTable_ != GetCurrentTable() || inputsFlags_ != flags_) {
        inputsTable_ = GetCurrentTable();
        inputsFlags_ = flags_;
        ambientRegister_ = GetAmbientRegister();
        lightRegister_ = GetLightRegister();
        spotRegister_ = GetSpotRegister();
        const uint32_t count = GetLightCount();
        lightCount_ = count > CDspContext::kMaxLights ? CDspContext::kMaxLights : count;
    }
    if (ambientRegister_ >= 0) {
        cache->SetPixelShaderConstants(uint32_t(ambientRegister_), &context.ambient[0].x, 2);
    }
    const int32_t lightRegister = lightRegister_;
    const int32_t spotRegister = spotRegister_;
    const uint32_t n = lightCount_;
    if (n == 0 || (lightRegister < 0 && spotRegister < 0)) {
        return;
    }
    // A light the context lacks is far and black; a spot it lacks (and the
    // sun's) lights the whole sphere.
    static constexpr float kUnusedLight[2][4] = {{0, 0, 0, 1000}, {0, 0, 0, 0}};
    static constexpr float kOpenSpot[2][4] = {{0, 0, 0, 0}, {-1, 0, 1, 0}};
    float lights[CDspContext::kMaxLights][2][4];
    float spots[CDspContext::kMaxLights][2][4];
    uint32_t used = 0;
    if (context.sunCount) {
        const float d[3] = {context.sunDirection.x, context.sunDirection.y, context.sunDirection.z};
        // Stands in for a directional light with a point 1e9 units against its direction, so the
        // rays are all but parallel.
        const float position[4] = {d[0] * -1.0e9f, d[1] * -1.0e9f, d[2] * -1.0e9f, 0.0f};
        const float colour[4] = {context.sunColor.x, context.sunColor.y, context.sunColor.z, 0.0f};
        std::memcpy(lights[0][0], position, sizeof(position));
        std::memcpy(lights[0][1], colour, sizeof(colour));
        std::memcpy(spots[0], kOpenSpot, sizeof(kOpenSpot));
        used = 1;
    }
    // Only the lists the variant reads are filled.
    const bool withLights = lightRegister >= 0;
    const bool withSpots = spotRegister >= 0;
    // Continues after the sun's slot: with n = 4 and a sun, only the first three context lights
    // fit.
    for (uint32_t i = 0; i < context.lightCount && i < CDspContext::kMaxLights && used < n; ++i, ++used) {
        if (withLights) {
            std::memcpy(lights[used], &context.lightsA[i][0].x, sizeof(lights[used]));
        }
        if (withSpots) {
            std::memcpy(spots[used], &context.lightsB[i][0].x, sizeof(spots[used]));
        }
    }
    // Fills the slots left over, since the upload covers all n and the arrays start uninitialized.
    for (; used < n; ++used) {
        if (withLights) {
            std::memcpy(lights[used], kUnusedLight, sizeof(kUnusedLight));
        }
        if (withSpots) {
            std::memcpy(spots[used], kOpenSpot, sizeof(kOpenSpot));
        }
    }
    // Each light takes two adjacent registers, so n = 4 sends 8 from one block.
    if (withSpots) {
        cache->SetPixelShaderConstants(uint32_t(spotRegister), &spots[0][0][0], 2 * n);
    }
    if (withLights) {
        cache->SetPixelShaderConstants(uint32_t(lightRegister), &lights[0][0][0], 2 * n);
    }
    DspStatistics().lightUploads += n;
}

// ---------------------------------------------------------------------------

CDspPixelShaderSelect::CDspPixelShaderSelect(CDspGeneratedPixelShader* shader, uint32_t flags,
                                             const CDspContext* context)
    : shader_(shader)
{
    Select(flags, context);
}

// Ends the scope by resetting the shader, unless it was marked as kept. A null shader is allowed
// and makes the whole object do nothing.
CDspPixelShaderSelect::~CDspPixelShaderSelect()
{
    if (shader_ && !kept_) {
        shader_->Reset();
    }
}

void CDspPixelShaderSelect::Select(uint32_t flags, const CDspContext* context)
{
    if (shader_) {
        shader_->Select(flags, context);
    }
}
