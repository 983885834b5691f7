// The physics material file: one material per line (identifier, quoted name,
// static and dynamic friction, restitution, six flags), made in the physics
// service under its name unless a material of that name exists already.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPskMain;
class CPskMaterial;

namespace Visual {

// Values of one line, the identifier and the name included.
inline constexpr uint32_t kPhysicMaterialValues = 11;
inline constexpr uint32_t kPhysicMaterialFlags = 6;

// Appends the materials it made to the list; the physics service owns them.
// The first malformed line (a name that is missing or empty, fewer than
// eleven values on the line, a number beyond the float range) ends the
// reading; what was made before it stays. A name already known, from an earlier line or elsewhere, changes
// nothing.
void ReadPhysicMaterials(const std::string& text, CPskMain& physics, std::vector<CPskMaterial*>& materials);

}  // namespace Visual
