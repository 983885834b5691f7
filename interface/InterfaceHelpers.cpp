/*
 * Turns game time and money into the figures that windows show through numbered element slots. The
 * money display feeds the world's balance through a rolling counter, which must be kept between
 * frames because it holds the figure last shown.
 */
#include "interface/InterfaceHelpers.h"

#include "base/BaseFormat.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/World.h"
#include "logic/world/WorldFinances.h"
#include "ui/UINamedElements.h"

namespace Client::Interface {

namespace {

constexpr size_t kDayTimeBytes = 512;

}  // namespace

void SetDayTimeText(uint32_t seconds, CUINamedElements& elements)
{
    if (elements.Count() <= 2)
        return;
    char buffer[kDayTimeBytes];
    // 93784 seconds are 1 day, 2 hours, 3 minutes and 4 seconds and give "1 [02:03]"; the seconds
    // are dropped.
    UICopyBounded(buffer, kDayTimeBytes,
                  BaseFormat("%d [%2.2d:%2.2d]", int32_t(seconds / 86400), int32_t(seconds / 3600 % 24),
                             int32_t(seconds / 60 % 60)));
    elements.SetNarrowText(2, buffer);
}

int32_t GetHourOfDay(int32_t seconds)
{
    return seconds / 3600 % 24;
}

int32_t CRollingCounter::Step()
{
    // In 64 bits: the difference of two far-apart figures does not fit 32.
    const int64_t diff = int64_t(target) - shown;
    // Integer division cuts towards zero: a difference of 95 moves by 9, while one of 1 to 9 gives
    // 0 and needs the single unit below to arrive at all.
    int64_t step = diff / 10;
    if (diff != 0 && step == 0)
        step = diff > 0 ? 1 : -1;
    int64_t next = shown + step;
    if ((diff > 0 && next > target) || (diff < 0 && next < target))
        next = target;
    shown = int32_t(next);
    return shown;
}

int32_t CRollingCounter::Roll(int32_t newTarget)
{
    target = newTarget;
    if (jump)
        shown = target;
    jump = false;
    return Step();
}

void UpdateMoneyCounter(CUINamedElements& elements, CRollingCounter& counter, Logic::Kv::CWorld& world)
{
    elements.SetGroupedNumberText(0, counter.Roll(world.GetFinances()->GetMoney()));
    elements.SetGroupedNumberText(1, world.GetDailyIncome());
}

bool IsConvertibleToMoney(const Logic::Kv::SItemDefinition& definition)
{
    // The kind is tested first, so the collectible data is read for collectibles alone.
    return definition.kind == Logic::Kv::ITEM_KIND_COLLECTIBLE && definition.data.collectible.convertToMoney != 0;
}

}  // namespace Client::Interface
