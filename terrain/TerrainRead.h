// The "Terrain" section's field readers: the level sections' own.
#pragma once

#include "base/BaseSectionReader.h"

namespace PatchGround {

using CSectionReader = CBaseSectionReader;

}  // namespace PatchGround
