// One colour for the whole mesh (table entry colour), fogged.
#include "include/skin.inc"
#include "include/fog.inc"
.const colour 1 table=colour
.out vcolour color0
mov $vcolour, $colour
