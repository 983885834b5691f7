// The position of a scrolling list and the enabled state of its up and
// down buttons, which the owning window binds from its own element hook.
// Main thread only.
#pragma once

#include "ui/UINamedElements.h"

#include <cstdint>

class CUIDesktop;

namespace Client::Interface {

class CScrollButtons {
public:
    static constexpr uint32_t kSlotUp = 0;
    static constexpr uint32_t kSlotDown = 1;
    static constexpr uint32_t kSlotSelect = 2;
    static constexpr uint32_t kCommandNext = 587;
    static constexpr uint32_t kCommandPrevious = 588;
    static constexpr uint32_t kCommandJump = 589;

    explicit CScrollButtons(CUIDesktop* desktop);

    // Position 0 of count positions.
    void Reset(int32_t newCount);
    // Keeps the position unless it lies past the new count.
    void SetCount(int32_t newCount);
    // Next, previous, or a jump to the value (not bounded); false for any
    // other command.
    bool HandleCommand(uint32_t command, int32_t value);

    CUIDesktop* desktop;
    CUINamedElements elements;
    int32_t position = 0;
    int32_t count = 1;

private:
    void UpdateButtons();
};

}  // namespace Client::Interface
