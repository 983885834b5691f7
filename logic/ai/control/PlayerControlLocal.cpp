#include "logic/ai/control/PlayerControlLocal.h"

namespace Logic::Kv {

CPlayerControlLocal::CPlayerControlLocal(CCombat& combat, CPlayer& player) : CPlayerControl(player, combat, 0) {}

void CPlayerControlLocal::Update(float dt, CCombat& combat)
{
    CPlayerControl::Update(dt, combat);
}

}  // namespace Logic::Kv
