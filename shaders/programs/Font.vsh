// A glyph quad: both colours passed on, texel positions scaled to texture
// space.
#include "include/uiscreen.inc"
.const scale 1 fixed=c1 table=scale
.in colour color0
.in mask color1
.in uv texcoord0
.out vcolour color0
.out vmask color1
.out tex texcoord0
mov $vcolour, $colour
mov $vmask, $mask
mul $tex, $uv, $scale
