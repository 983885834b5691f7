// The water mask over a mesh of positions.
#set WATER_POSITIONS
#include "WaterMask.vsh"
