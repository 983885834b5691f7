// Several characters sent to a set of points at once: the points are shared
// out so that the longest walk is as short as possible (then the second
// longest, and so on), and the characters set off with small random delays
// so that they do not move in lockstep. The group-move manager of the human
// side creates one per formation order and drops it when it is over.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

class CPlayerControl;

using PlayerControlList = std::vector<CPlayerControl*>;

class CPlayerGroupMove {
public:
    // Longest wait before the first walk: (rand mod 100) x this.
    static constexpr float START_DELAY_STEP = 0.005f;
    static constexpr float GOTO_TOLERANCE = 1.5f;

    // Member j walks to target j until a better sharing is found; the lists
    // are cut to the shorter one. The controls are not owned.
    CPlayerGroupMove(int32_t id, const PlayerControlList& members, const std::vector<CMatVector3>& targets);
    // The remaining members belong to no group move any more.
    ~CPlayerGroupMove();
    CPlayerGroupMove(const CPlayerGroupMove&) = delete;
    CPlayerGroupMove& operator=(const CPlayerGroupMove&) = delete;

    // A member leaves with its target.
    void RemoveControl(CPlayerControl& control);
    // Drops members that died or left, shares the targets out anew and gives
    // orders when the sharing changed (or at first); false once the move is
    // over.
    bool Update();
    // Finds the best sharing of the targets and reorders them so that
    // member j has target j; true when it differs from the present one.
    bool Assign();
    // Never before the first orders; afterwards when no member's action
    // still runs.
    bool IsDone() const;

    int32_t GetId() const { return id; }
    bool IsFirst() const { return first; }
    const PlayerControlList& GetMembers() const { return members; }
    const std::vector<CMatVector3>& GetTargets() const { return targets; }

private:
    bool first = true;
    int32_t id;
    PlayerControlList members;
    std::vector<CMatVector3> targets;
};

// The group moves of one side, as the squad manager starts, leaves, updates
// and clears them.
class IPlayerGroupMoves {
public:
    virtual ~IPlayerGroupMoves() = default;
    virtual void Clear() = 0;
    // Takes the control out of its group move: the id of the move it left,
    // -1 when it walked in none.
    virtual int32_t RemoveControl(CPlayerControl& control) = 0;
    // A new group move under the next id: control j walks to destination j.
    virtual void StartGroupMove(const std::vector<CMatVector3>& destinations, const PlayerControlList& controls) = 0;
    // Deletes the moves that are over.
    virtual void Update() = 0;
};

}  // namespace Logic::Kv
