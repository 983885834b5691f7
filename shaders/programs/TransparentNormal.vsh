// 'mt': compressed 32-byte vertices with their tangent frame (to texture
// coordinates 5, 6 and 2); set 1 through its uploaded UV transform, and
// for the normal map times the wrap constant (U wrap, V wrap) to texture
// coordinate 9; the clip position for the reflection. Custom
// (light-mapped): the third set (Tex3) through the binding's two
// transforms (registers 2 and 3 of the UV transforms) to texture
// coordinate 8, map A's in xy, map B's in zw.
#set NORMAL_GIVEN
#set UV_GIVEN
#set TANGENT_FRAME
#if CUSTOM
#set UV_SETS 4
#endif
#include "include/compressed.inc"
mov r2.xyz, r4
mov r3.xyz, r5
#include "include/litvertex.inc"
#include "include/frame.inc"
.out screen texcoord4
m4x4 $screen, r11, $view[3]
.const wrap 1 table=wrap
.out nrmuv texcoord9
mad r1.xy, $uv1, $uvtransforms[0], $uvtransforms[0].zwzw
mul $nrmuv.xy, r1, $wrap
mov $nrmuv.zw, $unit.z
#if CUSTOM
.in uv3 texcoord2
.out lightuv texcoord8
mad $lightuv.xy, $uv3, $uvtransforms[2], $uvtransforms[2].zwzw
mad $lightuv.zw, $uv3.xyxy, $uvtransforms[3].xyxy, $uvtransforms[3].zwzw
#endif
