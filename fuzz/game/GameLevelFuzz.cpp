// fuzz max_len: 16384
//
// The game level's section of a level stream, read by a game level of its
// own on the headless display: the first byte picks night (bit 0) and the
// byte order (bit 1); the second is the section's version byte, after which
// the target puts the writer's empty visual part; the rest is the game part
// (entity records, state block, logic part). The descriptions are the
// yard's, the crate's resource template known without assets, so that its
// states are read. A complete level has one placed visual per entity made
// and switches off only entities it made; every level restores its states,
// runs one update and goes with its managers, leaving no stage open.
#include "fuzz/FuzzSupport.h"
#include "fuzz/visual/FuzzYardLevelServices.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "game/EntityDescriptions.h"
#include "game/EntityManager.h"
#include "game/GroundDecalDefinitions.h"
#include "game/Level.h"
#include "game/MoveEffects.h"
#include "game/WaterEffects.h"
#include "logic/level/LogicLevel.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "tools/game/ToolTutorialYard.h"
#include "tools/game/ToolGameSection.h"
#include "tools/game/ToolYardGame.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/VisEntity.h"
#include "visual/VisTemplates.h"
#include "visual/world/VisLevel.h"

#include <algorithm>
#include <cstdint>
#include <memory>

// libpgf 7.21 keeps blocks that CPGFImage::Open and SetHeader take with
// new[] past the image's destruction; they are not the wrapper's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:CPGFImage::Open\nleak:CPGFImage::SetHeader\n";
}

namespace {

struct SServices : SFuzzYardLevelServices {
    Visual::CTemplateManager* templates = nullptr;
    Game::CEntityDescriptionSet* descriptions = nullptr;
    Game::Ground::DynamicDecal::CDefinitions* decals = nullptr;
    Game::CMoveEffectDefinitions* moveEffects = nullptr;
    Game::CWaterEffectDefinitions* waterEffects = nullptr;
};

SServices& Services()
{
    static SServices services = [] {
        SServices made;
        static_cast<SFuzzYardLevelServices&>(made) = FuzzMakeYardLevelServices("dunmarch-game-level-fuzz-");
        // The crate's resource, never loaded: its instances read their
        // parameters and keep none.
        Tools::STemplateRecord crate;
        crate.id = ToolYardGame::kCrateTemplate;
        crate.name = "crate";
        crate.states = {{"default", 0, {"crate.crf"}}};
        Tools::STemplateFile file;
        file.blocks = {Tools::STemplateBlock{uint8_t(Visual::kTemplateResource), {crate}}};
        const std::vector<uint8_t> templateBytes = Tools::WriteTemplateFile(file);
        made.templates = new Visual::CTemplateManager(false);
        CBaseMemoryStreamIn templateStream(templateBytes.data(), uint32_t(templateBytes.size()), false, false);
        CBaseProgress progress;
        FuzzCheck(made.templates->ReadTemplateFile(templateStream, progress));

        made.descriptions = new Game::CEntityDescriptionSet(*made.templates);
        const std::vector<uint8_t> dsc = Tools::WriteEntityDescriptionFile(ToolYardGame::Descriptions());
        CBaseMemoryStreamIn dscStream(dsc.data(), uint32_t(dsc.size()), false, false);
        FuzzCheck(made.descriptions->Read(dscStream));
        made.decals = new Game::Ground::DynamicDecal::CDefinitions(nullptr);
        made.moveEffects = new Game::CMoveEffectDefinitions(made.templates, made.decals);
        made.waterEffects = new Game::CWaterEffectDefinitions(made.templates);
        return made;
    }();
    return services;
}

// Night and byte order, then the section's version byte and its game part.
void AddSection(CFuzzSeeds& seeds, const std::string& name, bool night, const Tools::SGameSection& section,
                bool swap = false)
{
    std::vector<uint8_t> bytes{section.version};
    const std::vector<uint8_t> game = Tools::GameSectionBytes(section, swap);
    bytes.insert(bytes.end(), game.begin(), game.end());
    seeds.Add(name, uint8_t((night ? 1 : 0) | (swap ? 2 : 0)), bytes);
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (uint8_t version = 0; version <= 2; ++version) {
        AddSection(seeds, "yard_v" + std::to_string(version), false, ToolYardGame::Section(version));
        AddSection(seeds, "yard_night_v" + std::to_string(version), true, ToolYardGame::Section(version));
    }
    AddSection(seeds, "yard_swapped_v0", false, ToolYardGame::Section(0), true);
    // The campaign level's placed objects, by night, its logic part without
    // the navigation data (the target's inputs are short).
    Tools::SGameSection campaign = Tools::Demo::Campaign::GameSection();
    SToolLogicSection campaignLogic = Tools::Demo::Campaign::LogicSection();
    campaignLogic.navigationData.clear();
    campaign.logicPart = ToolMakeLogicSection(campaignLogic);
    AddSection(seeds, "demo01_night", true, campaign);
    // The tutorial level's walls, roofs and door leaves, its logic part
    // without the navigation data.
    Tools::SGameSection tutorial = ToolTutorialYard::Section();
    SToolLogicSection tutorialLogic = ToolTutorialYard::LogicSection();
    tutorialLogic.navigationData.clear();
    tutorial.logicPart = ToolMakeLogicSection(tutorialLogic);
    AddSection(seeds, "tutorial_day", false, tutorial);

    // A day-only crate, an unknown description and a crate for any time.
    Tools::SGameSection mixed = ToolYardGame::Section(2);
    mixed.entities.resize(3);
    mixed.entities[0].descriptionId = ToolYardGame::kCrateDescription;
    mixed.entities[0].mask = 0x1;
    mixed.entities[1].descriptionId = 77;
    mixed.entities[2].descriptionId = ToolYardGame::kCrateDescription;
    mixed.states = {mixed.states[2], mixed.states[3]};
    AddSection(seeds, "day_only_and_unknown", true, mixed);

    Tools::SGameSection empty;
    empty.version = 1;
    empty.logicPart = ToolYardGame::LogicPart(false);
    AddSection(seeds, "empty", false, empty);

    // Counts, the block's size and lengths beyond the data; the logic part cut.
    const Tools::SGameSection yard = ToolYardGame::Section(2);
    Tools::SGameSection damaged = yard;
    damaged.entityCount = 1000;
    AddSection(seeds, "entity_count", false, damaged);
    damaged = yard;
    damaged.stateBlockSize = 1u << 20;
    AddSection(seeds, "state_block_size", false, damaged);
    damaged = yard;
    damaged.states[2].length = 400;
    AddSection(seeds, "state_length", true, damaged);
    damaged = yard;
    damaged.states.pop_back();
    AddSection(seeds, "state_missing", false, damaged);
    damaged = yard;
    damaged.logicPart.resize(damaged.logicPart.size() / 2);
    AddSection(seeds, "logic_cut", false, damaged);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SServices& services = Services();
    if (size < 2 || size > FUZZ_MAX_LEN)
        return 0;
    const bool night = (data[0] & 1) != 0;
    const bool swap = (data[0] & 2) != 0;
    static const std::vector<uint8_t> emptyVisual = Tools::LevelVisualBytes(Tools::EmptyLevelVisual(), false);
    static const std::vector<uint8_t> emptyVisualSwapped = Tools::LevelVisualBytes(Tools::EmptyLevelVisual(), true);
    const std::vector<uint8_t>& visual = swap ? emptyVisualSwapped : emptyVisual;
    std::vector<uint8_t> bytes{data[1]};
    bytes.insert(bytes.end(), visual.begin(), visual.end());
    bytes.insert(bytes.end(), data + 2, data + size);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, swap);

    CBaseProgress progress;
    {
        Visual::CLevel visualLevel(*services.waterTemplates, *services.grids, *services.terrain,
                                   *services.fogMaterials);
        Logic::CLevel logicLevel(nullptr, ToolLevelFixture::kCategoryCount);
        Game::CLevel level(*services.descriptions, *services.moveEffects, *services.waterEffects, services.decals,
                           visualLevel, logicLevel, in, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, night, progress);
        FuzzCheck(progress.GetStageCount() == 0);
        FuzzCheck(in.Tell() <= bytes.size());
        const Game::CEntityManager& manager = level.GetEntityManager();
        const size_t made = manager.GetUpdated().size() + manager.GetOthers().size();
        if (level.IsComplete()) {
            FuzzCheck(level.GetPlacedVisuals().size() == made);
            FuzzCheck(level.GetStateStream() != nullptr);
        } else {
            FuzzCheck(level.GetPlacedVisuals().empty() && level.GetStateStream() == nullptr);
        }
        for (Game::CEntity* entity : level.GetSwitchedOff()) {
            const bool held = std::any_of(manager.GetOthers().begin(), manager.GetOthers().end(),
                                          [entity](const auto& other) { return other.get() == entity; });
            FuzzCheck(held);
        }
        const size_t switchedOff = level.GetSwitchedOff().size();
        level.RestoreLogicLevel();
        FuzzCheck(level.GetStateStream() == nullptr && level.GetPlacedVisuals().empty());
        FuzzCheck(manager.GetUpdated().size() + manager.GetOthers().size() == made - switchedOff);
        level.Update(0.02f);
    }
    FuzzCheck(services.terrain->GetWorld() == nullptr);
    return 0;
}
