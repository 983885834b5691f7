// The group moves of the human side: numbers them, tells each member control
// which move it walks in, and drops the moves that are over. Ids count up
// from 0 and start again at 0 after Clear.
#pragma once

#include "logic/tactical/PlayerGroupMove.h"

#include <cstdint>
#include <map>
#include <memory>

namespace Logic::Kv {

class CPlayerGroupMoveManager : public IPlayerGroupMoves {
public:
    CPlayerGroupMoveManager() = default;
    ~CPlayerGroupMoveManager() override;

    // Deletes every move (their members then walk in none) and resets the
    // next id to 0.
    void Clear() override;
    // The control's id always becomes -1, also when its move is gone: ids
    // are reused after Clear, and a stale id would name a new move.
    int32_t RemoveControl(CPlayerControl& control) override;
    // Each member first leaves the move it walked in.
    void StartGroupMove(const std::vector<CMatVector3>& destinations, const PlayerControlList& controls) override;
    // Walks the moves in id order and deletes the finished ones.
    void Update() override;

    CPlayerGroupMove* FindGroupMove(int32_t id) const;
    size_t GetGroupMoveCount() const { return moves.size(); }
    int32_t GetNextId() const { return nextId; }

private:
    int32_t nextId = 0;
    std::map<int32_t, std::unique_ptr<CPlayerGroupMove>> moves;
};

}  // namespace Logic::Kv
