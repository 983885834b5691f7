// Unshaded and light-mapped: the diffuse coordinates as given, the layer's
// from set 2.
#include "include/skin.inc"
#include "include/fog.inc"
.in uv texcoord0
.out tex texcoord0
mov $tex, $uv
#include "include/layeruv.inc"
