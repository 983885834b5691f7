// 'mt': compressed 32-byte vertices with their tangent frame (to texture
// coordinates 5, 6 and 2); set 1 through its uploaded UV transform, and
// for the normal map times the wrap constant (U wrap, V wrap) to texture
// coordinate 9; the clip position for the reflection. Custom
// (light-mapped): the third set (Tex3) through the binding's two
// transforms (registers 2 and 3 of the UV transforms) to texture
// coordinate 8, map A's in xy, map B's in zw.
#if CUSTOM
#set UV_SETS 4
#endif
#include "include/tangentvertex.inc"
.out screen texcoord4
m4x4 $screen, r11, $view[3]
#include "include/normaluv.inc"
