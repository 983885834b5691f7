// The loading screen: every loader reports its progress here, and each
// report logs the stages begun and ended, redraws the screen (its picture,
// a row of dots for the progress, the title) and keeps the window, the
// online layer and the audio going, since the frame loop waits while
// loading runs.
#pragma once

#include "base/BaseProgress.h"
#include "display/DspView.h"
#include "interface/LoadStageLog.h"
#include "ui/UIDisplay.h"

#include <memory>
#include <string>

class CDspTexture;
class CUIDesktop;
class CUIFontOutput;

namespace Game::Kv {
class CAudioManager;
}

namespace Client {

class CFadeQuad;

class CLoadingScreen : public CBaseProgress, public CDspPostRender {
public:
    static constexpr uint32_t kMaxDots = 50;
    static constexpr uint32_t kTitleColor = 0xFFFDE5A7u;
    static constexpr uint32_t kPictureColor = 0xFF808080u;

    // The fonts are outputs of the desktop's display; the desktop keeps
    // the texts the title comes from.
    CLoadingScreen(CDspView* view, CFadeQuad* fade, CUIDesktop* desktop, Game::Kv::CAudioManager* audioManager);
    ~CLoadingScreen() override;
    CLoadingScreen(const CLoadingScreen&) = delete;
    CLoadingScreen& operator=(const CLoadingScreen&) = delete;

    // "loading_" + name; the same name again keeps the texture.
    void ShowPicture(const std::string& name);
    void OnProgress() override;
    void RenderOverlay(uint32_t width, uint32_t height) override;

    // The number of dots a progress total shows.
    static uint32_t DotCount(float progress);
    // Dot i's box in a view of that size: 5 apart from the right edge.
    static SUIRect DotBox(uint32_t index, int32_t width, int32_t height);

    const std::string& GetPictureName() const { return pictureName; }
    CDspTexture* GetPicture() const { return picture.get(); }
    CUIFontOutput* GetLargeFont() const { return largeFont.get(); }
    CUIFontOutput* GetSmallFont() const { return smallFont.get(); }

private:
    CDspView* view;
    CFadeQuad* fade;
    CUIDesktop* desktop;
    Game::Kv::CAudioManager* audioManager;
    std::unique_ptr<CUIFontOutput> largeFont;
    std::unique_ptr<CUIFontOutput> smallFont;
    std::string pictureName;
    std::unique_ptr<CDspTexture> picture;
    Interface::CLoadStageLog stageLog;
};

}  // namespace Client
