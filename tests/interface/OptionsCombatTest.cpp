// The game menu's save button on the tactical module over the rules' yard
// level: while the level's combat is not quiet it is disabled, and the
// menu shown again three seconds after the last shot offers it.
#include "tests/interface/YardDesktopTestSupport.h"

#include "interface/OptionsWindow.h"
#include "logic/ai/TankTurret.h"
#include "logic/tactical/Vehicle.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace dtest;
using Client::Interface::COptionsMainWindow;
using Client::Interface::COptionsWindow;

class OptionsCombatTest : public YardDesktopTest {
protected:
    bool SaveEnabled() const
    {
        auto* page = dynamic_cast<COptionsMainWindow*>(options->GetPage(COptionsWindow::kGameMenuPage));
        EXPECT_TRUE(page->IsVisible());
        return !page->elements.Element(COptionsMainWindow::kSaveGame)->HasFlag(WF_DISABLED);
    }
    // The game menu shown anew: to the settings and back.
    void ShowGameMenuAgain()
    {
        for (uint32_t command : {3212u, 3213u}) {
            CUIWindow* button = nullptr;
            std::vector<CUIWindow*> open = {options};
            while (!open.empty() && button == nullptr) {
                CUIWindow* window = open.back();
                open.pop_back();
                auto* candidate = dynamic_cast<CUIWindowButtonElement*>(window);
                if (candidate != nullptr && candidate->command == command && window->IsVisible())
                    button = window;
                for (CUIWindow* child : window->Children())
                    if (child->IsVisible())
                        open.push_back(child);
            }
            ASSERT_NE(button, nullptr) << command;
            Click(button->rect);
        }
        ASSERT_EQ(options->GetCurrentPage(), uint32_t(COptionsWindow::kGameMenuPage));
    }

    COptionsWindow* options = nullptr;
};

TEST_F(OptionsCombatTest, SavingIsOfferedInTheTacticalModuleOnlyOnceTheCombatHasBeenQuietForThreeSeconds)
{
    Logic::Kv::CCombat& combat = rules->GetLevelInstance()->GetCombat();
    ASSERT_FALSE(combat.IsAlwaysQuiet());
    Client::Interface::SDesktopCreators creators = Creators({2202, 2202}, {});
    creators.overlays[CDesktop::kOptions] = Client::Interface::GameWindowCreators().overlays[CDesktop::kOptions];
    MakeDesktop(creators);
    options = dynamic_cast<COptionsWindow*>(desktop->GetOverlay(CDesktop::kOptions));
    ASSERT_NE(options, nullptr);

    // The yard's tank is engaged: the fight goes on.
    rules->Update(0.5f, false, 0);
    Logic::Kv::CVehicleTank* tank = nullptr;
    for (const auto& [id, vehicle] : combat.GetVehicles())
        if (auto* found = dynamic_cast<Logic::Kv::CVehicleTank*>(vehicle); found != nullptr && found->IsEngaged())
            tank = found;
    ASSERT_NE(tank, nullptr);
    ASSERT_FALSE(combat.IsOutOfCombat());
    desktop->SwitchModule(CDesktop::kCombatHUD, true);
    Click(ModuleButtonRect());
    SettleOverlay();
    ASSERT_TRUE(options->IsVisible());
    EXPECT_FALSE(SaveEnabled());

    // The tank is put out of action with its last shot; 2.5 s of quiet
    // are not enough.
    tank->GetTurret().state = Logic::Kv::STankTurret::STATE_OFF;
    int32_t step = 1;
    for (int i = 0; i < 5; ++i)
        rules->Update(0.5f, false, step++);
    ASSERT_NEAR(combat.GetQuietTime(), 2.5f, 1e-4f);
    ASSERT_NO_FATAL_FAILURE(ShowGameMenuAgain());
    EXPECT_FALSE(SaveEnabled());

    // At 3 s the open menu stays as it was shown; shown again it offers
    // saving.
    rules->Update(0.5f, false, step++);
    ASSERT_TRUE(combat.IsOutOfCombat());
    EXPECT_FALSE(SaveEnabled());
    ASSERT_NO_FATAL_FAILURE(ShowGameMenuAgain());
    EXPECT_TRUE(SaveEnabled());
}

}  // namespace
