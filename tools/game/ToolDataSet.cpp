/*
 * Builds the demo data set in memory as a list of path and byte pairs, then either writes it under
 * a root folder or compares a folder with it. DataSetFiles is the single source: WriteDataSet and
 * CheckDataSet both call it afresh, so the check relies on the generators giving the same bytes on
 * every run. The helpers before it build the box models, the combined template file and the
 * adjusted item texts. Names tie the parts together, since the model names go both into the
 * template records and into the paths of the model files.
 */
#include "tools/game/ToolDataSet.h"

#include "filesystem/FsFileInput.h"
#include "materials/DspStdMaterials.h"
#include "tools/ToolAITemplateFiles.h"
#include "tools/ToolCharacterFiles.h"
#include "tools/ToolItemFiles.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/game/ToolCharacterAnimations.h"
#include "tools/game/ToolDecalDefinitions.h"
#include "tools/game/ToolEffectDefinitions.h"
#include "tools/game/ToolEntityDescriptions.h"
#include "tools/game/ToolYardGame.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/navigation/ToolWorldNavMesh.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"

#include <algorithm>
#include <array>
#include <memory>

namespace Tools {

namespace {

// Copies the characters as they are, with no terminating zero and no change of line endings.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A closed box in one colour.
std::vector<uint8_t> BoxModel(const std::array<float, 3>& lo, const std::array<float, 3>& hi,
                              const std::array<float, 3>& colour)
{
    // The same two corners serve for the geometry and for the bounds below, so the stored bounds
    // fit the box exactly.
    const tool::SShadowGeometry box = tool::BoxGeometry(lo, hi);
    tool::SMeshFile file;
    tool::SMeshFile::SubMesh sub;
    sub.mesh = tool::ShadowMeshRecord(box);
    sub.material.code = kDspMonoColorMaterialCode;
    sub.material.colors = {{kDspIdDiffuse, colour[0], colour[1], colour[2]}};
    const float bounds[6] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    // The bounds go in twice, once for the sub-mesh and once for the whole file. With a single box
    // the two are equal; a second sub-mesh would need the file's bounds widened to cover both.
    std::copy(std::begin(bounds), std::end(bounds), sub.mesh.bounds);
    std::copy(std::begin(bounds), std::end(bounds), file.bounds);
    // Copies the sub-mesh, so its record, material and bounds have to be complete by here. The
    // same holds for the file when it is put into the descriptor.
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
    // Base name without folder or extension; MainTemplateFile and DataSetFiles each add those
    // themselves.
    const char* name;
    std::array<float, 3> lo;
    std::array<float, 3> hi;
    std::array<float, 3> colour;
};
// Adding a row gives both a template record and a model file, as both are made by walking this
// table. The door leaf's x runs from 0 to 10 instead of around 0, which puts its origin on the
// hinge edge.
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
        // For the crate this gives "models\crate.crf", the file DataSetFiles adds as
        // "models/crate.crf". Folder and extension must stay the same in both places or the record
        // points at no file.
        record.states = {{"default", 0, {std::string("models\\") + model.name + ".crf"}}};
        models.records.push_back(record);
    }
    // Weapon records join the yard's records in one block, so template ids must not clash between
    // the two sources; nothing here checks for that.
    const STemplateBlock weapons = WeaponTemplateBlock();
    models.records.insert(models.records.end(), weapons.records.begin(), weapons.records.end());
    STemplateFile file;
    // Takes a copy of the block, so the weapon records have to be in it before this line.
    file.blocks = {models};
    for (const STemplateBlock& block : CharacterAnimationTemplateFile().blocks)
        file.blocks.push_back(block);
    return file;
}

// The item files with the rifle drawn with the character set's rifle.
std::vector<SToolTextFile> ItemFiles()
{
    std::vector<SToolTextFile> files = ToolItemDescriptionFixture();
    for (SToolTextFile& file : files) {
        if (file.path != "configs/weapons.txt")
            continue;
        // The line break is part of the search text, so a longer number such as 1015 does not
        // match. Just the first match is replaced, and a text without it stays unchanged.
        const std::string from = "ResourceId 101\n";
        const size_t at = file.text.find(from);
        if (at != std::string::npos)
            file.text.replace(at, from.size(), "ResourceId " + std::to_string(kDataSetRifleResource) + "\n");
    }
    return files;
}

// Appends without looking for an equal path, so callers have to keep the paths distinct. The bytes
// are taken by value and moved on, which spares a second copy of large files.
void Add(std::vector<SToolDataFile>& files, const std::string& path, std::vector<uint8_t> bytes)
{
    files.push_back({path, std::move(bytes)});
}

}  // namespace

std::vector<SToolDataFile> DataSetFiles()
{
    std::vector<SToolDataFile> files;

    // The level the tutorial enters, with its grid and map setting.
    const std::string level = kDataSetLevelFile;
    // "tutorial.lvl" has its dot at index 8, so the stem is "tutorial" and the grid becomes
    // "levels/tutorial.ngrid". Level, grid and map setting thus follow one constant.
    const std::string stem = level.substr(0, level.find('.'));
    Add(files, "levels/" + level, ToolYardGame::LevelBytes(ToolYardVisual::kLevelVersion, true));
    Add(files, "levels/" + stem + ".ngrid", ToolLevelFixture::GridData());
    Add(files, "configs/map_" + stem + ".txt", Bytes(ToolLevelFixture::SettingText()));

    // The definitions of "main".
    Add(files, "main.vtp", WriteTemplateFile(MainTemplateFile()));
    Add(files, "main.dsc", WriteEntityDescriptionFile(ToolYardGame::Descriptions()));
    Add(files, "configs/main.deg", DynamicDecalTemplateBytes({}, false));
    Add(files, "configs/water/pool.txt", Bytes(ToolYardVisual::PoolTemplateText()));
    Add(files, "configs/water/main.txt", Bytes(ToolYardVisual::WaterListText()));
    Add(files, "configs/water/main_effects.txt", Bytes(DemoWaterEffectsText()));
    Add(files, "configs/main_dynamicdecals.txt", Bytes(DemoDecalDefinitionsText()));
    Add(files, "configs/main_moveeffects.txt", Bytes(DemoMoveEffectsText()));
    for (const SYardModel& model : kYardModels)
        Add(files, std::string("models/") + model.name + ".crf", BoxModel(model.lo, model.hi, model.colour));
    // The texture name is appended as it stands, so any extension has to come with it.
    for (const auto& [name, bytes] : ToolYardVisual::TerrainTextures())
        Add(files, "textures/" + name, bytes);
    // The world view's sky: an empty model.
    Add(files, "environment/environment_sky_01.crf", tool::MeshDescriptorBytes(tool::SMeshDescriptor{}));

    // Items, the world with its characters, and what the rules read beside.
    for (const SToolTextFile& file : ItemFiles())
        Add(files, file.path, Bytes(file.text));
    // These files, like the item files, carry their full path under the root, so no folder is put
    // in front.
    for (const SToolTextFile& file : ToolLevelFixture::WorldFiles())
        Add(files, file.path, Bytes(file.text));
    Add(files, "configs/main_worldnavmesh.nav", ToolWorldNavMeshData());
    Add(files, "configs/perception.txt", Bytes(ToolPerceptionFileText()));
    Add(files, "configs/templatesAIdescription.txt",
        Bytes(ToolAITemplateText({{"Soldier", {"Attack 70", "CoverOverTime 2.5"}}})));

    // The character set and the clips the animation templates name.
    for (SToolDataFile& file : CharacterSetFiles())
        files.push_back(std::move(file));
    // The loop variable is a non-const reference so that the bytes can be moved out of the list
    // instead of copied.
    for (SToolDataFile& file : CharacterAnimationFiles())
        files.push_back(std::move(file));
    return files;
}

bool WriteDataSet(const std::string& root)
{
    return WriteDataFiles(root, DataSetFiles());
}

std::vector<std::string> CheckDataSet(const std::string& root)
{
    std::vector<std::string> bad;
    // Walks the expected files, so extra files in the folder go unnoticed.
    for (const SToolDataFile& file : DataSetFiles()) {
        std::string path = file.path;
        // The set holds '/' between folders while the file system layer is given '\'. The changed
        // path is also the one reported.
        std::replace(path.begin(), path.end(), '/', '\\');
        std::unique_ptr<CFsFileInput> stream = CFsFileInput::OpenIfPresent(root + path);
        // A missing file and one of the wrong size are both settled here, before any content is
        // read.
        if (stream == nullptr || stream->GetSize() != file.bytes.size()) {
            bad.push_back(path);
            continue;
        }
        std::vector<uint8_t> bytes(file.bytes.size());
        // An empty file has nothing to read, and data() of an empty vector may be null. It then
        // compares equal to the empty expected bytes.
        if (!bytes.empty())
            stream->Read(bytes.data(), uint32_t(bytes.size()));
        if (bytes != file.bytes)
            bad.push_back(path);
    }
    return bad;
}

}  // namespace Tools
