// The dialog in which the player chooses how many items of a stack to take:
// the stack in a slot, a count changed with buttons and keys, and the
// confirming (433) and cancelling (434) commands passed on to the owner,
// which reads the count and the stack's origin. Main thread only.
#pragma once

#include "logic/world/ItemStack.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"

#include <cstdint>

namespace Client::Interface {

class CDesktop;
class CPlayerInventorySlot;

class CItemCountWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 166;
    static constexpr uint8_t kBackgroundLayer = 80;
    static constexpr uint32_t kLayer = 81;
    enum ESlot : uint32_t { kCount = 0, kInv, kTitle, kDec, kInc, kNone, kAll, kOK };
    enum ECommand : uint32_t {
        kCommandIncrease = 429,
        kCommandDecrease = 430,
        kCommandIncreaseTen = 431,
        kCommandDecreaseTen = 432,
        kCommandConfirm = 433,
        kCommandCancel = 434,
        kCommandNone = 435,
        kCommandAll = 436
    };
    static const char* const kSlotNames[8];

    CItemCountWindow(CDesktop* desktop, const SUIRect& rect);

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    CUIWindowButtonElement* CreateImageButton(const std::string& name, const SUIRect& rect, CUIFontOutput* fontOutput,
                                              uint32_t command) override;

    // Shows the stack and proposes half its count; an empty stack is ignored.
    void Show(const Logic::Kv::CItemStack& stack, int32_t sourceA, int32_t sourceB);

    CDesktop* gameDesktop;
    CUINamedElements elements;
    CPlayerInventorySlot* slot = nullptr;
    int32_t count = 0;
    int32_t maximum = 0;
    int32_t sourceA = 12;
    int32_t sourceB = -1;
};

}  // namespace Client::Interface
