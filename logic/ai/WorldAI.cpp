#include "logic/ai/WorldAI.h"

#include "base/BaseRandom.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldMap.h"

#include <algorithm>

namespace Logic::Kv {

namespace {

constexpr uint8_t kLevels[CWorldAI::LEVEL_ROWS][CWorldAI::LEVEL_COLUMNS] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}, {1, 1, 2, 2, 2, 2, 2, 2, 2, 3},
    {1, 2, 2, 2, 2, 2, 2, 2, 3, 3}, {2, 2, 2, 2, 2, 2, 3, 3, 3, 3}, {2, 2, 2, 2, 2, 3, 3, 3, 3, 4},
    {2, 2, 3, 3, 3, 3, 3, 3, 4, 4}, {3, 3, 3, 3, 3, 3, 3, 4, 4, 4}, {3, 3, 3, 3, 3, 3, 4, 4, 4, 4},
    {3, 3, 3, 3, 3, 4, 4, 4, 4, 4}, {3, 3, 3, 4, 4, 4, 4, 4, 4, 5}, {3, 3, 4, 4, 4, 4, 4, 4, 5, 5},
    {3, 4, 4, 4, 4, 4, 4, 4, 5, 5}, {4, 4, 4, 4, 4, 4, 4, 5, 5, 5}, {4, 4, 4, 4, 4, 4, 5, 5, 5, 5},
    {4, 4, 4, 4, 4, 5, 5, 5, 5, 5}, {4, 4, 4, 4, 5, 5, 5, 5, 5, 5}, {4, 4, 4, 5, 5, 5, 5, 5, 5, 5},
    {4, 4, 5, 5, 5, 5, 5, 5, 5, 5}, {4, 5, 5, 5, 5, 5, 5, 5, 5, 5},
};

// Roaming army squads beyond which no wave goes out.
constexpr int32_t kMostRoamingSquads = 2;
constexpr float kPlayerSquadRange = 80.0f;
constexpr uint32_t kStoredValueSize = 4;

}  // namespace

CWorldAI::CWorldAI(CWorldMap& worldMap, CBaseRandom& random, CWorldTroopManager& troopManager)
    : CFileObject(TAG, VERSION),
      basePosition(FindBasePosition(worldMap)),
      random(&random),
      worldMap(&worldMap),
      troopManager(&troopManager)
{
}

CMatVector2 CWorldAI::FindBasePosition(const CWorldMap& worldMap)
{
    for (const auto& [id, location] : worldMap.GetLocations().GetLocations()) {
        if (location->GetFunction() == LOCATION_FUNCTION_ENEMY_BASE)
            return location->GetPosition();
    }
    return CMatVector2(0.0f, 0.0f);
}

int32_t CWorldAI::GetLevel(uint32_t wavesSent, uint32_t column)
{
    return kLevels[std::min<uint32_t>(wavesSent, LEVEL_ROWS - 1)][std::min<uint32_t>(column, LEVEL_COLUMNS - 1)];
}

uint32_t CWorldAI::Draw(uint32_t n)
{
    return uint32_t((uint64_t(n) * random->NextUInt32()) >> 32);
}

CWorldObjectLocation* CWorldAI::ChooseTarget(const CMatVector2& start)
{
    const CWorldLocations& locations = worldMap->GetLocations();
    CWorldObjectLocation* best = nullptr;
    float bestScore = 0.0f;
    for (const auto& [id, location] : locations.GetLocations()) {
        if (location->GetOwner() != FACTION_MERCENARIES)
            continue;
        const CWorldObjectNPCSquad* garrison = location->GetStationedSquad();
        const int64_t defenders = garrison != nullptr ? garrison->GetMemberCount() : 0;
        int64_t squadsNear = 0;
        for (const auto& squad : troopManager->GetPlayerSquads()) {
            CMatVector2 offset;
            if (squad->IsActive() &&
                squad->GetPosition().Subtract(location->GetPosition(), offset).Length() <= kPlayerSquadRange)
                ++squadsNear;
        }
        int64_t attacks = 0;
        for (const auto& squad : troopManager->GetNPCSquads()) {
            if (squad->GetOwner() == FACTION_ARMY && squad->GetTarget() == location.get())
                ++attacks;
        }
        CMatVector2 offset;
        const float distance = start.Subtract(location->GetPosition(), offset).Length();
        const float divisor = attacks > 0 ? 1000.0f * float(attacks) : 1.0f;
        const float score =
            float(int64_t(location->GetIncome(locations)) - 100 * defenders - 500 * squadsNear) / distance / divisor;
        if (best == nullptr || score > bestScore) {
            best = location.get();
            bestScore = score;
        }
    }
    return best;
}

void CWorldAI::ReactToConquest(CWorldObjectLocation& location)
{
    const uint32_t income = location.GetBaseIncome();
    uint32_t soldiers = 0;
    if (income < 300)
        soldiers = 0;
    else if (income < 2000)
        soldiers = 6 + Draw(3);
    else if (income < 3000)
        soldiers = 8 + Draw(5);
    else
        soldiers = 10 + Draw(9);
    SpawnAttackWave(soldiers);
}

void CWorldAI::SpawnAttackWave(uint32_t soldiers)
{
    if (soldiers == 0)
        return;
    int32_t roaming = 0;
    for (const auto& squad : troopManager->GetNPCSquads()) {
        if (squad->GetOwner() == FACTION_ARMY && squad->IsActive() && !squad->IsStationed())
            ++roaming;
    }
    if (roaming > kMostRoamingSquads)
        return;
    CWorldObjectNPCSquad& squad = troopManager->GetFreeNPCSquad();
    squad.SetOwner(FACTION_ARMY);
    for (uint32_t i = 0; i < soldiers; ++i) {
        const std::string name = troopManager->PickRandomTemplateName(GetLevel(waveCount, Draw(LEVEL_COLUMNS)),
                                                                      FACTION_ARMY);
        if (!name.empty())
            squad.AddMember(name);
    }
    squad.SetPosition(basePosition);
    if (CWorldObjectLocation* target = ChooseTarget(basePosition)) {
        squad.TravelTo(target, CWorldObjectSquad::MODE_TERRAIN, false);
        ++waveCount;
    } else {
        squad.Disband();
    }
    waveTimer += WAVE_DELAY;
}

void CWorldAI::UpdateMinute()
{
    if (waveTimer > 0)
        --waveTimer;
    if (waveTimer != 0)
        return;
    waveTimer = 180 + Draw(16);
    const float share = worldMap->GetLocations().GetPlayerIncomeShare();
    if (!(double(share) > random->NextFloat()))
        return;
    uint32_t soldiers = 0;
    if (share < 0.1f)
        soldiers = Draw(5) + 4;
    else if (share < 0.3f)
        soldiers = Draw(7) + 6;
    else if (share < 0.5f)
        soldiers = Draw(5) + 8;
    else
        soldiers = Draw(7) + 12;
    SpawnAttackWave(soldiers);
}

void CWorldAI::UpdateDay()
{
    for (const auto& [id, location] : worldMap->GetLocations().GetLocations()) {
        if (location->GetOwner() != FACTION_ARMY)
            continue;
        CWorldObjectNPCSquad* garrison = location->GetStationedSquad();
        const int64_t members = garrison != nullptr ? garrison->GetMemberCount() : 0;
        if (members >= int64_t(location->GetDefenderSlots()))
            continue;
        if (!(int32_t(Draw(100)) < 100 - location->GetControl()))
            continue;
        if (garrison == nullptr) {
            garrison = &troopManager->GetFreeNPCSquad();
            garrison->SetOwner(FACTION_ARMY);
            location->SetStationedSquad(garrison);
        }
        const std::string name = troopManager->PickRandomTemplateName(1, FACTION_ARMY);
        if (!name.empty())
            garrison->AddMember(name);
    }
}

bool CWorldAI::Load(CBaseStreamIn& stream, uint16_t version)
{
    uint32_t count = 0;
    uint32_t timer = 0;
    if (version == 1) {
        uint32_t values = 0;
        if (!BaseReadCheckedCount(stream, values, kStoredValueSize))
            return false;
        for (uint32_t i = 0; i < values; ++i) {
            uint32_t dropped = 0;
            BaseReadChecked(stream, dropped);
        }
    } else if (version == 2) {
        if (!BaseReadChecked(stream, count))
            return false;
    } else {
        if (!BaseReadChecked(stream, count) || !BaseReadChecked(stream, timer))
            return false;
    }
    waveCount = count;
    waveTimer = timer;
    return true;
}

bool CWorldAI::Save(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(waveCount).WriteUInt32(waveTimer);
    return true;
}

}  // namespace Logic::Kv
