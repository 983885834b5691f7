// The human side's tactical squads of at most six characters, which the
// interface shows and selects, the formation that spreads a group order to
// one point over the selected characters, and the small operations on lists
// of controls that the interface's selections use.
#pragma once

#include "logic/tactical/PlayerGroupMove.h"
#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CNavMesh;

namespace Logic::Kv {

class CPlayer;
class CPlayerControl;

// Members of a squad and entries of a selection list.
constexpr size_t PLAYER_SQUAD_SIZE = 6;

struct CPlayerSquad {
    bool ContainsControl(const CPlayerControl* control) const;
    // Same character id.
    bool ContainsPlayer(const CPlayer& player) const;
    // Null past the end.
    CPlayerControl* GetMember(size_t index) const;
    CPlayerControl* GetMemberAt(size_t index) const { return GetMember(index); }

    int32_t id = -1;
    PlayerControlList members;
    // Kept by the interface; dying and dead characters leave it each update.
    PlayerControlList secondList;
};

class CPlayerSquadManager {
public:
    // Formation offsets are scaled to the room around the point, up to this.
    static constexpr float FORMATION_RADIUS = 15.0f;
    static constexpr float WALL_SEARCH_RADIUS = 30.0f;
    static constexpr float LINE_SPACING = 8.5f;
    static constexpr float WALL_NEAR = 5.0f;
    static constexpr float INTO_MESH_STEP = 0.5f;

    // The group moves run through the given manager (null: group orders
    // start nothing).
    explicit CPlayerSquadManager(std::unique_ptr<IPlayerGroupMoves> groupMoves);
    virtual ~CPlayerSquadManager();
    CPlayerSquadManager(const CPlayerSquadManager&) = delete;
    CPlayerSquadManager& operator=(const CPlayerSquadManager&) = delete;

    // Deletes every squad and every group move.
    void Clear();
    CPlayerSquad* FindSquad(int32_t id) const;
    CPlayerSquad* GetOrCreateSquad(int32_t id);
    // Position in ascending id order.
    CPlayerSquad* GetSquadByIndex(size_t index) const;
    int32_t IndexOfSquad(const CPlayerSquad* squad) const;
    CPlayerSquad* FindSquadOfPlayer(const CPlayer& player) const;
    size_t GetSquadCount() const { return squads.size(); }

    // Controls that carry a saved squad id join that squad while it has room.
    void AssignSavedSquads(const PlayerControlList& controls);
    // Controls without a squad fill a new squad after the highest one.
    void AssignNewSquads(const PlayerControlList& controls);

    // The available controls of the list walk to a formation around the
    // target; false when no formation fits (nothing starts then).
    bool StartGroupMove(const PlayerControlList& controls, const CMatVector3& target, bool filterFlag);
    void LeaveGroupMove(CPlayerControl& control);
    // One destination per control around the target: an open formation
    // scaled to the distance to the nearest wall, a line along a wall that
    // was clicked, or else points of a grid; false when the first control
    // cannot reach the target or too few points fit.
    bool ComputeFormation(const PlayerControlList& controls, const CMatVector3& target,
                          std::vector<CMatVector3>& destinations, bool filterFlag) const;
    // Ends finished group moves and prunes the interface's lists.
    void Update();

    void SetNavMesh(CNavMesh* mesh) { navMesh = mesh; }
    CNavMesh* GetNavMesh() const { return navMesh; }
    IPlayerGroupMoves* GetGroupMoves() const { return groupMoves.get(); }

private:
    bool GridFormation(size_t count, const CMatVector3& start, const CMatVector3& target, int32_t filter,
                       std::vector<CMatVector3>& destinations) const;

    CNavMesh* navMesh = nullptr;
    std::map<int32_t, std::unique_ptr<CPlayerSquad>> squads;
    std::unique_ptr<IPlayerGroupMoves> groupMoves;
};

// Selection lists.
CPlayerControl* GetFirstControl(const PlayerControlList& list);
// The first control whose character is alive, neither dying nor dead.
CPlayerControl* FindFirstAvailableControl(const PlayerControlList& list);
bool ControlListContainsPlayer(const PlayerControlList& list, const CPlayer& player);
bool ControlListContainsCharacterId(const PlayerControlList& list, int32_t id);
// Nothing for a full list (six), a character that is not alive or dead, or
// a control already in it.
void AddControlToList(CPlayerControl* control, bool atFront, PlayerControlList& list);
void ToggleControlInList(CPlayerControl* control, PlayerControlList& list);
void CollectAvailableControls(const PlayerControlList& list, PlayerControlList& out);
// Drops the controls whose characters are dying or dead.
void RemoveUnavailableControls(PlayerControlList& list);
void RemoveControlFromList(const CPlayerControl* control, PlayerControlList& list);

}  // namespace Logic::Kv
