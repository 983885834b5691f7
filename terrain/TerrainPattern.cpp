/*
 * Loads the tables of ground patterns and terrain textures and answers lookups in them by index.
 * Both Read methods append records in stream order, so a record's position is its index. A pattern
 * holds only texture indices, which are resolved at lookup, so the two tables can be read in
 * either order. Physics materials are resolved while the patterns are read, so the physics
 * materials have to exist by then; otherwise a pattern takes the ground material.
 */
#include "terrain/TerrainPattern.h"

#include "base/BaseProgress.h"
#include "display/DspTexture.h"
#include "physics/PskMain.h"
#include "physics/PskMaterialNX.h"
#include "terrain/TerrainRead.h"

namespace PatchGround {

namespace {

// Three indices, three floats and an empty name.
constexpr uint32_t kPatternRecordMin = 3 * 2 + 3 * 4 + 4;
constexpr uint32_t kTextureFlags = 0;
constexpr uint32_t kTextureFormat = 26;

}  // namespace

const SPattern* CPatternManager::GetPattern(int32_t index) const
{
    // Bit 15 marks a negative 16-bit index that was widened without its sign: -1 arriving as 65535
    // gives null, just as -1 itself does.
    if (index < 0 || (index & 0x8000) != 0 || uint32_t(index) >= patterns.size())
        return nullptr;
    return &patterns[size_t(index)];
}

bool CPatternManager::Read(CBaseStreamIn& stream, CPskMaterial* groundMaterial)
{
    CSectionReader in(stream);
    uint16_t count = 0;
    in.Count(count, kPatternRecordMin);
    if (!in.ok)
        return false;
    CPskMain* physics = CPskMain::GetInstance();
    patterns.reserve(count);
    for (uint32_t i = 0; i < count && in.ok; ++i) {
        SPattern pattern;
        in.Value(pattern.colourTexture).Value(pattern.normalTexture).Value(pattern.maskTexture);
        in.Value(pattern.angle).Value(pattern.scaleU).Value(pattern.scaleV).String(pattern.materialName);
        // A record cut short is dropped, but the ones before it stay in the table although the
        // result is false.
        if (!in.ok)
            break;
        CPskMaterial* material = physics != nullptr ? physics->FindMaterial(pattern.materialName) : nullptr;
        if (material == nullptr)
            material = groundMaterial;
        // The only physics back end: its materials carry the engine index.
        pattern.materialIndex = material != nullptr ? static_cast<CPskMaterialNX*>(material)->GetEngineIndex() : 0;
        patterns.push_back(std::move(pattern));
    }
    return in.ok;
}

CTextureManager::CTextureManager(const std::string& colourName, const std::string& normalName,
                                 const std::string& maskName)
    : colourFallback(new CDspStdTexture(colourName, kTextureFlags, 0, kTextureFormat)),
      normalFallback(new CDspStdTexture(normalName, kTextureFlags, 0, kTextureFormat)),
      maskFallback(new CDspStdTexture(maskName, kTextureFlags, 0, kTextureFormat))
{
}

CTextureManager::~CTextureManager()
{
    // Absent entries hold null, which delete accepts. Pointers handed out by the getters end here
    // too.
    for (STerrainTexture& entry : entries)
        delete entry.texture;
    delete colourFallback;
    delete normalFallback;
    delete maskFallback;
}

bool CTextureManager::Read(CBaseStreamIn& stream, CBaseProgress& progress)
{
    CSectionReader in(stream);
    uint16_t count = 0;
    // One byte is the smallest record: an absent entry is only its presence byte.
    in.Count(count, 1);
    if (!in.ok)
        return false;
    entries.reserve(count);
    for (uint32_t i = 0; i < count && in.ok; ++i) {
        uint8_t present = 0;
        STerrainTexture entry;
        in.Value(present);
        if (present != 0) {
            in.String(entry.name);
            if (in.ok)
                entry.texture = new CDspStdTexture(entry.name, kTextureFlags, 0, kTextureFormat);
        }
        if (!in.ok)
            break;
        // Absent entries are appended as well, or the indices after them would shift.
        entries.push_back(std::move(entry));
        // Three entries advance by 0.25 each and reach 0.75, one share short of the whole.
        progress.Advance(1.0f / float(count + 1), true);
    }
    return in.ok;
}

CDspStdTexture* CTextureManager::GetFallback(ETextureRole role) const
{
    switch (role) {
    case ETextureRole::Colour:
        return colourFallback;
    case ETextureRole::Normal:
        return normalFallback;
    case ETextureRole::Mask:
        break;
    }
    return maskFallback;
}

CDspStdTexture* CTextureManager::GetTexture(int32_t index, ETextureRole role) const
{
    if (index >= 0 && uint32_t(index) < entries.size() && entries[size_t(index)].texture != nullptr)
        return entries[size_t(index)].texture;
    return GetFallback(role);
}

CDspStdTexture* CTextureManager::GetPatternTexture(const SPattern* pattern, ETextureRole role) const
{
    // Null is accepted so that a failed GetPattern can be passed on without a test.
    if (pattern == nullptr)
        return GetFallback(role);
    switch (role) {
    case ETextureRole::Colour:
        return GetTexture(pattern->colourTexture, role);
    case ETextureRole::Normal:
        return GetTexture(pattern->normalTexture, role);
    case ETextureRole::Mask:
        break;
    }
    return GetTexture(pattern->maskTexture, role);
}

}  // namespace PatchGround
