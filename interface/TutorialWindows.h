// The tutorial's windows: the message window with the current step's
// instruction, the result window that praises a completed step or explains
// a failed one, and the panel that follows the game's tutorial and plays
// the tutorial voice. The desktop owns the panel and updates it every frame
// in the combat HUD. Main thread only.
#pragma once

#include "interface/Desktop.h"
#include "interface/GameVoices.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"
#include "ui/UIWindowElements.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Game::Kv {
class CSystem;
}

namespace Client::Interface {

// What the panel reads of the game's tutorial.
struct STutorialProgress {
    static constexpr int32_t kFailed = 0, kRunning = 1, kPassed = 2;

    int32_t step = 0;        // 0 to 57
    int32_t failedStep = 0;  // the step whose failure is to be shown
    int32_t result = kRunning;
    bool finished = false;
};

// Both windows' shared part: a template group over the desktop's rectangle
// and a fader; no input while fading.
class CTutorialWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kLayer = 30;
    static constexpr float kFadeCurve = 4.0f;
    static constexpr float kFadeIn = 0.3f, kFadeOut = 0.4f;

    CTutorialWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game, uint32_t group,
                    const char* const* names, uint32_t count);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;

    void FadeIn();
    // Once: a window already fading out or hidden is left as it is.
    void FadeOut();

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CUINamedElements elements;
    CUIFader fader;
};

class CTutorialMainWindow : public CTutorialWindow {
public:
    static constexpr uint32_t kGroup = 172;
    static constexpr uint32_t kFirstMessageText = 693;
    enum ESlot : uint32_t { kTitle = 0, kText };

    CTutorialMainWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);
    // Fades in when hidden; the step's instruction.
    void ShowStep(int32_t step);
};

class CTutorialResultWindow : public CTutorialWindow {
public:
    static constexpr uint32_t kGroup = 173;
    static constexpr uint32_t kFirstFailureText = 894, kFirstSuccessText = 1095;
    enum ESlot : uint32_t { kTitle = 0, kText, kSuccess, kFail };

    CTutorialResultWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);
    void ShowResult(int32_t step, bool success);
};

class CTutorialPanel : public CTutorialPanelRole {
public:
    static constexpr float kMessageDelay = 3.5f;
    static constexpr float kMessageFadeOut = 2.5f;
    static constexpr float kBackDelay = 3.0f;
    static constexpr float kSuccessTime = 4.0f, kFailureTime = 4.5f;
    static constexpr int32_t kFailureSound = 20, kSuccessSound = 21;
    static constexpr int32_t kStepVoices = 0, kRightVoices = 1, kWrongVoices = 2;

    // The voice message of a step's instruction; -1 for a step without.
    static int32_t StepVoice(int32_t step);

    CTutorialPanel(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);
    ~CTutorialPanel() override;

    float Start() override;
    void Update(float dt) override;
    void Reset() override;

    // The game's tutorial; none (a tutorial that counts as finished) until
    // the game presentation's tutorial is there to answer.
    std::function<const STutorialProgress*()> tutorial = [] { return nullptr; };
    void SetVoices(CGameVoices* replacement) { voices = replacement; }

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CTutorialMainWindow* messageWindow;
    CTutorialResultWindow* resultWindow;
    int32_t shownStep = -1;
    bool failurePending = true;
    float messageTimer = 0.0f;
    float resultTimer = 0.0f;
    float introTimer = 0.0f;

private:
    bool IsTutorialGame() const;

    std::unique_ptr<CAudioManagerVoices> audioVoices;
    CGameVoices* voices;
};

}  // namespace Client::Interface
