// The combat's support services: item physics layouts, the door pass record
// and which trigger areas are occupied.
#include "../tactical/TacticalTestSupport.h"

#include "logic/ai/DoorPass.h"
#include "logic/ai/ItemPhysicsLayout.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/ai/TriggerAreas.h"
#include "logic/level/LogicObject.h"
#include "logic/world/WorldCharacter.h"
#include "physics/PskActorLayoutNX.h"

#include <gtest/gtest.h>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;
using TacticalTest::CTestItem;

namespace {

// A box 20 wide over x, z in [20, 40], from below the floor upward.
Logic::CObject Area(const char* name)
{
    Logic::CObject area;
    area.name = name;
    area.volume = Logic::CObject::kVolumeBox;
    area.rotation = CMatMatrix33::Identity;
    area.position = CTacticalLevel::Floor(20, 20);
    area.position.y -= 5.0f;
    area.extents = CMatVector3(10.0f, 10.0f, 10.0f);
    return area;
}

CKnowledgePlayer Sighting(const CPlayer& player, float certainty, float age)
{
    CKnowledgePlayer entry(-1, player, certainty);
    entry.heardOnly = 0;
    entry.age = age;
    return entry;
}

}  // namespace

TEST(ItemPhysicsLayout, OnlySmokeAndGrenadesHaveOne)
{
    CPskTestWorld physics;
    for (int32_t type = 0; type < 12; ++type) {
        CPskActorLayout* layout = CreateItemPhysicsLayout(physics.GetMain(), type);
        if (type != 2 && type != 6) {
            EXPECT_EQ(layout, nullptr) << type;
            continue;
        }
        ASSERT_NE(layout, nullptr) << type;
        EXPECT_EQ(layout->GetName(), type == 2 ? "smokesphere" : "grenade");
        EXPECT_EQ(layout->IsStatic(), type == 2);
        EXPECT_EQ(static_cast<CPskActorLayoutNX*>(layout)->GetGroup(), type == 2 ? 5 : 1);
        layout->Release();
    }
}

TEST(DoorPass, FourFieldsAndTheEmptyRecord)
{
    const SDoorPass empty;
    EXPECT_EQ(empty.direction.x, 0.0f);
    EXPECT_EQ(empty.point.z, 0.0f);
    EXPECT_EQ(empty.firstValue, 0.0f);
    const SDoorPass pass(CMatVector3(1.0f, 2.0f, 3.0f), CMatVector3(4.0f, 5.0f, 6.0f), 7.0f, 8.0f);
    EXPECT_EQ(pass.direction.z, 3.0f);
    EXPECT_EQ(pass.point.x, 4.0f);
    EXPECT_EQ(pass.firstValue, 7.0f);
    EXPECT_EQ(pass.secondValue, 8.0f);
}

TEST(TriggerAreas, AMercenaryInsideAndTheStateOfTheTiedItem)
{
    struct Case {
        const char* name;
        int32_t type;
        int32_t state;
        bool occupied;
    };
    const Case cases[] = {
        {"door in state 2", COMBAT_ITEM_DOOR, 2, false}, {"door in state 1", COMBAT_ITEM_DOOR, 1, true},
        {"spot in state 3", COMBAT_ITEM_EXPLOSIVES_SPOT, 3, true},
        {"spot in state 4", COMBAT_ITEM_EXPLOSIVES_SPOT, 4, false},
        {"spot in state 5", COMBAT_ITEM_EXPLOSIVES_SPOT, 5, true},
    };
    for (const Case& c : cases) {
        CTacticalLevel level;
        CPlayer& merc = level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(30, 30));
        CTestItem& item = CTestItem::Create(*level.combat, c.type, CTacticalLevel::Floor(30, 21));
        item.SetState(c.state, -1);
        const Logic::CObject area = Area("gate");
        STriggerAreas& areas = level.combat->GetTriggerAreas();
        areas.AddArea(area, item.GetId());
        UpdateTriggerAreas(areas, *level.combat);
        EXPECT_EQ(areas.IsOccupied("gate"), c.occupied) << c.name;

        // Gone in the next tick once the mercenary has left.
        merc.SetGroundPosition(CTacticalLevel::Floor(-30, -30));
        UpdateTriggerAreas(areas, *level.combat);
        EXPECT_FALSE(areas.IsOccupied("gate")) << c.name;
    }
}

TEST(TriggerAreas, AHostileJustSeenInsideCountsOnceTheTiedItemIsGone)
{
    struct Case {
        const char* name;
        int32_t faction;
        float certainty;
        float age;
        bool itemPresent;
        bool occupied;
    };
    const Case cases[] = {
        {"seen 2.9 s ago at 99.9", FACTION_ARMY, 99.9f, 2.9f, false, true},
        {"seen 3.0 s ago", FACTION_ARMY, 99.9f, 3.0f, false, false},
        {"at 99.8", FACTION_ARMY, 99.8f, 2.9f, false, false},
        {"a civilian", FACTION_NEUTRAL, 100.0f, 0.0f, false, false},
        {"the tied item present", FACTION_ARMY, 99.9f, 2.9f, true, false},
    };
    for (const Case& c : cases) {
        CTacticalLevel level;
        CPlayer& other = level.AddPlayer("Other", c.faction, CTacticalLevel::Floor(30, 30));
        CTestItem& item = CTestItem::Create(*level.combat, COMBAT_ITEM_CONTAINER, CTacticalLevel::Floor(30, 21));
        const int32_t itemId = item.GetId();
        if (!c.itemPresent)
            level.combat->RemoveCombatItem(itemId);
        level.combat->GetHumanKnowledge().NoticePlayer(Sighting(other, c.certainty, c.age));
        const Logic::CObject area = Area("yard");
        STriggerAreas& areas = level.combat->GetTriggerAreas();
        areas.AddArea(area, itemId);
        UpdateTriggerAreas(areas, *level.combat);
        EXPECT_EQ(areas.IsOccupied("yard"), c.occupied) << c.name;
    }
}

TEST(TriggerAreas, TheCombatsTickRebuildsTheSet)
{
    CTacticalLevel level;
    CPlayer& merc = level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(30, 30));
    const Logic::CObject area = Area("well");
    level.combat->GetTriggerAreas().AddArea(area, -1);
    level.combat->Update(0.1f);
    EXPECT_TRUE(level.combat->GetTriggerAreas().IsOccupied("well"));
    // Without a crowd entity the character stands where its body is.
    merc.GetBodySamplePoints().transform.row3 = CTacticalLevel::Floor(-30, -30);
    level.combat->Update(0.1f);
    EXPECT_FALSE(level.combat->GetTriggerAreas().IsOccupied("well"));
}
