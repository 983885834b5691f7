#include "logic/world/WorldQuestDefinitions.h"

#include "base/BaseKeyword.h"
#include "base/BaseString.h"
#include "base/UtlScriptParser.h"
#include "filesystem/FsFileInput.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicObject.h"
#include "logic/world/FileObject.h"
#include "logic/world/IntegerRules.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldObjectLocation.h"

#include <utility>

namespace Logic::Kv {

namespace {

// The category of the level objects that name quest areas.
constexpr uint32_t kQuestAreaCategory = 7;

constexpr int32_t Code(const char (&letters)[5])
{
    return int32_t(MakeFileObjectTag(letters));
}

const SBaseKeyword kQuestHeader[] = {{"Quest", 1}, {"end", -1}};

const SBaseKeyword kQuestKeys[] = {
    {"ConditionVisitArea", Code("cnva")},
    {"ConditionKillType", Code("cnkt")},
    {"ConditionConquerLocation", Code("cncl")},
    {"ConditionItems", Code("cndi")},
    {"RewardMoney", Code("rwmo")},
    {"RewardItem", Code("rwit")},
    {"RewardJoin", Code("rwjo")},
    {"RewardUnlockQuest", Code("rwuq")},
    {"RewardUnlockTrader", Code("rwut")},
    {"RewardAchievement", Code("rwac")},
    {"RewardEmail", Code("rwem")},
    {"UnlockedByDefault", Code("unby")},
    {"SetDestinationNPC", Code("stdn")},
    {"TimeLimit", Code("tmlm")},
    {"ReportFile", Code("rpfl")},
    {"ActiveByDefault", Code("acby")},
    {"end", -1},
};

std::string Lower(std::string text)
{
    BaseStringToLower(text);
    return text;
}

// The body of one "Quest" block.
void ParseQuest(const std::string& block, SQuestDefinition& quest)
{
    CUtlScriptParser parser(block);
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kQuestKeys, word);
        if (code == -1) {
            if (parser.AtEnd())
                return;
            // An unknown word is passed over; a character that starts no word
            // is stepped over so that reading goes on.
            if (word.empty() && !parser.Advance())
                return;
            continue;
        }
        std::string text;
        int32_t first = 0;
        int32_t second = 0;
        switch (code) {
        case Code("cnva"):
            parser.ReadQuotedString(text);
            parser.ReadInt(first);
            quest.conditions.push_back(std::make_unique<CWorldQuestConditionAreaEntered>(text, first));
            break;
        case Code("cnkt"):
            parser.ReadQuotedString(text);
            parser.ReadInt(first);
            quest.conditions.push_back(std::make_unique<CWorldQuestConditionNPCKilled>(text, first));
            break;
        case Code("cncl"):
            parser.ReadInt(first);
            quest.conditions.push_back(std::make_unique<CWorldQuestConditionOwnLocation>(first));
            break;
        case Code("cndi"):
            parser.ReadInt(first);
            parser.ReadInt(second);
            quest.conditions.push_back(std::make_unique<CWorldQuestConditionItems>(int16_t(first), second));
            break;
        case Code("rwmo"):
            parser.ReadInt(first);
            quest.rewards.emplace_back(CQuestReward::KIND_MONEY, first);
            break;
        case Code("rwit"): {
            parser.ReadInt(first);
            parser.ReadInt(second);
            CQuestReward reward(CQuestReward::KIND_ITEMS);
            reward.itemIds[0] = int16_t(first);
            reward.counts[0] = second;
            quest.rewards.push_back(reward);
            break;
        }
        case Code("rwjo"): quest.rewards.emplace_back(CQuestReward::KIND_JOIN); break;
        case Code("rwuq"):
            parser.ReadInt(first);
            quest.rewards.emplace_back(CQuestReward::KIND_UNLOCK_QUEST, first);
            break;
        case Code("rwut"):
            parser.ReadQuotedString(text);
            quest.rewards.emplace_back(text);
            break;
        case Code("rwac"):
            parser.ReadInt(first);
            quest.rewards.emplace_back(CQuestReward::KIND_ACHIEVEMENT, first);
            break;
        case Code("rwem"):
            parser.ReadInt(first);
            quest.rewards.emplace_back(CQuestReward::KIND_EMAIL, first);
            break;
        case Code("unby"): quest.locked = false; break;
        case Code("stdn"): parser.ReadQuotedString(quest.destinationNpc); break;
        case Code("tmlm"): parser.ReadInt(quest.timeLimit); break;
        case Code("rpfl"): parser.ReadInt(quest.reportFile); break;
        case Code("acby"): quest.activeByDefault = true; break;
        default: break;
        }
    }
}

}  // namespace

int32_t CWorldQuestCondition::CountStrategic(CQuestWorld& /*world*/) const
{
    return 0;
}

int32_t CWorldQuestCondition::CountTactical(const Logic::CLevel& /*level*/, CQuestSimulation& /*simulation*/) const
{
    return 0;
}

bool CWorldQuestCondition::Test(const CWorldCharacter* /*character*/) const
{
    return true;
}

bool CWorldQuestCondition::OnComplete(CWorldCharacter* /*character*/) const
{
    return false;
}

bool CWorldQuestCondition::Matches(const std::string& /*name*/) const
{
    return false;
}

CWorldQuestConditionAreaEntered::CWorldQuestConditionAreaEntered(const std::string& area, int32_t count)
    : CWorldQuestCondition(count, true, false), area(area)
{
}

int32_t CWorldQuestConditionAreaEntered::CountTactical(const Logic::CLevel& level, CQuestSimulation& simulation) const
{
    std::vector<Logic::CObject*> areas;
    if (level.FindObjectsByName(kQuestAreaCategory, area, areas) == 0)
        return 0;
    std::vector<CMatVector3> positions;
    simulation.CollectPlayerPositions(positions);
    int32_t count = 0;
    for (const CMatVector3& position : positions) {
        for (const Logic::CObject* object : areas) {
            if (object->Contains(position))
                count = IntAdd(count, 1);
        }
    }
    return count;
}

CWorldQuestConditionNPCKilled::CWorldQuestConditionNPCKilled(const std::string& type, int32_t count)
    : CWorldQuestCondition(count, true, true), type(type)
{
}

int32_t CWorldQuestConditionNPCKilled::CountTactical(const Logic::CLevel& /*level*/,
                                                     CQuestSimulation& simulation) const
{
    return simulation.CountKilledNamed(type);
}

bool CWorldQuestConditionNPCKilled::Matches(const std::string& name) const
{
    return Lower(name) == Lower(type);
}

CWorldQuestConditionItems::CWorldQuestConditionItems(int16_t itemId, int32_t count)
    : CWorldQuestCondition(count, false, false), itemId(itemId)
{
}

int32_t CWorldQuestConditionItems::CountStrategic(CQuestWorld& world) const
{
    std::vector<const CWorldCharacter*> members;
    world.CollectSquadMembers(members);
    int32_t count = 0;
    for (const CWorldCharacter* member : members) {
        if (member != nullptr)
            count = IntAdd(count, member->GetInventory().CountItems(itemId));
    }
    return count;
}

bool CWorldQuestConditionItems::Test(const CWorldCharacter* character) const
{
    return character != nullptr && character->GetInventory().CountItems(itemId) >= GetRequiredCount();
}

bool CWorldQuestConditionItems::OnComplete(CWorldCharacter* character) const
{
    if (character == nullptr)
        return false;
    return character->GetInventory().RemoveItems(itemId, GetRequiredCount()) == GetRequiredCount();
}

CWorldQuestConditionOwnLocation::CWorldQuestConditionOwnLocation(int32_t locationId)
    : CWorldQuestCondition(1, false, false), locationId(locationId)
{
}

int32_t CWorldQuestConditionOwnLocation::CountStrategic(CQuestWorld& world) const
{
    const CWorldObjectLocation* location = world.FindLocation(locationId);
    if (location == nullptr)
        return 0;
    const int32_t owner = location->GetOwner();
    return owner == FACTION_MERCENARIES || owner == FACTION_MILITIA ? 1 : 0;
}

CQuestDefinitionMap ReadQuestDefinitions(const std::string& dataPath, const std::string& prefix)
{
    CQuestDefinitionMap definitions;
    ReadQuestText(FsLoadTextFile(dataPath + "configs\\" + prefix + "quests.txt"), definitions);
    return definitions;
}

void ReadQuestText(const std::string& text, CQuestDefinitionMap& out)
{
    CUtlScriptParser parser(text);
    std::string word;
    std::string block;
    while (parser.ReadIdentifier(word)) {
        if (BaseLookupKeyword(kQuestHeader, word) == -1) {
            if (!parser.SkipLine())
                break;
            continue;
        }
        // "Quest" "(" id "," name "," value ")" "{" block "}"; a header of
        // another form is skipped and reading goes on with the next word.
        auto quest = std::make_unique<SQuestDefinition>();
        if (!parser.ReadOpen(true) || !parser.ReadInt(quest->id) || !parser.ReadComma() ||
            !parser.ReadQuotedString(quest->name) || !parser.ReadComma() || !parser.ReadInt(quest->thirdValue) ||
            !parser.ReadCloseParen() || !parser.ReadOpen(false))
            continue;
        if (!parser.ReadBlock(block))
            break;
        parser.Advance();  // past the closing '}'
        quest->destinationNpc = quest->name;
        ParseQuest(block, *quest);
        const int32_t id = quest->id;
        out[id] = std::move(quest);
    }
}

void FreeQuestDefinitions(CQuestDefinitionMap& definitions)
{
    definitions.clear();
}

std::vector<const SBaseKeyword*> QuestFileKeywordTables()
{
    return {kQuestHeader, kQuestKeys};
}

}  // namespace Logic::Kv
