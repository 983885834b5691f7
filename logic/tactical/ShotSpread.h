// How far a shot may stray from where it is aimed: the angle grows with
// every shot of a burst and shrinks with the weapon's range, the attachment,
// the stance and the shooter's marksmanship.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>

namespace Logic::Kv {

class CWorldCharacter;

// The spread angle in radians of shot number n (1 for the first) of a
// character in a stance, at most pi/3; -1 when the character holds no
// weapon or the weapon reaches nowhere.
float ComputeShotSpread(const CWorldCharacter& character, int32_t stance, int32_t shotNumber);

// The unit direction d turned aside: the offset (0, radius sin azimuth,
// radius cos azimuth), laid across d by the rotation that takes +x onto d,
// is added to d. A shot along +-x, where d x (1, 0, 0) vanishes, turns
// about d x (0, 0, 1) instead and flies true.
CMatVector3 DeflectShot(const CMatVector3& d, float azimuth, float radius);

// DeflectShot for many offsets around one aim: the rotation is made once.
class CShotDeflector {
public:
    explicit CShotDeflector(const CMatVector3& d);
    CMatVector3 Deflect(float azimuth, float radius) const;
    // With the azimuth's sine and cosine already known.
    CMatVector3 Deflect(float sine, float cosine, float radius) const;

private:
    CMatVector3 d;
    CMatMatrix33 rotation;
};

}  // namespace Logic::Kv
