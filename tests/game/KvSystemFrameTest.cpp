// The tactical frame's presentation steps: the lighting handed to the rules,
// the shouts of non-player characters, the strategic map's fog circles and
// the characters the highlighting is given.
#include "game/AudioManager.h"
#include "game/KvSystemFrame.h"
#include "game/KvSystem.h"
#include "game/WorldViewItem.h"
#include "display/DspViewCamera.h"
#include "game/Player.h"
#include "tests/game/CharacterSetTestSupport.h"
#include "tests/logic/ai/control/AITestSupport.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "sound/SndObjects.h"
#include "tests/game/AudioTestSupport.h"
#include "tools/sound/ToolVoiceFolder.h"
#include "tools/visual/ToolLightScene.h"
#include "base/BaseMemoryStream.h"
#include "visual/LightMaps.h"
#include "visual/LightScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace Game::Kv;

namespace {

// ---- lighting ----

class LevelLightingTest : public ::testing::Test {
protected:
    void SetUp() override { Visual::CLightMaps::SetProcessorCountSource([] { return 1; }); }
    void TearDown() override { Visual::CLightMaps::SetProcessorCountSource(nullptr); }

    // The scene is built from serialised bytes, so a test passes through the real stream reader
    // and not only through the record. The buffer is a static member and outlives the call; the
    // next Read replaces its contents.
    static std::unique_ptr<Visual::CLightScene> Read(const Tools::SLightSceneRecord& record)
    {
        bytes = Tools::LightSceneBytes(record);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        return std::make_unique<Visual::CLightScene>(stream, 0);
    }
    static inline std::vector<uint8_t> bytes;
};

// A parameter whose sine wave is at its top (the high state whole) when
// the light's time offset plus the clock is pi / 2.
Tools::SLightParameterRecord Parameter(const std::string& name, uint8_t coneFlag)
{
    Tools::SLightParameterRecord parameter;
    parameter.name = name;
    parameter.kind = 0;
    parameter.speed = 1.0f;
    parameter.amplitude = 1.0f;
    // The flag decides whether the cone fields count at all. The spot passes 1 and gets its cone;
    // the point light passes 0 and comes out as a full circle, although it carries the same
    // angles.
    parameter.coneFlag = coneFlag;
    // Index 0 is the high state and index 1 the base state: the first test expects 0.9 at the top
    // of the wave and 0.5 where the wave is at 0. Index 2 is not reached by an expectation here.
    parameter.coneAngles[0] = 0.9f;
    parameter.coneAngles[1] = 0.5f;
    parameter.coneAngles[2] = 0.2f;
    parameter.coneInner[0] = 0.3f;
    parameter.coneInner[1] = 0.1f;
    parameter.coneInner[2] = 0.05f;
    return parameter;
}

constexpr float kClock = 1.0f;
// Worked out: pi / 2 - 1 is about 0.571, and with the clock at 1 the sine is taken at pi / 2,
// which is 1. A change of kClock keeps the sum right, because the offset is derived from it.
constexpr float kOffsetToTop = std::numbers::pi_v<float> / 2.0f - kClock;

TEST_F(LevelLightingTest, SpotAndPointLightsSampledAtTheirOffsetThenSunAndAmbient)
{
    Tools::SLightSceneRecord record;
    Tools::SLightEnvironmentRecord environment;
    environment.slot = 0;
    const float sun[3] = {0.2f, 0.4f, 0.9f};
    const float ambient0[3] = {0.3f, 0.3f, 0.6f};
    const float ambient1[3] = {0.9f, 0.9f, 0.9f};
    for (int k = 0; k < 3; ++k) {
        // Sun and Ambient0 have unequal channels, so their averages (0.5 and 0.4) differ from each
        // other and from Ambient1's 0.9. Picking the wrong colour slot therefore shows up in the
        // last two expectations.
        environment.colours[Visual::SLightEnvironment::Sun][k] = sun[k];
        environment.colours[Visual::SLightEnvironment::Ambient0][k] = ambient0[k];
        environment.colours[Visual::SLightEnvironment::Ambient1][k] = ambient1[k];
    }
    environment.vectors[Visual::SLightEnvironment::SunDirection][0] = 0.6f;
    environment.vectors[Visual::SLightEnvironment::SunDirection][1] = -0.8f;
    record.environments = {environment};
    record.blocks = {Tools::SLightMapBlockRecord{}};

    Tools::SLightParameterRecord spot = Parameter("spot", 1);
    // The factor of the high state, multiplied with the instance's range: 40 x 0.75 = 30 for the
    // spot, and 30 x 0.5 = 15 for the point light below.
    spot.rangeFactors[0] = 0.75f;
    Tools::SLightParameterRecord point = Parameter("point", 0);
    point.rangeFactors[0] = 0.5f;
    record.parameters = {spot, point};

    // "a_spot" is tipped about x by 90 degrees with an unnormalised down axis,
    // "b_point" hangs straight; "c_late" is the spot past its top.
    Tools::SLightInstanceRecord a;
    a.name = "a_spot";
    a.parameter = 0;
    a.timeOffset = kOffsetToTop;
    a.translation[0] = 10.0f;
    a.translation[1] = 20.0f;
    a.translation[2] = -5.0f;
    // The light's direction is its turned down axis, which here is minus the second row: -(0, 0,
    // 2) has length 2 and normalises to (0, 0, -1). Without the normalising step the z expectation
    // would see -2.
    const float tipped[9] = {1, 0, 0, 0, 0, 2, 0, -1, 0};
    std::copy(std::begin(tipped), std::end(tipped), a.rotation);
    a.range = 40.0f;
    Tools::SLightInstanceRecord b;
    b.name = "b_point";
    b.parameter = 1;
    // No rotation or translation is set for this light. The expected direction y of -1 rests on
    // the record's default rotation being upright.
    b.timeOffset = kOffsetToTop;
    b.range = 30.0f;
    // Copied after the fields of a are filled, so it shares the parameter, rotation and range and
    // differs only in name and time offset. A field set on a below this line would not reach c.
    Tools::SLightInstanceRecord c = a;
    c.name = "c_late";
    c.timeOffset = kOffsetToTop + std::numbers::pi_v<float> / 2.0f;  // the wave back at 0: the base state
    // Stored as b, c, a, while the expectations read a_spot, b_point, c_late: the lights come back
    // in name order, not in the order of the record.
    record.instances = {b, c, a};

    auto scene = Read(record);
    ASSERT_FALSE(scene->Failed());
    const SLevelLightingRecord lighting = BuildLevelLighting(*scene, kClock);

    // Fatal, because the lines below index the list up to 2.
    ASSERT_EQ(lighting.lights.size(), 3u);
    const Logic::Kv::SSpotLight& first = lighting.lights[0];
    EXPECT_FLOAT_EQ(first.position.x, 10.0f);
    EXPECT_FLOAT_EQ(first.position.y, 20.0f);
    EXPECT_FLOAT_EQ(first.position.z, -5.0f);
    EXPECT_NEAR(first.direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(first.direction.y, 0.0f, 1e-6f);
    EXPECT_NEAR(first.direction.z, -1.0f, 1e-6f) << "turned and normalised";
    EXPECT_NEAR(first.coneAngle, 0.9f, 1e-5f);
    EXPECT_NEAR(first.falloffAngle, 0.3f, 1e-5f);
    EXPECT_NEAR(first.range, 30.0f, 1e-4f) << "40 x the high range factor";

    const Logic::Kv::SSpotLight& pointLight = lighting.lights[1];
    // A point light is handed to the rules as a spot with a cone of 2 pi and no falloff, so they
    // need no separate kind of light. The 0.9 and 0.3 of its parameter must not leak through.
    EXPECT_NEAR(pointLight.coneAngle, 2.0f * std::numbers::pi_v<float>, 1e-4f);
    EXPECT_FLOAT_EQ(pointLight.falloffAngle, 0.0f);
    EXPECT_NEAR(pointLight.range, 15.0f, 1e-4f) << "half range";
    EXPECT_NEAR(pointLight.direction.y, -1.0f, 1e-6f);

    const Logic::Kv::SSpotLight& late = lighting.lights[2];
    // Offset plus clock is pi here, where the sine is 0, so the base cone of 0.5 applies. The base
    // range factor is left at the record's default and yields the whole range of 40, not the 30 of
    // a_spot.
    EXPECT_NEAR(late.coneAngle, 0.5f, 1e-4f) << "its own offset puts it at the base state";
    EXPECT_NEAR(late.range, 40.0f, 1e-3f);

    EXPECT_FLOAT_EQ(lighting.sunDirection.x, 0.6f);
    EXPECT_FLOAT_EQ(lighting.sunDirection.y, -0.8f);
    EXPECT_FLOAT_EQ(lighting.sunDirection.z, 0.0f);
    // The intensity is the mean of the three channels: (0.2 + 0.4 + 0.9) / 3 = 0.5. The ambient
    // comes from Ambient0 alone: (0.3 + 0.3 + 0.6) / 3 = 0.4.
    EXPECT_FLOAT_EQ(lighting.sunIntensity, (0.2f + 0.4f + 0.9f) * 0.33333334f);
    EXPECT_FLOAT_EQ(lighting.ambient, (0.3f + 0.3f + 0.6f) * 0.33333334f);
}

TEST_F(LevelLightingTest, ALightWithoutADownAxisPointsNowhere)
{
    Tools::SLightSceneRecord record;
    record.parameters = {Parameter("spot", 1)};
    Tools::SLightInstanceRecord flat;
    // The second row is all zero, so the down axis has length 0 after turning. Dividing by that
    // length would give NaN, which would then spread through whatever is computed from the
    // direction; the builder has to leave the direction at zero.
    const float squashed[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    std::copy(std::begin(squashed), std::end(squashed), flat.rotation);
    record.instances = {flat};
    auto scene = Read(record);
    ASSERT_FALSE(scene->Failed());
    const SLevelLightingRecord lighting = BuildLevelLighting(*scene, 0.0f);
    ASSERT_EQ(lighting.lights.size(), 1u);
    EXPECT_EQ(lighting.lights[0].direction.x, 0.0f);
    EXPECT_EQ(lighting.lights[0].direction.y, 0.0f);
    EXPECT_EQ(lighting.lights[0].direction.z, 0.0f);
    EXPECT_FALSE(std::isnan(lighting.lights[0].direction.x));
}

// ---- shouts ----

using NpcShoutTest = AudioTest;

struct SShoutCase {
    // Added to the failure messages, since all rows run inside one test.
    const char* what;
    std::vector<const char*> shoutFiles;  // for the character id, one variant each
    int32_t characterId;
    int32_t playingFirst;  // a shout kind started before, or -1
    // Order matters: the first event whose shout can start wins, and the later ones are not
    // played.
    std::vector<int32_t> events;
    // An index into AUDIO_SHOUTS, not an event id. In the rows below event 8 leads to kind 7,
    // event 9 to kind 3 and event 51 to kind 9.
    int32_t expectedKind;  // -1: nothing starts
};

TEST_F(NpcShoutTest, TheTableByEventOrder)
{
    // Id 199 lies below FIRST_SHOUTING_ID and 250 does not, so the first row checks that events
    // for a character without a shouting voice are simply passed over. In the fifth row event 22
    // has no entry in the shout table and must not stop the search before 51.
    const std::vector<SShoutCase> cases = {
        {"a mercenary's id has a voice, no shouts", {"spot_enemy", "hear_enemy"}, 199, -1, {8, 9}, -1},
        {"events 8 and 9", {"spot_enemy", "hear_enemy"}, 250, -1, {8, 9}, 7},
        {"events 9 and 8: the event order, not the table's", {"spot_enemy", "hear_enemy"}, 250, -1, {9, 8}, 3},
        {"without spot_enemy files", {"hear_enemy"}, 250, -1, {8, 9}, 3},
        {"an event without a row first", {"backup", "recruited"}, 250, -1, {22, 51}, 9},
        {"while its shout plays", {"backup", "spot_enemy", "hear_enemy"}, 250, 0, {8, 9}, -1},
        {"no file for any event", {"backup"}, 250, -1, {8, 9}, -1},
    };
    int serial = 0;
    for (const SShoutCase& c : cases) {
        std::vector<SToolVoiceFiles> rows;
        for (const char* name : c.shoutFiles)
            rows.push_back({EToolVoicePlayer::Shout, c.characterId, name, 1, 3.0f});
        // Every row gets a folder of its own ("1/", "2/" and so on). With a shared one the
        // spot_enemy files of an earlier row would still be found by the row that is meant to go
        // without them.
        const std::string root = folder + std::to_string(++serial) + "/";
        ASSERT_TRUE(ToolWriteVoiceFolder(root + "sounds/voices/", rows)) << c.what;
        Game::Kv::CSystem system(root, root, nullptr, nullptr);
        CAudioManager& audio = *system.GetAudioManager();
        // The result is dropped; the call is made for its effect, so that the voice exists before
        // FindShoutingVoice looks for it.
        audio.GetVoice(c.characterId);
        CAudioShouting* shouting = system.FindShoutingVoice(c.characterId);
        EXPECT_EQ(shouting != nullptr, c.characterId >= CAudioManager::FIRST_SHOUTING_ID) << c.what;
        const CSndSound* first = nullptr;
        if (c.playingFirst >= 0) {
            // A result above 0 means the shout started. A row that sets playingFirst needs an id
            // with a shouting voice, because the pointer is used here ahead of the null check
            // further down.
            ASSERT_GT(shouting->Shout(c.playingFirst, CMatVector3()), 0.0f) << c.what;
            first = shouting->CurrentSound();
        }
        const CMatVector3 at(3.0f, 1.0f, -7.0f);
        system.PlayNpcShout(c.characterId, at, c.events);
        // For an id without shouts it is enough that PlayNpcShout returned; there are no variants
        // to look at.
        if (shouting == nullptr)
            continue;
        // Only the expected shout (or the one playing before) plays.
        for (int32_t kind = 0; kind < AUDIO_SHOUT_KINDS; ++kind) {
            const CSoundVariantList* variants = shouting->Variants(kind);
            if (variants == nullptr)
                continue;
            // The -1 of an unused field matches no kind, as the loop starts at 0. In the row with
            // "backup" already playing only kind 0 is wanted, so neither spot_enemy nor hear_enemy
            // may start beside it.
            const bool wanted = kind == c.expectedKind || kind == c.playingFirst;
            // Each file was written with one variant, so element 0 is the only sound of its kind.
            EXPECT_EQ((*variants)[0].sound->IsPlaying(), wanted) << c.what << " kind " << kind;
        }
        if (c.expectedKind >= 0) {
            EXPECT_EQ(shouting->CurrentSound(), (*shouting->Variants(c.expectedKind))[0].sound) << c.what;
            // The z of the point given to PlayNpcShout: the sound is placed there and not left at
            // the origin.
            EXPECT_FLOAT_EQ(shouting->CurrentSound()->GetSoundPosition().z, -7.0f) << c.what;
        } else if (first != nullptr) {
            EXPECT_EQ(shouting->CurrentSound(), first) << c.what;
        }
        // Stops the sound while the system that owns the voice still exists; the system is
        // destroyed at the end of this pass.
        shouting->StopAndForget();
    }
}

TEST(NpcShoutTable, RowsNameTheShoutKindsOfTheAudio)
{
    // Each row holds the shout twice, as a name and as an index into AUDIO_SHOUTS. If entries of
    // AUDIO_SHOUTS are moved without changing the rows, the index would pick a different shout;
    // comparing the names catches that.
    for (const Game::Kv::CSystem::SShoutRow& row : Game::Kv::CSystem::kShoutTable)
        EXPECT_STREQ(row.shout, AUDIO_SHOUTS[size_t(row.shoutKind)].name) << row.eventId;
}

TEST_F(NpcShoutTest, FirstEventWhoseShoutStartsIsTheKindPlayed)
{
    ASSERT_TRUE(ToolWriteVoiceFolder(folder, {{EToolVoicePlayer::Shout, 250, "hear_enemy", 1, 3.0f},
                                              {EToolVoicePlayer::Shout, 250, "throw_grenade", 1, 3.0f}}));
    CAudioShouting shouting(folder, 250);
    const std::vector<int32_t> events = {8, 75, 9};
    // The 8 expected is the kind of throw_grenade, not the event id 8 at the head of the list.
    // Event 8 finds no spot_enemy file, event 75 starts the grenade shout, and event 9 is not
    // tried although its file exists; it would have given 3.
    EXPECT_EQ(ShoutFirstEvent(shouting, CMatVector3(), events), 8) << "spot_enemy has no file";
    EXPECT_EQ(ShoutFirstEvent(shouting, CMatVector3(), events), -1) << "the grenade shout still plays";
    shouting.StopAndForget();
    // The voice is free again after StopAndForget, so this -1 comes from the empty event list and
    // not from a shout still playing.
    EXPECT_EQ(ShoutFirstEvent(shouting, CMatVector3(), std::vector<int32_t>{}), -1);
}

// ---- frame items ----

struct SItem : Game::CWorldViewItem {};

TEST(FrameItems, AddedItemsGoToTheNextCollectionOnceInOrder)
{
    Game::Kv::CSystem system;
    SItem a, b, c, d;
    // The list starts with an item in it, which shows that collecting appends and does not clear
    // what the caller already gathered.
    std::vector<Game::CWorldViewItem*> list = {&d};
    const CDspViewCamera camera;
    system.AddWorldViewItems({&a, &b});
    // An empty batch between two others must neither drop the waiting items nor disturb their
    // order.
    system.AddWorldViewItems({});
    system.AddWorldViewItems({&c});
    system.CollectWorldViewItems(camera, list);
    EXPECT_EQ(list, (std::vector<Game::CWorldViewItem*>{&d, &a, &b, &c})) << "appended after what the list held";
    EXPECT_TRUE(system.GetFrameItems().empty());
    list.clear();
    system.CollectWorldViewItems(camera, list);
    EXPECT_TRUE(list.empty()) << "taken once";
}

// ---- fog circles ----

TEST(FogCircles, EverySquadAndTheLocationsThePlayerOwns)
{
    std::vector<std::unique_ptr<Logic::Kv::CWorldObjectPlayerSquad>> squads;
    // Each row is x, y and visibility radius. The second squad sees nothing by itself (radius 0)
    // and still gets a circle.
    const float squadAt[2][3] = {{100.0f, 200.0f, 50.0f}, {2000.0f, 30.0f, 0.0f}};
    for (int i = 0; i < 2; ++i) {
        auto squad = std::make_unique<Logic::Kv::CWorldObjectPlayerSquad>(nullptr, i, nullptr);
        // Without a map the squad cannot snap to the map's mesh: placed as a bare object.
        squad->Logic::Kv::CWorldObject::SetPosition(CMatVector2(squadAt[i][0], squadAt[i][1]));
        squad->SetVisibilityRadius(squadAt[i][2]);
        squads.push_back(std::move(squad));
    }
    Logic::Kv::CWorldLocations locations(nullptr, nullptr);
    locations.ReadLocationText("Location(\"A\", 1, 1) { Area 0 0 2 2 }\n"
                               "Location(\"B\", 2, 1) { Area 0 0 2 2 }\n"
                               "Location(\"C\", 3, 1) { Area 0 0 2 2 }\n");
    ASSERT_EQ(locations.GetLocations().size(), 3u);
    // Owner 0 is the player. Location B belongs to 1 and has the largest radius, 300, so it would
    // stand out if it slipped into the result.
    const int32_t owners[3] = {0, 1, 0};
    const float locationAt[3][3] = {{500.0f, 600.0f, 120.0f}, {700.0f, 800.0f, 300.0f}, {900.0f, 1000.0f, 10.0f}};
    for (int i = 0; i < 3; ++i) {
        // The ids in the text run from 1, hence i + 1.
        Logic::Kv::CWorldObjectLocation& location = *locations.FindLocation(i + 1);
        location.SetOwner(owners[i]);
        location.SetPosition(CMatVector2(locationAt[i][0], locationAt[i][1]));
        location.SetVisibilityRadius(locationAt[i][2]);
    }

    const std::vector<SFogCircle> circles =
        CollectFogCircles(squads, locations.GetLocations(), Game::Kv::CSystem::kFogCircleMargin);
    // Squads come first, then the owned locations in their order. Each radius is the visibility
    // radius plus a margin of 80: 50 gives 130, 0 gives 80, 120 gives 200 and 10 gives 90.
    const float expected[4][3] = {
        {100.0f, 200.0f, 130.0f}, {2000.0f, 30.0f, 80.0f}, {500.0f, 600.0f, 200.0f}, {900.0f, 1000.0f, 90.0f}};
    ASSERT_EQ(circles.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(circles[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(circles[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(circles[i].radius, expected[i][2]) << i;
    }
}

}  // namespace

// ---- highlighted characters ----

namespace {

// Holds rules characters and, for some of them, a bare presentation. The level owns the
// characters, presentations owns what is made from them, and byId is the lookup by character id
// that the selection reads.
class HighlightedPlayersTest : public gametest::CharacterSetTest {
protected:
    void SetUp() override
    {
        CharacterSetTest::SetUp();
        Load();
        level = std::make_unique<AITest::CAILevel>();
    }
    void TearDown() override
    {
        // The presentations were made from characters of the level, so they go before it; the base
        // class, set up first, is torn down last.
        presentations.clear();
        level.reset();
        CharacterSetTest::TearDown();
    }
    Logic::Kv::CPlayer& Add(const std::string& name, bool presented, bool shown)
    {
        const CMatVector3 floor(0.0f, CPskTestWorld::kFloorHeight, 0.0f);
        Logic::Kv::CPlayer& player = level->AddCharacter(name, Logic::Kv::FACTION_MERCENARIES, floor);
        if (presented) {
            std::unique_ptr<Game::Kv::CPlayer> made = PresentBare(player);
            // A character that is not shown is still marked as in view, so the two presented cases
            // differ in kShown alone and the selection cannot pass by reading kInView.
            made->SetStateFlags(shown ? Game::Kv::CPlayer::kShown | Game::Kv::CPlayer::kInView
                                      : Game::Kv::CPlayer::kInView);
            // Only presented characters get an entry. For the others the selection finds nothing
            // under their id, which is a different case from finding one that is hidden.
            byId[player.GetId()] = made.get();
            presentations.push_back(std::move(made));
        }
        return player;
    }

    std::unique_ptr<AITest::CAILevel> level;
    std::vector<std::unique_ptr<Game::Kv::CPlayer>> presentations;
    std::map<int32_t, Game::Kv::CPlayer*> byId;
};

TEST_F(HighlightedPlayersTest, PlanModeKeepsOnlyTheShown)
{
    Logic::Kv::CPlayer& shown = Add("Shown", true, true);
    Logic::Kv::CPlayer& hidden = Add("Hidden", true, false);
    Logic::Kv::CPlayer& bare = Add("Bare", false, false);
    const std::vector<Logic::Kv::CPlayer*> alive = {&hidden, &bare, &shown};
    struct SCase {
        bool planMode;
        std::vector<Logic::Kv::CPlayer*> expected;
    };
    // Outside plan mode all living characters are taken, even the one without a presentation. In
    // plan mode two drop out for different reasons: "Hidden" lacks kShown and "Bare" has no entry
    // in byId.
    for (const SCase& c : {SCase{false, {&shown, &hidden, &bare}}, SCase{true, {&shown}}}) {
        const std::map<int32_t, Logic::Kv::CPlayer*> selected = SelectHighlightedPlayers(alive, byId, c.planMode);
        ASSERT_EQ(selected.size(), c.expected.size()) << c.planMode;
        for (Logic::Kv::CPlayer* player : c.expected) {
            const auto found = selected.find(player->GetId());
            ASSERT_NE(found, selected.end()) << c.planMode << " " << player->GetId();
            EXPECT_EQ(found->second, player);
        }
    }
}

}  // namespace
