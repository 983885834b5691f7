// The character sheet on the demo data set's world and templates, driven
// through the game desktop's update with scripted input.
#include "tests/interface/InventoryTestSupport.h"
#include "tests/interface/StatusWindowsTestSupport.h"
#include "tests/interface/YardDesktopTestSupport.h"

#include "game/ItemDescriptionSets.h"
#include "interface/InventoryPanel.h"
#include "interface/ItemCountWindow.h"
#include "interface/PlayerCharacter.h"
#include "interface/PlayerCharacterStats.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/Player.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "tests/ui/UIFontTestSupport.h"
#include "tools/ToolItemFiles.h"
#include "tools/demodata/DemoDataWorldContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Client::Interface::CDesktop;
using Client::Interface::CPlayerCharacter;
using Client::Interface::CPlayerCharacterStats;
using Client::Interface::CPlayerCharacterStatistics;
using Client::Interface::GameWindowCreators;
using dtest::Outfit;
using Logic::Kv::CItemStack;
using Logic::Kv::CWorldCharacter;
using Inventory = Logic::Kv::CWorldCharacterInventory;

// An index into the scripted keyDown array; pressing it confirms the count window.
constexpr uint32_t kEnterKey = 56;
// The demo set's items, and a cap and a ration of our own.
constexpr int16_t kRifle = 1123, kScope = 3, kVest = 10, kRounds = 911, kHelmet = 2050, kRation = 2060;
// Both blocks are appended to the text of a demo file. The leading newline keeps the block off the
// file's last line, whether or not that line is ended.
const char* const kHelmetBlock = "\nClothing(2050, Cap 1)\n{\n    Armor 15\n    Weight 1200\n    Price 150\n}\n";
const char* const kRationBlock =
    "\nConsumable(2060, Food)\n{\n    StackSize 10\n    Efficiency 15\n    Price 20\n}\n";

std::string Narrow(const std::u16string& text)
{
    // Cuts each UTF-16 unit down to one char, which is right only for ASCII; the texts compared
    // here are numbers and English hints.
    return std::string(text.begin(), text.end());
}

// The sheet's slot of the kind; backpack places (kind 10) by index.
Client::Interface::CPlayerInventorySlot* SheetSlot(const CPlayerCharacter& sheet, int32_t kind, int32_t index)
{
    // Only kind 10 has several slots that need telling apart. For the other kinds the index is
    // ignored, which is why the fixture's helpers can default it to -1.
    for (const auto& pair : sheet.Slots())
        if (pair.slot->slotKind == kind && (kind != 10 || pair.slot->slotIndex == index))
            return pair.slot;
    // Marks the test as failed without stopping it, so the caller still has to deal with the null.
    ADD_FAILURE() << "no slot " << kind << " " << index;
    return nullptr;
}
SUIRect SheetSlotRect(const CPlayerCharacter& sheet, int32_t kind, int32_t index)
{
    // For a missing slot a tiny rect in the corner stands in, so the pointer gesture can still run
    // and the failure already recorded is what gets reported.
    Client::Interface::CPlayerInventorySlot* slot = SheetSlot(sheet, kind, index);
    return slot != nullptr ? slot->rect : SUIRect{0, 0, 1, 1};
}

// Runs the real character sheet as the desktop's character overlay, on a new game in its
// deployment phase. The tests set up a mercenary's data directly, open the sheet, act through
// pointer and keys, and then read the result back from the mercenary's inventory or experience.
class PlayerCharacterTest : public dtest::StatusWindowsTest {
protected:
    void SetUp() override
    {
        StatusWindowsTest::SetUp();
        // The demo item files are extended in memory, written to the scratch folder and only then
        // loaded, so the two extra items go through the same parser as the demo ones.
        std::vector<SToolTextFile> files = Tools::Demo::DemoItemFiles();
        for (SToolTextFile& file : files) {
            if (file.path == "configs/clothings.txt")
                file.text += kHelmetBlock;
            if (file.path == "configs/consumables.txt")
                file.text += kRationBlock;
        }
        ASSERT_TRUE(ToolWriteTextFiles(items.Path().string() + "/", files));
        sets = Game::Kv::LoadItemDescriptions(items.Path().string() + "/", rules->GetCharacterDatabase());
        // Starts from empty creators and takes over just the character overlay from the game's
        // own, so the sheet under test is the real one.
        Client::Interface::SDesktopCreators creators = Creators({}, {});
        creators.overlays[CDesktop::kCharacter] = GameWindowCreators().overlays[CDesktop::kCharacter];
        MakeDesktop(creators);
        // The desktop hands out its overlay as a base pointer. The sheet is borrowed from it, and
        // the cast gives null if another type was created.
        sheet = dynamic_cast<CPlayerCharacter*>(desktop->GetOverlay(CDesktop::kCharacter));
        ASSERT_NE(sheet, nullptr);
        // The player squads are there only after these two calls, so First and Troops must not be
        // used for mercenaries earlier in the set-up.
        game->StartNewGame(0);
        World().StartDeployment2();
    }

    Logic::Kv::CWorldTroopManager& Troops() { return World().GetTroopManager(); }
    // Assumes at least one squad with at least one member; both front calls are undefined on an
    // empty list.
    CWorldCharacter& First() { return *Troops().GetPlayerSquads().front()->GetMembers().front()->GetCharacter(); }

    // The character is set before the overlay opens, so the first frame already has one to show.
    // ShowCharacter also clears the collected change flags, so opening through this helper starts
    // them afresh. The settling at the end matters because an overlay takes no click while it
    // fades in.
    void Open(CWorldCharacter& character)
    {
        sheet->ShowCharacter(&character, CMatVector3(0.0f, 0.0f, 0.0f));
        desktop->OpenOverlay(CDesktop::kCharacter);
        SettleOverlay();
    }

    Client::Interface::CPlayerInventorySlot* Slot(int32_t kind, int32_t index = -1)
    {
        return SheetSlot(*sheet, kind, index);
    }
    SUIRect SlotRect(int32_t kind, int32_t index = -1) { return SheetSlotRect(*sheet, kind, index); }

    void ClickElement(const Client::Interface::CPlayerCharacter& owner, uint32_t slot)
    {
        // The rect is read at the moment of the click. The assert leaves only this helper, so
        // after a missing element the calling test goes on with a recorded failure.
        CUIWindowElement* element = owner.elements.Element(slot);
        ASSERT_NE(element, nullptr);
        Click(element->rect);
    }

    CPlayerCharacter* sheet = nullptr;
    uitest::CScratchFolder items;
    Game::Kv::SItemDescriptionSets sets;
};

TEST_F(PlayerCharacterTest, ChangeBitsCollectPerMercenaryUntilTheNextShowCharacter)
{
    CWorldCharacter& merc = First();
    const std::string name = merc.GetName();
    // The first list fills backpack places by index, the second the equipment slots. The rifle is
    // in hand because the scope is to be attached to it.
    Outfit(merc, {{3, CItemStack(kVest, 1, 100, 0)}, {4, CItemStack(kScope, 1, 100, 0)}},
           {{Inventory::SLOT_WEAPON, CItemStack(kRifle, 1, 100, 0)}});
    Open(merc);

    const Logic::Kv::SItemDefinition* vest = Logic::Kv::FindItemDefinition(merc.GetInventory().GetItemTable(), kVest);
    ASSERT_NE(vest, nullptr);
    // The expected slot is asked from the inventory's own rule and not written as a number; the
    // assert then makes sure it is one of the slots before the ammunition.
    const int32_t vestSlot = Inventory::GetEquipSlotForItem(*vest);
    ASSERT_LT(vestSlot, Inventory::SLOT_AMMUNITION);
    RightClick(SlotRect(10, 3));
    EXPECT_EQ(merc.GetInventory().GetEquipment(vestSlot).id, kVest);
    EXPECT_TRUE(sheet->HasChangeFlag(name, CPlayerCharacter::kChangedOutfit));
    EXPECT_FALSE(sheet->HasChangeFlag(name, CPlayerCharacter::kChangedWeapon | CPlayerCharacter::kChangedAttachment));

    // The scope sets its own bit and leaves the vest's standing. Attaching it does not count as a
    // change of weapon.
    RightClick(SlotRect(10, 4));
    EXPECT_EQ(merc.GetInventory().GetEquipment(Inventory::SLOT_ATTACHMENT).id, kScope);
    EXPECT_TRUE(sheet->HasChangeFlag(name, CPlayerCharacter::kChangedAttachment));
    EXPECT_TRUE(sheet->HasChangeFlag(name, CPlayerCharacter::kChangedOutfit));
    EXPECT_FALSE(sheet->HasChangeFlag(name, CPlayerCharacter::kChangedWeapon));

    // Goes to the next mercenary and back with the sheet's own buttons. This changes the shown
    // character but, unlike a call of ShowCharacter from outside, keeps the flags.
    ClickElement(*sheet, CPlayerCharacter::kNextMerc);
    ASSERT_NE(sheet->GetCharacter(), &merc);
    ClickElement(*sheet, CPlayerCharacter::kPrevMerc);
    ASSERT_EQ(sheet->GetCharacter(), &merc);
    EXPECT_TRUE(sheet->HasChangeFlag(name, CPlayerCharacter::kChangedOutfit));
    EXPECT_TRUE(sheet->HasChangeFlag(name, CPlayerCharacter::kChangedAttachment));

    // The same mercenary is passed again, so the clearing depends on the call and not on a change
    // of character.
    sheet->ShowCharacter(&merc, CMatVector3(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(sheet->HasChangeFlag(name, 1 | 2 | 4 | 8));
}

TEST_F(PlayerCharacterTest, TwentyMembersFillSeventeenRowsAndScrollToOffsetFour)
{
    // Squads of six from generic characters on top of the start kit.
    std::vector<CWorldCharacter*> added;
    // Hires until the troop has 20 entries, whatever number the start kit brought. The count over
    // the squads below confirms that the recruits also became squad members.
    while (Troops().GetEntries().size() < 20) {
        CWorldCharacter* recruit = World().CreateGenericCharacter("Gunman");
        ASSERT_NE(recruit, nullptr);
        int32_t squad = -1;
        ASSERT_TRUE(World().HireCharacter(*recruit, squad));
        added.push_back(recruit);
    }
    uint32_t members = 0;
    for (const auto& squad : Troops().GetPlayerSquads())
        members += uint32_t(squad->GetMemberCount());
    ASSERT_EQ(members, 20u);
    // The third listed member is dead.
    std::vector<Logic::Kv::CWorldObjectPlayer*> order;
    // Squad by squad, member by member: the same order the sheet lists them in, so order[i] can be
    // compared with row i.
    for (const auto& squad : Troops().GetPlayerSquads())
        for (Logic::Kv::CWorldObjectPlayer* member : squad->GetMembers())
            order.push_back(member);
    // Only the flag is set, so the dead mercenary stays in the squad and keeps the row, which is
    // shown disabled.
    CWorldCharacter& dead = *order[2]->GetCharacter();
    dead.SetFlags(dead.GetFlags() | CWorldCharacter::FLAG_DEAD);

    Open(*order[0]->GetCharacter());
    uint32_t shown = 0;
    // Asks every row the sheet owns, so a row visible past the seventeenth would be counted as
    // well.
    for (uint32_t i = 0; i < CPlayerCharacter::kListSize; ++i)
        shown += sheet->GetMercItem(i)->IsVisible() ? 1 : 0;
    EXPECT_EQ(shown, 17u);
    EXPECT_EQ(sheet->GetListCount(), 20u);
    EXPECT_TRUE(sheet->GetMercItem(2)->HasFlag(WF_DISABLED));
    EXPECT_FALSE(sheet->GetMercItem(1)->HasFlag(WF_DISABLED));
    EXPECT_EQ(sheet->GetMercItem(2)->name, dead.GetName());

    // Scrolls until the button disables itself; the limit of eight clicks ends the loop if it
    // never does. The last offset is 4, one more than 20 members less 17 rows.
    for (int i = 0; i < 8 && !sheet->elements.Element(CPlayerCharacter::kScrollDown)->HasFlag(WF_DISABLED); ++i)
        ClickElement(*sheet, CPlayerCharacter::kScrollDown);
    EXPECT_EQ(sheet->GetListOffset(), 4u);
    EXPECT_FALSE(sheet->elements.Element(CPlayerCharacter::kScrollUp)->HasFlag(WF_DISABLED));

    // Forward from the last living member wraps to the first; the dead one
    // is stepped over backwards.
    Open(*order.back()->GetCharacter());
    // From index 19 the step wraps round to index 0.
    ClickElement(*sheet, CPlayerCharacter::kNextMerc);
    EXPECT_EQ(sheet->GetCharacter(), order[0]->GetCharacter());
    Open(*order[3]->GetCharacter());
    // Index 2 is the dead one, so stepping back from 3 lands on 1.
    ClickElement(*sheet, CPlayerCharacter::kPrevMerc);
    EXPECT_EQ(sheet->GetCharacter(), order[1]->GetCharacter());

    // A row's button shows its mercenary.
    Click(sheet->GetMercItem(5)->button->rect);
    EXPECT_EQ(sheet->GetCharacter(), order[5]->GetCharacter());
}

TEST_F(PlayerCharacterTest, AttributeTrainingStopsWhenTheWoundedSumReachesAHundred)
{
    CWorldCharacter& merc = First();
    constexpr int32_t kDexterity = CWorldCharacter::ATTRIBUTE_DEXTERITY;
    merc.SetAttribute(kDexterity, 17);
    // The order matters: the wound is 30 % of the value at this moment, 5.1 cut to 5. Raising the
    // attribute to 70 afterwards leaves the wound at 5.
    merc.Wound(kDexterity);  // 30 % of 17
    merc.SetAttribute(kDexterity, 70);
    ASSERT_EQ(merc.GetWound(kDexterity), 5);
    auto& experience = merc.GetExperience();
    // Clears whatever the new game left pending, so finishing changes only what this test raises.
    for (int32_t i = 0; i < 5; ++i) {
        experience.SetPendingAttribute(i, 0);
        experience.SetPendingSkill(i, 0);
    }
    // Value less wound plus pending is 70 - 5 + 34 = 99, so exactly one more point fits below the
    // limit of 100. Three points are given so that the limit, and not a lack of points, stops the
    // training.
    experience.SetPendingAttribute(kDexterity, 34);
    experience.SetUnspentPoints(3);
    Open(merc);
    CPlayerCharacterStats& stats = *sheet->GetStatsPage();
    CUIWindowElement* plus = stats.elements.Element(CPlayerCharacterStats::kFirstAttributeUp + kDexterity);
    ASSERT_NE(plus, nullptr);

    Click(plus->rect);
    Frame();  // the page shows the new values in the next update
    EXPECT_EQ(experience.GetPendingAttribute(kDexterity), 35);
    EXPECT_EQ(experience.GetUnspentPoints(), 2);
    EXPECT_TRUE(plus->HasFlag(WF_DISABLED));
    EXPECT_EQ(Narrow(stats.elements.Element(CPlayerCharacterStats::kFirstAttributePending + kDexterity)->text), "+35");
    EXPECT_EQ(Narrow(stats.elements.Element(CPlayerCharacterStats::kFirstAttributeWound + kDexterity)->text), "-5");
    // Two points are left, yet the click does nothing: the sum now stands at 70 - 5 + 35 = 100.
    Click(plus->rect);
    EXPECT_EQ(experience.GetPendingAttribute(kDexterity), 35);
    EXPECT_EQ(experience.GetUnspentPoints(), 2);

    // A skill is raised by the page itself and lowered again for the point.
    constexpr int32_t kStealth = CWorldCharacter::SKILL_SNEAK;
    merc.SetSkill(kStealth, 98);
    // The page takes over the new skill value in its update, so a frame has to pass before the
    // clicks.
    Frame();
    CUIWindowElement* skillPlus = stats.elements.Element(CPlayerCharacterStats::kFirstSkillUp + kStealth);
    Click(skillPlus->rect);
    Click(skillPlus->rect);
    // The third click finds both limits reached: 98 + 2 is 100, and the last of the two points is
    // spent.
    Click(skillPlus->rect);
    EXPECT_EQ(experience.GetPendingSkill(kStealth), 2);
    EXPECT_EQ(experience.GetUnspentPoints(), 0);
    // Lowering takes back a pending point and returns it to the unspent ones, so 2 and 0 become 1
    // and 1.
    Click(stats.elements.Element(CPlayerCharacterStats::kFirstSkillDown + kStealth)->rect);
    EXPECT_EQ(experience.GetPendingSkill(kStealth), 1);
    EXPECT_EQ(experience.GetUnspentPoints(), 1);

    // Finishing adds every pending value and clears it.
    const int32_t strength = merc.GetAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH);
    CUIWindowElement* finish = stats.elements.Element(CPlayerCharacterStats::kTrainFinish);
    ASSERT_TRUE(finish->IsVisible());
    Click(finish->rect);
    // Finishing adds the pending value to the unwounded attribute, 70 + 35, so the stored number
    // may pass 100 although the wounded sum did not.
    EXPECT_EQ(merc.GetAttribute(kDexterity), 105);
    EXPECT_EQ(merc.GetSkill(kStealth), 99);
    // Strength had nothing pending and serves as the check that untrained values stay as they
    // were.
    EXPECT_EQ(merc.GetAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH), strength);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(experience.GetPendingAttribute(i), 0);
        EXPECT_EQ(experience.GetPendingSkill(i), 0);
    }
    // The button's visibility follows in the next update, once nothing is pending any more.
    Frame();
    EXPECT_FALSE(finish->IsVisible());
}

TEST_F(PlayerCharacterTest, StatisticsRatiosShowZeroForAZeroDivisor)
{
    struct SCase {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> counters;
        const char* shots;     // element 6
        const char* hits;      // element 7
        const char* kills;     // element 9
        const char* firstPair; // element 15
    };
    // Each case gives only the counters that are not zero. In the last one the shots are counter 8
    // over counter 7, 3 of 4 or 75 %; in the second, counter 7 is zero and the same 3 shows 0 %.
    // The pair there is counter 20 and its sum with counter 21: 4 and 4 + 6 = 10.
    const SCase cases[] = {
        {"all zero", {}, "0 %", "0 %", "0.00", "0 (0)"},
        {"c[7] zero, the others not", {{8, 3}, {0, 1}, {10, 2}, {12, 5}, {20, 4}, {21, 6}}, "0 %", "50 %", "5.00",
         "4 (10)"},
        {"every divisor set", {{7, 4}, {8, 3}, {0, 1}, {10, 1}, {12, 3}, {6, 1}, {30, 2}, {28, 1}, {1, 1}},
         "75 %", "25 %", "0.30", "0 (0)"},
    };
    CWorldCharacter& merc = First();
    for (const SCase& c : cases) {
        auto& statistics = merc.GetStatistics();
        // All cases use the same mercenary, so the counters of the one before must be wiped first.
        for (int32_t i = 0; i < 42; ++i)
            statistics.SetCounter(i, 0);
        for (const auto& [index, value] : c.counters)
            statistics.SetCounter(index, value);
        Open(merc);
        CPlayerCharacterStatistics& page = *sheet->GetStatisticsPage();
        // Element counts from zero while the notes in SCase count from one, so element 6 there is
        // text(5) here.
        auto text = [&](uint32_t k) { return Narrow(page.elements.Element(k)->text); };
        EXPECT_EQ(text(5), c.shots) << c.what;
        EXPECT_EQ(text(6), c.hits) << c.what;
        EXPECT_EQ(text(8), c.kills) << c.what;
        EXPECT_EQ(text(14), c.firstPair) << c.what;
    }
}

TEST_F(PlayerCharacterTest, RightClicksUnequipUseOrIgnoreTheSlot)
{
    CWorldCharacter& merc = First();
    Outfit(merc, {{5, CItemStack(kRation, 3, 100, 0)}, {6, CItemStack(kRounds, 20, 100, 0)}},
           {{Inventory::SLOT_CAP, CItemStack(kHelmet, 1, 100, 0)},
            {Inventory::SLOT_WEAPON, CItemStack(kRifle, 1, 100, 0)},
            {Inventory::SLOT_AMMUNITION, CItemStack(kRounds, 10, 100, 0)}});
    merc.SetAttribute(CWorldCharacter::ATTRIBUTE_AGILITY, 60);
    // Stamina starts at 40, so the ration's Efficiency of 15 gives the 55 expected after eating.
    merc.SetPoints(CWorldCharacter::POINTS_STAMINA, 40.0f);
    const Logic::Kv::SItemDefinition* ration =
        Logic::Kv::FindItemDefinition(merc.GetInventory().GetItemTable(), kRation);
    ASSERT_NE(ration, nullptr);
    // The kind comes from the loaded definition, so a mistake in the appended ration block stops
    // the test here and not at a confusing later check.
    ASSERT_EQ(ration->kind, Logic::Kv::ITEM_KIND_CONSUMABLE);
    Open(merc);
    const Inventory& inventory = merc.GetInventory();
    // The usage hints: worn items go to the backpack, food is eaten,
    // rounds in the backpack have no right-click use.
    EXPECT_NE(Narrow(Slot(Inventory::SLOT_CAP)->toolTip).find("right click: to the backpack"), std::string::npos);
    EXPECT_NE(Narrow(Slot(10, 5)->toolTip).find("right click: eat"), std::string::npos);
    // The tooltip must not promise a use that the right click on loose rounds, tried further down,
    // does not have.
    EXPECT_EQ(Narrow(Slot(10, 6)->toolTip).find("right click"), std::string::npos);

    RightClick(SlotRect(Inventory::SLOT_CAP));
    EXPECT_TRUE(inventory.GetEquipment(Inventory::SLOT_CAP).IsEmpty());
    // Looks for the cap by its id, as the target place is the inventory's choice; the only demand
    // is that places 0 to 2 are left out.
    int32_t hatPlace = -1;
    for (int32_t place = 0; place < Inventory::BACKPACK_COUNT; ++place)
        if (inventory.GetBackpack(place).id == kHelmet)
            hatPlace = place;
    EXPECT_GE(hatPlace, 3);

    // Cleared after the cap was taken off, so the sounds checked next belong to eating alone.
    desktop->sounds.clear();
    RightClick(SlotRect(10, 5));
    EXPECT_FLOAT_EQ(merc.GetPoints(CWorldCharacter::POINTS_STAMINA), 55.0f);
    // One ration of the three is eaten, not the whole stack.
    EXPECT_EQ(inventory.GetBackpack(5).count, 2);
    EXPECT_NE(std::find(desktop->sounds.begin(), desktop->sounds.end(), 72), desktop->sounds.end());
    EXPECT_EQ(std::find(desktop->sounds.begin(), desktop->sounds.end(), 73), desktop->sounds.end());

    // A copy, not a second reference: inventory refers to the live object and would always equal
    // itself.
    const Inventory before = inventory;
    RightClick(SlotRect(10, 6));
    RightClick(SlotRect(Inventory::SLOT_AMMUNITION));
    for (int32_t place = 0; place < Inventory::BACKPACK_COUNT; ++place)
        EXPECT_EQ(inventory.GetBackpack(place), before.GetBackpack(place)) << place;
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION), before.GetEquipment(Inventory::SLOT_AMMUNITION));
}

TEST_F(PlayerCharacterTest, ShiftPressOpensTheCountWindowAndEscapeClosesOnlyIt)
{
    CWorldCharacter& merc = First();
    Outfit(merc, {{5, CItemStack(kRation, 1, 100, 0)}, {6, CItemStack(kRounds, 7, 100, 0)}});
    Open(merc);
    Client::Interface::CItemCountWindow& count = *sheet->GetCountWindow();
    // Shift stays down over both clicks. The single ration shows that a stack of one has nothing
    // to split: no window opens and the sheet stays usable.
    input->keyDown[CDesktop::kLeftShiftKey] = true;
    Click(SlotRect(10, 5));
    EXPECT_FALSE(count.IsVisible());
    EXPECT_FALSE(sheet->HasFlag(WF_DISABLED));
    Click(SlotRect(10, 6));
    input->keyDown[CDesktop::kLeftShiftKey] = false;
    ASSERT_TRUE(count.IsVisible());
    // The window proposes half the stack, rounded down: 7 / 2 = 3.
    EXPECT_EQ(count.count, 3);
    // The sheet is disabled while the window is open, so its slots cannot be changed under the
    // pending count.
    EXPECT_TRUE(sheet->HasFlag(WF_DISABLED));
    // Nothing has left the stack yet; the rounds move only when the count is confirmed.
    EXPECT_EQ(merc.GetInventory().GetBackpack(6).count, 7);

    // +10, +10, -10 on the window's buttons.
    const uint32_t steps[] = {Client::Interface::CItemCountWindow::kInc, Client::Interface::CItemCountWindow::kInc,
                              Client::Interface::CItemCountWindow::kDec};
    // Steps of ten are held between 0 and the stack's size: 3 + 10 gives 7, 7 + 10 stays 7, and 7
    // - 10 gives 0.
    const int32_t shown[] = {7, 7, 0};
    for (size_t i = 0; i < std::size(steps); ++i) {
        Click(count.elements.Element(steps[i])->rect);
        Frame();
        EXPECT_EQ(count.count, shown[i]) << i;
    }

    // The back key has to be armed for the Escape press to be taken. The key is then down for one
    // frame and up for the next, so it counts as one press.
    desktop->Controls().backKeyArmed = 1;
    input->keyDown[CDesktop::kEscapeKey] = true;
    Frame();
    input->keyDown[CDesktop::kEscapeKey] = false;
    Frame();
    EXPECT_FALSE(count.IsVisible());
    EXPECT_FALSE(sheet->HasFlag(WF_DISABLED));
    // One Escape closes one layer: the count window goes, the sheet beneath it stays open and is
    // enabled again.
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kCharacter);
    EXPECT_EQ(merc.GetInventory().GetBackpack(6).count, 7);

    // Confirmed, the count goes to the first free place from 3.
    input->keyDown[CDesktop::kLeftShiftKey] = true;
    Click(SlotRect(10, 6));
    input->keyDown[CDesktop::kLeftShiftKey] = false;
    ASSERT_TRUE(count.IsVisible());
    // The window was opened anew, so it proposes 3 again and not the 0 left before Escape.
    // Confirming that splits 7 into 4 and 3.
    input->keyDown[kEnterKey] = true;
    Frame();
    input->keyDown[kEnterKey] = false;
    Frame();
    EXPECT_EQ(merc.GetInventory().GetBackpack(6).count, 4);
    EXPECT_EQ(merc.GetInventory().GetBackpack(3), CItemStack(kRounds, 3, 100, 0));
    EXPECT_FALSE(count.IsVisible());
}

TEST_F(PlayerCharacterTest, TheAmmunitionSlotIsNotDraggedAndItAndTheOtherSlotRefuseDrops)
{
    CWorldCharacter& merc = First();
    Outfit(merc, {{4, CItemStack(kVest, 1, 100, 0)}, {6, CItemStack(kRounds, 20, 100, 0)}},
           {{Inventory::SLOT_WEAPON, CItemStack(kRifle, 1, 100, 0)},
            {Inventory::SLOT_AMMUNITION, CItemStack(kRounds, 10, 100, 0)}});
    Open(merc);
    const SUIRect ammunition = SlotRect(Inventory::SLOT_AMMUNITION);
    // The middle of the slot, for a press done by hand: Drag would release the button before the
    // drag source could be read.
    const int32_t x = (ammunition.left + ammunition.right) / 2, y = (ammunition.top + ammunition.bottom) / 2;
    input->Pointer(x, y);
    Frame();
    // The check comes while the button is still down, since a drag source would be set only during
    // the gesture.
    input->Pointer(x, y, true);
    Frame();
    EXPECT_EQ(desktop->Controls().dragSource, nullptr) << "a press on the ammunition slot starts no drag";
    // Releases the button so that the next drag begins with a fresh press.
    input->Pointer(x, y);
    Frame();

    // Both stacks hold the same rounds, so even a merge that would fit by item is refused: 10 and
    // 20 stay apart.
    Drag(SlotRect(10, 6), ammunition);
    EXPECT_EQ(merc.GetInventory().GetEquipment(Inventory::SLOT_AMMUNITION), CItemStack(kRounds, 10, 100, 0));
    EXPECT_EQ(merc.GetInventory().GetBackpack(6), CItemStack(kRounds, 20, 100, 0));

    // "CD_INV_Other" only gives.
    Drag(SlotRect(10, 4), SlotRect(11));
    EXPECT_EQ(merc.GetInventory().GetBackpack(4), CItemStack(kVest, 1, 100, 0));

    // The same gesture onto a free place moves the vest.
    Drag(SlotRect(10, 4), SlotRect(10, 9));
    // Without this move that works, the refusals above could simply mean that the drag gesture
    // never reached a slot.
    EXPECT_EQ(merc.GetInventory().GetBackpack(9), CItemStack(kVest, 1, 100, 0));
}

TEST_F(PlayerCharacterTest, DropOutsideALevelIsRefusedAndNothingIsLost)
{
    CWorldCharacter& merc = First();
    Outfit(merc, {{4, CItemStack(kVest, 1, 100, 0)}});
    Open(merc);
    CUIWindowButtonElement* drop = sheet->GetDropButton();
    ASSERT_NE(drop, nullptr);
    // The same drag onto another place moves the vest: the gesture works.
    Drag(SlotRect(10, 4), SlotRect(10, 7));
    ASSERT_EQ(merc.GetInventory().GetBackpack(7).id, kVest);
    // Sounds from the successful move are dropped, so the list shows only what the refused drop
    // plays.
    desktop->sounds.clear();
    Drag(SlotRect(10, 7), drop->rect);
    // The vest is still in the place the drag started from, and the target's list is empty too, so
    // it is neither lost nor held twice.
    EXPECT_EQ(merc.GetInventory().GetBackpack(7).id, kVest);
    EXPECT_EQ(std::find(desktop->sounds.begin(), desktop->sounds.end(), 56), desktop->sounds.end());
    EXPECT_EQ(std::find(desktop->sounds.begin(), desktop->sounds.end(), 57), desktop->sounds.end());
    EXPECT_TRUE(sheet->GetDropTarget()->dropped.empty());
}

// The sheet over the rules' yard level, whose combat runs: the drop button
// takes stacks, and the sheet's Apply lays them at the stored position.
class PlayerCharacterCombatTest : public dtest::YardDesktopTest {
protected:
    void SetUp() override
    {
        YardDesktopTest::SetUp();
        // A fatal assert in the base set-up leaves only that function, so it is checked here
        // before the level and desktop are used.
        ASSERT_FALSE(HasFatalFailure());
        Client::Interface::SDesktopCreators creators = Creators({}, {});
        creators.overlays[CDesktop::kCharacter] = GameWindowCreators().overlays[CDesktop::kCharacter];
        MakeDesktop(creators);
        sheet = dynamic_cast<CPlayerCharacter*>(desktop->GetOverlay(CDesktop::kCharacter));
        ASSERT_NE(sheet, nullptr);
    }
    // The piles of dropped items in the combat.
    std::vector<const Logic::Kv::CCombatItemContainer*> Piles()
    {
        // Collects borrowed pointers from the combat's item map. The cast passes over items of
        // other types and IsPile the containers that are not dropped piles, so the result counts
        // dropped stacks only. The pointers hold only as long as the combat keeps the items.
        std::vector<const Logic::Kv::CCombatItemContainer*> piles;
        for (const auto& [id, item] : rules->GetLevelInstance()->GetCombat().GetItems())
            if (auto* pile = dynamic_cast<const Logic::Kv::CCombatItemContainer*>(item);
                pile != nullptr && pile->IsPile())
                piles.push_back(pile);
        return piles;
    }

    CPlayerCharacter* sheet = nullptr;
};

TEST_F(PlayerCharacterCombatTest, DropInsideACombatLaysTheStackAtTheStoredPosition)
{
    Logic::Kv::CCombat& combat = rules->GetLevelInstance()->GetCombat();
    CWorldCharacter& merc =
        *rules->GetWorld()->GetTroopManager().GetPlayerSquads().front()->GetMembers().front()->GetCharacter();
    // The combat has its own player object for the mercenary, found by name; its position tells
    // where the mercenary really stands.
    Logic::Kv::CPlayer* player = combat.FindPlayerByName(merc.GetName());
    ASSERT_NE(player, nullptr);
    // Beside the mercenary, so a position taken from the mercenary or the
    // origin instead of the stored one shows.
    const CMatVector3& stands = player->GetPosition();
    // The offset of 1.5 and -2 puts the point 2.5 away from the mercenary, five times the
    // tolerance of 0.5 used at the end, so the two places cannot be confused.
    const CMatVector3 at(stands.x + 1.5f, stands.y, stands.z - 2.0f);
    // With no pile at the start, the one found later must come from this drop.
    ASSERT_TRUE(Piles().empty());

    constexpr int16_t kAmmo = 911;
    Inventory& inventory = merc.GetInventory();
    // The backpack is emptied first, so just two stacks of the same item are left, in places 5 and
    // 8.
    for (int32_t place = 0; place < Inventory::BACKPACK_COUNT; ++place)
        *inventory.GetSlot(Inventory::SLOT_BACKPACK, place) = CItemStack();
    *inventory.GetSlot(Inventory::SLOT_BACKPACK, 5) = CItemStack(kAmmo, 7, 100, 0);
    *inventory.GetSlot(Inventory::SLOT_BACKPACK, 8) = CItemStack(kAmmo, 3, 100, 0);
    // The stacks were written straight through slot pointers, so the total weight is brought up to
    // date by hand.
    inventory.UpdateTotalWeight();
    // The position given here is what the sheet stores and must use for the drop; it is not looked
    // up again from the player.
    sheet->ShowCharacter(&merc, at);
    desktop->OpenOverlay(CDesktop::kCharacter);
    SettleOverlay();
    ASSERT_TRUE(sheet->IsVisible());
    CUIWindowButtonElement* drop = sheet->GetDropButton();
    ASSERT_NE(drop, nullptr);

    desktop->sounds.clear();
    Drag(SheetSlotRect(*sheet, 10, 5), drop->rect);
    EXPECT_TRUE(inventory.GetBackpack(5).IsEmpty());
    // The other stack of the same item is untouched, so the drop goes by backpack place and not by
    // item id.
    EXPECT_EQ(inventory.GetBackpack(8), CItemStack(kAmmo, 3, 100, 0));
    // The target has already handed its stack on to the combat; an entry left here could be laid
    // down a second time.
    EXPECT_TRUE(sheet->GetDropTarget()->dropped.empty());
    // Either of the two sounds will do; in the refused drop outside a level neither may be heard.
    EXPECT_NE(std::find_if(desktop->sounds.begin(), desktop->sounds.end(),
                           [](int32_t sound) { return sound == 56 || sound == 57; }),
              desktop->sounds.end());

    // One new pile, where the sheet was told the mercenary stands, holding
    // just the dropped stack.
    const std::vector<const Logic::Kv::CCombatItemContainer*> piles = Piles();
    ASSERT_EQ(piles.size(), 1u);
    const CMatVector3 laid = piles.front()->GetPosition();
    // Compares only x and z, so the height at which the pile is laid is left open.
    EXPECT_LT(std::hypot(laid.x - at.x, laid.z - at.z), 0.5f);
    EXPECT_EQ(piles.front()->GetState(), Logic::Kv::CCombatItemContainer::STATE_HOLDING);
    const Logic::Kv::CContainer::SlotMap& held = piles.front()->GetContainer().GetSlots();
    // The pile has one slot with all seven rounds, id and condition unchanged, so the stack was
    // moved whole and not split or mixed.
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.begin()->second, CItemStack(kAmmo, 7, 100, 0));
}

}  // namespace
