// 'tl' with tangent-space normals: as Translucent.vsh, but the vertex's
// tangent frame goes to world (texture coordinates 5, 6 and 2).
#set NORMAL_GIVEN
#set UV_GIVEN
#set UV_HALF
#set TANGENT_FRAME
#include "include/compressed.inc"
mov r2.xyz, r4
mov r3.xyz, r5
#include "include/litvertex.inc"
#include "include/frame.inc"
.const viewaxis 1 table=viewaxis
.out axis texcoord8
mov $axis, $viewaxis
