// The normal decal's quad (bakeoverlay.inc) with the ground's fixed frame:
// normal (0, 1, 0), tangent (1, 0, 0), binormal (0, 0, -1).
#include "include/bakeoverlay.inc"
.out frameN texcoord1
.out frameT texcoord2
.out frameB texcoord3
.literal frame 0 1 -1 0
mov $frameN, $frame.xyxx
mov $frameT, $frame.yxxx
mov $frameB, $frame.xxzx
