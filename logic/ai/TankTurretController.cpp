#include "logic/ai/TankTurretController.h"

namespace Logic::Kv {

void CTankTurretController::Update(CCombat& /*combat*/, float /*dt*/)
{
}

}  // namespace Logic::Kv
