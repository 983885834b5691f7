// Reads arbitrary text as the quest file, then runs a quest manager over
// the definitions: every quest starts in a known state with one progress
// entry per condition, and updates and completions never fail.
// fuzz max_len: 262144
#include "base/BaseRandom.h"
#include "fuzz/logic/FuzzLogic.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldQuestManager.h"
#include "tools/ToolQuestFiles.h"
#include "fuzz/FuzzScriptSyntax.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

// A world without squads, locations, traders or characters.
class CEmptyWorld : public CQuestWorld {
public:
    CEmptyWorld() : finances(nullptr, table, random, nullptr) {}
    uint32_t GetGameTime() const override { return 20 * 86400; }
    void CollectSquadMembers(std::vector<const CWorldCharacter*>&) const override {}
    const CWorldObjectLocation* FindLocation(int32_t) const override { return nullptr; }
    CWorldFinances* GetFinances() override { return &finances; }
    CWorldTrader* FindTraderByName(const std::string&) override { return nullptr; }
    CWorldCharacter* FindCharacterByName(const std::string&) override { return nullptr; }

    CItemDefinitionTable table;
    CBaseRandom random;
    CWorldFinances finances;
};

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("quests", ToolQuestFileText());
    // Seeds from the demo data set: its quest file.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "_quests.txt", FUZZ_MAX_LEN))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), file.bytes);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzKeywordDictionary(dictionary, "Keywords of the quest file.", QuestFileKeywordTables());
    FuzzScriptSyntaxDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    FuzzQuietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);

    CQuestDefinitionMap definitions;
    ReadQuestText(text, definitions);
    CWorldCommunication communication(nullptr);
    CWorldQuestManager manager(&communication, definitions);
    FuzzCheck(manager.GetStates().size() == definitions.size());
    for (const CQuestState& quest : manager.GetStates()) {
        FuzzCheck(quest.GetState() == CQuestState::STATE_ACTIVE || quest.GetState() == CQuestState::STATE_AVAILABLE ||
              quest.GetState() == CQuestState::STATE_LOCKED);
        FuzzCheck(quest.GetProgress().size() == quest.GetDefinition().conditions.size());
    }
    CEmptyWorld world;
    for (const auto& [id, definition] : definitions)
        manager.CompleteQuest(id, nullptr);
    manager.ProcessPendingEvents(world, nullptr, nullptr, nullptr);
    FuzzCheck(manager.GetPendingRewards().empty());
    return 0;
}
