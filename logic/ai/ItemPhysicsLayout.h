// The physics actor layouts of combat item types: a sphere that characters
// and rays pass through for smoke (type 2), a small bouncing capsule for
// grenades (type 6), none for the others.
#pragma once

#include <cstdint>

class CPskActorLayout;
class CPskMain;

namespace Logic::Kv {

// Null for the types without a layout and when the physics refuses it.
// Released by the caller.
CPskActorLayout* CreateItemPhysicsLayout(CPskMain& main, int32_t type);

}  // namespace Logic::Kv
