// The box tree lives in the math library, below the terrain's decals and
// the visual world's scene-object index that both build on it.
#pragma once

#include "math/GeoTrie.h"
