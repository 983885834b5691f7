#include "logic/ai/control/PlayerGroupMoveManager.h"

#include "logic/tactical/PlayerControl.h"

#include <algorithm>

namespace Logic::Kv {

CPlayerGroupMoveManager::~CPlayerGroupMoveManager() = default;

void CPlayerGroupMoveManager::Clear()
{
    moves.clear();
    nextId = 0;
}

CPlayerGroupMove* CPlayerGroupMoveManager::FindGroupMove(int32_t id) const
{
    const auto found = moves.find(id);
    return found != moves.end() ? found->second.get() : nullptr;
}

int32_t CPlayerGroupMoveManager::RemoveControl(CPlayerControl& control)
{
    const int32_t id = control.GetGroupMoveId();
    if (id == -1)
        return -1;
    control.SetGroupMoveId(-1);
    CPlayerGroupMove* move = FindGroupMove(id);
    if (move == nullptr)
        return -1;
    const PlayerControlList& members = move->GetMembers();
    if (std::find(members.begin(), members.end(), &control) == members.end())
        return -1;
    move->RemoveControl(control);
    return id;
}

void CPlayerGroupMoveManager::StartGroupMove(const std::vector<CMatVector3>& destinations,
                                             const PlayerControlList& controls)
{
    const int32_t id = nextId++;
    auto move = std::make_unique<CPlayerGroupMove>(id, controls, destinations);
    // The new move enters the map only after its members have left their
    // old ones, so that none of them can be taken out of it.
    for (CPlayerControl* control : move->GetMembers()) {
        RemoveControl(*control);
        control->SetGroupMoveId(id);
    }
    moves[id] = std::move(move);
}

void CPlayerGroupMoveManager::Update()
{
    for (auto it = moves.begin(); it != moves.end();) {
        if (it->second->Update())
            ++it;
        else
            it = moves.erase(it);
    }
}

}  // namespace Logic::Kv
