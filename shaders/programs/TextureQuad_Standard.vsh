// A textured interface quad: texel positions scaled to texture space.
#include "include/uiscreen.inc"
.const scale 1 fixed=c1 table=scale
.in colour color0
.in uv texcoord0
.out vcolour color0
.out tex texcoord0
mov $vcolour, $colour
mul $tex, $uv, $scale
