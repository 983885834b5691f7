// The dialog window: the pausing overlay in which the player talks with one
// character, showing its live portrait, name, spoken line, a status line and
// at most two answers. Whoever opens a conversation prepares it with one of
// the three opening operations and then opens the overlay. Main thread only.
#pragma once

#include "interface/Desktop.h"
#include "interface/Dialog.h"
#include "interface/InterfaceMonitorEffect.h"
#include "interface/OverlayWindow.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Logic::Kv {
class CQuestState;
class CWorldCharacter;
}  // namespace Logic::Kv

namespace Client::Interface {

class CCharacterPreview;
class CGameVoices;

class CDialogWindow : public COverlayWindow, public CUITemplatesVisitor, public CDialogRole {
public:
    static constexpr uint32_t kGroup = 143;
    static constexpr uint32_t kLayer = 60;
    static constexpr uint32_t kAnswerCommand = 590;
    static constexpr uint32_t kCloseCommand = 416;
    static constexpr uint32_t kHiringPreviewSize = 170;
    static constexpr uint32_t kRingImages[2] = {366, 367};
    enum ESlot : uint32_t { kTitle = 0, kPortrait, kName, kText, kOption1, kOption2, kStatus };
    enum EKind : int32_t { kHiring = 0, kQuest = 1, kRecruiting = 2, kNone = 3 };

    CDialogWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* gameSystem);
    ~CDialogWindow() override;

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;

    // The opening operations.
    void OpenHiring(const Logic::Kv::CWorldCharacter& character) override;
    void OpenQuest(const Logic::Kv::CWorldCharacter& character, Logic::Kv::CQuestState& entry, int32_t talkerId);
    void OpenRecruiting(const Logic::Kv::CWorldCharacter& character, const std::string& talkerName);

    // 590 gives the answer of its parameter; a finished talk closes the overlay.
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void Draw(CUIDisplay& display) override;
    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;
    // Times the portrait's frames; the portrait itself is drawn in
    // PreRender, inside the display's frame, where its view can begin.
    void UpdateOverlay(float dt) override;
    void PreRender() override;
    // Stops the call's sounds and the voice.
    void OnClose() override;
    int32_t GetDialogKind() const override { return kind; }

    // The voices the talks play; the game's audio manager unless replaced.
    void SetVoices(CGameVoices* voices);
    // What the display shows, from the current talk.
    void Refresh();

    CUINamedElements elements;
    std::unique_ptr<CCharacterPreview> hiringPreview;
    std::unique_ptr<CCharacterPreview> talkPreview;
    std::unique_ptr<CMonitorEffect> monitor;
    std::unique_ptr<CDialogHiring> hiring;
    std::unique_ptr<CDialogQuest> quest;
    std::unique_ptr<CDialogRecruiting> recruiting;
    CDialog* current = nullptr;
    int32_t kind = kNone;
    float frameAccumulator = 0.0f;
    // The time the portrait advances by at its next drawing.
    float portraitStep = 0.0f;

private:
    // Hides the portrait and titles the window with the main text.
    void Prepare(uint32_t title);
    void SetTemplateImage(uint32_t slot, uint32_t image);
    CCharacterPreview& PreviewOf(const CDialog& dialog) const;

    std::unique_ptr<CGameVoices> ownVoices;
};

// The colour record of the ringing portrait at the call's running time.
SUIColorRecord RingingColour(float runningTime);

}  // namespace Client::Interface
