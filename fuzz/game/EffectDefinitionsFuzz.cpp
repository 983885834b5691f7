// fuzz max_len: 16384
//
// The three definition texts of the game layer, the first byte choosing the
// reader (by its value modulo 3): move effects, water effects, dynamic
// decals. Move effects are read beside the demo's decal definitions and then
// driven through a manager on a physics plane of "mud" (so triggers fire and
// lay decals through a ground manager); the tables the manager tests must
// match the trigger lists entry for entry. Water effects keep their lists
// within the 16-bit types and their trigger ids in file order. Decal
// templates and items are found by their names, and templates hold items.
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include "base/BaseMemoryStream.h"
#include "game/EffectDefinitionText.h"
#include "game/GroundDecalDefinitions.h"
#include "game/GroundManager.h"
#include "game/MoveEffects.h"
#include "game/WaterEffects.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "tools/game/ToolDecalDefinitions.h"
#include "tools/game/ToolEffectDefinitions.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace {

enum ESelector : uint8_t { kMoveEffects = 0, kWaterEffects = 1, kDecals = 2 };

const Game::Ground::DynamicDecal::CDefinitions& DemoDecals()
{
    static const std::unique_ptr<Game::Ground::DynamicDecal::CDefinitions> decals = [] {
        auto made = std::make_unique<Game::Ground::DynamicDecal::CDefinitions>(nullptr);
        made->ReadText(Tools::DemoDecalDefinitionsText());
        return made;
    }();
    return *decals;
}

// The ground every ray of the move-effect run hits: a plane of "mud" at
// y = 0; "stone" exists but lies nowhere.
void MakeGround()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    CPskMain* physics = PskCreateMain(CMatVector3(0.0f, -9.81f, 0.0f));
    FuzzCheck(physics != nullptr && physics->IsStarted() && CPskMain::SetInstance(physics));
    CPskMaterial* mud = physics->CreateMaterial("mud");
    CPskMaterial* stone = physics->CreateMaterial("stone");
    mud->id = 7;
    stone->id = 9;
    physics->CreatePlane(0.0f, 1.0f, 0.0f, 0.0f, mud);
}

void CheckMoveEffects(const uint8_t* data, uint32_t size)
{
    MakeGround();
    Game::CMoveEffectDefinitions definitions(nullptr, &DemoDecals());
    CBaseMemoryStreamIn stream(data, size, false, false);
    definitions.Read(stream, size);

    uint32_t lastId = 0;
    for (uint32_t type = 0; type < definitions.GetMoveTypeCount(); ++type) {
        const auto& list = definitions.GetTriggers(type);
        size_t usable = 0;
        for (const Game::CMoveEffectTrigger* trigger : list) {
            FuzzCheck(trigger->id == lastId + 1);
            lastId = trigger->id;
            usable += trigger->condition && trigger->action ? 1 : 0;
        }
        size_t tested = 0;
        for (const Game::SMoveTriggerGroup& group : definitions.GetTriggerTests(type).groups) {
            for (const Game::SMoveTriggerTest& test : group.tests) {
                FuzzCheck(test.place < list.size());
                const Game::CMoveEffectTrigger& trigger = *list[test.place];
                FuzzCheck(trigger.id == test.id && trigger.samplePoint == group.samplePoint);
                FuzzCheck(trigger.condition && trigger.action == test.action);
                ++tested;
            }
        }
        FuzzCheck(tested == usable);
    }
    FuzzCheck(definitions.GetTriggers(definitions.GetMoveTypeCount()).empty());

    // Two movers over every move type, in the air, on the ground and deep
    // below it, for a few frames.
    Game::Ground::CManager ground(nullptr, &DemoDecals());
    Game::CMoveEffectManager manager(nullptr, definitions, &ground);
    const uint32_t types = std::min<uint32_t>(definitions.GetMoveTypeCount(), 8);
    const float heights[] = {0.1f, 3.0f, -60.0f};
    for (int frame = 0; frame < 3; ++frame) {
        for (uint32_t type = 0; type < types; ++type) {
            for (uint32_t point = 0; point < 3; ++point) {
                const CMatMatrix43 foot(CMatMatrix33::Identity, CMatVector3(1.0f, heights[point], 2.0f));
                const CMatMatrix43 body(CMatMatrix33::Identity, CMatVector3(1.0f, 1.0f, 2.0f));
                manager.OnMove(type, type + 1, point, foot, CMatBox(), body, 0.0f, CMatVector3(0.3f, 0.0f, 0.0f),
                               1.5f, point & 1);
            }
        }
        manager.Update(0.1f);
        ground.Update(0.1f);
    }
    FuzzCheck(manager.GetRayCount() <= uint32_t(3 * types * 3));
}

void CheckWaterEffects(const uint8_t* data, uint32_t size)
{
    Game::CWaterEffectDefinitions definitions(nullptr);
    CBaseMemoryStreamIn stream(data, size, false, false);
    definitions.Read(stream, size);
    FuzzCheck(definitions.GetWaterTypeCount() <= Game::CWaterEffectDefinitions::kMaxWaterType + 1);
    std::set<uint32_t> ids;
    for (uint32_t type = 0; type < definitions.GetWaterTypeCount(); ++type) {
        uint32_t last = 0;
        for (const Game::CWaterEffectTrigger* trigger : definitions.GetTriggers(type)) {
            FuzzCheck(trigger->id > last && trigger->id <= definitions.GetTriggerCount());
            FuzzCheck(ids.insert(trigger->id).second);
            last = trigger->id;
        }
    }
    Game::CWaterManager manager(nullptr, definitions);
    manager.OnMove(1, 0, CMatBox(), CMatMatrix43(), CMatVector3(1.0f, 0.0f, 0.0f), 1.0f, -1.5707964f);
    manager.Update(0.1f);
    FuzzCheck(manager.GetLiveEffects().empty());
}

void CheckDecals(const uint8_t* data, uint32_t size)
{
    Game::Ground::DynamicDecal::CDefinitions definitions(nullptr);
    CBaseMemoryStreamIn stream(data, size, false, false);
    definitions.Read(stream, size);
    for (const auto& [name, item] : definitions.GetItems())
        FuzzCheck(definitions.FindItem(name) == item && item->name == name);
    // A template keeps the items it named as they stood, also those a later
    // block of their name replaced.
    for (const auto& [name, decalTemplate] : definitions.GetTemplates()) {
        FuzzCheck(definitions.FindTemplate(name) == decalTemplate && decalTemplate->name == name);
        for (const Game::Ground::DynamicDecal::CItem* item : decalTemplate->items)
            FuzzCheck(item != nullptr);
    }
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    using namespace Tools;
    SEffectTextOptions decorated;
    decorated.comments = true;
    decorated.unknownWords = true;
    SEffectTextOptions lower;
    lower.lowerCaseKeywords = true;
    lower.omitLastEnd = true;
    SEffectTextOptions stray;
    stray.strayMarkBefore = 2;

    const std::string demoMove = DemoMoveEffectsText();
    seeds.Add("move-demo", kMoveEffects, std::vector<uint8_t>(demoMove.begin(), demoMove.end()));
    SMoveEffectRows move;
    SMoveConditionRow latch;
    latch.name = "Latch";
    latch.material = "mud";
    latch.maxDistanceToGround = 0.3f;
    latch.cooldownTime = 0.2f;
    latch.cooldownDistance = 2.0f;
    latch.rearm = 1;
    SMoveConditionRow stone;
    stone.name = "Stone";
    stone.material = "stone";
    SMoveConditionRow wet;
    wet.name = "Wet";
    wet.minRatioBelowWater = 0.1f;
    move.conditions = {latch, stone, wet};
    move.actions = {{"Step", 0u, SMoveDecalRow{"Footstep", 0.25f, 2.0f, 0.0f}}, {"Play", 529u, std::nullopt}};
    move.moveTypes = {{"Boots", {{0, "Latch", "Step"}, {1, "Stone", "Play"}, {2, "Wet", "Step"}}},
                      {"Boots", {{0, "Later", "Step"}, {1, "Latch", "Step"}}}};
    for (const auto& [name, options] :
         {std::pair<const char*, SEffectTextOptions>{"move", {}}, {"move-decorated", decorated},
          {"move-lower", lower}, {"move-stray", stray}}) {
        const std::string text = MoveEffectsText(move, options);
        seeds.Add(name, kMoveEffects, std::vector<uint8_t>(text.begin(), text.end()));
    }

    SWaterEffectRows water;
    SWaterConditionRow splash;
    splash.name = "Splash";
    splash.minAngle = -2.0f;
    splash.maxAngle = -1.0f;
    splash.cooldownTime = 0.3f;
    splash.cooldownDistance = 1.0f;
    water.conditions = {splash};
    water.actions = {{"Ripple", 531u}};
    water.waterTypes = {{5, {{"Splash", "Ripple"}}}, {70000, {{"Splash", "Ripple"}}}, {1, {{"Splash", "None"}}}};
    for (const auto& [name, options] :
         {std::pair<const char*, SEffectTextOptions>{"water", {}}, {"water-decorated", decorated},
          {"water-lower", lower}, {"water-stray", stray}}) {
        const std::string text = WaterEffectsText(water, options);
        seeds.Add(name, kWaterEffects, std::vector<uint8_t>(text.begin(), text.end()));
    }
    const std::string demoWater = DemoWaterEffectsText();
    seeds.Add("water-demo", kWaterEffects, std::vector<uint8_t>(demoWater.begin(), demoWater.end()));

    const std::string decals = DemoDecalDefinitionsText();
    seeds.Add("decals-demo", kDecals, std::vector<uint8_t>(decals.begin(), decals.end()));
    SDecalTextOptions decalOptions;
    decalOptions.comments = true;
    decalOptions.unknownWords = true;
    decalOptions.omitLastEnd = true;
    SDecalDefinitionRows rows;
    SDecalItemRow item;
    item.name = "Mark";
    item.fadeIn = 0.5f;
    item.fadeOut = 1.0f;
    item.animations = {{true, "", 1, 0.25f, 0.25f, {{1.0f, "scorch"}, {2.0f, "scorch"}}}};
    item.forbidden = {{"stone", 0.5f}};
    rows.items = {item};
    SDecalTemplateRow mark;
    mark.name = "Mark";
    mark.items = {"Mark", "Unknown"};
    mark.lifetimeMinimum = 1.0f;
    mark.lifetimeMaximum = 2.0f;
    rows.templates = {mark};
    const std::string decorated_decals = DecalDefinitionsText(rows, decalOptions);
    seeds.Add("decals-decorated", kDecals, std::vector<uint8_t>(decorated_decals.begin(), decorated_decals.end()));
    // Seeds from the demo data set: its definition texts.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "_moveeffects.txt", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), kMoveEffects, file.bytes);
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "water\\main_effects.txt", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), kWaterEffects, file.bytes);
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "_dynamicdecals.txt", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), kDecals, file.bytes);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    using namespace Game::EffectText;
    dictionary.Comment("move effects");
    for (const SBaseKeyword* table : {kMoveEffectTop, kMoveConditionKeywords, kMoveActionKeywords,
                                      kMoveTriggerKeywords})
        dictionary.AddKeywords(table);
    dictionary.Comment("water effects");
    for (const SBaseKeyword* table : {kWaterEffectTop, kWaterConditionKeywords, kWaterActionKeywords,
                                      kWaterTriggerKeywords})
        dictionary.AddKeywords(table);
    dictionary.Comment("dynamic decals");
    for (const SBaseKeyword* table : Game::Ground::DynamicDecal::CDefinitions::KeywordTables())
        dictionary.AddKeywords(table);
    dictionary.Comment("comments and the names the seeds use");
    for (const char* entry : {"//", "/*", "*/", "mud", "stone", "Footstep"})
        dictionary.Add(std::string(entry));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const uint32_t length = uint32_t(size - 1);
    switch (data[0] % 3) {
    case kMoveEffects:
        CheckMoveEffects(data + 1, length);
        break;
    case kWaterEffects:
        CheckWaterEffects(data + 1, length);
        break;
    default:
        CheckDecals(data + 1, length);
        break;
    }
    return 0;
}
