#include "logic/world/WorldLocations.h"

#include "base/BaseKeyword.h"
#include "base/BaseLog.h"
#include "base/UtlScriptParser.h"
#include "filesystem/FsFileInput.h"
#include "logic/world/IntegerRules.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldScript.h"

#include <string>
#include <utility>

namespace Logic::Kv {

namespace {

const SBaseKeyword kLocationHeader[] = {
    {"Location", WorldKeywordCode("loca")},
    {"end", -1},
};

const SBaseKeyword kLocationKeys[] = {
    {"Area", WorldKeywordCode("area")},
    {"Faction", WorldKeywordCode("fact")},
    {"City", WorldKeywordCode("city")},
    {"Function", WorldKeywordCode("fctn")},
    {"Income", WorldKeywordCode("incm")},
    {"MilSlots", WorldKeywordCode("mlsl")},
    {"DefSlots", WorldKeywordCode("dfsl")},
    {"Defenders", WorldKeywordCode("defd")},
    {"ConquestAchievement", WorldKeywordCode("achi")},
    {"Description", WorldKeywordCode("desc")},
    {"Picture", WorldKeywordCode("pict")},
    {"end", -1},
};

const SBaseKeyword kFunctions[] = {
    {"Airport", LOCATION_FUNCTION_AIRPORT},
    {"HideOut", LOCATION_FUNCTION_HIDE_OUT},
    {"Housing", LOCATION_FUNCTION_HOUSING},
    {"Shop", LOCATION_FUNCTION_SHOP},
    {"Industry", LOCATION_FUNCTION_INDUSTRY},
    {"Oasis", LOCATION_FUNCTION_OASIS},
    {"Bar", LOCATION_FUNCTION_BAR},
    {"RoadBlock", LOCATION_FUNCTION_ROAD_BLOCK},
    {"RoadBlock", LOCATION_FUNCTION_ROAD_BLOCK},
    {"JunkYard", LOCATION_FUNCTION_JUNK_YARD},
    {"Prison", LOCATION_FUNCTION_PRISON},
    {"Hospital", LOCATION_FUNCTION_HOSPITAL},
    {"Farm", LOCATION_FUNCTION_FARM},
    {"SAM", LOCATION_FUNCTION_SAM},
    {"Mine", LOCATION_FUNCTION_MINE},
    {"Barracks", LOCATION_FUNCTION_BARRACKS},
    {"Cave", LOCATION_FUNCTION_CAVE},
    {"Laboratory", LOCATION_FUNCTION_LABORATORY},
    {"GasStation", LOCATION_FUNCTION_GAS_STATION},
    {"Harbor", LOCATION_FUNCTION_HARBOR},
    {"PlayerBase", LOCATION_FUNCTION_PLAYER_BASE},
    {"EnemyBase", LOCATION_FUNCTION_ENEMY_BASE},
    {"end", -1},
};

// A picture atlas cell.
constexpr int32_t kPictureWidth = 256;
constexpr int32_t kPictureHeight = 128;
// A location id and a chunk header.
constexpr uint32_t kStoredLocationSize = 10;
// A location nearer than this to a position holds it.
constexpr float kInsideDistance = 1.0f / 8388608.0f;

// The keys of one location block; a key may come again and its last value
// wins, except Area, which adds.
void ReadLocationBlock(const std::string& block, SWorldLocationDefinition& definition)
{
    CUtlScriptParser parser(block);
    for (int32_t code; (code = WorldReadEntryKeyword(parser, kLocationKeys)) != -1;) {
        switch (code) {
        case WorldKeywordCode("area"): {
            float corners[4] = {};
            for (float& corner : corners)
                parser.ReadFloat(corner);
            definition.areas.emplace_back(corners[0], corners[1], corners[2], corners[3]);
            break;
        }
        case WorldKeywordCode("fact"): {
            uint32_t faction = 0;
            parser.ReadUInt(faction);
            definition.owner = int32_t(faction);
            break;
        }
        case WorldKeywordCode("city"): definition.city = true; break;
        case WorldKeywordCode("fctn"): {
            std::string word;
            parser.ReadIdentifier(word);
            definition.function = BaseLookupKeyword(kFunctions, word);
            break;
        }
        case WorldKeywordCode("incm"): parser.ReadUInt(definition.income); break;
        case WorldKeywordCode("mlsl"): parser.ReadUInt(definition.militiaSlots); break;
        case WorldKeywordCode("dfsl"):
            // A bare DefSlots keeps the slots it had.
            if (WorldNumberFollows(parser))
                parser.ReadInt(definition.defenderSlots);
            break;
        case WorldKeywordCode("defd"):
            // As many levels as numbers follow on the line.
            for (int32_t& count : definition.defenders) {
                if (!parser.HasTokenOnLine() || !WorldNumberFollows(parser))
                    break;
                parser.ReadInt(count);
            }
            break;
        case WorldKeywordCode("achi"): {
            int32_t achievement = 0;
            if (parser.ReadInt(achievement))
                definition.conquestAchievement = IntAdd(achievement, -1);
            break;
        }
        case WorldKeywordCode("desc"): {
            int32_t text = 0;
            if (parser.ReadInt(text))
                definition.description = int16_t(text);
            break;
        }
        case WorldKeywordCode("pict"): {
            int32_t picture = 0;
            int32_t column = 0;
            int32_t row = 0;
            parser.ReadInt(picture);
            parser.ReadInt(column);
            parser.ReadInt(row);
            definition.picture = int16_t(picture);
            // The atlas cell in the i16 fields; far columns and rows wrap as stored.
            const int32_t left = IntMul(column, kPictureWidth);
            const int32_t top = IntMul(row, kPictureHeight);
            definition.pictureRect[0] = int16_t(left);
            definition.pictureRect[1] = int16_t(top);
            definition.pictureRect[2] = int16_t(IntAdd(left, kPictureWidth));
            definition.pictureRect[3] = int16_t(IntAdd(top, kPictureHeight));
            break;
        }
        default:
            break;
        }
    }
}

}  // namespace

CWorldLocations::CWorldLocations(CWorldEventLog* eventLog, CNetwork* network)
    : CFileObject(TAG, VERSION), eventLog(eventLog), network(network)
{
}

CWorldLocations::CWorldLocations(const std::string& path, CWorldEventLog* eventLog, CNetwork* network)
    : CWorldLocations(eventLog, network)
{
    ReadLocationText(FsLoadTextFile(path));
}

void CWorldLocations::ReadLocationText(const std::string& text)
{
    CUtlScriptParser parser(text);
    std::string word;
    std::string block;
    while (parser.ReadIdentifier(word)) {
        if (BaseLookupKeyword(kLocationHeader, word) == -1) {
            if (!parser.SkipLine())
                break;
            continue;
        }
        if (!parser.ReadOpen(true))
            continue;
        // ("name", id, sector): the commas may be left out.
        SWorldLocationDefinition definition;
        int32_t id = 0;
        parser.ReadQuotedString(definition.name);
        parser.ReadComma();
        parser.ReadInt(id);
        parser.ReadComma();
        parser.ReadInt(definition.sectorId);
        if (!WorldReadHeaderEnd(parser))
            break;
        if (WorldReadBlock(parser, block))
            ReadLocationBlock(block, definition);
        locations[id] = std::make_unique<CWorldObjectLocation>(id, definition, eventLog, network);
    }
}

CWorldObjectLocation* CWorldLocations::FindLocation(int32_t id) const
{
    const auto found = locations.find(id);
    return found == locations.end() ? nullptr : found->second.get();
}

CWorldObjectLocation* CWorldLocations::FindLocationAtPosition(const CMatVector2& position) const
{
    for (const auto& [id, location] : locations) {
        if (location->ContainsPosition(position))
            return location.get();
    }
    return nullptr;
}

CWorldObjectLocation* CWorldLocations::FindNearestLocation(const CMatVector2& position, bool citiesOnly) const
{
    CWorldObjectLocation* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (const auto& [id, location] : locations) {
        if (citiesOnly && !location->IsCity())
            continue;
        const float distance = location->DistanceTo(position);
        if (nearest == nullptr || distance < nearestDistance) {
            nearest = location.get();
            nearestDistance = distance;
        }
        if (distance < kInsideDistance)
            break;
    }
    return nearest;
}

std::vector<CWorldObjectLocation*> CWorldLocations::GetLocationsInSector(int32_t sectorId) const
{
    std::vector<CWorldObjectLocation*> result;
    for (const auto& [id, location] : locations) {
        if (location->GetSectorId() == sectorId)
            result.push_back(location.get());
    }
    return result;
}

std::vector<CWorldObjectLocation*> CWorldLocations::GetLocationsNear(const CMatVector2& position) const
{
    std::vector<CWorldObjectLocation*> result;
    for (const auto& [id, location] : locations) {
        CMatVector2 offset;
        if (location->GetPosition().Subtract(position, offset).Length() <= NEAR_DISTANCE)
            result.push_back(location.get());
    }
    return result;
}

int32_t CWorldLocations::CountPlayerCities() const
{
    int32_t count = 0;
    for (const auto& [id, location] : locations) {
        if (location->GetOwner() == FACTION_MERCENARIES && location->IsCity())
            ++count;
    }
    return count;
}

int32_t CWorldLocations::CountPlayerLocations(int32_t function) const
{
    int32_t count = 0;
    for (const auto& [id, location] : locations) {
        if (location->GetOwner() == FACTION_MERCENARIES &&
            (function == LOCATION_FUNCTION_ANY || location->GetFunction() == function))
            ++count;
    }
    return count;
}

float CWorldLocations::GetPlayerIncomeShare() const
{
    uint64_t player = 0;
    uint64_t total = 0;
    for (const auto& [id, location] : locations) {
        total += location->GetBaseIncome();
        if (location->GetOwner() == FACTION_MERCENARIES)
            player += location->GetBaseIncome();
    }
    if (total == 0)
        return 0.0f;
    return float(double(player) / double(total));
}

bool CWorldLocations::Load(CBaseStreamIn& stream, uint16_t)
{
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, kStoredLocationSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!BaseReadChecked(stream, id))
            return false;
        CWorldObjectLocation* location = FindLocation(id);
        if (location == nullptr) {
            BaseLog("savegame refused: it names location " + std::to_string(id) +
                    ", which the locations file does not define");
            return false;
        }
        if (!ReadChunk(stream, *location))
            return false;
    }
    return true;
}

bool CWorldLocations::Save(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(uint32_t(locations.size()));
    for (const auto& [id, location] : locations) {
        stream.WriteInt32(id);
        if (!WriteChunk(stream, *location))
            return false;
    }
    return true;
}

std::vector<const SBaseKeyword*> LocationFileKeywordTables()
{
    return {kLocationHeader, kLocationKeys, kFunctions};
}

}  // namespace Logic::Kv
