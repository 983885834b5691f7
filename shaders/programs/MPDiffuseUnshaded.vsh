// Unshaded: position, fog and the coordinates as given.
#include "include/skin.inc"
#include "include/fog.inc"
.in uv texcoord0
.out tex texcoord0
mov $tex, $uv
