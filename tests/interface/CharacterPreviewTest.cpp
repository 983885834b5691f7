// The character portrait on the headless display: the character set's
// portrait models, clips and headwear, the demo set's items, and a test
// clock of fixed steps.
#include "interface/CharacterPreview.h"

#include "animation/AniPose.h"
#include "animation/AniSkeleton.h"
#include "base/BaseRandom.h"
#include "display/DspMeshMaterials.h"
#include "display/DspTexture.h"
#include "game/ItemDescriptionSets.h"
#include "interface/PlayerCharacter.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "materials/MtlLayered.h"
#include "materials/MtlMaterialCallbacks.h"
#include "scene/ScnResource.h"
#include "tests/game/CharacterSetTestSupport.h"
#include "tools/demodata/DemoDataWorldContent.h"

#include <cstring>
#include <vector>

using namespace Client::Interface;

namespace {

// One frame of preview time, in step with clips authored at 30 frames a second, so a frame count
// times kStep gives seconds: 60 steps are two seconds.
constexpr float kStep = 1.0f / 30.0f;

// The base fixture supplies Root() and resources; this one adds the item database and the helpers
// that build characters and read back what a preview made of them. The tests set the preview's
// fields directly where they need a known clip request or variant.
class CharacterPreviewTest : public gametest::CharacterSetTest {
protected:
    void SetUp() override
    {
        CharacterSetTest::SetUp();
        // The item files must be on disk before LoadItemDescriptions reads the same root. A failed
        // write returns from SetUp here, so nothing is loaded from a half-written set.
        ASSERT_TRUE(ToolWriteTextFiles(Root(), Tools::Demo::DemoItemFiles()));
        sets = Game::Kv::LoadItemDescriptions(Root(), database);
        Load();
    }
    void TearDown() override
    {
        // The resources go first, while what the base fixture set up still exists.
        resources.reset();
        CharacterSetTest::TearDown();
    }

    // A male or female mercenary with the set's head and portrait model.
    Client::Interface::SPortraitCharacter Character(const std::string& name, int32_t bodyKind, int32_t a, int32_t c)
    {
        Client::Interface::SPortraitCharacter character;
        character.name = name;
        character.bodyKind = bodyKind;
        character.valueA = a;
        character.valueC = c;
        // The female portrait sits at a fixed offset from the male one, so body kind 1 adds
        // kFemaleResourceOffset and other kinds use the base number.
        character.portraitModel = Tools::kResourcePortrait + (bodyKind == 1 ? Tools::kFemaleResourceOffset : 0);
        character.defaultItems[Game::Kv::kSlotHead] = Tools::kItemHead;
        character.eyeColour = 2;
        // Points into the fixture's database rather than at a copy, so the character must not be
        // used beyond the test that made it.
        character.items = &database.GetItemTable();
        return character;
    }

    // The random part of a skin: the tint and two further skin values. Equality compares raw
    // bytes, which works because six floats leave no padding, and it is exact: the same seed has
    // to reproduce every bit. A member of another size could bring in padding bytes and make equal
    // skins differ.
    struct SSkin {
        float colour[4];
        float twentieth, twentyFirst;
        bool operator==(const SSkin& other) const { return std::memcmp(this, &other, sizeof(SSkin)) == 0; }
    };
    // Copies the values out, so a later change to the material leaves the result alone. Needs a
    // skin material, hence a SetCharacter call before it.
    static SSkin Skin(const CCharacterPreview& preview)
    {
        SSkin skin;
        std::memcpy(skin.colour, preview.skinMaterial->colours[2], sizeof(skin.colour));
        skin.twentieth = preview.skinMaterial->skin[2];
        skin.twentyFirst = preview.skinMaterial->skin[3];
        return skin;
    }
    // The pose's bone matrices, to compare frames.
    static std::vector<float> PoseBytes(const CCharacterPreview& preview)
    {
        // Matrices are appended in bone order as plain floats. Two results can be compared when
        // they come from the same skeleton; one moved bone is enough to make them differ.
        std::vector<float> values;
        const uint32_t bones = preview.pose->GetBoneCount();
        for (uint32_t b = 0; b < bones; ++b) {
            CMatMatrix43 m;
            preview.pose->GetBoneWorldMatrix(b, m);
            const float* f = reinterpret_cast<const float*>(&m);
            values.insert(values.end(), f, f + sizeof(m) / sizeof(float));
        }
        return values;
    }
    // Advances the preview by whole steps with no other work between them, so Run(preview, 60) is
    // two seconds of playback.
    void Run(CCharacterPreview& preview, int frames)
    {
        for (int i = 0; i < frames; ++i)
            preview.Update(*resources, kStep);
    }

    // Declared before the description sets, so it is destroyed after them. The characters' item
    // table pointers lead into it.
    Logic::Kv::CCharacterDatabase database;
    Game::Kv::SItemDescriptionSets sets;
};

// Seed 1 gives the reference draw. The generator is then moved to another seed, so the same draw
// can come after the constructor only if that put the generator back to the state seed 1 gives.
TEST_F(CharacterPreviewTest, TheConstructorReseedsTheGeneratorAndMakesItsTarget)
{
    BaseSRand(1);
    const int32_t first = BaseRand();
    BaseSRand(977);
    CCharacterPreview preview(168, 120);
    EXPECT_EQ(BaseRand(), first);
    ASSERT_NE(preview.GetTexture(), nullptr);
    EXPECT_EQ(preview.GetTexture()->GetWidth(), 168u);
    EXPECT_EQ(preview.GetTexture()->GetHeight(), 120u);
    EXPECT_NE(preview.view, nullptr);
    EXPECT_EQ(preview.idleKind, CCharacterPreview::kNoKind);
    EXPECT_EQ(preview.requestedKind, CCharacterPreview::kNoKind);
    EXPECT_EQ(preview.queuedKind, CCharacterPreview::kNoKind);
    EXPECT_EQ(preview.talkLength, 1.0f);
    // Without a character nothing is drawn and nothing plays.
    preview.Update(*resources, kStep);
    EXPECT_EQ(preview.playback.GetClip(), nullptr);
}

// The name decides whether a character counts as new. The second call differs in eye colour alone
// and must leave skin, pose and eyes as they were; the forced call rebuilds them.
TEST_F(CharacterPreviewTest, TheSameNameChangesNothingUnlessForced)
{
    CCharacterPreview preview(64, 64);
    const auto mara = Character("Mara", 1, 3, 5);
    preview.SetCharacter(*resources, mara, false);
    ASSERT_TRUE(preview.skinMaterial && preview.pose && preview.model);
    EXPECT_FALSE(preview.subMeshes.empty());
    const SSkin seeded = Skin(preview);
    // Kept for its address only. The forced call replaces the pose, so this pointer must not be
    // followed afterwards.
    const CAniPose* pose = preview.pose.get();
    // A marker well outside the range a tint can have. If the unforced call made the skin again,
    // the 5.0 would be overwritten.
    preview.skinMaterial->colours[2][0] = 5.0f;

    auto other = mara;
    other.eyeColour = 0;
    preview.SetCharacter(*resources, other, false);
    EXPECT_EQ(preview.skinMaterial->colours[2][0], 5.0f);
    EXPECT_EQ(preview.pose.get(), pose);
    EXPECT_EQ(preview.eyeMaterial->textures[CMtlTangentNormalLayered::kDiffuse], resources->GetEyeTexture(2));

    preview.SetCharacter(*resources, other, true);
    // Name and both seed values are unchanged, so the rebuilt skin equals the first one and the
    // marker is gone. The changed eye colour has no part in the skin.
    EXPECT_EQ(Skin(preview), seeded);
    EXPECT_NE(preview.pose.get(), pose);
    EXPECT_EQ(preview.eyeMaterial->textures[CMtlTangentNormalLayered::kDiffuse], resources->GetEyeTexture(0));
}

// The skin has to follow from the character's own data, not from how many draws were made before.
// Viktor is shown, replaced by Dusan, and shown again after the generator was disturbed; the
// change of name makes each call build a new skin.
TEST_F(CharacterPreviewTest, EachCharacterAlwaysGetsItsOwnSkin)
{
    const auto x = Character("Viktor", 0, 7, 2);
    const auto y = Character("Dusan", 0, 9, 4);
    CCharacterPreview preview(64, 64);
    preview.SetCharacter(*resources, x, false);
    const SSkin first = Skin(preview);
    preview.SetCharacter(*resources, y, false);
    const SSkin second = Skin(preview);
    BaseSRand(12345);  // another user of the generator between the two
    BaseRand();
    preview.SetCharacter(*resources, x, false);
    EXPECT_EQ(Skin(preview), first);
    // Guards the comparison above: if every character got one and the same skin, the repeat would
    // prove nothing.
    EXPECT_FALSE(Skin(preview) == second);

    // A second preview has no history with Viktor, so an equal skin here rules out one remembered
    // by the first preview.
    CCharacterPreview fresh(64, 64);
    fresh.SetCharacter(*resources, x, false);
    EXPECT_EQ(Skin(fresh), first);
    // The tint stays within its ranges around the neutral colour.
    EXPECT_GE(first.colour[0], 0.87f * 0.92f * 0.92f - 1e-5f);
    // The bounds multiply the extremes of the factors: 0.87 * 0.92 * 0.92 is about 0.736 and 0.87
    // * 1.07 * 1.09 about 1.015, so a tint may go slightly above one. The small margins absorb
    // float rounding.
    EXPECT_LE(first.colour[0], 0.87f * 1.07f * 1.09f + 1e-5f);
    EXPECT_EQ(first.colour[3], 1.0f);
    EXPECT_LE(first.twentieth, 0.5f);
    // A base of 0.2 scaled by 0.1 to 0.7, so the value lies between 0.02 and 0.14.
    EXPECT_GE(first.twentyFirst, 0.2f * 0.1f - 1e-6f);
    EXPECT_LE(first.twentyFirst, 0.2f * 0.7f + 1e-6f);
}

// Follows one spoken line of 2.0 s through both of its clips: 1.5 s at once, then the remaining
// 0.5 s from the queue.
TEST_F(CharacterPreviewTest, ALineIsFittedWithTheLongestShorterClipAndTheRestQueued)
{
    CCharacterPreview preview(64, 64);
    preview.SetCharacter(*resources, Character("Viktor", 0, 1, 1), false);
    // Talk clips last 15 to 300 frames at 30 a second: 0.5 to 10 s.
    preview.requestedKind = 6;
    preview.talkLength = 2.0f;
    preview.Update(*resources, kStep);
    ASSERT_NE(preview.playback.GetClip(), nullptr);
    EXPECT_FLOAT_EQ(preview.playback.GetDuration(), 1.5f);
    EXPECT_EQ(preview.requestedKind, CCharacterPreview::kNoKind);
    EXPECT_EQ(preview.queuedKind, 6);
    // 2.0 s wanted less the 1.5 s clip. The request has moved from requestedKind to queuedKind,
    // and talkLength now holds what is still to be spoken.
    EXPECT_NEAR(preview.talkLength, 0.5f, 1e-5f);
    EXPECT_TRUE(preview.playback.IsCrossFading());

    // The rest follows once less than a quarter second of the clip is left.
    const CAniAnimation* first = preview.playback.GetClip();
    // Starts at one because the Update that began the clip already counted as a frame. The limit
    // of 200 ends the loop with a failed expectation instead of a hang if the clip never changes.
    int frames = 1;
    while (preview.playback.GetClip() == first && frames < 200) {
        preview.Update(*resources, kStep);
        ++frames;
    }
    // The change is due after 1.5 - 0.25 + 1/30, about 1.283 s. With two steps of tolerance, 37 to
    // 40 frames pass.
    EXPECT_NEAR(float(frames) * kStep, 1.5f - 0.25f + kStep, 2.0f * kStep);
    // No clip is shorter than 0.5 s: the shortest plays, nothing is left.
    EXPECT_FLOAT_EQ(preview.playback.GetDuration(), 0.5f);
    EXPECT_EQ(preview.queuedKind, CCharacterPreview::kNoKind);
    // A talk length of -1 marks that no part of the line is left.
    EXPECT_EQ(preview.talkLength, -1.0f);
}

// The 0.2 s left over is dropped, whereas the 0.5 s of the test before was queued, so a line may
// end a little early rather than start another clip for a scrap of speech.
TEST_F(CharacterPreviewTest, AShortRestIsNotQueued)
{
    CCharacterPreview preview(64, 64);
    preview.SetCharacter(*resources, Character("Viktor", 0, 1, 1), false);
    preview.requestedKind = 7;
    preview.talkLength = 1.7f;  // the 1.5 s clip leaves 0.2 s
    preview.Update(*resources, kStep);
    EXPECT_FLOAT_EQ(preview.playback.GetDuration(), 1.5f);
    EXPECT_EQ(preview.queuedKind, CCharacterPreview::kNoKind);
    EXPECT_EQ(preview.talkLength, -1.0f);
}

TEST_F(CharacterPreviewTest, ADeadCharacterStaysInItsLastPose)
{
    CCharacterPreview preview(64, 64);
    auto viktor = Character("Viktor", 0, 1, 1);
    preview.SetCharacter(*resources, viktor, false);
    // Asks for an idle clip outright, so the frames that follow have something to animate.
    preview.idleKind = 0;
    Run(preview, 10);
    const std::vector<float> alive = PoseBytes(preview);
    Run(preview, 1);
    // Shows that a single frame is enough to change the pose. Without this, the unchanged pose of
    // the dead character could merely mean a clip that does not move.
    EXPECT_NE(PoseBytes(preview), alive) << "the idle clip moves the head";

    viktor.flags = CCharacterPreview::kDeadFlag;
    // The name is the same and the call is not forced, yet the dead flag has to be taken over: a
    // character can die while its portrait is on show.
    preview.SetCharacter(*resources, viktor, false);
    ASSERT_TRUE(preview.dead);
    const std::vector<float> last = PoseBytes(preview);
    const CAniAnimation* clip = preview.playback.GetClip();
    // A talk request made after death must not start a clip either, even over two seconds of
    // updates.
    preview.requestedKind = 10;
    Run(preview, 60);
    EXPECT_EQ(PoseBytes(preview), last);
    EXPECT_EQ(preview.playback.GetClip(), clip);
}

TEST_F(CharacterPreviewTest, AnEmptyClipListKeepsTheClipThatPlays)
{
    CCharacterPreview preview(64, 64);
    preview.SetCharacter(*resources, Character("Viktor", 0, 1, 1), false);
    preview.idleKind = 0;
    Run(preview, 2);
    const CAniAnimation* playing = preview.playback.GetClip();
    ASSERT_NE(playing, nullptr);
    // The male lists have only variant 0.
    preview.portraitVariant = 2;
    preview.requestedKind = 8;
    preview.talkLength = 2.0f;
    Run(preview, 1);
    EXPECT_EQ(preview.playback.GetClip(), playing);
    // The request is used up although nothing was started; left standing, it would be tried again
    // each frame. Nothing goes to the queue either.
    EXPECT_EQ(preview.requestedKind, CCharacterPreview::kNoKind);
    EXPECT_EQ(preview.queuedKind, CCharacterPreview::kNoKind);
}

TEST_F(CharacterPreviewTest, PresetsSetTheirLightsAndOtherNumbersNone)
{
    CCharacterPreview preview(64, 64);
    // The constructor has already set up a light, before the first call of SetCameraPreset.
    EXPECT_EQ(preview.context.sunCount, 1);
    preview.SetCameraPreset(1);
    EXPECT_EQ(preview.preset, 1);
    EXPECT_EQ(preview.context.renderPass, 4);
    EXPECT_EQ(preview.context.sunCount, 1);
    EXPECT_EQ(preview.context.lightCount, 2);
    EXPECT_EQ(preview.context.pointLightCount, 2);
    // Ambient colours are scaled by 1.5: 0.1059 becomes 0.15885 and 0.2431 becomes 0.36465.
    EXPECT_NEAR(preview.context.ambient[0].x, 0.1059f * 1.5f, 1e-6f);
    EXPECT_NEAR(preview.context.ambient[1].z, 0.2431f * 1.5f, 1e-6f);
    EXPECT_NEAR(preview.context.lightRange[0], 34.35015f, 1e-3f);

    preview.SetCameraPreset(3);
    // One point light after the two of preset 1: a preset replaces the lights of the one before
    // and does not add to them.
    EXPECT_EQ(preview.context.pointLightCount, 1);
    EXPECT_NEAR(preview.context.lightRange[0], 22.700167f, 1e-3f);

    // Coming straight from preset 3, the zeros show that an unknown number clears the old lights
    // instead of leaving them on.
    preview.SetCameraPreset(7);
    EXPECT_EQ(preview.context.sunCount, 0);
    EXPECT_EQ(preview.context.pointLightCount, 0);
    EXPECT_EQ(preview.context.lightCount, 0);
}

TEST_F(CharacterPreviewTest, OnlyAClothingCapIsWornWithoutADefaultCap)
{
    CCharacterPreview preview(64, 64);
    auto lena = Character("Lena", 0, 2, 8);
    lena.equippedCap = Tools::kItemPortraitCap;  // the bush hat, clothing
    lena.equippedGlasses = Tools::kItemPortraitGlasses;
    preview.SetCharacter(*resources, lena, false);
    // The expected mesh is looked up separately, so the test compares the preview with the item's
    // record and not with itself.
    const Game::Kv::SBodyPartVisual* cap =
        Game::Kv::FindBodyPartVisual(Game::Kv::kSlotCap, Tools::kItemPortraitCap, *resources, 0);
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(preview.capMesh, cap->mesh);
    ASSERT_TRUE(preview.capBindings);
    ASSERT_EQ(preview.capMaterials.size(), 1u);
    // The binding holds a plain pointer to a material that capMaterials owns, so the materials
    // have to live as long as the bindings use them.
    EXPECT_EQ(preview.capBindings->Get(0), preview.capMaterials[0].get());
    EXPECT_NE(preview.glassesMesh, nullptr);
    EXPECT_GE(preview.model->GetSkeleton()->FindBoneByName("Bone01_Head"), 0);
    preview.Update(*resources, kStep);

    // Item 1 has a cap record, but the item is a rifle.
    lena.equippedCap = Tools::kItemCap;
    // Called directly, so the same-name rule of SetCharacter has no say in the result. The hat
    // worn until now must be taken off.
    preview.ApplyHeadwear(*resources, lena);
    EXPECT_EQ(preview.capMesh, nullptr);
    // With a default cap of its own any equipped cap is worn.
    lena.defaultItems[Game::Kv::kSlotCap] = Tools::kItemPortraitCap;
    preview.ApplyHeadwear(*resources, lena);
    EXPECT_NE(preview.capMesh, nullptr);
    // Three rounds of headwear still leave one material; a count that grew would mean each change
    // of cap added another.
    EXPECT_EQ(preview.capMaterials.size(), 1u) << "the cap materials are reused";
}

// Sub-mesh order ties the model to its materials: 0 is the head, 1 the eyes, and 2 keeps a
// material that is not the skin.
TEST_F(CharacterPreviewTest, TheSkinMaterialDrawsTheHeadAndTheEyeMaterialTheEyes)
{
    CCharacterPreview preview(64, 64);
    preview.SetCharacter(*resources, Character("Mara", 1, 3, 5), false);
    ASSERT_EQ(preview.subMeshes.size(), 3u);
    EXPECT_EQ(preview.subMeshes[0].material, preview.skinMaterial.get());
    EXPECT_EQ(preview.subMeshes[1].material, preview.eyeMaterial.get());
    EXPECT_NE(preview.subMeshes[2].material, nullptr);
    EXPECT_NE(preview.subMeshes[2].material, preview.skinMaterial.get());
    EXPECT_EQ(preview.eyeMaterial->textures[CMtlTangentNormalLayered::kNormal], preview.neutralNormal.get());

    auto nobody = Character("Nobody", 0, 1, 1);
    // A model number of -1 means no portrait. Mara's model and sub-meshes must be dropped, and the
    // Update at the end has to cope with a preview that has no model.
    nobody.portraitModel = -1;
    preview.SetCharacter(*resources, nobody, false);
    EXPECT_EQ(preview.model, nullptr);
    EXPECT_TRUE(preview.subMeshes.empty());
    preview.Update(*resources, kStep);
}

}  // namespace

namespace {

// A world character's face comes from its template's look: body kind,
// portrait model, eyes, variant, seed and head; a template without a
// portrait shows none.
TEST_F(CharacterPreviewTest, AWorldCharacterIsShownWithItsTemplatesLook)
{
    const std::string female = std::to_string(Tools::kResourcePortrait + Tools::kFemaleResourceOffset);
    // Mara sets each look field the portrait reads, Plain nothing but a head, so the second case
    // shows the defaults. The portrait number is joined in as text because the template is parsed
    // from a character file's syntax.
    ASSERT_TRUE(database.ReadCharacterText(
        "Character(\"Mara\", 0)\n{\n    Gender 1\n    VoiceType 6\n    Portrait " + female +
            "\n    FacialAnimType 2\n    EyeColor 3\n    Head " + std::to_string(Tools::kItemHead) + "\n    Cap " +
            std::to_string(Tools::kItemPortraitCap) + "\n}\n"
            "Character(\"Plain\", 0)\n{\n    Head " + std::to_string(Tools::kItemHead) + "\n}\n",
        "characters"));
    const uint32_t clock = 0;
    CBaseRandom random(3);
    // What PortraitOf should yield. Mara's seedA is her VoiceType 6, while FacialAnimType 2 gives
    // both her variant and her seedC. For Plain the missing model, voice and cap are -1 and the
    // other numbers 0.
    const struct {
        const char* name;
        int32_t bodyKind, model, variant, eyes, seedA, seedC, cap;
        bool drawn;
    } cases[] = {
        {"Mara", 1, Tools::kResourcePortrait + Tools::kFemaleResourceOffset, 2, 3, 6, 2, Tools::kItemPortraitCap,
         true},
        {"Plain", 0, -1, 0, 0, -1, 0, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Logic::Kv::SCharacterTemplate* look = database.FindTemplate(c.name);
        ASSERT_NE(look, nullptr);
        Logic::Kv::CWorldCharacter character(clock, random, *look, 1, database.GetItemTable(), nullptr);
        const SPortraitCharacter portrait = PortraitOf(character);
        EXPECT_EQ(portrait.name, c.name);
        EXPECT_EQ(portrait.bodyKind, c.bodyKind);
        EXPECT_EQ(portrait.portraitModel, c.model);
        EXPECT_EQ(portrait.portraitVariant, c.variant);
        EXPECT_EQ(portrait.eyeColour, c.eyes);
        EXPECT_EQ(portrait.valueA, c.seedA);
        EXPECT_EQ(portrait.valueC, c.seedC);
        EXPECT_EQ(portrait.defaultItems[Game::Kv::kSlotHead], Tools::kItemHead);
        EXPECT_EQ(portrait.defaultItems[Game::Kv::kSlotCap], c.cap);
        EXPECT_EQ(portrait.defaultItems[Game::Kv::kSlotGlasses], -1);

        CCharacterPreview preview(64, 64);
        preview.SetCharacter(*resources, portrait, false);
        EXPECT_EQ(preview.model != nullptr, c.drawn);
        // Mara's cap is worn from the template's default alone, with nothing equipped. Plain has
        // neither cap nor portrait, so one flag covers both checks.
        EXPECT_EQ(preview.capMesh != nullptr, c.drawn);
        EXPECT_EQ(preview.bodyKind, c.bodyKind);
        // Holds for Plain as well: the eye material is made and given its texture even when there
        // is no model to draw it on.
        ASSERT_NE(preview.eyeMaterial, nullptr);
        EXPECT_EQ(preview.eyeMaterial->textures[CMtlTangentNormalLayered::kDiffuse], resources->GetEyeTexture(c.eyes));
    }
}

}  // namespace
