#include "logic/world/WorldObjectLocation.h"

#include "logic/world/IntegerRules.h"
#include "logic/world/Network.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldObjectSquad.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {

namespace {

constexpr float kPerceptionRadius = 80.0f;
constexpr float kCityPerceptionRadius = 160.0f;
constexpr float kHideOutPerceptionBonus = 40.0f;
constexpr float kSamPerceptionBonus = 320.0f;
// How far an undiscovered location can be seen from outside a perception radius.
constexpr float kHiddenVisibilityRadius = 80.0f;
// Control moved at the location itself when the player or the army takes it.
constexpr int32_t kPlayerTakeControl = 40;
constexpr int32_t kArmyTakeControl = 60;
// Extra control moved in cities by a taken hospital or laboratory.
constexpr int32_t kFacilityBonus = 10;
// The most control a change of owner can move elsewhere: control is
// clamped to 0..100, so anything larger acts the same.
constexpr int32_t kMostSpreadControl = 100;
constexpr int32_t kDailyPlayerGain = 4;
constexpr int32_t kDailyArmyLoss = 6;
constexpr int32_t kMessageBaseTaken = 4;

float GapToArea(const CMatRect& area, const CMatVector2& point)
{
    const float dx = point.x < area.left ? area.left - point.x : (point.x > area.right ? point.x - area.right : 0.0f);
    const float dy = point.y < area.top ? area.top - point.y : (point.y > area.bottom ? point.y - area.bottom : 0.0f);
    return MatSqrt(dx * dx + dy * dy);
}

// Rounding, halves up, that stays defined for any float.
int32_t RoundIncome(float value)
{
    if (std::isnan(value))
        return 0;
    return MatRoundToInt(std::clamp(value, -2.0e9f, 2.0e9f));
}

// 1000 / d truncated, the change a taken location spreads to one d units
// away; locations too close for the division get the largest change.
int32_t SpreadControl(float distance)
{
    const float scaled = distance * 0.01f;
    if (std::isnan(scaled))
        return 0;
    if (scaled <= 0.0f)
        return kMostSpreadControl;
    const float spread = 1.0f / scaled * 10.0f;
    if (spread >= float(kMostSpreadControl))
        return kMostSpreadControl;
    return TruncToInt32(spread);
}

}  // namespace

CWorldObjectLocation::CWorldObjectLocation(int32_t id, const SWorldLocationDefinition& definition,
                                           CWorldEventLog* eventLog, CNetwork* network)
    : CWorldObject(KIND_LOCATION, id, eventLog), definition(definition), network(network)
{
    CMatVector2 sum;
    for (const CMatRect& area : definition.areas)
        sum.AddInPlace(CMatVector2((area.left + area.right) * 0.5f, (area.top + area.bottom) * 0.5f));
    if (!definition.areas.empty())
        sum.ScaleInPlace(1.0f / float(definition.areas.size()));
    SetPosition(sum);
    SetOwner(definition.owner);
    SetVisibilityRadius(definition.city ? 0.0f : kHiddenVisibilityRadius);
    SetKnown(definition.city || definition.owner == FACTION_MERCENARIES);

    float radius = definition.city ? kCityPerceptionRadius : kPerceptionRadius;
    if (definition.function == LOCATION_FUNCTION_HIDE_OUT)
        radius += kHideOutPerceptionBonus;
    if (definition.function == LOCATION_FUNCTION_SAM)
        radius += kSamPerceptionBonus;
    perception.SetRadius(radius);
}

float CWorldObjectLocation::DistanceTo(const CMatVector2& point) const
{
    float best = CWorldObject::DistanceTo(point);
    for (const CMatRect& area : definition.areas)
        best = std::min(best, GapToArea(area, point));
    return best;
}

bool CWorldObjectLocation::ContainsPosition(const CMatVector2& point) const
{
    for (const CMatRect& area : definition.areas) {
        if (area.ContainsPoint(point.x, point.y))
            return true;
    }
    return false;
}

int32_t CWorldObjectLocation::GetIncome(const CWorldLocations& locations) const
{
    float income = float(control) * float(definition.income) * 0.01f;
    if (definition.city) {
        int32_t farms = 0;
        for (const CWorldObjectLocation* near : locations.GetLocationsNear(GetPosition())) {
            if (near->GetOwner() == GetOwner() && near->GetFunction() == LOCATION_FUNCTION_FARM)
                ++farms;
        }
        income *= 1.0f + 0.1f * float(farms);
    }
    return RoundIncome(income);
}

int32_t CWorldObjectLocation::GetFreeMilitiaSlots() const
{
    if (GetOwner() != FACTION_MERCENARIES)
        return 0;
    int32_t slots = TruncToInt32(double(control) * double(definition.militiaSlots) * 0.01);
    if (stationedSquad != nullptr)
        slots -= stationedSquad->GetMemberCount();
    return std::max(slots, 0);
}

void CWorldObjectLocation::ChangeOwner(int32_t newOwner, uint32_t time, CWorldLocations& locations)
{
    SetOwner(newOwner);
    if (newOwner == FACTION_MERCENARIES)
        SetKnown(true);

    if (newOwner == FACTION_MERCENARIES || newOwner == FACTION_ARMY) {
        const int32_t sign = newOwner == FACTION_MERCENARIES ? 1 : -1;
        const CWorldObjectLocation* nearestCity =
            definition.function == LOCATION_FUNCTION_LABORATORY ? locations.FindNearestLocation(GetPosition(), true)
                                                                : nullptr;
        for (const auto& [id, location] : locations.GetLocations()) {
            if (location.get() == this) {
                const int32_t change = newOwner == FACTION_MERCENARIES ? kPlayerTakeControl : kArmyTakeControl;
                SetControl(control + sign * change);
                continue;
            }
            CMatVector2 offset;
            int32_t spread = SpreadControl(GetPosition().Subtract(location->GetPosition(), offset).Length());
            if (definition.function == LOCATION_FUNCTION_HOSPITAL && location->IsCity())
                spread += kFacilityBonus;
            if (definition.function == LOCATION_FUNCTION_LABORATORY && location.get() == nearestCity)
                spread += kFacilityBonus;
            if (spread != 0)
                location->SetControl(location->control + sign * spread);
        }
    }

    history.push_back({HISTORY_OWNER_CHANGED, time});
    CWorldEventLog* log = GetEventLog();
    if (newOwner == FACTION_MERCENARIES) {
        if (log != nullptr) {
            log->PostEvent(CWorldEventLog::EVENT_LOCATION_TAKEN, GetId());
            if (definition.function == LOCATION_FUNCTION_PLAYER_BASE)
                log->PostMessage(kMessageBaseTaken, u"", 0);
        }
    } else if (newOwner == FACTION_ARMY && log != nullptr) {
        log->PostEvent(CWorldEventLog::EVENT_LOCATION_LOST, GetId());
    }
    if (newOwner == FACTION_MERCENARIES && definition.conquestAchievement != SWorldLocationDefinition::NO_ACHIEVEMENT &&
        network != nullptr)
        network->UnlockAchievement(definition.conquestAchievement);
    dayAccumulator = 0.0f;
}

void CWorldObjectLocation::RecordAttack(uint32_t time)
{
    history.push_back({HISTORY_ATTACK_HELD, time});
    if (GetOwner() == FACTION_MERCENARIES && GetEventLog() != nullptr)
        GetEventLog()->PostEvent(CWorldEventLog::EVENT_LOCATION_HELD, GetId());
}

void CWorldObjectLocation::UpdateHour()
{
    // In single precision every 24th call passes 1.
    dayAccumulator += 1.0f / 24.0f;
    while (dayAccumulator > 1.0f) {
        dayAccumulator -= 1.0f;
        if (GetOwner() == FACTION_MERCENARIES)
            SetControl(control + kDailyPlayerGain);
        else if (GetOwner() == FACTION_ARMY)
            SetControl(control - kDailyArmyLoss);
        if (stationedSquad != nullptr)
            stationedSquad->PromoteDaily();
    }
}

void CWorldObjectLocation::SetStationedSquad(CWorldObjectNPCSquad* squad)
{
    if (stationedSquad != nullptr) {
        CWorldObjectNPCSquad* old = stationedSquad;
        stationedSquad = nullptr;
        old->SetPosition(GetPosition());
    }
    if (squad == nullptr)
        return;
    squad->CWorldObject::SetPosition(GetPosition());
    const int64_t slots = std::max<int64_t>(definition.defenderSlots, 0);
    std::vector<std::string>& members = squad->GetMembersForUpdate();
    if (int64_t(members.size()) > slots) {
        members.erase(members.begin(), members.end() - slots);
        // An emptied squad is disbanded and stays free.
        if (members.empty()) {
            squad->Disband();
            return;
        }
    }
    stationedSquad = squad;
}

void CWorldObjectLocation::SetControl(int32_t value)
{
    control = std::clamp(value, 0, 100);
}

bool CWorldObjectLocation::Load(CBaseStreamIn& stream, uint16_t version)
{
    if (!CWorldObject::Load(stream, version))
        return false;
    int32_t storedControl = 0;
    uint32_t count = 0;
    if (!BaseReadChecked(stream, storedControl) || storedControl < 0 || storedControl > 100 ||
        !BaseReadCheckedCount(stream, count, STORED_HISTORY_SIZE))
        return false;
    std::vector<SHistoryEntry> read(count);
    for (SHistoryEntry& entry : read) {
        if (!BaseReadChecked(stream, entry.kind) || !BaseReadChecked(stream, entry.time))
            return false;
    }
    control = storedControl;
    history = std::move(read);
    return true;
}

bool CWorldObjectLocation::Save(CBaseStreamOut& stream) const
{
    CWorldObject::Save(stream);
    stream.WriteInt32(control);
    stream.WriteUInt32(uint32_t(history.size()));
    for (const SHistoryEntry& entry : history)
        stream.WriteUInt32(entry.kind).WriteUInt32(entry.time);
    return true;
}

}  // namespace Logic::Kv
