// The math value types that cross between game and effect library: the
// game's own vector, matrix and colour records, one definition for both
// sides (3-component vectors, 4-component vectors, 3x3, 4x3 and 4x4
// matrices acting on row vectors).
#pragma once

#include "math/MatColor.h"
#include "math/MatMatrix.h"
#include "math/MatVector.h"
