#include "tools/demodata/DemoDataCampaign.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataEffects.h"
#include "tools/demodata/DemoDataWorldContent.h"
#include "tools/demodata/DemoDataWorldReaders.h"

#include "base/BaseString.h"
#include "materials/DspStdMaterials.h"
#include "tools/ToolAITemplateFiles.h"
#include "tools/ToolCharacterFiles.h"
#include "tools/ToolItemFiles.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/game/ToolCharacterAnimations.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/demodata/DemoDataCombat.h"
#include "tools/game/ToolDecalDefinitions.h"
#include "tools/game/ToolEffectDefinitions.h"
#include "tools/game/ToolEntityDescriptions.h"
#include "tools/game/ToolTutorialYard.h"
#include "tools/game/ToolYardGame.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/VisTemplates.h"

#include <algorithm>
#include <array>

namespace Tools::Demo {

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A closed box in one colour.
std::vector<uint8_t> BoxModel(const std::array<float, 3>& lo, const std::array<float, 3>& hi,
                              const std::array<float, 3>& colour)
{
    const tool::SShadowGeometry box = tool::BoxGeometry(lo, hi);
    tool::SMeshFile file;
    tool::SMeshFile::SubMesh sub;
    sub.mesh = tool::ShadowMeshRecord(box);
    sub.material.code = kDspMonoColorMaterialCode;
    sub.material.colors = {{kDspIdDiffuse, colour[0], colour[1], colour[2]}};
    const float bounds[6] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    std::copy(std::begin(bounds), std::end(bounds), sub.mesh.bounds);
    std::copy(std::begin(bounds), std::end(bounds), file.bounds);
    file.subMeshes = {sub};
    tool::SMeshDescriptor descriptor;
    descriptor.meshFiles = {{0, file}};
    return tool::MeshDescriptorBytes(descriptor);
}

// The yard's models, in the entities' own space: the house stands on its
// centre (x, z 20..80, walls 30 high), the roof on the walls, the door leaf
// turns about its hinge at the doorway's edge.
struct SYardModel {
    uint32_t templateId;
    const char* name;
    std::array<float, 3> lo;
    std::array<float, 3> hi;
    std::array<float, 3> colour;
};
const SYardModel kYardModels[] = {
    {ToolYardGame::kWallsTemplate, "house_walls", {-30, 0, -30}, {30, 30, 30}, {0.75f, 0.7f, 0.6f}},
    {ToolYardGame::kRoofTemplate, "house_roof", {-33, 0, -33}, {33, 4, 33}, {0.6f, 0.25f, 0.2f}},
    {ToolYardGame::kCrateTemplate, "crate", {-2, 0, -2}, {2, 4, 2}, {0.55f, 0.4f, 0.2f}},
    {ToolYardGame::kDoorLeafTemplate, "door_leaf", {0, 0, -0.5f}, {10, 24, 0.5f}, {0.3f, 0.2f, 0.1f}},
};

// One template file for the whole set: the yard's and the weapons' models
// in the model block, the animation templates after it.
STemplateFile MainTemplateFile()
{
    STemplateBlock models;
    models.kind = 0;
    for (const SYardModel& model : kYardModels) {
        STemplateRecord record;
        record.id = model.templateId;
        record.name = model.name;
        record.states = {{"default", 0, {std::string("models\\") + model.name + ".crf"}}};
        models.records.push_back(record);
    }
    for (const ToolTutorialYard::SModel& model : ToolTutorialYard::Models()) {
        STemplateRecord record;
        record.id = model.templateId;
        record.name = model.name;
        record.states = {{"default", 0, {"models\\" + model.name + ".crf"}}};
        models.records.push_back(record);
    }
    Campaign::AddTemplates(models);
    const STemplateBlock weapons = WeaponTemplateBlock();
    models.records.insert(models.records.end(), weapons.records.begin(), weapons.records.end());
    STemplateFile file;
    file.blocks = {models};
    // The asset manager looks a clip up by the root and the name the
    // template gives; the clips lie under "animations\".
    for (STemplateBlock block : CharacterAnimationTemplateFile().blocks) {
        for (STemplateRecord& record : block.records)
            for (STemplateStateRecord& state : record.states)
                for (std::string& asset : state.assets)
                    asset = "animations\\" + asset;
        file.blocks.push_back(block);
    }
    AddPresentationTemplates(file);
    AddCombatTemplates(file);
    // The tutorial's and the outpost's walls, roofs and door leaves stop the
    // pointer's and the rules' rays.
    STemplateBlock& bodies = DemoTemplateBlock(file, uint8_t(Visual::kTemplatePhysic));
    for (const STemplateRecord& body : ToolTutorialYard::Bodies())
        bodies.records.push_back(body);
    Campaign::AddBodies(bodies);
    return file;
}

// A path of the writers ('/' between folders, any case) as the set names it.
std::string SetPath(std::string path)
{
    BaseNormalizePathSeparators(path);
    BaseStringToLower(path);
    return path;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

const SDemoReader* StartupReaderFor(const std::string& path)
{
    using namespace World;
    struct SFixed {
        const char* path;
        const SDemoReader* reader;
    };
    static const SFixed fixed[] = {
        {"configs\\weapons.txt", &kWeaponFileReader},
        {"configs\\clothings.txt", &kClothingFileReader},
        {"configs\\items.txt", &kItemFileReader},
        {"configs\\ammunition.txt", &kAmmunitionFileReader},
        {"configs\\consumables.txt", &kConsumableFileReader},
        {"configs\\collectibles.txt", &kCollectibleFileReader},
        {"configs\\characters.txt", &kCharacterFileReader},
        {"configs\\main_quests.txt", &kQuestFileReader},
        {"configs\\main_sectors.txt", &kSectorFileReader},
        {"configs\\main_locations.txt", &kLocationFileReader},
        {"configs\\perception.txt", &kPerceptionReader},
        {"configs\\templatesaidescription.txt", &kAITemplateReader},
        {"configs\\physic_materials.txt", &kPhysicMaterialsReader},
        {"configs\\playerbodies.txt", &kPlayerBodyFileReader},
        {"configs\\water\\main.txt", &kWaterListReader},
        {"main.vtp", &kMainTemplateFileReader},
        {"levels\\demo01.lvl", &kCampaignLevelReader},
        {"levels\\tutorial.lvl", &kTutorialLevelReader},
    };
    for (const SFixed& entry : fixed)
        if (path == entry.path)
            return entry.reader;
    // The first pattern whose folder and ending the path has ("" for any).
    struct SPattern {
        const char* prefix;
        const char* suffix;
        const SDemoReader* reader;
    };
    static const SPattern patterns[] = {
        {"levels\\", ".lvl", &kLevelReader},
        {"", ".ngrid", &kGridReader},
        {"configs\\map_", ".txt", &kMapSettingReader},
        {"", ".vtp", &kTemplateFileReader},
        {"", ".dsc", &kEntityDescriptionReader},
        {"", ".deg", &kDecalTemplateReader},
        {"", ".nav", &kNavMeshReader},
        {"configs\\water\\", "_effects.txt", &kWaterEffectsReader},
        {"configs\\water\\", "", &kWaterTemplateReader},
        {"", "_dynamicdecals.txt", &kDynamicDecalsReader},
        {"", "_moveeffects.txt", &kMoveEffectsReader},
        {"", ".crf", &kMeshDescriptorReader},
        {"", ".eff", &kEffectFileReader},
        {"", ".dds", &kTextureReader},
        {"", ".caf", &kClipReader},
        {"", ".bom", &kRagdollSetReader},
        {"configs\\ragdoll", ".txt", &kRagdollDescriptionReader},
    };
    for (const SPattern& pattern : patterns)
        if (StartsWith(path, pattern.prefix) && DemoPathEndsWith(path, pattern.suffix))
            return pattern.reader;
    return nullptr;
}

void AddStartupFile(CDemoSet& set, const std::string& writerPath, std::vector<uint8_t> bytes)
{
    SDemoFile file;
    file.path = SetPath(writerPath);
    file.bytes = std::move(bytes);
    file.reader = StartupReaderFor(file.path);
    set.Add(std::move(file));
}

void AddStartupFiles(CDemoSet& set)
{
    // The level the tutorial enters, with its grid and map setting.
    AddStartupFile(set, "levels/tutorial.lvl", ToolTutorialYard::LevelBytes());
    AddStartupFile(set, "levels/tutorial.ngrid", ToolTutorialYard::GridData());
    AddStartupFile(set, "configs/map_tutorial.txt", Bytes(ToolTutorialYard::SettingText()));
    // The campaign's first level, its grid and the textures its terrain
    // names.
    Campaign::AddFiles(set);

    // The definitions of "main".
    AddStartupFile(set, "main.vtp", WriteTemplateFile(MainTemplateFile()));
    SEntityDescriptionFile descriptions = ToolYardGame::Descriptions();
    Campaign::AddDescriptions(descriptions);
    ToolTutorialYard::AddDescriptions(descriptions);
    AddStartupFile(set, "main.dsc", WriteEntityDescriptionFile(descriptions));
    AddStartupFile(set, "configs/main.deg", DynamicDecalTemplateBytes(DemoDecalTemplateRecords(), false));
    AddStartupFile(set, "configs/water/pool.txt", Bytes(ToolYardVisual::PoolTemplateText()));
    AddStartupFile(set, "configs/water/main.txt", Bytes(ToolYardVisual::WaterListText()));
    AddStartupFile(set, "configs/water/main_effects.txt", Bytes(DemoWaterEffectsText()));
    AddStartupFile(set, "configs/main_dynamicdecals.txt", Bytes(DemoDecalDefinitionsText()));
    AddStartupFile(set, "configs/main_moveeffects.txt", Bytes(DemoMoveEffectsText()));
    for (const SYardModel& model : kYardModels)
        AddStartupFile(set, std::string("models/") + model.name + ".crf", BoxModel(model.lo, model.hi, model.colour));
    for (const ToolTutorialYard::SModel& model : ToolTutorialYard::Models())
        AddStartupFile(set, "models/" + model.name + ".crf", BoxModel(model.lo, model.hi, model.colour));
    for (const auto& [name, bytes] : ToolYardVisual::TerrainTextures())
        AddStartupFile(set, "textures/" + name, bytes);
    AddPresentationFiles(set);
    // The combat items' models and the decals' textures the templates and
    // the decal file above name.
    AddCombatFiles(set);
    // The world view's sky: an empty model.
    AddStartupFile(set, "environment/environment_sky_01.crf", tool::MeshDescriptorBytes(tool::SMeshDescriptor{}));

    // Items, the world with its characters, and what the rules read beside.
    for (const SToolTextFile& file : DemoItemFiles())
        AddStartupFile(set, file.path, Bytes(file.text));
    for (const SToolTextFile& file : DemoWorldFiles())
        AddStartupFile(set, file.path, Bytes(file.text));
    AddStartupFile(set, "configs/main_worldnavmesh.nav", DemoWorldNavMeshData());
    AddStartupFile(set, "configs/perception.txt", Bytes(ToolPerceptionFileText()));
    AddStartupFile(set, "configs/templatesAIdescription.txt",
                   Bytes(ToolAITemplateText({{"Soldier", {"Attack 70", "CoverOverTime 2.5"}}})));

    // The character set at the world's scale and the clips the animation
    // templates name.
    for (SToolDataFile& file : CharacterSetFiles(kWorldUnitsPerMetre)) {
        if (file.path == "configs/playerbodies.txt") {
            const std::string uniform = UniformBodyLines();
            file.bytes.insert(file.bytes.end(), uniform.begin(), uniform.end());
        }
        AddStartupFile(set, file.path, std::move(file.bytes));
    }
    for (SToolDataFile& file : UniformTextures())
        AddStartupFile(set, file.path, std::move(file.bytes));
    for (SToolDataFile& file : CharacterAnimationFiles(kWorldUnitsPerMetre))
        AddStartupFile(set, file.path, std::move(file.bytes));

    AddStartupExtras(set);
}

}  // namespace Tools::Demo
