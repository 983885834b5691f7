/*
 * Checks the character database without any files: templates are built in code, registered by name
 * and then priced. Pricing looks up each starting item in the database's item table, so that table
 * has to be filled before PriceTemplates runs. The results are written back into the values of the
 * stored templates, where the tests read them by name.
 */
#include "ItemTestTable.h"

#include "logic/world/CharacterDatabase.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

// Sets only what pricing needs and leaves the other values at their defaults. The pointer is
// handed to the database on registration.
std::unique_ptr<SCharacterTemplate> Template(const char* name, int32_t fee, std::vector<int16_t> items)
{
    auto characterTemplate = std::make_unique<SCharacterTemplate>();
    characterTemplate->name = name;
    characterTemplate->values[SCharacterTemplate::VALUE_HIRING_FEE] = fee;
    characterTemplate->items = std::move(items);
    return characterTemplate;
}

}  // namespace

// Most absent values are -1 or 0, but abilities start at 55, so a character with an empty
// description is still usable.
TEST(CharacterDatabaseTest, TemplateDefaults)
{
    const SCharacterTemplate characterTemplate;
    const int32_t expected[SCharacterTemplate::VALUE_COUNT] = {
        55, 55, 55, 55, 55, 55, 55, 55, 55, 55, 55,  // 0-10: abilities and skills
        0,  0,  0,  0,  0,                           // 11-15
        -1, -1, 0,  -1, 0,                           // 16-20
        -1, -1, -1, -1, -1, -1, -1, -1, -1,          // 21-29
        0,  100, 1, 0,  0,  0,                       // 30-35: XP for killing 100, level 1
    };
    for (int32_t i = 0; i < SCharacterTemplate::VALUE_COUNT; ++i)
        EXPECT_EQ(characterTemplate.values[i], expected[i]) << "value " << i;
}

TEST(CharacterDatabaseTest, PricingAddsTheValueOfEachKnownStartingItem)
{
    CCharacterDatabase database;
    FillItemTable(database.GetItemTable());
    // A knife priced 80 and an unknown id; a new rifle at full quality, a
    // full grenade and one box of ammunition (45 x 10 / 50).
    database.RegisterTemplate(Template("Scout", 300, {kKnife, kUnknown}));
    database.RegisterTemplate(Template("Gunner", 1000, {kRifle, kGrenade, kRifleAmmo}));
    database.RegisterTemplate(Template("Nobody", 50, {}));
    // Must come after both the item table and the registrations, since it works on the templates
    // already stored.
    database.PriceTemplates();

    struct SCase {
        const char* name;
        int32_t equipment;
        int32_t hiringCost;
    };
    // The hiring cost is the fee plus the equipment: 300 + 80 = 380. The Scout's unknown item adds
    // nothing and does not stop the pricing.
    const SCase cases[] = {
        {"Scout", 80, 380},
        {"Gunner", 1505 + 60 + 9, 1000 + 1574},
        {"Nobody", 0, 50},
    };
    for (const SCase& c : cases) {
        const SCharacterTemplate* found = database.FindTemplate(c.name);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->values[SCharacterTemplate::VALUE_EQUIPMENT_VALUE], c.equipment) << c.name;
        EXPECT_EQ(found->values[SCharacterTemplate::VALUE_HIRING_COST], c.hiringCost) << c.name;
    }
}

TEST(CharacterDatabaseTest, ALaterTemplateOfTheSameNameTakesTheEntry)
{
    CCharacterDatabase database;
    database.RegisterTemplate(Template("Scout", 300, {}));
    database.RegisterTemplate(Template("Scout", 700, {}));
    ASSERT_NE(database.FindTemplate("Scout"), nullptr);
    // The fee of the second registration shows that the entry was replaced and not kept from the
    // first.
    EXPECT_EQ(database.FindTemplate("Scout")->values[SCharacterTemplate::VALUE_HIRING_FEE], 700);
    EXPECT_EQ(database.FindTemplate("Medic"), nullptr);
}
