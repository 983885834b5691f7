#include "logic/world/WorldMap.h"

#include "base/BaseKeyword.h"
#include "base/BaseLog.h"
#include "base/BaseProgress.h"
#include "base/BaseString.h"
#include "base/UtlScriptParser.h"
#include "filesystem/FsFileInput.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/World.h"
#include "logic/world/WorldScript.h"
#include "navigation/NavMesh.h"

#include <cstdio>

namespace Logic::Kv {

namespace {

const SBaseKeyword kSectorHeader[] = {
    {"Sector", WorldKeywordCode("sect")},
    {"end", -1},
};

const SBaseKeyword kSectorKinds[] = {
    {"City", SWorldSector::KIND_CITY},
    {"Country", SWorldSector::KIND_COUNTRY},
    {"end", -1},
};

// A sector id and a chunk header.
constexpr uint32_t kStoredSettingSize = 10;

std::string Lowered(std::string text)
{
    BaseStringToLower(text);
    return text;
}

}  // namespace

void CWorldMap::SNavMeshRelease::operator()(CNavMesh* mesh) const
{
    CNavMesh::Release(mesh);
}

CWorldMap::CWorldMap(const std::string& basePath, const std::string& prefix, CWorldEventLog* eventLog,
                     CNetwork* network)
    : CFileObject(TAG, VERSION), basePath(basePath)
{
    ReadSectorText(FsLoadTextFile(basePath + prefix + "sectors.txt"));
    locations = std::make_unique<CWorldLocations>(basePath + prefix + "locations.txt", eventLog, network);
    navMesh.reset(CNavMesh::Create(0, basePath));
    CFsFileInput file(basePath + prefix + "worldnavmesh.nav", false);
    CBaseProgress progress;
    navMesh->Init(file, progress);
}

CWorldMap::CWorldMap(const std::string& basePath, const SWorldMapTexts& texts, CWorldEventLog* eventLog,
                     CNetwork* network)
    : CFileObject(TAG, VERSION), basePath(basePath), locations(std::make_unique<CWorldLocations>(eventLog, network))
{
    ReadSectorText(texts.sectors);
    locations->ReadLocationText(texts.locations);
}

CWorldMap::~CWorldMap() = default;

void CWorldMap::ReadSectorText(const std::string& text)
{
    CUtlScriptParser parser(text);
    std::string word;
    std::string block;
    for (;;) {
        if (!parser.SkipWhitespace())
            break;
        if (parser.IsChar('/')) {
            if (!parser.SkipLine())
                break;
            continue;
        }
        if (!parser.ReadIdentifier(word))
            break;
        if (BaseLookupKeyword(kSectorHeader, word) == -1) {
            if (!parser.SkipLine())
                break;
            continue;
        }
        // Without its parenthesis the word is passed over and the line read on.
        if (!parser.ReadOpen(true))
            continue;
        // (id, kind, "name"): the commas may be left out.
        SWorldSector sector;
        parser.ReadInt(sector.id);
        parser.ReadComma();
        std::string kind;
        parser.ReadIdentifier(kind);
        sector.kind = BaseLookupKeyword(kSectorKinds, kind);
        parser.ReadComma();
        parser.ReadQuotedString(sector.name);
        if (!WorldReadHeaderEnd(parser))
            break;
        if (WorldReadBlock(parser, block)) {
            std::unique_ptr<CWorldMapSetting>& setting = sectorSettings[sector.id];
            if (!setting)
                setting = std::make_unique<CWorldMapSetting>();
            CUtlScriptParser blockParser(block);
            CWorldMapSetting::ReadScript(blockParser, *setting);
        }
        if (const CWorldMapSetting* setting = FindSectorSetting(sector.id))
            sector.area = setting->GetArea();
        sectors[sector.id] = sector;
    }
}

const SWorldSector* CWorldMap::FindSector(int32_t id) const
{
    const auto found = sectors.find(id);
    return found == sectors.end() ? nullptr : &found->second;
}

const SWorldSector* CWorldMap::FindSectorAtPosition(const CMatVector2& position) const
{
    for (const auto& [id, sector] : sectors) {
        if (sector.area.ContainsPoint(position.x, position.y))
            return &sector;
    }
    return nullptr;
}

const SWorldSector* CWorldMap::FindSectorByName(const std::string& name) const
{
    const std::string wanted = Lowered(name);
    for (const auto& [id, sector] : sectors) {
        if (Lowered(sector.name) == wanted)
            return &sector;
    }
    return nullptr;
}

CWorldMapSetting* CWorldMap::FindSectorSetting(int32_t id) const
{
    const auto found = sectorSettings.find(id);
    return found == sectorSettings.end() ? nullptr : found->second.get();
}

const SWorldSector* CWorldMap::FindSectorForLevel(const CLevelInfo& level) const
{
    if (const SWorldSector* sector = FindSectorByName(level.GetLevelNamePath()))
        return sector;
    return FindSectorByName(level.GetLevelName());
}

SLevelMapPlacement CWorldMap::PlaceLevel(const CLevelInfo& level, uint32_t gameTime)
{
    SLevelMapPlacement placement;
    if (const SWorldSector* sector = FindSectorForLevel(level))
        placement.sectorIndex = sector->id;
    placement.mapRect = GetMapSettingForLevel(level).GetArea();
    placement.origin = level.GetOrigin();
    placement.anchor = CMatVector2((placement.mapRect.left + placement.mapRect.right) * 0.5f,
                                   (placement.mapRect.top + placement.mapRect.bottom) * 0.5f);
    const uint32_t hour = (gameTime / CWorld::SECONDS_PER_HOUR) % 24;
    placement.night = hour < 6 || hour > 22;
    return placement;
}

CWorldMapSetting& CWorldMap::GetMapSettingForLevel(const CLevelInfo& level)
{
    if (const SWorldSector* sector = FindSectorForLevel(level)) {
        if (CWorldMapSetting* setting = FindSectorSetting(sector->id))
            return *setting;
        // A sector without a block has its level's own file, by the sector's name.
        return LoadMapSetting(sector->name);
    }
    return LoadMapSetting(level.GetLevelName());
}

CWorldMapSetting& CWorldMap::LoadMapSetting(const std::string& name)
{
    std::unique_ptr<CWorldMapSetting>& setting = levelSettings[name];
    if (!setting) {
        setting = std::make_unique<CWorldMapSetting>();
        CUtlScriptParser parser(FsLoadTextFile(basePath + "map_" + name + ".txt"));
        CWorldMapSetting::ReadScript(parser, *setting);
    }
    return *setting;
}

std::string CWorldMap::FormatClockTime(uint32_t seconds)
{
    char text[100];
    std::snprintf(text, sizeof(text), "%2.2u:%2.2u", (seconds / 3600) % 24, (seconds / 60) % 60);
    return text;
}

bool CWorldMap::Load(CBaseStreamIn& stream, uint16_t)
{
    uint32_t count = 0;
    if (!ReadChunk(stream, *locations) || !BaseReadCheckedCount(stream, count, kStoredSettingSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!BaseReadChecked(stream, id))
            return false;
        CWorldMapSetting* setting = FindSectorSetting(id);
        if (setting == nullptr) {
            BaseLog("savegame refused: it holds a level setting of sector " + std::to_string(id) +
                    ", which the sector file gives none");
            return false;
        }
        if (!ReadChunk(stream, *setting))
            return false;
    }
    return true;
}

bool CWorldMap::Save(CBaseStreamOut& stream) const
{
    if (!WriteChunk(stream, *locations))
        return false;
    uint32_t count = 0;
    for (const auto& [id, setting] : sectorSettings) {
        if (setting->IsInitialised())
            ++count;
    }
    stream.WriteUInt32(count);
    for (const auto& [id, setting] : sectorSettings) {
        if (!setting->IsInitialised())
            continue;
        stream.WriteInt32(id);
        if (!WriteChunk(stream, *setting))
            return false;
    }
    return true;
}

std::vector<const SBaseKeyword*> SectorFileKeywordTables()
{
    return {kSectorHeader, kSectorKinds};
}

}  // namespace Logic::Kv
