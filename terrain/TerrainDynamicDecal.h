// Dynamic decals: marks the game puts on the ground during play (scorch
// marks, footprints). Their looks come from the level's template file; the
// live decals sit under small ids that are reused once freed. Every change
// of a decal makes the patches under it bake again.
#pragma once

#include "terrain/TerrainDecal.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class CBaseStreamIn;
class CDspStdTexture;

namespace PatchGround {

class CWorld;

struct SDynamicDecalTemplate {
    // 0 colour and normal, 1 direct light scale.
    uint32_t pass = 0;
    std::string name;
    // Borrowed from the library's texture cache.
    CDspStdTexture* colourTexture = nullptr;
    CDspStdTexture* normalTexture = nullptr;
    // Pixel rectangle in the colour texture.
    uint32_t spriteX = 0;
    uint32_t spriteY = 0;
    uint32_t spriteWidth = 0;
    uint32_t spriteHeight = 0;
    float worldWidth = 0.0f;
    float worldDepth = 0.0f;
    // Non-zero: the normal texture is used.
    uint8_t normalFlag = 0;
    uint16_t index = 0;
};

class CDynamicDecalTemplates {
public:
    // A record holds at least its pass, three string lengths, the sprite
    // rectangle, the world size and the normal flag.
    static constexpr uint32_t kRecordMin = 4 + 3 * 4 + 4 * 4 + 2 * 4 + 1;

    CDynamicDecalTemplates() = default;
    ~CDynamicDecalTemplates();
    CDynamicDecalTemplates(const CDynamicDecalTemplates&) = delete;
    CDynamicDecalTemplates& operator=(const CDynamicDecalTemplates&) = delete;

    // Appends the file's templates. A file that cannot be read whole adds
    // nothing and answers false.
    bool Read(CBaseStreamIn& stream);
    // The first template of exactly that name, or null.
    const SDynamicDecalTemplate* FindByName(const std::string& name) const;
    // Cached by name; a texture that fails to load stays cached.
    CDspStdTexture* GetTexture(const std::string& name);

    uint32_t GetCount() const { return uint32_t(templates.size()); }
    const SDynamicDecalTemplate* GetTemplate(uint32_t index) const
    {
        return index < templates.size() ? templates[index] : nullptr;
    }
    const std::map<std::string, CDspStdTexture*>& GetTextures() const { return textures; }

private:
    std::map<std::string, CDspStdTexture*> textures;
    std::vector<SDynamicDecalTemplate*> templates;
};

class CDynamicDecal : public CBaseDecal {
public:
    static constexpr uint8_t kBoxOutdated = 0x01;
    static constexpr uint8_t kChanged = 0x02;
    static constexpr uint8_t kCreationFlag = 0x04;

    CDynamicDecal(const SDynamicDecalTemplate* decalTemplate, uint32_t id, bool creationFlag);
    ~CDynamicDecal() override = default;

    // Sizes the box from the template when it is outdated.
    void RefreshBox();

    const SDynamicDecalTemplate* GetTemplate() const { return decalTemplate; }
    uint8_t flags = 0;
    uint32_t secondKey = 0;

private:
    const SDynamicDecalTemplate* decalTemplate;
};

struct SDynamicDecalPlacement {
    float x = 0.0f;
    float z = 0.0f;
    float angle = 0.0f;
    float scaleX = 1.0f;
    float scaleZ = 1.0f;
    float bottomY = -1000000.0f;
    float topY = 1000000.0f;
    float opacity = 1.0f;
    uint32_t drawOrder = 0;
    uint32_t secondKey = 0;
    float rampCentre = 0.0f;
    float rampWidth = 0.0f;
    bool creationFlag = false;
};

class CDynamicDecalList {
public:
    // Opacity changes up to this much are no change.
    static constexpr float kOpacityEpsilon = 1.1920929e-7f;

    CDynamicDecalList(CWorld* world, CDynamicDecalTemplates* templates) : world(world), templates(templates) {}
    ~CDynamicDecalList();
    CDynamicDecalList(const CDynamicDecalList&) = delete;
    CDynamicDecalList& operator=(const CDynamicDecalList&) = delete;

    // The new id (>= 1); 0, adding nothing, for an index that names no
    // template.
    uint32_t Add(uint32_t templateIndex, const SDynamicDecalPlacement& placement);
    void SetOpacity(uint32_t id, float opacity);
    void Remove(uint32_t id);
    // Patches under the changed decals are baked again.
    void RefreshChanged();
    // Every decal whose box meets the box, in slot order.
    void CollectOverlapping(const CMatBox& box, std::vector<CDynamicDecal*>& out) const;
    void Clear();

    CDynamicDecal* Find(uint32_t id) const;
    uint32_t GetSlotCount() const { return uint32_t(slots.size()); }
    using FreeIds = std::list<uint32_t, CBaseSmallObjStdAllocator<uint32_t>>;
    const FreeIds& GetFreeIds() const { return freeIds; }
    CDynamicDecalTemplates* GetTemplates() const { return templates; }

private:
    CWorld* world;
    CDynamicDecalTemplates* templates;
    std::vector<CDynamicDecal*> slots;
    FreeIds freeIds;
};

}  // namespace PatchGround
