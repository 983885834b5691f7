// The water surface over a mesh of positions.
#set WATER_POSITIONS
#include "WaterSpecularNormalReflection.vsh"
