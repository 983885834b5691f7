// The demo played end to end in process: a table of steps, each its input
// frame by frame, the condition that ends it and a frame budget, run from
// the input service's poll, which the game makes once a frame wherever it
// is (the intro, the main loop). A step that runs out of frames fails with
// its name, its condition, the desktop's module and overlay and the last
// log lines, and keeps the frame as a picture. Clicks aim at the elements
// the template set names, where the desktop's window tree shows them.
#pragma once

#include "base/BaseTimer.h"
#include "client/ClientApplication.h"
#include "client/ClientSystem.h"
#include "interface/Desktop.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/support/ScriptedInput.h"
#include "ui/UITemplates.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace scenario {

// One thirtieth of a second at every read: the loop reads the clock once a
// frame, so every frame lasts 1/30 s of the game's time.
class CThirtiethClock final : public CBaseTimerClock {
public:
    uint64_t ReadCounter() const override
    {
        const uint64_t read = ++reads;
        if (onRead)
            onRead();
        return read;
    }
    uint64_t ReadFrequency() const override { return 30; }

    mutable uint64_t reads = 0;
    std::function<void()> onRead;
};

// The scripted input service that hands every poll to the scenario first.
class CScenarioInput : public testinput::CScriptedInput {
public:
    void Update() override
    {
        if (onPoll)
            onPoll();
        CScriptedInput::Update();
    }
    std::function<void()> onPoll;
};

inline CScenarioInput* Input()
{
    return dynamic_cast<CScenarioInput*>(CCntrlMain::GetInstance());
}

// The template of that name anywhere in the set, or null.
inline const CUIWindowTemplate* FindTemplate(const std::vector<std::unique_ptr<CUIWindowTemplate>>& list,
                                             const std::string& name)
{
    for (const auto& window : list) {
        if (window->name == name)
            return window.get();
        if (const CUIWindowTemplate* found = FindTemplate(window->children, name))
            return found;
    }
    return nullptr;
}

inline const CUIWindowTemplate* FindTemplate(const CUITemplates& templates, const std::string& name)
{
    for (const auto& [id, group] : templates.groups)
        if (const CUIWindowTemplate* found = FindTemplate(group.windows, name))
            return found;
    return nullptr;
}

inline void CollectShownButtons(CUIWindow& window, const CUIWindowTemplate& pattern,
                                std::vector<CUIWindowButtonElement*>& out)
{
    if (!window.IsVisible())
        return;
    if (auto* button = dynamic_cast<CUIWindowButtonElement*>(&window))
        if (button->command == pattern.command &&
            (pattern.layout.width <= 0 || button->Width() == pattern.layout.width) &&
            (pattern.layout.height <= 0 || button->Height() == pattern.layout.height))
            out.push_back(button);
    for (CUIWindow* child : window.Children())
        CollectShownButtons(*child, pattern, out);
}

// The shown buttons the template of that name made, in the tree's order:
// those with its command and its size, under shown parents only.
inline std::vector<CUIWindowButtonElement*> ShownButtons(Client::Interface::CDesktop& desktop,
                                                         const std::string& name)
{
    std::vector<CUIWindowButtonElement*> out;
    const CUITemplates* templates = desktop.GetTemplates();
    const CUIWindowTemplate* pattern = templates != nullptr ? FindTemplate(*templates, name) : nullptr;
    if (pattern != nullptr)
        CollectShownButtons(desktop, *pattern, out);
    return out;
}

inline SUIPoint Centre(const SUIRect& rect)
{
    return SUIPoint{int16_t((rect.left + rect.right) / 2), int16_t((rect.top + rect.bottom) / 2)};
}

// A step of the scenario.
struct SStep {
    std::string name;
    // What ends it, in words for the failure.
    std::string until;
    int budget = 0;
    // The input of the step's frame n, from 0.
    std::function<void(int)> act;
    std::function<bool()> done;
    // A named screen: the frame after the step ends is compared with the
    // reference's and kept.
    std::string screen = {};
};

// Where a click goes; none while the target is not shown.
using Aim = std::function<std::optional<SUIPoint>()>;

// Over the target, pressed, released, one frame each, once the target is
// shown; the secondary button for secondary. Keys held down with it.
inline std::function<void(int)> Click(Aim aim, bool secondary = false, std::vector<int32_t> held = {})
{
    auto phase = std::make_shared<int>(0);
    auto at = std::make_shared<SUIPoint>();
    return [=](int) {
        CScenarioInput* input = Input();
        if (input == nullptr)
            return;
        if (*phase == 0) {
            const std::optional<SUIPoint> where = aim();
            if (!where)
                return;
            *at = *where;
        }
        if (*phase > 2)
            return;
        const bool down = *phase == 1;
        input->Pointer(at->x, at->y, down && !secondary, down && secondary);
        for (int32_t key : held)
            input->keyDown[key] = *phase <= 2;
        ++*phase;
        if (*phase == 3)
            for (int32_t key : held)
                input->keyDown[key] = false;
    };
}

// The first shown button of the template.
inline Aim Named(std::function<Client::Interface::CDesktop*()> desktop, std::string name, size_t index = 0)
{
    return [=]() -> std::optional<SUIPoint> {
        Client::Interface::CDesktop* shown = desktop();
        if (shown == nullptr)
            return std::nullopt;
        const std::vector<CUIWindowButtonElement*> buttons = ShownButtons(*shown, name);
        if (buttons.size() <= index || buttons[index]->HasFlag(WF_DISABLED))
            return std::nullopt;
        return Centre(buttons[index]->rect);
    };
}

// A key pressed for one frame and let go the next.
inline std::function<void(int)> Tap(int32_t key)
{
    return [key](int frame) {
        if (CScenarioInput* input = Input())
            input->keyDown[key] = frame == 0;
    };
}

inline std::function<void(int)> Nothing()
{
    return [](int) {};
}

// Runs the steps, one poll at a time.
class CScenario {
public:
    void Poll()
    {
        if (finished || failed)
            return;
        ++polls;
        if (inStep > 0 && steps[at].done()) {
            passed.push_back(steps[at].name);
            stepFrames.push_back(inStep);
            if (!steps[at].screen.empty())
                pendingScreen = steps[at].screen;
            ++at;
            inStep = 0;
            if (at == steps.size()) {
                finished = true;
                return;
            }
        } else if (inStep >= steps[at].budget) {
            Fail();
            return;
        }
        if (steps[at].act)
            steps[at].act(inStep);
        ++inStep;
    }

    const std::string& Current() const
    {
        static const std::string none = "(none)";
        return at < steps.size() ? steps[at].name : none;
    }

    std::vector<SStep> steps;
    // The module and overlay of the failure; the last log lines.
    std::function<std::string()> where;
    size_t at = 0;
    int inStep = 0;
    int polls = 0;
    bool finished = false;
    bool failed = false;
    std::string failure;
    std::vector<std::string> passed;
    std::vector<int> stepFrames;
    std::string pendingScreen;
    std::string failedFrame;

private:
    void Fail()
    {
        failed = true;
        std::ostringstream text;
        text << "step \"" << steps[at].name << "\" ran out of its " << steps[at].budget
             << " frames waiting for: " << steps[at].until << "; " << (where ? where() : std::string());
        {
            std::lock_guard<std::mutex> guard(ClientTest::LogMutex());
            const std::vector<std::string>& lines = ClientTest::LogLines();
            text << "; last log lines:";
            for (size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i)
                text << "\n  " << lines[i];
        }
        failure = text.str();
        failedFrame = "failed_" + steps[at].name;
        ADD_FAILURE() << failure;
        if (CGameApplication* application = CGameApplication::GetInstance())
            application->quit = true;
    }
};

}  // namespace scenario
