// Reads arbitrary text as the sector file, the locations file and a level
// setting file. Whatever the text, every sector's area is its setting's,
// every location sees at least 80 units, the map's rules run on what was
// read without trapping, and the map's chunk loads back into a map read
// from the same text, giving the same bytes again.
// fuzz max_len: 262144
#include "base/BaseMemoryStream.h"
#include "base/UtlScriptParser.h"
#include "fuzz/logic/FuzzLogic.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldMap.h"
#include "tools/ToolWorldMapFiles.h"
#include "fuzz/FuzzScriptSyntax.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

// Bit for bit, so that NaN edges compare too.
bool SameRect(const CMatRect& a, const CMatRect& b)
{
    const float first[4] = {a.left, a.top, a.right, a.bottom};
    const float second[4] = {b.left, b.top, b.right, b.bottom};
    return std::memcmp(first, second, sizeof(first)) == 0;
}

// A consumable with a stack size of 3 at id 1 and a weapon whose stack size
// is 0 at id 2.
const CItemDefinitionTable& Table()
{
    static CItemDefinitionTable* table = [] {
        auto* items = new CItemDefinitionTable();
        SItemConsumableData consumable = SItemConsumableData::Defaults(0);
        consumable.stackSize = 3;
        items->Register(1, CreateConsumableDefinition(1, consumable));
        auto weapon = CreateWeaponDefinition(2, 0, SItemWeaponData::Defaults(1));
        weapon->stackSize = 0;
        items->Register(2, std::move(weapon));
        return items;
    }();
    return *table;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("sectors", ToolSectorFileText());
    seeds.Add("locations", ToolLocationFileText());
    seeds.Add("outpost", ToolOutpostSettingText());
    seeds.Add("sectors_and_locations", ToolSectorFileText() + ToolLocationFileText());
    // Seeds from the demo data set: its sectors and locations.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "_sectors.txt", FUZZ_MAX_LEN))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), file.bytes);
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "_locations.txt", FUZZ_MAX_LEN))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), file.bytes);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzKeywordDictionary(dictionary, "Keywords of the sector file.", SectorFileKeywordTables());
    FuzzKeywordDictionary(dictionary, "Keywords of the locations file.", LocationFileKeywordTables());
    FuzzKeywordDictionary(dictionary, "Keywords of sector settings.", SectorSettingKeywordTables());
    FuzzScriptSyntaxDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    FuzzQuietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint32_t gameTime = 0;
    CWorldEventLog log(gameTime, nullptr);

    CWorldMap map("configs\\", SWorldMapTexts{text, text}, &log, nullptr);
    for (const auto& [id, sector] : map.GetSectors()) {
        FuzzCheck(sector.id == id);
        if (const CWorldMapSetting* setting = map.FindSectorSetting(id)) {
            FuzzCheck(SameRect(sector.area, setting->GetArea()));
        }
        map.FindSectorByName(sector.name);
        map.FindSectorAtPosition(CMatVector2(sector.area.left, sector.area.top));
    }

    CWorldLocations& locations = map.GetLocations();
    for (const auto& [id, location] : locations.GetLocations()) {
        FuzzCheck(location->GetId() == id);
        FuzzCheck(location->GetPerception()->GetRadius() >= 80.0f);
        location->GetIncome(locations);
        location->GetFreeMilitiaSlots();
        locations.FindNearestLocation(location->GetPosition(), true);
        locations.FindLocationAtPosition(location->GetPosition());
        locations.GetLocationsNear(location->GetPosition());
    }
    locations.GetPlayerIncomeShare();
    int32_t changes = 0;
    for (const auto& [id, location] : locations.GetLocations()) {
        if (changes++ >= 8)
            break;
        location->ChangeOwner(changes % 3 == 0 ? 2 : 0, uint32_t(changes), locations);
        location->RecordAttack(uint32_t(changes));
        for (int32_t hour = 0; hour < 25; ++hour)
            location->UpdateHour();
        FuzzCheck(location->GetControl() >= 0 && location->GetControl() <= 100);
    }

    for (const auto& [id, setting] : map.GetSectorSettings())
        FuzzCheck(setting->InitialiseContents(Table()));
    const std::vector<uint8_t> bytes = FuzzChunk(map, false);
    CWorldMap again("configs\\", SWorldMapTexts{text, text}, &log, nullptr);
    FuzzCheckChunkReloads(bytes, again, false);

    CWorldMapSetting level;
    CUtlScriptParser parser(text);
    CWorldMapSetting::ReadScript(parser, level);
    FuzzCheck(level.InitialiseContents(Table()));
    for (const auto& [number, container] : level.GetContainers()) {
        for (const CItemStack& stack : container.stacks)
            FuzzCheck(stack.count > 0 && stack.count <= 3);
    }
    return 0;
}
