// 'da': compressed 32-byte vertices lit as every lit program; the clip
// position goes on as well, for the reflection read at the pixel's screen
// point.
#set NORMAL_GIVEN
#set UV_GIVEN
#include "include/compressed.inc"
#include "include/litvertex.inc"
.out screen texcoord4
m4x4 $screen, r11, $view[3]
