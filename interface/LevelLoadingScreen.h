// The window drawn while a level loads: the location's name, a random
// picture, the next loading hint and a spinning ring. It is the progress
// the level loader reports to (each report draws a whole frame and keeps
// the window, the sound and the screen fade alive) and the post-render
// object that draws the interface over that frame. Main thread only.
#pragma once

#include "base/BaseProgress.h"
#include "display/DspView.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"

#include <cstdint>
#include <string>

namespace Client {
class CFadeQuad;
}

namespace Game::Kv {
class CAudioManager;
}

namespace Client::Interface {

class CDesktop;

class CLevelLoadingScreen : public CUIWindow, public CUITemplatesVisitor, public CBaseProgress, public CDspPostRender {
public:
    static constexpr uint32_t kGroup = 154;
    static constexpr uint32_t kPictureIds[4] = {385, 403, 404, 405};
    static constexpr uint32_t kFirstHintText = 324;
    static constexpr int32_t kHintCount = 29;
    static constexpr int32_t kRingFrames = 10000;
    static constexpr float kRingStep = 1.0f / 30.0f;
    static constexpr int16_t kRingCell = 48;
    enum ESlot : uint32_t { kLocation = 0, kTip, kPicture, kRing, kDebug };

    // The group is built under the screen from the desktop's template set.
    CLevelLoadingScreen(CDspView* view, Client::CFadeQuad* fade, CDesktop* desktop, Game::Kv::CAudioManager* audio);
    ~CLevelLoadingScreen() override;

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    // Every progress report.
    void OnProgress() override { Redraw(); }
    void RenderOverlay(uint32_t width, uint32_t height) override { RenderInterface(width, height); }

    // Before a map's level loads.
    void ShowNextHint(const std::u16string& location);
    void Redraw();
    void RenderInterface(uint32_t width, uint32_t height);

    CDesktop* desktop;
    Client::CFadeQuad* screenFade;
    CUIDisplay* display;
    CDspView* view;
    Game::Kv::CAudioManager* audio;
    CUINamedElements elements;
    int32_t ringFrame = kRingFrames;
    float ringTimer = 0.0f;
    int32_t nextHint = 0;
};

}  // namespace Client::Interface
