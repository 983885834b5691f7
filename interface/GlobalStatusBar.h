// The global status bar: day, clock, day/night picture, the balance with a
// rolling counter, and the options and laptop buttons. The strategic map,
// the combat HUD and the game-start window each own one and refresh it
// every frame. Main thread only.
#pragma once

#include "interface/InterfaceHelpers.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"

#include <cstdint>
#include <string>

namespace Logic::Kv {
class CSystem;
}

namespace Client::Interface {

class CDesktop;

class CGlobal : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 14;
    static constexpr uint32_t kLayer = 20;
    static constexpr SUIRect kRect{0, 0, 262, 36};
    static constexpr uint32_t kDayImage = 386, kNightImage = 387;
    static constexpr uint32_t kUnreadMailImage = 448, kLaptopImage = 102;
    // The laptop button's command, which the bar answers itself.
    static constexpr uint32_t kLaptopCommand = 3001;
    enum ESlot : uint32_t { kDayNumber = 0, kTime, kOptions, kLaptop, kDaytimeView, kBalance };

    explicit CGlobal(CDesktop& desktop);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    // The laptop's command opens the laptop; every other goes up.
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;

    // Every frame. The laptop button is enabled only on the strategic map of
    // a running game that is not the tutorial: the only way into hiring.
    void UpdateStatus(Logic::Kv::CSystem* logic);

    // Night before six and from eleven in the evening.
    static bool IsNight(int32_t hourOfDay) { return hourOfDay < 6 || hourOfDay == 23; }

    CDesktop& desktop;
    CUINamedElements elements;
    CRollingCounter balance;

private:
    void SetTemplateImage(uint32_t slot, uint32_t image);

    // What the elements show: set again only when it changes, the clock
    // by the minute.
    uint32_t shownMinute = UINT32_MAX;
    int32_t shownBalance = 0;
    bool balanceSet = false;
    uint32_t shownDaytime = 0, shownLaptop = 0;
};

}  // namespace Client::Interface
