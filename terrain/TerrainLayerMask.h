// Where a patch's blending and lighting come from: the layer masks (textures
// and the entries that give a patch its texture and rectangle) and the
// terrain light-map entries (two light maps of the level's light scene by id,
// with the rectangle of each that covers the patch).
#pragma once

#include <cstdint>
#include <vector>

class CBaseProgress;
class CBaseStreamIn;
class CDspStdTexture;

namespace PatchGround {

// Scale u, scale v, offset u, offset v.
struct SMaskRect {
    float scaleU = 1.0f;
    float scaleV = 1.0f;
    float offsetU = 0.0f;
    float offsetV = 0.0f;
};

struct SLayerMaskEntry {
    // Kept as read; the terrain has no use for them.
    uint16_t value1 = 0;
    uint16_t value2 = 0;
    uint16_t textureIndex = 0;
    SMaskRect rect;
};

class CLayerMaskManager {
public:
    CLayerMaskManager() = default;
    virtual ~CLayerMaskManager();
    CLayerMaskManager(const CLayerMaskManager&) = delete;
    CLayerMaskManager& operator=(const CLayerMaskManager&) = delete;

    // The layer-mask block; false when the stream cannot deliver it.
    bool Read(CBaseStreamIn& stream, CBaseProgress& progress);

    // The entry's texture and rectangle. An entry or texture index past its
    // table gives the fallback over the whole texture (1, 1, 0, 0).
    CDspStdTexture* GetMask(uint32_t entryIndex, CDspStdTexture* fallback, SMaskRect& rect) const;

    const std::vector<CDspStdTexture*>& GetTextures() const { return textures; }
    const std::vector<SLayerMaskEntry>& GetEntries() const { return entries; }

private:
    std::vector<CDspStdTexture*> textures;
    std::vector<SLayerMaskEntry> entries;
};

struct STerrainLightMapEntry {
    SMaskRect rectA;
    SMaskRect rectB;
    int32_t idA = -1;  // -1: no light map
    int32_t idB = -1;
};

class CLightMapManager {
public:
    CLightMapManager() = default;
    virtual ~CLightMapManager() = default;
    CLightMapManager(const CLightMapManager&) = delete;
    CLightMapManager& operator=(const CLightMapManager&) = delete;

    // The terrain light-map block of any version: only its first set is
    // kept, the others are read past.
    bool Read(CBaseStreamIn& stream, CBaseProgress& progress);

    // Ids -1 and the default rectangles for a set other than 0 or an index
    // not below the entry count.
    STerrainLightMapEntry GetEntry(uint32_t set, uint32_t index) const;
    bool HasLightMaps() const { return hasLightMaps != 0; }
    uint32_t GetEntryCount() const { return uint32_t(entries.size()); }

private:
    bool ReadSet(CBaseStreamIn& stream, uint8_t version, std::vector<STerrainLightMapEntry>& set);

    std::vector<STerrainLightMapEntry> entries;
    uint8_t hasLightMaps = 0;
};

}  // namespace PatchGround
