// What the window, element and desktop tests share: an input service whose
// keys, buttons and pointer a test scripts poll by poll, a pad source that
// fills its controller block the same way, and a root window that records
// the commands, sounds and tool-tips reaching it.
#pragma once

#include "input/CntrlMain.h"
#include "tests/support/ScriptedInput.h"
#include "ui/UIDesktop.h"
#include "ui/UIWindow.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace uitest {

using testinput::NextKeyState;

class CScriptedPad : public CCntrlController {
public:
    void Update(int32_t* block) override
    {
        block[CUIControls::kPadStickX] = stickX;
        block[CUIControls::kPadStickY] = stickY;
        for (int32_t b = 0; b < 16; ++b) {
            states[b] = NextKeyState(states[b], down[b]);
            block[CUIControls::kPadButtons + b] = states[b];
        }
    }

    int32_t stickX = 0;
    int32_t stickY = 0;
    bool down[16] = {};
    int32_t states[16] = {};
};

using testinput::CScriptedInput;

struct SCommand {
    uint32_t secondary, command, parameter;
    bool operator==(const SCommand& o) const
    {
        return std::tie(secondary, command, parameter) == std::tie(o.secondary, o.command, o.parameter);
    }
};

// Answers what reaches the top of a tree: every command is taken, key k is
// named "K<k>".
class CRecordingRoot : public CUIWindow {
public:
    explicit CRecordingRoot(const SUIRect& rect = {0, 0, 640, 480}, uint32_t flags = WF_PASSIVE)
        : CUIWindow(rect, flags)
    {
    }
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override
    {
        commands.push_back({secondary, command, parameter});
        return true;
    }
    void PlaySound(int32_t sound) override { sounds.push_back(sound); }
    void ShowToolTip(const std::u16string& text) override { toolTips.push_back(text); }
    bool GetKeyName(uint32_t key, std::u16string& name) override
    {
        const std::string text = "K" + std::to_string(key);
        name.assign(text.begin(), text.end());
        return true;
    }

    std::vector<SCommand> commands;
    std::vector<int32_t> sounds;
    std::vector<std::u16string> toolTips;
};

// The input service, the controls over it and a root: one frame is a poll,
// the controls' refresh and the root's input pass.
class CWindowBench {
public:
    CWindowBench() : input(new CScriptedInput), controls(input) {}
    ~CWindowBench() { input->Release(); }
    CWindowBench(const CWindowBench&) = delete;
    CWindowBench& operator=(const CWindowBench&) = delete;

    bool Frame(CUIWindow& root, float dt = 0.05f)
    {
        input->Update();
        controls.Update();
        return root.Update(controls, dt);
    }

    CScriptedInput* input;
    CUIControls controls;
};

}  // namespace uitest
