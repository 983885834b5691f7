// What a character does with others and with the items of a level: treat a
// patient, repair a weapon, disarm or plant a mine, plant and trigger
// explosives, open a container, trade, talk and call for help. The
// treatments walk up to their target, hide the weapon and kneel, work for
// their time and then roll the skill: success finishes, failure starts the
// work over with another charge of the tool.
#pragma once

#include "logic/tactical/PlayerAction.h"
#include "math/MatVector.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

class CCombatItem;
struct SBrainHelpRequest;
struct SInteractionSegment;

// Where a call for help goes: the AI side hands it to the allies best
// placed to come.
class IHelpRequestReceiver {
public:
    virtual void DistributeHelpRequest(const SBrainHelpRequest& request) = 0;

protected:
    ~IHelpRequestReceiver() = default;
};

// The common frame of the tool work: its events, its restart and its end.
class CPlayerActionToolWork : public CPlayerAction {
public:
    // Events shared by the tool work.
    enum : int32_t { EVENT_SUCCESS = 62, EVENT_CANNOT = 63, EVENT_TRY_FAILED = 64 };

    // Posts the end event when the work had not finished.
    void Reset() override;
    // Posts the end event.
    void End(CCharacterEventQueue& events) override;

protected:
    CPlayerActionToolWork(CCombat& combat, CPlayer& player, float duration, int32_t type, int32_t endEvent);
    // At the ground position after 0.2 s, with the value unless it is -1.
    void Post(CCharacterEventQueue& events, int32_t id, int32_t value = -1) const;
    // To the character's own queue.
    void PostOwn(int32_t id, int32_t value = -1) const;
    // Walks to the point, puts the weapon away and takes the stance; stance
    // and weapon come back afterwards.
    void QueueApproach(const CMatVector3& point, float tolerance, int32_t stance);
    void QueueRestore();
    virtual int32_t GetEventValue() const { return -1; }

    int32_t endEvent;
};

class CPlayerActionHeal : public CPlayerActionToolWork {
public:
    static constexpr int32_t TYPE = 13;
    enum : int32_t { EVENT_FAILED = 25, EVENT_HEALED = 26, EVENT_ENDED = 27 };
    // A patient under treatment does not die when its countdown runs out.
    static constexpr uint32_t kTreatedFlag = 0x80;
    static constexpr int32_t kBleedingReward = 20;
    static constexpr int32_t kWoundReward = 40;

    CPlayerActionHeal(CCombat& combat, CPlayer& player, int32_t patientId);
    // A healer taken away mid-treatment lets its patient go.
    ~CPlayerActionHeal() override;
    int32_t GetTargetId() const override { return patientId; }
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void End(CCharacterEventQueue& events) override;
    void NotifyListener(CPlayerListener& listener) override;

    int32_t GetPatientId() const { return patientId; }
    bool IsTreating() const { return treating != 0; }
    int32_t GetExperienceReward() const { return experienceReward; }

private:
    // The chance with the medikit in hand; 0 without one.
    int32_t Chance() const;
    void EndTreatment();

    int32_t patientId;
    uint8_t treating = 0;
    bool registered = false;
};

class CPlayerActionRepair : public CPlayerActionToolWork {
public:
    static constexpr int32_t TYPE = 14;
    enum : int32_t { EVENT_FAILED = 28, EVENT_REPAIRED = 29, EVENT_ENDED = 30 };

    CPlayerActionRepair(CCombat& combat, CPlayer& player, int32_t ownerId);
    ~CPlayerActionRepair() override;
    int32_t GetTargetId() const override { return ownerId; }
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void End(CCharacterEventQueue& events) override;
    void NotifyListener(CPlayerListener& listener) override;

    int32_t GetExperienceReward() const { return experienceReward; }

private:
    // The weapon can be repaired with the tool in hand; event 63 when the
    // tool cannot do it.
    bool CanRepair(CCharacterEventQueue* events) const;
    void EndTreatment();

    int32_t ownerId;
    uint8_t arrived = 0;
    bool registered = false;
};

class CPlayerActionDisarm : public CPlayerActionToolWork {
public:
    static constexpr int32_t TYPE = 15;
    enum : int32_t { EVENT_FAILED = 22, EVENT_DISARMED = 23, EVENT_ENDED = 24 };
    static constexpr int32_t kForeignMineReward = 100;

    CPlayerActionDisarm(CCombat& combat, CPlayer& player, int32_t mineId);
    int32_t GetTargetId() const override { return mineId; }
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

    int32_t GetExperienceReward() const { return experienceReward; }

private:
    int32_t Chance(const CCombatItem& mine) const;

    int32_t mineId;
};

class CPlayerActionAccessContainer : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 3;
    static constexpr int32_t EVENT_OPENED = 19;
    // A look-at point this much above the stand is reached standing.
    static constexpr float kKneelBelow = 8.0f;

    CPlayerActionAccessContainer(CCombat& combat, CPlayer& player, int32_t containerId);
    int32_t GetTargetId() const override { return containerId; }
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

private:
    int32_t containerId;
};

class CPlayerActionTrade : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 11;
    static constexpr int32_t EVENT_TRADE = 20;

    CPlayerActionTrade(CCombat& combat, CPlayer& player, int32_t traderId);
    int32_t GetTargetId() const override { return traderId; }
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

private:
    int32_t traderId;
};

class CPlayerActionCommunicate : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 10;
    static constexpr int32_t EVENT_TALK = 44;

    CPlayerActionCommunicate(CCombat& combat, CPlayer& player, int32_t partnerId);
    int32_t GetTargetId() const override { return partnerId; }
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

private:
    int32_t partnerId;
};

class CPlayerActionPlantExplosives : public CPlayerActionToolWork {
public:
    static constexpr int32_t TYPE = 17;
    enum : int32_t { EVENT_FAILED = 34, EVENT_PLANTED = 35, EVENT_ENDED = 36 };
    static constexpr int32_t MODE_REMOTE = 2;
    // The detonator: an explosive of this variant.
    static constexpr int32_t kDetonatorVariant = 4;

    // The mode is the command's; the explosive in hand decides how the
    // charge goes off.
    CPlayerActionPlantExplosives(CCombat& combat, CPlayer& player, int32_t spotId, int32_t mode);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

    int32_t GetSpotId() const { return spotId; }
    int32_t GetMode() const { return mode; }

protected:
    int32_t GetEventValue() const override { return mode; }

private:
    int32_t Chance() const;
    void GiveDetonator();

    CMatVector3 unused;
    int32_t spotId;
    int32_t mode;
};

class CPlayerActionTriggerRemote : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 18;

    CPlayerActionTriggerRemote(CCombat& combat, CPlayer& player);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;
};

class CPlayerActionPlantMine : public CPlayerActionToolWork {
public:
    static constexpr int32_t TYPE = 16;
    enum : int32_t { EVENT_FAILED = 31, EVENT_PLANTED = 32, EVENT_ENDED = 33 };

    CPlayerActionPlantMine(CCombat& combat, CPlayer& player, const CMatVector3& target);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

    const CMatVector3& GetTarget() const { return target; }

private:
    int32_t Chance() const;
    // The planter's side knows its mine, so that it shows it and keeps
    // clear of it.
    void MakeKnown(CCombatItem& mine) const;

    CMatVector3 target;
};

// Shouts for help: the call goes out once, after 1.2 s or at the end, to
// everybody near; the allies among them may come.
class CPlayerActionCallHelp : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 9;
    static constexpr int32_t EVENT_CALL = 74;
    static constexpr int32_t kNoiseEntry = 6;
    static constexpr float kSendDelay = 1.2f;
    static constexpr float kReach = 200.0f;

    // The receiver may be null: then the call reaches nobody's orders, but
    // those near still hear of the caller.
    CPlayerActionCallHelp(CCombat& combat, CPlayer& player, const CMatVector3& target, int32_t value,
                          IHelpRequestReceiver* receiver);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

    bool IsSent() const { return sent != 0; }

private:
    void Send();

    std::vector<int32_t> recipients;
    CMatVector3 target;
    int32_t value;
    IHelpRequestReceiver* receiver;
    uint8_t sent = 0;
    float sendDelay = kSendDelay;
    bool called = false;
};

// The access spot of the item with the shortest walk; -1 when none can be
// reached (or the player has no crowd entity).
int32_t ChooseAccessSpot(const CPlayer& player, const std::vector<SInteractionSegment>& spots);

}  // namespace Logic::Kv
