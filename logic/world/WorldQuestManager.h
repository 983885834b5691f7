// The campaign's quests under way: one progress record per quest
// definition, counted from the quest's conditions and failed by its time
// limit; the rewards of completed quests, queued and then applied; and the
// list of quests that changed, for the interface. Owned by the world; a
// savegame object (tag 'qsmg').
#pragma once

#include "logic/world/FileObject.h"
#include "logic/world/WorldQuestDefinitions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Logic::Kv {

class CNetwork;
class CWorldEventReceiver;

// The progress of one quest.
class CQuestState {
public:
    enum : int32_t {
        STATE_ACTIVE = 0,
        STATE_COMPLETED = 1,
        STATE_FAILED = 2,
        STATE_AVAILABLE = 3,
        STATE_LOCKED = 4,
    };

    struct SProgress {
        int32_t value = 0;
        bool reached = false;

        bool operator==(const SProgress& other) const = default;
    };

    // The definition must outlive the record.
    explicit CQuestState(const SQuestDefinition& definition);

    // The start state, the full time limit and no progress.
    void Reset();
    bool AnyConditionMatches(const std::string& name) const;
    // Counts the conditions (tactically too when a level and a simulation
    // are given) and runs the time limit down; true when the quest changed.
    bool Update(CQuestWorld& world, const Logic::CLevel* level, CQuestSimulation* simulation);

    // Applies one reward of the quest named questName. Items go to the
    // player; what does not fit is dropped at his feet in the level, and
    // without a player or a level it is sent with the next delivery.
    static void ApplyReward(CNetwork* network, const std::string& questName, const CQuestReward& reward,
                            CQuestWorld& world, CQuestPlayer* player, CQuestSimulation* simulation);

    const SQuestDefinition& GetDefinition() const { return *definition; }
    int32_t GetState() const { return state; }
    void SetState(int32_t value) { state = value; }
    int32_t GetStartDay() const { return startDay; }
    int32_t GetDaysLeft() const { return daysLeft; }
    bool IsFulfilled() const { return fulfilled; }
    const std::vector<SProgress>& GetProgress() const { return progress; }

    // The state body inside the manager's chunk. Progress stored beyond the
    // definition's conditions is read and dropped. A short body or a state
    // outside 0-4 fails and keeps the record as it was.
    bool Load(CBaseStreamIn& stream);
    void Save(CBaseStreamOut& stream) const;

private:
    int32_t InitialState() const;
    int32_t Count(const CWorldQuestCondition& condition, CQuestWorld& world, const Logic::CLevel* level,
                  CQuestSimulation* simulation) const;

    const SQuestDefinition* definition;
    int32_t state;
    int32_t startDay = -1;
    int32_t daysLeft = 0;
    bool changed = false;
    bool fulfilled = false;
    std::vector<SProgress> progress;  // one per condition
};

// The reward body: mark byte, kind byte, three {u16 item, u32 count}, u32
// value, text (u32 length, bytes). False, the reward unchanged, when short.
bool ReadQuestReward(CBaseStreamIn& stream, CQuestReward& reward);
void WriteQuestReward(CBaseStreamOut& stream, const CQuestReward& reward);

class CWorldQuestManager : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("qsmg");
    static constexpr uint16_t VERSION = 2;
    // The character event of a completion that took items.
    static constexpr int32_t EVENT_ITEMS_HANDED_IN = 48;

    struct SPendingReward {
        int32_t questId;
        int32_t characterId;  // -1 none
        CQuestReward reward;

        bool operator==(const SPendingReward& other) const = default;
    };

    // The definitions must outlive the manager; the communication may be null.
    CWorldQuestManager(CWorldEventReceiver* communication, const CQuestDefinitionMap& definitions);
    ~CWorldQuestManager() override = default;
    CWorldQuestManager(const CWorldQuestManager&) = delete;
    CWorldQuestManager& operator=(const CWorldQuestManager&) = delete;

    CQuestState* FindQuestById(int32_t id);
    // For every quest in the state with that fulfilled flag: its destination
    // NPC when fulfilled, else its name.
    void ListQuestNames(std::vector<std::string>& out, int32_t state, bool fulfilled) const;
    // An active quest not yet fulfilled has a condition matching the name.
    bool AnyActiveQuestMatches(const std::string& name) const;
    // The quest a person speaks of: an active fulfilled one whose destination
    // NPC he is, else an available one of his name, else an active one of
    // his name not yet fulfilled.
    CQuestState* FindQuestByName(const std::string& name);
    // False for an unknown or unfulfilled quest; else every condition's Test.
    bool AreConditionsMet(int32_t questId, const CWorldCharacter* character) const;
    // Completes the quest: the conditions take what they take from the
    // character (event 48 to him when any did) and the rewards are queued
    // for him (character id -1 without one).
    void CompleteQuest(int32_t questId, CWorldCharacter* character);
    void MarkChanged(CQuestState* state);
    // Applies the queued rewards, then updates every quest. Called by the
    // strategic update (no level, no simulation) and by the tactical one.
    void ProcessPendingEvents(CQuestWorld& world, const Logic::CLevel* level, CQuestSimulation* simulation,
                              CNetwork* rewardTarget);

    const CQuestDefinitionMap& GetDefinitions() const { return *definitions; }
    const std::vector<CQuestState>& GetStates() const { return states; }
    const std::vector<SPendingReward>& GetPendingRewards() const { return pending; }
    const std::vector<CQuestState*>& GetChangedQuests() const { return changedQuests; }
    // The interface empties it once it has shown the changes.
    void ClearChangedQuests() { changedQuests.clear(); }

    // Body: u32 n, n {quest id u32, state body}; u32 m, m {quest id u32,
    // character id u32, reward body}. Loading resets every record and the
    // pending list first. A quest id without a definition, or a short or bad
    // body, fails the load and keeps the manager as it was.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    int32_t IndexOf(int32_t questId) const;

    const CQuestDefinitionMap* definitions;
    CWorldEventReceiver* communication;
    std::vector<CQuestState> states;  // in ascending quest id order
    std::vector<SPendingReward> pending;
    std::vector<CQuestState*> changedQuests;
};

}  // namespace Logic::Kv
