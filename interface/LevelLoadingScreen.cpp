/*
 * Runs one complete frame inside each progress report: Redraw pumps the window messages, advances
 * clock, sound, ring and fade, draws the window tree into the display, and hands this object to
 * the view, which calls back to put the interface on the target. ShowNextHint only swaps texts and
 * picture, so its changes appear with the next Redraw.
 */
#include "interface/LevelLoadingScreen.h"

#include "base/BaseRandom.h"
#include "base/BaseTimer.h"
#include "interface/ScreenFade.h"
#include "interface/WindowMessages.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "game/AudioManager.h"
#include "interface/Desktop.h"
#include "math/MatVector.h"
#include "ui/UIDesktop.h"
#include "ui/UIWindowElements.h"

namespace Client::Interface {

namespace {

// In the order of ESlot, which is how a slot finds its name; a new entry has to go into both.
const char* const kElementNames[] = {"LS_Location", "LS_Tip", "LS_Picture", "LS_Ring", "LS_Debug"};
constexpr uint32_t kClearAll = 3;
constexpr uint32_t kClearColour = 0;
constexpr int32_t kRingColumns = 8;
constexpr int32_t kRingRows = 4;

}  // namespace

CLevelLoadingScreen::CLevelLoadingScreen(CDspView* view, Client::CFadeQuad* fade, CDesktop* desktop,
                                         Game::Kv::CAudioManager* audio)
    : CUIWindow(desktop->rect, 0),
      CUITemplatesVisitor(desktop),
      desktop(desktop),
      screenFade(fade),
      display(&desktop->Display()),
      view(view),
      audio(audio),
      elements(kElementNames, uint32_t(std::size(kElementNames)))
{
    // The template set calls OnElementBound on this object while it builds the group, so the named
    // elements must already be constructed. Without templates the slots stay unbound.
    if (desktop->GetTemplates() != nullptr)
        desktop->GetTemplates()->Instantiate(kGroup, *this, this, 0);
    if (CUIWindowElement* debug = elements.Element(kDebug))
        SetVisible(debug, false);
}

CLevelLoadingScreen::~CLevelLoadingScreen() = default;

void CLevelLoadingScreen::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CLevelLoadingScreen::ShowNextHint(const std::u16string& location)
{
    elements.SetText(kLocation, location);
    // Drawn at random, so a picture may repeat, while the hints below go strictly in turn.
    const uint32_t picture = kPictureIds[BaseRand() % 4];
    if (desktop->GetTemplates() != nullptr) {
        if (const SUITemplateImage* image = desktop->GetTemplates()->FindImage(picture))
            elements.SetImage(kPicture, image->texture, image->rect);
    }
    // With nextHint at 28 this reads text 324 + 28 = 352, the last hint; the counter then wraps to
    // 0.
    elements.SetText(kTip, desktop->GetText(CDesktop::kHelpText, kFirstHintText + uint32_t(nextHint)));
    nextHint += 1;
    if (nextHint >= kHintCount)
        nextHint = 0;
}

void CLevelLoadingScreen::Redraw()
{
    display->BeginFrame();
    Client::PumpWindowMessages();
    CBaseTimer* timer = CBaseTimer::GetInstance();
    timer->Update();
    const float dt = timer->GetFrameTime();

    ringTimer -= dt;
    if (audio != nullptr)
        audio->Update(dt, CMatVector3(0.0f, 0.0f, 0.0f));
    // One step a report at most, as the timer is reset and not topped up: a report that comes half
    // a second late still moves the ring by one cell.
    if (ringTimer < 0.0f) {
        ringFrame -= 1;
        ringTimer = kRingStep;
        if (ringFrame < 0)
            ringFrame = kRingFrames;
    }
    // The cell mirrored left to right; the counter runs down, so the cells
    // play in reverse order.
    const int16_t column = int16_t(ringFrame % kRingColumns);
    // Frame 10000 gives column 0 and row 2 (10000 / 8 = 1250, 1250 % 4 = 2); frame 9999 gives
    // column 7 and row 1.
    const int16_t row = int16_t((ringFrame / kRingColumns) % kRingRows);
    elements.SetSlot3ImageRect(SUIRect{int16_t((column + 1) * kRingCell), int16_t(row * kRingCell),
                                       int16_t(column * kRingCell), int16_t(row * kRingCell + kRingCell)});

    DrawTree(*display, 0);
    if (screenFade != nullptr)
        screenFade->Update(dt);
    display->ClearBatches();

    CDspMain* main = DspEngine().display;
    if (main == nullptr || view == nullptr || !main->BeginFrame())
        return;
    // EndFrame belongs to the successful main->BeginFrame above, so it runs even when the view
    // refuses to begin.
    if (view->Begin(0, true, true)) {
        view->Clear(kClearAll, kClearColour);
        view->End(this, true);
    }
    main->EndFrame();
}

void CLevelLoadingScreen::RenderInterface(uint32_t width, uint32_t height)
{
    display->Render(float(width), float(height));
    // Drawn after the interface so that the fade covers it too.
    if (screenFade != nullptr && view != nullptr)
        Client::RenderFadeQuad(*view, *screenFade);
}

}  // namespace Client::Interface
