/*
 * Runs the dialog for splitting a stack: the player settles on a number between zero and the
 * stack's size. The constructor has the templates build the controls, and the visitor overrides
 * catch them on the way, binding them by name and putting an inventory slot in place of one image
 * button. Show then loads a stack and resets the count, HandleCommand changes it, and whoever
 * opened the dialog reads count, sourceA and sourceB.
 */
#include "interface/ItemCountWindow.h"

#include "base/BaseString.h"
#include "interface/Desktop.h"
#include "interface/InventorySlots.h"
#include "logic/world/ItemDefinitionTable.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <algorithm>

namespace Client::Interface {

// The order must match ESlot, because elements are addressed by index: kNone is 5 and so stands
// for "SPLIT_None".
const char* const CItemCountWindow::kSlotNames[8] = {"SPLIT_Count", "SPLIT_Inv",  "SPLIT_Title", "SPLIT_Dec",
                                                     "SPLIT_Inc",   "SPLIT_None", "SPLIT_All",   "SPLIT_OK"};

namespace {

constexpr uint32_t kEnterKey = 56, kNumpadAddKey = 94, kNumpadSubtractKey = 95;

SUIHotKey HotKey(uint32_t key, uint32_t command)
{
    SUIHotKey hotKey;
    hotKey.key = key;
    hotKey.command = command;
    hotKey.parameter = uint32_t(-1);
    return hotKey;
}

}  // namespace

// The name table and the null slot pointer are set up before the body runs, so the overrides can
// already use them when Instantiate is handed this window as visitor.
CItemCountWindow::CItemCountWindow(CDesktop* desktop, const SUIRect& rect)
    : CUIWindow(rect, 0), CUITemplatesVisitor(desktop), gameDesktop(desktop), elements(kSlotNames, 8)
{
    if (CUIFontOutput* output = desktop->GetFontOutput("Background_Overlapping_Inactive")) {
        auto* background = new CUIWindowImageView(rect, output);
        background->layer = kBackgroundLayer;
        AddChild(background);
    }
    if (CUITemplates* templates = desktop->GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    hotKeys.push_back(HotKey(CDesktop::kEscapeKey, kCommandCancel));
    hotKeys.push_back(HotKey(kEnterKey, kCommandConfirm));
    hotKeys.push_back(HotKey(kNumpadAddKey, kCommandIncrease));
    hotKeys.push_back(HotKey(kNumpadSubtractKey, kCommandDecrease));
}

void CItemCountWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

CUIWindowButtonElement* CItemCountWindow::CreateImageButton(const std::string& name, const SUIRect& rect,
                                                            CUIFontOutput* fontOutput, uint32_t command)
{
    std::string lower = name, wanted = kSlotNames[kInv];
    BaseStringToLower(lower);
    BaseStringToLower(wanted);
    // Both names are lowered, so the case used in the template does not matter. The pointer kept
    // in slot is the same object that is returned, which lets Show fill it later.
    if (lower == wanted) {
        slot = new CPlayerInventorySlot(fontOutput, gameDesktop, kSlotKindBackpack, rect, command, nullptr);
        return slot;
    }
    return CUITemplatesVisitor::CreateImageButton(name, rect, fontOutput, command);
}

bool CItemCountWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    const int32_t before = count;
    switch (command) {
    case kCommandIncrease:
        if (count < maximum)
            ++count;
        break;
    case kCommandDecrease:
        if (count > 0)
            --count;
        break;
    case kCommandIncreaseTen:
        // Steps of ten stop at the ends: with a maximum of 7 and a count of 3, up gives 7 and down
        // gives 0.
        count = std::min(maximum, count + 10);
        break;
    case kCommandDecreaseTen:
        count = std::max(0, count - 10);
        break;
    case kCommandNone:
        count = 0;
        break;
    case kCommandAll:
        count = maximum;
        break;
    default:
        // Confirm and cancel have no case above, so they take this path to the base window with
        // the count untouched.
        return CUIWindow::HandleCommand(secondary, command, parameter);
    }
    // The text is rewritten only on a real change, but the command counts as handled even when the
    // count was already at its end.
    if (count != before)
        elements.SetNumberText(kCount, count, nullptr);
    return true;
}

void CItemCountWindow::Show(const Logic::Kv::CItemStack& stack, int32_t a, int32_t b)
{
    // Returning before anything is written keeps the previous stack, count and origin intact.
    if (stack.IsEmpty())
        return;
    sourceA = a;
    sourceB = b;
    const Logic::Kv::CItemDefinitionTable* table = DesktopItemTable(*gameDesktop);
    const Logic::Kv::SItemDefinition* definition =
        table != nullptr ? Logic::Kv::FindItemDefinition(*table, stack.id) : nullptr;
    if (slot != nullptr) {
        if (definition != nullptr)
            slot->SetItemStack(stack, *definition);
        else
            slot->Clear();
    }
    maximum = stack.count;
    // The half is rounded down: 7 proposes 3, and a single item proposes 0.
    count = stack.count / 2;
    SetEnabled(true, true);
    SetVisible(this, true);
    elements.SetNumberText(kCount, count, nullptr);
}

}  // namespace Client::Interface
