// Hiring through the laptop in the program run in process on the demo set:
// "New game", the status bar's laptop button, the KORVEX tab, a portrait, the
// contact button and the call's answers clicked through the scripted
// pointer, on a clock of 20 ms steps.
#include <gtest/gtest.h>

#include "CampaignSteps.h"
#include "ClientTestSupport.h"
#include "DemoSetFixture.h"

#include "client/ClientSystem.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/DialogWindow.h"
#include "interface/GlobalStatusBar.h"
#include "interface/Laptop.h"
#include "interface/LaptopKorvex.h"
#include "interface/StrategicMap.h"
#include "logic/System.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldTroopManager.h"
#include "tests/client/ProgramDemoSet.h"
#include "ui/UIWindowElements.h"

#include <functional>
#include <string>
#include <vector>

using namespace ClientTest;

namespace {

using namespace Client::Interface;

// Seconds added to the script's own clock per call. It serves the waiting limit only: 90 s are
// 4500 calls.
constexpr float kFrame = 0.02f;
// Main texts: a hired mercenary's status on the roster.
constexpr uint32_t kHiredText = 1018;

class LaptopHiringProgramTest : public CDemoSetFixture {
protected:
    void SetUp() override
    {
        // Has to come first, as the demo set is written into the folder the base fixture provides.
        CDemoSetFixture::SetUp();
        // A fatal failure in the helper ends the set-up here, and the test body is then not run.
        ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
        SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    }
};

// A step of the run: once ready holds, seen looks at the program and the
// button named, if any, is clicked.
struct SStep {
    // Also the text reported when the step never gets ready or has no button to click.
    std::string what;
    // Asked on each script call until it holds, then not again for this step. It must be set,
    // while the other two functions may be empty.
    std::function<bool()> ready;
    // Asked anew on each call during the click; a null result ends the run as stuck.
    std::function<const CUIWindowButtonElement*()> button;
    // Runs once, before this step's own click, so it sees what the previous steps brought about.
    std::function<void()> seen;
};

// The money in the laptop's balance block: digits in groups of three.
std::u16string Grouped(int32_t money)
{
    // Works from the right so that the positions still to come stay valid: 1234567 becomes
    // 1234,567 and then 1,234,567. Stopping at 0 keeps 500 free of a leading comma. The amount
    // must not be negative, as the sign would count as a digit.
    std::string digits = std::to_string(money);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return std::u16string(digits.begin(), digits.end());
}

TEST_F(LaptopHiringProgramTest, ASecondContactAfterAnUnansweredCallRingsAndAcceptingHiresHimBackOnTheRoster)
{
    CScriptedApplication application;
    float time = 0.0f, stepFrom = 0.0f;
    size_t at = 0;
    CClick click;
    // True from the moment a step is ready until its click is finished, which keeps ready and seen
    // from running again in between.
    bool clicking = false;
    std::string stuck;
    // These pointers are null until the first script call and are fetched again on each one. The
    // lambdas below capture them by reference and so may be built before the program runs.
    CDesktop* desktop = nullptr;
    CLaptopWindow* laptop = nullptr;
    CDialogWindow* dialog = nullptr;
    Logic::Kv::CWorld* world = nullptr;

    auto roster = [&] { return laptop->Browser(CLaptopWindow::kKORVEX)->Roster(); };
    auto details = [&] { return laptop->Browser(CLaptopWindow::kKORVEX)->Details(); };
    // Searches by name among the visible items, since his place on the roster is not fixed here;
    // null while he is not shown.
    auto tile = [&]() -> CLaptopKORVEXMercItemWindow* {
        for (uint32_t i = 0; i < CLaptopBrowserKORVEXWindow::kItemCount; ++i)
            if (roster()->Item(i)->IsVisible() && roster()->Item(i)->mercName == "Karel")
                return roster()->Item(i);
        return nullptr;
    };
    auto portrait = [&]() -> const CUIWindowButtonElement* { return tile() != nullptr ? tile()->portrait : nullptr; };
    auto contact = [&]() -> const CUIWindowButtonElement* {
        return details()->elements.Button(CLaptopBrowserKORVEXMercDetailsWindow::kContactButton);
    };
    // Returns a function for the step table. k is copied because the parameter is gone by the time
    // the step runs, while dialog is read at the click.
    auto answer = [&](uint32_t k) {
        return [&, k]() -> const CUIWindowButtonElement* {
            return dialog->elements.Button(CDialogWindow::kOption1 + k);
        };
    };
    auto offered = [&](uint32_t k) { return dialog->elements.Element(CDialogWindow::kOption1 + k)->IsVisible(); };
    // Being the open overlay is not enough: the fader must have finished as well before the window
    // counts as ready for clicks.
    auto laptopShown = [&] {
        return desktop->GetOpenOverlayIndex() == CDesktop::kLaptop && laptop->fader.state == CUIFader::kShown;
    };
    auto fee = [&] {
        return world->FindCharacterByName("Karel")
            ->GetTemplate()
            .values[Logic::Kv::SCharacterTemplate::VALUE_HIRING_FEE];
    };

    // State before the first call, against which the later steps compare.
    int32_t money = 0;
    size_t troop = 0, booked = 0;
    // Set inside the steps, to prove at the end that the checks there were really reached.
    bool rangAgain = false, hired = false, backOnRoster = false;
    const std::vector<SStep> steps = {
        {"New game", [&] { return NewGameButton(*desktop) != nullptr; }, [&] { return NewGameButton(*desktop); }, {}},
        {"the laptop button",
         [&] {
             // The world alone is not enough; the squad must be deployed and the strategic map be
             // the current module, as the button is taken from its status bar.
             return world != nullptr && DeployedSquad(*world) != nullptr &&
                    desktop->GetCurrentModule() == CDesktop::kStrategicMap;
         },
         [&]() -> const CUIWindowButtonElement* {
             auto* map = dynamic_cast<CStrategicMap*>(desktop->GetModule(CDesktop::kStrategicMap));
             return map != nullptr ? map->GetWindow()->GetStatusBar()->elements.Button(CGlobal::kLaptop) : nullptr;
         },
         {}},
        {"the KORVEX tab", laptopShown,
         [&] { return static_cast<const CUIWindowButtonElement*>(laptop->tabs.Element(CLaptopWindow::kKORVEX)); },
         {}},
        {"his portrait", [&] { return roster()->IsVisible() && tile() != nullptr; }, portrait, {}},
        {"contact", [&] { return details()->IsVisible(); }, contact,
         [&] {
             // Noted just before the first click on contact, so anything the unanswered call
             // changed would show later.
             troop = world->GetTroopManager().GetEntries().size();
             booked = world->GetFinances()->GetTransactions().GetRecords().size();
             money = world->GetFinances()->GetMoney();
         }},
        // Nobody answers: he grows impatient, says he is hanging up, and does.
        {"close after he hung up", [&] { return dialog->hiring->phase == 3 && offered(1); }, answer(1), {}},
        {"his portrait again", [&] { return laptopShown() && roster()->IsVisible() && tile() != nullptr; }, portrait,
         {}},
        {"contact again", [&] { return details()->IsVisible(); }, contact, {}},
        {"accept",
         [&] {
             // The dialog window exists while closed too, so the overlay is checked as well as the
             // phase to tell that the second call is open.
             return desktop->GetOpenOverlayIndex() == CDesktop::kDialog && dialog->hiring->phase == 2 && offered(0);
         },
         answer(0),
         [&] {
             rangAgain = true;
             // Runs before accept is clicked, so the counts still show the effect of the first
             // call alone.
             EXPECT_EQ(world->GetTroopManager().GetEntries().size(), troop) << "the first call hired nobody";
             EXPECT_EQ(world->GetFinances()->GetMoney(), money);
         }},
        {"close after the contract", [&] { return dialog->hiring->phase == 3 && offered(1); }, answer(1),
         [&] {
             hired = world->GetTroopManager().HasCharacterNamed("Karel");
             // Phase 3 is also reached when he hangs up; the contract flag tells the two endings
             // apart.
             EXPECT_TRUE(dialog->hiring->contract);
             EXPECT_EQ(world->GetTroopManager().GetEntries().size(), troop + 1);
             EXPECT_EQ(world->GetFinances()->GetMoney(), money - fee());
             const auto& records = world->GetFinances()->GetTransactions().GetRecords();
             // Leaves only this lambda when it fails, which protects the back() calls below from
             // an empty list; the script itself goes on.
             ASSERT_EQ(records.size(), booked + 1);
             EXPECT_EQ(records.back().kind, Logic::Kv::CWorldFinances::TRANSACTION_HIRE);
             EXPECT_EQ(records.back().amount, -fee());
         }},
        {"back in the laptop", [&] { return laptopShown() && roster()->IsVisible() && tile() != nullptr; }, {},
         [&] {
             backOnRoster = true;
             EXPECT_TRUE(laptop->tabs.Element(CLaptopWindow::kKORVEX)->HasFlag(WF_SELECTED));
             EXPECT_EQ(tile()->elements.Element(CLaptopKORVEXMercItemWindow::kStatus)->text,
                       desktop->GetText(CDesktop::kMainText, kHiredText));
             EXPECT_TRUE(tile()->elements.Element(CLaptopKORVEXMercItemWindow::kStatus)->IsVisible());
         }},
        // The balance rolls down to what is left after his fee.
        {"the balance less his fee",
         [&] { return laptopShown() && laptop->balance.Element(0)->text == Grouped(money - fee()); }, {}, {}},
    };
    // Each call moves the run on by at most one step; false ends it, either with all steps done or
    // with the reason in stuck.
    application.script = [&](int) -> bool {
        time += kFrame;
        desktop = application.GetSystem()->GetDesktop();
        laptop = dynamic_cast<CLaptopWindow*>(desktop->GetOverlay(CDesktop::kLaptop));
        dialog = dynamic_cast<CDialogWindow*>(desktop->GetOverlay(CDesktop::kDialog));
        Logic::Kv::CSystem* rules = application.GetSystem()->GetGame()->GetKvLogicSystem();
        world = rules != nullptr ? rules->GetWorld() : nullptr;
        // Checked before any step runs, because the step functions use both windows without
        // testing them.
        if (laptop == nullptr || dialog == nullptr) {
            stuck = "no laptop or dialog window";
            return false;
        }
        if (at == steps.size())
            return false;
        const SStep& step = steps[at];
        if (!clicking) {
            if (!step.ready()) {
                // The unanswered call lasts about 40 s.
                if (time - stepFrom > 90.0f) {
                    stuck = step.what;
                    return false;
                }
                return true;
            }
            // Reached only in the call where ready first holds.
            if (step.seen)
                step.seen();
            clicking = true;
            // A fresh click for each step, so no progress carries over from the last one.
            click = CClick();
        }
        // A step without a button is finished once it has been seen, and the last one ends the run
        // here.
        if (!step.button) {
            clicking = false;
            ++at;
            stepFrom = time;
            return at < steps.size();
        }
        const CUIWindowButtonElement* button = step.button();
        if (button == nullptr) {
            stuck = step.what + ": no button";
            return false;
        }
        // The click is spread over calls; the step counts as done, and the next wait starts, only
        // when it reports completion.
        if (click.Step(*button)) {
            clicking = false;
            ++at;
            stepFrom = time;
        }
        return true;
    };
    EXPECT_EQ(Run(application), 0);
    // Comes before the other checks so that a stalled run names the step it waited for.
    ASSERT_EQ(stuck, "") << "waited in vain";
    EXPECT_EQ(at, steps.size());
    EXPECT_TRUE(rangAgain) << "the second contact rang";
    EXPECT_TRUE(hired);
    EXPECT_TRUE(backOnRoster);
}

}  // namespace
