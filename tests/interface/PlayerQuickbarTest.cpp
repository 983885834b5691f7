// The combat HUD's quick bar and target box over the rules' yard: the
// rolling visibility and loudness figures, the hit flash, a dead
// mercenary's bar, the item slots and their clicks through the desktop's
// input, and the target box's rows, levels and layout.
#include "tests/interface/YardDesktopTestSupport.h"

#include "base/BaseFormat.h"
#include "base/BaseString.h"
#include "interface/CharacterPreview.h"
#include "interface/InventorySlots.h"
#include "interface/PlayerQuickbar.h"
#include "interface/PlayerTargetInfo.h"
#include "interface/SharedButtons.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/ai/Knowledge.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Client::Interface::CDesktop;
using Client::Interface::CPlayerInventorySlot;
using Client::Interface::CPlayerQuickbar;
using Client::Interface::CPlayerTargetInfo;
using Logic::Kv::CItemStack;
using Logic::Kv::CWorldCharacter;
using Inventory = Logic::Kv::CWorldCharacterInventory;

// Items of our own: a rifle of damage 40, a knife, their cartridges (one
// kind halving protection), a medikit, a kit of a class no attribute
// covers, and a vest of armour 10.
constexpr int16_t kRifle = 3101, kKnife = 3102, kRounds = 3103, kPiercing = 3104, kMedikit = 3105, kOddKit = 3106,
                  kVest = 3107, kToolKit = 3108;
// Used twice: as the clip size of the test rifle and as the maximum the ammunition slot must show
// while that rifle is in hand.
constexpr int32_t kMagazine = 25;
constexpr int32_t kSlot = 2;  // below the test module's button
constexpr uint32_t kEnterKey = 56;

// Turns a rectangle into an array, which has its own equality and which gtest can print, so a
// failed comparison lists the four edges in the order left, top, right, bottom.
std::array<int32_t, 4> R(const SUIRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Cuts each UTF-16 unit down to one char. That is exact for ASCII, which covers the digits,
// percent signs and plain names compared here; other characters would come out wrong, so compare
// help texts as u16string instead.
std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Stands in for the HUD's receiver of commands. It keeps command and parameter in order of
// arrival, drops the secondary value, and returns true to report every command as handled.
class CCommandLog : public CUICommandHandler {
public:
    bool HandleCommand(uint32_t /*secondary*/, uint32_t command, uint32_t parameter) override
    {
        commands.emplace_back(command, parameter);
        return true;
    }
    std::vector<std::pair<uint32_t, uint32_t>> commands;
};

// Puts one quick bar and one target box into the combat HUD module of a test desktop, over the
// rules and the yard the base fixture provides. The bar and the box are plain pointers handed to
// the module through AddChild, and the fixture does not delete them itself. Tests change a
// character or its inventory first and then call Refresh or one of the box's target setters,
// because the widgets are compared only after such a call.
class QuickbarTest : public dtest::YardDesktopTest {
protected:
    void SetUp() override
    {
        YardDesktopTest::SetUp();
        // A fatal assertion inside the base SetUp returns from that function alone, so without
        // this check the lines below would go on with a half-built yard.
        ASSERT_FALSE(HasFatalFailure());
        RegisterItems();
        MakeDesktop(Creators({}, {}));
        desktop->SwitchModule(CDesktop::kCombatHUD, true);
        hud = modules[CDesktop::kCombatHUD];
        ASSERT_NE(hud, nullptr);
        preview = std::make_unique<Client::Interface::CCharacterPreview>(168, 168);
        // With slot 2 the bar spans 40 + 172 = 212 to 126 + 172 = 298 vertically, 86 high, one
        // step of 86 further down for each slot. The index goes in a second time as an argument of
        // its own and comes back as the parameter of the buttons and item slots.
        bar = new CPlayerQuickbar(*desktop, SUIRect{0, int16_t(40 + 86 * kSlot), 262, int16_t(126 + 86 * kSlot)}, kSlot,
                                  preview.get());
        hud->AddChild(bar);
        box = new CPlayerTargetInfo(*desktop, SUIRect{0, 0, 240, 80});
        hud->AddChild(box);
        viktor = Find("Viktor");
        mara = Find("Mara");
        ASSERT_NE(viktor, nullptr);
        ASSERT_NE(mara, nullptr);
    }
    void TearDown() override
    {
        // The desktop goes first because the bar inside it was given a raw pointer to the preview.
        // Resetting the preview earlier would leave the bar with a dangling pointer while the
        // desktop is still alive.
        desktop.reset();
        preview.reset();
        YardDesktopTest::TearDown();
    }

    // Adds the test items to the rules' own table, so the inventory, the bar and the box find them
    // by id like any other item. The figures are chosen to make the expected results simple: rifle
    // damage 40 against vest armour 10, and a medikit requirement of 40 that the slot test meets
    // exactly and misses by one.
    void RegisterItems()
    {
        Logic::Kv::CItemDefinitionTable& table = rules->GetCharacterDatabase().GetItemTable();
        Logic::Kv::SItemWeaponData rifle = Logic::Kv::SItemWeaponData::Defaults(1);
        rifle.damage = 40;
        rifle.clipSize = kMagazine;
        rifle.calibre = 77;
        rifle.bestRange = 30.0f;
        rifle.quality = 100;
        table.Register(kRifle, Logic::Kv::CreateWeaponDefinition(kRifle, 0, rifle));
        Logic::Kv::SItemWeaponData knife = Logic::Kv::SItemWeaponData::Defaults(3);
        knife.damage = 15;
        table.Register(kKnife, Logic::Kv::CreateWeaponDefinition(kKnife, 0, knife));
        Logic::Kv::SItemAmmunitionData rounds = Logic::Kv::SItemAmmunitionData::Defaults();
        rounds.calibre = 77;
        rounds.armorFactor = 1.0f;
        table.Register(kRounds, Logic::Kv::CreateAmmunitionDefinition(kRounds, rounds));
        // The same record is registered a second time with nothing but the armour factor changed.
        // Calibre 77 therefore still matches the rifle, and any difference between the two
        // cartridges in a test comes from this factor.
        rounds.armorFactor = 0.5f;
        table.Register(kPiercing, Logic::Kv::CreateAmmunitionDefinition(kPiercing, rounds));
        Logic::Kv::SItemToolData medikit = Logic::Kv::SItemToolData::Defaults(0);
        medikit.requirement = 40;
        table.Register(kMedikit, Logic::Kv::CreateToolDefinition(kMedikit, 0, medikit));
        Logic::Kv::SItemToolData odd = Logic::Kv::SItemToolData::Defaults(6);
        // Overrides the type that the defaults supplied. The requirement of 0 below rules out a
        // lack of skill, so when the slot shows this kit as unusable even at attribute 100, the
        // class is the reason.
        odd.type = 9;
        odd.requirement = 0;
        table.Register(kOddKit, Logic::Kv::CreateToolDefinition(kOddKit, 0, odd));
        Logic::Kv::SItemToolData tool = Logic::Kv::SItemToolData::Defaults(6);
        tool.requirement = 10;
        tool.efficiency = 30;  // mends up to 30 per cent of wear
        table.Register(kToolKit, Logic::Kv::CreateToolDefinition(kToolKit, 0, tool));
        Logic::Kv::SItemClothingData vest = Logic::Kv::SItemClothingData::Defaults(1);
        vest.armor = 10;
        table.Register(kVest, Logic::Kv::CreateClothingDefinition(kVest, 0, vest));
    }
    Logic::Kv::CCombat& Combat() { return rules->GetLevelInstance()->GetCombat(); }
    Logic::Kv::CPlayer* Find(const char* name) { return Combat().FindPlayerByName(name); }
    // The character's body where it stands, for the shots to hit.
    void PlaceBody(Logic::Kv::CPlayer& player)
    {
        // Brings two separate records to the same spot: the sample points that aiming reads and
        // the body in the physics world. Update has to follow the change of the transform, since
        // the sample points are derived from it. The function returns void so that it can use
        // ASSERT_TRUE; callers wrap it in ASSERT_NO_FATAL_FAILURE, or a failed move would not stop
        // the test.
        const CMatVector3 foot = player.GetGroundPosition();
        player.GetBodySamplePoints().transform.row3 = foot;
        player.GetBodySamplePoints().Update();
        ASSERT_TRUE(yard->Physics().MoveCharacter(uint32_t(player.GetId()), foot));
    }
    // The lookup goes by the id of the player's character, not by the id of the player itself,
    // which is the one PlaceBody hands to the physics.
    Logic::Kv::CPlayerControl& Control(Logic::Kv::CPlayer& player)
    {
        Logic::Kv::CPlayerControl* control = rules->GetControls().FindAnyControl(player.GetCharacter().GetId());
        EXPECT_NE(control, nullptr);
        return *control;
    }
    // Overwrites the slot's stack in place, past whatever checks a regular inventory move would
    // make. A default CItemStack empties the slot. The widgets are not told, so a Refresh or a new
    // target has to follow.
    static void Equip(CWorldCharacter& character, int32_t slot, const CItemStack& stack)
    {
        *character.GetInventory().GetSlot(slot, 0) = stack;
    }
    // Expected texts are fetched by id from the desktop's own table, so the tests depend on which
    // text is chosen and not on its wording.
    std::u16string Help(uint32_t id) const { return desktop->GetText(CDesktop::kHelpText, id); }
    // A missing element yields a marker text, so the comparison fails with a readable message
    // instead of following a null pointer.
    std::string Text(CPlayerQuickbar::EElement element) const
    {
        auto* view = bar->Element(element);
        return view != nullptr ? Narrow(view->text) : "<none>";
    }
    void Refresh(const CWorldCharacter& character, float visibility = 0.5f, float loudness = 0.5f,
                 bool reloading = false, bool clearingJam = false)
    {
        bar->Refresh(character, visibility, loudness, reloading, clearingJam);
    }

    dtest::CTestModule* hud = nullptr;
    std::unique_ptr<Client::Interface::CCharacterPreview> preview;
    CPlayerQuickbar* bar = nullptr;
    CPlayerTargetInfo* box = nullptr;
    Logic::Kv::CPlayer* viktor = nullptr;
    Logic::Kv::CPlayer* mara = nullptr;
};

TEST_F(QuickbarTest, TheTemplateGivesEveryPartWithTheSlotIndex)
{
    ASSERT_NE(bar->GetPortraitButton(), nullptr);
    EXPECT_EQ(bar->GetPortraitButton()->parameter, uint32_t(kSlot));
    ASSERT_NE(bar->GetToggleButton(), nullptr);
    EXPECT_EQ(bar->GetToggleButton()->parameter, uint32_t(kSlot));
    for (uint32_t i = 0; i < CPlayerQuickbar::kItemSlotCount; ++i) {
        ASSERT_NE(bar->GetItemSlot(i), nullptr) << i;
        // The item slot's index and the inventory slot it stands for are tied by kInventorySlots.
        // The tests below rely on that order: 0 is the weapon, 1 the hand and 2 the ammunition.
        EXPECT_EQ(bar->GetItemSlot(i)->slotKind, CPlayerQuickbar::kInventorySlots[i]);
    }
    EXPECT_NE(bar->GetVisibilityBar(), nullptr);
    EXPECT_NE(bar->GetLoudnessBar(), nullptr);
    EXPECT_NE(bar->healthBar, nullptr);
    EXPECT_NE(bar->staminaBar, nullptr);
    for (CUIWindow* icon : bar->statusIcons)
        EXPECT_NE(icon, nullptr);
    // The shown number counts from one while the parameter counts from zero, so slot 2 reads "3".
    EXPECT_EQ(Text(CPlayerQuickbar::kSlotNumber), "3");
    // The frame lies over the whole bar, hidden until the HUD selects the
    // member; the portrait is drawn last.
    ASSERT_NE(bar->GetSelectionFrame(), nullptr);
    EXPECT_FALSE(bar->GetSelectionFrame()->IsVisible());
    EXPECT_EQ(R(bar->GetSelectionFrame()->rect), R(bar->rect));
    EXPECT_EQ(bar->GetSelectionFrame()->layer, 15);
    EXPECT_EQ(bar->Children().back(), bar->GetPortraitButton());
    bar->ShowSelectionFrame(true);
    EXPECT_TRUE(bar->GetSelectionFrame()->IsVisible());
}

TEST_F(QuickbarTest, VisibilityAndLoudnessRollATenthOfTheWayAndStopAtTheTarget)
{
    struct SStep {
        float visibility, loudness;
        int32_t shownVisibility, shownLoudness;
    };
    // The first refresh jumps; then a tenth of the remaining distance, at
    // least 1; loudness is clamped to 100, visibility is not.
    const SStep steps[] = {{0.2f, 1.3f, 20, 100}, {1.0f, 0.0f, 28, 90}, {1.0f, 0.0f, 35, 81},
                           {1.0f, 0.0f, 41, 73},  {1.0f, 0.0f, 46, 66}, {1.0f, 0.0f, 51, 60}};
    // The tenth is cut to a whole number before it is applied. Visibility goes from 20 towards 100
    // by 80 / 10 = 8 to 28, then by 7 (of 7.2) to 35, by 6 (of 6.5) to 41, and by 5 twice to 46
    // and 51. Loudness falls the same way: 100, 90, 81, then by 8 (of 8.1) to 73, by 7 to 66 and
    // by 6 to 60. The text and the gauge must carry the same rolled figure, not the target.
    for (const SStep& step : steps) {
        Refresh(viktor->GetCharacter(), step.visibility, step.loudness);
        EXPECT_EQ(bar->GetShownVisibility(), step.shownVisibility);
        EXPECT_EQ(bar->GetShownLoudness(), step.shownLoudness);
        EXPECT_EQ(Text(CPlayerQuickbar::kVisibility), std::to_string(step.shownVisibility));
        EXPECT_EQ(Text(CPlayerQuickbar::kLoudness), std::to_string(step.shownLoudness));
        EXPECT_EQ(bar->GetVisibilityBar()->value, step.shownVisibility);
        EXPECT_EQ(bar->GetLoudnessBar()->value, step.shownLoudness);
    }
    // It arrives at 100 exactly and stays there.
    int32_t previous = bar->GetShownVisibility();
    // From 51 the visibility needs 29 more refreshes and the loudness 31 from 60, so the rest of
    // the 60 frames checks that both hold still. Below a distance of 10 the cut tenth is 0;
    // without the minimum step of 1 the figures would stall at 91 and 9.
    for (int frame = 0; frame < 60; ++frame) {
        Refresh(viktor->GetCharacter(), 1.0f, 0.0f);
        ASSERT_GE(bar->GetShownVisibility(), previous);
        ASSERT_LE(bar->GetShownVisibility(), 100);
        previous = bar->GetShownVisibility();
    }
    EXPECT_EQ(bar->GetShownVisibility(), 100);
    EXPECT_EQ(bar->GetShownLoudness(), 0);
}

// Needs a bar that has not been refreshed yet: only then do the figures jump to their targets,
// which shows the missing upper limit on visibility at once instead of after many rolling steps.
TEST_F(QuickbarTest, AFirstRefreshShowsOverfullVisibilityButNoLouderThan100)
{
    Refresh(viktor->GetCharacter(), 1.3f, 1.3f);
    EXPECT_EQ(Text(CPlayerQuickbar::kVisibility), "130");
    EXPECT_EQ(Text(CPlayerQuickbar::kLoudness), "100");
    EXPECT_EQ(Text(CPlayerQuickbar::kName), "Viktor");
}

TEST_F(QuickbarTest, ThePortraitFlashesOnlyWhenTheSameMercenaryLosesAWholePoint)
{
    CWorldCharacter& first = viktor->GetCharacter();
    CWorldCharacter& second = mara->GetCharacter();
    second.SetPoints(CWorldCharacter::POINTS_HEALTH, 30.0f);
    struct SStep {
        CWorldCharacter* character;
        float health;
        bool flash;
    };
    // Health is compared after rounding to the nearest whole point, so 55.4 and 55.0 are both 55
    // and lose nothing, while 54.5 counts as 55 and 54.4 as 54. The step to the second mercenary
    // drops from 54 to 30; it must not flash, so the bar has to remember whose health it showed
    // last as well as the value.
    const SStep steps[] = {
        {&first, 55.4f, false},   // first sight
        {&first, 55.0f, false},   // still 55 to the nearest point
        {&first, 54.0f, true},    // one point lost
        {&first, 54.5f, false},   // 55 again: a gain
        {&first, 54.4f, true},    // 54: a loss
        {&second, 30.0f, false},  // another mercenary with less
        {&second, 30.0f, false},
    };
    for (const SStep& step : steps) {
        step.character->SetPoints(CWorldCharacter::POINTS_HEALTH, step.health);
        // Clears what the previous step left, so a flash seen after Refresh was started by that
        // very call.
        bar->GetPortraitButton()->flash = 0.0f;
        Refresh(*step.character);
        EXPECT_FLOAT_EQ(bar->GetPortraitButton()->flash, step.flash ? CPlayerQuickbar::kFlashSeconds : 0.0f)
            << step.character->GetName() << " " << step.health;
    }
    EXPECT_EQ(bar->GetLastHealth(), 30);
}

TEST_F(QuickbarTest, ADeadMercenarysBarIsDisabledAndKeepsItsLastPortraitInGrey)
{
    CWorldCharacter& character = viktor->GetCharacter();
    Refresh(character);
    CDspTexture* alive = preview->GetTexture();
    ASSERT_NE(alive, nullptr);
    EXPECT_EQ(bar->GetPortraitButton()->image, alive);
    EXPECT_FALSE(bar->HasFlag(WF_DISABLED));

    // The preview moves on to another picture; a dead mercenary's bar does
    // not take it.
    Client::Interface::CCharacterPreview other(168, 168);
    // Exchanging the render targets changes the picture behind the same preview object. The bar
    // keeps the preview pointer it got at construction, so the next Refresh meets a new texture
    // without being set up again.
    std::swap(preview->renderTarget, other.renderTarget);
    character.SetFlags(character.GetFlags() | CWorldCharacter::FLAG_DEAD);
    Refresh(character);
    EXPECT_TRUE(bar->HasFlag(WF_DISABLED));
    EXPECT_TRUE(bar->GetItemSlot(0)->HasFlag(WF_DISABLED));
    // Compared by pointer: the portrait must still hold the texture from the refresh before the
    // death, although the preview now offers a different one. The status icons below are the
    // exception to the disabling, which otherwise reaches down to the item slots.
    EXPECT_EQ(bar->GetPortraitButton()->image, alive);
    EXPECT_FLOAT_EQ(bar->GetPortraitButton()->marked, 1.0f);
    for (CUIWindow* icon : bar->statusIcons)
        EXPECT_FALSE(icon->HasFlag(WF_DISABLED));

    // Dying: disabled, but the picture still follows and is not grey.
    character.SetFlags((character.GetFlags() & ~CWorldCharacter::FLAG_DEAD) | CWorldCharacter::FLAG_DYING);
    Refresh(character);
    EXPECT_TRUE(bar->HasFlag(WF_DISABLED));
    EXPECT_EQ(bar->GetPortraitButton()->image, preview->GetTexture());
    EXPECT_FLOAT_EQ(bar->GetPortraitButton()->marked, 0.0f);

    // With both flags gone the next Refresh has to enable the bar again, so the disabled state
    // follows the character's flags at each refresh and does not stick.
    character.SetFlags(character.GetFlags() & ~CWorldCharacter::FLAG_DYING);
    Refresh(character);
    EXPECT_FALSE(bar->HasFlag(WF_DISABLED));
    // Hands the original render target back to the fixture's preview before the local one is
    // destroyed at the end of the test.
    std::swap(preview->renderTarget, other.renderTarget);
}

TEST_F(QuickbarTest, ItemSlotsShowWhatIsBusyAndWhatCanBeUsed)
{
    CWorldCharacter& character = viktor->GetCharacter();
    struct SCase {
        const char* what;
        int16_t weapon, hand, ammo;
        int32_t attribute;  // agility, the medikit's attribute
        bool reloading, jam;
        int32_t weaponHighlight, ammoHighlight, ammoMaximum;
        bool handShown, available;
    };
    // Image 460 marks the slot that is busy: the ammunition while reloading, the weapon while a
    // jam is cleared. The knife case sets both flags and still expects no mark on the weapon, so
    // the jam mark depends on the weapon's kind; having no magazine, the knife also leaves the
    // ammunition without a maximum, shown as -1. Agility 39 and 40 sit on either side of the
    // medikit's requirement of 40, so meeting it exactly is enough.
    const SCase cases[] = {
        {"idle", kRifle, kMedikit, kRounds, 50, false, false, -1, -1, kMagazine, true, true},
        {"reloading", kRifle, kMedikit, kRounds, 50, true, false, -1, 460, kMagazine, true, true},
        {"clearing a jam", kRifle, kMedikit, kRounds, 50, false, true, 460, -1, kMagazine, true, true},
        {"knife", kKnife, kMedikit, kRounds, 50, true, true, -1, 460, -1, true, true},
        {"unskilled", kRifle, kMedikit, kRounds, 39, false, false, -1, -1, kMagazine, true, false},
        {"requirement met", kRifle, kMedikit, kRounds, 40, false, false, -1, -1, kMagazine, true, true},
        {"unknown class", kRifle, kOddKit, kRounds, 100, false, false, -1, -1, kMagazine, true, false},
        {"unknown item", kRifle, 29999, kRounds, 50, false, false, -1, -1, kMagazine, false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Equip(character, Inventory::SLOT_WEAPON, CItemStack(c.weapon, 1, 100, 0));
        Equip(character, Inventory::SLOT_HAND, CItemStack(c.hand, 1, 100, 3));
        Equip(character, Inventory::SLOT_AMMUNITION, CItemStack(c.ammo, 10, 100, 0));
        character.SetAttribute(CWorldCharacter::ATTRIBUTE_AGILITY, c.attribute);
        // Preset to true so that the cases expecting false can pass only if Refresh clears the
        // flag itself.
        bar->GetItemSlot(1)->available = true;
        Refresh(character, 0.5f, 0.5f, c.reloading, c.jam);
        CPlayerInventorySlot* weapon = bar->GetItemSlot(0);
        CPlayerInventorySlot* hand = bar->GetItemSlot(1);
        CPlayerInventorySlot* ammo = bar->GetItemSlot(2);
        EXPECT_EQ(weapon->shownStack.id, c.weapon);
        EXPECT_EQ(weapon->highlightImage, c.weaponHighlight);
        EXPECT_EQ(ammo->highlightImage, c.ammoHighlight);
        EXPECT_EQ(ammo->shownMaximum, c.ammoMaximum);
        EXPECT_EQ(hand->definition != nullptr, c.handShown);
        // For an id missing from the item table the slot has no definition, and its availability
        // is then left out of the comparison.
        if (c.handShown) {
            EXPECT_EQ(hand->available, c.available);
        }
        for (uint32_t i = 0; i < CPlayerQuickbar::kItemSlotCount; ++i)
            EXPECT_EQ(bar->GetItemSlot(i)->parameter, uint32_t(kSlot));
    }
    // An empty hand must clear the stack the slot remembers as well as its definition; otherwise
    // the last item would stay on show.
    Equip(character, Inventory::SLOT_HAND, CItemStack());
    Refresh(character);
    EXPECT_EQ(bar->GetItemSlot(1)->definition, nullptr);
    EXPECT_TRUE(bar->GetItemSlot(1)->shownStack.IsEmpty());
}

TEST_F(QuickbarTest, ItemSlotToolTipsNameTheItemAndTheKeyOfTheirCommand)
{
    CWorldCharacter& character = viktor->GetCharacter();
    Equip(character, Inventory::SLOT_WEAPON, CItemStack(kRifle, 1, 100, 0));
    Equip(character, Inventory::SLOT_HAND, CItemStack(kMedikit, 1, 100, 3));
    Equip(character, Inventory::SLOT_AMMUNITION, CItemStack(kRounds, 10, 100, 0));
    auto name = [&](int16_t id) { return desktop->GetText(CDesktop::kEquipmentText, uint32_t(id)); };
    Refresh(character);
    EXPECT_EQ(bar->GetItemSlot(0)->toolTip, BaseFormat(std::u16string_view(Help(16)), name(kRifle)));
    EXPECT_EQ(bar->GetItemSlot(1)->toolTip, BaseFormat(std::u16string_view(Help(14)), name(kMedikit)));
    EXPECT_EQ(bar->GetItemSlot(2)->toolTip, BaseFormat(std::u16string_view(Help(15)), name(kRounds)));
    EXPECT_EQ(bar->GetPortraitButton()->toolTip, BaseFormat(std::u16string_view(Help(9)), std::u16string(u"Viktor")));
    // Guards the comparisons above. Without a placeholder in the help text both sides would come
    // out equal even if the item's name were never inserted.
    EXPECT_NE(Narrow(Help(16)).find("%"), std::string::npos);

    // Bound to a key, the reload names it.
    SUIHotKey reload;
    reload.key = kEnterKey;
    reload.command = CPlayerQuickbar::kReloadCommand;
    // The binding is added to the HUD module and not to the bar, which looks the key up by command
    // when it refreshes. The key's name is appended directly to the finished tool tip, and only
    // the ammunition slot changes, since the weapon slot's command has no such binding here.
    hud->hotKeys.push_back(reload);
    std::u16string key;
    ASSERT_TRUE(desktop->GetKeyName(kEnterKey, key));
    Refresh(character);
    EXPECT_EQ(bar->GetItemSlot(2)->toolTip, BaseFormat(std::u16string_view(Help(15)), name(kRounds)) + key);
    EXPECT_EQ(bar->GetItemSlot(0)->toolTip, BaseFormat(std::u16string_view(Help(16)), name(kRifle)));

    // The weapon slot picks its sentence by the kind of weapon: text 16 for the rifle, text 17 for
    // the knife.
    Equip(character, Inventory::SLOT_WEAPON, CItemStack(kKnife, 1, 100, 0));
    Refresh(character);
    EXPECT_EQ(bar->GetItemSlot(0)->toolTip, BaseFormat(std::u16string_view(Help(17)), name(kKnife)));
}

// The clicks are aimed at the slots' screen rectangles and travel through the desktop's input, so
// this covers hit testing as well as the command wiring. The parameter is the bar's index, which
// lets one handler tell the bars of several mercenaries apart.
TEST_F(QuickbarTest, ClickedItemSlotsSendTheirCommandWithTheSlotIndex)
{
    CWorldCharacter& character = viktor->GetCharacter();
    Equip(character, Inventory::SLOT_WEAPON, CItemStack(kRifle, 1, 100, 0));
    Equip(character, Inventory::SLOT_AMMUNITION, CItemStack(kRounds, 10, 100, 0));
    Refresh(character);
    CCommandLog log;
    bar->SetCommandHandler(&log);
    for (uint32_t i = 0; i < CPlayerQuickbar::kItemSlotCount; ++i)
        Click(bar->GetItemSlot(i)->rect);
    // The log lives on this test's stack while the bar lasts until TearDown, so the pointer has to
    // be taken back before the function ends.
    bar->SetCommandHandler(nullptr);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{106, kSlot}, {107, kSlot}, {108, kSlot}};
    EXPECT_EQ(log.commands, expected);
}

// The result tells whether the slot is the lit one after the call. That is why slot 0 answers
// false when merely asked and true once it is highlighted, which also puts slot 1 out. Indexes
// outside 0 to 2 are refused on both sides.
TEST_F(QuickbarTest, SelectingASlotHighlightsItAlone)
{
    EXPECT_TRUE(bar->SelectSlot(1, true));
    auto lit = [&] {
        std::vector<bool> flags;
        for (uint32_t i = 0; i < CPlayerQuickbar::kItemSlotCount; ++i)
            flags.push_back(bar->GetItemSlot(i)->HasFlag(CPlayerQuickbar::kSlotHighlight));
        return flags;
    };
    EXPECT_EQ(lit(), (std::vector<bool>{false, true, false}));
    // Without highlight only the answer: slot 0 is not lit, slot 1 stays.
    EXPECT_FALSE(bar->SelectSlot(0, false));
    EXPECT_TRUE(bar->SelectSlot(1, false));
    EXPECT_TRUE(bar->SelectSlot(0, true));
    EXPECT_EQ(lit(), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(bar->SelectSlot(3, true));
    EXPECT_FALSE(bar->SelectSlot(-1, true));
    bar->ClearSlotSelection();
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
}

// --- the target box ---------------------------------------------------------------

TEST(TargetInfoRules, RangeFactorFallsFromTenToTwentyTimesTheHandling)
{
    // Between the two limits the factor is linear: (20 x handling - distance) / (10 x handling).
    // At handling 30 and distance 450 that is (600 - 450) / 300 = 0.5. Handling 0 would make this
    // 0 / 0 at distance 0, so that case has to be caught and give 0.
    struct SCase {
        float distance, handling, factor;
    };
    const SCase cases[] = {{0.0f, 30.0f, 1.0f},   {300.0f, 30.0f, 1.0f}, {450.0f, 30.0f, 0.5f},
                           {600.0f, 30.0f, 0.0f}, {900.0f, 30.0f, 0.0f}, {15.0f, 1.0f, 0.5f},
                           {20.0f, 1.0f, 0.0f},   {0.0f, 0.0f, 0.0f},    {50.0f, 0.0f, 0.0f}};
    for (const SCase& c : cases) {
        const float factor = Client::Interface::ComputeRangeFactor(c.distance, c.handling);
        EXPECT_TRUE(std::isfinite(factor));
        EXPECT_FLOAT_EQ(factor, c.factor) << c.distance << " at handling " << c.handling;
    }
}

TEST(TargetInfoRules, ChanceLevels)
{
    // The chance is cut to a whole number before it is ranked, so 0.9 counts as 0, 65.9 still as
    // 65 and 90.9 as 90. The levels start at 1, 66 and 91.
    const std::pair<float, int32_t> skill[] = {{0.0f, 0}, {0.9f, 0},  {1.0f, 1},  {65.0f, 1},
                                               {65.9f, 1}, {66.0f, 2}, {90.9f, 2}, {91.0f, 3}};
    for (const auto& [chance, level] : skill)
        EXPECT_EQ(Client::Interface::SkillChanceLevel(chance), level) << chance;
    // Here the input is a share from 0 to 1 and is not cut: 0.01 already leaves level 0, and 0.3
    // is the last value tested at level 1. Negative shares fall to level 0.
    const std::pair<float, int32_t> shot[] = {{-0.2f, 0}, {0.0f, 0},  {0.01f, 1}, {0.3f, 1},
                                              {0.31f, 2}, {0.9f, 3},  {0.95f, 4}, {1.0f, 4}};
    for (const auto& [share, level] : shot)
        EXPECT_EQ(Client::Interface::ShotChanceLevel(share), level) << share;
}

TEST(TargetInfoRules, DamageShareIsWhatGetsThroughTheProtection)
{
    // The arguments are damage, range factor, factor of the body part and protection. Here 40 x 1
    // x 0.75 = 30, less 10, leaves 20. Damage and protection are each cut to whole numbers before
    // the subtraction: the fourth line gives 30 - 10 = 20, where cutting only the difference of
    // 19.85 would give 19.
    EXPECT_EQ(Client::Interface::ComputeDamageShare(40.0f, 1.0f, 0.75f, 10.0f), 20);
    EXPECT_EQ(Client::Interface::ComputeDamageShare(40.0f, 0.5f, 1.0f, 10.0f), 10);
    EXPECT_EQ(Client::Interface::ComputeDamageShare(40.0f, 1.0f, 0.5f, 25.0f), 0);
    EXPECT_EQ(Client::Interface::ComputeDamageShare(41.0f, 1.0f, 0.75f, 10.9f), 20);  // 30.75 and 10.9 cut
    // Protection from item data past the integers' range: no wrapped sum.
    EXPECT_EQ(Client::Interface::ComputeDamageShare(40.0f, 1.0f, 1.0f, -3.0e9f), 2147483647);
    // A protection larger than the damage ends at 0 and not below, even when it does not fit an
    // integer.
    EXPECT_EQ(Client::Interface::ComputeDamageShare(40.0f, 1.0f, 1.0f, 3.0e9f), 0);
}

TEST_F(QuickbarTest, TheBoxIsSizedToItsRowsAndEmptyWithoutText)
{
    Logic::Kv::CPlayerControl& control = Control(*viktor);
    box->MoveTo(100, 50);
    // A charge placed with no chance named: the label alone.
    box->SetActionTarget(control, CPlayerTargetInfo::kKindLock, 0);
    EXPECT_EQ(box->Label(0)->text, Help(52));
    for (uint32_t row = 0; row < CPlayerTargetInfo::kRowCount; ++row) {
        EXPECT_TRUE(box->Value(row)->text.empty()) << row;
        if (row > 0) {
            EXPECT_TRUE(box->Label(row)->text.empty()) << row;
        }
    }
    // The expected sizes are measured with the tool tip font at run time, so the test holds for
    // any font metrics as long as the box uses the same output.
    CUIFontOutput* output = desktop->GetFontOutput("TextToolTip");
    ASSERT_NE(output, nullptr);
    const int16_t width = int16_t(output->GetLineWidth(Help(52)));
    const int16_t line = box->GetLineHeight();
    ASSERT_GT(line, 0);
    // A single row makes the box 9 wider than its text and 5 higher than one line. The label
    // starts 5 in and 1 down from the corner given to MoveTo, and the value field shares the
    // label's rectangle.
    EXPECT_EQ(R(box->rect), R(SUIRect{100, 50, int16_t(100 + width + 9), int16_t(50 + line + 5)}));
    EXPECT_EQ(R(box->Background()->rect), R(box->rect));
    EXPECT_EQ(R(box->Label(0)->rect), R(SUIRect{105, 51, int16_t(102 + width), int16_t(51 + line)}));
    EXPECT_EQ(R(box->Value(0)->rect), R(box->Label(0)->rect));

    // No charge: nothing, and no size at the same place.
    box->SetActionTarget(control, CPlayerTargetInfo::kKindLock, -1);
    EXPECT_TRUE(box->Label(0)->text.empty());
    EXPECT_EQ(R(box->rect), R(SUIRect{100, 50, 100, 50}));

    // Moving carries the rows along.
    box->SetActionTarget(control, CPlayerTargetInfo::kKindLock, 0);
    box->MoveTo(300, 20);
    EXPECT_EQ(R(box->Label(0)->rect), R(SUIRect{305, 21, int16_t(302 + width), int16_t(21 + line)}));
}

TEST_F(QuickbarTest, ASkillUseShowsTheLevelOfItsTruncatedChance)
{
    // The skill has to be set before the search below, because the search and the box both derive
    // the chance from this character.
    CWorldCharacter& character = viktor->GetCharacter();
    character.SetSkill(CWorldCharacter::SKILL_MEDICAL, 80);
    Equip(character, Inventory::SLOT_HAND, CItemStack(kMedikit, 1, 100, 3));
    Logic::Kv::CPlayerControl& control = Control(*viktor);
    // The difficulties at which the rules' treatment chance is 0, 65, 66
    // and 95.
    auto difficultyFor = [&](float chance) {
        // Inverts the rules' formula by trying whole difficulties and comparing floats exactly, so
        // it works only where the formula yields precisely the wanted value. If none does, the
        // failure is recorded and 0 returned, and the remaining cases still run.
        for (int32_t x = -300; x <= 300; ++x)
            if (character.GetDerivedValue(11, float(x)) == chance)
                return x;
        ADD_FAILURE() << "no difficulty gives " << chance;
        return 0;
    };
    struct SCase {
        float chance;
        uint32_t help, colour;
    };
    // Text and colour run in opposite directions with the level: text 389 - level and colour 29 +
    // level. Chances 65 and 66 straddle the border between levels 1 and 2.
    const SCase cases[] = {{0.0f, 389, 29}, {65.0f, 388, 30}, {66.0f, 387, 31}, {95.0f, 386, 32}};
    const CUITemplates* templates = desktop->GetTemplates();
    for (const SCase& c : cases) {
        box->SetActionTarget(control, CPlayerTargetInfo::kKindHeal, difficultyFor(c.chance));
        EXPECT_EQ(box->Label(0)->text, Help(376)) << c.chance;
        EXPECT_EQ(box->Value(CPlayerTargetInfo::kRowChance)->text, Help(c.help)) << c.chance;
        EXPECT_EQ(box->Value(CPlayerTargetInfo::kRowChance)->textColor.colorA, templates->GetColor(c.colour).colorA) << c.chance;
    }
}

TEST_F(QuickbarTest, AShotTellsThePartTheDamageThatGetsThroughAndTheAimingTime)
{
    CWorldCharacter& shooter = viktor->GetCharacter();
    Equip(shooter, Inventory::SLOT_WEAPON, CItemStack(kRifle, 1, 100, 0));
    Equip(mara->GetCharacter(), Inventory::SLOT_VEST, CItemStack(kVest, 1, 100, 0));
    ASSERT_NO_FATAL_FAILURE(PlaceBody(*mara));
    Logic::Kv::CPlayerControl& control = Control(*viktor);
    Logic::Kv::SPlayerState end;
    // Fills in the shooter's state at the end of the planned actions. The box is handed this state
    // to judge the shot from, so the test can alter it without touching the control.
    control.PredictFinalState(end);
    struct SCase {
        int16_t ammunition;  // -1 none
        int32_t part;
        const char* share;
    };
    // 40 x 0.75 at the torso less 10 of the vest (5 with piercing rounds);
    // the head has no armour: 40 of 40.
    const SCase cases[] = {{-1, 1, "50%"}, {kRounds, 1, "50%"}, {kPiercing, 1, "62%"}, {kRounds, 0, "100%"}};
    // The share is the damage that gets through as a percentage of the rifle's 40, cut to a whole
    // number: 30 - 10 = 20 gives 50%, and 30 - 5 = 25 is 62.5 and shows as 62%. An empty
    // ammunition slot counts like plain rounds, with the vest's full armour.
    for (const SCase& c : cases) {
        Equip(shooter, Inventory::SLOT_AMMUNITION, c.ammunition < 0 ? CItemStack() : CItemStack(c.ammunition, 10, 100, 0));
        box->SetPlayerTarget(*mara, control, end, CPlayerTargetInfo::kKindShot, c.part);
        EXPECT_EQ(box->Label(0)->text, Help(379));
        EXPECT_EQ(box->Label(1)->text, Help(393));
        EXPECT_EQ(box->Value(1)->text, Help(394 + uint32_t(c.part)));
        EXPECT_EQ(box->Label(3)->text, Help(381));
        EXPECT_EQ(Narrow(box->Value(3)->text), c.share) << c.ammunition << " at " << c.part;
        EXPECT_EQ(box->Label(4)->text, Help(380));
        const std::string time = Narrow(box->Value(4)->text);
        // The substr below subtracts 2 from the length; on a shorter text that would wrap around
        // and throw. stof reads the leading number and stops at the space before the unit.
        ASSERT_GT(time.size(), 2u);
        EXPECT_EQ(time.substr(time.size() - 2), " s");
        EXPECT_GT(std::stof(time), 0.0f);
        EXPECT_GT(box->Height(), 4 * box->GetLineHeight());
    }
    // In the open, a few steps away, the rifle hits at least now and then.
    EXPECT_NE(box->Value(CPlayerTargetInfo::kRowChance)->text, Help(402));
    // Asks the estimate directly for the torso. The box text compared just above is left over from
    // the last case of the loop, the shot at the head.
    const CMatVector3 torso = Logic::Kv::SPlayerState(*mara).GetBodyPoint(Logic::Kv::SPlayerState::POINT_TORSO, false);
    EXPECT_GT(CPlayerTargetInfo::EstimateHitFraction(control, Logic::Kv::SPlayerState(mara->GetId(), torso, {}, 2),
                                                     Logic::Kv::TACTICAL_GROUP_BODY, mara->GetId()),
              0.0f);
}

TEST_F(QuickbarTest, AShotAtAHiddenTargetHasNoChanceAndAWeaponWithoutReachNoShare)
{
    CWorldCharacter& shooter = viktor->GetCharacter();
    Equip(shooter, Inventory::SLOT_WEAPON, CItemStack(kRifle, 1, 100, 0));
    ASSERT_NO_FATAL_FAILURE(PlaceBody(*mara));
    Logic::Kv::CPlayerControl& control = Control(*viktor);
    // Planned under the ground: the ground hides every point of the target.
    Logic::Kv::SPlayerState buried;
    control.PredictFinalState(buried);
    // Only this local copy of the state is moved, so an empty chance proves that the box aims from
    // the state it is given and not from where the shooter stands.
    buried.position.y -= 60.0f;
    box->SetPlayerTarget(*mara, control, buried, CPlayerTargetInfo::kKindShot, 1);
    EXPECT_EQ(box->Value(CPlayerTargetInfo::kRowChance)->text, Help(402));
    EXPECT_EQ(box->Value(CPlayerTargetInfo::kRowChance)->textColor.colorA, desktop->GetTemplates()->GetColor(29).colorA);

    // A rifle of no range: the range factor is 0, not a broken number.
    Logic::Kv::CItemDefinitionTable& table = rules->GetCharacterDatabase().GetItemTable();
    // A copy of the rifle's data, registered below under an id of its own, so the rifle itself
    // keeps its range.
    Logic::Kv::SItemWeaponData blunt = table.Find(kRifle)->data.weapon;
    blunt.bestRange = 0.0f;
    constexpr int16_t kBlunt = 3120;
    table.Register(kBlunt, Logic::Kv::CreateWeaponDefinition(kBlunt, 0, blunt));
    Equip(shooter, Inventory::SLOT_WEAPON, CItemStack(kBlunt, 1, 100, 0));
    // Checks the premise: this derived value is what the range factor divides by, and the case
    // means something only if it is exactly 0. The shot goes at the head, so the 0% cannot come
    // from torso armour.
    ASSERT_EQ(shooter.GetDerivedValue(8, 0.0f), 0.0f);
    Logic::Kv::SPlayerState end;
    control.PredictFinalState(end);
    box->SetPlayerTarget(*mara, control, end, CPlayerTargetInfo::kKindShot, 0);
    EXPECT_EQ(Narrow(box->Value(CPlayerTargetInfo::kRowShare)->text), "0%");
}

TEST_F(QuickbarTest, OtherKindsAtACharacterAskTheKitsRequirementAndTheWeaponsWear)
{
    CWorldCharacter& character = viktor->GetCharacter();
    Logic::Kv::CPlayerControl& control = Control(*viktor);
    Logic::Kv::SPlayerState end;
    control.PredictFinalState(end);
    // Without a kit only the layout: the box is empty.
    Equip(character, Inventory::SLOT_HAND, CItemStack());
    box->SetPlayerTarget(*mara, control, end, CPlayerTargetInfo::kKindHeal, 0);
    EXPECT_TRUE(box->Label(0)->text.empty());
    EXPECT_EQ(box->Width(), 0);
    // With the medikit: the treatment and its chance.
    character.SetSkill(CWorldCharacter::SKILL_MEDICAL, 80);
    Equip(character, Inventory::SLOT_HAND, CItemStack(kMedikit, 1, 100, 3));
    box->SetPlayerTarget(*mara, control, end, CPlayerTargetInfo::kKindHeal, 0);
    EXPECT_EQ(box->Label(0)->text, Help(376));
    // The expected level is worked out from the rules with the medikit's requirement of 40 as the
    // difficulty, so the test follows the formula should it change.
    const int32_t level = Client::Interface::SkillChanceLevel(character.GetDerivedValue(11, 40.0f));
    EXPECT_EQ(box->Value(CPlayerTargetInfo::kRowChance)->text, Help(389 - uint32_t(level)));
    // A shot's rows do not stay behind.
    EXPECT_TRUE(box->Label(1)->text.empty());
    EXPECT_TRUE(box->Value(3)->text.empty());

    // A repair: a weapon worn past what the kit can mend has no chance.
    character.SetSkill(CWorldCharacter::SKILL_MECHANICS, 90);
    character.SetAttribute(CWorldCharacter::ATTRIBUTE_DEXTERITY, 90);
    Equip(character, Inventory::SLOT_HAND, CItemStack(kToolKit, 1, 100, 3));
    struct SCase {
        int16_t condition;
        bool chance;
    };
    // The kit mends up to 30 points of wear. Condition 70 means 100 - 70 = 30 and is just within
    // reach; 69 means 31 and is not.
    const SCase cases[] = {{90, true}, {70, true}, {69, false}, {20, false}};
    for (const SCase& c : cases) {
        // The worn weapon belongs to the target, while the kit is in the acting character's hand.
        Equip(mara->GetCharacter(), Inventory::SLOT_WEAPON, CItemStack(kRifle, 1, c.condition, 0));
        box->SetPlayerTarget(*mara, control, end, CPlayerTargetInfo::kKindRepair, 0);
        EXPECT_EQ(box->Label(0)->text, Help(384)) << c.condition;
        EXPECT_EQ(box->Value(CPlayerTargetInfo::kRowChance)->text != Help(389), c.chance) << c.condition;
    }
}

TEST_F(QuickbarTest, ADoorShowsOnlyOnceKnownAndTellsWhetherTheKeyIsInHand)
{
    std::vector<Logic::Kv::CCombatItemDoor*> doors;
    Combat().CollectDoors(doors);
    ASSERT_FALSE(doors.empty());
    Logic::Kv::CCombatItemDoor& door = *doors.front();
    CWorldCharacter& character = viktor->GetCharacter();
    Logic::Kv::CPlayerControl& control = Control(*viktor);
    Logic::Kv::CKnowledgeHuman& knowledge = Combat().GetHumanKnowledge();
    // Locked with our kit's medikit as its key.
    door.SetLock(kMedikit);
    box->MoveTo(40, 40);
    // Unseen: nothing, whatever the kind.
    ASSERT_FALSE(knowledge.KnowsItem(door.GetId()));
    for (int32_t kind : {CPlayerTargetInfo::kKindDoorLock, 21}) {
        box->SetCombatItemTarget(kind, control, Combat(), door);
        EXPECT_TRUE(box->Label(0)->text.empty());
        EXPECT_EQ(box->Width(), 0);
    }
    // Records the door as seen by Viktor in the knowledge the box consults. From here on the same
    // calls that left the box empty must fill it.
    knowledge.NoticeItem(Logic::Kv::CKnowledgeItem(viktor->GetId(), door));
    ASSERT_TRUE(knowledge.KnowsItem(door.GetId()));
    // The hand decides the text: without the matching item the box shows text 53, with it text 49.
    // Using a key involves no skill, so the chance row stays empty.
    Equip(character, Inventory::SLOT_HAND, CItemStack());
    box->SetCombatItemTarget(CPlayerTargetInfo::kKindDoorLock, control, Combat(), door);
    EXPECT_EQ(box->Label(0)->text, Help(53));
    Equip(character, Inventory::SLOT_HAND, CItemStack(kMedikit, 1, 100, 3));
    box->SetCombatItemTarget(CPlayerTargetInfo::kKindDoorLock, control, Combat(), door);
    EXPECT_EQ(box->Label(0)->text, Help(49));
    EXPECT_TRUE(box->Value(CPlayerTargetInfo::kRowChance)->text.empty());
    EXPECT_GT(box->Width(), 0);
    // Picking the lock asks the skill chance against the item's value.
    box->SetCombatItemTarget(21, control, Combat(), door);
    EXPECT_EQ(box->Label(0)->text, Help(382));
    EXPECT_FALSE(box->Value(CPlayerTargetInfo::kRowChance)->text.empty());
}

TEST_F(QuickbarTest, AShotAtTheTankWeighsTheDamageAgainstItsArmourAlone)
{
    ASSERT_FALSE(Combat().GetVehicles().empty());
    const Logic::Kv::CVehicle& tank = *Combat().GetVehicles().begin()->second;
    CWorldCharacter& shooter = viktor->GetCharacter();
    Equip(shooter, Inventory::SLOT_WEAPON, CItemStack(kRifle, 1, 100, 0));
    // Piercing rounds would halve a character's protection; armour is armour.
    Equip(shooter, Inventory::SLOT_AMMUNITION, CItemStack(kPiercing, 10, 100, 0));
    Logic::Kv::CPlayerControl& control = Control(*viktor);
    Logic::Kv::SPlayerState end;
    control.PredictFinalState(end);
    box->SetVehicleTarget(tank, control, end, CPlayerTargetInfo::kKindShot);
    EXPECT_EQ(box->Label(0)->text, Help(379));
    EXPECT_TRUE(box->Label(1)->text.empty());
    EXPECT_TRUE(box->Value(1)->text.empty());
    // Rebuilds the expected figure by the steps the box has to follow: distance from the shooter's
    // planned eye point to the tank's aim point, range factor from the weapon's handling, then
    // damage less armour. The body part factor is 1 because a vehicle has no parts here, which is
    // also why row 1 is empty. If 20 of the 40 got through, the row would read 20 x 100 / 40 =
    // 50%.
    const float distance = end.GetBodyPoint(Logic::Kv::SPlayerState::POINT_EYE, true).Distance(tank.GetAimPoint());
    const float range = Client::Interface::ComputeRangeFactor(distance, shooter.GetDerivedValue(8, 0.0f));
    const int32_t share = Client::Interface::ComputeDamageShare(40.0f, range, 1.0f, float(tank.GetArmour()));
    EXPECT_EQ(Narrow(box->Value(CPlayerTargetInfo::kRowShare)->text), std::to_string(share * 100 / 40) + "%");
    EXPECT_FALSE(box->Value(CPlayerTargetInfo::kRowTime)->text.empty());
    EXPECT_FALSE(box->Value(CPlayerTargetInfo::kRowChance)->text.empty());

    // Any other kind at the tank: nothing.
    box->SetVehicleTarget(tank, control, end, CPlayerTargetInfo::kKindHeal);
    EXPECT_TRUE(box->Label(0)->text.empty());
    EXPECT_EQ(box->Height(), 0);
}

}  // namespace
