/*
 * Reads a level's ground decals from a stream and answers which of them meet a given box. Load
 * fills the textures, templates and decals in that order, then builds the trie over the decals
 * that remain, and QueryBox walks that trie. The manager owns all of these objects, while decals
 * point at templates and the trie points at decals, so Clear takes everything down together.
 * SetSize also gives the dynamic decals their world box.
 */
#include "terrain/TerrainDecal.h"

#include "base/BaseLog.h"
#include "display/DspTexture.h"
#include "terrain/TerrainRead.h"

#include <cmath>
#include <set>

namespace PatchGround {

namespace {

// The id and the two string lengths; the characters of the names come on top.
constexpr uint32_t kTextureRecordMin = 4 + 4 + 4;
constexpr uint32_t kTemplateRecordBytes = 2 + 1 + 4 + 2 * 4 + 4 * 4 + 1;
// 54 bytes: the 16-bit template id and the thirteen 4-byte fields that CreateDecal reads after it.
// A field added there has to be added here too.
constexpr uint32_t kDecalRecordBytes = 2 + 4 + 4 + 4 + 2 * 4 + 2 * 4 + 4 + 2 * 4 + 2 * 4 + 4;
constexpr uint32_t kTextureFormat = 26;

}  // namespace

// Uses the scales, angle, position and y limits as they are now, so set those first and call this
// again after changing one. A width of 4 with scaleX 2 gives halfX = 4, a local box from -4 to 4
// in x before the turn.
void CBaseDecal::SetSize(float width, float depth)
{
    const float halfX = width * 0.5f * scaleX;
    const float halfZ = depth * 0.5f * scaleZ;
    const CMatBox local(CMatVector3(-halfX, bottomY, -halfZ), CMatVector3(halfX, topY, halfZ));
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Row vectors: the x axis turns towards -z for a positive angle.
    const CMatMatrix43 place(CMatVector3(c, 0.0f, -s), CMatVector3(0.0f, 1.0f, 0.0f), CMatVector3(s, 0.0f, c),
                             CMatVector3(positionX, 0.0f, positionZ));
    // The turn leaves y alone and the move adds 0 to it, so bottomY and topY are world heights.
    local.Transform(box, place);
}

CDecalManager::~CDecalManager()
{
    Clear();
}

void CDecalManager::Clear()
{
    delete trie;
    trie = nullptr;
    for (auto& [id, entry] : textures) {
        delete entry.colour;
        delete entry.normal;
    }
    textures.clear();
    for (auto& [id, decalTemplate] : templates)
        delete decalTemplate;
    templates.clear();
    for (CDecal* decal : decals)
        delete decal;
    decals.clear();
}

bool CDecalManager::Load(CBaseStreamIn& stream, uint32_t variantMask)
{
    Clear();
    CSectionReader in(stream);
    in.Value(headerValue1).Value(headerValue2);

    uint16_t textureCount = 0;
    in.Count(textureCount, kTextureRecordMin);
    for (uint32_t i = 0; i < textureCount && in.ok; ++i) {
        uint32_t id = 0;
        SDecalTextures entry;
        in.Value(id).String(entry.colourName).String(entry.normalName);
        if (!in.ok)
            break;
        entry.colour = new CDspStdTexture(entry.colourName, 0, 0, kTextureFormat);
        entry.normal = new CDspStdTexture(entry.normalName, 0, 0, kTextureFormat);
        auto [at, inserted] = textures.try_emplace(id, entry);
        // On a repeated id the later record wins; the earlier textures are freed before their
        // pointers are overwritten.
        if (!inserted) {
            delete at->second.colour;
            delete at->second.normal;
            at->second = entry;
        }
    }

    uint16_t templateCount = 0;
    in.Count(templateCount, kTemplateRecordBytes);
    for (uint32_t i = 0; i < templateCount && in.ok; ++i) {
        uint16_t id = 0;
        in.Value(id);
        CDecalTemplate* decalTemplate = in.ok ? CreateTemplate(stream) : nullptr;
        // CreateTemplate reads through a reader of its own, so its failure has to be carried over
        // to this one for the load to end as failed.
        if (decalTemplate == nullptr) {
            in.ok = false;
            break;
        }
        CDecalTemplate*& slot = templates[id];
        // Replacing a template here leaves no decal pointing at the old one, because decals are
        // read only after this loop.
        delete slot;
        slot = decalTemplate;
    }

    uint16_t decalCount = 0;
    in.Count(decalCount, kDecalRecordBytes);
    uint32_t orphans = 0;
    uint32_t firstOrphanId = 0;
    for (uint32_t i = 0; i < decalCount && in.ok; ++i) {
        CDecal* decal = CreateDecal(stream);
        if (decal == nullptr) {
            in.ok = false;
            break;
        }
        // The record has been read to its end by now, so the decal can be dropped and the next one
        // still starts at the right place.
        if (decal->GetTemplate() == nullptr) {
            if (orphans++ == 0)
                firstOrphanId = decal->id;
            delete decal;
            continue;
        }
        decal->SetSize(decal->GetTemplate()->width, decal->GetTemplate()->depth);
        // With a given mask of 4, a decal of mask 5 stays (4 & 5 = 4) and one of mask 2 goes (4 &
        // 2 = 0). A decal of mask 0 is dropped whatever mask is given.
        if ((variantMask & decal->variantMask) == 0)
            delete decal;
        else
            decals.push_back(decal);
    }
    if (orphans != 0)
        BaseLog("terrain: " + std::to_string(orphans) + " decal(s) dropped whose template is not in the table, "
                "first decal id " + std::to_string(firstOrphanId));
    // Also frees what was read before the failure, so no half-filled tables remain.
    if (!in.ok) {
        Clear();
        return false;
    }
    BuildTrie();
    return true;
}

CDecalTemplate* CDecalManager::CreateTemplate(CBaseStreamIn& stream)
{
    CSectionReader in(stream);
    uint8_t pass = 0;
    auto* decalTemplate = new CDecalTemplate(this);
    in.Value(pass).Value(decalTemplate->textureId).Value(decalTemplate->width).Value(decalTemplate->depth);
    in.Value(decalTemplate->u0).Value(decalTemplate->v0).Value(decalTemplate->u1).Value(decalTemplate->v1);
    in.Value(decalTemplate->normalFlag);
    // The stream holds the pass as one byte, the template as 32 bits, hence the detour through a
    // local.
    decalTemplate->pass = pass;
    if (!in.ok) {
        delete decalTemplate;
        return nullptr;
    }
    return decalTemplate;
}

CDecal* CDecalManager::CreateDecal(CBaseStreamIn& stream)
{
    CSectionReader in(stream);
    uint16_t templateId = 0;
    in.Value(templateId);
    if (!in.ok)
        return nullptr;
    auto* decal = new CDecal(FindTemplate(templateId));
    in.Value(decal->variantMask).Value(decal->id).Value(decal->angle).Value(decal->scaleX).Value(decal->scaleZ);
    in.Value(decal->positionX).Value(decal->positionZ).Value(decal->opacity).Value(decal->bottomY);
    in.Value(decal->topY).Value(decal->rampCentre).Value(decal->rampWidth).Value(decal->drawOrder);
    if (!in.ok) {
        delete decal;
        return nullptr;
    }
    return decal;
}

void CDecalManager::BuildTrie()
{
    delete trie;
    trie = new Trie();
    SGeoTrieParams params;
    params.splitLimit = kTrieSplitLimit;
    params.minChildSize = CMatVector3(100.0f, 0.0f, 100.0f);
    trie->Build(params, std::vector<CDecal*>(decals.begin(), decals.end()));
}

void CDecalManager::QueryBox(const CMatBox& box, std::vector<CDecal*>& out)
{
    // Should a decal turn up in several nodes, the set still reports it once.
    std::set<CDecal*> found;
    if (trie == nullptr || trie->GetRoot() == nullptr) {
        for (CDecal* decal : decals)
            if (decal->GetWorldBox().ClassifyBox(box) != MatOutside)
                found.insert(decal);
    } else {
        // The stack is a member so that its storage is reused from query to query; two queries
        // must therefore not run on one manager at the same time.
        queryStack.clear();
        queryStack.push_back(trie->GetRoot());
        while (!queryStack.empty()) {
            Trie::Node* node = queryStack.back();
            queryStack.pop_back();
            // Drops the whole subtree, which relies on a node's box enclosing those of its
            // children.
            if (node->box.ClassifyBox(box) == MatOutside)
                continue;
            for (CDecal* decal : node->items)
                if (decal->GetWorldBox().ClassifyBox(box) != MatOutside)
                    found.insert(decal);
            for (Trie::Node* child : node->children)
                queryStack.push_back(child);
        }
    }
    out.insert(out.end(), found.begin(), found.end());
}

const SDecalTextures* CDecalManager::FindTextures(uint32_t textureId) const
{
    const auto at = textures.find(textureId);
    // Points into the table itself, so the result must not be kept across another Load.
    return at != textures.end() ? &at->second : nullptr;
}

const CDecalTemplate* CDecalManager::FindTemplate(uint16_t id) const
{
    const auto at = templates.find(id);
    return at != templates.end() ? at->second : nullptr;
}

}  // namespace PatchGround
