// 'st': compressed 32-byte vertices with their tangent frame (to texture
// coordinates 5, 6 and 2); both sets through their uploaded UV transforms
// (Begin gives (0.5, 0.5, 0.5, 0.5)) to texture coordinate 0, set 1 in xy
// (diffuse, normal and translucency maps), set 2 in zw (the overlays).
// Custom draws the same.
#include "include/tangentvertex.inc"
