/*
 * Parses the text that defines dynamic ground decals and tests whether the ground at a point suits
 * one of their looks. CDefinitions hands the text to a CReader, which fills the definition maps
 * directly and moves replaced objects to side lists. Item names are resolved while a template is
 * being read, so an item must stand before the templates that use it; terrain decals and physics
 * materials must likewise exist before the text is read. CItem::Fits later samples terrain cells
 * around a point and compares material counts with the shares read here.
 */
#include "game/GroundDecalDefinitions.h"

#include "base/BaseKeyword.h"
#include "base/BaseStream.h"
#include "base/UtlScriptParser.h"
#include "math/MatVolume.h"
#include "physics/PskMain.h"
#include "physics/PskMaterialNX.h"
#include "terrain/TerrainDynamicDecal.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainPattern.h"
#include "terrain/TerrainWorld.h"

#include <algorithm>
#include <cmath>

namespace Game::Ground::DynamicDecal {

namespace {

constexpr int32_t kEnd = BaseKeywordCode("end ");
constexpr int32_t kTemplate = BaseKeywordCode("temp");
constexpr int32_t kItem = BaseKeywordCode("item");
constexpr int32_t kLifetime = BaseKeywordCode("life");
constexpr int32_t kPersistent = BaseKeywordCode("pers");
constexpr int32_t kSortKeyBase = BaseKeywordCode("sort");
constexpr int32_t kDecal = BaseKeywordCode("deca");
constexpr int32_t kAnimatedDecal = BaseKeywordCode("adec");
constexpr int32_t kForbiddenMaterial = BaseKeywordCode("fmat");
constexpr int32_t kRequiredMaterial = BaseKeywordCode("rmat");
constexpr int32_t kXZScale = BaseKeywordCode("scal");
constexpr int32_t kProgressFadeLength = BaseKeywordCode("prfl");
constexpr int32_t kOpacity = BaseKeywordCode("opac");
constexpr int32_t kFadeDuration = BaseKeywordCode("fade");
constexpr int32_t kMaterialRadius = BaseKeywordCode("matr");
constexpr int32_t kLooping = BaseKeywordCode("loop");
constexpr int32_t kBlendDuration = BaseKeywordCode("blen");
constexpr int32_t kFrame = BaseKeywordCode("fram");

// The empty word (the end of the text, or no identifier here) ends the file
// or the open block.
const SBaseKeyword kTopKeys[] = {{"Template", kTemplate}, {"Item", kItem}, {"", kEnd}, {"end", -1}};
// The closing row with -1 marks the end of the table, since the parser gets a bare pointer without
// a length. A word found in no row also gives -1, which falls to the default case, so the read
// loop drops it and goes on.
const SBaseKeyword kTemplateKeys[] = {{"Item", kItem},
                                      {"Lifetime", kLifetime},
                                      {"Persistent", kPersistent},
                                      {"SortKeyBase", kSortKeyBase},
                                      {"End", kEnd},
                                      {"", kEnd},
                                      {"end", -1}};
const SBaseKeyword kItemKeys[] = {{"Decal", kDecal},
                                  {"AnimatedDecal", kAnimatedDecal},
                                  {"ForbiddenMaterial", kForbiddenMaterial},
                                  {"RequiredMaterial", kRequiredMaterial},
                                  {"XZScale", kXZScale},
                                  {"ProgressFadeLength", kProgressFadeLength},
                                  {"Opacity", kOpacity},
                                  {"FadeDuration", kFadeDuration},
                                  {"MaterialRadius", kMaterialRadius},
                                  {"End", kEnd},
                                  {"", kEnd},
                                  {"end", -1}};
const SBaseKeyword kAnimationKeys[] = {{"Looping", kLooping},
                                       {"BlendDuration", kBlendDuration},
                                       {"Frame", kFrame},
                                       {"End", kEnd},
                                       {"", kEnd},
                                       {"end", -1}};

// The value of the float, truncated toward zero, held within the range of
// a patch's cells (a cell count is 8-bit) so that any float converts.
int32_t TruncatedCell(float value)
{
    // The negated comparisons also catch NaN, which returns -1024 here and never reaches the cast,
    // where an unrepresentable value would be undefined. For example 3.7 gives 3, -0.5 gives 0 and
    // 5000 gives 1024.
    if (!(value > -1024.0f))
        return -1024;
    if (!(value < 1024.0f))
        return 1024;
    return int32_t(value);
}

// Walks the text from front to back with one parser shared by the nested blocks, so each Read
// method continues where its caller stopped. The maps and replaced lists are references to members
// of the CDefinitions that runs the reader, which must therefore outlive it.
class CReader {
public:
    CReader(const std::string& text, const PatchGround::CDynamicDecalTemplates* terrainTemplates,
            std::map<std::string, CTemplate*>& templates, std::map<std::string, CItem*>& items,
            std::vector<CTemplate*>& replacedTemplates, std::vector<CItem*>& replacedItems)
        : parser(text),
          terrainTemplates(terrainTemplates),
          templates(templates),
          items(items),
          replacedTemplates(replacedTemplates),
          replacedItems(replacedItems)
    {
    }

    void Run()
    {
        for (;;) {
            const int32_t code = parser.ReadKeyword(kTopKeys, word);
            if (code == kEnd)
                return;
            if (code == kTemplate) {
                std::string name;
                parser.CBaseStringParser::ReadIdentifier(name);
                ReadTemplate(name);
            } else if (code == kItem) {
                std::string name;
                parser.CBaseStringParser::ReadIdentifier(name);
                ReadItem(name);
            }
        }
    }

private:
    const PatchGround::SDynamicDecalTemplate* FindDecal(const std::string& name) const
    {
        return terrainTemplates != nullptr ? terrainTemplates->FindByName(name) : nullptr;
    }

    template <class T>
    static void Store(std::map<std::string, T*>& map, std::vector<T*>& replaced, T* value)
    {
        // The subscript inserts a null pointer for a new name, so a non-null slot means an earlier
        // definition. That object is set aside, not deleted: after Item A, a Template naming A and
        // a second Item A, the template keeps the first A while FindItem returns the second.
        T*& slot = map[value->name];
        if (slot != nullptr)
            replaced.push_back(slot);
        slot = value;
    }

    // Builds the template on the side; Store files it once the block closes, and from then on
    // CDefinitions owns it.
    void ReadTemplate(const std::string& name)
    {
        auto* decalTemplate = new CTemplate();
        decalTemplate->name = name;
        for (;;) {
            const int32_t code = parser.ReadKeyword(kTemplateKeys, word);
            if (code == kEnd)
                break;
            switch (code) {
            case kItem: {
                std::string itemName;
                parser.ReadIdentifier(itemName);
                // The pointer taken is the definition current at this moment. An unknown name is
                // dropped without ending the block, and a name listed twice is added twice.
                const auto found = items.find(itemName);
                if (found != items.end())
                    decalTemplate->items.push_back(found->second);
                break;
            }
            case kLifetime:
                parser.ReadFloat(decalTemplate->lifetimeMinimum);
                parser.ReadFloat(decalTemplate->lifetimeMaximum);
                break;
            case kPersistent: {
                int32_t value = 0;
                parser.ReadInt(value);
                decalTemplate->persistent = value != 0;
                break;
            }
            case kSortKeyBase:
                parser.ReadInt(decalTemplate->sortKeyBase);
                break;
            default:
                break;
            }
        }
        Store(templates, replacedTemplates, decalTemplate);
    }

    // Both arguments are read before the lookup, so the parser stands behind them even when the
    // material is dropped. A dropped material, as when no physics instance exists yet, has no
    // effect in Fits: it neither forbids ground nor demands any.
    void ReadMaterial(std::vector<SMaterialShare>& list)
    {
        SMaterialShare entry;
        parser.ReadIdentifier(entry.materialName);
        parser.ReadFloat(entry.share);
        CPskMain* physics = CPskMain::GetInstance();
        CPskMaterial* material = physics != nullptr ? physics->FindMaterial(entry.materialName) : nullptr;
        if (material == nullptr)
            return;
        // The terrain's patterns carry the same engine index.
        entry.materialIndex = static_cast<CPskMaterialNX*>(material)->GetEngineIndex();
        list.push_back(std::move(entry));
    }

    void ReadItem(const std::string& name)
    {
        auto* item = new CItem();
        item->name = name;
        for (;;) {
            const int32_t code = parser.ReadKeyword(kItemKeys, word);
            if (code == kEnd)
                break;
            switch (code) {
            case kDecal: {
                std::string decalName;
                parser.ReadIdentifier(decalName);
                if (const auto* decal = FindDecal(decalName)) {
                    SAnimation animation;
                    // A still decal is stored as an animation of one frame, so both kinds share
                    // one list. NextFrame(0) finds no frame 1 and returns 0 because looping is
                    // set.
                    animation.frames.push_back({decal, kEndlessFrame});
                    animation.looping = true;
                    item->animations.push_back(std::move(animation));
                }
                break;
            }
            case kAnimatedDecal: {
                SAnimation animation = ReadAnimation();
                // A block without a frame would leave a decal nothing to lay.
                if (!animation.frames.empty())
                    item->animations.push_back(std::move(animation));
                break;
            }
            case kForbiddenMaterial:
                ReadMaterial(item->forbiddenMaterials);
                break;
            case kRequiredMaterial:
                ReadMaterial(item->requiredMaterials);
                break;
            case kXZScale:
                parser.ReadFloat(item->scaleX);
                parser.ReadFloat(item->scaleZ);
                break;
            case kProgressFadeLength:
                parser.ReadFloat(item->progressFadeLength);
                break;
            case kOpacity:
                parser.ReadFloat(item->opacity);
                break;
            case kFadeDuration:
                parser.ReadFloat(item->fadeInDuration);
                parser.ReadFloat(item->fadeOutDuration);
                break;
            case kMaterialRadius:
                parser.ReadFloat(item->materialRadius);
                break;
            default:
                break;
            }
        }
        item->forbiddenCounts.assign(item->forbiddenMaterials.size(), 0);
        item->requiredCounts.assign(item->requiredMaterials.size(), 0);
        Store(items, replacedItems, item);
    }

    SAnimation ReadAnimation()
    {
        SAnimation animation;
        for (;;) {
            const int32_t code = parser.ReadKeyword(kAnimationKeys, word);
            if (code == kEnd)
                break;
            switch (code) {
            case kLooping: {
                int32_t value = 0;
                parser.ReadInt(value);
                animation.looping = value != 0;
                break;
            }
            case kBlendDuration:
                parser.ReadFloat(animation.fadeInNext);
                parser.ReadFloat(animation.fadeOutCurrent);
                break;
            case kFrame: {
                float duration = 0.0f;
                std::string decalName;
                // The name is read only after a duration was. A frame with an unknown decal is
                // left out together with its duration.
                const bool read = parser.ReadFloat(duration) && parser.ReadIdentifier(decalName);
                const auto* decal = read ? FindDecal(decalName) : nullptr;
                if (decal != nullptr)
                    animation.frames.push_back({decal, duration});
                break;
            }
            default:
                break;
            }
        }
        return animation;
    }

    CUtlScriptParser parser;
    std::string word;
    const PatchGround::CDynamicDecalTemplates* terrainTemplates;
    std::map<std::string, CTemplate*>& templates;
    std::map<std::string, CItem*>& items;
    std::vector<CTemplate*>& replacedTemplates;
    std::vector<CItem*>& replacedItems;
};

}  // namespace

// The world supplies the patches around the point, a grid walk over each patch counts nearby cells
// by material, and the ratios to the total decide at the end. The counters live in the item, so
// two tests of the same item must not overlap.
bool CItem::Fits(const PatchGround::CWorld* world, float x, float z, float minimumY, float maximumY)
{
    if (animations.empty())
        return false;
    forbiddenCounts.assign(forbiddenMaterials.size(), 0);
    requiredCounts.assign(requiredMaterials.size(), 0);
    patches.clear();
    uint32_t total = 0;
    if (world == nullptr)
        return true;

    const float r = materialRadius;
    const CMatBox query(CMatVector3(x - r, minimumY, z - r), CMatVector3(x + r, maximumY, z + r));
    // Height selects patches only in this query; the steps below work in the XZ plane.
    world->CollectPatchesInBox(query, patches);
    const float c = world->GetCellSize();
    // A world without a cell size has no cells to sample.
    if (!(c > 0.0f))
        return true;
    // Reaching at least one cell to each side keeps the cell under the point from being missed.
    // With cell size 1, radius 0.4 and the point at 1.1, steps from 0.7 would go to 1.7, past the
    // end at 1.5, and skip cell 1; steps from 0.1 land on 1.1.
    const float s = std::max(r, c);
    const CMatSphere sphere(CMatVector3(x, 0.0f, z), r);
    const PatchGround::CPatternManager* patterns = world->GetPatternManager();

    for (const PatchGround::CPatch* patch : patches) {
        // With box and sphere both flattened to height 0, the check asks whether the circle
        // touches the patch's rectangle. It drops patches that meet only the corners of the square
        // query.
        CMatBox flat = patch->GetBox();
        flat.minimum.y = 0.0f;
        flat.maximum.y = 0.0f;
        if (MatClassifySphereAgainstBox(sphere, flat) == MatOutside)
            continue;

        // Each layer slot counts for at most one entry: the last forbidden
        // one of its material, overridden by the last required one.
        struct SSlotEntry {
            std::vector<uint32_t>* counts = nullptr;
            size_t index = 0;
        } slotEntries[4];
        for (uint32_t k = 0; k < 4; ++k) {
            const PatchGround::SPattern* pattern =
                patterns != nullptr ? patterns->GetPattern(patch->GetPatternIndex(k)) : nullptr;
            if (pattern == nullptr)
                continue;
            const int32_t material = int32_t(pattern->materialIndex);
            for (size_t u = 0; u < forbiddenMaterials.size(); ++u)
                if (forbiddenMaterials[u].materialIndex == material)
                    slotEntries[k] = {&forbiddenCounts, u};
            for (size_t u = 0; u < requiredMaterials.size(); ++u)
                if (requiredMaterials[u].materialIndex == material)
                    slotEntries[k] = {&requiredCounts, u};
        }

        const float dx = x - patch->GetOrigin().x;
        const float dz = z - patch->GetOrigin().z;
        const int32_t cx = TruncatedCell(dx / c);
        const int32_t cz = TruncatedCell(dz / c);
        const int32_t countX = patch->GetWidth();
        const int32_t countZ = patch->GetHeightCells();
        const std::vector<uint8_t>& cellSlots = patch->GetCellSlots();

        // The first column whose cell may lie in the patch: a walk from far
        // before it would take as many steps as the radius has cells.
        float px = dx - s;
        // Adds a whole number of cells, so the samples keep their offset within a cell. With cell
        // size 1 and px at -5000.5, floor(4998.5) adds 4998 and the walk starts at -2.5.
        if (px < -4096.0f * c)
            px += std::floor((-2.0f * c - px) / c) * c;
        for (; px <= dx + s; px += c) {
            const float qx = px / c;
            if (qx >= float(countX))
                break;
            if (qx <= -1.0f) {
                // At large magnitudes a float absorbs the step: -1e9 plus 1 is still -1e9. Without
                // this exit the loop would never advance.
                if (px + c == px)
                    break;
                continue;
            }
            const int32_t ix = int32_t(qx);
            float pz = dz - s;
            if (pz < -4096.0f * c)
                pz += std::floor((-2.0f * c - pz) / c) * c;
            for (; pz <= dz + s; pz += c) {
                const float qz = pz / c;
                if (qz >= float(countZ))
                    break;
                if (qz <= -1.0f) {
                    if (pz + c == pz)
                        break;
                    continue;
                }
                const int32_t iz = int32_t(qz);
                const float ox = dx - (float(ix) + 0.5f) * c;
                const float oz = dz - (float(iz) + 0.5f) * c;
                // A cell counts when its centre lies within the radius; the cell under the point
                // counts in any case, so a radius of 0 still samples it. With cell size 2, radius
                // 3 and the point at (5, 5), centres at 3, 5 and 7 on both axes qualify, as the
                // corners give 4 + 4 = 8, within 9.
                if (!((ix == cx && iz == cz) || ox * ox + oz * oz <= r * r))
                    continue;
                // Counted before the layer lookup, so cells of unlisted materials also weigh in
                // the share.
                ++total;
                // The row with the highest z is stored first. In a patch of 16 by 16 cells, column
                // 3 of row 0 is at 15 * 16 + 3 = 243.
                const size_t cell = size_t(countZ - 1 - iz) * size_t(countX) + size_t(ix);
                if (cell >= cellSlots.size())
                    continue;
                const SSlotEntry& entry = slotEntries[cellSlots[cell] & 3];
                if (entry.counts != nullptr)
                    ++(*entry.counts)[entry.index];
            }
        }
    }

    if (total == 0)
        return true;
    // Equality counts against a forbidden material and in favour of a required one. With a share
    // of 0.25 and 8 cells counted, 2 forbidden cells reject the ground, while 2 required cells are
    // enough. A forbidden share of 0 rejects any ground that was sampled.
    for (size_t u = 0; u < forbiddenMaterials.size(); ++u)
        if (float(forbiddenCounts[u]) / float(total) >= forbiddenMaterials[u].share)
            return false;
    for (size_t u = 0; u < requiredMaterials.size(); ++u)
        if (float(requiredCounts[u]) / float(total) < requiredMaterials[u].share)
            return false;
    return true;
}

// The templates are not owned. Animation frames point to them, so they have to live as long as the
// definitions are used.
CDefinitions::CDefinitions(const PatchGround::CDynamicDecalTemplates* terrainTemplates)
    : terrainTemplates(terrainTemplates)
{
}

// An object is in a map or in a replaced list, not in both, so each is deleted once. Templates do
// not own their items, so the order of the loops does not matter.
CDefinitions::~CDefinitions()
{
    for (auto& [name, decalTemplate] : templates)
        delete decalTemplate;
    for (CTemplate* decalTemplate : replacedTemplates)
        delete decalTemplate;
    for (auto& [name, item] : items)
        delete item;
    for (CItem* item : replacedItems)
        delete item;
}

void CDefinitions::Read(CBaseStreamIn& stream, uint32_t length)
{
    // A length beyond the stream's end is cut to what is left: 1000 asked with 600 available reads
    // 600.
    const uint64_t available = stream.Available();
    std::string text(size_t(std::min<uint64_t>(length, available)), '\0');
    if (!text.empty())
        stream.Read(text.data(), uint32_t(text.size()));
    ReadText(text);
}

// Each call adds to what earlier calls defined, so a template may name items from an earlier text.
void CDefinitions::ReadText(const std::string& text)
{
    const size_t zero = text.find('\0');
    CReader reader(zero == std::string::npos ? text : text.substr(0, zero), terrainTemplates, templates, items,
                   replacedTemplates, replacedItems);
    reader.Run();
}

// The pointer stays valid until the CDefinitions is destroyed, even if a later text redefines the
// name, since replaced objects are kept.
const CTemplate* CDefinitions::FindTemplate(const std::string& name) const
{
    const auto found = templates.find(name);
    return found != templates.end() ? found->second : nullptr;
}

const CItem* CDefinitions::FindItem(const std::string& name) const
{
    const auto found = items.find(name);
    return found != items.end() ? found->second : nullptr;
}

std::vector<const SBaseKeyword*> CDefinitions::KeywordTables()
{
    return {kTopKeys, kTemplateKeys, kItemKeys, kAnimationKeys};
}

}  // namespace Game::Ground::DynamicDecal
