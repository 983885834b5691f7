// 'sa', 'sl': 16-byte compressed vertices (position and one SHORT2N
// coordinate set, times the uploaded UV transform: U scale, V scale,
// U offset, V offset). The object x, y and z axes go to world as a normal
// would (texture coordinates 5, 6 and 2), so that the pixel program turns
// the map's object-space normal with them; the clip position goes on for
// the reflection read at the pixel's screen point.
#set NORMAL_GIVEN
#set UV_GIVEN
.const uvtransform 1 table=uvtransform
.in uv texcoord0
.out tex texcoord0
.literal axes 1 0 0 0
mov r10.xyz, $axes.yyx
mov r2.xyz, $axes.xyy
mov r3.xyz, $axes.yxy
#include "include/litvertex.inc"
mad $tex.xy, $uv, $uvtransform, $uvtransform.zwzw
mov $tex.zw, $unit.z
#include "include/frame.inc"
.out screen texcoord4
m4x4 $screen, r11, $view[3]
