/*
 * Reads the tables that give a terrain patch its layer mask and its light maps, and answers
 * lookups by index. The mask manager loads and owns the textures, then reads entries that refer to
 * them by index; GetMask resolves such an entry or hands back the caller's fallback. The light-map
 * manager holds only ids and rectangles, read in a layout that grows with the version number.
 */
#include "terrain/TerrainLayerMask.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspTexture.h"
#include "terrain/TerrainRead.h"

namespace PatchGround {

namespace {

// 22 bytes: the texture index, the four floats of the rectangle and the two 16-bit values.
constexpr uint32_t kMaskEntryBytes = 2 + 4 * 4 + 2 * 2;
constexpr uint32_t kTextureFormat = 26;

// Returns the reader so that further reads can be chained on, as the mask entries do.
CSectionReader& ReadRect(CSectionReader& in, SMaskRect& rect)
{
    return in.Value(rect.scaleU).Value(rect.scaleV).Value(rect.offsetU).Value(rect.offsetV);
}

}  // namespace

CLayerMaskManager::~CLayerMaskManager()
{
    for (CDspStdTexture* texture : textures)
        delete texture;
}

bool CLayerMaskManager::Read(CBaseStreamIn& stream, CBaseProgress& progress)
{
    CSectionReader in(stream);
    uint16_t textureCount = 0;
    in.Count(textureCount, 4);
    if (!in.ok)
        return false;
    // One step for each texture and one for the entry table: three textures give four steps of
    // 0.25.
    const float step = 1.0f / float(textureCount + 1);
    std::vector<uint8_t> image;
    for (uint32_t i = 0; i < textureCount && in.ok; ++i) {
        // The image goes to the display through a stream of its own bytes,
        // so that exactly its size is consumed whatever the display makes
        // of it (or without a display).
        in.Bytes(image);
        if (!in.ok)
            break;
        CBaseMemoryStreamIn imageStream(image.data(), uint32_t(image.size()), false, stream.IsSwapping());
        textures.push_back(new CDspStdTexture(imageStream, 0, 0, kTextureFormat, false, uint32_t(image.size())));
        progress.Advance(step, (i & 3) == 3);
    }
    uint16_t entryCount = 0;
    in.Count(entryCount, kMaskEntryBytes);
    if (!in.ok)
        return false;
    entries.resize(entryCount);
    for (SLayerMaskEntry& entry : entries) {
        // The index is stored unchecked; GetMask compares it with the texture count at each
        // lookup.
        in.Value(entry.textureIndex);
        ReadRect(in, entry.rect).Value(entry.value1).Value(entry.value2);
    }
    progress.Advance(step, true);
    return in.ok;
}

CDspStdTexture* CLayerMaskManager::GetMask(uint32_t entryIndex, CDspStdTexture* fallback, SMaskRect& rect) const
{
    if (entryIndex < entries.size()) {
        const SLayerMaskEntry& entry = entries[entryIndex];
        if (entry.textureIndex < textures.size()) {
            rect = entry.rect;
            return textures[entry.textureIndex];
        }
    }
    rect = SMaskRect();
    return fallback;
}

bool CLightMapManager::Read(CBaseStreamIn& stream, CBaseProgress&)
{
    CSectionReader in(stream);
    uint8_t version = 0;
    in.Value(version);
    // Blocks below version 4 carry no set count and hold a single set.
    uint8_t setCount = 1;
    if (version >= 4)
        in.Value(setCount);
    if (!in.ok)
        return false;
    std::vector<STerrainLightMapEntry> dropped;
    for (uint32_t set = 0; set < setCount; ++set) {
        // Later sets have to be parsed as well, since their length depends on which entries are
        // present; each overwrites the scratch vector.
        if (!ReadSet(stream, version, set == 0 ? entries : dropped))
            return false;
    }
    return true;
}

bool CLightMapManager::ReadSet(CBaseStreamIn& stream, uint8_t version, std::vector<STerrainLightMapEntry>& set)
{
    CSectionReader in(stream);
    uint32_t count = 0;
    // An absent entry takes just its presence byte, so one byte is the least an entry can need.
    in.Count(count, 1);
    if (!in.ok)
        return false;
    set.assign(count, STerrainLightMapEntry());
    for (STerrainLightMapEntry& entry : set) {
        uint8_t present = 0;
        in.Value(present);
        if (!in.ok)
            break;
        if (present == 0)
            continue;
        // Set by a present entry of any set, including those whose entries are not kept.
        hasLightMaps = 1;
        in.Value(entry.idA);
        // Version 1 stores one id and one rectangle, version 2 adds rectB and version 3 adds idB.
        // What a version lacks is copied from the A side, so in version 2 both ids are equal while
        // the rectangles may differ.
        entry.idB = entry.idA;
        if (version >= 3)
            in.Value(entry.idB);
        ReadRect(in, entry.rectA);
        entry.rectB = entry.rectA;
        if (version >= 2)
            ReadRect(in, entry.rectB);
    }
    return in.ok;
}

STerrainLightMapEntry CLightMapManager::GetEntry(uint32_t set, uint32_t index) const
{
    if (set != 0 || index >= entries.size())
        return STerrainLightMapEntry();
    return entries[index];
}

}  // namespace PatchGround
