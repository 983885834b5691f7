/*
 * Plays the start videos in table order inside a blocking loop that does the work of the frame
 * loop: input, window messages, drawing and presenting. Each pass decides whether the current
 * video goes on, queues its picture on the intro's own desktop, then hands this object to the
 * view, whose end of frame draws that desktop through RenderOverlay. The current index and the
 * time played steer the loop, which ends after the last video or on a quit request.
 */
#include "client/ClientIntroScreen.h"

#include "base/BaseTimer.h"
#include "client/GameApplication.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "input/CntrlMain.h"
#include "interface/InterfaceVideo.h"
#include "ui/UIDesktop.h"
#include "ui/UIDisplayVideoElement.h"
#include "ui/UIVideo.h"

#include <algorithm>

namespace Client {

namespace {

constexpr uint32_t kViewKind = 32;
constexpr uint32_t kViewLayers = 1;
// The intro draws videos only: a few quads, no text.
constexpr uint16_t kGlyphCapacity = 16;
constexpr uint16_t kQuadCapacity = 16;
constexpr uint16_t kLineCapacity = 4;
constexpr uint16_t kPointCapacity = 4;
constexpr int32_t kLeftButton = 0;
constexpr int32_t kFirstPressed = 1;

SUIRect BackBufferRect()
{
    uint32_t width = 0, height = 0;
    if (CDspMain* display = DspEngine().display)
        display->GetBackBufferSize(width, height);
    // The rectangle holds 16-bit edges, so larger sizes are held at 32767. Without a display both
    // sizes stay 0 and the rectangle is empty.
    return SUIRect{0, 0, int16_t(std::min<uint32_t>(width, INT16_MAX)), int16_t(std::min<uint32_t>(height, INT16_MAX))};
}

bool QuitRequested()
{
    CGameApplication* application = CGameApplication::GetInstance();
    return application != nullptr && application->quit;
}

}  // namespace

const char* const CIntroScreen::kVideoNames[kVideoCount] = {
    "esrb", "harlowen_intro", "quessa_intro", "tovarin_intro", "amd", "krelo_logo", "story_intro"};
const float CIntroScreen::kMinimumTimes[kVideoCount] = {3.0f, 2.0f, 2.0f, 4.0f, 1.5f, 0.5f, 0.5f};

CIntroScreen::CIntroScreen()
    : desktop(std::make_unique<CUIDesktop>(BackBufferRect(), kGlyphCapacity, kQuadCapacity, kLineCapacity,
                                           kPointCapacity))
{
    if (CDspMain* display = DspEngine().display)
        view = display->CreateView(kViewKind, kViewLayers);
    // The element draws into the desktop's display, so the desktop has to exist first and the
    // destructor drops the element before it.
    videoElement = std::make_unique<CUIDisplayVideoElement>(desktop->Display());
    for (int32_t i = 0; i < kVideoCount; ++i)
        videos[i] = std::make_unique<Interface::CVideo>(kVideoNames[i]);
}

CIntroScreen::~CIntroScreen()
{
    for (int32_t i = 0; i < kVideoCount; ++i)
        StopVideo(i);
    if (view != nullptr)
        view->Release();
    for (std::unique_ptr<Interface::CVideo>& video : videos)
        video.reset();
    videoElement.reset();
}

bool CIntroScreen::IsPlaying(int32_t index) const
{
    const Interface::CVideo* video = videos[index].get();
    // A missing video or player counts as not playing, which lets Play move past it instead of
    // waiting.
    return video != nullptr && video->player != nullptr && video->player->playing != 0;
}

void CIntroScreen::StartVideo(int32_t index)
{
    Interface::CVideo* video = videos[index].get();
    if (video != nullptr && video->player != nullptr)
        video->player->Play(false);
}

void CIntroScreen::StopVideo(int32_t index)
{
    if (IsPlaying(index))
        videos[index]->player->Stop();
}

void CIntroScreen::Play()
{
    CBaseTimer* timer = CBaseTimer::GetInstance();
    currentVideo = 0;
    StartVideo(currentVideo);
    double previous = timer->GetTime();
    double played = 0.0;
    const SUIRect rect = BackBufferRect();
    while (currentVideo < kVideoCount) {
        const double now = timer->GetTime();
        CCntrlMain* input = CCntrlMain::GetInstance();
        if (input != nullptr)
            input->Update();
        PumpWindowMessages();
        // A closed window ends the intro: the loop then ends the program.
        if (QuitRequested()) {
            StopVideo(currentVideo);
            return;
        }
        // Only a fresh press counts, and only after the minimum: for the second video, with 2.0
        // seconds, a click at 1.5 is ignored and one at 2.1 stops it. The stop is noticed by the
        // check below in the same pass.
        if (input != nullptr && input->GetButton(kLeftButton) == kFirstPressed &&
            played > double(kMinimumTimes[currentVideo]))
            StopVideo(currentVideo);
        // Covers a skipped video, one that ran out and one that did not start alike.
        if (!IsPlaying(currentVideo)) {
            ++currentVideo;
            if (currentVideo < kVideoCount)
                StartVideo(currentVideo);
            played = 0.0;
        }
        // The index may just have reached kVideoCount, which is past the end of the array.
        if (currentVideo < kVideoCount) {
            desktop->Display().BeginFrame();
            videos[currentVideo]->Draw(videoElement.get(), rect);
            desktop->Display().ClearBatches();
            // Measured between passes, so time spent presenting a frame counts as well.
            played += now - previous;
        }
        previous = now;
        CDspMain* display = DspEngine().display;
        if (display != nullptr && view != nullptr && display->BeginFrame()) {
            if (view->Begin(0, true, true))
                view->End(this, true);
            display->EndFrame();
        }
    }
}

void CIntroScreen::RenderOverlay(uint32_t width, uint32_t height)
{
    desktop->Display().Render(float(width), float(height));
}

}  // namespace Client
