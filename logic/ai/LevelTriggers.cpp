#include "logic/ai/LevelTriggers.h"

namespace Logic::Kv {

void CLevelTriggers::Update(CCombat& /*combat*/)
{
}

}  // namespace Logic::Kv
