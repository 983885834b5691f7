// An interface line: position and colour only.
#include "include/uiscreen.inc"
.in colour color0
.out vcolour color0
mov $vcolour, $colour
