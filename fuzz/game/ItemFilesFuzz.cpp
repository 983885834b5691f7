// Runs the item description readers over arbitrary text: the first byte
// chooses the reader, the rest is the file. Every definition that gets into
// the table must be usable, and a fresh stack of it must price, weigh and go
// into a container without trapping.
// fuzz max_len: 262144
#include "base/BaseLog.h"
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"
#include "game/ItemDescriptionSets.h"
#include "logic/world/Container.h"
#include "logic/world/ItemDefinitionTable.h"
#include "tools/ToolItemFiles.h"
#include "fuzz/FuzzScriptSyntax.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace Game::Kv;
using namespace Logic::Kv;

namespace {

void Discard(const std::string&) {}

}  // namespace

// Each description file of the fixture behind the byte of its reader.
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const char* const readers[] = {"weapons", "clothings", "items", "ammunition", "consumables", "collectibles"};
    for (const SToolTextFile& file : ToolItemDescriptionFixture()) {
        for (uint8_t reader = 0; reader < 6; ++reader) {
            if (file.path == std::string("configs/") + readers[reader] + ".txt")
                seeds.Add(readers[reader], std::string(1, char(reader)) + file.text);
        }
    }
    // Seeds from the demo data set: its item files, each with its reader's selector.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "\\weapons.txt", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 0, file.bytes);
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "\\clothings.txt", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 1, file.bytes);
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "\\items.txt", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 2, file.bytes);
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "\\ammunition.txt", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 3, file.bytes);
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "\\consumables.txt", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 4, file.bytes);
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "\\collectibles.txt", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 5, file.bytes);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzKeywordDictionary(dictionary, "Keywords of the item description files.", ItemDescriptionKeywordTables());
    FuzzScriptSyntaxDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    BaseSetLogSink(&Discard);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CItemDefinitionTable table;
    switch (data[0] % 6) {
    case 0: CWeaponSet().ReadText(text, "weapons", table); break;
    case 1: CClothingSet().ReadText(text, "clothings", table); break;
    case 2: CItemSet().ReadText(text, "items", table); break;
    case 3: CAmmunitionSet().ReadText(text, "ammunition", table); break;
    case 4: CConsumableSet().ReadText(text, "consumables", table); break;
    default: CCollectibleSet().ReadText(text, "collectibles", table); break;
    }

    CContainer container(CContainer::KIND_WORLD, table);
    int32_t registered = 0;
    for (const auto& [id, definition] : table.GetDefinitions()) {
        FuzzCheck(IsUsableItemDefinition(*definition));
        FuzzCheck(id == definition->id);
        CItemStack stack;
        stack.InitFromDescription(*definition, 3);
        FuzzCheck(stack.GetValue(table) >= 1);
        stack.GetSellPrice(table);
        stack.GetWeight(table);
        container.AddStack(stack);
        container.AddStack(stack);
        ++registered;
    }
    int32_t counted = 0;
    for (int32_t kind = 0; kind < ITEM_KIND_COUNT; ++kind)
        counted += table.GetKindCount(kind);
    FuzzCheck(counted == registered);
    return 0;
}
