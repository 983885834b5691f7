// How far a shot may stray from where it is aimed: the angle grows with
// every shot of a burst and shrinks with the weapon's range, the attachment,
// the stance and the shooter's marksmanship.
#pragma once

#include <cstdint>

namespace Logic::Kv {

class CWorldCharacter;

// The spread angle in radians of shot number n (1 for the first) of a
// character in a stance, at most pi/3; -1 when the character holds no
// weapon or the weapon reaches nowhere.
float ComputeShotSpread(const CWorldCharacter& character, int32_t stance, int32_t shotNumber);

}  // namespace Logic::Kv
