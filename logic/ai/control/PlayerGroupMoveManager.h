// The group moves of the human side: numbers them, tells each member control
// which move it walks in, and drops the moves that are over.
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

    void Clear() override;
    void RemoveControl(CPlayerControl& control) override;
    // Each member first leaves the move it walked in.
    void StartGroupMove(const std::vector<CMatVector3>& destinations, const PlayerControlList& controls) override;
    void Update() override;

    CPlayerGroupMove* FindGroupMove(int32_t id) const;
    size_t GetGroupMoveCount() const { return moves.size(); }
    int32_t GetNextId() const { return nextId; }

private:
    int32_t nextId = 0;
    std::map<int32_t, std::unique_ptr<CPlayerGroupMove>> moves;
};

}  // namespace Logic::Kv
