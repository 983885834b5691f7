// The line a non-player character answers with when a mercenary addresses
// it in a tactical level: chosen from the character texts by the
// character's definition and surroundings, each group of lines cycling
// through its variants so that asking again gives another answer. One
// belongs to the combat HUD. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Logic::Kv {
class CPlayer;
class CSystem;
}  // namespace Logic::Kv

namespace Client::Interface {

class CDesktop;

class CReplyTextSelector {
public:
    static constexpr uint32_t kIndexCount = 12;
    static constexpr uint32_t kVariants = 15;
    static constexpr uint32_t kSpecialVariants = 5;
    static constexpr uint32_t kBaseIds[2][kIndexCount] = {
        {3033, 3081, 3097, 3113, 3231, 3247, 3263, 3049, 3065, 3129, 3145, 3161},
        {3295, 3343, 3359, 3375, 3231, 3247, 3263, 3311, 3327, 3391, 3407, 3423}};
    static constexpr uint32_t kSpecialIds[2] = {3455, 3462};
    static constexpr uint32_t kRejectBase = 3469;

    explicit CReplyTextSelector(CDesktop& desktop);

    // The next variant of line index 0-11 of the bank (1 when set).
    std::u16string NextText(uint32_t index, bool secondBank);
    // The next variant of special line 0 or 1.
    std::u16string NextSpecialText(uint32_t index);
    // False when the character gives no answer; true when the HUD is to
    // show the output, which a character of an unknown kind leaves as it
    // was.
    bool SelectReply(const Logic::Kv::CPlayer& addressed, Logic::Kv::CSystem& rules, std::u16string& output);

    uint32_t GetCounter(uint32_t bank, uint32_t index) const
    {
        return bank < 2 && index < kIndexCount ? counters[bank][index] : 0;
    }

private:
    CDesktop& desktop;
    std::array<std::array<uint32_t, kIndexCount>, 2> counters{};
    std::array<uint32_t, 2> specialCounters{};
};

}  // namespace Client::Interface
