#include "game/MoveEffectGround.h"

#include "game/MoveEffects.h"

namespace Game {

// Stand-in until the ground manager and its decal definitions land: no
// template is found by name, so no action carries a decal.
const Ground::DynamicDecal::CTemplate* FindMoveDecalTemplate(const Ground::DynamicDecal::CDefinitions*,
                                                             const std::string&)
{
    return nullptr;
}

void AddMoveDecal(Ground::IManager&, const Ground::DynamicDecal::CTemplate&, const SMoveDecalPlacement&, float, float)
{
}

}  // namespace Game
