/*
 * Builds the combat items' template records and the model and texture files of the set from a few
 * constant tables. AddCombatTemplates writes records that refer to model files by name, and
 * AddCombatFiles writes those files; both take the name from SDemoBody::model, which keeps the two
 * in step. The effect records point to files named by DemoPresentationEffectFile, which are not
 * written here. An effect record already in the template file wins, so code that brings its own
 * must run before AddCombatTemplates.
 */
#include "tools/demodata/DemoDataCombat.h"

#include "game/Combat.h"
#include "tools/demodata/DemoDataEffects.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataWorldContent.h"
#include "visual/VisTemplates.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tools::Demo {

namespace {

using Game::Kv::CCombatResources;

// The items' bodies, y up, the item's place at the origin.
const SDemoBody kGrenade = {"combat_grenade", {{{-0.6f, 0.0f, -0.6f}, {0.6f, 1.4f, 0.6f}}}, {0.25f, 0.3f, 0.2f}};
const SDemoBody kMine = {"combat_mine", {{{-1.5f, -1.0f, -1.5f}, {1.5f, -0.4f, 1.5f}}}, {0.3f, 0.28f, 0.2f}};
const SDemoBody kMissile = {"combat_missile",
                            {{{-0.4f, -0.4f, -3.0f}, {0.4f, 0.4f, 3.0f}}, {{-1.0f, -0.1f, -3.0f}, {1.0f, 0.1f, -2.0f}}},
                            {0.5f, 0.5f, 0.45f}};
// The explosives spot: a marked plate, and with the charge planted a block
// on it.
const SDemoBody kSpot = {"combat_spot", {{{-2.0f, -2.0f, -0.2f}, {2.0f, 2.0f, 0.2f}}}, {0.6f, 0.5f, 0.1f}};
const SDemoBody kSpotCharged = {"combat_spot_charged",
                                {{{-2.0f, -2.0f, -0.2f}, {2.0f, 2.0f, 0.2f}}, {{-1.2f, -1.0f, -1.4f}, {1.2f, 1.0f, 0.2f}}},
                                {0.55f, 0.2f, 0.15f}};

// The kind is used unchecked as an index into CCombatResources::kModelIds, so it must lie within
// that table.
struct SItemModel {
    int32_t kind;
    const SDemoBody* body;
    const SDemoBody* active;  // the part of state "active"
};
const SItemModel kItemModels[] = {
    {6, &kGrenade, &kGrenade}, {7, &kMine, &kMine}, {8, &kMissile, &kMissile}, {11, &kSpot, &kSpotCharged}};

std::string ModelFile(const SDemoBody& body)
{
    return std::string("models\\") + body.model + ".crf";
}

// The decals' textures: a soft round mark whose edge is ragged by the
// angle, in one colour.
struct SDecalLook {
    const char* name;
    SColour colour;
    // How deep the notches cut, as a share of the half side: the edge runs from 0.85 down to 0.85
    // - ragged.
    float ragged;
};
const SDecalLook kDecalLooks[] = {
    {"decal_scorch", {28, 24, 20, 230}, 0.25f},
    {"decal_blood", {110, 10, 8, 220}, 0.15f},
    {"decal_splash", {130, 16, 12, 200}, 0.45f},
    {"decal_step", {60, 50, 40, 150}, 0.05f},
};

std::vector<uint8_t> DecalTexture(const SDecalLook& look)
{
    constexpr uint32_t kSide = 64;
    SDemoPicture picture = Blank(kSide, kSide);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            // Pixel centres mapped to -1..1: x = 0 gives -0.984 and x = 63 gives 0.984, so the
            // mark is centred and its outermost pixels stay transparent.
            const float dx = (float(x) + 0.5f) / float(kSide) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(kSide) * 2.0f - 1.0f;
            // Seven notches around the circle. For the scorch (ragged 0.25) the radius swings
            // between 0.85 and 0.60.
            const float edge = 0.85f - look.ragged * 0.5f * (1.0f + std::sin(std::atan2(dy, dx) * 7.0f));
            // Opacity falls to zero over the last sixth of a unit inside the edge: with the edge
            // at 0.6, a pixel at distance 0.5 gets 0.6, so the scorch's alpha of 230 becomes 138.
            const float fade = std::clamp((edge - std::sqrt(dx * dx + dy * dy)) * 6.0f, 0.0f, 1.0f);
            SColour c = look.colour;
            c.a = uint8_t(std::lround(float(look.colour.a) * fade));
            Put(picture, x, y, c);
        }
    }
    return DemoDdsBytes(picture, false, true);
}

}  // namespace

void AddCombatTemplates(STemplateFile& file)
{
    STemplateBlock& models = DemoTemplateBlock(file, uint8_t(Visual::kTemplateResource));
    for (const SItemModel& item : kItemModels) {
        STemplateRecord record;
        record.id = uint32_t(CCombatResources::kModelIds[size_t(item.kind)]);
        record.name = item.body->model;
        // Every state a combat item shows has its part; a spot shows its
        // charge while active.
        for (int32_t state = 0; state < 5; ++state) {
            // State 4 is the active one; states 0 to 3 share the plain body.
            const SDemoBody& body = state == 4 ? *item.active : *item.body;
            record.states.push_back({CCombatResources::kStateNames[state], 0, {ModelFile(body)}});
        }
        models.records.push_back(record);
    }
    STemplateBlock& effects = DemoTemplateBlock(file, uint8_t(Visual::kTemplateEffect));
    for (int32_t id : CCombatResources::kEffectIds) {
        if (id < 0)
            continue;
        // The mine's effect is the dynamics' own.
        if (std::any_of(effects.records.begin(), effects.records.end(),
                        [id](const STemplateRecord& r) { return r.id == uint32_t(id); }))
            continue;
        // Records added by this loop are seen by the test above too, so an id listed twice yields
        // one record.
        STemplateRecord record;
        record.id = uint32_t(id);
        record.name = "combat_effect_" + std::to_string(id);
        record.states = {{"default", 0, {DemoPresentationEffectFile(uint32_t(id))}}};
        effects.records.push_back(record);
    }
}

void AddCombatFiles(CDemoSet& set)
{
    // This list is kept by hand: a body added to kItemModels must be added here too, or its record
    // names a file that this function does not write.
    for (const SDemoBody* body : {&kGrenade, &kMine, &kMissile, &kSpot, &kSpotCharged})
        AddStartupFile(set, std::string("models/") + body->model + ".crf", DemoBodyModel(*body));
    for (const SDecalLook& look : kDecalLooks)
        AddStartupFile(set, std::string("textures/") + look.name + ".dds", DecalTexture(look));
}

}  // namespace Tools::Demo
