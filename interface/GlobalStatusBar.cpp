/*
 * Keeps the status bar in step with the world. UpdateStatus polls time, money and mail, and
 * compares each with the value last shown, so that texts and images are set only on a change. The
 * laptop button's enabled state is the exception and is set at every call.
 */
#include "interface/GlobalStatusBar.h"

#include "base/BaseFormat.h"
#include "interface/Desktop.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldMap.h"

namespace Client::Interface {

namespace {

const char* const kBarElements[] = {"GLOB_CurrentDayNumber", "GLOB_CurrentTime", "GLOB_Options",
                                    "GLOB_Laptop",           "GLOB_DaytimeView", "GLOB_Balance"};
constexpr uint32_t kSecondsPerDay = 86400;

}  // namespace

CGlobal::CGlobal(CDesktop& desktop)
    : CUIWindow(kRect, 0),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      elements(kBarElements, uint32_t(std::size(kBarElements)))
{
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, kLayer);
}

void CGlobal::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CGlobal::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

bool CGlobal::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    if (command == kLaptopCommand) {
        desktop.OpenOverlay(CDesktop::kLaptop);
        return true;
    }
    return CUIWindow::HandleCommand(secondary, command, parameter);
}

void CGlobal::SetTemplateImage(uint32_t slot, uint32_t image)
{
    if (desktop.GetTemplates() == nullptr)
        return;
    if (const SUITemplateImage* found = desktop.GetTemplates()->FindImage(image))
        elements.SetImage(slot, found->texture, found->rect);
}

void CGlobal::UpdateStatus(Logic::Kv::CSystem* logic)
{
    Logic::Kv::CWorld* world = logic != nullptr ? logic->GetWorld() : nullptr;
    const bool tutorial = logic != nullptr && logic->IsNewGameMode();
    // Done before the return below, so that without a world the button is disabled while the other
    // fields keep what they last showed.
    elements.SetEnabled(kLaptop,
                        world != nullptr && !tutorial && desktop.GetCurrentModule() == CDesktop::kStrategicMap);
    if (world == nullptr)
        return;

    const uint32_t time = world->GetGameTime();
    // Game time is in seconds, so 120 to 179 all count as minute 2 and are written once. The day
    // number starts from 0: a time of 90000 gives day 1.
    if (time / 60 != shownMinute) {
        shownMinute = time / 60;
        char buffer[kUISprintfBytes];
        UISprintf(buffer, "%d", int32_t(time / kSecondsPerDay));
        elements.SetNarrowText(kDayNumber, buffer);
        elements.SetNarrowText(kTime, Logic::Kv::CWorldMap::FormatClockTime(time).c_str());
    }

    const int32_t money = balance.Roll(world->GetFinances()->GetMoney());
    // balanceSet forces the first write, even when the balance equals the initial shownBalance.
    // The comparison uses the figure returned by Roll, as that is what the bar displays.
    if (!balanceSet || money != shownBalance) {
        elements.SetGroupedNumberText(kBalance, money);
        shownBalance = money;
        balanceSet = true;
    }

    const uint32_t daytime = IsNight(GetHourOfDay(int32_t(time))) ? kNightImage : kDayImage;
    if (daytime != shownDaytime) {
        SetTemplateImage(kDaytimeView, daytime);
        shownDaytime = daytime;
    }
    // Unread mail does not change the laptop's image in the tutorial, where the button is disabled
    // as well.
    const bool unread = world->GetCommunication().HasUnread() && !tutorial;
    const uint32_t laptop = unread ? kUnreadMailImage : kLaptopImage;
    if (laptop != shownLaptop) {
        SetTemplateImage(kLaptop, laptop);
        shownLaptop = laptop;
    }
}

}  // namespace Client::Interface
