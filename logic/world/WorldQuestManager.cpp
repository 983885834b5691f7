#include "logic/world/WorldQuestManager.h"

#include "base/BaseString.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/IntegerRules.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"
#include "logic/world/Network.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldTrader.h"

#include <algorithm>
#include <utility>

namespace Logic::Kv {

namespace {

constexpr uint32_t kSecondsPerDay = 86400;
// Character events of the rewards.
constexpr int32_t kEventMoneyReceived = 46;
constexpr int32_t kEventItemsReceived = 47;
constexpr int32_t kEventItemsDidNotFit = 49;
// The flag of a character who joins the player.
constexpr uint32_t kJoinFlag = 0x100;
constexpr uint8_t kFormatMark = 1;

void Post(CQuestPlayer* player, std::unique_ptr<CPlayerEvent> event)
{
    if (player != nullptr)
        player->PostEvent(std::move(event));
}

void GiveItems(const CQuestReward& reward, CQuestWorld& world, CQuestPlayer* player, CQuestSimulation* simulation)
{
    CWorldFinances* finances = world.GetFinances();
    for (int32_t slot = 0; slot < CQuestReward::ITEM_SLOTS; ++slot) {
        const int16_t id = reward.itemIds[slot];
        if (id == -1)
            continue;
        const int32_t count = std::max(reward.counts[slot], 0);
        int32_t added = 0;
        if (player != nullptr) {
            CWorldCharacterInventory& inventory = player->GetWorldCharacter().GetInventory();
            for (int32_t i = 0; i < count; ++i) {
                if (inventory.AddItem(id, false) != -1)
                    ++added;
            }
            if (added > 0) {
                Post(player, std::make_unique<CPlayerEvent>(kEventItemsReceived, CMatVector3(), int32_t(id),
                                                            CPlayerEvent::DEFAULT_DELAY));
            }
        }
        const int32_t left = count - added;
        if (left <= 0)
            continue;
        // A fresh stack per piece, as the inventory would have taken them.
        std::vector<CItemStack> stacks;
        const CItemDefinitionTable* table = nullptr;
        if (finances != nullptr)
            table = &finances->GetItemTable();
        else if (player != nullptr)
            table = &player->GetWorldCharacter().GetInventory().GetItemTable();
        const SItemDefinition* definition = table != nullptr ? table->Find(id) : nullptr;
        if (definition != nullptr) {
            CItemStack stack;
            stack.InitFromDescription(*definition, 1);
            stacks.assign(size_t(left), stack);
        }
        if (player != nullptr && simulation != nullptr) {
            if (!stacks.empty())
                simulation->DropItems(player->GetPosition(), stacks);
        } else if (finances != nullptr) {
            for (const CItemStack& stack : stacks)
                finances->AddDeliveredStack(stack);
        }
        Post(player, std::make_unique<CPlayerEvent>(kEventItemsDidNotFit, CPlayerEvent::DEFAULT_DELAY));
    }
}

}  // namespace

CQuestState::CQuestState(const SQuestDefinition& definition)
    : definition(&definition), state(InitialState()), progress(definition.conditions.size())
{
    Reset();
}

int32_t CQuestState::InitialState() const
{
    if (definition->activeByDefault)
        return STATE_ACTIVE;
    return definition->locked ? STATE_LOCKED : STATE_AVAILABLE;
}

void CQuestState::Reset()
{
    daysLeft = definition->timeLimit;
    startDay = -1;
    state = InitialState();
    changed = false;
    fulfilled = false;
    progress.assign(definition->conditions.size(), SProgress());
}

bool CQuestState::AnyConditionMatches(const std::string& name) const
{
    for (const auto& condition : definition->conditions) {
        if (condition->Matches(name))
            return true;
    }
    return false;
}

int32_t CQuestState::Count(const CWorldQuestCondition& condition, CQuestWorld& world, const Logic::CLevel* level,
                           CQuestSimulation* simulation) const
{
    int32_t count = condition.CountStrategic(world);
    if (level != nullptr && simulation != nullptr)
        count = IntAdd(count, condition.CountTactical(*level, *simulation));
    return count;
}

bool CQuestState::Update(CQuestWorld& world, const Logic::CLevel* level, CQuestSimulation* simulation)
{
    const auto& conditions = definition->conditions;
    if (state == STATE_AVAILABLE || state == STATE_LOCKED) {
        for (size_t i = 0; i < conditions.size(); ++i) {
            if (conditions[i]->IsEarly())
                progress[i].value = IntAdd(progress[i].value, Count(*conditions[i], world, level, simulation));
        }
        return false;
    }
    if (state != STATE_ACTIVE)
        return false;

    const bool wasFulfilled = fulfilled;
    fulfilled = true;
    for (size_t i = 0; i < conditions.size(); ++i) {
        const CWorldQuestCondition& condition = *conditions[i];
        const int32_t count = Count(condition, world, level, simulation);
        SProgress& entry = progress[i];
        entry.value = condition.Accumulates() ? IntAdd(entry.value, count) : count;
        entry.reached = entry.value >= condition.GetRequiredCount();
        if (!entry.reached)
            fulfilled = false;
    }
    const bool wasChanged = changed;
    changed = false;

    if (!fulfilled && definition->timeLimit > 0) {
        const int32_t today = int32_t(world.GetGameTime() / kSecondsPerDay);
        if (startDay == -1)
            startDay = today;
        daysLeft = IntAdd(IntAdd(definition->timeLimit, startDay), -today);
        if (daysLeft < 1) {
            state = STATE_FAILED;
            return true;
        }
    }
    return wasChanged || fulfilled != wasFulfilled;
}

void CQuestState::ApplyReward(CNetwork* network, const std::string& questName, const CQuestReward& reward,
                              CQuestWorld& world, CQuestPlayer* player, CQuestSimulation* simulation)
{
    switch (reward.kind) {
    case CQuestReward::KIND_ITEMS: GiveItems(reward, world, player, simulation); break;
    case CQuestReward::KIND_MONEY: {
        if (reward.value <= 0)
            break;
        if (CWorldFinances* finances = world.GetFinances())
            finances->ChangeMoneyWithText(reward.value, CWorldFinances::TRANSACTION_QUEST, questName);
        Post(player, std::make_unique<CPlayerEvent>(kEventMoneyReceived, CMatVector3(), reward.value,
                                                    CPlayerEvent::DEFAULT_DELAY));
        break;
    }
    case CQuestReward::KIND_UNLOCK_TRADER:
        if (CWorldTrader* trader = world.FindTraderByName(reward.text))
            trader->SetLocked(false);
        break;
    case CQuestReward::KIND_JOIN:
        if (CWorldCharacter* character = world.FindCharacterByName(questName))
            character->SetFlags(character->GetFlags() | kJoinFlag);
        break;
    case CQuestReward::KIND_ACHIEVEMENT:
        if (network != nullptr)
            network->UnlockAchievement(IntAdd(reward.value, -1));
        break;
    default:  // unlocking quests and e-mails are the manager's
        break;
    }
}

bool CQuestState::Load(CBaseStreamIn& stream)
{
    uint8_t mark = 0;
    uint32_t storedDaysLeft = 0;
    uint32_t storedStartDay = 0;
    uint8_t storedState = 0;
    uint8_t storedChanged = 0;
    uint8_t storedFulfilled = 0;
    uint32_t count = 0;
    if (!BaseReadChecked(stream, mark) || !BaseReadChecked(stream, storedDaysLeft) ||
        !BaseReadChecked(stream, storedStartDay) || !BaseReadChecked(stream, storedState) ||
        !BaseReadChecked(stream, storedChanged) || !BaseReadChecked(stream, storedFulfilled) ||
        !BaseReadCheckedCount(stream, count, sizeof(uint32_t) + 1))
        return false;
    if (storedState > STATE_LOCKED)
        return false;
    std::vector<SProgress> loaded(definition->conditions.size());
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        uint8_t reached = 0;
        if (!BaseReadChecked(stream, value) || !BaseReadChecked(stream, reached))
            return false;
        if (i < loaded.size())
            loaded[i] = {int32_t(value), reached == 1};
    }
    daysLeft = int32_t(storedDaysLeft);
    startDay = int32_t(storedStartDay);
    state = storedState;
    changed = storedChanged == 1;
    fulfilled = storedFulfilled == 1;
    progress = std::move(loaded);
    return true;
}

void CQuestState::Save(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(kFormatMark).WriteUInt32(uint32_t(daysLeft)).WriteUInt32(uint32_t(startDay));
    stream.WriteUInt8(uint8_t(state)).WriteUInt8(changed ? 1 : 0).WriteUInt8(fulfilled ? 1 : 0);
    stream.WriteUInt32(uint32_t(progress.size()));
    for (const SProgress& entry : progress)
        stream.WriteUInt32(uint32_t(entry.value)).WriteUInt8(entry.reached ? 1 : 0);
}

bool ReadQuestReward(CBaseStreamIn& stream, CQuestReward& reward)
{
    CQuestReward loaded;
    uint8_t mark = 0;
    uint8_t kind = 0;
    if (!BaseReadChecked(stream, mark) || !BaseReadChecked(stream, kind))
        return false;
    loaded.kind = kind;
    for (int32_t slot = 0; slot < CQuestReward::ITEM_SLOTS; ++slot) {
        if (!BaseReadChecked(stream, loaded.itemIds[slot]) || !BaseReadChecked(stream, loaded.counts[slot]))
            return false;
    }
    if (!BaseReadChecked(stream, loaded.value) || !BaseReadCheckedString(stream, loaded.text))
        return false;
    reward = std::move(loaded);
    return true;
}

void WriteQuestReward(CBaseStreamOut& stream, const CQuestReward& reward)
{
    stream.WriteUInt8(kFormatMark).WriteUInt8(uint8_t(reward.kind));
    for (int32_t slot = 0; slot < CQuestReward::ITEM_SLOTS; ++slot)
        stream.WriteUInt16(uint16_t(reward.itemIds[slot])).WriteInt32(reward.counts[slot]);
    stream.WriteInt32(reward.value);
    stream.WriteString(reward.text);
}

CWorldQuestManager::CWorldQuestManager(CWorldEventReceiver* communication, const CQuestDefinitionMap& definitions)
    : CFileObject(TAG, VERSION), definitions(&definitions), communication(communication)
{
    states.reserve(definitions.size());
    for (const auto& [id, definition] : definitions)
        states.emplace_back(*definition);
}

int32_t CWorldQuestManager::IndexOf(int32_t questId) const
{
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].GetDefinition().id == questId)
            return int32_t(i);
    }
    return -1;
}

CQuestState* CWorldQuestManager::FindQuestById(int32_t id)
{
    const int32_t index = IndexOf(id);
    return index >= 0 ? &states[size_t(index)] : nullptr;
}

void CWorldQuestManager::ListQuestNames(std::vector<std::string>& out, int32_t state, bool fulfilled) const
{
    for (const CQuestState& quest : states) {
        if (quest.GetState() != state || quest.IsFulfilled() != fulfilled)
            continue;
        out.push_back(fulfilled ? quest.GetDefinition().destinationNpc : quest.GetDefinition().name);
    }
}

bool CWorldQuestManager::AnyActiveQuestMatches(const std::string& name) const
{
    for (const CQuestState& quest : states) {
        if (quest.GetState() == CQuestState::STATE_ACTIVE && !quest.IsFulfilled() && quest.AnyConditionMatches(name))
            return true;
    }
    return false;
}

CQuestState* CWorldQuestManager::FindQuestByName(const std::string& name)
{
    for (CQuestState& quest : states) {
        if (quest.GetState() == CQuestState::STATE_ACTIVE && quest.IsFulfilled() &&
            quest.GetDefinition().destinationNpc == name)
            return &quest;
    }
    for (CQuestState& quest : states) {
        if (quest.GetState() == CQuestState::STATE_AVAILABLE && quest.GetDefinition().name == name)
            return &quest;
    }
    for (CQuestState& quest : states) {
        if (quest.GetState() == CQuestState::STATE_ACTIVE && !quest.IsFulfilled() &&
            quest.GetDefinition().name == name)
            return &quest;
    }
    return nullptr;
}

bool CWorldQuestManager::AreConditionsMet(int32_t questId, const CWorldCharacter* character) const
{
    const int32_t index = IndexOf(questId);
    if (index < 0 || !states[size_t(index)].IsFulfilled())
        return false;
    for (const auto& condition : states[size_t(index)].GetDefinition().conditions) {
        if (!condition->Test(character))
            return false;
    }
    return true;
}

void CWorldQuestManager::CompleteQuest(int32_t questId, CWorldCharacter* character)
{
    CQuestState* quest = FindQuestById(questId);
    if (quest == nullptr)
        return;
    quest->SetState(CQuestState::STATE_COMPLETED);
    MarkChanged(quest);
    bool tookItems = false;
    for (const auto& condition : quest->GetDefinition().conditions) {
        if (condition->OnComplete(character))
            tookItems = true;
    }
    if (tookItems && character != nullptr)
        character->GetEvents().PostEvent(
            std::make_unique<CPlayerEvent>(EVENT_ITEMS_HANDED_IN, CPlayerEvent::DEFAULT_DELAY));
    const int32_t characterId = character != nullptr ? character->GetId() : -1;
    for (const CQuestReward& reward : quest->GetDefinition().rewards)
        pending.push_back({questId, characterId, reward});
}

void CWorldQuestManager::MarkChanged(CQuestState* state)
{
    if (state != nullptr && std::find(changedQuests.begin(), changedQuests.end(), state) == changedQuests.end())
        changedQuests.push_back(state);
}

void CWorldQuestManager::ProcessPendingEvents(CQuestWorld& world, const Logic::CLevel* level,
                                              CQuestSimulation* simulation, CNetwork* rewardTarget)
{
    std::vector<SPendingReward> rewards;
    rewards.swap(pending);
    for (const SPendingReward& entry : rewards) {
        const CQuestState* quest = FindQuestById(entry.questId);
        if (quest == nullptr)
            continue;
        CQuestPlayer* player = nullptr;
        if (simulation != nullptr && entry.characterId != -1)
            player = simulation->FindPlayer(entry.characterId);
        CQuestState::ApplyReward(rewardTarget, quest->GetDefinition().destinationNpc, entry.reward, world, player,
                                 simulation);
        const CQuestReward& reward = entry.reward;
        if (reward.kind == CQuestReward::KIND_UNLOCK_QUEST && reward.value != -1) {
            CQuestState* unlocked = FindQuestById(reward.value);
            if (unlocked != nullptr && unlocked->GetState() == CQuestState::STATE_LOCKED)
                unlocked->SetState(CQuestState::STATE_AVAILABLE);
        } else if (reward.kind == CQuestReward::KIND_EMAIL && reward.value != -1 && communication != nullptr) {
            communication->PostMessage(reward.value, world.GetGameTime(), u"none", 1);
        }
    }
    for (CQuestState& quest : states) {
        if (quest.Update(world, level, simulation))
            MarkChanged(&quest);
    }
}

bool CWorldQuestManager::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    std::vector<CQuestState> loaded = states;
    for (CQuestState& quest : loaded)
        quest.Reset();
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, sizeof(uint32_t) + 16))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!BaseReadChecked(stream, id))
            return false;
        const int32_t index = IndexOf(int32_t(id));
        if (index < 0 || !loaded[size_t(index)].Load(stream))
            return false;
    }
    uint32_t rewardCount = 0;
    // Ids, mark, kind, item slots, value and the text's length.
    if (!BaseReadCheckedCount(stream, rewardCount, 8 + 2 + 18 + 8))
        return false;
    std::vector<SPendingReward> loadedRewards(rewardCount);
    for (SPendingReward& entry : loadedRewards) {
        if (!BaseReadChecked(stream, entry.questId) || !BaseReadChecked(stream, entry.characterId) ||
            !ReadQuestReward(stream, entry.reward))
            return false;
        if (IndexOf(entry.questId) < 0)
            return false;
    }
    // Element by element: the changed list points into the records.
    for (size_t i = 0; i < states.size(); ++i)
        states[i] = loaded[i];
    pending = std::move(loadedRewards);
    return true;
}

bool CWorldQuestManager::Save(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(uint32_t(states.size()));
    for (const CQuestState& quest : states) {
        stream.WriteUInt32(uint32_t(quest.GetDefinition().id));
        quest.Save(stream);
    }
    stream.WriteUInt32(uint32_t(pending.size()));
    for (const SPendingReward& entry : pending) {
        stream.WriteUInt32(uint32_t(entry.questId)).WriteUInt32(uint32_t(entry.characterId));
        WriteQuestReward(stream, entry.reward);
    }
    return true;
}

}  // namespace Logic::Kv
