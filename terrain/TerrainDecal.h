// Terrain decals: flat textured quads on the ground (tracks, cracks, burn
// marks) that the bake draws over the patterns. They come with the level,
// each for a set of level variants; the manager keeps those of the loaded
// variant in a box tree so that the bake finds the decals over a patch fast.
#pragma once

#include "base/BaseSmallObject.h"
#include "math/GeoTrie.h"
#include "math/MatVolume.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class CBaseStreamIn;
class CDspStdTexture;

namespace PatchGround {

class CWorld;
class CDecalManager;

// The common base of terrain decals and dynamic decals.
class CBaseDecal : public CBaseSmallObject<> {
public:
    CBaseDecal() = default;
    ~CBaseDecal() override = default;
    CBaseDecal(const CBaseDecal&) = delete;
    CBaseDecal& operator=(const CBaseDecal&) = delete;

    // The world box: the local quad of the size, scaled, turned about y by
    // the angle and moved to the position, between bottom and top y.
    void SetSize(float width, float depth);
    const CMatBox& GetWorldBox() const { return box; }

    uint32_t id = 0;
    float angle = 0.0f;  // radians about y
    float scaleX = 1.0f;
    float scaleZ = 1.0f;
    float positionX = 0.0f;
    float positionZ = 0.0f;
    float opacity = 1.0f;
    // The alpha ramp of the direct-light-scale pass.
    float rampCentre = 0.0f;
    float rampWidth = 0.0f;
    float bottomY = -1000000.0f;
    float topY = 1000000.0f;
    uint32_t drawOrder = 0;

protected:
    CMatBox box;
};

class CDecalTemplate : public CBaseSmallObject<> {
public:
    explicit CDecalTemplate(CDecalManager* manager) : manager(manager) {}
    ~CDecalTemplate() override = default;
    CDecalTemplate(const CDecalTemplate&) = delete;
    CDecalTemplate& operator=(const CDecalTemplate&) = delete;

    // 0: colour and normal; 1: direct light scale.
    uint32_t pass = 0;
    CDecalManager* manager;
    uint32_t textureId = 0;  // key of the manager's texture table
    float width = 0.0f;      // world units
    float depth = 0.0f;
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    // 1: the decal has a normal map too.
    uint8_t normalFlag = 0;
};

class CDecal : public CBaseDecal {
public:
    explicit CDecal(const CDecalTemplate* decalTemplate) : decalTemplate(decalTemplate) {}
    ~CDecal() override = default;

    const CDecalTemplate* GetTemplate() const { return decalTemplate; }

    // Bit i: the decal exists in level variant i.
    uint32_t variantMask = 0;

private:
    const CDecalTemplate* decalTemplate;
};

struct SDecalTextures {
    std::string colourName;
    std::string normalName;
    CDspStdTexture* colour = nullptr;
    CDspStdTexture* normal = nullptr;
};

class CDecalManager {
public:
    using Trie = CGeoTrie<CGeoTrieTypesDefault<CDecal>, CGeoTrieNode<CGeoTrieTypesDefault<CDecal>>>;

    static constexpr uint32_t kTrieSplitLimit = 6;

    explicit CDecalManager(CWorld* world) : world(world) {}
    virtual ~CDecalManager();
    CDecalManager(const CDecalManager&) = delete;
    CDecalManager& operator=(const CDecalManager&) = delete;

    // The decal block: decals whose variant mask shares no bit with the
    // given one are dropped, then the tree is built over the rest. False
    // when the stream cannot deliver the block.
    virtual bool Load(CBaseStreamIn& stream, uint32_t variantMask);
    // The decal record after its template id; its template is null when
    // the id names none. Null when the stream ran short.
    virtual CDecal* CreateDecal(CBaseStreamIn& stream);
    // The template record after its id; null when the stream ran short.
    virtual CDecalTemplate* CreateTemplate(CBaseStreamIn& stream);

    // Every decal whose box is not outside the box, once each, in address
    // order.
    void QueryBox(const CMatBox& box, std::vector<CDecal*>& out);

    const SDecalTextures* FindTextures(uint32_t textureId) const;
    const CDecalTemplate* FindTemplate(uint16_t id) const;
    const std::list<CDecal*>& GetDecals() const { return decals; }
    const Trie* GetTrie() const { return trie; }
    CWorld* GetWorld() const { return world; }

    uint32_t headerValue1 = 0;
    uint16_t headerValue2 = 0;

private:
    void Clear();
    void BuildTrie();

    CWorld* world;
    std::map<uint32_t, SDecalTextures> textures;
    std::map<uint16_t, CDecalTemplate*> templates;
    std::list<CDecal*> decals;
    Trie* trie = nullptr;
    std::vector<Trie::Node*> queryStack;
};

}  // namespace PatchGround
