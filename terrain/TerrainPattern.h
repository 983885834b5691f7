// Patterns (kinds of ground: three tiling textures, their tiling and the
// physics material of the ground) and the terrain textures they name by
// index, with a fallback texture per role for whatever is missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBaseProgress;
class CBaseStreamIn;
class CDspStdTexture;
class CPskMaterial;

namespace PatchGround {

struct SPattern {
    int16_t colourTexture = -1;
    int16_t normalTexture = -1;
    int16_t maskTexture = -1;
    float angle = 0.0f;  // radians
    float scaleU = 1.0f;  // repeats per cell
    float scaleV = 1.0f;
    std::string materialName;
    // The engine index of the physics material, "ground" when the name is
    // unknown.
    uint32_t materialIndex = 0;
};

class CPatternManager {
public:
    CPatternManager() = default;
    virtual ~CPatternManager() = default;
    CPatternManager(const CPatternManager&) = delete;
    CPatternManager& operator=(const CPatternManager&) = delete;

    // Null for a negative 16-bit index or one not below the count.
    virtual const SPattern* GetPattern(int32_t index) const;

    // The pattern block; false when the stream cannot deliver it.
    bool Read(CBaseStreamIn& stream, CPskMaterial* groundMaterial);
    uint32_t GetCount() const { return uint32_t(patterns.size()); }

private:
    std::vector<SPattern> patterns;
};

// The texture roles: the pattern's texture index of that role.
enum class ETextureRole { Colour, Normal, Mask };

struct STerrainTexture {
    std::string name = "<unused>";
    CDspStdTexture* texture = nullptr;  // null for an absent entry
};

class CTextureManager {
public:
    CTextureManager(const std::string& colourName, const std::string& normalName, const std::string& maskName);
    virtual ~CTextureManager();
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // The texture block; false when the stream cannot deliver it.
    bool Read(CBaseStreamIn& stream, CBaseProgress& progress);

    // The entry's texture for an index within the table that has one, else
    // the role's fallback.
    CDspStdTexture* GetTexture(int32_t index, ETextureRole role) const;
    // The texture of the pattern's index of that role; a missing pattern
    // gives the fallback.
    CDspStdTexture* GetPatternTexture(const SPattern* pattern, ETextureRole role) const;
    CDspStdTexture* GetFallback(ETextureRole role) const;

    const std::vector<STerrainTexture>& GetEntries() const { return entries; }

private:
    std::vector<STerrainTexture> entries;
    CDspStdTexture* colourFallback = nullptr;
    CDspStdTexture* normalFallback = nullptr;
    CDspStdTexture* maskFallback = nullptr;
};

}  // namespace PatchGround
