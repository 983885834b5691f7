#include "include/litvertex.inc"
#if SHADOWMAP
// The world position in the shadow map's texture space, for receivers.
.const shadow 4 table=shadow
.out shadowpos texcoord4
m4x4 $shadowpos, r11, $shadow[0]
#endif
