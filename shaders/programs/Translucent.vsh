// 'tl' with object-space normals: compressed 32-byte vertices, both sets at
// scale 0.5 and offset 0.5 (no transform is uploaded); the object axes go
// to world as for 'sa' (texture coordinates 5, 6 and 2), and the uploaded
// viewing axis (the camera's z axis in world; w the projection's last
// element: 0 perspective, 1 parallel) on as texture coordinate 8.
#set NORMAL_GIVEN
#set UV_GIVEN
#set UV_HALF
#include "include/compressed.inc"
.literal axes 1 0 0 0
mov r10.xyz, $axes.yyx
mov r2.xyz, $axes.xyy
mov r3.xyz, $axes.yxy
#include "include/litvertex.inc"
#include "include/frame.inc"
.const viewaxis 1 table=viewaxis
.out axis texcoord8
mov $axis, $viewaxis
