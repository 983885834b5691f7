/*
 * Shows one of three conversations in a desktop window and feeds it time and answers. The Open
 * methods select the current dialog, start it and copy its state to the bound elements through
 * Refresh. After that Update drives the dialog, UpdateOverlay collects animation time for the
 * portrait, PreRender spends it, and Draw lays the monitor effect over a video call. Answers
 * arrive as commands, and a dialog that returns false from OnChoice closes the window. The quest
 * and recruiting talks share one portrait preview.
 */
#include "interface/DialogWindow.h"

#include "display/DspTexture.h"
#include "interface/CharacterPreview.h"
#include "interface/GameVoices.h"
#include "interface/PlayerCharacter.h"
#include "logic/world/WorldCharacter.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <cmath>

namespace Client::Interface {

namespace {

// Positions in this list are the slots by which the elements are addressed. The two options must
// stay next to each other, since Refresh reaches the second as kOption1 + 1.
const char* const kDialogElements[] = {"DIALOG_Title", "DIALOG_PortraitOther", "DIALOG_NameOther",
                                       "DIALOG_Text",  "DIALOG_Option1",       "DIALOG_Option2",
                                       "DIALOG_StatusText"};
constexpr uint32_t kHiringTitle = 1199, kQuestTitle = 490, kRecruitingTitle = 1212;
constexpr int32_t kRingSound = 9, kHangUpSound = 10, kCallSound = 12;
constexpr int32_t kHiringCamera = 2, kTalkCamera = 3;
constexpr float kMonitorAlpha = 0.35f;
// The video portrait moves at about six frames a second.
constexpr float kVideoFrameTime = 0.17f;
constexpr uint32_t kRingColourKind = 4;

// A colour from its bytes in the colour record's order.
uint32_t FromBytes(int32_t b0, int32_t b1, int32_t b2, int32_t b3)
{
    // The cast to a byte wraps negative values, so -46 becomes 210. RingingColour depends on this.
    return uint32_t(uint8_t(b0)) | uint32_t(uint8_t(b1)) << 8 | uint32_t(uint8_t(b2)) << 16 |
           uint32_t(uint8_t(b3)) << 24;
}

SUIRect WholeTexture(const CDspTexture* texture)
{
    if (texture == nullptr)
        return SUIRect{0, 0, 1, 1};
    return SUIRect{0, 0, int16_t(texture->GetWidth()), int16_t(texture->GetHeight())};
}

}  // namespace

SUIColorRecord RingingColour(float t)
{
    // The two waves together span -0.25 to 1.25, hence the clamp below. That gives u from 0 to 26,
    // and the first colour's leading bytes run from 210, 225, 200 up to 236, 251, 226 after
    // wrapping.
    const float wave = (std::sin(0.4f * t) + 0.5f * std::cos(4.71f * t + 1.5707964f)) * 0.5f + 0.5f;
    const int32_t u = int32_t(26.0f * std::clamp(wave, 0.0f, 1.0f));
    return SUIColorRecord(kRingColourKind, FromBytes(u - 46, u - 31, u - 56, 255), FromBytes(50, u, 50, 200));
}

// The order matters: instantiating the templates binds the elements through the callbacks below,
// and the portrait's rectangle is read afterwards. The previews have to exist before the dialogs,
// which keep references to them.
CDialogWindow::CDialogWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* gameSystem)
    : COverlayWindow(&desktop, rect, gameSystem),
      CUITemplatesVisitor(&desktop),
      elements(kDialogElements, uint32_t(std::size(kDialogElements)))
{
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, kLayer);
    const SUIRect portrait = elements.GetRect(kPortrait);
    hiringPreview = std::make_unique<CCharacterPreview>(kHiringPreviewSize, kHiringPreviewSize);
    hiringPreview->SetCameraPreset(kHiringCamera);
    // Rendered at twice the portrait's size, and at least 1 pixel each way should the rectangle be
    // empty.
    talkPreview = std::make_unique<CCharacterPreview>(uint32_t(std::max(1, 2 * (portrait.right - portrait.left))),
                                                      uint32_t(std::max(1, 2 * (portrait.bottom - portrait.top))));
    talkPreview->SetCameraPreset(kTalkCamera);
    monitor = std::make_unique<CMonitorEffect>(&desktop, portrait);
    monitor->active = true;
    hiring = std::make_unique<CDialogHiring>(desktop, gameSystem, *hiringPreview);
    quest = std::make_unique<CDialogQuest>(desktop, gameSystem, *talkPreview);
    recruiting = std::make_unique<CDialogRecruiting>(desktop, gameSystem, *talkPreview);
    ownVoices = std::make_unique<CAudioManagerVoices>(desktop.GetAudioManager());
    SetVoices(ownVoices.get());
}

CDialogWindow::~CDialogWindow() = default;

void CDialogWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CDialogWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

// The dialogs store the bare pointer, so the voices must outlive their use. With null the talks go
// on silently, with a line length of -1.
void CDialogWindow::SetVoices(CGameVoices* voices)
{
    for (CDialog* dialog : {static_cast<CDialog*>(hiring.get()), static_cast<CDialog*>(quest.get()),
                            static_cast<CDialog*>(recruiting.get())})
        dialog->voices = voices;
}

CCharacterPreview& CDialogWindow::PreviewOf(const CDialog& dialog) const
{
    return dialog.preview;
}

// Drops the animation time left from an earlier talk, so the new portrait does not start with a
// jump.
void CDialogWindow::Prepare(uint32_t title)
{
    frameAccumulator = 0.0f;
    portraitStep = 0.0f;
    elements.SetVisible(kPortrait, false);
    elements.SetText(kTitle, COverlayWindow::desktop->GetText(CDesktop::kMainText, title));
}

void CDialogWindow::OpenHiring(const Logic::Kv::CWorldCharacter& character)
{
    COverlayWindow::desktop->PlaySound(kCallSound);
    COverlayWindow::desktop->PlaySound(kRingSound);
    Prepare(kHiringTitle);
    kind = kHiring;
    current = hiring.get();
    hiring->Begin(character);
    Refresh();
}

void CDialogWindow::OpenQuest(const Logic::Kv::CWorldCharacter& character, Logic::Kv::CQuestState& entry,
                              int32_t talkerId)
{
    kind = kQuest;
    current = quest.get();
    // Begin has to precede SetUp, because it would wipe the texts and the answered flag that SetUp
    // writes.
    quest->Begin(character);
    quest->SetUp(entry, talkerId);
    Prepare(kQuestTitle);
    Refresh();
}

void CDialogWindow::OpenRecruiting(const Logic::Kv::CWorldCharacter& character, const std::string& talkerName)
{
    Prepare(kRecruitingTitle);
    kind = kRecruiting;
    current = recruiting.get();
    recruiting->Begin(character);
    recruiting->SetUp(talkerName, RecruitTextOffset(character));
    Refresh();
}

void CDialogWindow::Refresh()
{
    if (current == nullptr)
        return;
    for (uint32_t i = 0; i < 2; ++i) {
        elements.SetVisible(kOption1 + i, !current->answers[i].empty());
        elements.SetText(kOption1 + i, current->answers[i]);
    }
    // Maps the dialog's text order to the window's slots, which are numbered differently.
    const uint32_t slots[CDialog::kTextCount] = {kName, kText, kStatus};
    for (uint32_t i = 0; i < CDialog::kTextCount; ++i) {
        elements.SetVisible(slots[i], current->shown[i]);
        elements.SetText(slots[i], current->texts[i]);
    }
    // Before the answer and after hanging up there is no one to show.
    if (!current->answered)
        elements.SetVisible(kPortrait, false);
}

void CDialogWindow::SetTemplateImage(uint32_t slot, uint32_t image)
{
    if (COverlayWindow::desktop->GetTemplates() == nullptr)
        return;
    if (const SUITemplateImage* found = COverlayWindow::desktop->GetTemplates()->FindImage(image))
        elements.SetImage(slot, found->texture, found->rect);
}

bool CDialogWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    if (command != kAnswerCommand)
        return COverlayWindow::HandleCommand(secondary, command, parameter);
    // The close goes through the base class, as the closing command does when it arrives directly.
    if (current != nullptr && !current->OnChoice(parameter))
        COverlayWindow::HandleCommand(0, kCloseCommand, 0);
    return true;
}

bool CDialogWindow::Update(CUIControls& input, float dt)
{
    const bool handled = COverlayWindow::Update(input, dt);
    // The talk stands still while the window is hidden or fading, so ring times and start delays
    // count from the moment it is fully shown.
    if (!IsVisible() || fader.state == CUIFader::kFadingIn || fader.state == CUIFader::kFadingOut)
        return handled;
    if (current == nullptr)
        return handled;
    if (current->answered && current->videoCall) {
        monitor->intensity = alpha * kMonitorAlpha;
        monitor->Update(dt, WholeTexture(PreviewOf(*current).GetTexture()));
    }
    // The time is added first because the dialog compares it with its delays, and Refresh comes
    // last so a phase entered in this frame is displayed at once.
    current->runningTime += dt;
    current->Update(dt);
    Refresh();
    if (current->videoCall && !current->answered) {
        // Switches pictures every half second: at 0.6 seconds 1.2 is cut to 1, which is odd.
        const bool odd = int32_t(current->runningTime * 2.0f) % 2 == 1;
        SetTemplateImage(kPortrait, kRingImages[odd ? 1 : 0]);
        elements.SetColor(kPortrait, 0, RingingColour(current->runningTime));
    }
    return handled;
}

void CDialogWindow::UpdateOverlay(float dt)
{
    if (current != nullptr && current->answered) {
        float step = dt;
        if (current->videoCall) {
            // A video call holds the portrait still until more than 0.17 seconds have gathered,
            // then passes them on in one step. At 0.016 seconds a frame the eleventh brings 0.176.
            // Other talks pass the time on directly.
            frameAccumulator += dt;
            step = 0.0f;
            if (frameAccumulator > kVideoFrameTime) {
                step = frameAccumulator;
                frameAccumulator = 0.0f;
            }
        }
        portraitStep += step;
    }
    elements.SetVisible(kPortrait, current != nullptr && current->answered);
}

void CDialogWindow::PreRender()
{
    if (current == nullptr || !current->answered)
        return;
    RenderPortrait(gameSystem, PreviewOf(*current), portraitStep, elements, kPortrait);
    // Cleared once used, so time from several updates before a render is added up and none is
    // played twice.
    portraitStep = 0.0f;
}

void CDialogWindow::Draw(CUIDisplay& display)
{
    COverlayWindow::Draw(display);
    if (current == nullptr || !current->answered || !current->videoCall || !IsVisible())
        return;
    const CUIWindowElement* portrait = elements.Element(kPortrait);
    // Two layers above the portrait, or above the window's own layer if the portrait is not bound,
    // so the effect covers the picture.
    const uint8_t layer = uint8_t((portrait != nullptr ? portrait->layer : kLayer) + 2);
    monitor->Draw(PreviewOf(*current).GetTexture(), display, layer);
}

// Silences what may still be sounding when the window goes away in the middle of a call or a line.
void CDialogWindow::OnClose()
{
    COverlayWindow::desktop->StopSound(kRingSound);
    COverlayWindow::desktop->StopSound(kHangUpSound);
    if (current != nullptr && current->voices != nullptr)
        current->voices->StopMercVoice(current->mercenaryId);
}

}  // namespace Client::Interface
