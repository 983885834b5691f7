/*
 * Shows posted messages in five reused rows that form a ring. AddEntry only queues; Update does
 * the rest in a fixed order: it ages the active rows, scrolls the stack while scrollOffset is
 * above zero, then hands queued entries to free rows. An expired row advances ringStart and adds
 * one row height to scrollOffset, and the scrolling carries that row round to the bottom. Each row
 * keeps its own life and alpha, set by Show and worked down by Advance.
 */
#include "interface/EventLog.h"

#include "interface/Desktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <algorithm>

namespace Client::Interface {

namespace {

// The names stand in the order of ESlot, whose values are used as the slot numbers.
const char* const kRowElements[] = {"PEVENT_Icon", "PEVENT_Text", "PEVENT_Background"};
constexpr uint32_t kColourRecordKind = 4;
constexpr int16_t kLayoutPadding = 12;
constexpr int16_t kTextGap = 4;
constexpr int16_t kRingHeight = CEventLog::kRowHeight * int16_t(CEventLog::kRows);

}  // namespace

CEventLogWindow::CEventLogWindow(CDesktop& desktop, const SUIRect& rect, int16_t logTop)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      logTop(logTop),
      elements(kRowElements, uint32_t(std::size(kRowElements)))
{
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, kLayer);
}

void CEventLogWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CEventLogWindow::Show(uint32_t iconImage, const std::u16string& text, uint32_t colour)
{
    elements.SetText(kText, text);
    if (desktop.GetTemplates() != nullptr) {
        if (const SUITemplateImage* image = desktop.GetTemplates()->FindImage(iconImage))
            elements.SetImage(kIcon, image->texture, image->rect);
    }

    const int16_t iconWidth = elements.GetRect(kIcon).right - elements.GetRect(kIcon).left;
    int16_t textWidth = 0;
    if (CUIWindowElement* textElement = elements.Element(kText)) {
        if (textElement->fontOutput != nullptr)
            textWidth = int16_t(textElement->fontOutput->GetLineWidth(text));
    }
    // The row is laid out from its right edge. With a right edge of 800, an icon 20 wide and a
    // text of 100, total is 132 and left is 668; the text runs from 692 to 792, which leaves 8 of
    // the padding after it.
    const int16_t total = int16_t(iconWidth + textWidth + kLayoutPadding);
    const int16_t left = int16_t(rect.right - total);
    elements.SetPosition(kIcon, left, rect.top);
    const SUIRect background = elements.GetRect(kBackground);
    elements.SetRect(kBackground, SUIRect{left, background.top, int16_t(left + total), background.bottom});
    const SUIRect textRect = elements.GetRect(kText);
    const int16_t textLeft = int16_t(left + iconWidth + kTextGap);
    elements.SetRect(kText, SUIRect{textLeft, textRect.top, int16_t(textLeft + textWidth), textRect.bottom});

    const SUIColorRecord record(kColourRecordKind, colour, colour);
    elements.SetColor(kText, 1, record);
    elements.SetColor(kIcon, 0, record);

    life = kLife;
    active = true;
    // Starts transparent, since Advance fades in from the present alpha.
    SetAlpha(0.0f, true);
    SetVisible(this, true);
}

bool CEventLogWindow::Advance(float dt)
{
    const float reduced = life - dt;
    // Below the top line life stops falling just before it would pass kWaitingLife. That is above
    // kFade, so a waiting row stays opaque and still has time to be read once it reaches the top.
    if (rect.top <= logTop || reduced >= kWaitingLife)
        life = reduced;
    if (life < 0.0f) {
        SetVisible(this, false);
        active = false;
        return true;
    }
    // A full fade takes kFade seconds: at a dt of 0.06 alpha changes by 0.1. A dt of 0 changes
    // neither life nor alpha.
    const float change = dt / kFade;
    const float next = std::clamp(life > kFade ? alpha + change : alpha - change, 0.0f, 1.0f);
    SetAlpha(next, true);
    return false;
}

CEventLog::CEventLog(CDesktop& desktop, const SUIRect& rect) : CUIWindow(rect, WF_PASSIVE), desktop(desktop)
{
    for (uint32_t i = 0; i < kRows; ++i) {
        const int16_t top = int16_t(rect.top + kRowHeight * int16_t(i));
        rows[i] = new CEventLogWindow(desktop, SUIRect{int16_t(rect.right - kRowWidth), top, rect.right,
                                                       int16_t(top + kRowHeight)},
                                      rect.top);
        SetVisible(rows[i], false);
        AddChild(rows[i]);
    }
}

CEventLog::~CEventLog() = default;

void CEventLog::AddEntry(uint32_t iconImage, const std::u16string& text, int32_t kind)
{
    pending.push_back(SEntry{iconImage, kind, text});
}

void CEventLog::Update(float dt)
{
    for (CEventLogWindow* row : rows) {
        if (row->active && row->Advance(dt)) {
            ringStart += 1;
            scrollOffset += kRowHeight;
        }
    }

    if (scrollOffset > 0) {
        scrollTimer -= dt;
        // Not above zero: at frames of exactly a step the timer lands on 0
        // every other frame, and the stack would crawl at half the rate.
        if (scrollTimer <= 0.0f) {
            // The timer restarts in full and time left over is dropped, so one call moves the
            // stack by at most one pixel and a row height needs at least 20 calls.
            scrollTimer = kScrollStep;
            scrollOffset -= 1;
            for (CEventLogWindow* row : rows) {
                row->MoveBy(0, -1);
                // A row pushed above the log drops by the height of all five rows. With the log at
                // 0, the freed row goes from -1 to 99, right below the row that now spans 79 to
                // 99.
                if (row->rect.top < rect.top)
                    row->MoveBy(0, kRingHeight);
            }
        }
    }

    while (!pending.empty()) {
        CEventLogWindow* free = nullptr;
        for (uint32_t i = 0; i < kRows && free == nullptr; ++i) {
            // Searching from ringStart goes from the top line down, so entries appear in posting
            // order. At a ringStart of 6 the rows are tried as 1, 2, 3, 4, 0.
            CEventLogWindow* row = rows[(ringStart + i) % kRows];
            if (!row->active)
                free = row;
        }
        if (free == nullptr)
            break;
        // Taken out before pop_front, which destroys the queued element.
        const SEntry entry = std::move(pending.front());
        pending.pop_front();
        const uint32_t colourId = entry.kind == 0 ? kColourKind0 : entry.kind == 2 ? kColourKind2 : kColourOther;
        uint32_t colour = 0;
        if (desktop.GetTemplates() != nullptr)
            colour = desktop.GetTemplates()->GetColor(colourId).colorA;
        free->Show(entry.icon, entry.text, colour);
    }
}

}  // namespace Client::Interface
