// A flat interface quad: the texture coordinate is 0.
#include "include/uiscreen.inc"
.in colour color0
.out vcolour color0
.out tex texcoord0
mov $vcolour, $colour
mov $tex, $screen.x
