// The render environment lives in the display layer, below the materials
// that read it and the scene lists that own one.
#pragma once

#include "display/ScnRenderEnvironment.h"
