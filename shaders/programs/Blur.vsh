// The blurred target is read at the shifted coordinate, the mask at the
// plain one.
#include "include/quad.inc"
.out plain texcoord1
mov $plain, $uv
