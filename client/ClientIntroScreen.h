// The intro: the start videos, played one after another on a desktop of
// their own while physics starts. A click skips a video once it has played
// its minimum time. The frame loop waits meanwhile, so the intro pumps the
// window messages itself.
#pragma once

#include "display/DspView.h"

#include <cstdint>
#include <memory>

class CUIDesktop;
class CUIDisplayVideoElement;

namespace Client::Interface {
class CVideo;
}

namespace Client {

class CIntroScreen : public CDspPostRender {
public:
    static constexpr int32_t kVideoCount = 7;
    // In playing order.
    static const char* const kVideoNames[kVideoCount];
    // Seconds a video plays before a click may skip it.
    static const float kMinimumTimes[kVideoCount];

    CIntroScreen();
    ~CIntroScreen() override;
    CIntroScreen(const CIntroScreen&) = delete;
    CIntroScreen& operator=(const CIntroScreen&) = delete;

    // Returns when every video is done, or at once when the application is
    // asked to quit (its window closed), the current video stopped.
    void Play();
    void RenderOverlay(uint32_t width, uint32_t height) override;

    int32_t GetCurrentVideo() const { return currentVideo; }
    Interface::CVideo* GetVideo(int32_t index) const { return videos[index].get(); }
    CUIDesktop* GetDesktop() const { return desktop.get(); }

private:
    void StartVideo(int32_t index);
    bool IsPlaying(int32_t index) const;
    void StopVideo(int32_t index);

    std::unique_ptr<CUIDesktop> desktop;
    int32_t currentVideo = 0;
    CDspView* view = nullptr;
    std::unique_ptr<CUIDisplayVideoElement> videoElement;
    std::unique_ptr<Interface::CVideo> videos[kVideoCount];
};

}  // namespace Client
