/*
 * Redraws the loading screen from inside the loaders' progress reports. OnProgress first advances
 * the timer, the online layer, the window messages and the audio, then queues the picture, dots
 * and title on the desktop, and finally runs one display frame. That frame passes this object to
 * the view, and RenderOverlay draws the queued desktop and the fade over it. View, fade, desktop
 * and audio manager are borrowed pointers and may each be null, in which case their part is left
 * out.
 */
#include "client/ClientLoadingScreen.h"

#include "base/BaseTimer.h"
#include "interface/ScreenFade.h"
#include "client/GameApplication.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "game/AudioManager.h"
#include "math/MatVector.h"
#include "network/NetMain.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UIText.h"

#include <algorithm>
#include <cmath>

namespace Client {

namespace {

constexpr int16_t kLargeSize = 44;
constexpr int16_t kSmallSize = 14;
constexpr uint16_t kFallbackChar = '?';
constexpr uint32_t kAlignLeft = 0;
constexpr uint32_t kAlignCentre = 1;
constexpr uint32_t kAnyFormat = 26;

std::unique_ptr<CUIFontOutput> MakeOutput(CUIDesktop* desktop, int16_t size)
{
    // Without a desktop or this font the result is null, and OnProgress leaves out the text that
    // needs it.
    CUIFont* font = desktop != nullptr ? desktop->FindFont("universe") : nullptr;
    if (font == nullptr)
        return nullptr;
    return std::make_unique<CUIFontOutput>(&desktop->Display(), font, size, kFallbackChar);
}

int16_t S16(int64_t value)
{
    // Rectangle edges are 16-bit; a value out of range stops at the limit instead of wrapping to
    // the other side.
    return int16_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

CLoadingScreen::CLoadingScreen(CDspView* view, CFadeQuad* fade, CUIDesktop* desktop,
                               Game::Kv::CAudioManager* audioManager)
    : view(view),
      fade(fade),
      desktop(desktop),
      audioManager(audioManager),
      largeFont(MakeOutput(desktop, kLargeSize)),
      smallFont(MakeOutput(desktop, kSmallSize))
{
}

CLoadingScreen::~CLoadingScreen() = default;

void CLoadingScreen::ShowPicture(const std::string& name)
{
    if (name == pictureName)
        return;
    // The old texture goes before the new one is made, so the two are not held at the same time.
    picture.reset();
    picture = std::make_unique<CDspStdTexture>("loading_" + name, 0u, 0, kAnyFormat);
    pictureName = name;
}

uint32_t CLoadingScreen::DotCount(float progress)
{
    // The total is not clamped by the stages: a report past the end still
    // shows the full row, and nothing below 0 or a NaN shows any.
    const float scaled = progress * float(kMaxDots);
    if (!(scaled > 0.0f))
        return 0;
    // The limit is applied as a float before the cast, since converting a float too large for the
    // integer is undefined. A progress of 0.5 gives 25 dots, and 1.3 gives 65, cut to 50.
    return std::min(kMaxDots, uint32_t(std::min(scaled, float(kMaxDots))));
}

SUIRect CLoadingScreen::DotBox(uint32_t index, int32_t width, int32_t height)
{
    // The row grows leftwards. In a 1920 by 1080 view dot 0 spans 1910 to 1915 across and 1042 to
    // 1072 down, and dot 49 starts at 1665.
    const int32_t right = width - 5 * int32_t(index) - 5;
    return SUIRect{S16(right - 5), S16(height - 38), S16(right), S16(height - 8)};
}

void CLoadingScreen::OnProgress()
{
    if (desktop != nullptr)
        desktop->Display().BeginFrame();
    CBaseTimer* timer = CBaseTimer::GetInstance();
    // The frame loop is not running, so the timer is advanced here; the online layer, audio and
    // fade all use the time since its last update.
    timer->Update();
    const float dt = timer->GetFrameTime();
    if (Network::CMain* online = Network::CMain::GetInstance())
        online->RunUpdate(dt);
    PumpWindowMessages();
    if (audioManager != nullptr)
        audioManager->Update(dt, CMatVector3(0.0f, 0.0f, 0.0f));

    const int32_t width = view != nullptr ? int32_t(view->width) : 0;
    const int32_t height = view != nullptr ? int32_t(view->height) : 0;
    if (desktop != nullptr) {
        CUIDisplay& display = desktop->Display();
        if (picture != nullptr) {
            const SUIRect texels{0, 0, S16(picture->GetWidth()), S16(picture->GetHeight())};
            display.AddUniformQuad(SUIRect{0, 0, 1920, 1080}, picture.get(), texels, kPictureColor, false, 0);
        }
        if (smallFont != nullptr) {
            const uint32_t dots = DotCount(GetProgress());
            for (uint32_t i = 0; i < dots; ++i)
                smallFont->OutputTextInRect(kAlignCentre, u".", DotBox(i, width, height), kAlignLeft);
        }
        if (largeFont != nullptr) {
            for (SUIColorRecord& colour : largeFont->colors)
                colour = SUIColorRecord(kTitleColor);
            const CUIText* texts = desktop->FirstText();
            // With no texts loaded the title is empty, and the rest of the screen is still drawn.
            const std::u16string title = texts != nullptr ? texts->GetText(1) : std::u16string();
            largeFont->OutputTextInRect(kAlignCentre, title, SUIRect{80, S16(height - 66), S16(width), S16(height - 36)},
                                        kAlignLeft);
        }
    }
    if (fade != nullptr)
        fade->Update(dt);
    if (desktop != nullptr)
        desktop->Display().ClearBatches();

    CDspMain* main = DspEngine().display;
    // The view is begun only inside a display frame that started, and EndFrame is owed even if the
    // view refuses.
    if (main != nullptr && view != nullptr && main->BeginFrame()) {
        if (view->Begin(0, true, true))
            view->End(this, true);
        main->EndFrame();
    }
}

void CLoadingScreen::RenderOverlay(uint32_t width, uint32_t height)
{
    if (desktop != nullptr)
        desktop->Display().Render(float(width), float(height));
    // Drawn after the desktop so that the fade covers the picture, dots and title.
    if (view != nullptr && fade != nullptr)
        RenderFadeQuad(*view, *fade);
}

}  // namespace Client
