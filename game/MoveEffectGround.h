// What move effects ask of the ground: the dynamic-decal template of a name
// and a decal laid where an action fired.
#pragma once

#include <string>

namespace Game {

struct SMoveDecalPlacement;

namespace Ground {
class IManager;
namespace DynamicDecal {
class CDefinitions;
class CTemplate;
}  // namespace DynamicDecal
}  // namespace Ground

// None for an unknown name or without definitions.
const Ground::DynamicDecal::CTemplate* FindMoveDecalTemplate(const Ground::DynamicDecal::CDefinitions* decals,
                                                             const std::string& name);
// Opacity 1, sort key 0, fade-in not skipped, start time 0; the handle is
// let go at once (the ground manager keeps the decal).
void AddMoveDecal(Ground::IManager& ground, const Ground::DynamicDecal::CTemplate& decal,
                  const SMoveDecalPlacement& placement, float heading, float delay);

}  // namespace Game
