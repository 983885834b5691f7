/*
 * Writes yard level sections to a temporary folder, or to memory, builds a Game::CLevel from them
 * and checks what it made. The fixture first builds the services, visual and logic levels,
 * templates and definitions that the level borrows; Load then writes the bytes and constructs the
 * level, which reports stages to the progress log and failures to the static error and exit lists.
 * After a load the placed visuals and the state stream wait for RestoreLogicLevel, which hands out
 * the states, removes the entities of the other time of day and empties both. Checks on pending
 * data therefore come before that call, and checks on the final entities after it.
 */
#include "game/Level.h"

#include "base/BaseExit.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "game/EntityDescriptions.h"
#include "game/EntityManager.h"
#include "game/GroundDecalDefinitions.h"
#include "game/MoveEffects.h"
#include "game/WaterEffects.h"
#include "logic/level/LogicLevel.h"
#include "scene/ScnMeshNode.h"
#include "tests/display/DspTestSupport.h"
#include "tests/scene/ScnBoxModel.h"
#include "tests/support/DiskFiles.h"
#include "tests/visual/world/YardServices.h"
#include "tools/game/ToolYardGame.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/visual/ToolYardVisual.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisEntity.h"
#include "visual/VisTemplateInstance.h"
#include "visual/VisStaticEntityScene.h"
#include "visual/VisTemplates.h"
#include "visual/world/VisLevel.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace Yard = ToolYardGame;

// Every stage as it opens: depth, label, weight.
struct SStage {
    uint32_t depth;
    std::string label;
    float weight;
    // Weights are compared exactly, so an expected 0.6f has to be the same float the level passes
    // in.
    bool operator==(const SStage&) const = default;
};

// Logs a stage only when the stage count has grown since the last callback, so repeated reports
// within a stage add nothing. Counts of 1, 1, 0, 1 give two entries. A stage that follows another
// at the same depth is seen only if a callback came at the lower depth in between.
class CStageLog : public CBaseProgress {
public:
    void OnProgress() override
    {
        if (GetStageCount() > depth)
            stages.push_back({GetStageCount(), GetStageName(), GetWeight()});
        // Updated on the way down as well; otherwise a second stage at depth 1 would never count
        // as growth.
        depth = GetStageCount();
    }
    // Only the stages with one of the labels.
    std::vector<SStage> Only(const std::vector<std::string>& labels) const
    {
        // Opening order is kept, so a comparison with the result also checks the sequence of the
        // stages.
        std::vector<SStage> kept;
        for (const SStage& stage : stages)
            if (std::find(labels.begin(), labels.end(), stage.label) != labels.end())
                kept.push_back(stage);
        return kept;
    }
    uint32_t depth = 0;
    std::vector<SStage> stages;
};

// Makes a record that differs along x only, with z fixed at 20. In these tests mask 0x1 marks an
// entity that stays by day and is removed at night, and 0x3 one that stays at both times.
Tools::SGameEntityRecord Record(uint32_t description, uint32_t key, uint32_t mask, float x)
{
    Tools::SGameEntityRecord record;
    record.descriptionId = description;
    record.key = key;
    record.mask = mask;
    record.position[0] = x;
    record.position[2] = 20.0f;
    return record;
}

// Collects the owner ids, which are the record keys, in list order, so comparing the result checks
// the placing order too.
std::vector<uint32_t> Keys(const std::vector<Visual::CStaticEntity*>& visuals)
{
    std::vector<uint32_t> keys;
    for (const Visual::CStaticEntity* visual : visuals)
        keys.push_back(visual->GetOwnerId());
    return keys;
}

class GameLevelTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        // mkdtemp needs the six X at the end and overwrites them in place, hence a mutable string
        // of its own.
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-game-level-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The trailing slash matters: paths are made by plain concatenation, and MakeTemplates in
        // the derived fixture already writes into this folder.
        folder = pattern + "/";
        yard = std::make_unique<leveltest::SYardServices>(folder, PatchGround::STextureBudget{2, 25});
        visualLevel = std::make_unique<Visual::CLevel>(*yard->waterTemplates, *yard->grids, *yard->terrain,
                                                       *yard->fogMaterials);
        logicLevel = std::make_unique<Logic::CLevel>(nullptr, ToolLevelFixture::kCategoryCount);
        templates = MakeTemplates();
        ASSERT_NE(templates, nullptr);
        descriptions = std::make_unique<Game::CEntityDescriptionSet>(*templates);
        // The descriptions go through the file format and are read back, so the level works with
        // what a reader produced.
        const std::vector<uint8_t> dsc = Tools::WriteEntityDescriptionFile(Yard::Descriptions());
        CBaseMemoryStreamIn in(dsc.data(), uint32_t(dsc.size()), false, false);
        ASSERT_TRUE(descriptions->Read(in));
        decals = std::make_unique<Game::Ground::DynamicDecal::CDefinitions>(nullptr);
        moveEffects = std::make_unique<Game::CMoveEffectDefinitions>(templates.get(), decals.get());
        waterEffects = std::make_unique<Game::CWaterEffectDefinitions>(templates.get());
        // Both lists are static and would otherwise still hold what an earlier test recorded.
        fileErrors.clear();
        exits.clear();
        // The hook records the exit code and returns, so a test can go on to examine a level whose
        // load was refused. The former hook is kept for TearDown.
        previousExit = BaseSetExitHook(&RecordExit);
        CFsFileSystem::GetInstance()->SetErrorCallback(this, &RecordError);
    }
    void TearDown() override
    {
        // The level goes first because it was built on references to nearly everything released
        // below.
        level.reset();
        CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
        BaseSetExitHook(previousExit);
        // The scene's visual entities hold instances of the templates.
        visualLevel.reset();
        waterEffects.reset();
        moveEffects.reset();
        decals.reset();
        // The description set was built on the template manager, so it is released before it.
        descriptions.reset();
        templates.reset();
        // The templates requested their models from the asset manager and therefore go before it.
        // It is null in the plain fixture.
        assets.reset();
        logicLevel.reset();
        visualLevel.reset();
        // The visual level was made from the yard's templates, grids, terrain and fog materials,
        // so the yard outlives it.
        yard.reset();
        // With an error code remove_all does not throw, and a folder that cannot be deleted does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        DisplayTest::TearDown();
    }

    // Called from SetUp once the folder exists. This manager has no template file read into it,
    // which is enough for tests that look at placement and not at models.
    virtual std::unique_ptr<Visual::CTemplateManager> MakeTemplates()
    {
        return std::make_unique<Visual::CTemplateManager>(false);
    }

    // Reads the level file written from the bytes; returns the bytes the
    // file still held after the level was made.
    uint64_t Load(const std::vector<uint8_t>& bytes, bool night)
    {
        // Kept in a member because the damage tests expect the reported error to name exactly this
        // path.
        path = folder + "yard.lvl";
        TestWriteDiskFile(path, bytes);
        CFsFileInput file(path, false);
        // The new level is built before the assignment destroys the old one, so a test that loads
        // repeatedly resets the level first. The file closes on return, while the state stream is
        // still read afterwards.
        level = std::make_unique<Game::CLevel>(*descriptions, *moveEffects, *waterEffects, decals.get(),
                                               *visualLevel, *logicLevel, file, CMatVector3(0.0f, 0.0f, 0.0f),
                                               100000.0f, night, progress);
        return file.Available();
    }
    uint64_t Load(const Tools::SGameSection& section, bool night)
    {
        return Load(Tools::GameLevelBytes(section, ToolYardVisual::Level()), night);
    }

    // The manager splits entities between those updated each frame and the rest. The sum still
    // includes switched-off entities until RestoreLogicLevel removes them.
    size_t EntityCount() const
    {
        const Game::CEntityManager& manager = level->GetEntityManager();
        return manager.GetUpdated().size() + manager.GetOthers().size();
    }
    std::vector<uint32_t> LinkedIds() const
    {
        std::vector<uint32_t> ids;
        logicLevel->CollectLinkedIds(ids);
        return ids;
    }

    static void RecordError(void*, int32_t code, bool, const std::string& file)
    {
        // Code and path are joined into one string, as in "2:" followed by the path, so one
        // comparison checks both.
        fileErrors.push_back(std::to_string(code) + ":" + file);
    }
    static void RecordExit(int32_t code) { exits.push_back(code); }

    // Static because the callbacks are static functions and the error callback ignores its context
    // pointer.
    static inline std::vector<std::string> fileErrors;
    static inline std::vector<int32_t> exits;
    BaseExitHook previousExit = nullptr;

    std::string folder;
    std::string path;
    // From here the members are declared in order of dependency, so default destruction, which
    // runs backwards, would also drop the level first.
    std::unique_ptr<leveltest::SYardServices> yard;
    std::unique_ptr<Visual::CLevel> visualLevel;
    std::unique_ptr<Logic::CLevel> logicLevel;
    // Only where the templates have assets.
    std::unique_ptr<Visual::CAssetManager> assets;
    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Game::CEntityDescriptionSet> descriptions;
    std::unique_ptr<Game::Ground::DynamicDecal::CDefinitions> decals;
    std::unique_ptr<Game::CMoveEffectDefinitions> moveEffects;
    std::unique_ptr<Game::CWaterEffectDefinitions> waterEffects;
    CStageLog progress;
    std::unique_ptr<Game::CLevel> level;
};

TEST_F(GameLevelTest, YardSectionsOfEachVersion)
{
    // Version 0 leaves the logic level untouched, version 1 reads the logic part, and version 2
    // adds one display option byte to each entity record.
    const struct {
        uint8_t version;
        bool logicRead;
        bool entityBytes;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    // The box of an untouched logic level, which is what version 0 must leave in place.
    const CMatBox made = Logic::CLevel(nullptr, 1).GetBounds();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version));
        level.reset();
        // A new logic level for each version, so links and bounds from the previous load cannot
        // satisfy the checks.
        logicLevel = std::make_unique<Logic::CLevel>(nullptr, ToolLevelFixture::kCategoryCount);
        progress = CStageLog();
        EXPECT_EQ(Load(Yard::LevelBytes(c.version), false), 0u) << "the section is read to its end";
        EXPECT_TRUE(fileErrors.empty());
        EXPECT_TRUE(level->IsComplete());
        EXPECT_EQ(level->GetVersion(), c.version);

        const std::vector<Visual::CStaticEntity*>& placed = level->GetPlacedVisuals();
        ASSERT_EQ(placed.size(), size_t(Yard::kEntityCount));
        EXPECT_EQ(Keys(placed), std::vector<uint32_t>(std::begin(Yard::kKeys), std::end(Yard::kKeys)));
        // Records before version 2 carry no option byte, so their visuals must show 0.
        for (uint32_t i = 0; i < Yard::kEntityCount; ++i)
            EXPECT_EQ(placed[i]->GetDisplayOptions(), c.entityBytes ? Yard::kEntityBytes[i] : 0) << i;
        EXPECT_TRUE(level->GetSwitchedOff().empty());
        ASSERT_NE(level->GetStateStream(), nullptr);

        // The placement: rotation rows, then the position.
        Game::CEntity* leaf = level->FindEntity(Yard::kDoorLeafKey);
        ASSERT_NE(leaf, nullptr);
        // A row0.z of -1 with a row2.x of 1 is a quarter turn about the vertical axis; swapped
        // rows and columns would flip both signs.
        const CMatMatrix43& at = leaf->GetVisual()->GetTransform();
        EXPECT_FLOAT_EQ(at.row3.x, 79.5f);
        EXPECT_FLOAT_EQ(at.row3.z, 45.0f);
        EXPECT_NEAR(at.row0.z, -1.0f, 1e-6f);
        EXPECT_NEAR(at.row2.x, 1.0f, 1e-6f);
        EXPECT_EQ(level->FindEntity(999), nullptr);

        const std::vector<uint32_t> linked = LinkedIds();
        const CMatBox bounds = logicLevel->GetBounds();
        const std::vector<SStage> stages = progress.Only({"Visual Level", "Game Level", "Logic Level"});
        if (c.logicRead) {
            EXPECT_NE(std::find(linked.begin(), linked.end(), Yard::kDoorLeafKey), linked.end());
            // The terrain world's box, not the unit box the level was made with.
            const CMatBox terrain = visualLevel->GetBounds();
            EXPECT_FLOAT_EQ(bounds.minimum.x, terrain.minimum.x);
            EXPECT_FLOAT_EQ(bounds.minimum.y, terrain.minimum.y);
            EXPECT_FLOAT_EQ(bounds.maximum.x, terrain.maximum.x);
            EXPECT_FLOAT_EQ(bounds.maximum.z, terrain.maximum.z);
            EXPECT_NEAR(bounds.minimum.x, 0.0f, 1e-3f);
            EXPECT_NEAR(bounds.maximum.x, ToolYardVisual::kSize, 1e-3f);
            EXPECT_NEAR(bounds.maximum.z, ToolYardVisual::kSize, 1e-3f);
            // All three stages open at depth 1, so they follow one another and none is nested in
            // another.
            EXPECT_EQ(stages, (std::vector<SStage>{
                                  {1, "Visual Level", 0.6f}, {1, "Game Level", 0.4f}, {1, "Logic Level", 0.6f}}));
        } else {
            EXPECT_TRUE(linked.empty());
            // Compared exactly, since nothing may have written to this box.
            EXPECT_EQ(bounds.minimum.x, made.minimum.x);
            EXPECT_EQ(bounds.maximum.z, made.maximum.z);
            EXPECT_EQ(stages, (std::vector<SStage>{{1, "Visual Level", 0.6f}, {1, "Game Level", 0.4f}}));
        }
        // Drops the state stream and the list of placed visuals, while the entities themselves
        // stay.
        level->RestoreLogicLevel();
        EXPECT_EQ(level->GetStateStream(), nullptr);
        EXPECT_TRUE(level->GetPlacedVisuals().empty());
        EXPECT_EQ(EntityCount(), size_t(Yard::kEntityCount));
        level->Update(0.0f);
    }
    // The exit list is not cleared between versions, so this covers all three loads.
    EXPECT_TRUE(exits.empty());
}

TEST_F(GameLevelTest, FindEntitySearchesTheUpdatedListAndTheOthers)
{
    // Set before the load, because the entities are sorted into the two lists when they are made.
    descriptions->FindForCreation(Yard::kDoorLeafDescription)->SetUpdatedEveryFrame(true);
    Load(Yard::LevelBytes(2), false);
    ASSERT_EQ(level->GetEntityManager().GetUpdated().size(), 1u);
    EXPECT_EQ(level->FindEntity(Yard::kDoorLeafKey), level->GetEntityManager().GetUpdated()[0].get());
    // The walls are not updated each frame, so finding them proves that the second list is
    // searched as well.
    Game::CEntity* walls = level->FindEntity(Yard::kWallsKey);
    ASSERT_NE(walls, nullptr);
    EXPECT_EQ(walls->GetVisual()->GetOwnerId(), Yard::kWallsKey);
}

// Records: A day only, B of an unknown description, C every time; state
// records only for the two that are placed, of unequal lengths.
TEST_F(GameLevelTest, TheOtherTimeOfDayIsRemovedAfterItsStateAndAnUnknownIdTakesNoState)
{
    const uint32_t kA = 11, kB = 12, kC = 13;
    Tools::SGameSection section;
    section.version = 2;
    // Description 77 is not in the set, so B makes no entity and no visual.
    section.entities = {Record(Yard::kCrateDescription, kA, 0x1, 10.0f), Record(77, kB, 0x3, 20.0f),
                        Record(Yard::kCrateDescription, kC, 0x3, 30.0f)};
    // C is the third record but the second visual placed, so finding 0x10 at index 1 shows that
    // the byte stays with its record when B is skipped.
    section.entities[2].entityByte = 0x10;
    // Two state records for three entity records: A takes the first and C the second.
    section.states = {Tools::MaterialState(std::nullopt), Tools::MaterialState(Tools::SMaterialParameterBlock{})};
    section.states[1].bytes.push_back(0xEE);  // a longer record than the first
    section.logicPart = Yard::LogicPart(false);

    const struct {
        bool night;
        std::vector<uint32_t> switchedOff;
        std::vector<uint32_t> left;
    } cases[] = {{true, {kA}, {kC}}, {false, {}, {kA, kC}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.night ? "night" : "day");
        level.reset();
        Load(section, c.night);
        EXPECT_TRUE(fileErrors.empty()) << "two records are enough for the two placed visuals";
        ASSERT_TRUE(level->IsComplete());
        // A is placed at night too, because its state record has to be consumed before C's can be
        // reached.
        EXPECT_EQ(Keys(level->GetPlacedVisuals()), (std::vector<uint32_t>{kA, kC}));
        EXPECT_EQ(level->GetPlacedVisuals()[1]->GetDisplayOptions(), 0x10);
        std::vector<uint32_t> off;
        for (Game::CEntity* entity : level->GetSwitchedOff())
            off.push_back(entity->GetVisual()->GetOwnerId());
        EXPECT_EQ(off, c.switchedOff);
        // Still two at either time of day; the removal waits for RestoreLogicLevel.
        EXPECT_EQ(EntityCount(), 2u);

        level->RestoreLogicLevel();
        std::vector<uint32_t> left;
        for (uint32_t key : {kA, kB, kC})
            if (level->FindEntity(key))
                left.push_back(key);
        EXPECT_EQ(left, c.left);
        EXPECT_TRUE(level->GetSwitchedOff().empty());
        // A second call finds nothing left to do.
        level->RestoreLogicLevel();
        EXPECT_EQ(EntityCount(), c.left.size());
    }
}

TEST_F(GameLevelTest, ACountOfZeroWithAnEmptyStateBlockIsAnEmptyLevel)
{
    Tools::SGameSection section;
    section.version = 1;
    section.logicPart = Yard::LogicPart(false);
    EXPECT_EQ(Load(section, false), 0u);
    EXPECT_TRUE(fileErrors.empty());
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(EntityCount(), 0u);
    EXPECT_TRUE(level->GetPlacedVisuals().empty());
    // An empty stream is not a null one: null stands for a refused load or for states already
    // handed out.
    ASSERT_NE(level->GetStateStream(), nullptr);
    EXPECT_EQ(level->GetStateStream()->Available(), 0u);
    EXPECT_FALSE(LinkedIds().empty()) << "the logic part after the empty block is read";
    level->RestoreLogicLevel();
    level->Update(0.1f);
}

// A version 2 section whose records were written 64 bytes long: the count
// fits at 64 bytes a record but not at 65.
std::vector<uint8_t> ShortRecordsAsVersion2()
{
    Tools::SGameSection section;
    section.version = 1;
    // Eight records take 512 bytes at 64 each but would need 520 at 65, and the section has no
    // states or logic part to fill the gap of 8.
    for (uint32_t i = 0; i < 8; ++i)
        section.entities.push_back(Record(Yard::kCrateDescription, 40 + i, 0x3, float(i)));
    std::vector<uint8_t> bytes = Tools::GameLevelBytes(section, ToolYardVisual::Level());
    // The version is the first byte. It is changed after writing, so the records keep their
    // version 1 length.
    bytes[0] = 2;
    return bytes;
}

TEST_F(GameLevelTest, ACountSizeOrLengthPastTheDataEndsTheLoadNamingTheFile)
{
    const Tools::SGameSection yardSection = Yard::Section(2);
    // Each case changes its own copy of a good section, so exactly one number or record disagrees
    // with the data around it.
    auto damaged = [&](auto change) {
        Tools::SGameSection section = yardSection;
        change(section);
        return Tools::GameLevelBytes(section, ToolYardVisual::Level());
    };
    std::vector<uint8_t> logicCut = Tools::GameLevelBytes(yardSection, ToolYardVisual::Level());
    // The logic part is last in the data, so cutting half its length off the end leaves the
    // entities and states whole.
    logicCut.resize(logicCut.size() - yardSection.logicPart.size() / 2);

    // A bad count is refused before any entity is made, hence 0. The state and logic errors show
    // up only after the yard's five entities exist, hence 5. In the state length case, index 4 is
    // the last record, so the four before it are good.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t entities;  // made before the refusal
    } cases[] = {
        {"entity count", damaged([](Tools::SGameSection& s) { s.entityCount = 1000; }), 0},
        {"entity count of huge records", damaged([](Tools::SGameSection& s) { s.entityCount = 0xFFFFFFFFu; }), 0},
        {"records counted at 65 bytes", ShortRecordsAsVersion2(), 0},
        {"state block size", damaged([](Tools::SGameSection& s) { s.stateBlockSize = 1u << 20; }), 5},
        {"state length", damaged([](Tools::SGameSection& s) { s.states[4].length = 400; }), 5},
        {"one state record short", damaged([](Tools::SGameSection& s) { s.states.pop_back(); }), 5},
        {"logic part cut", logicCut, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        level.reset();
        // The refused load may have been handed this logic level already, so the next case starts
        // with a new one.
        logicLevel = std::make_unique<Logic::CLevel>(nullptr, ToolLevelFixture::kCategoryCount);
        fileErrors.clear();
        exits.clear();
        Load(c.bytes, false);
        // Comparing whole lists also checks that the failure is reported once and the exit
        // requested once.
        EXPECT_EQ(fileErrors, std::vector<std::string>{"2:" + path});
        EXPECT_EQ(exits, std::vector<int32_t>{1});
        EXPECT_FALSE(level->IsComplete());
        EXPECT_EQ(EntityCount(), c.entities);
        EXPECT_TRUE(level->GetPlacedVisuals().empty()) << "no state is handed out";
        EXPECT_EQ(level->GetStateStream(), nullptr);
        // The level still runs and goes cleanly.
        level->RestoreLogicLevel();
        level->Update(0.1f);
    }
}

// The crates' resource template over a real box model, so that their states
// land in the nodes' material bindings.
class GameLevelStateTest : public GameLevelTest {
protected:
    // Runs inside the base SetUp, after the folder is made and before the descriptions are built
    // on the manager. It also creates the asset manager that Activate needs.
    std::unique_ptr<Visual::CTemplateManager> MakeTemplates() override
    {
        TestWriteDiskFile(folder + "crate.crf",
                          scntest::Box({-1, 0, -1}, {1, 2, 1}, scntest::Colour(0.8f, 0.5f, 0.2f)));
        assets = std::make_unique<Visual::CAssetManager>(folder);
        Tools::STemplateRecord crate;
        crate.id = Yard::kCrateTemplate;
        crate.name = "crate";
        // The state names the model file written above; the asset manager looks for it in the same
        // folder.
        crate.states = {{"default", 0, {"crate.crf"}}};
        Tools::STemplateFile file;
        file.blocks = {Tools::STemplateBlock{uint8_t(Visual::kTemplateResource), {crate}}};
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(file);
        auto manager = std::make_unique<Visual::CTemplateManager>(false);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        // A separate progress object keeps this read out of the fixture's stage log.
        CBaseProgress quiet;
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and this function
        // has to return the manager.
        EXPECT_TRUE(manager->ReadTemplateFile(stream, quiet));
        return manager;
    }
    // The crates' model loaded and every placed visual built on "default".
    void Activate()
    {
        CBaseProgress quiet;
        // The first pass asks the asset manager for the models, LoadRequested reads them, and the
        // second pass lets the templates pick them up. Activation needs all three steps, and must
        // come before RestoreLogicLevel, which empties the list walked below.
        templates->UpdateRequests(*assets);
        assets->LoadRequested(quiet);
        templates->UpdateRequests(*assets);
        for (Visual::CStaticEntity* visual : level->GetPlacedVisuals())
            ASSERT_TRUE(visual->TryActivate());
    }
    // The first texture id of the first node's first binding; -2 for none.
    static int32_t FirstTexture(const Visual::CStaticEntity& visual)
    {
        if (visual.GetResource() == nullptr || visual.GetResource()->GetAllNodes().empty())
            return -2;
        CScnMeshNode* node = visual.GetResource()->GetAllNodes()[0];
        // Bindings do not exist until a state is restored, so -2 also tells an activated crate
        // without its state from a restored one.
        if (!node->Bindings().Created())
            return -2;
        return node->Bindings().bindings[0].textureIds[0];
    }
};

TEST_F(GameLevelStateTest, EachCrateOfTheYardTakesItsOwnState)
{
    Load(Yard::LevelBytes(2), false);
    ASSERT_TRUE(level->IsComplete());
    Activate();
    std::vector<Visual::CStaticEntity*> crates;
    for (uint32_t key : Yard::kCrateKeys)
        crates.push_back(level->FindEntity(key)->GetVisual());
    // Activation alone creates no bindings, so the ids found later can only come from the restored
    // states.
    EXPECT_EQ(FirstTexture(*crates[0]), -2);
    level->RestoreLogicLevel();
    EXPECT_EQ(FirstTexture(*crates[0]), Yard::kCrateStateSeeds[0]);
    EXPECT_EQ(FirstTexture(*crates[1]), Yard::kCrateStateSeeds[1]);
}

TEST_F(GameLevelStateTest, ADayOnlyCrateAtNightIsRestoredThenRemovedAndTheNextCrateGetsItsOwnState)
{
    // Builds a state of one node with one binding, whose first texture id comes out as the seed.
    // The seed thus tells which record a crate received.
    auto crateState = [](int32_t seed) {
        Tools::SMaterialParameterBlock block;
        block.nodes.resize(1);
        block.nodes[0].bindings = {Tools::MaterialParameterRecord(seed)};
        return Tools::MaterialState(block);
    };
    Tools::SGameSection section;
    section.version = 2;
    section.entities = {Record(Yard::kCrateDescription, 21, 0x1, 10.0f), Record(77, 22, 0x3, 20.0f),
                        Record(Yard::kCrateDescription, 23, 0x3, 30.0f)};
    // Seed 5 belongs to entity 21 and seed 9 to entity 23. If the unknown entity 22 used up a
    // record, 23 would not get 9.
    section.states = {crateState(5), crateState(9)};
    section.logicPart = Yard::LogicPart(false);
    Load(section, true);
    ASSERT_TRUE(level->IsComplete());
    Activate();
    Visual::CStaticEntity* dayOnly = level->FindEntity(21)->GetVisual();
    // Keeps the visual alive after its entity is removed, so its bindings and flags can still be
    // read. The Release at the end balances it, and the pointer must not be used after that.
    dayOnly->AddReference();
    level->RestoreLogicLevel();
    EXPECT_EQ(level->FindEntity(21), nullptr);
    EXPECT_EQ(FirstTexture(*dayOnly), 5) << "restored before it was removed";
    EXPECT_TRUE(dayOnly->HasStateFlags(Visual::kEntityFinished));
    ASSERT_NE(level->FindEntity(23), nullptr);
    EXPECT_EQ(FirstTexture(*level->FindEntity(23)->GetVisual()), 9);
    dayOnly->Release();
}

// The state block keeps the level stream's byte order: the lengths of a
// swapped section are read swapped.
TEST_F(GameLevelStateTest, ASwappedSectionReadsItsStateLengthsSwapped)
{
    Tools::SGameSection section = Yard::Section(0);
    for (uint32_t i = 0; i < 2; ++i) {
        Tools::SMaterialParameterBlock block;
        block.nodes.resize(1);
        block.nodes[0].bindings = {Tools::MaterialParameterRecord(Yard::kCrateStateSeeds[i])};
        // The crates' states are the third and fourth records. Each is written swapped, to match
        // the section around it.
        section.states[2 + i] = Tools::MaterialState(block, true);
    }
    const std::vector<uint8_t> bytes = Tools::GameLevelBytes(section, ToolYardVisual::Level(), true);
    // Built from memory and not through Load, because the stream itself has to be marked as
    // swapped.
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, true);
    level = std::make_unique<Game::CLevel>(*descriptions, *moveEffects, *waterEffects, decals.get(), *visualLevel,
                                           *logicLevel, in, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false,
                                           progress);
    ASSERT_TRUE(level->IsComplete());
    EXPECT_EQ(in.Available(), 0u);
    EXPECT_EQ(Keys(level->GetPlacedVisuals()), std::vector<uint32_t>(std::begin(Yard::kKeys), std::end(Yard::kKeys)));
    Activate();
    level->RestoreLogicLevel();
    // The states are read one after another, so the second crate gets its own seed only if the
    // lengths before it were read in the right byte order.
    EXPECT_EQ(FirstTexture(*level->FindEntity(Yard::kCrateKeys[1])->GetVisual()), Yard::kCrateStateSeeds[1]);
}

}  // namespace
