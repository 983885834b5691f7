// Texel density: the mip texture's coordinate is the texture coordinate
// scaled by scale.xy = 2 x diffuse size / mip size.
#include "include/skin.inc"
#include "include/fog.inc"
.const scale 1 table=scale
.in uv texcoord0
.out tex texcoord0
.out mip texcoord1
mov $tex, $uv
mul $mip.xy, $uv, $scale
mov $mip.zw, $unit.z
