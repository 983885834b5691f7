// The character highlighting: the materials it builds and the pair it gives
// each character presentation, over characters of the rules in a small
// tactical level (neutral and hostile ones with and without AI controls).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/DspTexture.h"
#include "game/Player.h"
#include "game/PlayerHighlighter.h"
#include "materials/DspStdMaterials.h"
#include "materials/MtlGhostly.h"
#include "materials/MtlMaterialModifier.h"
#include "tests/game/CharacterSetTestSupport.h"
#include "tests/logic/ai/control/AITestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tools/d3dx/ToolImageFiles.h"

namespace {

using Game::Kv::CPlayerHighlighter;

// The names a texture was asked for by (the base name, lower case).
std::string NameOf(const CDspTexture* texture)
{
    std::string name;
    if (texture) {
        // A null texture leaves the name empty, so a missing layer fails the comparison of names
        // instead of crashing here.
        DspEngine().textures->GetName(texture->GetId(), name);
    }
    return name;
}

std::vector<std::string> TextureNames(const CMtlGhostly& material)
{
    // The order matters: the expected lists in the tests follow it, with the suffixes _layer_a,
    // _depth, _velvet and _layer_b, and the vectors are compared element by element.
    return {NameOf(material.layerA), NameOf(material.depthGradient), NameOf(material.velvetGradient),
            NameOf(material.layerB)};
}

// Red, green and blue share one expected grey, and the fourth component is checked as the
// strength.
void ExpectColour(const float (&colour)[4], float grey, float strength, const std::string& what)
{
    EXPECT_FLOAT_EQ(colour[0], grey) << what;
    EXPECT_FLOAT_EQ(colour[1], grey) << what;
    EXPECT_FLOAT_EQ(colour[2], grey) << what;
    EXPECT_FLOAT_EQ(colour[3], strength) << what;
}

class PlayerHighlighterTest : public gametest::CharacterSetTest {
protected:
    void SetUp() override
    {
        CharacterSetTest::SetUp();
        Load();
        // Every texture the highlighting names, so that each loads under its name.
        const std::string folder = Root() + "highlight/";
        // One default image serves all 32 files, 8 prefixes times 4 layers, because the tests
        // compare the names of the textures and not their pixels.
        const std::vector<uint8_t> dds = tools::d3dx::DdsFile(tools::d3dx::DdsShape{});
        for (const char* prefix : {"hud_mode_pc", "hud_mode_pc_s", "hud_mode_npc", "hud_mode_enemy",
                                   "hud_mode_enemy_a", "behind_roof_pc", "behind_roof_npc", "behind_roof_enemy"}) {
            for (const char* layer : {"_layer_a", "_depth", "_velvet", "_layer_b"}) {
                TestWriteDiskFile(folder + prefix + layer + ".dds", dds);
            }
        }
        DspEngine().textures->SetSearchPath(folder, 3);
        level = std::make_unique<AITest::CAILevel>();
    }
    void TearDown() override
    {
        // The presentations were made for players of the level, so they go before it, and the base
        // fixture closes last: the reverse of the order in SetUp.
        presentations.clear();
        level.reset();
        CharacterSetTest::TearDown();
    }

    // A presentation for the logic player, entered in both maps unless dead.
    Game::Kv::CPlayer& Present(Logic::Kv::CPlayer& player, bool alive = true)
    {
        std::unique_ptr<Game::Kv::CPlayer> made = PresentBare(player);
        // The reference is taken before the pointer moves into the map. It stays good, since
        // moving a unique_ptr leaves the object where it is.
        Game::Kv::CPlayer& presentation = *made;
        presentations[player.GetId()] = std::move(made);
        byId[player.GetId()] = &presentation;
        // Being absent from this map while present in byId is what marks a character as dead for
        // Update.
        if (alive) {
            living[player.GetId()] = &player;
        }
        return presentation;
    }
    Logic::Kv::CPlayer& AI(const std::string& name, int32_t faction, int32_t sightState)
    {
        Logic::Kv::CPlayer& player = level->AddAI(name, faction, Floor(), 0).GetPlayer();
        player.SetAlertLevel(sightState);
        return player;
    }
    // Every character stands on this one spot, so being under a roof cannot come from the
    // position; the test sets it through a state flag.
    static CMatVector3 Floor() { return CMatVector3(0.0f, CPskTestWorld::kFloorHeight, 0.0f); }

    std::unique_ptr<AITest::CAILevel> level;
    // Owns the presentations; byId holds plain pointers to the same objects, under the same ids,
    // in the form Update takes.
    std::map<int32_t, std::unique_ptr<Game::Kv::CPlayer>> presentations;
    std::map<int32_t, Game::Kv::CPlayer*> byId;
    std::map<int32_t, Logic::Kv::CPlayer*> living;
};

TEST_F(PlayerHighlighterTest, ChoosesThePairBySideVariantPlanModeAndRoof)
{
    // The highlighter is built before the level has any of these characters, so the pairs it gives
    // them must be worked out later, from the maps and the AI state at the time of Update.
    CPlayerHighlighter highlighter(&level->army());
    Logic::Kv::CPlayer& focused = level->AddCharacter("Merc", Logic::Kv::FACTION_MERCENARIES, Floor());
    Logic::Kv::CPlayer& militia = level->AddCharacter("Militia", Logic::Kv::FACTION_MILITIA, Floor());
    Logic::Kv::CPlayer& calmNeutral = AI("Farmer", Logic::Kv::FACTION_NEUTRAL, 1);
    Logic::Kv::CPlayer& alertNeutral = AI("Trader", Logic::Kv::FACTION_NEUTRAL, 2);
    Logic::Kv::CPlayer& calmHostile = AI("Guard", Logic::Kv::FACTION_ARMY, 1);
    Logic::Kv::CPlayer& alertHostile = AI("Sniper", Logic::Kv::FACTION_ARMY, 2);
    // A hostile of the rules without an AI control; its player sight state
    // alone would say alerted.
    Logic::Kv::CPlayer& uncontrolled = level->AddCharacter("Stray", 4, Floor());
    uncontrolled.SetAlertLevel(2);
    Logic::Kv::CPlayer& dead = AI("Corpse", Logic::Kv::FACTION_ARMY, 2);
    for (Logic::Kv::CPlayer* player :
         {&focused, &militia, &calmNeutral, &alertNeutral, &calmHostile, &alertHostile, &uncontrolled}) {
        Present(*player);
    }
    Present(dead, false);

    // These fetch the highlighter's own objects, so the table below compares pointers: a case
    // passes only if the presentation holds that exact material, not one with equal values.
    auto plan = [&](int32_t side, int32_t variant) { return highlighter.GetPlanModeMaterial(side, variant); };
    auto roof = [&](int32_t side) { return highlighter.GetBehindRoofModifier(side); };
    CDspMaterial* depthOnly = highlighter.GetDepthOnlyMaterial();
    struct SCase {
        const char* name;
        Logic::Kv::CPlayer* player;
        bool planMode;
        bool underRoof;
        CDspMaterial* override;
        CDspMaterial* extraPass;
    };
    // Each row ends with the override, then the extra pass. In plan mode the override is the
    // side's material and the extra pass its roof modifier, whatever the roof flag says: "hostile,
    // sight state 2" has the flag and still gets plan(2, 1) with roof(2). Outside plan mode the
    // override is null and only the roof flag brings the depth-only pass. The dead get neither.
    // For the own side the variant means focused, for the others alerted.
    const SCase cases[] = {
        {"dead, plan mode", &dead, true, true, nullptr, nullptr},
        {"dead under a roof", &dead, false, true, nullptr, nullptr},
        {"outside plan mode under a roof", &calmHostile, false, true, nullptr, depthOnly},
        {"outside plan mode in the open", &calmHostile, false, false, nullptr, nullptr},
        {"own, focused", &focused, true, false, plan(0, 1), roof(0)},
        {"own militia, not focused", &militia, true, false, plan(0, 0), roof(0)},
        {"neutral, calm", &calmNeutral, true, false, plan(1, 0), roof(1)},
        {"neutral, alerted", &alertNeutral, true, false, plan(1, 1), roof(1)},
        {"hostile, sight state 1", &calmHostile, true, false, plan(2, 0), roof(2)},
        {"hostile, sight state 2", &alertHostile, true, true, plan(2, 1), roof(2)},
        {"hostile without an AI control", &uncontrolled, true, false, plan(2, 0), roof(2)},
    };
    for (const SCase& c : cases) {
        Game::Kv::CPlayer& presentation = *byId[c.player->GetId()];
        presentation.SetStateFlags(Game::Kv::CPlayer::kShown |
                                   (c.underRoof ? uint32_t(Game::Kv::CPlayer::kUnderHiddenGroup) : 0u));
        // A stale pair shows when the update leaves a presentation out.
        presentation.SetHighlight(depthOnly, depthOnly);
        // Update runs over all eight presentations, though only the one of the case is checked. In
        // the row outside plan mode under a roof the expected extra pass equals the stale one, so
        // there the null override is what shows that Update wrote the pair.
        highlighter.Update(byId, living, focused.GetId(), c.planMode);
        EXPECT_EQ(presentation.GetDisplay().OverrideMaterial(), c.override) << c.name;
        EXPECT_EQ(presentation.GetDisplay().ExtraPassMaterial(), c.extraPass) << c.name;
    }
    EXPECT_EQ(plan(2, 0), highlighter.GetPlanModeMaterial(2, 0));
    EXPECT_NE(plan(2, 0), plan(2, 1));
}

TEST_F(PlayerHighlighterTest, PlanModeMaterialsTakeTheSidesTexturesNeutralsTheSameInBothVariants)
{
    // The cast gives the null the type of an army controller pointer. No army is needed here,
    // since Update is never called and only the ready materials are read.
    const CPlayerHighlighter highlighter(static_cast<const Logic::Kv::CAIArmyController*>(nullptr));
    struct SCase {
        int32_t side, variant;
        const char* prefix;
    };
    const SCase cases[] = {
        {0, 0, "hud_mode_pc"},  {0, 1, "hud_mode_pc_s"},    {1, 0, "hud_mode_npc"},
        {1, 1, "hud_mode_npc"}, {2, 0, "hud_mode_enemy"}, {2, 1, "hud_mode_enemy_a"},
    };
    for (const SCase& c : cases) {
        const CMtlGhostly& material = *highlighter.GetPlanModeMaterial(c.side, c.variant);
        const std::string p = c.prefix;
        const std::vector<std::string> expected = {p + "_layer_a", p + "_depth", p + "_velvet", p + "_layer_b"};
        EXPECT_EQ(TextureNames(material), expected) << c.side << " " << c.variant;
        const std::string what = std::to_string(c.side) + " " + std::to_string(c.variant);
        EXPECT_EQ(material.blendKind, CMtlGhostly::kSolid) << what;
        EXPECT_EQ(material.blendClass, 5u) << what;
        EXPECT_FLOAT_EQ(material.depthScale, 0.05263158f) << what;
        EXPECT_FLOAT_EQ(material.layerAScroll[0], 0.2f);
        EXPECT_FLOAT_EQ(material.layerAScroll[1], 0.42f);
        EXPECT_FLOAT_EQ(material.layerBScroll[0], -0.171f);
        EXPECT_FLOAT_EQ(material.layerBScroll[1], -0.368f);
        for (const float* transform : {material.layerATransform, material.layerBTransform}) {
            EXPECT_FLOAT_EQ(transform[0], 8.0f) << what;
            EXPECT_FLOAT_EQ(transform[1], 8.0f) << what;
            EXPECT_FLOAT_EQ(transform[2], 0.0f) << what;
            EXPECT_FLOAT_EQ(transform[3], 0.0f) << what;
        }
        EXPECT_FLOAT_EQ(material.scaleLayerAToScreen, 1.0f);
        EXPECT_FLOAT_EQ(material.scaleLayerBToScreen, 1.0f);
        // Only side 0 with variant 0 departs from full white. The focused look, side 0 with
        // variant 1, takes the else branch like the neutrals and hostiles.
        if (c.side == 0 && c.variant == 0) {
            // The own side's normal look: grey depth, no velvet, a darker layer.
            ExpectColour(material.depthColor, 0.8f, 0.8f, "own normal depth");
            ExpectColour(material.velvetColor, 0.0f, 0.0f, "own normal velvet");
            ExpectColour(material.layerColor, 0.5f, 1.0f, "own normal layer");
        } else {
            ExpectColour(material.depthColor, 1.0f, 1.0f, what + " depth");
            ExpectColour(material.velvetColor, 1.0f, 1.0f, what + " velvet");
            ExpectColour(material.layerColor, 1.0f, 1.0f, what + " layer");
        }
    }
    EXPECT_NE(highlighter.GetPlanModeMaterial(1, 0), highlighter.GetPlanModeMaterial(1, 1))
        << "two materials of the same textures";
}

TEST_F(PlayerHighlighterTest, BehindRoofMaterialsAndModifiersShowOnlyWhereTheCharacterIsHidden)
{
    const CPlayerHighlighter highlighter(static_cast<const Logic::Kv::CAIArmyController*>(nullptr));
    const char* words[] = {"pc", "npc", "enemy"};
    // The array words is indexed by side and has three entries, so kSides must not grow past three
    // unless a word is added for each new side.
    for (int32_t side = 0; side < CPlayerHighlighter::kSides; ++side) {
        const CMtlGhostly& material = *highlighter.GetBehindRoofMaterial(side);
        const std::string p = std::string("behind_roof_") + words[side];
        const std::vector<std::string> expected = {p + "_layer_a", p + "_depth", p + "_velvet", p + "_layer_b"};
        EXPECT_EQ(TextureNames(material), expected);
        EXPECT_EQ(material.blendKind, CMtlGhostly::kBlend);
        EXPECT_EQ(material.blendClass, 3u);
        EXPECT_FLOAT_EQ(material.depthScale, 0.05263158f);
        EXPECT_FLOAT_EQ(material.layerBScroll[1], -0.368f);
        EXPECT_FLOAT_EQ(material.layerATransform[0], 8.0f);
        EXPECT_FLOAT_EQ(material.layerBTransform[1], 8.0f);
        ExpectColour(material.depthColor, 1.0f, 0.7f, p + " depth");
        ExpectColour(material.velvetColor, 1.0f, 1.0f, p + " velvet");
        ExpectColour(material.layerColor, 1.0f, 0.6f, p + " layer");

        const CMtlMaterialModifier& modifier = *highlighter.GetBehindRoofModifier(side);
        // The modifier must wrap the very material that GetBehindRoofMaterial returns for the
        // side, not a copy of it.
        EXPECT_EQ(modifier.Wrapped(), &material);
        const SMtlModifierParameters& r = modifier.Parameters();
        // 37 is 32 + 4 + 1. The roof record of the player resources has 0x3D, which is 61 and adds
        // the bits 16 and 8 to these.
        EXPECT_EQ(r.flags, 37u);
        EXPECT_EQ(r.blendAtLeast, 0);
        EXPECT_EQ(r.depthMode, 10);
        EXPECT_EQ(r.colorWriteMask, 14);
        EXPECT_EQ(r.blendMode, 1);
        EXPECT_EQ(r.blendPreset, 0);
        EXPECT_EQ(r.alphaTest, 0);
        EXPECT_FLOAT_EQ(r.alphaReference, 0.5f);
        EXPECT_FLOAT_EQ(r.blendFactor, 1.0f);
        EXPECT_EQ(r.cullMode, 2);
        EXPECT_FLOAT_EQ(r.depthBias, 0.0f);
        EXPECT_FLOAT_EQ(r.slopeBias, 0.0f);
    }
    const CDspDepthOnlyMaterial& depth = *highlighter.GetDepthOnlyMaterial();
    EXPECT_EQ(depth.depthMode, 3u);
    EXPECT_FLOAT_EQ(depth.depthBiasIncrement, 0.000001f);
    EXPECT_EQ(depth.cullMode, 2u);
    EXPECT_EQ(depth.GetBlendMode(), 3u);
}

TEST_F(PlayerHighlighterTest, FactionsMapToTheirSides)
{
    // The index is the faction number: 0 and 1 give the own side, 5 the neutral side and the rest
    // the hostile one. Faction 4, which the uncontrolled character above uses, gives side 2, hence
    // its plan(2, 0). The loop below runs to 7, the length of this table, and the two must change
    // together.
    const int32_t sides[] = {0, 0, 2, 2, 2, 1, 2};
    for (int32_t faction = 0; faction < 7; ++faction) {
        EXPECT_EQ(CPlayerHighlighter::SideOfFaction(faction), sides[faction]) << faction;
    }
}

}  // namespace
