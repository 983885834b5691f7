#include "logic/ai/control/AlertManager.h"

#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/WorldCharacter.h"

#include <memory>

namespace Logic::Kv {

namespace {

constexpr SAlertStateEntry kBaseTable[CAlertManager::STATE_COUNT] = {
    {0, 0.0f},  {1, 100000.0f}, {1, 5.0f},  {1, 10.0f}, {4, 100000.0f}, {3, 2.0f},
    {3, 5.0f},  {1, 10.0f},     {3, 15.0f}, {3, 60.0f}, {4, 100.0f},    {3, 4.0f},
};

}  // namespace

void CAlertManager::Update(CBrainInfo& /*info*/, float /*dt*/)
{
}

SAlertStateEntry CAlertManager::GetStateEntry(int32_t value) const
{
    if (value < 0 || value >= STATE_COUNT)
        return kBaseTable[0];
    return kBaseTable[value];
}

int32_t CAlertManager::GetStateEvent(int32_t value)
{
    switch (value) {
    case 1: return 73;
    case 2: return 71;
    case 9: return 74;
    case 11: return 72;
    default: return -1;
    }
}

bool CAlertManager::SetState(int32_t newState, CBrainInfo& info)
{
    const int32_t old = state;
    state = newState;
    holdTimer = GetStateEntry(newState).holdTime;
    CPlayer& player = info.GetPlayer();
    player.SetAlertLevel(newState);
    const int32_t event = GetStateEvent(newState);
    if (newState != old && event >= 0)
        player.GetCharacter().GetEvents().PostEventAt(event, player.GetGroundPosition());
    return newState > old;
}

}  // namespace Logic::Kv
