// What a right click would do, asked of the target context on the yard
// entered through the real rules, physics and visual system: characters by
// their faction and the mercenary's ammunition and armed action, items
// beside the point under the cursor, the locked door with a door tool, a
// character behind a wall and the ground under a hidden roof.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/Combat.h"
#include "game/KvSystem.h"
#include "game/TargetContext.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/CombatItem.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tools/game/ToolEntityDescriptions.h"
#include "tools/game/ToolYardGame.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/VisEntity.h"
#include "visual/VisGroups.h"
#include "visual/VisInstances.h"
#include "visual/VisTemplates.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

namespace {

using Game::Kv::CPlayerTargetContext;
using Logic::Kv::CWorldCharacterInventory;
using K = CPlayerTargetContext;

// These ids tie two files together: SetUp gives them to the bodies in main.vtp and to entry 3 of
// templateIds in the wall, roof and door leaf descriptions. A number changed on one side alone
// leaves the entity without its body, and the rays then pass where the tests expect a hit.
constexpr uint32_t kWallsPhysic = 411;
constexpr uint32_t kRoofPhysic = 412;
constexpr uint32_t kDoorLeafPhysic = 414;
// Item ids the tests put in the mercenary's hand through SetTool. They stay non-negative because
// SetTool takes a negative id as an empty hand.
constexpr int16_t kDoorTool = 950;
constexpr int16_t kMedikit = 951;

// One box of a body, placed relative to the entity that carries it. The half extents go into the
// size field as they are, so a half extent of 31 makes a box 62 units wide.
Tools::STemplateShapeRecord Box(const CMatVector3& centre, const CMatVector3& halfExtents)
{
    Tools::STemplateShapeRecord box;
    box.material = "wall";
    box.position[0] = centre.x;
    box.position[1] = centre.y;
    box.position[2] = centre.z;
    box.size[0] = halfExtents.x;
    box.size[1] = halfExtents.y;
    box.size[2] = halfExtents.z;
    return box;
}

// A body can hold several shapes under one id: the walls bring five boxes, the roof and the door
// leaf one each.
Tools::STemplateRecord Body(uint32_t id, std::vector<Tools::STemplateShapeRecord> shapes)
{
    Tools::STemplateRecord record;
    record.id = id;
    record.name = "body";
    record.shapes = std::move(shapes);
    return record;
}

// The house's walls as the level's own collision has them, about the walls
// entity's place.
std::vector<Tools::STemplateShapeRecord> WallShapes()
{
    std::vector<Tools::STemplateShapeRecord> shapes;
    const std::vector<ToolLevelFixture::SBox> boxes = ToolLevelFixture::PhysicsBoxes();
    // The first five boxes are taken by index without a check, so PhysicsBoxes must keep at least
    // five and keep the walls in front. Taking 50 off x and z turns level coordinates into ones
    // about the walls entity: a box centred at x 80 comes out at x 30. Heights stay as they are.
    for (size_t i = 0; i < 5; ++i)
        shapes.push_back(Box(CMatVector3(boxes[i].centre.x - 50.0f, boxes[i].centre.y, boxes[i].centre.z - 50.0f),
                             boxes[i].halfExtents));
    return shapes;
}

// The pointers to the combat, the players and the items are borrowed from the level that SetUp
// enters. Tests change factions, tools, positions and knowledge directly and then build a new
// context, so each context is asked about the state at that moment.
class TargetContextTest : public systemtest::KvYardSystemTest {
protected:
    // The order matters: the bodies and descriptions are on disk before the game starts, the two
    // tools are registered once the rules exist, and the combat and its players are looked up
    // after the yard has been entered.
    void SetUp() override
    {
        KvYardSystemTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the rest would run on a game that was never set up.
        if (HasFatalFailure())
            return;
        // The walls, the roof a slab over the house and the door leaf a
        // block in its doorway: bodies the level's entities make, as the
        // level's collision is once it is loaded.
        Tools::STemplateBlock bodies{Visual::kTemplatePhysic, {}};
        // Relative to their entities, the roof covers heights 0 to 2 and reaches 31 units to each
        // side, and the door leaf is 10 by 10 units and 24 high.
        bodies.records = {Body(kWallsPhysic, WallShapes()),
                          Body(kRoofPhysic, {Box(CMatVector3(0.0f, 1.0f, 0.0f), CMatVector3(31.0f, 1.0f, 31.0f))}),
                          Body(kDoorLeafPhysic, {Box(CMatVector3(0.0f, 12.0f, 0.0f), CMatVector3(5.0f, 12.0f, 5.0f))})};
        Write("main.vtp", Tools::WriteTemplateFile(Tools::STemplateFile{1, {bodies}}));
        Tools::SEntityDescriptionFile descriptions = ToolYardGame::Descriptions();
        // The loop takes the records by reference, so the ids land in the list that is written out
        // below. Descriptions other than these three keep the yard's own templates.
        for (Tools::SEntityDescriptionRecord& record : descriptions.descriptions) {
            if (record.id == ToolYardGame::kWallsDescription)
                record.templateIds[3] = kWallsPhysic;
            if (record.id == ToolYardGame::kRoofDescription)
                record.templateIds[3] = kRoofPhysic;
            if (record.id == ToolYardGame::kDoorLeafDescription)
                record.templateIds[3] = kDoorLeafPhysic;
        }
        Write("main.dsc", Tools::WriteEntityDescriptionFile(descriptions));
        ASSERT_NO_FATAL_FAILURE(StartSilentGame());
        Logic::Kv::CItemDefinitionTable& table = rules->GetCharacterDatabase().GetItemTable();
        // Both tools get subtype 2 and differ in the type handed to Defaults, 5 here and 0 for the
        // medikit. The door test holds each in turn, which shows that the subtype alone does not
        // make a door tool.
        Logic::Kv::SItemToolData opener = Logic::Kv::SItemToolData::Defaults(5);
        opener.subType = 2;
        table.Register(kDoorTool, Logic::Kv::CreateToolDefinition(kDoorTool, 0, opener));
        Logic::Kv::SItemToolData medikit = Logic::Kv::SItemToolData::Defaults(0);
        medikit.subType = 2;
        table.Register(kMedikit, Logic::Kv::CreateToolDefinition(kMedikit, 0, medikit));
        ASSERT_NO_FATAL_FAILURE(EnterYard());
        combat = &rules->GetLevelInstance()->GetCombat();
        // The items show themselves on the combat's first update.
        combat->Update(0.1f);

        merc = combat->FindPlayerByName("Viktor");
        friendMerc = combat->FindPlayerByName("Mara");
        ASSERT_NE(merc, nullptr);
        ASSERT_NE(friendMerc, nullptr);
        // Takes the first militia member in the order of GetPlayers. The null check keeps it,
        // since the loop runs on and a later member would otherwise replace it.
        for (const auto& [id, player] : combat->GetPlayers())
            if (player->GetFaction() == Logic::Kv::FACTION_MILITIA && target == nullptr)
                target = player;
        ASSERT_NE(target, nullptr) << "a garrison member";
        // Tests start with a loaded pistol and an empty hand; those that need something else
        // change it themselves.
        Arm(true);
        SetTool(-1);
    }

    // The pistol in hand, loaded or empty with nothing to reload from.
    void Arm(bool loaded)
    {
        // The ammunition slot keeps its item even when empty, with a count of 0 instead of 12. The
        // backpack is cleared in both states, so spare rounds there cannot turn the empty case
        // into one that can reload.
        CWorldCharacterInventory& inventory = merc->GetCharacter().GetInventory();
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) = Logic::Kv::CItemStack(LogicTest::kKitPistol, 1, 100, 0);
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0) =
            Logic::Kv::CItemStack(LogicTest::kKitAmmo, loaded ? 12 : 0, 100, 0);
        for (int32_t i = 0; i < CWorldCharacterInventory::BACKPACK_COUNT; ++i)
            *inventory.GetSlot(CWorldCharacterInventory::SLOT_BACKPACK, i) = Logic::Kv::CItemStack();
        // Confirms through the inventory's own count that the state asked for was reached. A
        // failure here leaves only Arm, so callers in a loop wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(inventory.CountAmmoForWeapon() > 0, loaded);
    }
    // Replaces whatever the hand slot held; a negative id leaves an empty stack there.
    void SetTool(int16_t id)
    {
        CWorldCharacterInventory& inventory = merc->GetCharacter().GetInventory();
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_HAND, 0) =
            id < 0 ? Logic::Kv::CItemStack() : Logic::Kv::CItemStack(id, 1, 100, 1);
    }

    // The context of a ray from the origin through the point.
    std::unique_ptr<CPlayerTargetContext> Context(const CMatVector3& origin, const CMatVector3& through,
                                                  int32_t armed, const K::HiddenGroups* hidden = nullptr,
                                                  bool hiding = true)
    {
        // The direction runs from the origin to the point and is normalized before it is handed
        // on. The test of the ray's reach therefore builds its context itself, to keep the raw
        // length. The hidden list is passed as a pointer, so the caller's vector has to outlive
        // the call.
        CMatVector3 direction;
        through.Subtract(origin, direction);
        return std::make_unique<CPlayerTargetContext>(hidden, merc, &game->GetCombat()->GetCharacters(),
                                                      rules->GetLevelInstance(), direction.GetNormalized(), origin,
                                                      hiding, armed);
    }
    // Looking down at a point from above and aside.
    std::unique_ptr<CPlayerTargetContext> At(const CMatVector3& point, int32_t armed)
    {
        // For the point (170, 0, 30) the eye is at (176, 50, 26). The slant is slight, but
        // anything overhead, such as the roof, is still hit before the ground.
        return Context(CMatVector3(point.x + 6.0f, point.y + 50.0f, point.z - 4.0f), point, armed);
    }
    // Null when the level has no item of the type, so a caller has to check before using it.
    Logic::Kv::CCombatItem* FirstItem(int32_t type)
    {
        for (const auto& [id, item] : combat->GetItems())
            if (item->GetType() == type)
                return item;
        return nullptr;
    }

    Logic::Kv::CCombat* combat = nullptr;
    Logic::Kv::CPlayer* merc = nullptr;
    Logic::Kv::CPlayer* friendMerc = nullptr;
    // Must start as null: SetUp fills it only while it is null.
    Logic::Kv::CPlayer* target = nullptr;
};

// The body and the ray stay the same through all the cases; only the faction, the ammunition and
// the armed action change, so a different result can only come from those three.
TEST_F(TargetContextTest, ACharacterUnderTheCursorIsTakenByItsFactionTheArmedActionAndTheAmmunition)
{
    const CMatVector3 foot(185.0f, 0.0f, 90.0f);
    ASSERT_TRUE(physics.MoveCharacter(uint32_t(target->GetId()), foot));
    // Zone 1 is the torso, the same number the context is expected to report as the body part.
    const CMatVector3 torso = CPskTestWorld::ZoneCentre(foot, 1);
    struct SCase {
        const char* name;
        int32_t faction;
        bool loaded;
        int32_t armed;
        bool valid;
        int32_t kind;
        bool targeted;
    };
    // Valid and targeted are separate answers. With an attack armed, a civilian is found and
    // refused, so the id is set and valid is false; a militia member is not found at all, so the
    // id is -1 while the ground behind still makes a valid attack. An empty pistol turns an attack
    // into melee even when the attack was armed.
    const SCase cases[] = {
        {"hostile, loaded", 2, true, K::KIND_NONE, true, K::KIND_ATTACK, true},
        {"hostile, empty", 2, false, K::KIND_NONE, true, K::KIND_MELEE, true},
        {"hostile, attack armed, loaded", 3, true, K::KIND_ATTACK, true, K::KIND_ATTACK, true},
        {"hostile, attack armed, empty", 4, false, K::KIND_ATTACK, true, K::KIND_MELEE, true},
        {"civilian, attack armed", 5, true, K::KIND_ATTACK, false, K::KIND_ATTACK, true},
        {"civilian", 5, true, K::KIND_NONE, true, K::KIND_TALK, true},
        {"militia", 1, true, K::KIND_NONE, true, K::KIND_TALK, true},
        {"own mercenary", 0, true, K::KIND_NONE, true, K::KIND_NONE, true},
        // Friends are not sought by an attack: it falls back on the point.
        {"militia, attack armed", 1, true, K::KIND_ATTACK, true, K::KIND_ATTACK, false},
        {"own mercenary, trade armed", 0, true, K::KIND_TRADE, true, K::KIND_TRADE, true},
        {"militia, trade armed", 1, true, K::KIND_TRADE, false, K::KIND_TRADE, true},
        // Talking to an enemy finds nobody and never falls back to a move.
        {"hostile, talk armed", 2, true, K::KIND_TALK, false, K::KIND_TALK, false},
        {"civilian, heal armed", 5, true, K::KIND_HEAL, true, K::KIND_HEAL, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets both the faction and the ammunition, so none depends on what the one
        // before it left behind.
        ASSERT_TRUE(target->GetCharacter().SetFaction(c.faction));
        ASSERT_NO_FATAL_FAILURE(Arm(c.loaded));
        const auto context = Context(CMatVector3(torso.x - 30.0f, torso.y + 12.0f, torso.z + 15.0f), torso, c.armed);
        EXPECT_EQ(context->valid != 0, c.valid);
        EXPECT_EQ(context->kind, c.kind);
        EXPECT_EQ(context->targetCharacterId, c.targeted ? target->GetId() : -1);
        if (c.targeted) {
            EXPECT_EQ(context->bodyPart, 1) << "the torso";
        }
        // No hidden groups are passed in, so the ray has nothing to go through.
        EXPECT_EQ(context->throughHidden, 0);
    }
}

// The friend's health and the tool in hand are changed one at a time, so each expectation differs
// from the one before by a single condition.
TEST_F(TargetContextTest, AHurtFriendWithAMedikitInHandIsHealedAndTheMercenaryItselfIsNoPartner)
{
    const CMatVector3 foot(185.0f, 0.0f, 90.0f);
    ASSERT_TRUE(physics.MoveCharacter(uint32_t(friendMerc->GetId()), foot));
    const CMatVector3 torso = CPskTestWorld::ZoneCentre(foot, 1);
    const CMatVector3 origin(torso.x - 30.0f, torso.y + 10.0f, torso.z + 25.0f);
    Logic::Kv::CWorldCharacter& character = friendMerc->GetCharacter();
    const int32_t maximum = character.GetCurrentMaximum(Logic::Kv::CWorldCharacter::POINTS_HEALTH);
    // Keeps the hurt value used below above zero: a maximum of 3 still leaves 1.5 points, so the
    // friend is hurt and not dead.
    ASSERT_GT(maximum, 2);

    character.SetPoints(Logic::Kv::CWorldCharacter::POINTS_HEALTH, float(maximum));
    SetTool(kMedikit);
    EXPECT_EQ(Context(origin, torso, K::KIND_NONE)->kind, K::KIND_NONE) << "whole";
    // One and a half points are enough to count as hurt even if the value is rounded to whole
    // points: of 100 there remain 98.5, which is below 100 rounded either way.
    character.SetPoints(Logic::Kv::CWorldCharacter::POINTS_HEALTH, float(maximum) - 1.5f);
    EXPECT_EQ(Context(origin, torso, K::KIND_NONE)->kind, K::KIND_HEAL);
    auto healed = Context(origin, torso, K::KIND_NONE);
    EXPECT_TRUE(healed->valid);
    EXPECT_EQ(healed->targetCharacterId, friendMerc->GetId());
    // The friend is still hurt here, so the missing medikit alone takes the healing away.
    SetTool(-1);
    EXPECT_EQ(Context(origin, torso, K::KIND_NONE)->kind, K::KIND_NONE) << "no medikit";

    // The mercenary's own body under the cursor.
    ASSERT_TRUE(physics.MoveCharacter(uint32_t(merc->GetId()), CMatVector3(30.0f, 0.0f, 150.0f)));
    const CMatVector3 own = CPskTestWorld::ZoneCentre(CMatVector3(30.0f, 0.0f, 150.0f), 1);
    // The ray does find the mercenary's own body, as the id shows, but talking to oneself is
    // refused. Without an armed action the same body gives no action at all, not a move to the
    // ground behind it.
    const auto talk = Context(CMatVector3(own.x - 30.0f, own.y + 10.0f, own.z + 20.0f), own, K::KIND_TALK);
    EXPECT_FALSE(talk->valid);
    EXPECT_EQ(talk->targetCharacterId, merc->GetId());
    EXPECT_EQ(Context(CMatVector3(own.x - 30.0f, own.y + 10.0f, own.z + 20.0f), own, K::KIND_NONE)->kind,
              K::KIND_NONE);
}

TEST_F(TargetContextTest, OpenGroundIsAMoveOrAnAttackOnThePointAndNothingForActionsOnCharacters)
{
    const CMatVector3 point(170.0f, 0.0f, 30.0f);
    struct SCase {
        int32_t armed;
        bool valid;
        int32_t kind;
    };
    // Actions that need a character or a door keep their armed kind and only become invalid, with
    // no fallback to a move. For throwing and planting, the resulting kinds are written as the
    // numbers 6 and 5, so a renumbering of the kinds shows up here.
    const SCase cases[] = {{K::KIND_NONE, true, K::KIND_MOVE},       {K::KIND_MOVE, true, K::KIND_MOVE},
                           {K::KIND_ATTACK, true, K::KIND_ATTACK},   {K::KIND_THROW_FIRST, true, 6},
                           {K::KIND_PLANT_MINE, true, 5},            {K::KIND_TRADE, false, K::KIND_TRADE},
                           {K::KIND_HEAL, false, K::KIND_HEAL},      {K::KIND_TALK, false, K::KIND_TALK},
                           {K::KIND_USE_DOOR, false, K::KIND_USE_DOOR}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.armed);
        const auto context = At(point, c.armed);
        EXPECT_EQ(context->valid != 0, c.valid);
        EXPECT_EQ(context->kind, c.kind);
        // The target point is compared only for valid results; the refused ones make no promise
        // about it.
        if (c.valid) {
            EXPECT_NEAR(context->targetPoint.x, point.x, 0.01f);
            EXPECT_NEAR(context->targetPoint.y, point.y, 0.01f);
            EXPECT_NEAR(context->targetPoint.z, point.z, 0.01f);
        }
        EXPECT_EQ(context->targetCharacterId, -1);
        EXPECT_EQ(context->combatItemId, -1);
    }
}

TEST_F(TargetContextTest, ThePickRayReachesAThousandUnitsWhateverTheLengthOfItsDirection)
{
    // Directions as a camera may give them, not of unit length.
    const CMatVector3 point(170.0f, 0.0f, 30.0f);
    struct SCase {
        float height;
        bool found;
    };
    // The heights lie on both sides of the limit of 1000: 990 still reaches the ground and 1200
    // does not.
    for (const SCase& c : {SCase{600.0f, true}, SCase{990.0f, true}, SCase{1200.0f, false}}) {
        SCOPED_TRACE(c.height);
        const CMatVector3 origin(point.x, c.height, point.z);
        CMatVector3 direction;
        // Straight down and as long as the height, for example (0, -600, 0). If the reach were
        // multiplied by this length, the ray from 1200 would find the ground too and the last case
        // would fail.
        point.Subtract(origin, direction);
        const CPlayerTargetContext context(nullptr, merc, &game->GetCombat()->GetCharacters(), combat, direction,
                                           origin, true, K::KIND_NONE);
        EXPECT_EQ(context.valid != 0, c.found);
        if (c.found) {
            EXPECT_NEAR(context.targetPoint.x, point.x, 0.01f);
            EXPECT_NEAR(context.targetPoint.y, point.y, 0.05f);
            EXPECT_NEAR(context.targetPoint.z, point.z, 0.01f);
        }
    }
}

TEST_F(TargetContextTest, AContainerBesideTheGroundHitIsOpenedWithinFiveUnits)
{
    // One in the open, not under the house's roof.
    Logic::Kv::CCombatItem* container = nullptr;
    // The walls stand at 20 to 80, and the bounds of 15 and 85 leave a margin around them. The
    // rays come from above, so a container under the roof would have the roof hit in place of the
    // ground beside it.
    for (const auto& [id, item] : combat->GetItems()) {
        const CMatVector3 p = item->GetPosition();
        if (item->GetType() == Logic::Kv::COMBAT_ITEM_CONTAINER && container == nullptr &&
            (p.x < 15.0f || p.x > 85.0f || p.z < 15.0f || p.z > 85.0f))
            container = item;
    }
    ASSERT_NE(container, nullptr);
    const CMatVector3 at = container->GetPosition();
    // A container the first update did not activate is reported as noticed by the mercenary, which
    // activates it; the assertion below makes sure of that before any case runs.
    if (!container->IsActivated())
        combat->OnHumanSideNoticedItem(Logic::Kv::CKnowledgeItem(merc->GetId(), *container));
    ASSERT_TRUE(container->IsActivated());

    struct SCase {
        float distance;
        int32_t armed;
        int32_t kind;
        bool found;
    };
    // Distances 4 and 6.5 lie on both sides of the limit of five units. An armed attack stays an
    // attack on the ground even when the container is near enough to open.
    const SCase cases[] = {{4.0f, K::KIND_NONE, K::KIND_OPEN_CONTAINER, true},
                           {4.0f, K::KIND_MOVE, K::KIND_OPEN_CONTAINER, true},
                           {4.0f, K::KIND_ATTACK, K::KIND_ATTACK, false},
                           {6.5f, K::KIND_NONE, K::KIND_MOVE, false}};
    // The factors 0.6 and 0.8 make the horizontal offset exactly as long as the distance asked
    // for: 4 gives 2.4 along x and 3.2 along z, and the root of 2.4² + 3.2² is 4.
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " armed " << c.armed);
        // Beside it along a slant, on the ground.
        const CMatVector3 point(at.x + c.distance * 0.6f, 0.0f, at.z - c.distance * 0.8f);
        const auto context = At(point, c.armed);
        EXPECT_TRUE(context->valid);
        EXPECT_EQ(context->kind, c.kind);
        EXPECT_EQ(context->combatItemId, c.found ? container->GetId() : -1);
        EXPECT_NEAR(context->targetPoint.x, point.x, 0.01f) << "the point hit, not the item's";
    }
}

TEST_F(TargetContextTest, ALockedKnownDoorWithADoorToolInHandTakesTheToolsVariant)
{
    Logic::Kv::CCombatItem* door = FirstItem(Logic::Kv::COMBAT_ITEM_DOOR);
    ASSERT_NE(door, nullptr);
    ASSERT_TRUE(door->IsActivated());
    // A difficulty of zero or more means a lock; the end of the test sets -1 to take it off.
    ASSERT_GE(door->GetDifficulty(), 0) << "locked";
    // The leaf's block stands at x 74.5..84.5, z 40..50.
    const CMatVector3 leaf(79.5f, 10.0f, 45.0f);
    // The ray comes from outside at x 130 and meets the leaf's face at x 84.5 at a height of about
    // 11.5 and z of about 45.2, well inside the block.
    const CMatVector3 origin(130.0f, 25.0f, 47.0f);
    Logic::Kv::CKnowledgeHuman& knowledge = combat->GetHumanKnowledge();
    // The first case needs a door that nobody on the human side knows yet.
    ASSERT_FALSE(knowledge.KnowsItem(door->GetId()));

    struct SCase {
        const char* name;
        bool known;
        int16_t tool;
        int32_t armed;
        int32_t kind;
    };
    // The unknown door has to come first, because knowledge is only added in this test and never
    // taken back. The tool's variant needs both a known door and a door tool; with either missing,
    // the door is simply used.
    const SCase cases[] = {
        {"unknown, tool", false, kDoorTool, K::KIND_NONE, K::KIND_USE_DOOR},
        {"known, no tool", true, -1, K::KIND_NONE, K::KIND_USE_DOOR},
        {"known, medikit", true, kMedikit, K::KIND_NONE, K::KIND_USE_DOOR},
        {"known, tool", true, kDoorTool, K::KIND_NONE, K::KIND_LOCKED_DOOR_2},
        {"known, tool, door tool armed", true, kDoorTool, K::KIND_LOCKED_DOOR_2, K::KIND_LOCKED_DOOR_2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored once, at the first case that needs it; the later cases find it already known.
        if (c.known && !knowledge.KnowsItem(door->GetId()))
            knowledge.StoreItem(Logic::Kv::CKnowledgeItem(merc->GetId(), *door));
        SetTool(c.tool);
        const auto context = Context(origin, leaf, c.armed);
        EXPECT_TRUE(context->valid);
        EXPECT_EQ(context->kind, c.kind);
        EXPECT_EQ(context->combatItemId, door->GetId());
    }

    // Unlocked, the tool does nothing.
    door->SetLock(-1);
    // The door is still known and the door tool still in hand from the last case, so only the lock
    // has changed.
    EXPECT_EQ(Context(origin, leaf, K::KIND_NONE)->kind, K::KIND_USE_DOOR);
}

TEST_F(TargetContextTest, ACharacterBehindAWallIsNotTargeted)
{
    // Inside the house, whose walls stand at x 20..80.
    const CMatVector3 foot(50.0f, 0.0f, 30.0f);
    // Made hostile, so that a hit on the body shows as an attack and a miss as a move.
    ASSERT_TRUE(target->GetCharacter().SetFaction(2));
    ASSERT_TRUE(physics.MoveCharacter(uint32_t(target->GetId()), foot));
    const CMatVector3 torso = CPskTestWorld::ZoneCentre(foot, 1);

    const auto behind = Context(CMatVector3(130.0f, torso.y + 2.0f, 32.0f), torso, K::KIND_NONE);
    EXPECT_EQ(behind->targetCharacterId, -1);
    EXPECT_EQ(behind->kind, K::KIND_MOVE);
    // The body stands at x 50, so a point beyond 77 proves that the ray ended at the near wall and
    // went no further.
    EXPECT_GT(behind->targetPoint.x, 77.0f) << "the wall's face";
    // From above, over the wall (the roof is hidden), the same body is hit.
    std::vector<Visual::SGroup*> roof;
    game->GetVisualSystem()->GetLevel()->GetGroups()->FindByNames({ToolYardVisual::kRoofGroup}, roof);
    // The pointer to this list is what marks the roof as hidden; an empty result would hide
    // nothing and the next check would fail for the wrong reason.
    ASSERT_EQ(roof.size(), 1u);
    const CMatVector3 above(55.0f, 60.0f, 45.0f);
    const auto seen = Context(above, torso, K::KIND_NONE, &roof);
    EXPECT_EQ(seen->targetCharacterId, target->GetId());
    EXPECT_EQ(seen->kind, K::KIND_ATTACK);
    // With the roof shown, it covers the body.
    EXPECT_EQ(Context(above, torso, K::KIND_NONE)->targetCharacterId, -1);
}

TEST_F(TargetContextTest, AHiddenRoofLetsTheGroundRayThroughToTheFloorUnderIt)
{
    Visual::CGroups* groups = game->GetVisualSystem()->GetLevel()->GetGroups();
    std::vector<Visual::SGroup*> roof;
    groups->FindByNames({ToolYardVisual::kRoofGroup}, roof);
    ASSERT_EQ(roof.size(), 1u);
    ASSERT_EQ(roof[0]->entities.size(), 1u);
    // The roof must have a body of its own. Without one, the ray would reach the floor whether or
    // not the roof was hidden, and the cases below would prove nothing.
    ASSERT_NE(roof[0]->entities[0]->GetPhysic(), nullptr);
    std::vector<Visual::SGroup*> house;
    groups->FindByNames({ToolYardVisual::kHouseGroup}, house);
    ASSERT_EQ(house.size(), 1u);
    // An empty list and no list at all are separate cases and must give the same answer.
    const std::vector<Visual::SGroup*> none;

    const CMatVector3 floor(40.0f, 0.0f, 63.0f);
    // On its way down the ray passes height 29 near x 43 and z 62, well within the roof's area, so
    // it has to deal with the roof before it can reach the floor.
    const CMatVector3 origin(52.0f, 120.0f, 58.0f);
    struct SCase {
        const char* name;
        const K::HiddenGroups* hidden;
        bool hiding;
        bool through;
    };
    // The ray goes through only when the roof is in the list and hiding is on. Hiding the walls
    // does not open the roof.
    const SCase cases[] = {{"roof hidden", &roof, true, true},
                           {"hiding off", &roof, false, false},
                           {"nothing hidden", &none, true, false},
                           {"no list", nullptr, true, false},
                           {"only the house's walls hidden", &house, true, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto context = Context(origin, floor, K::KIND_NONE, c.hidden, c.hiding);
        EXPECT_TRUE(context->valid);
        EXPECT_EQ(context->kind, K::KIND_MOVE);
        EXPECT_EQ(context->throughHidden, c.through ? 1 : 0);
        if (c.through) {
            EXPECT_NEAR(context->targetPoint.x, floor.x, 0.05f);
            EXPECT_NEAR(context->targetPoint.y, floor.y, 0.05f);
            EXPECT_NEAR(context->targetPoint.z, floor.z, 0.05f);
        } else {
            // The floor lies at height 0, so a point above 29 can only have come from the roof's
            // body.
            EXPECT_GT(context->targetPoint.y, 29.0f) << "on the roof";
        }
    }
}

TEST_F(TargetContextTest, TheLevelsRoofGroupsAreTheCombatsHideableGroups)
{
    // The whole list is compared, so the house's wall group appearing in it would fail the test as
    // much as a missing roof.
    EXPECT_EQ(combat->GetHideableGroupNames(), std::vector<std::string>{ToolYardVisual::kRoofGroup});
}

}  // namespace
