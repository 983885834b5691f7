#include "game/System.h"

namespace Game {

void CSystem::SetPaused(bool value)
{
    paused = value ? 1 : 0;
}

}  // namespace Game
