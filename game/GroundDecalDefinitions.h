// Dynamic-decal definitions: what a mark laid on the ground during play looks
// like (its items, each a set of animations of terrain decal templates), how
// long it stays and on which ground each look may appear. Read once at
// start-up from the dynamic-decal text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CBaseStreamIn;
struct SBaseKeyword;

namespace PatchGround {
class CDynamicDecalTemplates;
class CPatch;
class CWorld;
struct SDynamicDecalTemplate;
}  // namespace PatchGround

namespace Game::Ground::DynamicDecal {

// The duration of the one frame of a "Decal" line: never reached.
constexpr float kEndlessFrame = 3.4028235e38f;

struct SMaterialShare {
    std::string materialName;
    int32_t materialIndex = 0;  // the physics material's engine index
    float share = 0.0f;         // a fraction of the sampled ground cells
};

struct SAnimation {
    struct SFrame {
        const PatchGround::SDynamicDecalTemplate* decal = nullptr;
        float duration = 0.0f;  // seconds
    };

    std::vector<SFrame> frames;
    float fadeInNext = 0.0f;      // fade-in time of the next frame
    float fadeOutCurrent = 0.0f;  // fade-out time of the current frame
    bool looping = false;

    // The frame after frame k: k + 1, or 0 at the end of a looping
    // animation, else k.
    uint32_t NextFrame(uint32_t k) const
    {
        if (size_t(k) + 1 < frames.size())
            return k + 1;
        return looping ? 0 : k;
    }
};

// One look of a decal.
class CItem {
public:
    CItem() = default;
    CItem(const CItem&) = delete;
    CItem& operator=(const CItem&) = delete;

    // Whether the ground within the material radius of (x, z) suits the item:
    // no forbidden material covers its share of the sampled cells or more,
    // and every required one covers at least its share. Ground where no cell
    // is sampled suits any item; an item without animations suits none
    // (there would be nothing to lay).
    bool Fits(const PatchGround::CWorld* world, float x, float z, float minimumY, float maximumY);

    float fadeInDuration = 0.0f;
    float fadeOutDuration = 0.0f;
    float opacity = 0.0f;
    float progressFadeLength = 0.0f;
    float materialRadius = 0.0f;
    float scaleX = 0.0f;
    float scaleZ = 0.0f;
    std::vector<SAnimation> animations;
    std::vector<SMaterialShare> forbiddenMaterials;
    std::vector<SMaterialShare> requiredMaterials;
    std::string name;

    // Working storage of the ground test, kept between tests.
    std::vector<uint32_t> forbiddenCounts;
    std::vector<uint32_t> requiredCounts;
    std::vector<PatchGround::CPatch*> patches;
};

// What a request names.
class CTemplate {
public:
    CTemplate() = default;
    CTemplate(const CTemplate&) = delete;
    CTemplate& operator=(const CTemplate&) = delete;

    bool persistent = false;  // handed to every terrain instance
    int32_t sortKeyBase = 0;  // added to the request's sort key
    float lifetimeMinimum = 0.0f;
    float lifetimeMaximum = 0.0f;  // below 0: the decal never expires by age
    std::vector<CItem*> items;     // not owned, in file order
    std::string name;
};

class CDefinitions {
public:
    // Decal names are looked up in the terrain's templates; without them no
    // "Decal" or "Frame" line adds anything.
    explicit CDefinitions(const PatchGround::CDynamicDecalTemplates* terrainTemplates);
    ~CDefinitions();
    CDefinitions(const CDefinitions&) = delete;
    CDefinitions& operator=(const CDefinitions&) = delete;

    // Reads length bytes of the stream (no more than it still holds) as the
    // dynamic-decal text, which ends at its first zero byte.
    void Read(CBaseStreamIn& stream, uint32_t length);
    // The same over a text in memory.
    void ReadText(const std::string& text);

    // Null for a name that is not defined.
    const CTemplate* FindTemplate(const std::string& name) const;
    const CItem* FindItem(const std::string& name) const;

    const std::map<std::string, CTemplate*>& GetTemplates() const { return templates; }
    const std::map<std::string, CItem*>& GetItems() const { return items; }

    // The keyword tables of the text (top level, template, item, animation).
    static std::vector<const SBaseKeyword*> KeywordTables();

private:
    const PatchGround::CDynamicDecalTemplates* terrainTemplates;
    std::map<std::string, CTemplate*> templates;
    std::map<std::string, CItem*> items;
    // Blocks replaced by a later block of their name: templates read before
    // the replacement still point to the earlier item.
    std::vector<CTemplate*> replacedTemplates;
    std::vector<CItem*> replacedItems;
};

}  // namespace Game::Ground::DynamicDecal
