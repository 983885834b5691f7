// Unlit texture: the coordinate passes on, fogged.
#include "include/skin.inc"
#include "include/fog.inc"
.in uv texcoord0
.out tex texcoord0
mov $tex, $uv
