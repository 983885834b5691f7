// 'mn': compressed 32-byte vertices with their tangent frame (to texture
// coordinates 5, 6 and 2); both sets through their uploaded UV transforms
// (Begin gives (0.5, 0.5, 0.5, 0.5): SHORT2N -1 .. 1 to 0 .. 1) to texture
// coordinate 0, set 1 in xy, set 2 in zw; set 1 through its transform
// times the wrap constant (U wrap, V wrap) to texture coordinate 9 for the
// normal map. Custom (light-mapped): the third set (Tex3) through the
// binding's two transforms (registers 2 and 3 of the UV transforms) to
// texture coordinate 8, map A's in xy, map B's in zw.
#if CUSTOM
#set UV_SETS 4
#endif
#include "include/tangentvertex.inc"
#include "include/normaluv.inc"
