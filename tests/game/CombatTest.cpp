// The combat presentation over the rules' own combat and items: the one-off
// effects the dynamics spawn for impacts and explosions (their kinds and
// where they face), the items' presentations coming and going with the
// listener calls, the shot cuts over real rays, the music and the HUD's
// notifications.
#include "game/Combat.h"

#include "game/AudioManager.h"
#include "game/CameraCuts.h"
#include "game/Dynamics.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemBulletImpact.h"
#include "logic/tactical/CombatItemExplosion.h"
#include "logic/tactical/CombatItemMine.h"
#include "logic/tactical/CombatListener.h"
#include "logic/tactical/Player.h"
#include "logic/world/WorldCharacter.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "scene/ScnNode.h"
#include "tests/game/FrustumTestSupport.h"
#include "tests/game/PresentationEffectsTestSupport.h"
#include "tests/logic/tactical/TacticalTestSupport.h"
#include "tests/logic/world/CharacterTestSupport.h"
#include "visual/VisInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <set>
#include <memory>
#include <vector>

namespace {

using Game::Kv::CCombat;
using Game::Kv::CCombatResources;
using Game::Kv::CDynamics;

constexpr float kPi = 3.14159265f;

// The combat items' model and effect templates beside the dynamics' effects.
class CombatTest : public gametest::PresentationEffectsTest {
protected:
    // Later steps use what earlier ones made: the templates come before the dynamics and the
    // resources, which are built on them, and both are loaded before the combat presentation gets
    // them. Joining the rules' combat as a listener comes last, so a test's first item already
    // finds a complete presentation.
    void SetUp() override
    {
        PresentationEffectsTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so without this
        // test the steps below would go on over a half-built fixture.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(MakeCombatTemplates());
        dynamics = std::make_unique<CDynamics>(*templates);
        resources = std::make_unique<CCombatResources>(templates.get(), nullptr);
        LoadAssets();
        dynamics->Load(nullptr, nullptr);
        resources->Load();
        wall = physics->CreateMaterial("wall");
        level = std::make_unique<TacticalTest::CTacticalLevel>();
        // The last argument is the audio manager. It is null here, so this presentation plays no
        // music; the music test builds a second one with its own.
        combat = std::make_unique<CCombat>(*resources, nullptr, dynamics.get(), &cuts, nullptr);
        level->combat->AddListener(combat.get());
    }
    // The presentation goes before the resources and dynamics it points to, the actors before the
    // layouts they were made from, and the layouts before the material of their boxes. This also
    // runs when SetUp stopped early: the vectors are then empty, the smart pointers reset to
    // nothing, and the material is tested for null.
    void TearDown() override
    {
        combat.reset();
        level.reset();
        for (CPskActor* actor : boxes)
            actor->Release();
        for (CPskActorLayout* layout : layouts)
            layout->Release();
        if (wall != nullptr)
            wall->Release();
        resources.reset();
        dynamics.reset();
        PresentationEffectsTest::TearDown();
    }

    // Writes a small template file in memory and reads it back through the manager's own reader,
    // so each positive id that the dynamics and the combat resources ask for has a template. The
    // ids come from their own tables, so a new row there needs no change here.
    void MakeCombatTemplates()
    {
        Tools::STemplateBlock effects{Visual::kTemplateEffect, {}};
        auto addEffect = [&](int32_t id) {
            // Ids of zero or below stand for no template. An id already in the block is skipped
            // too, since the two tables, or two rows of one, may name the same template.
            if (id <= 0)
                return;
            for (const Tools::STemplateRecord& r : effects.records)
                if (r.id == uint32_t(id))
                    return;
            effects.records.push_back(vistest::Record(uint32_t(id), "effect", {{"default", 0, {"impact.eff"}}}));
        };
        for (const CDynamics::SKind& kind : CDynamics::kKinds)
            addEffect(int32_t(kind.templateId));
        for (int32_t id : CCombatResources::kEffectIds)
            addEffect(id);
        Tools::STemplateBlock models{Visual::kTemplateResource, {}};
        for (int32_t id : CCombatResources::kModelIds) {
            // The two states name different model files, so a switch from default to damaged has
            // another model to go to.
            if (id > 0)
                models.records.push_back(vistest::Record(uint32_t(id), "model",
                                                         {{"default", 0, {"hull.crf"}}, {"damaged", 0, {"turret.crf"}}}));
        }
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(Tools::STemplateFile{1, {effects, models}});
        templates = std::make_unique<Visual::CTemplateManager>(false);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        CBaseProgress progress;
        ASSERT_TRUE(templates->ReadTemplateFile(stream, progress));
    }

    // A static box of the scenery group in the physics service the rays use.
    void AddBox(const CMatVector3& centre, const CMatVector3& halfExtents)
    {
        CPskActorLayout* layout = physics->CreateActorLayout("box", true, false, 0);
        // Noted before the actor is made, so TearDown releases the layout even if the assertion
        // below leaves early. A null actor is never stored, which lets the release loops go
        // without a null test.
        layouts.push_back(layout);
        layout->AddBox(wall, halfExtents, CMatMatrix43::Identity);
        CPskActor* actor = physics->CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity, centre));
        ASSERT_NE(actor, nullptr);
        boxes.push_back(actor);
    }

    // The kind is the dynamics' own number for an effect, the one CCombat's EFFECT_ constants use,
    // not a template id. In the transform, row3 is the position and row2 the direction the effect
    // faces.
    struct SSpawn {
        int32_t kind;
        CMatMatrix43 transform;
    };
    // What plays in the dynamics, each with the transform of its node.
    std::vector<SSpawn> Playing() const
    {
        std::vector<SSpawn> spawns;
        for (const CDynamics::SInstance& instance : dynamics->GetInstances()) {
            if (!instance.active)
                continue;
            const auto& nodes = instance.effect->GetNodesByState();
            // An ASSERT cannot be used in a function that returns a value, so an effect without
            // nodes is reported here and the next line falls back to a default matrix instead of
            // reading the first element of an empty map.
            EXPECT_FALSE(nodes.empty());
            spawns.push_back({instance.kind, nodes.empty() ? CMatMatrix43() : nodes.begin()->second.front()->transform});
        }
        return spawns;
    }
    // Plays the dynamics out.
    void Drain()
    {
        // At most 100 steps of 0.1, ten seconds of play: an effect that never ends fails the
        // assertion below instead of hanging the test. Tests with several cases drain between them
        // so that Playing shows only the current case's spawns.
        for (int32_t step = 0; step < 100 && !Playing().empty(); ++step)
            dynamics->Update(0.1f);
        ASSERT_TRUE(Playing().empty());
    }
    // A multiset keeps duplicates, so an effect spawned twice does not pass for one spawned once.
    std::multiset<int32_t> PlayingKinds() const
    {
        std::multiset<int32_t> kinds;
        for (const SSpawn& spawn : Playing())
            kinds.insert(spawn.kind);
        return kinds;
    }

    Logic::Kv::CPlayer& AddPlayer(int32_t faction, int32_t experienceLevel, const CMatVector3& at)
    {
        // The number of players so far makes the name, c0, then c1, so templates stay distinct as
        // long as a test only adds players.
        auto characterTemplate = LogicTest::MakeTemplate("c" + std::to_string(level->combat->GetPlayers().size()), faction);
        characterTemplate->values[Logic::Kv::SCharacterTemplate::VALUE_LEVEL] = experienceLevel;
        Logic::Kv::CWorldCharacter& character = level->characters.Make(std::move(characterTemplate));
        auto* player = new Logic::Kv::CPlayer(*level->combat, character, at, 0.0f);
        EXPECT_TRUE(level->combat->AddPlayer(player));
        return *player;
    }

    Logic::Kv::CCombatItem& Explode(int32_t mode, const CMatVector3& at, float radius)
    {
        auto* explosion = Logic::Kv::CCombatItemExplosion::Create(*level->combat, 0, -1, at, radius, 0, mode);
        // Activation is what reaches the listener, so the effects are already playing when this
        // returns and a test can look at them without an update.
        explosion->Activate();
        return *explosion;
    }

    std::unique_ptr<CDynamics> dynamics;
    std::unique_ptr<CCombatResources> resources;
    std::unique_ptr<TacticalTest::CTacticalLevel> level;
    // The presentation holds a pointer to this controller. Tests set its flags and cooldown
    // directly before a shot and read the outcome from the same object.
    Game::Kv::CCameraCutController cuts;
    std::unique_ptr<CCombat> combat;
    CPskMaterial* wall = nullptr;
    std::vector<CPskActorLayout*> layouts;
    std::vector<CPskActor*> boxes;
};

TEST_F(CombatTest, AnImpactSpawnsItsSurfacesEffectAtThePointFacingAlongTheNormal)
{
    struct SCase {
        int32_t surface;
        int32_t effect;  // -1: nothing
    };
    // 62 shows nothing, 12 is missing from the table, 26 stands in it twice
    // (the first wins), 2 is the first row; 48 the last.
    const SCase cases[] = {{62, -1}, {12, -1}, {26, 22}, {2, 0}, {48, 29}, {41, 0}};
    for (const SCase& c : cases) {
        const CMatVector3 at(10.0f, 3.0f, -4.0f);
        // The length is two, so the check on row2.z tells a unit direction from a raw one:
        // normalised it is -1, copied as it stands it would be -2.
        const CMatVector3 normal(0.0f, 0.0f, -2.0f);
        auto* impact = Logic::Kv::CCombatItemBulletImpact::Create(*level->combat, 0, -1, false, at, c.surface, normal);
        impact->Activate();
        const std::vector<SSpawn> spawned = Playing();
        if (c.effect < 0) {
            EXPECT_TRUE(spawned.empty()) << c.surface;
        } else {
            ASSERT_EQ(spawned.size(), 1u) << c.surface;
            EXPECT_EQ(spawned[0].kind, c.effect) << c.surface;
            EXPECT_FLOAT_EQ(spawned[0].transform.row3.x, 10.0f);
            EXPECT_FLOAT_EQ(spawned[0].transform.row3.z, -4.0f);
            // Looking along the normal made unit: the third row.
            EXPECT_NEAR(spawned[0].transform.row2.z, -1.0f, 1e-5f);
        }
        EXPECT_EQ(combat->GetItems().size(), 0u) << "an impact has no presentation";
        // The rules still hold the impact although nothing presents it. Removing it and draining
        // the effects lets the next case count its single spawn from nothing.
        level->combat->RemoveCombatItem(impact->GetId());
        ASSERT_NO_FATAL_FAILURE(Drain());
    }
}

TEST_F(CombatTest, AStraightUpNormalIsTiltedBeforeTheLookAtAndTheFirstTwoRowsSwap)
{
    const CMatVector3 at(1.0f, 2.0f, 3.0f);
    const CMatMatrix43 up = CCombat::ImpactTransform(at, CMatVector3(0.0f, 1.0f, 0.0f));
    // A straight-up normal is parallel to the look-at's up vector, and their cross product is
    // zero, which leaves no side vector to normalise. The tilt gives (0.01, 1, 0.01), whose
    // squared length is 0.0001 + 1 + 0.0001 = 1.0002; k scales it back to unit length.
    const float k = 1.0f / std::sqrt(1.0002f);
    EXPECT_NEAR(up.row2.x, 0.01f * k, 1e-6f);
    EXPECT_NEAR(up.row2.y, k, 1e-6f);
    EXPECT_NEAR(up.row2.z, 0.01f * k, 1e-6f);
    EXPECT_FALSE(std::isnan(up.row0.x) || std::isnan(up.row1.x)) << "a defined roll";
    // Elsewhere the normal is only made unit; the rows come swapped: the
    // second row is the look-at's side vector (up x forward), horizontal.
    const CMatMatrix43 side = CCombat::ImpactTransform(at, CMatVector3(3.0f, 0.0f, 0.0f));
    // With forward (1, 0, 0) and up (0, 1, 0), up x forward is (0, 0, -1). The swap puts that side
    // vector in row1 and the up vector in row0, hence -1 in row1.z and 1 in row0.y.
    EXPECT_NEAR(side.row2.x, 1.0f, 1e-6f);
    EXPECT_NEAR(side.row1.y, 0.0f, 1e-6f);
    EXPECT_NEAR(side.row1.z, -1.0f, 1e-6f);
    EXPECT_NEAR(side.row0.y, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(side.row3.z, 3.0f);
}

TEST_F(CombatTest, AStunBlastShowsAPieceForEveryDirectionReachingPastTenSizedByItsReach)
{
    // Walls at the reaches below along the eight directions from 3 above
    // the item (the first along +z, then turning toward -x); the fourth
    // direction is open to the radius, 45.
    const float reaches[8] = {5.0f, 15.0f, 25.0f, -1.0f, 10.0f, 10.5f, 19.9f, 40.0f};
    const CMatVector3 at(0.0f, 0.0f, 0.0f);
    const float h = 0.5f;
    for (int32_t k = 0; k < 8; ++k) {
        if (reaches[k] < 0.0f)
            continue;
        // Steps of 45 degrees: k = 0 gives +z and k = 2 gives -x, the order in which the rules
        // number their reaches.
        const float a = float(k) * kPi / 4.0f;
        const CMatVector3 direction(-std::sin(a), 0.0f, std::cos(a));
        // A cube centred on the ray whose first face lies at the reach.
        const bool diagonal = k % 2 == 1;
        // The cubes are not turned, so a ray along an axis meets a face h before the centre, while
        // a diagonal one meets an edge h times the root of two before it. A reach of 5 puts the
        // centre at 5.5; a diagonal reach of 15 puts it at about 15.71.
        const float centre = reaches[k] + (diagonal ? h * std::sqrt(2.0f) : h);
        ASSERT_NO_FATAL_FAILURE(AddBox(CMatVector3(direction.x * centre, 3.0f, direction.z * centre), {h, h, h}));
    }
    float probed[8];
    Logic::Kv::CCombatItem& explosion = Explode(1, at, 45.0f);
    // The rules' own probe is checked first, so a wall in the wrong place shows up here and not as
    // a wrong piece further down.
    Logic::Kv::CCombatItemExplosion::GetBlastReach(explosion, probed);
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_NEAR(probed[k], reaches[k] < 0.0f ? 45.0f : reaches[k], 0.01f) << "direction " << k + 1;

    // Direction (1-based) -> piece.
    const std::map<int32_t, int32_t> expected = {{2, 41}, {3, 42}, {4, 43}, {6, 41}, {7, 41}, {8, 43}};
    // Directions 1 and 5 reach 5 and 10 and get no piece, as a reach must exceed ten. Direction 3
    // reaches 25 and gets 42; the open direction 4 counts with the full radius, 45, and gets 43
    // like the 40 of direction 8.
    std::map<int32_t, int32_t> pieces;
    int32_t blasts = 0;
    for (const SSpawn& spawn : Playing()) {
        if (spawn.kind == CCombat::EFFECT_BLAST) {
            ++blasts;
            continue;
        }
        // The piece's forward row tells its direction.
        const float angle = std::atan2(-spawn.transform.row2.x, spawn.transform.row2.z);
        // atan2 gives angles from -pi to pi, so the directions past the half turn come out
        // negative and are wrapped by adding 8. Direction 7 points along +x: its angle is -90
        // degrees, which rounds to -2, then 6 after the wrap, then 7 counted from one.
        const int32_t direction = (int32_t(std::lround(angle / (kPi / 4.0f))) + 8) % 8 + 1;
        EXPECT_EQ(pieces.count(direction), 0u) << direction;
        pieces[direction] = spawn.kind;
        EXPECT_NEAR(spawn.transform.row1.y, 1.0f, 1e-5f) << "turned about the vertical only";
    }
    EXPECT_EQ(blasts, 1);
    EXPECT_EQ(pieces, expected);
}

TEST_F(CombatTest, BlastPiecesGrowAtTwentyAndFortyAndNeedMoreThanTen)
{
    // The values sit on and just beside each bound: ten itself gives nothing, while twenty and
    // forty already give the larger piece. NaN compares false with any bound and has to come out
    // as no piece.
    const std::pair<float, int32_t> cases[] = {{10.0f, -1}, {10.01f, 41}, {19.99f, 41}, {20.0f, 42},
                                               {39.99f, 42}, {40.0f, 43},   {0.0f, -1},   {std::nanf(""), -1}};
    for (const auto& [reach, piece] : cases)
        EXPECT_EQ(CCombat::BlastPiece(reach), piece) << reach;
}

TEST_F(CombatTest, ExplosivesBurstOnTheGroundFiftyBelowOrAtTheEndOfTheRay)
{
    // A floor 20 below the first charge; nothing under the second.
    ASSERT_NO_FATAL_FAILURE(AddBox(CMatVector3(0.0f, -21.0f, 0.0f), {10.0f, 1.0f, 10.0f}));
    // The floor's top face is at -21 + 1 = -20 and spans x from -10 to 10. The charge at x 2
    // bursts on it; the one at x 200 misses it, and its ray ends 50 below, at -50.
    Explode(3, CMatVector3(2.0f, 0.0f, 3.0f), 20.0f);
    Explode(3, CMatVector3(200.0f, 0.0f, 3.0f), 20.0f);
    std::vector<float> heights;
    for (const SSpawn& spawn : Playing()) {
        EXPECT_EQ(spawn.kind, CCombat::EFFECT_EXPLOSIVES);
        heights.push_back(spawn.transform.row3.y);
        EXPECT_FLOAT_EQ(spawn.transform.row0.x, 1.0f) << "no rotation";
    }
    // Sorted so that the checks do not depend on the order in which the dynamics list their
    // instances; the lower burst comes first.
    std::sort(heights.begin(), heights.end());
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_NEAR(heights[0], -50.0f, 1e-4f);
    EXPECT_NEAR(heights[1], -20.0f, 1e-4f);
}

TEST_F(CombatTest, EachExplosionSubKindSpawnsItsOwnEffect)
{
    // Sub-kinds 0 and 4 share one effect, while 5 and -1 must spawn nothing. Sub-kinds 1 and 3
    // depend on rays and have tests of their own.
    const std::pair<int32_t, std::multiset<int32_t>> cases[] = {
        {0, {44}}, {4, {44}}, {2, {52}}, {5, {}}, {-1, {}}};
    for (const auto& [mode, kinds] : cases) {
        Logic::Kv::CCombatItem& item = Explode(mode, CMatVector3(0.0f, 0.0f, 0.0f), 10.0f);
        EXPECT_EQ(PlayingKinds(), kinds) << mode;
        level->combat->RemoveCombatItem(item.GetId());
        ASSERT_NO_FATAL_FAILURE(Drain());
    }
}

TEST_F(CombatTest, AnItemIsPresentedOnceAndGoesWithStateFiveOrItsRemovalOnce)
{
    auto* mine = Logic::Kv::CCombatItemMine::Create(*level->combat, 2, -1, 0, CMatVector3(5.0f, 0.0f, 5.0f));
    mine->Activate();
    ASSERT_EQ(combat->GetItems().size(), 1u);
    Game::Kv::CCombatItem* first = combat->FindItem(mine->GetId());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->GetModel(), nullptr);
    EXPECT_NE(first->GetEffect(), nullptr);

    // From here on the listener methods are called directly. The states are only arguments and the
    // mine in the rules does not change, so the test sees just how the presentation responds to
    // each call.
    combat->OnCombatItemActivated(*mine);
    EXPECT_EQ(combat->FindItem(mine->GetId()), first) << "a second activation makes nothing new";
    EXPECT_EQ(combat->GetItems().size(), 1u);

    combat->OnCombatItemStateChanged(*mine, 0, 3);
    EXPECT_EQ(combat->GetItems().size(), 1u);
    combat->OnCombatItemStateChanged(*mine, 3, 5);
    EXPECT_EQ(combat->GetItems().size(), 0u);
    // These calls come after the presentation has gone. Each must cope with finding no item, and
    // the change to state 1 must not bring it back.
    combat->OnCombatItemRemoved(*mine);
    combat->OnCombatItemStateChanged(*mine, 5, 1);
    combat->OnCombatItemEffects(*mine);
    EXPECT_EQ(combat->GetItems().size(), 0u) << "the removal of a gone item does nothing";
}

TEST_F(CombatTest, KindsWithoutTemplatesOrOutsideTheRulesHaveNoPresentationAndSpawnNothing)
{
    // An explosion has no templates; a kind beyond the twelve (a new one of
    // the rules, or a damaged savegame) neither.
    Explode(2, CMatVector3(0.0f, 0.0f, 0.0f), 10.0f);
    EXPECT_EQ(combat->GetItems().size(), 0u);
    ASSERT_NO_FATAL_FAILURE(Drain());
    // Twelve is the first number past the valid kinds 0 to 11, forty lies well beyond and -1
    // below. The resources' lookups are asked as well, since they must refuse such a kind and not
    // index a table with it.
    for (int32_t kind : {12, 40, -1}) {
        TacticalTest::CTestItem odd(*level->combat, kind, CMatVector3(0.0f, 0.0f, 0.0f));
        combat->OnCombatItemActivated(odd);
        combat->OnCombatItemEffects(odd);
        EXPECT_EQ(combat->GetItems().size(), 0u) << kind;
        EXPECT_TRUE(Playing().empty()) << kind;
        EXPECT_FALSE(resources->HasPresentation(kind));
        EXPECT_EQ(resources->GetNamedDecal(kind), nullptr);
    }
}

TEST_F(CombatTest, AnItemOutsideBothFrustumsNeitherMovesNorPlaysNorIsListed)
{
    auto* mine = Logic::Kv::CCombatItemMine::Create(*level->combat, 2, -1, 0, CMatVector3(50.0f, 0.0f, 50.0f));
    mine->Activate();
    Game::Kv::CCombatItem* item = combat->FindItem(mine->GetId());
    ASSERT_NE(item, nullptr);
    const CMatSphere sphere = item->GetCullingSphere();
    // The mine needs a sphere with some extent, otherwise the culling checks below would say
    // little about a real item.
    EXPECT_GT(sphere.radius, 0.0f);
    // A parallel view onto x, z in [-10, 10]; the mine lies far outside.
    const CMatFrustum near = gametest::TopDown(0.0f, 0.0f, 0.1f);
    const CMatFrustum over = gametest::TopDown(50.0f, 50.0f, 0.1f);
    // The same far view is passed twice, so neither frustum holds the mine and the in-view flag
    // must be clear. The second update swaps just one of them for a view centred on the mine,
    // which is enough to set it.
    combat->Update(nullptr, nullptr, {}, 0.1f, 0.1f, near, near, 1);
    EXPECT_EQ(item->GetFlags() & Game::Kv::CCombatItem::kInView, 0);
    EXPECT_EQ(ListedItems(*item, false), 0u);
    // Either frustum is enough.
    combat->Update(nullptr, nullptr, {}, 0.1f, 0.1f, near, over, 2);
    EXPECT_NE(item->GetFlags() & Game::Kv::CCombatItem::kInView, 0);
}

TEST_F(CombatTest, AShotCutNeedsANotableTargetHalfTheRaysClearAndNoCutWithinSixSeconds)
{
    // Rays run from 15 along the line of fire at heights 15 and 20, 3 to
    // either side; boxes at z 50 block lanes: x 3 at both heights, x 0 at
    // the lower, x -3 at the lower.
    struct SCase {
        int32_t faction;
        int32_t experience;
        bool critical;
        uint8_t flags;
        int32_t blocked;
        bool cut;
    };
    const SCase cases[] = {
        {2, 5, false, 1, 3, false},  // experience 5 is not enough
        {2, 6, false, 1, 3, true},   // three of six clear
        {2, 6, false, 1, 4, false},  // two of six clear
        {2, 6, false, 0, 3, true},   // the shot-camera flag is for own characters only
        {0, 9, true, 0, 0, false},   // own character, flag clear
        {0, 9, true, 1, 0, true},    // own character, flag set, the shot's flag set
        {0, 9, false, 1, 0, false},  // the shot's flag clear
        {1, 9, true, 1, 0, false},   // neither enemy nor own
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "faction " << c.faction << " experience " << c.experience << " blocked "
                                        << c.blocked << " flags " << int(c.flags));
        // The last case's boxes would block this one's rays. The vector is cleared after the
        // release so that TearDown does not release the same actors again; their layouts stay
        // until then.
        for (CPskActor* actor : boxes)
            actor->Release();
        boxes.clear();
        // The tall box spans heights 12.5 to 22.5 and blocks both rays at x 3; the low one spans
        // 14 to 16 and blocks only the lower ray at x 0. That makes three of six, and the box
        // below adds the fourth.
        if (c.blocked >= 3) {
            ASSERT_NO_FATAL_FAILURE(AddBox(CMatVector3(3.0f, 17.5f, 50.0f), {1.0f, 5.0f, 1.0f}));
            ASSERT_NO_FATAL_FAILURE(AddBox(CMatVector3(0.0f, 15.0f, 50.0f), {1.0f, 1.0f, 1.0f}));
        }
        if (c.blocked >= 4) {
            ASSERT_NO_FATAL_FAILURE(AddBox(CMatVector3(-3.0f, 15.0f, 50.0f), {1.0f, 1.0f, 1.0f}));
        }
        // A cut or cooldown left from the case before would suppress this one, so both are reset.
        // The cooldown of -1 also serves as a mark: it must still be there when no cut starts.
        cuts.EndShot();
        cuts.flags = c.flags;
        cuts.shotCooldown = -1.0f;
        Logic::Kv::CPlayer& shooter = AddPlayer(0, 1, CMatVector3(0.0f, 0.0f, 0.0f));
        Logic::Kv::CPlayer& target = AddPlayer(c.faction, c.experience, CMatVector3(0.0f, 0.0f, 100.0f));
        Logic::Kv::SShotData shot;
        shot.critical = c.critical;
        combat->OnShot(&shooter, &target, shot);
        EXPECT_EQ(cuts.IsShotActive(), c.cut);
        EXPECT_FLOAT_EQ(cuts.shotCooldown, c.cut ? 6.0f : -1.0f);
        if (!c.cut)
            continue;
        // Another at once, or while the cooldown runs, starts none.
        cuts.EndShot();
        // With the shot ended, only the cooldown can hold the next cut back: 5.9 seconds left
        // refuses it, and a value just below zero lets it through.
        cuts.shotCooldown = 5.9f;
        combat->OnShot(&shooter, &target, shot);
        EXPECT_FALSE(cuts.IsShotActive());
        cuts.shotCooldown = -0.01f;
        combat->OnShot(&shooter, &target, shot);
        EXPECT_TRUE(cuts.IsShotActive()) << "once the cooldown has run out";
    }
}

TEST_F(CombatTest, CombatStartAndEndPlayTheSetsTracksAndPostTheirCodes)
{
    Game::Kv::CAudioManager audio(folder + "/voices/", folder + "/music/");
    audio.musicSetBase = 1;
    // This presentation is not a listener of the rules' combat; the test calls it directly. It
    // shares the fixture's resources, dynamics and cuts, and differs in having an audio manager.
    CCombat withMusic(*resources, nullptr, dynamics.get(), &cuts, &audio);
    withMusic.OnCombatStarted();
    EXPECT_EQ(audio.MusicPlayer().CurrentTrack(), 3);
    withMusic.OnCombatEnded();
    EXPECT_EQ(audio.MusicPlayer().CurrentTrack(), 6);
    withMusic.OnCombatStarted();
    // Codes pile up in call order, 18 for a start and 19 for an end, until the reader clears them
    // through the returned reference. After the clear below, only the new end is left.
    EXPECT_EQ(withMusic.GetNotifications(), (std::vector<int32_t>{18, 19, 18}));
    withMusic.GetNotifications().clear();
    withMusic.OnCombatEnded();
    EXPECT_EQ(withMusic.GetNotifications(), std::vector<int32_t>{19});
}

}  // namespace
