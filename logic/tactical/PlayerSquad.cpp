#include "logic/tactical/PlayerSquad.h"

#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/world/WorldCharacter.h"
#include "navigation/NavMesh.h"

#include <algorithm>
#include <iterator>

namespace Logic::Kv {
namespace {

constexpr float kTiny = 1.1920929e-7f;
// Query filter presets of a formation: through hidden passages, or not.
constexpr int32_t kFilterHidden = 3;
constexpr int32_t kFilterPlain = 1;
// Search extents of the snaps.
constexpr int kExtentsClick = 2;
constexpr int kExtentsPlace = 3;
constexpr int kExtentsNear = 8;

struct SOffset {
    float x;
    float z;
};

// Open-area formations by the number of characters (x, z).
const std::vector<SOffset>& FormationOffsets(size_t count)
{
    static const std::vector<SOffset> kOffsets[7] = {
        {},
        {{0.0f, 0.0f}},
        {{3.4f, 3.4f}, {-3.4f, -3.4f}},
        {{0.0f, 2.125f}, {4.25f, -4.25f}, {-4.25f, -4.25f}},
        {{4.25f, 4.25f}, {4.25f, -4.25f}, {-4.25f, 4.25f}, {-4.25f, -4.25f}},
        {{0.0f, 0.0f}, {6.375f, 6.375f}, {6.375f, -6.375f}, {-6.375f, 6.375f}, {-6.375f, -6.375f}},
        {{-8.5f, 4.25f}, {0.0f, 4.25f}, {8.5f, 4.25f}, {-8.5f, -4.25f}, {0.0f, -4.25f}, {8.5f, -4.25f}},
    };
    return kOffsets[std::min(count, std::size(kOffsets) - 1)];
}

// Grid points around the target when no formation fits, nearest first.
constexpr SOffset kGridOffsets[] = {
    {8.5f, 0.0f},    {-8.5f, 0.0f},   {0.0f, 8.5f},    {0.0f, -8.5f},   {8.5f, 8.5f},    {8.5f, -8.5f},
    {-8.5f, 8.5f},   {-8.5f, -8.5f},  {17.0f, 0.0f},   {-17.0f, 0.0f},  {0.0f, 17.0f},   {0.0f, -17.0f},
    {17.0f, 8.5f},   {17.0f, -8.5f},  {-17.0f, 8.5f},  {-17.0f, -8.5f}, {-8.5f, -17.0f}, {8.5f, -17.0f},
    {-8.5f, 17.0f},  {8.5f, 17.0f},   {25.5f, 0.0f},   {-25.5f, 0.0f},  {0.0f, 25.5f},   {0.0f, -25.5f},
};

CMatVector3 Offset(const CMatVector3& point, float x, float z)
{
    return CMatVector3(point.x + x, point.y, point.z + z);
}

bool IsUnavailable(const CPlayerControl* control)
{
    const CWorldCharacter& character = control->GetPlayer().GetCharacter();
    return character.HasFlag(CWorldCharacter::FLAG_DYING) || character.HasFlag(CWorldCharacter::FLAG_DEAD);
}

}  // namespace

bool CPlayerSquad::ContainsControl(const CPlayerControl* control) const
{
    return std::find(members.begin(), members.end(), control) != members.end();
}

bool CPlayerSquad::ContainsPlayer(const CPlayer& player) const
{
    return ControlListContainsPlayer(members, player);
}

CPlayerControl* CPlayerSquad::GetMember(size_t index) const
{
    return index < members.size() ? members[index] : nullptr;
}

CPlayerSquadManager::CPlayerSquadManager(std::unique_ptr<IPlayerGroupMoves> groupMoves)
    : groupMoves(std::move(groupMoves))
{
}

CPlayerSquadManager::~CPlayerSquadManager()
{
    if (groupMoves != nullptr)
        groupMoves->Clear();
}

void CPlayerSquadManager::Clear()
{
    squads.clear();
    if (groupMoves != nullptr)
        groupMoves->Clear();
}

CPlayerSquad* CPlayerSquadManager::FindSquad(int32_t id) const
{
    const auto found = squads.find(id);
    return found != squads.end() ? found->second.get() : nullptr;
}

CPlayerSquad* CPlayerSquadManager::GetOrCreateSquad(int32_t id)
{
    std::unique_ptr<CPlayerSquad>& squad = squads[id];
    if (squad == nullptr) {
        squad = std::make_unique<CPlayerSquad>();
        squad->id = id;
    }
    return squad.get();
}

CPlayerSquad* CPlayerSquadManager::GetSquadByIndex(size_t index) const
{
    if (index >= squads.size())
        return nullptr;
    return std::next(squads.begin(), long(index))->second.get();
}

int32_t CPlayerSquadManager::IndexOfSquad(const CPlayerSquad* squad) const
{
    int32_t index = 0;
    for (const auto& [id, entry] : squads) {
        if (entry.get() == squad)
            return index;
        ++index;
    }
    return -1;
}

CPlayerSquad* CPlayerSquadManager::FindSquadOfPlayer(const CPlayer& player) const
{
    for (const auto& [id, squad] : squads) {
        if (squad->ContainsPlayer(player))
            return squad.get();
    }
    return nullptr;
}

void CPlayerSquadManager::AssignSavedSquads(const PlayerControlList& controls)
{
    for (CPlayerControl* control : controls) {
        if (control->GetSquadId() == -1)
            continue;
        CPlayerSquad* squad = GetOrCreateSquad(control->GetSquadId());
        if (squad->members.size() < PLAYER_SQUAD_SIZE) {
            squad->members.push_back(control);
            control->SetSquadId(squad->id);
        }
    }
}

void CPlayerSquadManager::AssignNewSquads(const PlayerControlList& controls)
{
    int32_t next = squads.empty() ? 0 : squads.rbegin()->first + 1;
    for (CPlayerControl* control : controls) {
        if (control->GetSquadId() != -1)
            continue;
        CPlayerSquad* squad = GetOrCreateSquad(next);
        if (squad->members.size() >= PLAYER_SQUAD_SIZE) {
            squad = GetOrCreateSquad(++next);
            if (squad->members.size() >= PLAYER_SQUAD_SIZE)
                continue;
        }
        squad->members.push_back(control);
        control->SetSquadId(squad->id);
    }
}

bool CPlayerSquadManager::StartGroupMove(const PlayerControlList& controls, const CMatVector3& target,
                                         bool filterFlag)
{
    PlayerControlList available;
    CollectAvailableControls(controls, available);
    std::vector<CMatVector3> destinations;
    if (groupMoves == nullptr || !ComputeFormation(available, target, destinations, filterFlag))
        return false;
    groupMoves->StartGroupMove(destinations, available);
    return true;
}

void CPlayerSquadManager::LeaveGroupMove(CPlayerControl& control)
{
    if (control.GetGroupMoveId() != -1 && groupMoves != nullptr)
        groupMoves->RemoveControl(control);
}

void CPlayerSquadManager::Update()
{
    if (groupMoves != nullptr)
        groupMoves->Update();
    for (auto& [id, squad] : squads)
        RemoveUnavailableControls(squad->secondList);
}

bool CPlayerSquadManager::ComputeFormation(const PlayerControlList& controls, const CMatVector3& target,
                                           std::vector<CMatVector3>& destinations, bool filterFlag) const
{
    const size_t count = controls.size();
    if (count == 0 || navMesh == nullptr)
        return false;
    const int32_t filter = filterFlag ? kFilterHidden : kFilterPlain;
    const CMatVector3 start = controls.front()->GetPlayer().GetPosition();

    CMatVector3 onMesh = target;
    if (navMesh->SnapToMesh(onMesh, filter, kExtentsClick)) {
        if (!navMesh->IsReachable(start, onMesh, kFilterPlain))
            return false;
        const std::vector<SOffset>& offsets = FormationOffsets(count);
        float room = 0.0f;
        navMesh->FindDistanceToWall(onMesh, room, FORMATION_RADIUS, filter);
        room = std::min(room, FORMATION_RADIUS);
        const bool fits = offsets.size() == count &&
                          std::none_of(offsets.begin(), offsets.end(), [room](const SOffset& offset) {
                              return CMatVector3(offset.x, 0.0f, offset.z).Length() > room;
                          });
        if (fits) {
            destinations.clear();
            for (const SOffset& offset : offsets) {
                const CMatVector3 direction = CMatVector3(offset.x, 0.0f, offset.z).GetNormalized();
                CMatVector3 point = Offset(onMesh, direction.x * room, direction.z * room);
                navMesh->SnapToMesh(point, filter, kExtentsPlace);
                destinations.push_back(point);
            }
            return true;
        }
        return GridFormation(count, start, target, filter, destinations);
    }

    CMatVector3 nearWall = target;
    if (!navMesh->SnapToMesh(nearWall, filter, kExtentsNear))
        return GridFormation(count, start, target, filter, destinations);
    if (!navMesh->IsReachable(start, nearWall, kFilterPlain))
        return false;
    // Half a unit into the mesh, away from the clicked wall.
    CMatVector3 inward(nearWall.x - target.x, 0.0f, nearWall.z - target.z);
    if (inward.Length() > kTiny) {
        inward = inward.GetNormalized();
        nearWall = Offset(nearWall, inward.x * INTO_MESH_STEP, inward.z * INTO_MESH_STEP);
    }
    destinations.clear();
    float distance = 0.0f;
    CMatVector3 hitPoint;
    CMatVector3 normal;
    navMesh->FindDistanceToWall(nearWall, distance, hitPoint, normal, WALL_SEARCH_RADIUS, filter);
    normal.y = 0.0f;
    normal = normal.GetNormalized();
    const CMatVector3 along = CMatVector3::UnitY.Cross(normal).GetNormalized();
    std::vector<CMatVector3> candidates{nearWall};
    for (int k = 1; k <= 4; ++k) {
        const float step = LINE_SPACING * float(k);
        candidates.push_back(Offset(nearWall, along.x * step, along.z * step));
        candidates.push_back(Offset(nearWall, -along.x * step, -along.z * step));
    }
    for (const CMatVector3& candidate : candidates) {
        if (destinations.size() >= count)
            break;
        CMatVector3 point = candidate;
        float wall = 0.0f;
        if (navMesh->SnapToMesh(point, filter, kExtentsPlace) &&
            navMesh->IsLineWalkable(candidates.front(), point, filter) &&
            navMesh->FindDistanceToWall(point, wall, WALL_SEARCH_RADIUS, filter) && wall < WALL_NEAR)
            destinations.push_back(point);
    }
    if (destinations.size() == count)
        return true;
    return GridFormation(count, start, target, filter, destinations);
}

bool CPlayerSquadManager::GridFormation(size_t count, const CMatVector3& start, const CMatVector3& target,
                                        int32_t filter, std::vector<CMatVector3>& destinations) const
{
    destinations.clear();
    CMatVector3 centre = target;
    if (!navMesh->SnapToMesh(centre, filter, kExtentsNear) || !navMesh->IsReachable(start, centre, kFilterPlain))
        return false;
    std::vector<CMatVector3> candidates{centre};
    for (const SOffset& offset : kGridOffsets)
        candidates.push_back(Offset(centre, offset.x, offset.z));
    for (const CMatVector3& candidate : candidates) {
        if (destinations.size() >= count)
            break;
        CMatVector3 point = candidate;
        if (navMesh->SnapToMesh(point, filter, kExtentsPlace) && navMesh->IsLineWalkable(centre, point, filter))
            destinations.push_back(point);
    }
    if (destinations.size() == count)
        return true;
    destinations.clear();
    return false;
}

CPlayerControl* GetFirstControl(const PlayerControlList& list)
{
    return list.empty() ? nullptr : list.front();
}

CPlayerControl* FindFirstAvailableControl(const PlayerControlList& list)
{
    for (CPlayerControl* control : list) {
        if (control->IsPlayerAvailable())
            return control;
    }
    return nullptr;
}

bool ControlListContainsPlayer(const PlayerControlList& list, const CPlayer& player)
{
    return ControlListContainsCharacterId(list, player.GetId());
}

bool ControlListContainsCharacterId(const PlayerControlList& list, int32_t id)
{
    return std::any_of(list.begin(), list.end(),
                       [id](const CPlayerControl* control) { return control->GetCharacterId() == id; });
}

void AddControlToList(CPlayerControl* control, bool atFront, PlayerControlList& list)
{
    if (control == nullptr || list.size() >= PLAYER_SQUAD_SIZE || !control->GetPlayer().IsAlive() ||
        control->GetPlayer().GetCharacter().HasFlag(CWorldCharacter::FLAG_DEAD) ||
        std::find(list.begin(), list.end(), control) != list.end())
        return;
    if (atFront)
        list.insert(list.begin(), control);
    else
        list.push_back(control);
}

void ToggleControlInList(CPlayerControl* control, PlayerControlList& list)
{
    if (std::find(list.begin(), list.end(), control) == list.end())
        AddControlToList(control, false, list);
    else
        RemoveControlFromList(control, list);
}

void CollectAvailableControls(const PlayerControlList& list, PlayerControlList& out)
{
    for (CPlayerControl* control : list) {
        if (control->IsPlayerAvailable())
            out.push_back(control);
    }
}

void RemoveUnavailableControls(PlayerControlList& list)
{
    list.erase(std::remove_if(list.begin(), list.end(), IsUnavailable), list.end());
}

void RemoveControlFromList(const CPlayerControl* control, PlayerControlList& list)
{
    list.erase(std::remove(list.begin(), list.end(), control), list.end());
}

}  // namespace Logic::Kv
