/*
 * Runs the popup from a queue and two numbers, displayTimer and fade, which are both negative
 * while it is idle. AddQuestUpdate queues a change and starts it only from that idle state.
 * ShowNext takes the front entry, writes its texts and restarts the timer. Update counts the timer
 * down, moves the opacity and calls ShowNext again once the popup has faded out.
 */
#include "interface/QuestUpdateWindow.h"

#include <algorithm>

namespace Client::Interface {

namespace {

// The order must follow ESlot, whose values pick the elements.
const char* const kQuestElements[] = {"QUEST_Name", "QUEST_Status", "QUEST_Desc"};
constexpr float kFadeInRate = 2.0f;   // over half a second
constexpr float kFadeOutRate = 1.0f;  // over a second

// The description's text id is the quest's id past a base by state.
uint32_t DescriptionBase(int32_t state, bool ready)
{
    if ((state == 0 || state == 4) && ready)
        return 202;
    switch (state) {
    case 1: return 404;
    case 2: return 303;
    default: return 101;
    }
}

}  // namespace

CQuestUpdateWindow::CQuestUpdateWindow(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      elements(kQuestElements, uint32_t(std::size(kQuestElements)))
{
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, kLayer);
    SetAlpha(0.0f, true);
}

void CQuestUpdateWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CQuestUpdateWindow::AddQuestUpdate(int32_t questId, int32_t state, bool ready)
{
    queue.push_back(SUpdate{questId, state, ready});
    // Both must be negative, or the texts would change while the previous quest is still fading
    // out.
    if (queue.size() == 1 && displayTimer < 0.0f && fade < 0.0f)
        ShowNext();
}

void CQuestUpdateWindow::ShowNext()
{
    if (queue.empty())
        return;
    shown = queue.front();
    queue.pop_front();
    displayTimer = kDisplayTime;
    const uint32_t quest = uint32_t(shown.questId);
    elements.SetText(kName, desktop.GetText(CDesktop::kQuestText, quest));
    // Quest 7 in state 2 reads text 303 + 7 = 310; in state 0 and ready it reads 209.
    elements.SetText(kDesc, desktop.GetText(CDesktop::kQuestText, DescriptionBase(shown.state, shown.ready) + quest));
    switch (shown.state) {
    case 0:
        elements.SetText(kStatus, desktop.GetText(CDesktop::kMainText, shown.ready ? kFirstStatusText + 3
                                                                                   : kFirstStatusText));
        break;
    case 1:
    case 2:
        elements.SetText(kStatus, desktop.GetText(CDesktop::kMainText, kFirstStatusText + uint32_t(shown.state)));
        break;
    default:
        elements.SetNarrowText(kStatus, "<locked>");
        break;
    }
}

bool CQuestUpdateWindow::Update(CUIControls& input, float dt)
{
    if (displayTimer >= 0.0f)
        displayTimer -= dt;
    // The display time includes the fade in; the fade out comes after it.
    if (displayTimer >= 0.0f) {
        if (fade < 1.0f)
            fade += kFadeInRate * dt;
    } else if (fade > 0.0f) {
        fade -= kFadeOutRate * dt;
        if (fade < 0.0f)
            ShowNext();
    }
    // fade itself runs a little past 0 and 1, so only the clamped value is used as opacity.
    SetAlpha(std::clamp(fade, 0.0f, 1.0f), true);
    return CUIWindow::Update(input, dt);
}

}  // namespace Client::Interface
