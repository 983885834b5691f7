// Item slots with drag and drop, the remove target, the item count window
// and two inventory panels in a module of the game desktop, driven frame by frame through the
// desktop's update with scripted input: presses, drags and releases of the
// pointer, Shift keys and clicks on the count window's buttons. The items
// are the demo set's (its item files, icons and templates) on its world.
#include "tests/interface/StatusWindowsTestSupport.h"

#include "game/ItemDescriptionSets.h"
#include "interface/InventoryPanel.h"
#include "interface/InventorySlots.h"
#include "interface/ItemCountWindow.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/Container.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldFinances.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "tests/ui/UIFontTestSupport.h"
#include "tools/demodata/DemoDataWorldContent.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"

#include <algorithm>
#include <memory>

using namespace Client::Interface;
using namespace dtest;
using Logic::Kv::CContainer;
using Logic::Kv::CItemStack;
using Logic::Kv::CWorldCharacterInventory;

namespace {

// The demo set's items.
// The helmet is our own: the demo set has no cap.
constexpr int16_t kHelmet = 2050;
// The text is appended to the demo set's clothing file and parsed with it, so its number must
// equal kHelmet. The leading line break keeps it apart from whatever the file ends with.
const char* const kHelmetBlock = "\nClothing(2050, Cap 1)\n{\n    Armor 15\n    Weight 1200\n    Price 150\n}\n";
// The tests rest on traits of these items, not just on their numbers: the hat has no worn part,
// the medikit holds five charges, and the two kinds of rounds have different ids and so never
// merge.
constexpr int16_t kRifle = 1123, kHat = 11, kVest = 10, kRifleRounds = 911, kBoxRounds = 900, kGoldCoin = 40,
                  kMedikit = 128, kKeepsake = 1161;

// These serve both as the kind passed to GetSlot and as the index of the slot's container in the
// bench.
constexpr uint32_t kPrimaryKind = 0, kHeadKind = 2, kVestKind = 5;

// Where each slot lies; backpack place n at the n-th cell of a row.
SUIRect EquipmentRect(int32_t kind)
{
    // Slots are 60 wide with a gap between them and each group has its own row, so a pointer at a
    // centre touches one slot. Kind 10 stands for the extra slot, at 820 to 880.
    const int16_t left = int16_t(20 + 80 * kind);
    return {left, 100, int16_t(left + 60), 160};
}
SUIRect BackpackRect(int32_t place)
{
    const int16_t left = int16_t(20 + 64 * place);
    return {left, 200, int16_t(left + 60), 260};
}
SUIRect ContainerRect(int32_t index)
{
    const int16_t left = int16_t(20 + 64 * index);
    return {left, 300, int16_t(left + 60), 360};
}
const SUIRect kRemoveRect{400, 300, 460, 360};
const SUIRect kCountRect{600, 400, 900, 550};

// A module with a character's slots (the ten equipment slots, the extra
// slot and the 18 backpack places), two container slots, the remove target
// and the count window. Every command that reaches it is recorded.
class CInventoryBench : public CModule {
public:
    // The order of the Add calls is what the accessors below count on: containers 0 to 9 are
    // equipment, 10 the extra slot, 11 to 28 the backpack and 29 to 30 the container slots. A slot
    // added in between would shift all that follow.
    CInventoryBench(CDesktop& desktop, const SUIRect& rect, Logic::Kv::CSystem* rules,
                    const Logic::Kv::CItemDefinitionTable& table)
        : CModule(rect, 0),
          inventory(table),
          container(CContainer::KIND_EXCHANGE, table),
          access(&desktop, kOwnerPlayer, true, nullptr, &inventory, rules),
          containerAccess(&desktop, kOwnerContainer, true, nullptr, &container, 0)
    {
        CUIFontOutput* font = desktop.GetFontOutput("PQUICK_Itembutton_Small");
        for (int32_t kind = 0; kind < 10; ++kind)
            Add(desktop, font, access, kind, 0, EquipmentRect(kind));
        // The extra slot shows the stack at backpack place 11, so a test fills it through Pack(11)
        // and then drags from here.
        Add(desktop, font, access, kSlotKindOther, 11, EquipmentRect(10));
        for (int32_t place = 0; place < CWorldCharacterInventory::BACKPACK_COUNT; ++place)
            Add(desktop, font, access, kSlotKindBackpack, place, BackpackRect(place));
        for (int32_t index = 0; index < 2; ++index)
            Add(desktop, font, containerAccess, kSlotKindBackpack, index, ContainerRect(index));
        auto* removeButton = new CPlayerInventorySlotRemove(font, &desktop, kRemoveRect, kCommandRemove);
        // The bench owns this object and the button keeps a plain pointer to it, so it has to stay
        // alive as long as the button can be dropped on.
        remove = std::make_unique<CPlayerInventoryDragDropContainerRemove>(this, kCommandRemove, &desktop);
        removeButton->dragContainer = remove.get();
        removeButton->flags |= WF_DROP_TARGET;
        AddChild(removeButton);
        countWindow = new CItemCountWindow(&desktop, kCountRect);
        AddChild(countWindow);
        // Hidden until a test calls Show with a stack that is not empty.
        CUIWindow::SetVisible(countWindow, false);
    }

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override
    {
        commands.push_back({secondary, command, parameter});
        return true;
    }

    void RefreshAll()
    {
        // Tests write stacks straight into the inventory, which the slots do not notice. Until
        // this runs, shownStack still holds what the slot showed before.
        for (auto& container : containers)
            container->Refresh();
    }
    // The container of a slot: equipment kind, 11, backpack place or container index.
    CPlayerInventoryDragDropContainer& Equipment(int32_t kind) { return *containers[size_t(kind)]; }
    CPlayerInventoryDragDropContainer& Other() { return *containers[10]; }
    CPlayerInventoryDragDropContainer& Backpack(int32_t place) { return *containers[size_t(11 + place)]; }
    // 29 is the ten equipment slots, the extra slot and the 18 backpack places.
    CPlayerInventoryDragDropContainer& Box(int32_t index) { return *containers[size_t(29 + index)]; }
    size_t Count(uint32_t command) const
    {
        return size_t(std::count_if(commands.begin(), commands.end(),
                                    [&](const uitest::SCommand& c) { return c.command == command; }));
    }

    // Declared before the two access objects, which are given the addresses of this and of the
    // container; members are initialised in the order of their declaration. Tests may assign a new
    // inventory here, since that keeps the address.
    CWorldCharacterInventory inventory;
    CContainer container;
    CPlayerItemAccessInventory access;
    CPlayerItemAccessContainer containerAccess;
    std::vector<std::unique_ptr<CPlayerInventoryDragDropContainer>> containers;
    std::unique_ptr<CPlayerInventoryDragDropContainerRemove> remove;
    CItemCountWindow* countWindow = nullptr;
    std::vector<uitest::SCommand> commands;

private:
    void Add(CDesktop& desktop, CUIFontOutput* font, CPlayerItemAccess& to, int32_t kind, int32_t index,
             const SUIRect& at)
    {
        auto* slot = new CPlayerInventorySlot(font, &desktop, kind, at, kCommandSlot, nullptr);
        slot->slotIndex = index;
        // Taken before the push below, so it equals the container's own index. Backpack place 4
        // gets 11 + 4 = 15, the number its commands carry.
        slot->parameter = uint32_t(containers.size());
        AddChild(slot);
        containers.push_back(
            std::make_unique<CPlayerInventoryDragDropContainer>(&desktop, &to, slot, this, kCommandDragDone));
        containers.back()->BindToSlot();
    }
};

// Runs the whole path of a gesture: Drag and Press script the pointer, Frame lets the desktop
// update, the slots' drag containers ask their access objects, and these change the bench's
// inventory or container. Tests then compare the stacks, the commands the bench recorded and the
// sounds played. A test that fills stacks itself must call RefreshAll before the gesture.
class InventorySlotsTest : public StatusWindowsTest {
protected:
    void SetUp() override
    {
        StatusWindowsTest::SetUp();
        LoadItems();
        game->StartNewGame(0);
        ASSERT_NE(rules->GetWorld(), nullptr);
        SDesktopCreators creators;
        // The desktop calls this while it builds its windows, so bench is set once MakeDesktop
        // returns. It is a plain pointer to a module the desktop holds and is good only for that
        // desktop's life.
        creators.modules[CDesktop::kGameStart] = [this](CDesktop& d, const SUIRect& rect, Game::Kv::CSystem*) {
            bench = new CInventoryBench(d, rect, rules, Table());
            return bench;
        };
        MakeDesktop(creators);
        ASSERT_NE(bench, nullptr);
        desktop->SwitchModule(CDesktop::kGameStart, true);
        Away();
        // Switching modules and moving the pointer may have played sounds; clearing them lets the
        // tests count from zero.
        desktop->sounds.clear();
    }
    void TearDown() override
    {
        bench = nullptr;
        StatusWindowsTest::TearDown();
    }

    // The demo set's item files (with their icon lines), read by the game's
    // item readers into the rules' table.
    void LoadItems()
    {
        std::vector<SToolTextFile> files = Tools::Demo::DemoItemFiles();
        // One file of the set gets the extra block, so the helmet passes through the same reader
        // as the demo items and ends up in the same table.
        for (SToolTextFile& file : files)
            if (file.path == "configs/clothings.txt")
                file.text += kHelmetBlock;
        ASSERT_TRUE(ToolWriteTextFiles(items.Path().string() + "/", files));
        sets = Game::Kv::LoadItemDescriptions(items.Path().string() + "/", rules->GetCharacterDatabase());
    }
    const Logic::Kv::CItemDefinitionTable& Table() { return World().GetCharacterDatabase().GetItemTable(); }
    // The reference leads into the live inventory, so an assignment changes it at once but updates
    // neither the slots nor the total weight.
    CItemStack& Pack(int32_t place) { return *bench->inventory.GetSlot(kSlotKindBackpack, place); }
    CItemStack& Worn(int32_t kind) { return *bench->inventory.GetSlot(kind, 0); }
    CItemStack Stack(int16_t id, int16_t count, int16_t condition = 100) { return CItemStack(id, count, condition, 0); }

    void Away()
    {
        // This point lies below all the slots, so nothing is hovered when the next gesture begins.
        input->Pointer(640, 1000, false);
        Frame();
    }
    static void Centre(const SUIRect& at, int32_t& x, int32_t& y)
    {
        // For backpack place 3, which spans 212 to 272 and 200 to 260, this gives 242 and 230.
        x = (at.left + at.right) / 2;
        y = (at.top + at.bottom) / 2;
    }
    // Rests on the source, presses, jumps onto the target with the button
    // held and lets go there. Unlike the desktop test's gesture in steps it
    // passes over no slot between, which the callbacks would be asked about.
    void Drag(const SUIRect& from, const SUIRect& to)
    {
        int32_t x = 0, y = 0;
        Centre(from, x, y);
        input->Pointer(x, y, false);
        Frame();
        input->Pointer(x, y, true);
        Frame();
        Centre(to, x, y);
        // The button stays down over the target for two frames before it is let go, so the target
        // has been hovered, and has answered whether it accepts, by the time of the release.
        input->Pointer(x, y, true);
        Frame();
        Frame();
        input->Pointer(x, y, false);
        Frame();
        Away();
    }
    // A press that does not move, then the release.
    void Press(const SUIRect& at, bool secondary = false)
    {
        int32_t x = 0, y = 0;
        Centre(at, x, y);
        input->Pointer(x, y, false);
        Frame();
        // Exactly one button goes down: the first flag is the primary button, the second the
        // secondary.
        input->Pointer(x, y, !secondary, secondary);
        Frame();
        input->Pointer(x, y, false);
        Frame();
        Away();
    }
    int Played(int32_t sound) const
    {
        return int(std::count(desktop->sounds.begin(), desktop->sounds.end(), sound));
    }

    uitest::CScratchFolder items;
    Game::Kv::SItemDescriptionSets sets;
    CInventoryBench* bench = nullptr;
};

TEST_F(InventorySlotsTest, TheDemoSetsRoundsStackToFifty)
{
    // The merge cases below rest on it.
    const Logic::Kv::SItemDefinition* rounds = Logic::Kv::FindItemDefinition(Table(), kBoxRounds);
    ASSERT_NE(rounds, nullptr);
    EXPECT_EQ(rounds->stackSize, 50);
    EXPECT_TRUE(IsStackableKind(*rounds));
}

TEST_F(InventorySlotsTest, RoundsDroppedOnTheSameRoundsFillTheTargetAndKeepTheRestAtTheSource)
{
    const struct {
        int16_t source, target;
        // With 30 onto 40 the target has room for 50 - 40 = 10, so 20 stay behind. The other two
        // cases add up to exactly 50, and the source must then equal an empty stack, not a stack
        // of rounds with count 0.
        CItemStack sourceAfter;
        int16_t targetAfter;
    } cases[] = {
        {30, 40, Stack(kBoxRounds, 20), 50},
        {10, 40, CItemStack(), 50},
        {25, 25, CItemStack(), 50},
    };
    for (const auto& c : cases) {
        Pack(3) = Stack(kBoxRounds, c.source);
        Pack(4) = Stack(kBoxRounds, c.target);
        bench->RefreshAll();
        desktop->sounds.clear();
        Drag(BackpackRect(3), BackpackRect(4));
        EXPECT_EQ(Pack(4), Stack(kBoxRounds, c.targetAfter)) << c.source << " onto " << c.target;
        EXPECT_EQ(Pack(3), c.sourceAfter) << c.source << " onto " << c.target;
        EXPECT_EQ(Played(kSoundStacksMerged), 1) << c.source << " onto " << c.target;
        // The slots show what the inventory holds now.
        EXPECT_EQ(bench->Backpack(3).slot->shownStack, c.sourceAfter);
        EXPECT_EQ(bench->Backpack(4).slot->shownStack.count, c.targetAfter);
    }
    // The commands are not cleared between the cases, so three drags leave one command each.
    EXPECT_EQ(bench->Count(kCommandDragDone), 3u);
}

TEST_F(InventorySlotsTest, DifferentRoundsSwapWithoutTheMergeSound)
{
    Pack(3) = Stack(kBoxRounds, 30);
    Pack(4) = Stack(kRifleRounds, 40);
    bench->RefreshAll();
    Drag(BackpackRect(3), BackpackRect(4));
    // Both are rounds and 30 + 40 would exceed a stack anyway, but with different ids the stacks
    // change places whole and no part of them is moved.
    EXPECT_EQ(Pack(4), Stack(kBoxRounds, 30));
    EXPECT_EQ(Pack(3), Stack(kRifleRounds, 40));
    EXPECT_EQ(Played(kSoundStacksMerged), 0);
}

TEST_F(InventorySlotsTest, WeaponsGoToTheirPlacesAndOtherItemsToTheirOwnSlotOrAMatchingBackpackPlace)
{
    const struct {
        const char* what;
        int16_t item;
        int32_t fromPlace;
        SUIRect target;
        // Null where the case has no target stack to compare; such a case must be a refused one,
        // because an accepted one reads it.
        CItemStack* targetStack;
        CItemStack occupant;
        bool accepted;
    } cases[] = {
        {"a rifle onto backpack place 5", kRifle, 0, BackpackRect(5), &Pack(5), {}, false},
        {"a rifle onto backpack place 1", kRifle, 0, BackpackRect(1), &Pack(1), {}, true},
        {"a rifle onto the primary slot", kRifle, 0, EquipmentRect(kPrimaryKind), &Worn(kPrimaryKind), {}, true},
        {"a rifle onto the head slot", kRifle, 0, EquipmentRect(kHeadKind), &Worn(kHeadKind), {}, false},
        {"a helmet onto a place holding a vest", kHelmet, 3, BackpackRect(4), &Pack(4), Stack(kVest, 1), false},
        {"a helmet onto a place holding a helmet", kHelmet, 3, BackpackRect(4), &Pack(4), Stack(kHelmet, 1, 40),
         true},
        {"a helmet onto the head slot", kHelmet, 3, EquipmentRect(kHeadKind), &Worn(kHeadKind), {}, true},
        {"a helmet onto the vest slot", kHelmet, 3, EquipmentRect(kVestKind), &Worn(kVestKind), {}, false},
        {"a helmet onto weapon place 2", kHelmet, 3, BackpackRect(2), &Pack(2), {}, false},
        {"a hat of no worn part onto the head slot", kHat, 3, EquipmentRect(kHeadKind), &Worn(kHeadKind), {}, false},
        {"a vest onto the extra slot", kVest, 3, EquipmentRect(10), nullptr, {}, false},
        {"a helmet onto the ammunition slot", kHelmet, 3, EquipmentRect(kSlotKindAmmunition), &Worn(8), {}, false},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty inventory, so a stack left by the case before cannot
        // occupy a slot.
        bench->inventory = CWorldCharacterInventory(Table());
        // Condition 80 marks the moved item. The helmet already in the target has 40, so a swap of
        // two helmets can be told from a drop that did nothing.
        const CItemStack moved = Stack(c.item, 1, 80);
        Pack(c.fromPlace) = moved;
        if (c.targetStack != nullptr)
            *c.targetStack = c.occupant;
        bench->RefreshAll();
        Drag(BackpackRect(c.fromPlace), c.target);
        if (c.accepted) {
            ASSERT_NE(c.targetStack, nullptr);
            EXPECT_EQ(*c.targetStack, moved) << c.what;
            // One comparison covers both kinds of accepted drop: with no occupant the source ends
            // up empty, and with one it holds the occupant.
            EXPECT_EQ(Pack(c.fromPlace), c.occupant) << c.what << ": the occupant comes back";
        } else {
            EXPECT_EQ(Pack(c.fromPlace), moved) << c.what;
            if (c.targetStack != nullptr) {
                EXPECT_EQ(*c.targetStack, c.occupant) << c.what;
            }
        }
        // Refused drops must clear this as well, or the slot would go on looking as if its item
        // were in the air.
        EXPECT_FALSE(bench->Backpack(c.fromPlace).slot->beingDragged) << c.what;
    }
}

TEST_F(InventorySlotsTest, AContainerSlotTakesAWeaponAndSwapsOnlyWhenBothSidesAllowIt)
{
    Pack(5) = Stack(kHelmet, 1, 90);
    // A helmet and a vest belong to different equipment slots, so the swap is refused even though
    // a container slot could hold either.
    bench->container.SetSlot(0, Stack(kVest, 1));
    bench->RefreshAll();
    Drag(BackpackRect(5), ContainerRect(0));
    EXPECT_EQ(*bench->container.GetSlot(0), Stack(kVest, 1)) << "an occupant of another slot is never swapped";
    EXPECT_EQ(Pack(5), Stack(kHelmet, 1, 90));

    bench->container.SetSlot(0, Stack(kHelmet, 1, 30));
    bench->RefreshAll();
    Drag(BackpackRect(5), ContainerRect(0));
    EXPECT_EQ(*bench->container.GetSlot(0), Stack(kHelmet, 1, 90));
    EXPECT_EQ(Pack(5), Stack(kHelmet, 1, 30)) << "two helmets swap";

    // Forbidding swaps on the container's side alone is enough. The stacks stay as the last drag
    // left them, with condition 90 in the container and 30 in the backpack.
    bench->containerAccess.swapAllowed = false;
    Drag(BackpackRect(5), ContainerRect(0));
    EXPECT_EQ(*bench->container.GetSlot(0), Stack(kHelmet, 1, 90)) << "an occupied slot refuses without swapping";
    EXPECT_EQ(Pack(5), Stack(kHelmet, 1, 30));
    Pack(1) = Stack(kRifle, 1, 60);
    bench->RefreshAll();
    Drag(BackpackRect(1), ContainerRect(1));
    EXPECT_EQ(*bench->container.GetSlot(1), Stack(kRifle, 1, 60)) << "an empty slot still takes the rifle";
    EXPECT_TRUE(Pack(1).IsEmpty());
}

TEST_F(InventorySlotsTest, TheAmmunitionSlotIsNeverDraggedNorDroppedOnAndTheExtraSlotOnlyGives)
{
    Worn(kPrimaryKind) = Stack(kRifle, 1, 90);
    Worn(kSlotKindAmmunition) = Stack(kRifleRounds, 20);
    Pack(4) = Stack(kRifleRounds, 10);
    Pack(6) = Stack(kVest, 1);
    // The stacks above were written through references, which leaves the stored weight behind, so
    // it is summed up again here.
    bench->inventory.UpdateTotalWeight();
    bench->RefreshAll();

    int32_t x = 0, y = 0;
    Centre(EquipmentRect(kSlotKindAmmunition), x, y);
    input->Pointer(x, y, false);
    Frame();
    input->Pointer(x, y, true);
    Frame();
    // Checked while the button is still down, since a release would clear the drag source in any
    // case.
    EXPECT_EQ(desktop->Controls().dragSource, nullptr) << "a press on the ammunition slot starts no drag";
    EXPECT_FALSE(bench->Equipment(kSlotKindAmmunition).slot->beingDragged);
    input->Pointer(x, y, false);
    Frame();
    Away();

    Drag(BackpackRect(4), EquipmentRect(kSlotKindAmmunition));
    EXPECT_EQ(Worn(kSlotKindAmmunition), Stack(kRifleRounds, 20)) << "a drop on it is refused";
    EXPECT_EQ(Pack(4), Stack(kRifleRounds, 10));

    Drag(BackpackRect(6), EquipmentRect(10));
    EXPECT_EQ(Pack(6), Stack(kVest, 1)) << "the extra slot refuses every drop";
    // Neither of the two refused drops may tell the owner that a drag was completed.
    EXPECT_EQ(bench->Count(kCommandDragDone), 0u);

    Pack(11) = Stack(kKeepsake, 2);
    bench->RefreshAll();
    // Place 11 was filled just above, and the extra slot is its window onto the screen, so the
    // drag out of it empties that place.
    Drag(EquipmentRect(10), BackpackRect(7));
    EXPECT_EQ(Pack(7), Stack(kKeepsake, 2)) << "its item can be dragged out";
    EXPECT_TRUE(Pack(11).IsEmpty());
}

TEST_F(InventorySlotsTest, MoneyDraggedIntoTheBackpackBecomesBalanceAndLeavesTheSlotEmpty)
{
    Logic::Kv::CWorldFinances& finances = *World().GetFinances();
    // The opening balance depends on the new game, so the test compares against it and not against
    // a fixed sum.
    const int32_t before = finances.GetMoney();
    const size_t records = finances.GetTransactions().GetRecords().size();
    bench->container.SetSlot(0, Stack(kGoldCoin, 250));
    bench->RefreshAll();

    Drag(ContainerRect(0), BackpackRect(5));

    EXPECT_EQ(finances.GetMoney(), before + 250);
    ASSERT_EQ(finances.GetTransactions().GetRecords().size(), records + 1);
    const auto& record = finances.GetTransactions().GetRecords().back();
    EXPECT_EQ(record.kind, 17);
    EXPECT_EQ(record.amount, 250);
    EXPECT_EQ(record.balance, before + 250);
    EXPECT_TRUE(record.text.empty());
    EXPECT_TRUE(Pack(5).IsEmpty()) << "nothing is stored in the slot";
    EXPECT_TRUE(bench->Backpack(5).slot->shownStack.IsEmpty());
    // Both answers count as empty here: no stack at all, or a stack with nothing in it.
    EXPECT_TRUE(bench->container.GetSlot(0) == nullptr || bench->container.GetSlot(0)->IsEmpty());
}

TEST_F(InventorySlotsTest, MoneyOfANegativeCountThatWouldLeaveANegativeBalanceIsNeitherBookedNorStored)
{
    Logic::Kv::CWorldFinances& finances = *World().GetFinances();
    // ChangeMoney takes a difference, so 10 less the current balance brings it to exactly 10,
    // whatever the game started with.
    ASSERT_TRUE(finances.ChangeMoney(10 - finances.GetMoney(), 0, u""));
    const int32_t before = finances.GetMoney();
    ASSERT_EQ(before, 10);
    const size_t records = finances.GetTransactions().GetRecords().size();
    // Put in through the access object itself, without a drag. The count of -11 would take the
    // balance from 10 to -1, so the call must change neither money, records nor slot.
    bench->access.PutStack(kSlotKindBackpack, 5, Stack(kGoldCoin, -11));
    EXPECT_EQ(finances.GetMoney(), before);
    EXPECT_EQ(finances.GetTransactions().GetRecords().size(), records);
    EXPECT_TRUE(Pack(5).IsEmpty());
}

TEST_F(InventorySlotsTest, HoldingEitherShiftKeyMakesAPressAClickInsteadOfADrag)
{
    for (uint32_t key : {CDesktop::kLeftShiftKey, CDesktop::kRightShiftKey}) {
        Pack(4) = Stack(kBoxRounds, 7);
        bench->RefreshAll();
        bench->commands.clear();
        input->keyDown[key] = true;
        int32_t x = 0, y = 0;
        Centre(BackpackRect(4), x, y);
        input->Pointer(x, y, false);
        Frame();
        input->Pointer(x, y, true);
        Frame();
        // With Shift held the press must not pick the stack up; without it the same press would
        // start a drag in this frame.
        EXPECT_EQ(desktop->Controls().dragSource, nullptr) << key;
        // The press itself activates the slot.
        const uitest::SCommand expected{0, kCommandSlot, uint32_t(11 + 4)};
        EXPECT_EQ(std::count(bench->commands.begin(), bench->commands.end(), expected), 1) << key;
        input->Pointer(x, y, false);
        Frame();
        EXPECT_EQ(std::count(bench->commands.begin(), bench->commands.end(), expected), 1)
            << key << ": the release sends nothing more";
        // Let go before the pointer leaves, so that the second round tests the other Shift key
        // alone.
        input->keyDown[key] = false;
        Away();
        EXPECT_EQ(Pack(4), Stack(kBoxRounds, 7)) << key;
    }
}

TEST_F(InventorySlotsTest, ARightClickSendsTheSlotCommandWithStateOneAndAPlainPressDrags)
{
    Worn(kHeadKind) = Stack(kHat, 1);
    bench->RefreshAll();
    Press(EquipmentRect(kHeadKind), true);
    // The first number is the state, 1 for the secondary button and 0 for a normal click. The last
    // is the slot's index in the bench, which for the head slot equals its kind.
    const uitest::SCommand right{1, kCommandSlot, uint32_t(kHeadKind)};
    EXPECT_EQ(std::count(bench->commands.begin(), bench->commands.end(), right), 1);

    int32_t x = 0, y = 0;
    Centre(EquipmentRect(kHeadKind), x, y);
    input->Pointer(x, y, false);
    Frame();
    input->Pointer(x, y, true);
    Frame();
    // The drag begins with the press itself; the pointer has not moved since it came to rest on
    // the slot.
    EXPECT_EQ(desktop->Controls().dragSource, &bench->Equipment(kHeadKind));
    EXPECT_TRUE(bench->Equipment(kHeadKind).slot->beingDragged);
    auto* item = dynamic_cast<CPlayerInventoryDragDropItem*>(desktop->Controls().dragItem);
    ASSERT_NE(item, nullptr);
    // -1 stands for no number beside the icon. A stack of rounds carries its real count instead,
    // as the tint test shows with 30.
    EXPECT_EQ(item->count, -1) << "a hat is not stackable";
    EXPECT_EQ(item->sourceKind, int32_t(kHeadKind));
    EXPECT_NE(item->icon, nullptr) << "the icon page of the demo set";
    input->Pointer(x, y, false);
    Frame();
    Away();
    EXPECT_FALSE(bench->Equipment(kHeadKind).slot->beingDragged);
    EXPECT_EQ(Worn(kHeadKind), Stack(kHat, 1)) << "released on itself: nothing moves";
}

TEST_F(InventorySlotsTest, OutsideALevelTheRemoveTargetRefusesAndNothingIsLost)
{
    // The refusal depends on no combat running, so the test makes sure of that first.
    ASSERT_FALSE(IsCombatLevelRunning(desktop->GetGameSystem()));
    Pack(6) = Stack(kMedikit, 1);
    bench->RefreshAll();
    Drag(BackpackRect(6), kRemoveRect);
    EXPECT_EQ(Pack(6), Stack(kMedikit, 1));
    EXPECT_TRUE(bench->remove->dropped.empty());
    EXPECT_EQ(bench->Count(kCommandRemove), 0u);
}

TEST_F(InventorySlotsTest, WhereDroppedItemsHaveAPlaceTheRemoveTargetCollectsThemAndTellsItsOwner)
{
    // What a running combat answers.
    bench->remove->dropsPossible = [] { return true; };
    Pack(6) = Stack(kMedikit, 1);
    Pack(8) = Stack(kBoxRounds, 12);
    bench->RefreshAll();
    Drag(BackpackRect(6), kRemoveRect);
    Drag(BackpackRect(8), kRemoveRect);
    EXPECT_TRUE(Pack(6).IsEmpty());
    EXPECT_TRUE(Pack(8).IsEmpty());
    EXPECT_TRUE(bench->Backpack(6).slot->shownStack.IsEmpty());
    // The stacks are kept in the order of the drops, with their counts, so the owner can read from
    // here what the command is about.
    EXPECT_EQ(bench->remove->dropped, (std::vector<CItemStack>{Stack(kMedikit, 1), Stack(kBoxRounds, 12)}));
    EXPECT_EQ(bench->Count(kCommandRemove), 2u);
}

TEST_F(InventorySlotsTest, TheCountWindowProposesHalfAndItsButtonsAndKeysChangeTheCountWithinTheStack)
{
    CItemCountWindow& window = *bench->countWindow;
    ASSERT_NE(window.slot, nullptr);
    window.Show(Stack(kBoxRounds, 7), kSlotKindBackpack, 4);
    EXPECT_TRUE(window.IsVisible());
    // Half of 7 in whole numbers is 3.
    EXPECT_EQ(window.count, 3);
    EXPECT_EQ(window.elements.Element(CItemCountWindow::kCount)->text, u"3");
    EXPECT_EQ(window.slot->shownStack, Stack(kBoxRounds, 7));
    EXPECT_EQ(window.slot->slotKind, kSlotKindBackpack);

    auto click = [&](uint32_t slot) {
        // The element's rectangle is read anew for every click and used directly as the place to
        // press.
        const SUIRect at = window.elements.Element(slot)->rect;
        Press(at);
        return window.count;
    };
    // From 3 the button would reach 13 and is held at 7; from 7 the other one would reach -3 and
    // is held at 0.
    EXPECT_EQ(click(CItemCountWindow::kInc), 7) << "+10 stops at the stack";
    EXPECT_EQ(click(CItemCountWindow::kInc), 7);
    EXPECT_EQ(click(CItemCountWindow::kDec), 0) << "-10 stops at 0";
    EXPECT_EQ(window.elements.Element(CItemCountWindow::kCount)->text, u"0");
    EXPECT_EQ(click(CItemCountWindow::kAll), 7);
    EXPECT_EQ(click(CItemCountWindow::kNone), 0);

    // Numpad + and - step by one.
    for (uint32_t key : {94u, 94u, 95u}) {
        // Down for one frame and up for the next makes each pass a separate key press. Starting
        // from 0, two steps up and one down go 1, 2, 1.
        input->keyDown[key] = true;
        Frame();
        input->keyDown[key] = false;
        Frame();
    }
    EXPECT_EQ(window.count, 1);

    bench->commands.clear();
    click(CItemCountWindow::kOK);
    EXPECT_EQ(bench->Count(CItemCountWindow::kCommandConfirm), 1u) << "the owner reads the count";
    // Confirming leaves the place given to Show untouched, so the owner learns from these two
    // fields where to split the stack.
    EXPECT_EQ(window.sourceA, kSlotKindBackpack);
    EXPECT_EQ(window.sourceB, 4);

    input->keyDown[CDesktop::kEscapeKey] = true;
    Frame();
    input->keyDown[CDesktop::kEscapeKey] = false;
    Frame();
    EXPECT_EQ(bench->Count(CItemCountWindow::kCommandCancel), 1u) << "Escape cancels to the owner";
}

TEST_F(InventorySlotsTest, AStackOfOneProposesNothingAndAnEmptyStackIsIgnored)
{
    CItemCountWindow& window = *bench->countWindow;
    window.Show(CItemStack(), kSlotKindBackpack, 3);
    EXPECT_FALSE(window.IsVisible());
    // The ignored call leaves the field at the value it had before; the kind passed in is not
    // taken over.
    EXPECT_EQ(window.sourceA, 12);
    window.Show(Stack(kBoxRounds, 1), kSlotKindBackpack, 3);
    // Half of 1 is rounded down to 0, so the player has to raise the count. The keys below meet
    // both ends of the range, 0 and 1.
    EXPECT_EQ(window.count, 0);
    // Numpad - and +.
    auto key = [&](uint32_t code) {
        input->keyDown[code] = true;
        Frame();
        input->keyDown[code] = false;
        Frame();
        return window.count;
    };
    EXPECT_EQ(key(95), 0);
    EXPECT_EQ(key(94), 1);
    EXPECT_EQ(key(94), 1);
}

TEST_F(InventorySlotsTest, TheToolTipNamesTheItemAndTakesTheHelpFormatsSafely)
{
    Pack(4) = Stack(kHat, 1);
    bench->RefreshAll();
    CPlayerInventorySlot& slot = *bench->Backpack(4).slot;
    const std::u16string name = desktop->GetText(CDesktop::kEquipmentText, uint16_t(kHat));
    EXPECT_EQ(slot.toolTip, u"|c1|" + name + u"|c0|");
    slot.FormatToolTip(desktop->GetText(CDesktop::kHelpText, 618));
    // A position of 0 means that the text begins with the coloured name, where the format had its
    // placeholder.
    EXPECT_EQ(slot.toolTip.find(u"|c1|" + name + u"|c0| - right click"), 0u) << "the help text is a format";
    // A format from data that asks for more than it is given reads nothing.
    slot.FormatToolTip(u"%s %s %n");
    // There is one argument, the name. The first %s takes it, and the remaining placeholders stay
    // in the text as plain characters.
    EXPECT_NE(slot.toolTip.find(u" %s %n"), std::u16string::npos);
    slot.FormatToolTip(std::u16string(600, u'x') + u"%s");
    // 600 letters and a name are cut to 512 characters.
    EXPECT_EQ(slot.toolTip.size(), 512u);

    // An empty slot has a tool-tip too, taken from text 0 of the equipment texts.
    bench->Backpack(5).Refresh();
    EXPECT_EQ(bench->Backpack(5).slot->toolTip, desktop->GetText(CDesktop::kEquipmentText, 0));
}

}  // namespace

namespace {

// One drawn quad: its screen rectangle, its first corner's colour and its
// texture rectangle's top-left corner.
struct SDrawnQuad {
    SUIRect screen;
    uint32_t colour;
    int16_t u, v;
};

// Draws a single slot outside the desktop's window tree and recognises its parts by the template
// image they are textured from. The demo set's icon, the bar and the charge pips can so be told
// apart without knowing the order in which they are drawn.
class InventorySlotDrawTest : public InventorySlotsTest {
protected:
    // The quads of a slot drawn on a display of our own.
    std::vector<SDrawnQuad> Draw(CPlayerInventorySlot& slot)
    {
        // A new display for each call holds nothing but this slot's quads, so one slot may be
        // drawn several times within a test.
        CUIDisplay ui(100, 400, 10, 0);
        slot.DrawTree(ui, 0);
        ui.ClearBatches();
        const std::vector<uitest::SQuadVertex> v = uitest::QuadVertices(ui.QuadStream(), ui.GetBufferIndex());
        std::vector<SDrawnQuad> quads;
        for (size_t k = 0; k + 4 <= v.size(); k += 4) {
            // The rectangle starts as the quad's first corner and grows over all four, so the
            // result does not depend on their order. The colour is that of the first corner alone.
            SDrawnQuad q{{v[k].x, v[k].y, v[k].x, v[k].y}, v[k].colour, v[k].u, v[k].v};
            for (size_t i = k; i < k + 4; ++i) {
                q.screen.left = std::min(q.screen.left, v[i].x);
                q.screen.top = std::min(q.screen.top, v[i].y);
                q.screen.right = std::max(q.screen.right, v[i].x);
                q.screen.bottom = std::max(q.screen.bottom, v[i].y);
                q.u = std::min(q.u, v[i].u);
                q.v = std::min(q.v, v[i].v);
            }
            quads.push_back(q);
        }
        return quads;
    }
    // The quads textured from the template image.
    std::vector<SDrawnQuad> WithImage(const std::vector<SDrawnQuad>& quads, int32_t image)
    {
        // The match is by the top-left texel of the image's rectangle, so images that shared a
        // corner would both be found. An unknown image gives an empty list.
        const SUITemplateImage* found = desktop->GetTemplates()->FindImage(uint32_t(image));
        std::vector<SDrawnQuad> out;
        for (const SDrawnQuad& q : quads)
            if (found != nullptr && q.u == found->rect.left && q.v == found->rect.top)
                out.push_back(q);
        return out;
    }
    std::unique_ptr<CPlayerInventorySlot> Slot(const SUIRect& at, const CItemStack& stack)
    {
        auto slot = std::make_unique<CPlayerInventorySlot>(desktop->GetFontOutput("PQUICK_Itembutton_Small"),
                                                           desktop.get(), kSlotKindBackpack, at, kCommandSlot, nullptr);
        // The definition is dereferenced unchecked, so the stack's id must be one the item table
        // knows.
        slot->SetItemStack(stack, *Logic::Kv::FindItemDefinition(Table(), stack.id));
        return slot;
    }
};

TEST_F(InventorySlotDrawTest, TheConditionBarTakesItsImageByTheRatioAndFillsItsShare)
{
    const SUIRect at{20, 300, 80, 360};
    const struct {
        int16_t condition;
        int32_t image;
        // Inside its 2-pixel margins the bar runs from 302 to 358, 56 pixels, and fills from the
        // bottom. 90 percent is 50.4, cut to 50; 50 percent is 28; 49 percent is 27.44, cut to 27.
        int16_t fillTop;
    } cases[] = {
        {90, 70, int16_t(358 - 50)},   // exactly 0.9: still full
        {50, 467, int16_t(358 - 28)},  // exactly 0.5: worn
        {49, 71, int16_t(358 - 27)},   // below 0.5: bad
    };
    for (const auto& c : cases) {
        auto slot = Slot(at, Stack(kHelmet, 1, c.condition));
        const std::vector<SDrawnQuad> bar = WithImage(Draw(*slot), c.image);
        // The background and the filled part share one image, so the condition is read from the
        // second quad's top edge.
        ASSERT_EQ(bar.size(), 2u) << c.condition;
        EXPECT_EQ(bar[0].screen.top, 302) << "the background runs the slot's height";
        EXPECT_EQ(bar[0].colour, 0x8C282828u) << c.condition;
        EXPECT_EQ(bar[1].screen.top, c.fillTop) << c.condition;
        EXPECT_EQ(bar[1].screen.left, 22);
        EXPECT_EQ(bar[1].screen.right, 25);
        EXPECT_EQ(bar[1].colour, 0xC8C8C8C8u) << c.condition;
        for (int32_t other : {70, 467, 71}) {
            if (other != c.image) {
                EXPECT_TRUE(WithImage(Draw(*slot), other).empty()) << c.condition << " " << other;
            }
        }
    }
}

TEST_F(InventorySlotDrawTest, ChargesShowAsPipsShiftedInAWideSlotAndDimmedWhileDragged)
{
    const struct {
        SUIRect at;
        bool dragged;
        std::vector<int16_t> lefts;
        int16_t width;
    } cases[] = {
        {{20, 300, 80, 360}, false, {21, 32, 44, 56, 68}, 10},
        {{20, 300, 180, 360}, false, {51, 70, 90, 110, 130}, 18},
        {{20, 300, 80, 360}, true, {21, 32, 44, 56, 68}, 10},
    };
    for (const auto& c : cases) {
        // The last value is the number of charges left. With 3 of 5, the first three pips are
        // bright and the other two dark.
        auto slot = Slot(c.at, CItemStack(kMedikit, 1, 100, 3));
        ASSERT_EQ(slot->definition->data.item.charges, 5);
        slot->beingDragged = c.dragged;
        const std::vector<SDrawnQuad> pips = WithImage(Draw(*slot), 70);
        ASSERT_EQ(pips.size(), 5u);
        // At rest the alphas are 200 for a bright pip and 140 for a dark one; while the item is
        // dragged both lose 100 and become 100 and 40.
        const uint32_t a = c.dragged ? 0 : 100;
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(pips[i].screen.left, c.lefts[i]) << i;
            EXPECT_EQ(pips[i].screen.right - pips[i].screen.left, c.width) << i;
            EXPECT_EQ(pips[i].screen.top, 355);
            EXPECT_EQ(pips[i].colour, i < 3 ? (a + 100) << 24 | 0xC8C8C8u : (a + 40) << 24 | 0x282828u) << i;
        }
    }
}

TEST_F(InventorySlotDrawTest, ADisabledSlotOrAHiddenOverlayDrawsNoBar)
{
    auto slot = Slot({20, 300, 80, 360}, Stack(kHelmet, 1, 90));
    slot->hiddenOverlay = true;
    EXPECT_TRUE(WithImage(Draw(*slot), 70).empty());
    slot->hiddenOverlay = false;
    // The overlay has been switched back on, so the missing bar is due to the slot being disabled
    // and nothing else.
    slot->SetEnabled(false, false);
    EXPECT_TRUE(WithImage(Draw(*slot), 70).empty());
}

}  // namespace


namespace {

SUIRect PanelRect(int32_t side, int32_t n)
{
    const int16_t left = int16_t(20 + 64 * n), top = int16_t(500 + 100 * side);
    return {left, top, int16_t(left + 60), int16_t(top + 60)};
}

// Two panels side by side as the exchange window shows them: their slots
// made through CreateSlot with the template's parameter (the backpack place)
// and bound after, the load texts bound by name.
class CExchangeBench : public CModule {
public:
    CExchangeBench(CDesktop& desktop, const SUIRect& rect)
        : CModule(rect, 0),
          info(new CPlayerItemInfo(&desktop)),
          panels{std::make_unique<CPlayerInventoryPanel>(info, &desktop, this, 0, kOwnerPlayer),
                 std::make_unique<CPlayerInventoryPanel>(info, &desktop, this, 1, kOwnerOther)}
    {
        CUIFontOutput* font = desktop.GetFontOutput("PQUICK_Itembutton_Small");
        for (int32_t side = 0; side < 2; ++side) {
            for (int32_t n = 0; n < 4; ++n) {
                CPlayerInventorySlot* slot = panels[side]->CreateSlot(PanelRect(side, n), font);
                // Until BindSlots runs, the parameter carries the backpack place, here 3 to 6.
                // Binding moves it to slotIndex and puts the running number in its stead, so the
                // slots must be complete before that call.
                slot->parameter = uint32_t(3 + n);
                AddChild(slot);
            }
            auto* load = new CUIWindowTextView(SUIRect{900, int16_t(500 + 100 * side), 1100, int16_t(520 + 100 * side)},
                                               font, u"");
            AddChild(load);
            panels[side]->elements.Bind(side == 0 ? "LOOT_LoadWeight" : "LOOT_LoadWeight_Other", load);
            panels[side]->BindSlots(this, side == 1);
        }
        AddChild(info);
        info->Place(600, 800);
    }
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override
    {
        commands.push_back({secondary, command, parameter});
        return true;
    }

    // Declared before the panels because their constructors receive it, and members are
    // initialised in this order.
    CPlayerItemInfo* info;
    std::unique_ptr<CPlayerInventoryPanel> panels[2];
    std::vector<uitest::SCommand> commands;
};

class InventoryPanelTest : public InventorySlotsTest {
protected:
    void SetUp() override
    {
        InventorySlotsTest::SetUp();
        SDesktopCreators creators;
        creators.modules[CDesktop::kGameStart] = [this](CDesktop& d, const SUIRect& rect, Game::Kv::CSystem*) {
            exchange = new CExchangeBench(d, rect);
            return exchange;
        };
        // The base fixture's desktop goes away here and its module with it, so tests of this class
        // must not touch bench or the helpers that read it, such as Pack and Worn.
        desktop.reset();
        MakeDesktop(creators);
        ASSERT_NE(exchange, nullptr);
        desktop->SwitchModule(CDesktop::kGameStart, true);
        Away();
        const auto& characters = World().GetCharacters();
        ASSERT_GE(characters.size(), 2u);
        for (int side = 0; side < 2; ++side) {
            people[side] = characters[size_t(side)].get();
            CWorldCharacterInventory& inventory = people[side]->GetInventory();
            // The characters start the game with things of their own; an empty inventory leaves
            // just the stacks placed below.
            inventory = CWorldCharacterInventory(Table());
        }
        *people[0]->GetInventory().GetSlot(kSlotKindBackpack, 3) = Stack(kBoxRounds, 30);
        *people[1]->GetInventory().GetSlot(kSlotKindBackpack, 5) = Stack(kVest, 1);
        for (int side = 0; side < 2; ++side) {
            // Summed up before SetCharacter, because the panel works on a copy of the inventory
            // and the load text is checked against the weight in that copy.
            people[side]->GetInventory().UpdateTotalWeight();
            exchange->panels[side]->SetCharacter(*people[side]);
        }
    }
    void TearDown() override
    {
        exchange = nullptr;
        InventorySlotsTest::TearDown();
    }

    CExchangeBench* exchange = nullptr;
    Logic::Kv::CWorldCharacter* people[2] = {};
};

TEST_F(InventoryPanelTest, SlotsAreNumberedInCreationOrderAndTheOtherSideCarriesBitThirty)
{
    for (int32_t side = 0; side < 2; ++side) {
        const auto& slots = exchange->panels[side]->slots;
        ASSERT_EQ(slots.size(), 4u);
        for (uint32_t n = 0; n < 4; ++n) {
            // The places begin at 3, so running number 2 is place 5, where the vest of the second
            // character lies.
            EXPECT_EQ(slots[n].first->slotIndex, int32_t(3 + n));
            EXPECT_EQ(slots[n].first->parameter, n | (side == 1 ? CPlayerInventoryPanel::kOtherSideBit : 0u));
            EXPECT_EQ(slots[n].first->priceMode, side == 1 ? CPlayerInventorySlot::kPriceSell
                                                           : CPlayerInventorySlot::kPriceNone);
            EXPECT_EQ(slots[n].first->dragContainer, slots[n].second);
        }
    }
    EXPECT_EQ(exchange->panels[0]->slots[0].first->shownStack, Stack(kBoxRounds, 30));
    EXPECT_EQ(exchange->panels[1]->slots[2].first->shownStack, Stack(kVest, 1));
}

TEST_F(InventoryPanelTest, ADragBetweenPanelsChangesOnlyTheWorkingCopiesUntilWriteBack)
{
    // From place 3 of the first character to place 4 of the second: slot n of a panel is place 3 +
    // n.
    Drag(PanelRect(0, 0), PanelRect(1, 1));
    CPlayerInventoryPanel& mine = *exchange->panels[0];
    CPlayerInventoryPanel& theirs = *exchange->panels[1];
    EXPECT_EQ(*theirs.workingInventory.GetSlot(kSlotKindBackpack, 4), Stack(kBoxRounds, 30));
    EXPECT_TRUE(mine.workingInventory.GetSlot(kSlotKindBackpack, 3)->IsEmpty());
    EXPECT_EQ(std::count(exchange->commands.begin(), exchange->commands.end(),
                         uitest::SCommand{0, kCommandWindowDragDone, 0}),
              1);
    EXPECT_EQ(*people[0]->GetInventory().GetSlot(kSlotKindBackpack, 3), Stack(kBoxRounds, 30))
        << "the stored inventory keeps its stack while the window is open";
    // The drop changed the copy that belongs to the other panel, so the second character has not
    // received the rounds yet either.
    EXPECT_TRUE(people[1]->GetInventory().GetSlot(kSlotKindBackpack, 4)->IsEmpty());

    // Each panel stores its own side alone, so both calls are needed. With the first one only, the
    // rounds would be gone from one character and not have reached the other.
    mine.WriteBack();
    theirs.WriteBack();
    EXPECT_TRUE(people[0]->GetInventory().GetSlot(kSlotKindBackpack, 3)->IsEmpty());
    EXPECT_EQ(*people[1]->GetInventory().GetSlot(kSlotKindBackpack, 4), Stack(kBoxRounds, 30));
    EXPECT_EQ(mine.storedInventory, nullptr);
    theirs.WriteBack();  // nothing stored any more: no effect
}

TEST_F(InventoryPanelTest, TakingAndPeekingFollowTheRunningNumber)
{
    CPlayerInventoryPanel& theirs = *exchange->panels[1];
    const struct {
        int32_t number;
        CItemStack peeked;
        bool taken;
    } cases[] = {{-1, {}, false}, {0, {}, false}, {2, Stack(kVest, 1), true}, {4, {}, false}};
    // The panel has the numbers 0 to 3, so -1 and 4 lie just outside, while 0 is a real but empty
    // slot. Peeking has to come first, since taking empties the slot.
    for (const auto& c : cases) {
        EXPECT_EQ(theirs.PeekSlot(c.number), c.peeked) << c.number;
        CItemStack out;
        EXPECT_EQ(theirs.TakeFromSlot(c.number, out), c.taken) << c.number;
        if (c.taken) {
            EXPECT_EQ(out, c.peeked);
            EXPECT_TRUE(theirs.workingInventory.GetSlot(kSlotKindBackpack, 5)->IsEmpty());
        }
    }
}

// The game desktop builds its windows at start-up, before any game: the
// panels made then show the items of a game started later.
class InventoryPanelBeforeAGameTest : public InventorySlotsTest {
protected:
    void SetUp() override
    {
        // Calls the grandparent's SetUp on purpose: the one in InventorySlotsTest starts a game
        // before it builds the desktop, the reverse of what is tested here. bench therefore stays
        // null.
        StatusWindowsTest::SetUp();
        LoadItems();
        ASSERT_EQ(rules->GetWorld(), nullptr);
        SDesktopCreators creators;
        creators.modules[CDesktop::kGameStart] = [this](CDesktop& d, const SUIRect& rect, Game::Kv::CSystem*) {
            exchange = new CExchangeBench(d, rect);
            return exchange;
        };
        MakeDesktop(creators);
        ASSERT_NE(exchange, nullptr);
        // Started after the panels exist, so they cannot have taken a world or its item table
        // along when they were made.
        game->StartNewGame(0);
        ASSERT_NE(rules->GetWorld(), nullptr);
        desktop->SwitchModule(CDesktop::kGameStart, true);
        Away();
    }
    void TearDown() override
    {
        exchange = nullptr;
        InventorySlotsTest::TearDown();
    }

    CExchangeBench* exchange = nullptr;
};

TEST_F(InventoryPanelBeforeAGameTest, APanelMadeBeforeTheGameShowsAndMovesItsItems)
{
    Logic::Kv::CWorldCharacter& person = *World().GetCharacters().front();
    person.GetInventory() = CWorldCharacterInventory(Table());
    *person.GetInventory().GetSlot(kSlotKindBackpack, 4) = Stack(kBoxRounds, 30);
    person.GetInventory().UpdateTotalWeight();
    CPlayerInventoryPanel& mine = *exchange->panels[0];
    mine.SetCharacter(person);
    EXPECT_EQ(mine.slots[1].first->shownStack, Stack(kBoxRounds, 30));
    EXPECT_EQ(mine.PeekSlot(1), Stack(kBoxRounds, 30));

    // Slots 1 and 3 of the panel are places 4 and 6.
    Drag(PanelRect(0, 1), PanelRect(0, 3));
    EXPECT_EQ(*mine.workingInventory.GetSlot(kSlotKindBackpack, 6), Stack(kBoxRounds, 30));
    EXPECT_TRUE(mine.workingInventory.GetSlot(kSlotKindBackpack, 4)->IsEmpty());
}

TEST_F(InventoryPanelTest, TheLoadShowsWholeKilogramsRoundedUpAgainstTheLimit)
{
    CPlayerInventoryPanel& mine = *exchange->panels[0];
    const int32_t grams = mine.workingInventory.GetTotalWeight();
    ASSERT_GT(grams % 1000, 0) << "a weight between two kilograms shows the rounding";
    // Adding 1 rounds up only when there is a remainder, which the assertion above makes certain.
    // 12300 grams would read as 13.
    const std::string expected = std::to_string(grams / 1000 + 1) + " (" + std::to_string(mine.loadLimit / 1000) +
                                 ") kg";
    EXPECT_EQ(mine.elements.Element(CPlayerInventoryPanel::kLoadWeight)->text,
              std::u16string(expected.begin(), expected.end()));
}

}  // namespace

namespace {

TEST_F(InventorySlotDrawTest, TheDraggedItemIsTintedBlueOverASlotThatRefusesIt)
{
    Pack(4) = Stack(kBoxRounds, 30);
    bench->RefreshAll();
    int32_t x = 0, y = 0;
    Centre(BackpackRect(4), x, y);
    input->Pointer(x, y, false);
    Frame();
    input->Pointer(x, y, true);
    Frame();
    auto* item = dynamic_cast<CPlayerInventoryDragDropItem*>(desktop->Controls().dragItem);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->count, 30) << "rounds show their count";

    // Over the vest slot (refusing), then over an empty backpack place.
    const struct {
        SUIRect at;
        bool accepted;
    } cases[] = {{EquipmentRect(kVestKind), false}, {BackpackRect(6), true}};
    // Both cases belong to one drag: the button stays down and the pointer jumps from the first
    // target to the second.
    for (const auto& c : cases) {
        Centre(c.at, x, y);
        input->Pointer(x, y, true);
        Frame();
        EXPECT_EQ(item->overTarget != 0, c.accepted);
        // The tint changes with the time of the drag, so it is set to a fixed moment before the
        // colours are compared.
        item->dragTime = 0.0f;
        CUIDisplay ui(100, 400, 10, 0);
        item->Draw(ui);
        ui.ClearBatches();
        const std::vector<uitest::SQuadVertex> v = uitest::QuadVertices(ui.QuadStream(), ui.GetBufferIndex());
        ASSERT_GE(v.size(), 4u);
        const uint32_t colour = v[0].colour;
        const uint32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
        EXPECT_EQ(r, g);
        if (c.accepted)
            EXPECT_EQ(b, r) << "a neutral grey pulse";
        else
            EXPECT_GT(b, r + 60) << "the refusal's blue";
        // Centred on the pointer at the icon's own size.
        int16_t left = v[0].x, right = v[0].x;
        for (size_t i = 0; i < 4; ++i) {
            left = std::min(left, v[i].x);
            right = std::max(right, v[i].x);
        }
        EXPECT_EQ(right - left, item->iconRect.right - item->iconRect.left);
        EXPECT_EQ((left + right) / 2, x);
    }
    // The pointer still rests on place 6, the target of the last case, so letting go completes the
    // drop there.
    input->Pointer(x, y, false);
    Frame();
    Away();
    EXPECT_EQ(Pack(6), Stack(kBoxRounds, 30));
}

}  // namespace

namespace {

// Records what the trade window would be told, and refuses placing into
// container slot 1.
class CRecordingCallbacks : public CPlayerItemAccessCallbacks {
public:
    bool CanPlaceStack(uint32_t targetTag, const CItemStack& stack, int32_t kind, int32_t index) override
    {
        log.push_back("place " + Tag(targetTag) + " " + std::to_string(stack.id) + " " + std::to_string(kind) + " " +
                      std::to_string(index));
        // Refusing one index by itself shows that the slot is asked about singly and that the rest
        // of the container still accepts.
        return index != 1;
    }
    void OnStackMoved(uint32_t fromTag, uint32_t toTag, const CItemStack& stack) override
    {
        log.push_back("moved " + Tag(fromTag) + " " + Tag(toTag) + " " + std::to_string(stack.id));
    }
    void OnStackTaken(uint32_t tag, const CItemStack& stack) override
    {
        log.push_back("taken " + Tag(tag) + " " + std::to_string(stack.id));
    }
    static std::string Tag(uint32_t tag)
    {
        // A tag packs four letters into 32 bits with the first in the highest byte, so 'c', 'n',
        // 't', 'r' from the top down reads as "cntr".
        return {char(tag >> 24), char(tag >> 16 & 0xFF), char(tag >> 8 & 0xFF), char(tag & 0xFF)};
    }
    std::vector<std::string> log;
};

TEST_F(InventorySlotsTest, TheCallbacksAreAskedBeforeADropAndToldOfBothStacksOfASwap)
{
    CRecordingCallbacks callbacks;
    // The container's access alone gets the callbacks; the backpack's was built with none.
    bench->containerAccess.callbacks = &callbacks;
    bench->container.SetSlot(0, Stack(kHelmet, 1, 70));
    Pack(5) = Stack(kHelmet, 1, 20);
    Pack(6) = Stack(kVest, 1);
    bench->RefreshAll();

    Drag(BackpackRect(6), ContainerRect(1));
    // Asked while the item hovers and again on release; refused each time.
    ASSERT_FALSE(callbacks.log.empty());
    // Each line holds the target's tag, the vest's id 10, the slot kind and the slot's index 1.
    // How often it is asked depends on the number of frames, so every line is checked and not
    // their count.
    for (const std::string& line : callbacks.log)
        EXPECT_EQ(line, "place cntr 10 10 1");
    EXPECT_EQ(Pack(6), Stack(kVest, 1));

    callbacks.log.clear();
    Drag(ContainerRect(0), BackpackRect(5));
    // There is no "place" line: the drop goes to the backpack, which has no callbacks, and the
    // helmet that comes back is put into the container without asking. The same id appears
    // throughout because both items are helmets, so the tags show the direction.
    EXPECT_EQ(callbacks.log, (std::vector<std::string>{"taken cntr 2050", "moved cntr plyr 2050", "taken cntr 2050",
                                                       "moved plyr cntr 2050"}))
        << "the moved stack first, then the one that came back";
    EXPECT_EQ(Pack(5), Stack(kHelmet, 1, 70));
    EXPECT_EQ(*bench->container.GetSlot(0), Stack(kHelmet, 1, 20));
}

}  // namespace
