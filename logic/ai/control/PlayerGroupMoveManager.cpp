#include "logic/ai/control/PlayerGroupMoveManager.h"

#include "logic/tactical/PlayerControl.h"

namespace Logic::Kv {

CPlayerGroupMoveManager::~CPlayerGroupMoveManager() = default;

void CPlayerGroupMoveManager::Clear()
{
    moves.clear();
}

CPlayerGroupMove* CPlayerGroupMoveManager::FindGroupMove(int32_t id) const
{
    const auto found = moves.find(id);
    return found != moves.end() ? found->second.get() : nullptr;
}

void CPlayerGroupMoveManager::RemoveControl(CPlayerControl& control)
{
    const int32_t id = control.GetGroupMoveId();
    if (id == -1)
        return;
    if (CPlayerGroupMove* move = FindGroupMove(id))
        move->RemoveControl(control);
    control.SetGroupMoveId(-1);
}

void CPlayerGroupMoveManager::StartGroupMove(const std::vector<CMatVector3>& destinations,
                                             const PlayerControlList& controls)
{
    const int32_t id = nextId++;
    auto move = std::make_unique<CPlayerGroupMove>(id, controls, destinations);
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
