/*
 * Checks that CPlayerResources builds a full character set from files on disk and answers lookups
 * by body, slot, item, gender and clip length. The fixture's SetUp puts a complete set under
 * Root(); a test that needs other files changes them with WriteFile or RemoveFile before it calls
 * Load, since loading reads what is on disk at that moment. Trouble is recorded rather than ending
 * the run: fatal errors and exits on root, refusals on log. One test loads with its own progress
 * recorder instead of Load, and the last reads weapon templates without the player resources.
 */
#include "animation/AniAnimation.h"
#include "base/BaseMemoryStream.h"
#include "visual/VisTemplates.h"
#include "animation/AniSkeleton.h"
#include "display/DspTexture.h"
#include "game/PlayerResources.h"
#include "physics/PskRagdoll.h"
#include "physics/PskRagdollInstance.h"
#include "scene/ScnResource.h"
#include "tests/game/CharacterSetTestSupport.h"
#include "tools/game/ToolPlayerBodyFile.h"

#include <algorithm>
#include <set>

namespace {

using namespace Game::Kv;
using gametest::CharacterSetTest;

// A clip's length in seconds, as the writer gives it.
constexpr float Frames(float count)
{
    // Lets the tables give clip lengths in frames, while the clips and PickPortraitAnimation work
    // in seconds.
    return count / Tools::kPortraitFramesPerSecond;
}

bool Contains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

TEST_F(CharacterSetTest, LoadsEveryPartOfTheSet)
{
    CPlayerResources& r = Load();
    EXPECT_TRUE(root->Errors().empty());
    EXPECT_TRUE(root->Exits().empty());
    // No model refused as damaged, no shadow without positions.
    EXPECT_TRUE(log->Messages().empty()) << log->Messages()[0];

    // 51 male and 204 female clips; the child has none.
    size_t clips[3] = {};
    for (int32_t body = 0; body < 3; ++body) {
        for (int32_t kind = 0; kind < kPortraitKindCount; ++kind) {
            for (int32_t variant = 0; variant < kPortraitVariantCount; ++variant)
                clips[body] += r.GetPortraitAnimations(body, kind, variant).size();
        }
    }
    // 204 is 4 times 51, as the female lists fill four variants where the male lists fill one.
    // Both together make 255, which must equal the number of clip files.
    EXPECT_EQ(clips[0], 51u);
    EXPECT_EQ(clips[1], 204u);
    EXPECT_EQ(clips[2], 0u);
    EXPECT_EQ(clips[0] + clips[1], size_t(Tools::kPortraitClipFileCount));
    // The male lists use variant 0 only; every female variant has the kind's clips.
    EXPECT_EQ(r.GetPortraitAnimations(0, 0, 0).size(), 3u);
    EXPECT_TRUE(r.GetPortraitAnimations(0, 0, 1).empty());
    EXPECT_EQ(r.GetPortraitAnimations(1, 10, 3).size(), 3u);
    EXPECT_EQ(r.GetPortraitAnimations(1, 7, 2).size(), 10u);

    for (int32_t body = 0; body < 3; ++body) {
        SCOPED_TRACE(body);
        ASSERT_NE(r.GetReferenceMesh(body), nullptr);
        ASSERT_NE(r.GetShadowMesh(body), nullptr);
        const CAniSkeleton* skeleton = r.GetReferenceMesh(body)->GetSkeleton();
        ASSERT_NE(skeleton, nullptr);
        for (const char* bone : Tools::kMannequinBones)
            EXPECT_GE(skeleton->FindBoneByName(bone), 0) << bone;
        ASSERT_NE(r.GetReferenceMesh(body)->GetMeshFile(), nullptr);
        EXPECT_EQ(r.GetReferenceMesh(body)->GetMeshFile()->subMeshes.size(), 1u);
        const SScnGeometryMesh* shadowGeometry = nullptr;
        const SScnSkinInfo* shadowSkin = nullptr;
        EXPECT_TRUE(r.GetShadowMesh(body)->GetShadowGeometry(shadowGeometry, shadowSkin));
        const CAniSkeleton* feet = r.GetFootSkeleton(body);
        ASSERT_NE(feet, nullptr);
        EXPECT_GE(feet->FindBoneByName("Bone01_L_Toe0"), 0);
        EXPECT_GE(feet->FindBoneByName("Bone01_R_Toe0"), 0);
        // The toes and their ancestors only.
        EXPECT_LT(feet->FindBoneByName("Bone01_Head"), 0);
        EXPECT_EQ(feet->GetBoneCount(), 5u);
        for (int32_t colour = 0; colour < kSkinColourCount; ++colour) {
            ASSERT_NE(r.GetSkinColourTexture(body, colour), nullptr);
            // A texture whose file is missing still comes back as a non-null fallback, so the null
            // check alone would pass; IsFallback tells whether the real file was loaded.
            EXPECT_FALSE(DspTextures()->IsFallback(r.GetSkinColourTexture(body, colour)->GetId()));
        }
        EXPECT_FALSE(DspTextures()->IsFallback(r.GetSkinNormalTexture(body)->GetId()));
        EXPECT_FALSE(DspTextures()->IsFallback(r.GetSkinXTexture(body)->GetId()));
    }
    for (int32_t eye = 0; eye < kEyeColourCount; ++eye)
        EXPECT_FALSE(DspTextures()->IsFallback(r.GetEyeTexture(eye)->GetId()));
    EXPECT_EQ(DspTextures()->GetSearchPath(1), Root() + "textures\\characters\\");

    for (int32_t i = 0; i < kRagdollCount; ++i) {
        SCOPED_TRACE(kRagdollNames[i]);
        const SPskRagdollSet* set = r.GetRagdoll(i);
        ASSERT_NE(set, nullptr);
        ASSERT_NE(set->description, nullptr);
        for (const char* body : Tools::kRagdollBodies)
            EXPECT_GE(PskFindRagdollPartIndex(body, *set->description), 0) << body;
    }
    EXPECT_EQ(r.GetAliveRagdoll(kBodyChild), r.GetRagdoll(3));
    // Index 4 is outside the ragdolls and gives null instead of reading past them.
    EXPECT_EQ(r.GetRagdoll(4), nullptr);
    // The load must close each progress stage it opens, so none is left open on the fixture's
    // progress.
    EXPECT_EQ(progress.GetStageCount(), 0u);

    // Every item of the body file in both genders.
    for (int32_t item : {Tools::kItemCap, Tools::kItemHead, Tools::kItemGlasses, Tools::kItemTorsoNaked,
                         Tools::kItemTorsoShirt, Tools::kItemVest, Tools::kItemPouch, Tools::kItemRadio,
                         Tools::kItemLegs, Tools::kItemFeet}) {
        // The test does not know an item's slot, so it tries every slot and skips those without a
        // male record. The flag makes an item that is recorded nowhere fail, where the loop alone
        // would pass without checking anything.
        bool found = false;
        for (int32_t slot = 0; slot < kBodyPartSlotCount; ++slot) {
            const SBodyPartVisual* male = FindBodyPartVisual(slot, item, r, kBodyMale);
            const SBodyPartVisual* female = FindBodyPartVisual(slot, item, r, kBodyFemale);
            if (male == nullptr)
                continue;
            found = true;
            ASSERT_NE(female, nullptr) << item;
            EXPECT_NE(male->mesh, female->mesh);
            ASSERT_NE(male->mesh->GetMeshFile(), nullptr);
            ASSERT_NE(female->mesh->GetMeshFile(), nullptr);
            EXPECT_FALSE(male->mesh->GetMeshFile()->slots.empty());
            EXPECT_EQ(male->mesh->GetMeshFile()->slots.size(), female->mesh->GetMeshFile()->slots.size());
            // A search with rfind from position 0 can only match at the beginning, so a result of
            // 0 means that the name starts with the prefix.
            EXPECT_EQ(male->mesh->GetName().rfind("m_", 0), 0u);
            EXPECT_EQ(female->mesh->GetName().rfind("f_", 0), 0u);
        }
        EXPECT_TRUE(found) << item;
    }
}

TEST_F(CharacterSetTest, RoofRecordTakesItsLoadedValues)
{
    const SMtlModifierParameters& p = Load().GetRoofParameters();
    EXPECT_EQ(p.flags, 0x3Du);
    EXPECT_EQ(p.blendAtLeast, 0);
    const int32_t integers[5] = {p.depthMode, p.colorWriteMask, p.blendMode, p.blendPreset, p.alphaTest};
    const int32_t expected[5] = {9, 14, 3, 7, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(integers[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(p.alphaReference, 0.5f);
    EXPECT_FLOAT_EQ(p.blendFactor, 0.45f);
    EXPECT_EQ(p.cullMode, 2);
    EXPECT_FLOAT_EQ(p.depthBias, 0.0f);
    EXPECT_FLOAT_EQ(p.slopeBias, 0.0f);
}

TEST_F(CharacterSetTest, TalkLoopFitsTheWantedLength)
{
    const CPlayerResources& r = Load();
    const std::vector<CAniAnimation*>& male = r.GetPortraitAnimations(kBodyMale, 6, 0);
    ASSERT_EQ(male.size(), 10u);
    // PickPortraitAnimation takes the longest clip strictly shorter than the wanted length, and
    // the shortest clip when none is shorter. With the clips of this set, 100 frames give 90,
    // exactly 90 give 75, and 5 give 15, although 15 is longer than asked. A variant, kind or
    // gender out of range gives null, as an empty list does.
    struct Case {
        const char* name;
        int32_t kind, variant, gender;
        float wanted;
        float expectedFrames;  // 0: none
    } cases[] = {
        {"100 frames: the longest below", 6, 0, 0, Frames(100), 90},
        {"exactly 90 frames: strictly below", 7, 0, 0, Frames(90), 75},
        {"beyond every clip", 8, 0, 0, Frames(1000), 300},
        {"shorter than every clip: the shortest", 9, 0, 0, Frames(5), 15},
        {"zero", 6, 0, 0, 0.0f, 15},
        {"female variant 2", 6, 2, 1, Frames(200), 180},
        {"female variant 3", 9, 3, 1, Frames(46), 45},
        {"the child's list", 6, 0, 2, Frames(100), 0},
        {"a male variant list left empty", 6, 1, 0, Frames(100), 0},
        {"variant 4", 6, 4, 1, Frames(100), 0},
        {"variant -1", 6, -1, 1, Frames(100), 0},
        {"kind 11", 11, 0, 0, Frames(100), 0},
        {"gender 3", 6, 0, 3, Frames(100), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CAniAnimation* clip = r.PickPortraitAnimation(c.kind, c.variant, c.gender, c.wanted);
        if (c.expectedFrames == 0) {
            EXPECT_EQ(clip, nullptr);
            continue;
        }
        ASSERT_NE(clip, nullptr);
        EXPECT_NEAR(clip->GetDuration(), Frames(c.expectedFrames), 1e-5f);
    }
    // A negative length picks at random among the list's clips, and over
    // many picks more than one of them.
    std::set<const CAniAnimation*> picked;
    // The choice is random, so the test fixes no sequence: each pick must belong to the list, and
    // 200 picks from ten clips must give at least two different ones.
    for (int i = 0; i < 200; ++i) {
        const CAniAnimation* clip = r.PickPortraitAnimation(6, 0, 0, -1.0f);
        ASSERT_NE(std::find(male.begin(), male.end(), clip), male.end());
        picked.insert(clip);
    }
    EXPECT_GT(picked.size(), 1u);
    EXPECT_EQ(r.PickPortraitAnimation(6, 0, 2, -1.0f), nullptr);
}

TEST_F(CharacterSetTest, BodyPartRecordsByGender)
{
    Tools::CToolPlayerBodyFile file;
    file.Resource(1, Tools::OutfitMeshName(Tools::kResourceTorsoShirt, 0))
        .Resource(2, Tools::OutfitMeshName(Tools::kResourceTorsoShirt, 1))
        .Resource(3, Tools::OutfitMeshName(Tools::kResourceHead, 0))
        .Part("Torso", 31, 'm', 1, {"m_a", "m_b", "m_c"})
        .Part("Torso", 31, 'f', 2, {"f_a", "f_b", "f_c"})
        // Only a female record.
        .Part("Vest", 70, 'f', 2, {"v_a", "v_b", "v_c"})
        // Any letter but "f" is the male variant.
        .Part("Legs", 71, 'x', 1, {"l_a", "l_b", "l_c"})
        .Part("Head", 10, 'm', 3, {"h_a", "h_b", "h_c", ""})
        .Part("Head", 11, 'm', 3, {"h_a", "h_b", "h_c", "h_d"});
    WriteFile("configs/playerbodies.txt", file.Text());
    const CPlayerResources& r = Load();

    // One table holds both genders of an item: the male record has the item number 31 as its key,
    // the female one a negative key, here -33 (-31 - 2). That is why the torso table counts two
    // records for one item.
    EXPECT_EQ(r.GetPartTable(kSlotTorso).size(), 2u);
    ASSERT_NE(r.FindVisual(kSlotTorso, 31), nullptr);
    ASSERT_NE(r.FindVisual(kSlotTorso, -33), nullptr);
    EXPECT_EQ(r.FindVisual(kSlotTorso, 31)->mesh, r.FindResource(1));
    EXPECT_EQ(r.FindVisual(kSlotTorso, -33)->mesh, r.FindResource(2));

    // A male or child lookup reads the male record and a female lookup the female one, with no
    // falling back to the other: item 70 has only a female record, so male and child get none, and
    // 71 only a male one, so female gets none. The item must also be in the slot asked for, and
    // slots -1 and 8 give null.
    struct Case {
        int32_t slot, item, gender;
        int32_t expectedResource;  // 0: none
    } cases[] = {
        {kSlotTorso, 31, kBodyMale, 1},   {kSlotTorso, 31, kBodyFemale, 2}, {kSlotTorso, 31, kBodyChild, 1},
        {kSlotVest, 70, kBodyFemale, 2},  {kSlotVest, 70, kBodyMale, 0},    {kSlotVest, 70, kBodyChild, 0},
        {kSlotLegs, 71, kBodyMale, 1},    {kSlotLegs, 71, kBodyFemale, 0},  {kSlotTorso, 70, kBodyFemale, 0},
        {kSlotHead, 10, kBodyMale, 3},    {-1, 31, kBodyMale, 0},           {8, 31, kBodyMale, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " item " << c.item << " gender " << c.gender);
        const SBodyPartVisual* visual = FindBodyPartVisual(c.slot, c.item, r, c.gender);
        if (c.expectedResource == 0) {
            EXPECT_EQ(visual, nullptr);
            continue;
        }
        ASSERT_NE(visual, nullptr);
        EXPECT_EQ(visual->mesh, r.FindResource(c.expectedResource));
    }

    // A "Head" with an empty fourth name has no fourth texture; other
    // slots never have one.
    EXPECT_EQ(r.FindVisual(kSlotHead, 10)->textures[3], nullptr);
    ASSERT_NE(r.FindVisual(kSlotHead, 11)->textures[3], nullptr);
    EXPECT_EQ(r.FindVisual(kSlotTorso, 31)->textures[3], nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(r.FindVisual(kSlotTorso, 31)->textures[i], nullptr);
    // Texture names the set has no file for take the fallback texture.
    EXPECT_TRUE(DspTextures()->IsFallback(r.FindVisual(kSlotTorso, 31)->textures[0]->GetId()));
    EXPECT_TRUE(root->Exits().empty());
}

TEST_F(CharacterSetTest, EntriesThatMakeNoRecord)
{
    Tools::CToolPlayerBodyFile file;
    file.Resource(1, Tools::OutfitMeshName(Tools::kResourceTorsoShirt, 0))
        .Resource(2, Tools::OutfitMeshName(Tools::kResourceLegs, 0))
        // An unknown resource id.
        .Part("Torso", 30, 'm', 99, {"a", "b", "c"})
        .Part("Torso", 31, 'm', 1, {"first", "b", "c"})
        // A second entry for the same key, even under another resource.
        .Part("torso", 31, 'm', 2, {"second", "b", "c"})
        // A resource named after the entry that wanted it.
        .Part("Legs", 50, 'm', 3, {"a", "b", "c"})
        .Resource(3, Tools::OutfitMeshName(Tools::kResourceLegs, 0));
    WriteFile("configs/playerbodies.txt", file.Text());
    const CPlayerResources& r = Load();
    // Entries take effect in file order and are not revisited. Item 50 asks for resource 3 before
    // it is declared, so it gets no record, though resource 3 itself loads afterwards. For item 31
    // the first entry keeps its place, so its mesh stays resource 1.
    EXPECT_EQ(r.FindVisual(kSlotTorso, 30), nullptr);
    ASSERT_NE(r.FindVisual(kSlotTorso, 31), nullptr);
    EXPECT_EQ(r.FindVisual(kSlotTorso, 31)->mesh, r.FindResource(1));
    EXPECT_EQ(r.FindVisual(kSlotLegs, 50), nullptr);
    EXPECT_NE(r.FindResource(3), nullptr);
    EXPECT_EQ(r.FindResource(99), nullptr);
}

TEST_F(CharacterSetTest, ResourceIdTakenAgainKeepsEarlierRecordsDrawable)
{
    const std::string shirt = Tools::OutfitMeshName(Tools::kResourceTorsoShirt, 0);
    const std::string legs = Tools::OutfitMeshName(Tools::kResourceLegs, 0);
    Tools::CToolPlayerBodyFile file;
    // The order is the point: id 5 is the shirt when the torso entry is read and the legs when the
    // legs entry is read. Each record takes the mesh that the id had at that moment, and
    // FindResource(5) ends with the later one.
    file.Resource(5, shirt).Part("Torso", 31, 'm', 5, {"a", "b", "c"}).Resource(5, legs).Part("Legs", 50, 'm', 5,
                                                                                                {"a", "b", "c"});
    WriteFile("configs/playerbodies.txt", file.Text());
    const CPlayerResources& r = Load();
    ASSERT_NE(r.FindResource(5), nullptr);
    EXPECT_EQ(r.FindResource(5)->GetName(), "m_legs_01");
    EXPECT_EQ(r.FindVisual(kSlotLegs, 50)->mesh, r.FindResource(5));
    // The torso record still has its shirt, alive (the sanitizers would see it freed).
    const CScnResource* torso = r.FindVisual(kSlotTorso, 31)->mesh;
    ASSERT_NE(torso, nullptr);
    EXPECT_EQ(torso->GetName(), "m_torso_shirt_01");
    // Counting the sub-meshes reads the earlier model's own data, so a freed model would be
    // touched here; the shirt has three.
    EXPECT_EQ(torso->GetMeshFile()->subMeshes.size(), 3u);
}

TEST_F(CharacterSetTest, ResourceNamesLeavingTheCharacterFolderAreRefused)
{
    // A model outside the character folder that the unsafe join would reach.
    const std::string shirt = Tools::OutfitMeshName(Tools::kResourceTorsoShirt, 0);
    // The copy is a loadable model, so a null resource for the names that lead to it comes from
    // the refusal of the name and not from a missing file.
    std::filesystem::copy_file(std::filesystem::path(Root()) / "character" / shirt,
                               std::filesystem::path(Root()) / "outside.crf");
    // The names climb out with either separator, through a subfolder, by an absolute path or a
    // drive letter, or are empty. The third goes down one folder and up two, so it ends one above
    // the character folder. Entry 10 is a plain file name that must still load after all the
    // refusals before it.
    const struct {
        int32_t id;
        const char* name;
        bool loaded;
    } cases[] = {
        {1, "..\\outside.crf", false},
        {2, "../outside.crf", false},
        {3, "sub\\..\\..\\outside.crf", false},
        {4, "..", false},
        {5, "/etc/passwd", false},
        {6, "\\outside.crf", false},
        {7, "C:\\outside.crf", false},
        {8, "", false},
        {10, shirt.c_str(), true},
    };
    Tools::CToolPlayerBodyFile file;
    for (const auto& c : cases)
        file.Resource(c.id, c.name);
    WriteFile("configs/playerbodies.txt", file.Text());
    const CPlayerResources& r = Load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.FindResource(c.id) != nullptr, c.loaded);
        if (!c.loaded) {
            EXPECT_TRUE(Contains(log->Messages(), "\"" + std::string(c.name) + "\" refused")) << c.name;
        }
    }
    EXPECT_TRUE(root->Errors().empty());
    EXPECT_TRUE(root->Exits().empty());
}

TEST_F(CharacterSetTest, RequiredFilesMissingTakeTheFatalPathNamingThem)
{
    // One file stands for each required kind: a female and a male clip, a reference mesh, a shadow
    // mesh, a ragdoll and the body file.
    const char* const required[] = {
        "character/female_portrait_talk_loop_happy_120frames_01_25.caf",
        "character/male_portrait_hit_react_03.caf",
        "character/c_ref_mesh.crf",
        "character/female_shadowmesh_01.crf",
        "configs/ragdollalive02.bom",
        "configs/playerbodies.txt",
    };
    for (const char* name : required) {
        SCOPED_TRACE(name);
        // Each file is removed from a fresh set. The framework has already run SetUp once, so the
        // loop tears down before it sets up, and the framework's final TearDown closes the last
        // round.
        TearDown();
        SetUp();
        RemoveFile(name);
        Load();
        ASSERT_FALSE(root->Exits().empty());
        // The exit is recorded instead of ending the process, so Load comes back to the test; only
        // the first code is checked.
        EXPECT_EQ(root->Exits()[0], 1);
        std::string systemName = name;
        // The error text has the path with backslashes, so configs/playerbodies.txt is looked for
        // as configs\playerbodies.txt.
        std::replace(systemName.begin(), systemName.end(), '/', '\\');
        EXPECT_TRUE(Contains(root->Errors(), systemName)) << (root->Errors().empty() ? "" : root->Errors()[0]);
    }
}

TEST_F(CharacterSetTest, MissingTexturesTakeTheFallback)
{
    RemoveFile("textures/characters/m_skin_brown_01_c.dds");
    RemoveFile("textures/characters/m_eyes_green_c.dds");
    RemoveFile("textures/characters/f_torso_shirt_01_n.dds");
    const CPlayerResources& r = Load();
    EXPECT_TRUE(root->Exits().empty());
    // Each removed file is paired with neighbours that are still on disk, as one missing texture
    // must not turn the others into the fallback. The removed files answer to male skin colour 1,
    // eye colour 2 and the second texture, index 1, of the female shirt.
    struct Case {
        const CDspStdTexture* texture;
        bool fallback;
    } cases[] = {
        {r.GetSkinColourTexture(kBodyMale, 1), true},
        {r.GetSkinColourTexture(kBodyMale, 0), false},
        {r.GetSkinColourTexture(kBodyFemale, 1), false},
        {r.GetEyeTexture(2), true},
        {r.GetEyeTexture(3), false},
        {FindBodyPartVisual(kSlotTorso, Tools::kItemTorsoShirt, r, kBodyFemale)->textures[1].get(), true},
        {FindBodyPartVisual(kSlotTorso, Tools::kItemTorsoShirt, r, kBodyMale)->textures[1].get(), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(cases[i].texture, nullptr);
        EXPECT_EQ(DspTextures()->IsFallback(cases[i].texture->GetId()), cases[i].fallback);
    }
}

TEST_F(CharacterSetTest, SkinTexturesReportWithinTheirTenthOfTheStage)
{
    // Keeps every stage name reported, but the progress values of the skin stage alone, since the
    // bound checked below holds only for that stage.
    struct CRecordingProgress : CBaseProgress {
        void OnProgress() override
        {
            names.insert(GetStageName());
            if (GetStageName() == "Player skin textures")
                skinProgress.push_back(GetProgress());
        }
        std::set<std::string> names;
        std::vector<float> skinProgress;
    } recording;
    // The loading screen's stage for the characters: a quarter of the total.
    recording.BeginStage(0.25f, "Characters");
    CPlayerResources resources(Root(), recording);
    EXPECT_EQ(recording.GetStageCount(), 1u);
    // Skin textures 0.1 and body parts 0.8 of the caller's stage are counted.
    EXPECT_NEAR(recording.GetProgress(), 0.25f * 0.9f, 1e-5f);
    // Ending the caller's stage also counts the tenth left over, so the progress goes from 0.225
    // to the full 0.25 checked at the end.
    recording.EndStage();
    EXPECT_EQ(recording.names.count("Player skin textures"), 1u);
    EXPECT_EQ(recording.names.count("Player body parts"), 1u);
    ASSERT_GT(recording.skinProgress.size(), 1u);
    EXPECT_GT(recording.skinProgress.back(), 0.0f);
    ASSERT_FALSE(recording.skinProgress.empty());
    // The skin stage is a tenth of the caller's quarter, so no value may pass 0.025; the small
    // margin is for float rounding.
    for (float value : recording.skinProgress) {
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 0.25f * 0.1f + 1e-6f);
    }
    EXPECT_NEAR(recording.GetProgress(), 0.25f, 1e-5f);
}

// The weapon models of the set, as the weapon set will take them from the
// template manager.
TEST_F(CharacterSetTest, WeaponTemplatesNameLoadableModels)
{
    // The templates are written to memory and read back through the stream, so these bytes must
    // stay alive while the stream is read.
    const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(Tools::WeaponTemplateFile());
    Visual::CTemplateManager manager(false);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    ASSERT_TRUE(manager.ReadTemplateFile(stream, progress));
    struct Case {
        uint32_t id;
        bool upgradable;
    } cases[] = {{Tools::kRifleTemplateId, true},
                 {Tools::kLauncherTemplateId, true},
                 {Tools::kAttachmentTemplateId, true},
                 {Tools::kPlainRifleTemplateId, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Visual::CResourceTemplate* t = manager.FindResourceTemplate(c.id);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->FindState("default"), Visual::kNoTemplateState);
        EXPECT_NE(t->FindState("shadow"), Visual::kNoTemplateState);
        // Comparing two truth values checks both directions: the plain rifle fails here if it does
        // have the state.
        EXPECT_EQ(t->FindState("upgradable") != Visual::kNoTemplateState, c.upgradable);
        for (const auto& [index, state] : t->GetStates()) {
            for (const std::string& name : state.names) {
                CScnResource model(Root() + name, 0);
                ASSERT_NE(model.GetMeshFile(), nullptr) << name;
                // A model is either drawn or casts the shadow: a name with _shadow must have a
                // shadow mesh and no sub-meshes, and any other name must have sub-meshes and no
                // shadow mesh.
                const bool shadow = name.find("_shadow") != std::string::npos;
                EXPECT_EQ(model.GetMeshFile()->shadowMesh != nullptr, shadow) << name;
                EXPECT_EQ(model.GetMeshFile()->subMeshes.empty(), shadow) << name;
            }
        }
    }
    EXPECT_TRUE(root->Errors().empty());
    EXPECT_TRUE(log->Messages().empty());
}

}  // namespace
