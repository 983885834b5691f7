// The vertex colours, fogged.
#include "include/skin.inc"
#include "include/fog.inc"
.in colour color0
.out vcolour color0
mov $vcolour, $colour
