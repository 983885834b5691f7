/*
 * Moves a list position on next, previous and jump commands and enables the up and down buttons to
 * match; each method here that changes the position or count finishes with UpdateButtons, so the
 * buttons follow the state.
 */
#include "interface/ScrollButtons.h"

namespace Client::Interface {

namespace {

const char* const kNames[] = {"SCROLL_Up", "SCROLL_Down", "SCROLL_Select"};

}  // namespace

CScrollButtons::CScrollButtons(CUIDesktop* desktop) : desktop(desktop), elements(kNames, 3)
{
    Reset(1);
}

void CScrollButtons::Reset(int32_t newCount)
{
    position = 0;
    count = newCount;
    UpdateButtons();
}

void CScrollButtons::SetCount(int32_t newCount)
{
    count = newCount;
    if (position > count - 1)
        position = count - 1;
    UpdateButtons();
}

bool CScrollButtons::HandleCommand(uint32_t command, int32_t value)
{
    switch (command) {
    case kCommandNext:
        if (position < count - 1)
            ++position;
        break;
    case kCommandPrevious:
        if (position > 0)
            --position;
        break;
    case kCommandJump:
        position = value;
        break;
    default:
        return false;
    }
    UpdateButtons();
    return true;
}

void CScrollButtons::UpdateButtons()
{
    // Empty slots are left alone by the table.
    elements.SetEnabled(kSlotUp, position > 0);
    // With a count of 3, down is enabled at positions 0 and 1 and disabled at 2; position 0 of 1
    // disables both.
    elements.SetEnabled(kSlotDown, position < count - 1);
}

}  // namespace Client::Interface
