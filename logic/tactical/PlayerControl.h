// What steers one tactical character: its queue of commands, the command it
// carries out now, and the factory that turns a command into the player's
// action when the character is free. The human side's and the AI's controls
// derive from it. A savegame object (tag 'pctl'); the running action is not
// stored but rebuilt from the current command.
#pragma once

#include "logic/tactical/PlayerCommand.h"
#include "logic/world/FileObject.h"

#include <atomic>
#include <cstdint>
#include <deque>

namespace Logic::Kv {

class CCombat;
class CPlayer;
class CWorld;
struct SPlayerState;

class CPlayerControl : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("pctl");
    static constexpr uint16_t VERSION = 1;
    // Distinct commands the queue takes in queue mode.
    static constexpr int32_t QUEUE_LIMIT = 8;
    // Ends of a ladder lie this far beyond its rungs.
    static constexpr float LADDER_STEP_OFF = 2.0f;
    static constexpr float LADDER_FAR_TOLERANCE = 2.0f;

    // The world context is the combat's.
    CPlayerControl(CPlayer& player, CCombat& combat, int32_t aiFlag);
    ~CPlayerControl() override;
    CPlayerControl(const CPlayerControl&) = delete;
    CPlayerControl& operator=(const CPlayerControl&) = delete;

    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;
    // Once per tick: starts the next command when the character is free.
    virtual void Update(float dt, CCombat& combat);
    // Both kinds of control answer false; what it asks is not settled.
    virtual bool IsReserved() const = 0;
    // Makes the command current and installs its action.
    virtual void CreateAction(CPlayerCommand command);

    // Numbers the command and queues it: immediate mode replaces the queue
    // and interrupts the running action, queue mode appends unless eight
    // distinct commands wait already.
    void PushCommand(const CPlayerCommand& command);
    bool IsCommandQueued(int32_t kind, bool queueOnly) const;
    CPlayerCommand* FindQueuedCommand(int32_t id);
    const CPlayerCommand* FindQueuedCommand(int32_t id) const;
    // Keeps only the ChangeArmament and ChangeOutfit commands, in order.
    void ClearQueueKeepEquipment();
    bool CancelLastCommand();
    void CancelCurrentCommand();
    // Where the character will stand, face and aim after its commands.
    void PredictFinalState(SPlayerState& out) const;
    bool CanStartQueuedCommand(int32_t id) const;
    bool IsPlayerAvailable() const;
    // Commands counted the way the queue limit counts them: a repeat of the
    // same attack on the same target counts once.
    int32_t CountDistinctQueued() const;

    void PushGotoCommand(const CMatVector3& point);
    void PushChangeArmamentCommand();
    void PushChangeOutfitCommand();
    void PushAttackCommand(const CMatVector3& point);
    void PushAttackPlayerCommand(int32_t target, int32_t param);
    void PushAttackRepeatedCommand(int32_t target, int32_t param);
    void PushReloadCommand();
    void PushWaitCommand(float seconds);
    void PushThrowGrenadeCommand(const CMatVector3& standPoint, const CMatVector3& targetPoint, float value);
    void PushMeleeAttackCommand(int32_t target, int32_t param);
    void PushPlantExplosivesCommand(int32_t target, int32_t param);
    void PushHandleDoorCommand(int32_t target, int32_t doorAction);
    void PushTriggerRemoteCommand();
    void PushHealCommand(int32_t target);
    void PushRepairCommand(int32_t target);
    void PushDisarmCommand(int32_t target);
    void PushAccessContainerCommand(int32_t target);
    void PushTradeCommand(int32_t target);
    void PushCommunicateCommand(int32_t target);
    void PushUseLadderCommand(int32_t target);
    void PushRaiseStanceCommand();
    void PushLowerStanceCommand();
    void PushTakeStanceCommand(int32_t stance);
    void PushSetFireModeCommand(int32_t mode);
    // Flips guarding when idle; switching it off stops a running guard.
    void ToggleGuard();

    CPlayer& GetPlayer() const { return *player; }
    CCombat& GetCombat() const { return *combat; }
    bool IsQueueMode() const { return queueMode; }
    void SetQueueMode(bool value) { queueMode = value; }
    const CPlayerCommand& GetCurrentCommand() const { return currentCommand; }
    const std::deque<CPlayerCommand>& GetQueue() const { return queue; }
    int32_t GetCommandCounter() const { return commandCounter; }
    int32_t GetSquadId() const { return squadId; }
    void SetSquadId(int32_t value) { squadId = value; }
    int32_t GetGroupMoveId() const { return groupMoveId; }
    void SetGroupMoveId(int32_t value) { groupMoveId = value; }
    int32_t GetAIFlag() const { return aiFlag; }
    CWorld* GetWorldContext() const { return worldContext; }
    bool IsWithdrawn() const { return withdrawn; }
    void SetWithdrawn(bool value);
    // How many living controls are marked withdrawn, over every combat:
    // while none is, nobody has to look a control up to ask.
    static int32_t CountWithdrawn() { return withdrawnCount.load(std::memory_order_relaxed); }
    // The character id of the steered player.
    int32_t GetCharacterId() const;

protected:
    CPlayer* player;
    CCombat* combat;
    bool queueMode = false;
    CPlayerCommand currentCommand;
    std::deque<CPlayerCommand> queue;
    int32_t commandCounter = 0;
    int32_t squadId = -1;
    int32_t groupMoveId = -1;
    int32_t aiFlag;
    CWorld* worldContext;

private:
    // Only through SetWithdrawn, which keeps the count.
    bool withdrawn = false;
    static std::atomic<int32_t> withdrawnCount;

    // The attack pushes: a Reload first when the magazine is empty.
    void PushAttackWithReload(const CPlayerCommand& command);
    // The equipment pushes: none while one of the kind waits (in the queue
    // only, or also as the current command); otherwise the queue is cut to
    // its equipment and the current command cancelled first.
    void PushEquipmentCommand(const CPlayerCommand& command, bool queueOnly);
    // The ladder's near end becomes the walk, the far end the next command.
    void StartLadder(const CPlayerCommand& command);
};

}  // namespace Logic::Kv
