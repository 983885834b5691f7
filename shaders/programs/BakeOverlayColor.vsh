// The colour decal's quad (bakeoverlay.inc).
#include "include/bakeoverlay.inc"
