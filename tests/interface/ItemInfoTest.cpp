// The item information panel inside a test module built from the demo
// set's template group: a slot button shows the panel while the pointer
// rests on it and asks it to close when the pointer leaves, all through the
// desktop's input path. The items are the demo set's item files with a few
// blocks of our own, read by the game's item readers.
#include "tests/interface/DesktopTestSupport.h"

#include "game/ItemDescriptionSets.h"
#include "interface/ItemInfo.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"
#include "tests/ui/UIFontTestSupport.h"
#include "tools/demodata/DemoDataWorldContent.h"
#include "ui/UITemplates.h"
#include "ui/UIWindowElements.h"

#include <cmath>
#include <limits>

using namespace Client::Interface;
using namespace dtest;
using Logic::Kv::CItemStack;

namespace {

// Blocks of our own beside the demo set's items.
const char* const kExtraWeapons =
    "\nWeapon(2001, Rifle)\n{\n    Spread 9\n    Burst 0\n    Quality 90\n    Damage 33\n    RPM 600\n"
    "    ClipSize 20\n    BestRange 21.5\n    Ammunition 7_62mm\n    Weight 999\n}\n"
    "Weapon(2002, Rifle)\n{\n    Spread 9\n    Burst 3\n    Quality 90\n    Weight 1000\n}\n";
// The panel is expected to show a round's penetration as 100 divided by its ArmorFactor: 2.0 gives
// 50 %. The other two blocks are the edges of that division: a factor of 0 shows 100 %, and 1e-30
// would give 1e32, far past an int32_t, and shows 2147483647 %.
const char* const kExtraAmmunition =
    "\nAmmunition(2010)\n{\n    Ammunition 5_56mm\n    ArmorFactor 0\n    Weight 10\n}\n"
    "Ammunition(2011)\n{\n    Ammunition 5_56mm\n    ArmorFactor 2.0\n    Weight 10\n}\n"
    "Ammunition(2012)\n{\n    Ammunition 5_56mm\n    ArmorFactor 1e-30\n    Weight 10\n}\n";
// Its weight of 10 lets the weight test tell one piece from a stack: a count of 3 must still read
// 10 gr and not 30 gr.
const char* const kExtraClothing = "\nClothing(2020, Vest 5)\n{\n    Armor 30\n    Weight 10\n}\n";
// The grenade's Range is in tenths of a metre, so 150 reads 15.00 m. The tool's requirement lies
// below 1, which must suppress the requirement line while its charges stay.
const char* const kExtraItems =
    "\nItem(2030, Grenade 3)\n{\n    Range 150\n    Requirement 30\n    Efficiency 6\n}\n"
    "Item(2031, Tool 6)\n{\n    Charges 4\n    Requirement -50\n}\n";
// This id stands in no item text; SetUp registers its definition directly in the table.
constexpr int16_t kUnknownCategoryItem = 2040;

// The module places its button here and Rest aims at the centre, (90, 70), so both must use the
// same rectangle.
SUIRect SlotRect()
{
    return SUIRect{40, 40, 140, 100};
}

// Remembers whether the pointer was over it in the last pass.
class CSlotButton : public CUIWindowTextButton {
public:
    using CUIWindowTextButton::CUIWindowTextButton;
    // The base button's result is kept as the hover state, so the module can read it after its own
    // update has passed through its children.
    bool Update(CUIControls& input, float dt) override
    {
        hovered = CUIWindowTextButton::Update(input, dt);
        return hovered;
    }
    bool hovered = false;
};

// The panel's window: the group's elements bound into the panel, hidden
// until an item is shown.
class CInfoWindow : public CUIWindow, public CUITemplatesVisitor, public CItemInfo {
public:
    // Instantiate reports each element through OnElementBound, which fills the slots. Hiding has
    // to come afterwards, because before it there is no element to hide.
    CInfoWindow(CDesktop& desktop, const SUIRect& rect)
        : CUIWindow(rect, 0), CUITemplatesVisitor(&desktop), CItemInfo(&desktop)
    {
        desktop.GetTemplates()->Instantiate(CItemInfo::kGroup, *this, this, 61);
        elements.SetAllVisible(false);
    }
    void OnElementBound(const std::string& name, CUIWindowElement* element) override { elements.Bind(name, element); }
};

// A module with one slot: resting on it shows the stack, leaving it closes
// the panel; the panel fades every frame with the limit.
class CSlotModule : public CModule {
public:
    // The table is kept by reference and must outlive the module. The raw pointers to the two
    // children stay in the module so that the tests can reach them.
    CSlotModule(CDesktop& desktop, const SUIRect& rect, const Logic::Kv::CItemDefinitionTable& table)
        : CModule(rect, 0), table(table)
    {
        slot = new CSlotButton(SlotRect(), desktop.GetFontOutput("ButtonPlayerStatus"), 1, u"Slot");
        AddChild(slot);
        info = new CInfoWindow(desktop, SUIRect{300, 300, 836, 488});
        AddChild(info);
    }
    // Showing and closing react to a change of hover, not to the hover itself. The children are
    // updated first, so that slot->hovered belongs to this frame when it is compared with the
    // previous one.
    bool Update(CUIControls& input, float dt) override
    {
        const bool over = CModule::Update(input, dt);
        // The stack is read only in the frame in which the pointer arrives. Changing it while the
        // pointer rests shows nothing new; the pointer has to leave and come back.
        if (slot->hovered && !wasHovered)
            ShowItemDetails(stack, table, *info, false);
        else if (!slot->hovered && wasHovered)
            info->closing = true;
        wasHovered = slot->hovered;
        // The qualified name picks the panel's fade rather than the window's input update. It runs
        // after the hover check, so a show or a close already moves the level in the same frame.
        info->CItemInfo::Update(dt, limit);
        return over;
    }

    const Logic::Kv::CItemDefinitionTable& table;
    CSlotButton* slot = nullptr;
    CInfoWindow* info = nullptr;
    CItemStack stack;
    // The highest alpha the panel may reach, handed to its update in each frame.
    float limit = 1.0f;
    bool wasHovered = false;
};

// Builds a desktop whose game-start module is the one-slot module above, over an item table read
// from text files in a scratch folder. Tests put a stack into the module, move the pointer with
// Rest and Leave, and read the panel's slots.
class ItemInfoTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // The extra blocks are appended to the demo texts before these are written out, so that
        // they go through the same reader as the demo items.
        std::vector<SToolTextFile> files = Tools::Demo::DemoItemFiles();
        for (SToolTextFile& file : files) {
            if (file.path == "configs/weapons.txt")
                file.text += kExtraWeapons;
            else if (file.path == "configs/ammunition.txt")
                file.text += kExtraAmmunition;
            else if (file.path == "configs/clothings.txt")
                file.text += kExtraClothing;
            else if (file.path == "configs/items.txt")
                file.text += kExtraItems;
        }
        ASSERT_TRUE(ToolWriteTextFiles(items.Path().string() + "/", files));
        sets = Game::Kv::LoadItemDescriptions(items.Path().string() + "/", database);
        // No item file can name a category past the seven.
        Logic::Kv::SItemToolData tool = Logic::Kv::SItemToolData::Defaults(0);
        tool.type = 9;
        // A requirement of 10 would be enough for a requirement line, so when the line is missing
        // the cause is the category and not the number.
        tool.requirement = 10;
        Logic::Kv::RegisterItemDefinition(Table(), kUnknownCategoryItem,
                                          Logic::Kv::CreateToolDefinition(kUnknownCategoryItem, -1, tool));

        SDesktopCreators creators;
        // The lambda stores the module it creates, which is how the fixture gets hold of it; the
        // pointer is set only once MakeDesktop has run the creator.
        creators.modules[CDesktop::kGameStart] = [this](CDesktop& d, const SUIRect& rect, Game::Kv::CSystem*) {
            module = new CSlotModule(d, rect, Table());
            return module;
        };
        MakeDesktop(creators);
        ASSERT_NE(module, nullptr);
        desktop->SwitchModule(CDesktop::kGameStart, true);
        // The pointer starts well outside the slot and one frame passes, so the first Rest of a
        // test counts as an arrival.
        input->Pointer(640, 1000, false);
        Frame();
    }
    void TearDown() override
    {
        // Dropped before the base class takes the desktop down, so that no pointer to its module
        // is left behind.
        module = nullptr;
        DesktopTest::TearDown();
    }

    Logic::Kv::CItemDefinitionTable& Table() { return database.GetItemTable(); }
    CItemInfo& Panel() { return *module->info; }
    CUIWindowElement* Element(uint32_t slot) { return Panel().elements.Element(slot); }
    // An unbound slot gives a text that no expectation contains, so a missing element fails the
    // comparison instead of being dereferenced.
    std::u16string Text(uint32_t slot) { return Element(slot) != nullptr ? Element(slot)->text : u"<unbound>"; }
    bool Shown(uint32_t slot) { return Element(slot) != nullptr && Element(slot)->IsVisible(); }
    std::u16string T(uint32_t id) { return desktop->GetText(CDesktop::kMainText, id); }
    std::u16string E(uint32_t id) { return desktop->GetText(CDesktop::kEquipmentText, id); }

    // The pointer rests on the slot holding the stack for the seconds.
    void Rest(const CItemStack& stack, float seconds = 0.05f)
    {
        // The stack must be in place before the pointer moves, because the module reads it in the
        // first frame over the slot.
        module->stack = stack;
        const SUIRect at = SlotRect();
        input->Pointer((at.left + at.right) / 2, (at.top + at.bottom) / 2, false);
        // Each frame counts as 0.05 s, so 0.05 gives one frame, 0.1 two and 1.0 twenty. The 1e-4
        // keeps the rounding of the summed steps from adding another frame.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f)
            Frame();
    }
    // The one frame is needed for the module to notice that the hover ended and to set the panel
    // closing.
    void Leave()
    {
        input->Pointer(640, 1000, false);
        Frame();
    }
    // Shows the stack, then moves off so that the next rest shows again.
    void Show(const CItemStack& stack)
    {
        Rest(stack);
        Leave();
    }

    uitest::CScratchFolder items;
    Logic::Kv::CCharacterDatabase database;
    Game::Kv::SItemDescriptionSets sets;
    CSlotModule* module = nullptr;
};

TEST_F(ItemInfoTest, EveryElementOfTheGroupIsBoundAndHiddenUntilAnItemIsShown)
{
    // Shown is also false for an unbound slot, so the binding is asserted first; otherwise a
    // missing element would pass as a hidden one.
    for (uint32_t slot = 0; slot < CItemInfo::kSlotCount; ++slot) {
        ASSERT_NE(Element(slot), nullptr) << CItemInfo::kSlotNames[slot];
        EXPECT_FALSE(Shown(slot)) << CItemInfo::kSlotNames[slot];
    }
    EXPECT_TRUE(Panel().closing);
    EXPECT_EQ(Panel().level, 0.0f);
}

TEST_F(ItemInfoTest, WeightIsInGramsBelowAKilogramAndInKilogramsFromIt)
{
    // 999 and 1000 g lie on the two sides of the change of unit: 999 gr against 1.00 kg. The
    // cartridges show that the count multiplies the weight where items stack.
    const struct {
        CItemStack stack;
        const char16_t* weight;
    } cases[] = {
        {CItemStack(2010, 250, 100, 0), u"2.50 kg"},  // 250 cartridges of 10 g
        {CItemStack(2020, 3, 100, 0), u"10 gr"},      // clothing does not stack: one piece
        {CItemStack(2001, 1, 70, 0), u"999 gr"},
        {CItemStack(2002, 1, 70, 0), u"1.00 kg"},
    };
    for (const auto& c : cases) {
        Show(c.stack);
        EXPECT_EQ(Text(CItemInfo::kWeight), c.weight) << c.stack.id;
        // The panel is still visible although the pointer has left: one frame of resting raises
        // the level by 0.2 and the frame of leaving takes 0.05 off again.
        EXPECT_TRUE(Shown(CItemInfo::kWeight) && Shown(CItemInfo::kWeightTitle)) << c.stack.id;
    }
}

TEST_F(ItemInfoTest, AWeaponShowsItsValuesUnderTheirTitles)
{
    Show(CItemStack(2001, 1, 70, 0));
    EXPECT_EQ(Text(CItemInfo::kName), E(2001));
    // An item's description is the equipment text 7001 ids after its name.
    EXPECT_EQ(Text(CItemInfo::kDesc), E(2001 + 7001));
    EXPECT_EQ(Text(CItemInfo::kAccuracy), u"80.00 %");
    EXPECT_EQ(Text(CItemInfo::kBurst), u"-");
    // The two figures are independent: the stack's condition of 70 reads 7.00 and the definition's
    // Quality of 90 reads 9, both divided by ten.
    EXPECT_EQ(Text(CItemInfo::kQuality), u"7.00 (9)");
    EXPECT_EQ(Text(CItemInfo::kRange), u"21.50 m");
    EXPECT_EQ(Text(CItemInfo::kAmmo), E(14002 + 11));
    EXPECT_EQ(Text(CItemInfo::kMagazine), u"20");
    EXPECT_EQ(Text(CItemInfo::kDamage), u"33");
    EXPECT_EQ(Text(CItemInfo::kFireRate), u"600 RPM");
    EXPECT_EQ(Text(CItemInfo::kQualityTitle), T(854));
    EXPECT_EQ(Text(CItemInfo::kAmmoTitle), T(837));
    EXPECT_EQ(Text(CItemInfo::kRangeTitle), T(839));
    EXPECT_EQ(Text(CItemInfo::kDamageTitle), T(841));
    EXPECT_EQ(Text(CItemInfo::kAccuracyTitle), T(843));
    EXPECT_EQ(Text(CItemInfo::kFireRateTitle), T(842));
    EXPECT_FALSE(T(854).empty());
    // From kRange on, every value and title is in use for a weapon except the alternative range
    // pair, which the usable items take for their requirement.
    for (uint32_t slot = CItemInfo::kRange; slot < CItemInfo::kSlotCount; ++slot) {
        const bool alt = slot == CItemInfo::kRangeAlt || slot == CItemInfo::kRangeAltTitle;
        EXPECT_EQ(Shown(slot), !alt) << CItemInfo::kSlotNames[slot];
    }
    Show(CItemStack(2002, 1, 70, 0));
    EXPECT_EQ(Text(CItemInfo::kBurst), u"x 3");
}

TEST_F(ItemInfoTest, AmmunitionShowsItsPenetrationAndANearZeroFactorTheLargestShare)
{
    const struct {
        int16_t id;
        std::u16string share;
    } cases[] = {{2010, u"100 %"}, {2011, u"50 %"}, {2012, u"2147483647 %"}};
    for (const auto& c : cases) {
        Show(CItemStack(c.id, 30, 100, 0));
        EXPECT_EQ(Text(CItemInfo::kAmmo), c.share) << c.id;
        EXPECT_EQ(Text(CItemInfo::kAmmoTitle), T(840));
        EXPECT_TRUE(Shown(CItemInfo::kAmmo) && Shown(CItemInfo::kAmmoTitle));
        // A title's slot directly follows its value's slot, so slot + 1 checks the title along
        // with each value.
        for (uint32_t slot : {CItemInfo::kRange, CItemInfo::kQuality, CItemInfo::kMagazine, CItemInfo::kBurst,
                              CItemInfo::kDamage, CItemInfo::kAccuracy, CItemInfo::kFireRate, CItemInfo::kRangeAlt})
            EXPECT_FALSE(Shown(slot) || Shown(slot + 1)) << CItemInfo::kSlotNames[slot];
    }
}

TEST_F(ItemInfoTest, ClothingShowsArmourAndCamouflage)
{
    // The demo set's vest: armour 20, camouflage night 3, urban 5, woods 7, desert 9.
    Show(CItemStack(10, 1, 85, 0));
    // A condition of 85 reads 8 here, the whole tenths only, where the weapon's quality line has
    // two decimals.
    EXPECT_EQ(Text(CItemInfo::kQuality), u"8 (10)");
    // The armour is scaled by the condition: 20 at 85 percent gives 17.00, with the unscaled 20 in
    // brackets.
    EXPECT_EQ(Text(CItemInfo::kAmmo), u"17.00 (20)");
    // The camouflage values reuse the weapon's slots under titles of their own: woods in the
    // range, desert in the damage, night in the accuracy and urban in the fire rate.
    EXPECT_EQ(Text(CItemInfo::kRange), u"7 %");
    EXPECT_EQ(Text(CItemInfo::kDamage), u"9 %");
    EXPECT_EQ(Text(CItemInfo::kAccuracy), u"3 %");
    EXPECT_EQ(Text(CItemInfo::kFireRate), u"5 %");
    EXPECT_EQ(Text(CItemInfo::kAmmoTitle), T(844));
    EXPECT_EQ(Text(CItemInfo::kRangeTitle), T(847));
    EXPECT_EQ(Text(CItemInfo::kDamageTitle), T(848));
    EXPECT_EQ(Text(CItemInfo::kAccuracyTitle), T(845));
    EXPECT_EQ(Text(CItemInfo::kFireRateTitle), T(846));
    for (uint32_t slot : {14u, 16u, 8u, 22u, 24u, 26u})
        EXPECT_TRUE(Shown(slot) && Shown(slot + 1)) << CItemInfo::kSlotNames[slot];
    for (uint32_t slot : {10u, 18u, 20u})
        EXPECT_FALSE(Shown(slot) || Shown(slot + 1)) << CItemInfo::kSlotNames[slot];
}

TEST_F(ItemInfoTest, UsableItemsShowChargesOrRangeAndTheRequirementOfAKnownCategory)
{
    // The demo set's medikit: charges 5, requirement 10, efficiency 4.
    Show(CItemStack(128, 1, 100, 3));
    // The stack has 3 charges left and the definition allows 5.
    EXPECT_EQ(Text(CItemInfo::kAmmo), u"3 (5)");
    EXPECT_EQ(Text(CItemInfo::kAmmoTitle), T(855));
    EXPECT_EQ(Text(CItemInfo::kQuality), u"4");
    EXPECT_EQ(Text(CItemInfo::kQualityTitle), T(857));
    EXPECT_TRUE(Shown(CItemInfo::kRangeAlt) && Shown(CItemInfo::kRangeAltTitle));
    EXPECT_EQ(Text(CItemInfo::kRangeAlt), u"10 " + T(739));
    EXPECT_EQ(Text(CItemInfo::kRangeAltTitle), T(858));

    Show(CItemStack(2030, 1, 100, 1));
    // The grenade's 150 tenths of a metre take the slot in which the medikit showed its charges.
    EXPECT_EQ(Text(CItemInfo::kAmmo), u"15.00 m");
    EXPECT_EQ(Text(CItemInfo::kAmmoTitle), T(839));
    EXPECT_EQ(Text(CItemInfo::kRangeAlt), u"30 " + T(740));
    EXPECT_TRUE(Shown(CItemInfo::kRangeAlt));

    // The toolkit's requirement below 1: no line, the charges stay.
    Show(CItemStack(2031, 1, 100, 2));
    EXPECT_EQ(Text(CItemInfo::kAmmo), u"2 (4)");
    EXPECT_FALSE(Shown(CItemInfo::kRangeAlt) || Shown(CItemInfo::kRangeAltTitle));

    // A category outside the seven: neither the ammunition pair nor a line.
    Show(CItemStack(kUnknownCategoryItem, 1, 100, 0));
    // The toolkit shown just before had this pair visible, so the check also proves that showing
    // an item hides what the previous one used.
    EXPECT_FALSE(Shown(CItemInfo::kAmmo) || Shown(CItemInfo::kAmmoTitle));
    EXPECT_FALSE(Shown(CItemInfo::kRangeAlt) || Shown(CItemInfo::kRangeAltTitle));
    EXPECT_TRUE(Shown(CItemInfo::kQuality));
}

TEST_F(ItemInfoTest, AnAttachmentShowsSilencingOrItsAccuracyBonus)
{
    // The demo set's scope: accuracy 4, silencing 10.
    Show(CItemStack(3, 1, 100, 0));
    // The scope carries both values, and the slot takes the accuracy bonus of 4 rather than the
    // silencing of 10.
    EXPECT_EQ(Text(CItemInfo::kAmmo), u"4");
    EXPECT_EQ(Text(CItemInfo::kAmmoTitle), T(853));
    EXPECT_TRUE(Shown(CItemInfo::kAmmo));
}

TEST_F(ItemInfoTest, AConsumableShowsOnlyPictureNameDescriptionAndWeight)
{
    Show(CItemStack(910, 4, 100, 0));
    EXPECT_EQ(Text(CItemInfo::kName), E(910));
    EXPECT_EQ(Text(CItemInfo::kDesc), E(910 + 7001));
    EXPECT_FALSE(Text(CItemInfo::kName).empty());
    for (uint32_t slot : {CItemInfo::kPicture, CItemInfo::kName, CItemInfo::kDesc, CItemInfo::kWeight,
                          CItemInfo::kWeightTitle})
        EXPECT_TRUE(Shown(slot)) << CItemInfo::kSlotNames[slot];
    // The weight pair lies within this range of slots but belongs to every item, so it is left out
    // here and expected visible above.
    for (uint32_t slot = CItemInfo::kRange; slot < CItemInfo::kSlotCount; ++slot) {
        if (slot != CItemInfo::kWeight && slot != CItemInfo::kWeightTitle) {
            EXPECT_FALSE(Shown(slot)) << CItemInfo::kSlotNames[slot];
        }
    }
    // Its cell of the picture page, as its item file places it.
    const Logic::Kv::SItemDefinition* definition = Logic::Kv::FindItemDefinition(Table(), 910);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(Element(CItemInfo::kPicture)->image, desktop->FindTexture("ui_equipment_pictures_0"));
    EXPECT_NE(Element(CItemInfo::kPicture)->image, nullptr);
    const SUIRect rect = Element(CItemInfo::kPicture)->imageRect;
    EXPECT_EQ(rect.left, definition->pictureRect[0]);
    EXPECT_EQ(rect.bottom, definition->pictureRect[3]);
    EXPECT_EQ(rect.bottom - rect.top, 96);
}

TEST_F(ItemInfoTest, AStackNamingNoDefinitionLeavesTheShownItem)
{
    Show(CItemStack(2001, 1, 70, 0));
    const std::u16string name = Text(CItemInfo::kName);
    // The pointer's arrival does call ShowItemDetails, but with an id that finds no definition, so
    // texts and fade must stay as they were. Text reads an element whether it is visible or not,
    // so the fading does not disturb the checks.
    Rest(CItemStack(-1, 0, 0, 0));
    EXPECT_EQ(Text(CItemInfo::kName), name);
    EXPECT_EQ(Text(CItemInfo::kAccuracy), u"80.00 %");
    EXPECT_EQ(Text(CItemInfo::kWeight), u"999 gr");
    Leave();
    Rest(CItemStack(31999, 1, 70, 0));
    EXPECT_EQ(Text(CItemInfo::kWeight), u"999 gr");
    // Nothing reopened the panel: it fades on.
    EXPECT_TRUE(Panel().closing);
}

TEST_F(ItemInfoTest, APanelOpenASecondLingersTwoSecondsAndIsGoneAfterThree)
{
    Rest(CItemStack(2001, 1, 70, 0), 1.0f);
    // The level rises by 4 per second, 0.2 a frame, until it has reached 3. The last step may
    // overshoot, hence the range from 3.0 up to 3.2.
    const float top = Panel().level;
    EXPECT_GE(top, 3.0f);
    EXPECT_LT(top, 3.0f + 4.0f * 0.05f);
    EXPECT_FLOAT_EQ(Element(CItemInfo::kName)->alpha, 1.0f);
    EXPECT_FALSE(Panel().closing);

    input->Pointer(640, 1000, false);
    int frames = 0;
    // The bound of 200 frames, ten seconds, ends the loop should the panel stay visible.
    for (; frames < 200 && Shown(CItemInfo::kName); ++frames) {
        Frame();
        const float elapsed = float(frames + 1) * 0.05f;
        if (elapsed <= 2.0f + 1e-4f) {
            EXPECT_NEAR(Element(CItemInfo::kName)->alpha, 1.0f, 1e-4f) << elapsed;
        } else if (elapsed > top - 1.0f + 1e-3f) {
            // The level falls by 1 per second and the alpha is the level capped at 1. From a top
            // of 3.0 the panel stays opaque until 2.0 s have passed, and only then starts to fade.
            EXPECT_LT(Element(CItemInfo::kName)->alpha, 1.0f) << elapsed;
        }
    }
    EXPECT_TRUE(Panel().closing);
    const float hiddenAfter = float(frames) * 0.05f;
    // The panel goes when the level reaches 0, so after as many seconds as the top was high. One
    // frame more is allowed for a rounding remainder.
    EXPECT_GE(hiddenAfter, top - 1e-3f);
    EXPECT_LE(hiddenAfter, top + 0.05f + 1e-3f);
    for (uint32_t slot = 0; slot < CItemInfo::kSlotCount; ++slot) {
        EXPECT_FALSE(Shown(slot)) << CItemInfo::kSlotNames[slot];
        EXPECT_EQ(Element(slot)->alpha, 0.0f) << CItemInfo::kSlotNames[slot];
    }
}

TEST_F(ItemInfoTest, APanelLeftAtOnceFadesAtOnceAndOneReopenedKeepsItsLevel)
{
    Rest(CItemStack(2001, 1, 70, 0), 0.1f);
    // Two frames of resting at 0.2 each. With the level below 1 there is no lingering: the next
    // frame already lowers the alpha to 0.35.
    EXPECT_NEAR(Panel().level, 0.4f, 1e-5f);
    Leave();
    EXPECT_NEAR(Element(CItemInfo::kName)->alpha, 0.35f, 1e-5f);
    Frame();
    EXPECT_NEAR(Element(CItemInfo::kName)->alpha, 0.30f, 1e-5f);
    // Six frames of 0.05 take the remaining 0.30 down to 0.
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_FALSE(Shown(CItemInfo::kName));

    // Open a second, linger half a second, come back: the level goes on
    // from where it was, and the panel never went away.
    Rest(CItemStack(2001, 1, 70, 0), 1.0f);
    const float top = Panel().level;
    input->Pointer(640, 1000, false);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_NEAR(Panel().level, top - 0.5f, 1e-4f);
    EXPECT_TRUE(Shown(CItemInfo::kName));
    Rest(CItemStack(2002, 1, 70, 0));
    // Ten frames took 0.5 off and the one frame of resting adds 0.2: from a top of 3.0 the level
    // goes to 2.5 and then 2.7, instead of starting again at 0.
    EXPECT_NEAR(Panel().level, top - 0.5f + 0.2f, 1e-4f);
    EXPECT_FALSE(Panel().closing);
    EXPECT_EQ(Text(CItemInfo::kBurst), u"x 3");
}

TEST_F(ItemInfoTest, TheLimitCapsTheAlphaAndAtOnceShowsTheItemOpaque)
{
    module->limit = 0.5f;
    Rest(CItemStack(2001, 1, 70, 0), 1.0f);
    EXPECT_FLOAT_EQ(Element(CItemInfo::kName)->alpha, 0.5f);
    // Called directly and without a frame after it, so the values are those that showing at once
    // sets itself: level 1 and full alpha, although the limit is still 0.5.
    ShowItemDetails(CItemStack(10, 1, 85, 0), Table(), Panel(), true);
    EXPECT_EQ(Panel().level, 1.0f);
    EXPECT_EQ(Element(CItemInfo::kName)->alpha, 1.0f);
    EXPECT_EQ(Text(CItemInfo::kQuality), u"8 (10)");
}

}  // namespace
