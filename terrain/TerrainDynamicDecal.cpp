/*
 * Keeps the templates of the dynamic decals and the list of live decals made from them. Add looks
 * up a template, places a decal in a slot and sizes its box; Add and SetOpacity only mark the
 * decal as changed, and RefreshChanged later passes the boxes of marked decals to the world.
 * Remove tells the world at once, since the decal is gone afterwards. Decals point at templates
 * and templates at cached textures, so the template library has to outlive the decals in use.
 */
#include "terrain/TerrainDynamicDecal.h"

#include "display/DspTexture.h"
#include "terrain/TerrainRead.h"
#include "terrain/TerrainWorld.h"

#include <cmath>

namespace PatchGround {

namespace {

constexpr uint32_t kTextureFormat = 26;

}  // namespace

CDynamicDecalTemplates::~CDynamicDecalTemplates()
{
    // Templates only borrow their textures, and several may share one, so the textures are freed
    // once each through the cache below.
    for (SDynamicDecalTemplate* decalTemplate : templates)
        delete decalTemplate;
    for (auto& [name, texture] : textures)
        delete texture;
}

bool CDynamicDecalTemplates::Read(CBaseStreamIn& stream)
{
    CSectionReader in(stream);
    uint32_t count = 0;
    in.Count(count, kRecordMin);
    struct SNames {
        std::string colour;
        std::string normal;
    };
    // Everything is read into these locals first and the library is touched only once the whole
    // file is in, so a failure part way needs no undoing.
    std::vector<SDynamicDecalTemplate> read;
    std::vector<SNames> names;
    if (in.ok) {
        read.resize(count);
        names.resize(count);
    }
    for (uint32_t i = 0; i < count && in.ok; ++i) {
        SDynamicDecalTemplate& t = read[i];
        in.Value(t.pass).String(t.name).String(names[i].colour).String(names[i].normal);
        in.Value(t.spriteX).Value(t.spriteY).Value(t.spriteWidth).Value(t.spriteHeight);
        in.Value(t.worldWidth).Value(t.worldDepth).Value(t.normalFlag);
    }
    // Indices are 16 bits wide: a library that would outgrow them takes
    // nothing more.
    if (!in.ok || templates.size() + count > 0x10000u)
        return false;
    templates.reserve(templates.size() + count);
    // The limit above lets in 65536 templates, whose last index is 65535: with 65530 held, a file
    // of 6 is taken and one of 7 is refused.
    for (uint32_t i = 0; i < count; ++i) {
        auto* decalTemplate = new SDynamicDecalTemplate(std::move(read[i]));
        decalTemplate->colourTexture = GetTexture(names[i].colour);
        decalTemplate->normalTexture = GetTexture(names[i].normal);
        // Taken before the push, so it equals the template's place in the vector, which is what
        // GetTemplate expects.
        decalTemplate->index = uint16_t(templates.size());
        templates.push_back(decalTemplate);
    }
    return true;
}

const SDynamicDecalTemplate* CDynamicDecalTemplates::FindByName(const std::string& name) const
{
    for (const SDynamicDecalTemplate* decalTemplate : templates)
        if (decalTemplate->name == name)
            return decalTemplate;
    return nullptr;
}

CDspStdTexture* CDynamicDecalTemplates::GetTexture(const std::string& name)
{
    // The lookup inserts a null for a new name, and the reference lets the new texture go straight
    // into that entry.
    CDspStdTexture*& texture = textures[name];
    if (texture == nullptr)
        texture = new CDspStdTexture(name, 0, 0, kTextureFormat);
    return texture;
}

CDynamicDecal::CDynamicDecal(const SDynamicDecalTemplate* decalTemplate, uint32_t decalId, bool creationFlag)
    : decalTemplate(decalTemplate)
{
    id = decalId;
    // 0x03 is kBoxOutdated with kChanged; 0x07 adds kCreationFlag.
    flags = creationFlag ? 0x07 : 0x03;
}

void CDynamicDecal::RefreshBox()
{
    if ((flags & kBoxOutdated) == 0)
        return;
    SetSize(decalTemplate->worldWidth, decalTemplate->worldDepth);
    flags &= uint8_t(~kBoxOutdated);
}

CDynamicDecalList::~CDynamicDecalList()
{
    for (CDynamicDecal* decal : slots)
        delete decal;
}

uint32_t CDynamicDecalList::Add(uint32_t templateIndex, const SDynamicDecalPlacement& p)
{
    const SDynamicDecalTemplate* decalTemplate = templates ? templates->GetTemplate(templateIndex) : nullptr;
    if (decalTemplate == nullptr)
        return 0;
    uint32_t id = 0;
    // Ids are slot positions plus one, which leaves 0 free to mean none. With three slots and no
    // free id, the push makes four and the id is 4, stored at slots[3]. Otherwise the id freed
    // last is used first.
    if (!freeIds.empty()) {
        id = freeIds.back();
        freeIds.pop_back();
    } else {
        slots.push_back(nullptr);
        id = uint32_t(slots.size());
    }
    auto* decal = new CDynamicDecal(decalTemplate, id, p.creationFlag);
    decal->positionX = p.x;
    decal->positionZ = p.z;
    decal->angle = p.angle;
    decal->scaleX = p.scaleX;
    decal->scaleZ = p.scaleZ;
    decal->bottomY = p.bottomY;
    decal->topY = p.topY;
    decal->opacity = p.opacity;
    decal->drawOrder = p.drawOrder;
    decal->secondKey = p.secondKey;
    decal->rampCentre = p.rampCentre;
    decal->rampWidth = p.rampWidth;
    decal->flags |= CDynamicDecal::kBoxOutdated | CDynamicDecal::kChanged;
    // Has to follow the placement fields, which the box is computed from. It clears only
    // kBoxOutdated; kChanged stays for RefreshChanged.
    decal->RefreshBox();
    slots[id - 1] = decal;
    return id;
}

CDynamicDecal* CDynamicDecalList::Find(uint32_t id) const
{
    return id != 0 && id <= slots.size() ? slots[id - 1] : nullptr;
}

void CDynamicDecalList::SetOpacity(uint32_t id, float opacity)
{
    CDynamicDecal* decal = Find(id);
    // The comparison is with the stored opacity, which an ignored call leaves as it was, so a slow
    // fade still gets through once its steps add up to more than the epsilon.
    if (decal == nullptr || std::fabs(opacity - decal->opacity) <= kOpacityEpsilon)
        return;
    decal->opacity = opacity;
    decal->flags |= CDynamicDecal::kBoxOutdated | CDynamicDecal::kChanged;
    decal->RefreshBox();
}

void CDynamicDecalList::Remove(uint32_t id)
{
    CDynamicDecal* decal = Find(id);
    if (decal == nullptr)
        return;
    // The box belongs to the decal, so it must be handed over before the delete.
    if (world != nullptr)
        world->InvalidateBox(decal->GetWorldBox());
    delete decal;
    // The slot is emptied rather than erased, because erasing it would shift the later decals away
    // from their ids.
    slots[id - 1] = nullptr;
    freeIds.push_back(id);
}

void CDynamicDecalList::RefreshChanged()
{
    for (CDynamicDecal* decal : slots) {
        if (decal != nullptr && (decal->flags & CDynamicDecal::kChanged) != 0) {
            // With the flag cleared, a decal is reported once for however many changes came before
            // this call.
            decal->flags &= uint8_t(~CDynamicDecal::kChanged);
            if (world != nullptr)
                world->InvalidateBox(decal->GetWorldBox());
        }
    }
}

void CDynamicDecalList::CollectOverlapping(const CMatBox& box, std::vector<CDynamicDecal*>& out) const
{
    // Every decal written, the count moved on only for one that overlaps:
    // which ones do varies from box to box and would mislead a branch.
    size_t count = out.size();
    // Room for the case that every slot overlaps. With 2 entries already in out and decals A, B, C
    // of which only B overlaps, A goes to place 2, B overwrites it and moves the count to 3, C
    // goes to place 3, and the last resize cuts C off.
    out.resize(count + slots.size());
    for (CDynamicDecal* decal : slots) {
        if (decal == nullptr)
            continue;
        out[count] = decal;
        count += decal->GetWorldBox().Intersects(box) ? 1 : 0;
    }
    out.resize(count);
}

void CDynamicDecalList::Clear()
{
    for (CDynamicDecal* decal : slots)
        delete decal;
    // Numbering starts again at 1 after this, so an id kept from before may name a different
    // decal.
    slots.clear();
    freeIds.clear();
}

}  // namespace PatchGround
