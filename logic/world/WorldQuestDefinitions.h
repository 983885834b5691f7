// Quest definitions, read once from the quest file ("configs\" + prefix +
// "quests.txt"): each quest's name, start state, time limit, conditions
// and rewards. Also what the quest rules need of the world and of a running
// tactical level, as interfaces the world and the level instance implement.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SBaseKeyword;

namespace Logic {
class CLevel;
}

namespace Logic::Kv {

class CItemStack;
class CPlayerEvent;
class CWorldCharacter;
class CWorldFinances;
class CWorldObjectLocation;
class CWorldTrader;

// The strategic world as the quest rules see it.
class CQuestWorld {
public:
    virtual uint32_t GetGameTime() const = 0;
    // Every member of every squad of the world.
    virtual void CollectSquadMembers(std::vector<const CWorldCharacter*>& out) const = 0;
    // Null for an unknown id.
    virtual const CWorldObjectLocation* FindLocation(int32_t id) const = 0;
    virtual CWorldFinances* GetFinances() = 0;
    virtual CWorldTrader* FindTraderByName(const std::string& name) = 0;
    virtual CWorldCharacter* FindCharacterByName(const std::string& name) = 0;

protected:
    ~CQuestWorld() = default;
};

// A character standing in the running tactical level.
class CQuestPlayer {
public:
    virtual CWorldCharacter& GetWorldCharacter() = 0;
    virtual CMatVector3 GetPosition() const = 0;
    // A feedback event to the player.
    virtual void PostEvent(std::unique_ptr<CPlayerEvent> event) = 0;

protected:
    ~CQuestPlayer() = default;
};

// The running tactical simulation as the quest rules see it.
class CQuestSimulation {
public:
    // Deaths in the level of characters of that name, ignoring case, since
    // the game layer last emptied the list.
    virtual int32_t CountKilledNamed(const std::string& name) const = 0;
    // The positions of the level's players.
    virtual void CollectPlayerPositions(std::vector<CMatVector3>& out) const = 0;
    // Null when no player of the level has that character id.
    virtual CQuestPlayer* FindPlayer(int32_t characterId) = 0;
    // Adds the stacks to a pile near the position, or makes one.
    virtual void DropItems(const CMatVector3& position, const std::vector<CItemStack>& stacks) = 0;

protected:
    ~CQuestSimulation() = default;
};

// What a completed quest gives.
struct CQuestReward {
    enum : int32_t {
        KIND_ITEMS = 0,
        KIND_MONEY = 1,
        KIND_UNLOCK_QUEST = 2,
        KIND_UNLOCK_TRADER = 3,
        KIND_JOIN = 4,
        KIND_ACHIEVEMENT = 5,
        KIND_EMAIL = 6,
    };
    static constexpr int32_t ITEM_SLOTS = 3;

    CQuestReward() = default;
    explicit CQuestReward(int32_t kind) : kind(kind) {}
    // An unlock-trader reward.
    explicit CQuestReward(const std::string& text) : kind(KIND_UNLOCK_TRADER), text(text) {}
    CQuestReward(int32_t kind, int32_t value) : kind(kind), value(value) {}

    bool operator==(const CQuestReward& other) const = default;

    int32_t kind = KIND_ITEMS;
    int16_t itemIds[ITEM_SLOTS] = {-1, -1, -1};
    int32_t counts[ITEM_SLOTS] = {};
    int32_t value = -1;
    std::string text;
};

// One condition of a quest; the kinds count what they watch.
class CWorldQuestCondition {
public:
    virtual ~CWorldQuestCondition() = default;

    virtual int32_t CountStrategic(CQuestWorld& world) const;
    virtual int32_t CountTactical(const Logic::CLevel& level, CQuestSimulation& simulation) const;
    // Whether the character may hand the quest in.
    virtual bool Test(const CWorldCharacter* character) const;
    // On completion; true when it took something from the character.
    virtual bool OnComplete(CWorldCharacter* character) const;
    virtual bool Matches(const std::string& name) const;

    int32_t GetRequiredCount() const { return requiredCount; }
    // Counts add up over updates; otherwise the latest count replaces them.
    bool Accumulates() const { return accumulate; }
    // Counted also while the quest is available or locked.
    bool IsEarly() const { return early; }

protected:
    CWorldQuestCondition(int32_t requiredCount, bool accumulate, bool early)
        : requiredCount(requiredCount), accumulate(accumulate), early(early)
    {
    }

private:
    int32_t requiredCount;
    bool accumulate;
    bool early;
};

// Players standing in the level's quest areas (category 7) of a name.
class CWorldQuestConditionAreaEntered : public CWorldQuestCondition {
public:
    CWorldQuestConditionAreaEntered(const std::string& area, int32_t count);
    int32_t CountTactical(const Logic::CLevel& level, CQuestSimulation& simulation) const override;
    const std::string& GetArea() const { return area; }

private:
    std::string area;
};

// Characters of a name killed in the level.
class CWorldQuestConditionNPCKilled : public CWorldQuestCondition {
public:
    CWorldQuestConditionNPCKilled(const std::string& type, int32_t count);
    int32_t CountTactical(const Logic::CLevel& level, CQuestSimulation& simulation) const override;
    bool Matches(const std::string& name) const override;
    const std::string& GetType() const { return type; }

private:
    std::string type;
};

// Pieces of an item carried by the squads; handed in on completion.
class CWorldQuestConditionItems : public CWorldQuestCondition {
public:
    CWorldQuestConditionItems(int16_t itemId, int32_t count);
    int32_t CountStrategic(CQuestWorld& world) const override;
    bool Test(const CWorldCharacter* character) const override;
    // Takes the count from the backpack; true when exactly that many went.
    bool OnComplete(CWorldCharacter* character) const override;
    int16_t GetItemId() const { return itemId; }

private:
    int16_t itemId;
};

// A location held by the player or the militia.
class CWorldQuestConditionOwnLocation : public CWorldQuestCondition {
public:
    explicit CWorldQuestConditionOwnLocation(int32_t locationId);
    int32_t CountStrategic(CQuestWorld& world) const override;
    int32_t GetLocationId() const { return locationId; }

private:
    int32_t locationId;
};

struct SQuestDefinition {
    int32_t id = 0;
    std::string name;
    int32_t thirdValue = 0;  // for the presentation, stored as read
    std::string destinationNpc;  // the name unless set
    bool locked = true;
    bool activeByDefault = false;
    int32_t timeLimit = 0;  // days; 0 none
    int32_t reportFile = -1;
    std::vector<std::unique_ptr<CWorldQuestCondition>> conditions;
    std::vector<CQuestReward> rewards;  // in file order
};

using CQuestDefinitionMap = std::map<int32_t, std::unique_ptr<SQuestDefinition>>;

// Reads "configs\" + prefix + "quests.txt" below the data path through the
// file system's text loader.
CQuestDefinitionMap ReadQuestDefinitions(const std::string& dataPath, const std::string& prefix);
// Reads the quests of a quest file held in memory into the map; a later
// quest of the same id replaces the entry.
void ReadQuestText(const std::string& text, CQuestDefinitionMap& out);
void FreeQuestDefinitions(CQuestDefinitionMap& definitions);

// The keyword tables of the quest file, for tools that list its words.
std::vector<const SBaseKeyword*> QuestFileKeywordTables();

}  // namespace Logic::Kv
