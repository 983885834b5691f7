// Small helpers the game's windows share with their named-element tables:
// the game-time text, the hour of the day, the rolling money counter and the
// item predicate of the money display.
#pragma once

#include <cstdint>

class CUINamedElements;

namespace Logic::Kv {
class CWorld;
struct SItemDefinition;
}  // namespace Logic::Kv

namespace Client::Interface {

// Slot 2 (a table of more than two slots): "days [hh:mm]" of a game-time
// duration, the seconds taken as unsigned.
void SetDayTimeText(uint32_t seconds, CUINamedElements& elements);
int32_t GetHourOfDay(int32_t seconds);

// A shown figure that rolls towards its target a tenth of the difference per
// step, at least one unit, never past it.
struct CRollingCounter {
    int32_t Step();
    // Once per update: the new target, shown at once on the first update,
    // then one step; the shown value.
    int32_t Roll(int32_t newTarget);

    bool jump = true;  // show the target at once on the next update
    int32_t shown = 0;
    int32_t target = 0;
};

// Once per frame: the counter's target is the world's money; slot 0 shows
// the rolled balance and slot 1 the daily income, both grouped.
void UpdateMoneyCounter(CUINamedElements& elements, CRollingCounter& counter, Logic::Kv::CWorld& world);

// A collectible marked to be converted into money.
bool IsConvertibleToMoney(const Logic::Kv::SItemDefinition& definition);

}  // namespace Client::Interface
