/*
 * Checks how item description texts become the rule system's item definitions. The fixture tests
 * write a complete set of description files to a temporary folder, load them all into one
 * character database and compare the resulting table, sets and template prices with known values.
 * The reader tests feed short texts straight into single sets to pin down grammar, duplicate ids,
 * refused entries and fallback values. Throughout, two results are kept apart: the set, which
 * holds descriptions under the full id, and the table, which holds the definitions the rules look
 * up.
 */
#include "ItemDescriptionTestSupport.h"

#include "game/ItemDescriptionSets.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemStack.h"
#include "tools/ToolItemFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Game::Kv;
using namespace Logic::Kv;

namespace {

// Looks an id up for the checks. A missing id is reported as a non-fatal failure and answered with
// a default definition, so the remaining expectations of the test still run instead of
// dereferencing null.
const SItemDefinition& Definition(const CItemDefinitionTable& table, int32_t id)
{
    const SItemDefinition* definition = FindItemDefinition(table, id);
    if (definition == nullptr) {
        ADD_FAILURE() << "item " << id << " is not registered";
        // Static because the function returns a reference, which has to stay valid after the
        // return.
        static const SItemDefinition none;
        return none;
    }
    return *definition;
}

// True when some message has the part as a substring, so a check can leave out the rest of the
// wording.
bool Contains(const std::vector<std::string>& messages, const std::string& part)
{
    for (const std::string& message : messages) {
        if (message.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// Loads the whole fixture afresh for each test. Members are destroyed in reverse order: the sets
// go before the database they were read into, then the former log sink comes back, and the folder
// is removed last.
class ItemFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ToolWriteItemDescriptionFixture(root.Path()));
        auto scout = std::make_unique<SCharacterTemplate>();
        scout->name = "Scout";
        scout->values[SCharacterTemplate::VALUE_HIRING_FEE] = 100;
        // Item 1 is in the fixture files and 999 is not, so the template covers both a priced and
        // an unknown item. It is registered before the load because the pricing test needs it to
        // be there when the files are read.
        scout->items = {1, 999};
        database.RegisterTemplate(std::move(scout));
        sets = LoadItemDescriptions(root.Path(), database);
    }

    const CItemDefinitionTable& Table() const { return database.GetItemTable(); }

    GameTest::CDataRoot root;
    GameTest::CLogRecorder log;
    CCharacterDatabase database;
    SItemDescriptionSets sets;
};

}  // namespace

// The log has to stay empty although the Scout template names the unregistered item 999, so an
// unknown id in a template is not a complaint.
TEST_F(ItemFixtureTest, EveryEntryIsRegisteredOnceWithoutComplaint)
{
    EXPECT_TRUE(root.Errors().empty());
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(Table().GetSize(), 11u);
    // Indexed by item kind. The counts add up to the table's 11 entries, so a definition filed
    // under the wrong kind shows up here even when the total is right.
    const int32_t counts[ITEM_KIND_COUNT] = {2, 2, 2, 2, 1, 1, 1};
    for (int32_t kind = 0; kind < ITEM_KIND_COUNT; ++kind)
        EXPECT_EQ(database.GetItemCount(kind), counts[kind]) << "kind " << kind;
    EXPECT_EQ(sets.weapons->GetWeapons().size(), 2u);
    EXPECT_EQ(sets.weapons->GetAttachments().size(), 1u);
    EXPECT_EQ(sets.clothings->GetSize(), 2u);
    EXPECT_EQ(sets.items->GetSize(), 2u);
    EXPECT_EQ(sets.ammunition->GetSize(), 2u);
    EXPECT_EQ(sets.consumables->GetSize(), 1u);
    EXPECT_EQ(sets.collectibles->GetSize(), 1u);
}

TEST_F(ItemFixtureTest, Weapons)
{
    const SItemDefinition& rifle = Definition(Table(), 1);
    EXPECT_EQ(rifle.kind, ITEM_KIND_WEAPON);
    EXPECT_EQ(rifle.id, 1);
    EXPECT_EQ(rifle.resourceId, 101);
    EXPECT_EQ(rifle.price, 1505);
    EXPECT_EQ(rifle.weight, 3500);
    EXPECT_TRUE(rifle.IsDeliverable());
    EXPECT_EQ(rifle.stackSize, 1);
    EXPECT_EQ(rifle.iconIndex, 3);
    // Copied into vectors because comparing the arrays directly would compare addresses; a
    // mismatch then also prints all four numbers.
    EXPECT_EQ((std::vector<int16_t>(rifle.iconRect, rifle.iconRect + 4)), (std::vector<int16_t>{10, 20, 74, 52}));
    EXPECT_EQ(rifle.pictureIndex, 7);
    EXPECT_EQ((std::vector<int16_t>(rifle.pictureRect, rifle.pictureRect + 4)),
              (std::vector<int16_t>{288, 96, 480, 192}));
    const SItemWeaponData& data = rifle.data.weapon;
    EXPECT_EQ(data.category, 1);
    EXPECT_EQ(data.gunType, 2);
    EXPECT_EQ(data.calibre, 9);
    EXPECT_EQ(data.quality, 50);
    EXPECT_EQ(data.damage, 40);
    EXPECT_EQ(data.burst, 3);
    EXPECT_EQ(data.clipSize, 30);
    EXPECT_EQ(data.rpm, 600);
    EXPECT_FLOAT_EQ(data.bestRange, 16.0f);
    EXPECT_FLOAT_EQ(data.stanceFactors[0], 1.0f);
    EXPECT_FLOAT_EQ(data.stanceFactors[2], 0.15f);
    EXPECT_EQ(data.disableAttachments, 0);

    const CWeaponDescription* rifleDescription = sets.weapons->FindWeapon(1);
    ASSERT_NE(rifleDescription, nullptr);
    // Read without a template manager: the ids name no template.
    EXPECT_EQ(rifleDescription->modelTemplate, nullptr);
    EXPECT_EQ(rifleDescription->shotEffectTemplate, nullptr);
    EXPECT_FLOAT_EQ(rifleDescription->anchorPoint.x, 0.1f);
    EXPECT_FLOAT_EQ(rifleDescription->anchorPoint.z, -0.3f);

    // No "ResourceId": value 0 and no model.
    const SItemDefinition& knife = Definition(Table(), 2);
    EXPECT_EQ(knife.resourceId, 0);
    EXPECT_EQ(knife.price, 80);
    EXPECT_EQ(knife.data.weapon.category, 3);
    EXPECT_EQ(knife.data.weapon.quality, 0);
    EXPECT_EQ(knife.data.weapon.gunType, ITEM_GUN_TYPE_NONE);
    ASSERT_NE(sets.weapons->FindWeapon(2), nullptr);
    EXPECT_EQ(sets.weapons->FindWeapon(2)->modelTemplate, nullptr);

    const SItemDefinition& scope = Definition(Table(), 3);
    EXPECT_EQ(scope.kind, ITEM_KIND_ATTACHMENT);
    EXPECT_EQ(scope.resourceId, -1);
    EXPECT_EQ(scope.price, 180);
    EXPECT_EQ(scope.data.attachment.type, 1);
    // The weapon set keeps attachments apart from weapons: id 3 is found by one lookup and must
    // stay unknown to the other, although both kinds share the table's id space.
    EXPECT_NE(sets.weapons->FindAttachment(3), nullptr);
    EXPECT_EQ(sets.weapons->FindWeapon(3), nullptr);
}

TEST_F(ItemFixtureTest, ClothingAndItems)
{
    const SItemDefinition& vest = Definition(Table(), 10);
    EXPECT_EQ(vest.kind, ITEM_KIND_CLOTHING);
    EXPECT_EQ(vest.resourceId, 5);
    EXPECT_EQ(vest.price, 310);
    EXPECT_EQ(vest.data.clothing.part, 4);
    EXPECT_EQ(vest.data.clothing.armor, 20);
    EXPECT_EQ(vest.data.clothing.camoDesert, 9);
    EXPECT_EQ(vest.data.clothing.property, 2);
    const SItemDefinition& hat = Definition(Table(), 11);
    EXPECT_EQ(hat.data.clothing.part, -1);
    EXPECT_EQ(hat.data.clothing.property, 1);
    EXPECT_NE(FindClothingDescription(10, *sets.clothings), nullptr);
    // No clothing has id 12, so the lookup has to answer null rather than a neighbouring entry.
    EXPECT_EQ(FindClothingDescription(12, *sets.clothings), nullptr);

    const SItemDefinition& grenade = Definition(Table(), 17);
    EXPECT_EQ(grenade.kind, ITEM_KIND_ITEM);
    EXPECT_EQ(grenade.data.item.type, 1);
    EXPECT_EQ(grenade.resourceId, 3);
    EXPECT_EQ(grenade.data.item.charges, 2);
    EXPECT_EQ(grenade.data.item.requirement, -50);
    EXPECT_FLOAT_EQ(grenade.data.item.range, 1.0f);
    const SItemDefinition& medikit = Definition(Table(), 18);
    EXPECT_EQ(medikit.data.item.type, 0);
    EXPECT_EQ(medikit.data.item.subType, 1);
    EXPECT_EQ(medikit.data.item.requirement, 20);
    EXPECT_EQ(medikit.data.item.efficiency, 5);
    EXPECT_FLOAT_EQ(medikit.data.item.range, 2.5f);
    EXPECT_EQ(medikit.price, 200);
}

TEST_F(ItemFixtureTest, StackableKinds)
{
    const SItemDefinition& rounds = Definition(Table(), 20);
    EXPECT_EQ(rounds.kind, ITEM_KIND_AMMUNITION);
    // Five boxes of 30 rounds. The ammunition text without files further down shows the same
    // factor, where a box of 20 gives 100.
    EXPECT_EQ(rounds.stackSize, 150);
    EXPECT_EQ(rounds.resourceId, -1);
    EXPECT_EQ(rounds.data.ammunition.calibre, 9);
    EXPECT_EQ(rounds.data.ammunition.damageType, 0);
    EXPECT_EQ(rounds.data.ammunition.boxSize, 30);
    EXPECT_TRUE(rounds.IsDeliverable());
    const SItemDefinition& pistolRounds = Definition(Table(), 21);
    EXPECT_EQ(pistolRounds.data.ammunition.calibre, 13);
    EXPECT_EQ(pistolRounds.stackSize, 50);
    EXPECT_FLOAT_EQ(pistolRounds.data.ammunition.armorFactor, 0.5f);
    // Compares addresses: the search by calibre has to return the table's own definition, not an
    // equal copy.
    EXPECT_EQ(FindAmmunitionByCalibre(Table(), 9), &rounds);

    const SItemDefinition& drink = Definition(Table(), 30);
    EXPECT_EQ(drink.stackSize, 10);
    EXPECT_EQ(drink.data.consumable.type, 1);
    EXPECT_EQ(drink.data.consumable.efficiency, 5);
    const SItemDefinition& coin = Definition(Table(), 40);
    EXPECT_EQ(coin.stackSize, 10);
    EXPECT_EQ(coin.data.collectible.convertToMoney, 1);

    // A stack is built from the bare id, and the price comes through the table passed in, so both
    // ids have to be registered.
    EXPECT_EQ(CItemStack(30, 3, 0, 0).GetSellPrice(Table()), 10);
    EXPECT_EQ(CItemStack(40, 3, 0, 0).GetSellPrice(Table()), 15);
}

// The equipment value is the price of item 1 alone, 1505, as the unknown 999 adds nothing. The
// hiring cost adds the fee of 100, giving 1605.
TEST_F(ItemFixtureTest, TemplatesArePricedAfterTheFiles)
{
    const SCharacterTemplate* scout = database.FindTemplate("Scout");
    ASSERT_NE(scout, nullptr);
    EXPECT_EQ(scout->values[SCharacterTemplate::VALUE_EQUIPMENT_VALUE], 1505);
    EXPECT_EQ(scout->values[SCharacterTemplate::VALUE_HIRING_COST], 1605);
}

TEST(ItemReaderTest, MissingFileTakesTheFatalPath)
{
    // Has to exist before the set, since it installs the error callback and the exit hook that the
    // set's constructor runs into. The recorded exit returns, so the constructor goes on and must
    // leave the table empty.
    GameTest::CDataRoot root;
    CCharacterDatabase database;
    CWeaponSet set(root.Path() + "configs/weapons.txt", nullptr, database.GetItemTable());
    EXPECT_EQ(root.Errors(), (std::vector<std::string>{"0:" + root.Path() + "configs/weapons.txt"}));
    EXPECT_EQ(root.Exits(), (std::vector<int32_t>{1}));
    EXPECT_EQ(database.GetItemTable().GetSize(), 0u);
}

TEST(ItemReaderTest, DuplicateIdsKeepTheFirstDefinitionAndAreLogged)
{
    GameTest::CLogRecorder log;
    CCharacterDatabase database;
    CItemDefinitionTable& table = database.GetItemTable();
    CItemSet items;
    // Both entries use id 17 but differ in type, charges and price, so each check below tells
    // which of the two was kept.
    items.ReadText("Item(17, Grenade 3) { Charges 2 }\n"
                   "Item(17, Mine 4) { Charges 5 Price 90 }\n",
                   "items", table);
    // The set keeps the later description, the table the first definition.
    ASSERT_NE(items.Find(17), nullptr);
    EXPECT_EQ(items.Find(17)->price, 90);
    EXPECT_EQ(Definition(table, 17).data.item.type, 1);
    EXPECT_EQ(Definition(table, 17).data.item.charges, 2);
    EXPECT_EQ(database.GetItemCount(ITEM_KIND_ITEM), 1);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_TRUE(Contains(log.Messages(), "items: item id 17 (item) is defined again"));

    // Across files the first file read wins.
    CConsumableSet consumables;
    consumables.ReadText("Consumable(17, Food) { StackSize 4 }", "consumables", table);
    EXPECT_EQ(Definition(table, 17).kind, ITEM_KIND_ITEM);
    EXPECT_EQ(database.GetItemCount(ITEM_KIND_CONSUMABLE), 0);
    // The message starts with the name given to ReadText and names the kind of the refused entry,
    // not the kind of the item that already holds the id.
    EXPECT_TRUE(Contains(log.Messages(), "consumables: item id 17 (consumable) is defined again"));
}

// The stack size has to be positive. A box size of 0 makes an ammunition stack of 0, and the other
// two texts give 0 and -2 directly. Each refusal logs one message, three in all, and the valid
// entry 21 after a refused one is still registered.
TEST(ItemReaderTest, StackableItemsWithoutRoomAreNotRegistered)
{
    GameTest::CLogRecorder log;
    CItemDefinitionTable table;
    CAmmunitionSet ammunition;
    ammunition.ReadText("Ammunition(20) { BoxSize 0 }\nAmmunition(21) { BoxSize 20 }", "ammunition", table);
    CConsumableSet consumables;
    consumables.ReadText("Consumable(30, Drug) { StackSize 0 }", "consumables", table);
    CCollectibleSet collectibles;
    collectibles.ReadText("Collectible(40) { StackSize -2 }", "collectibles", table);

    EXPECT_EQ(FindItemDefinition(table, 20), nullptr);
    EXPECT_EQ(Definition(table, 21).stackSize, 100);
    EXPECT_EQ(FindItemDefinition(table, 30), nullptr);
    EXPECT_EQ(FindItemDefinition(table, 40), nullptr);
    EXPECT_EQ(log.Messages().size(), 3u);
    EXPECT_TRUE(Contains(log.Messages(), "ammunition: item id 20 (ammunition) is not registered: a stack size"));
    // The descriptions stay in their sets.
    EXPECT_NE(ammunition.Find(20), nullptr);
}

TEST(ItemReaderTest, Grammar)
{
    // One grammar rule with a text that shows it and the outcome expected in the table.
    struct SCase {
        const char* rule;
        const char* text;
        int32_t id;        // the item looked at; -1: the table must stay empty
        int32_t expected;  // its clothing property, or -1 when only presence counts
    };
    // A clothing without a Property gets 2, which is what the cases looking at id 6 expect. Those
    // cases show that reading resumes properly after the text before it. Where two Property values
    // compete, the expected number tells which one was read: in the "Colour" case the 9 shares the
    // unknown keyword's line and is lost, while the 4 on the next line counts.
    const SCase cases[] = {
        {"a plain entry", "Clothing(5, Cap 1) { Property 7 }", 5, 7},
        {"keywords and headers ignore case", "CLOTHING(5, cap 1) { pRoPeRtY 7 }", 5, 7},
        {"a comment line at the top", "// Clothing(5, Cap 1) { Property 7 }\nClothing(6, Cap 1) { }", 6, 2},
        {"an unknown header skips its line", "Hat(5, Cap 1) { Property 7 }\nClothing(6) {}", 6, 2},
        {"an entry without '(' is skipped", "Clothing 5 { Property 7 }", -1, -1},
        {"an entry without '{' is skipped", "Clothing(5, Cap 1) Property 7", -1, -1},
        {"an unclosed block is dropped", "Clothing(5, Cap 1) { Property 7", -1, -1},
        {"a block comment in the block", "Clothing(5) { /* Property 3 */ Property 4 }", 5, 4},
        {"a line comment in the block", "Clothing(5) {\n// Property 3\nProperty 4\n}", 5, 4},
        {"an unknown keyword skips its line", "Clothing(5) {\nColour 3 Property 9\nProperty 4\n}", 5, 4},
        {"a property missing at the end of the block", "Clothing(5) { Armor 3 Property }", 5, -1},
        {"End ends the block", "Clothing(5) { Property 4 End Property 9 }", 5, 4},
        {"a stray character ends the block", "Clothing(5) { Property 4 ; Property 9 }", 5, 4},
        {"nested braces stay in the block", "Clothing(5) { { } Property 9 }\nClothing(6) {}", 6, 2},
        {"a later id keeps the first", "Clothing(5) { Property 4 }\nClothing(5) { Property 9 }", 5, 4},
    };
    for (const SCase& c : cases) {
        // Recorder, table and set are new for each case, so id 5 can be used again without being
        // refused as a duplicate. The messages are caught here but not checked.
        GameTest::CLogRecorder log;
        CItemDefinitionTable table;
        CClothingSet set;
        set.ReadText(c.text, "clothings", table);
        if (c.id < 0) {
            EXPECT_EQ(table.GetSize(), 0u) << c.rule;
            continue;
        }
        const SItemDefinition* definition = FindItemDefinition(table, c.id);
        // A fatal failure leaves the whole test, so the cases after this one would not run.
        ASSERT_NE(definition, nullptr) << c.rule;
        // An expected -1 is compared like any other value: "Property }" without a number has to
        // give -1, not the 2 of an entry that has no Property at all.
        EXPECT_EQ(definition->data.clothing.property, c.expected) << c.rule;
    }
}

// All sets here write into one table, so the ids in the texts have to differ from each other even
// across kinds.
TEST(ItemReaderTest, HeadsAndArguments)
{
    CItemDefinitionTable table;
    CItemSet items;
    // The head holds the id, a type name and a resource number. An unknown type such as "Rope"
    // gives -1 but the number after it is still read; a head with the id alone gives type -1 and
    // resource 0. "3e1" checks that exponents are read, as 30.
    items.ReadText("Item(17, Grenade 3) { Charges 2 }\n"
                   "Item(18, Rope 4) { Range 3e1 }\n"
                   "Item(19) { Requirement -5 }\n",
                   "items", table);
    EXPECT_EQ(Definition(table, 17).data.item.type, 1);
    EXPECT_EQ(Definition(table, 17).resourceId, 3);
    EXPECT_EQ(Definition(table, 18).data.item.type, -1);
    EXPECT_EQ(Definition(table, 18).resourceId, 4);
    EXPECT_FLOAT_EQ(Definition(table, 18).data.item.range, 30.0f);
    EXPECT_EQ(Definition(table, 19).data.item.type, -1);
    EXPECT_EQ(Definition(table, 19).resourceId, 0);
    EXPECT_EQ(Definition(table, 19).data.item.requirement, -5);

    CWeaponSet weapons;
    // Stance indices run from 0 to 3. Those of 4 and -1 are ignored along with their values, so
    // the third StanceFactor is still read and sets index 0 to 2, while the other three keep their
    // defaults. In the second weapon unknown names give -1 without losing the rest of the line,
    // unlike an unknown keyword: RPM 900 is still read.
    weapons.ReadText("Weapon(1, Rifle) { StanceFactor 4 0.5 StanceFactor -1 2 StanceFactor 0 2 }\n"
                     "Weapon(2, Bow) { Ammunition Arrow GunType Sling RPM 900 DisableAttachments }\n"
                     "Weapon(70000, Rifle) { Price 5 }\n",
                     "weapons", table);
    const SItemWeaponData& one = Definition(table, 1).data.weapon;
    EXPECT_FLOAT_EQ(one.stanceFactors[0], 2.0f);
    EXPECT_FLOAT_EQ(one.stanceFactors[1], 0.9f);
    EXPECT_FLOAT_EQ(one.stanceFactors[2], 0.3f);
    EXPECT_FLOAT_EQ(one.stanceFactors[3], 0.8f);
    const SItemWeaponData& two = Definition(table, 2).data.weapon;
    EXPECT_EQ(two.category, -1);
    EXPECT_EQ(two.calibre, -1);
    EXPECT_EQ(two.gunType, -1);
    EXPECT_EQ(two.rpm, 900);
    // A keyword without an argument; its presence alone sets the value to 1.
    EXPECT_EQ(two.disableAttachments, 1);
    // The rules know an item by the low 16 bits of its id; the set by all of it.
    EXPECT_EQ(Definition(table, 70000 - 65536).price, 5);
    EXPECT_NE(weapons.FindWeapon(70000), nullptr);

    // An id whose low 16 bits are all set would be an empty stack.
    GameTest::CLogRecorder log;
    // 65535 and -1 have the same low 16 bits, so both come down to the id -1 and both are refused,
    // one message each.
    weapons.ReadText("Weapon(65535, Rifle) { }\nWeapon(-1, Rifle) { }", "weapons", table);
    EXPECT_EQ(FindItemDefinition(table, -1), nullptr);
    EXPECT_EQ(log.Messages().size(), 2u);
    EXPECT_TRUE(Contains(log.Messages(), "weapons: item id -1 (weapon) is not registered: the id -1"));

    CAmmunitionSet ammunition;
    // Projectiles without a number falls back to 1, not to -1 like the unknown damage name.
    // Neither entry gives a BoxSize, yet both are registered, so the default box leaves room for a
    // stack.
    ammunition.ReadText("Ammunition(20) { Damage Fire Projectiles }\nAmmunition(21) { Projectiles 8 }", "ammo",
                        table);
    EXPECT_EQ(Definition(table, 20).data.ammunition.damageType, -1);
    EXPECT_EQ(Definition(table, 20).data.ammunition.projectiles, 1);
    EXPECT_EQ(Definition(table, 21).data.ammunition.projectiles, 8);
}
