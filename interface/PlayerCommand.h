// The combat HUD's action bar: the stance, fire-mode, guard, halt, trade,
// roof and leave-level buttons of template group 29, showing which orders
// the current mercenary can take. Its buttons' commands reach the HUD,
// which turns them into orders. Main thread only.
#pragma once

#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"

#include <cstdint>
#include <string>

namespace Logic::Kv {
class CPlayer;
class CPlayerControl;
}  // namespace Logic::Kv

namespace Client::Interface {

class CDesktop;

class CPlayerCommand : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 29;
    enum ESlot : uint32_t {
        kLeaveLevel = 0,
        kLeaveLevelUnavailable,
        kToggleRoof,
        kToggleRoofUnavailable,
        kTrade,
        kGuard,
        kHalt,
        kFireModeSingle,
        kFireModeBurst,
        kStanceAiming,
        kStanceStanding,
        kStanceDucked,
        kStanceProne,
        kSlotCount
    };
    static const char* const kElementNames[kSlotCount];

    CPlayerCommand(CDesktop& desktop, const SUIRect& rect);
    ~CPlayerCommand() override;

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;

    // No current mercenary: only the leave-level and roof pairs.
    void ShowEmpty();
    void ShowPlayer(const Logic::Kv::CPlayerControl& control);
    void SetLeaveLevelAvailable(bool available);
    void SetRoofToggleAvailable(bool available);

    // Whether the player may be given orders: alive in the rules and
    // neither dying nor dead.
    static bool CanTakeOrders(const Logic::Kv::CPlayer& player);

    CDesktop& desktop;
    CUINamedElements elements;
};

}  // namespace Client::Interface
