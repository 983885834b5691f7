// The caster's clip position, soft-skinned through four bones or rigid
// through one, passed on for the depth it writes.
#include "include/skin.inc"
.out clip texcoord0
m4x4 r10, r11, $view[3]
mov $clip, r10
