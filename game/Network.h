// The game's network object: the rules' statistics and achievements
// interface as the game hands it on. The application shell implements it.
#pragma once

#include "logic/world/Network.h"

namespace Game::Kv {

class CNetwork : public Logic::Kv::CNetwork {};

}  // namespace Game::Kv
