// Stand-ins for the actions whose own rules are not written yet: each has
// its final name, constructor, action type and duration, so that the
// command factory makes the right kind, but it only occupies its character
// for its duration. Each class here goes when its real one comes.
#pragma once

#include "logic/tactical/PlayerAction.h"
#include "math/MatVector.h"

#include <cstdint>

namespace Logic::Kv {

class CWorld;

// Runs until its duration has passed; tells the listeners nothing.
class CPlayerActionStandIn : public CPlayerAction {
public:
    using CPlayerAction::CPlayerAction;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;
};

class CPlayerActionGuard : public CPlayerActionStandIn {
public:
    CPlayerActionGuard(CCombat& combat, CPlayer& player, CWorld* worldContext);
    CWorld* GetWorldContext() const { return worldContext; }

private:
    CWorld* worldContext;
};

// The treatments and talks with another character or an item: the target
// id, the type and the duration.
class CPlayerActionTargeted : public CPlayerActionStandIn {
public:
    CPlayerActionTargeted(CCombat& combat, CPlayer& player, int32_t targetId, float duration, int32_t type);
    int32_t GetTargetId() const override { return targetId; }

private:
    int32_t targetId;
};

class CPlayerActionHeal : public CPlayerActionTargeted {
public:
    CPlayerActionHeal(CCombat& combat, CPlayer& player, int32_t patientId);
};
class CPlayerActionRepair : public CPlayerActionTargeted {
public:
    CPlayerActionRepair(CCombat& combat, CPlayer& player, int32_t ownerId);
};
class CPlayerActionDisarm : public CPlayerActionTargeted {
public:
    CPlayerActionDisarm(CCombat& combat, CPlayer& player, int32_t mineId);
};
class CPlayerActionAccessContainer : public CPlayerActionTargeted {
public:
    CPlayerActionAccessContainer(CCombat& combat, CPlayer& player, int32_t containerId);
};
class CPlayerActionTrade : public CPlayerActionTargeted {
public:
    CPlayerActionTrade(CCombat& combat, CPlayer& player, int32_t traderId);
};
class CPlayerActionCommunicate : public CPlayerActionTargeted {
public:
    CPlayerActionCommunicate(CCombat& combat, CPlayer& player, int32_t partnerId);
};

class CPlayerActionPlantExplosives : public CPlayerActionStandIn {
public:
    CPlayerActionPlantExplosives(CCombat& combat, CPlayer& player, int32_t spotId, int32_t mode);
    int32_t GetSpotId() const { return spotId; }

private:
    int32_t spotId;
    int32_t mode;
};

class CPlayerActionTriggerRemote : public CPlayerActionStandIn {
public:
    CPlayerActionTriggerRemote(CCombat& combat, CPlayer& player);
};

class CPlayerActionPlantMine : public CPlayerActionStandIn {
public:
    CPlayerActionPlantMine(CCombat& combat, CPlayer& player, const CMatVector3& target);
    const CMatVector3& GetTarget() const { return target; }

private:
    CMatVector3 target;
};

class CPlayerActionWait : public CPlayerActionStandIn {
public:
    CPlayerActionWait(CCombat& combat, CPlayer& player, float duration);
};

class CPlayerActionBeg : public CPlayerActionStandIn {
public:
    CPlayerActionBeg(CCombat& combat, CPlayer& player, float duration);
};

}  // namespace Logic::Kv
