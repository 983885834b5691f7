/*
 * Shows the tutorial's instructions and results in two fading windows and decides when each
 * appears. CTutorialPanel::Update compares the game's current step with shownStep and sets timers;
 * as these run down, the old instruction fades out, the new one comes in with its voice, and the
 * result closes. The windows only bind their texts and run their own faders. Start resets the
 * timers and plays the opening voice, and no step is compared until the time that voice returned
 * has run down.
 */
#include "interface/TutorialWindows.h"

#include "game/KvSystem.h"
#include "logic/System.h"

#include <array>
#include <utility>

namespace Client::Interface {

namespace {

// Both name lists must keep the order of their window's ESlot, because texts and marks are
// addressed by position.
const char* const kMessageElements[] = {"TUTORIAL_Title", "TUTORIAL_Text"};
const char* const kResultElements[] = {"TUTORIAL_Title", "TUTORIAL_Text", "TUTORIAL_Success", "TUTORIAL_Fail"};

// The steps whose instruction is spoken, with their voice message.
constexpr std::array<std::pair<int32_t, int32_t>, 13> kStepVoiceTable = {{
    {0, 1}, {7, 2}, {9, 3}, {14, 4}, {22, 7}, {27, 5}, {30, 6},
    {34, 8}, {39, 9}, {46, 10}, {50, 11}, {52, 12}, {57, 13},
}};

}  // namespace

CTutorialWindow::CTutorialWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game, uint32_t group,
                                 const char* const* names, uint32_t count)
    : CUIWindow(rect, WF_PASSIVE), CUITemplatesVisitor(&desktop), desktop(desktop), game(game), elements(names, count)
{
    // This runs during construction, so OnElementBound resolves to this class's version even if a
    // derived class overrides it.
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(group, *this, this, kLayer);
}

void CTutorialWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

bool CTutorialWindow::Update(CUIControls& input, float dt)
{
    // The window is hidden here, once the fader reports false, so FadeOut only has to start the
    // fade.
    if (!fader.Update(this, dt)) {
        if (IsVisible())
            SetVisible(this, false);
        return false;
    }
    if (fader.state == CUIFader::kShown && IsVisible())
        return CUIWindow::Update(input, dt);
    return false;
}

void CTutorialWindow::FadeIn()
{
    fader.StartFadeIn(kFadeCurve, kFadeIn);
    // Alpha drops to zero before the window becomes visible, so it does not flash at its earlier
    // opacity.
    SetAlpha(0.0f, true);
    SetVisible(this, true);
}

void CTutorialWindow::FadeOut()
{
    // The panel calls this on every update after the tutorial has finished; without the state
    // check each call would begin the fade anew.
    if (IsVisible() && fader.state != CUIFader::kFadingOut)
        fader.StartFadeOut(kFadeCurve, kFadeOut);
}

CTutorialMainWindow::CTutorialMainWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CTutorialWindow(desktop, rect, game, kGroup, kMessageElements, uint32_t(std::size(kMessageElements)))
{
}

void CTutorialMainWindow::ShowStep(int32_t step)
{
    if (!IsVisible())
        FadeIn();
    elements.SetText(kText, desktop.GetText(CDesktop::kHelpText, kFirstMessageText + uint32_t(step)));
}

CTutorialResultWindow::CTutorialResultWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CTutorialWindow(desktop, rect, game, kGroup, kResultElements, uint32_t(std::size(kResultElements)))
{
}

void CTutorialResultWindow::ShowResult(int32_t step, bool success)
{
    FadeIn();
    // Step 3 reads text 1098 on success and 897 on failure.
    const uint32_t base = success ? kFirstSuccessText : kFirstFailureText;
    elements.SetText(kText, desktop.GetText(CDesktop::kHelpText, base + uint32_t(step)));
    elements.SetVisible(kSuccess, success);
    elements.SetVisible(kFail, !success);
}

int32_t CTutorialPanel::StepVoice(int32_t step)
{
    // Step 22 gives message 7, step 1 gives -1. Message 0 is not in the table; Start plays it.
    for (const auto& [voiceStep, message] : kStepVoiceTable)
        if (voiceStep == step)
            return message;
    return -1;
}

CTutorialPanel::CTutorialPanel(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : desktop(desktop),
      game(game),
      messageWindow(new CTutorialMainWindow(desktop, rect, game)),
      resultWindow(new CTutorialResultWindow(desktop, rect, game)),
      audioVoices(std::make_unique<CAudioManagerVoices>(desktop.GetAudioManager())),
      voices(audioVoices.get())
{
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (CTutorialWindow* window : {static_cast<CTutorialWindow*>(messageWindow),
                                    static_cast<CTutorialWindow*>(resultWindow)}) {
        CUIWindow::SetVisible(window, false);
        desktop.AddChild(window);
    }
}

// The windows are the desktop's children and go with it.
CTutorialPanel::~CTutorialPanel() = default;

bool CTutorialPanel::IsTutorialGame() const
{
    const Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    return rules != nullptr && rules->IsNewGameMode();
}

float CTutorialPanel::Start()
{
    messageTimer = -1.0f;
    resultTimer = -1.0f;
    shownStep = -1;
    introTimer = voices->PlayTutorialMessage(kStepVoices, 0);
    CUIWindow::SetVisible(messageWindow, false);
    CUIWindow::SetVisible(resultWindow, false);
    return introTimer;
}

void CTutorialPanel::Reset()
{
    CUIWindow::SetVisible(messageWindow, false);
    CUIWindow::SetVisible(resultWindow, false);
    voices->StopTutorial();
}

void CTutorialPanel::Update(float dt)
{
    if (!IsTutorialGame()) {
        Reset();
        return;
    }
    // Returning before the timers are touched holds them still while an overlay is open.
    if (desktop.GetOpenOverlay() != nullptr)
        return;

    bool waiting = false;
    if (introTimer > 0.0f) {
        introTimer -= dt;
        waiting = true;
    }
    if (messageTimer > 0.0f) {
        const float before = messageTimer;
        messageTimer -= dt;
        // True only on the update that crosses 2.5 s, which is 1 s after an advance or 0.5 s after
        // a step back. The 0.4 s fade then normally ends before ShowStep fades the window in
        // again.
        if (before > kMessageFadeOut && messageTimer <= kMessageFadeOut)
            messageWindow->FadeOut();
        if (messageTimer < 0.0f) {
            messageWindow->ShowStep(shownStep);
            const int32_t voice = StepVoice(shownStep);
            if (voice >= 0)
                voices->PlayTutorialMessage(kStepVoices, voice);
        }
        waiting = true;
    }
    if (resultTimer > 0.0f) {
        resultTimer -= dt;
        if (resultTimer < 0.0f)
            resultWindow->FadeOut();
    }

    // Calling an empty std::function would throw, hence the test.
    const STutorialProgress* progress = tutorial ? tutorial() : nullptr;
    if (progress == nullptr || progress->finished) {
        messageWindow->FadeOut();
        resultWindow->FadeOut();
        return;
    }
    // The result timer does not set waiting, so a failure can replace a success still on show.
    if (waiting)
        return;

    // From -1 to step 0 there is no completed step to praise, so only the instruction is
    // scheduled. From 4 to 5, success is shown for step 4 before shownStep moves on.
    if (shownStep < progress->step) {
        failurePending = true;
        messageTimer = kMessageDelay;
        if (shownStep >= 0) {
            resultWindow->ShowResult(shownStep, true);
            resultTimer = kSuccessTime;
            desktop.PlaySound(kSuccessSound);
            voices->PlayTutorialMessage(kRightVoices, -1);
        }
        shownStep = progress->step;
        return;
    }
    // Clearing the flag shows a failure once, although the result may stay failed over many
    // updates; the next advance sets it again.
    if (failurePending && progress->result == STutorialProgress::kFailed) {
        failurePending = false;
        resultWindow->ShowResult(progress->failedStep, false);
        resultTimer = kFailureTime;
        desktop.PlaySound(kFailureSound);
        voices->PlayTutorialMessage(kWrongVoices, -1);
    }
    // Going back schedules the earlier instruction without result window or sound.
    if (progress->step < shownStep) {
        shownStep = progress->step;
        messageTimer = kBackDelay;
    }
}

}  // namespace Client::Interface
