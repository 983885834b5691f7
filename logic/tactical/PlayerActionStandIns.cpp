/*
 * Occupies a character for a set time on behalf of actions such as healing, trading or planting a
 * mine. The constructors differ in the duration, the type number and the data they keep, and the
 * shared Update only waits for the duration to end. The target ids, spots and positions are stored
 * for callers to read and change nothing here.
 */
#include "logic/tactical/PlayerActionStandIns.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/world/WorldCharacter.h"
#include "navigation/NavMoveEntities.h"

#include <cmath>

namespace Logic::Kv {
namespace {

// Action types and durations of the actions stood in for.
enum : int32_t {
    // These numbers are handed to the base action as its type, so they are identifiers with fixed
    // values and the gaps between them matter.
    kTypeAccessContainer = 3,
    kTypeCommunicate = 10,
    kTypeTrade = 11,
    kTypeHeal = 13,
    kTypeRepair = 14,
    kTypeDisarm = 15,
    kTypePlantMine = 16,
    kTypePlantExplosives = 17,
    kTypeTriggerRemote = 18,
    kTypeWait = 26,
    kTypeBeg = 27,
};

}  // namespace

// Time is the only condition. A target that disappears meanwhile does not make the action fail,
// and the player and the target are left unchanged.
int32_t CPlayerActionStandIn::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                     const PlayerListenerList& /*listeners*/)
{
    return durationReached ? RESULT_DONE : RESULT_RUNNING;
}

void CPlayerActionStandIn::NotifyListener(CPlayerListener& /*listener*/) {}

// An hour is the limit here, after which Update reports the action as done. The world pointer is
// kept without ownership.
CPlayerActionGuard::CPlayerActionGuard(CCombat& combat, CPlayer& player, CWorld* worldContext)
    : CPlayerActionStandIn(combat, player, 3600.0f, TYPE_GUARD), worldContext(worldContext)
{
}

// The id is not looked up, so no target has to exist when the action is made. GetTargetId
// overrides the base method, which lets code holding a plain action ask for the target.
CPlayerActionTargeted::CPlayerActionTargeted(CCombat& combat, CPlayer& player, int32_t targetId, float duration,
                                             int32_t type)
    : CPlayerActionStandIn(combat, player, duration, type), targetId(targetId)
{
}

CPlayerActionHeal::CPlayerActionHeal(CCombat& combat, CPlayer& player, int32_t patientId)
    : CPlayerActionTargeted(combat, player, patientId, 5.0f, kTypeHeal)
{
}

CPlayerActionRepair::CPlayerActionRepair(CCombat& combat, CPlayer& player, int32_t ownerId)
    : CPlayerActionTargeted(combat, player, ownerId, 5.0f, kTypeRepair)
{
}

CPlayerActionDisarm::CPlayerActionDisarm(CCombat& combat, CPlayer& player, int32_t mineId)
    : CPlayerActionTargeted(combat, player, mineId, 6.17f, kTypeDisarm)
{
}

CPlayerActionAccessContainer::CPlayerActionAccessContainer(CCombat& combat, CPlayer& player, int32_t containerId)
    : CPlayerActionTargeted(combat, player, containerId, 1.0f, kTypeAccessContainer)
{
}

CPlayerActionTrade::CPlayerActionTrade(CCombat& combat, CPlayer& player, int32_t traderId)
    : CPlayerActionTargeted(combat, player, traderId, 3.0f, kTypeTrade)
{
}

CPlayerActionCommunicate::CPlayerActionCommunicate(CCombat& combat, CPlayer& player, int32_t partnerId)
    : CPlayerActionTargeted(combat, player, partnerId, 3.0f, kTypeCommunicate)
{
}

CPlayerActionPlantExplosives::CPlayerActionPlantExplosives(CCombat& combat, CPlayer& player, int32_t spotId,
                                                           int32_t mode)
    : CPlayerActionStandIn(combat, player, 5.33f, kTypePlantExplosives), spotId(spotId), mode(mode)
{
}

CPlayerActionTriggerRemote::CPlayerActionTriggerRemote(CCombat& combat, CPlayer& player)
    : CPlayerActionStandIn(combat, player, 1.0f, kTypeTriggerRemote)
{
}

// The position is copied into the action, so the caller's vector may change or go away afterwards.
CPlayerActionPlantMine::CPlayerActionPlantMine(CCombat& combat, CPlayer& player, const CMatVector3& target)
    : CPlayerActionStandIn(combat, player, 6.17f, kTypePlantMine), target(target)
{
}

// The caller chooses the time here and for begging, unlike the fixed durations above.
CPlayerActionWait::CPlayerActionWait(CCombat& combat, CPlayer& player, float duration)
    : CPlayerActionStandIn(combat, player, duration, kTypeWait)
{
}

CPlayerActionBeg::CPlayerActionBeg(CCombat& combat, CPlayer& player, float duration)
    : CPlayerActionStandIn(combat, player, duration, kTypeBeg)
{
}

}  // namespace Logic::Kv
