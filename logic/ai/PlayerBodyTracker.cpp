#include "logic/ai/PlayerBodyTracker.h"

namespace Logic::Kv {

void CPlayerBodyTracker::Update()
{
}

}  // namespace Logic::Kv
