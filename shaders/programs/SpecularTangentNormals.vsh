// 'tn': compressed 32-byte vertices; set 1 (diffuse, specific) and set 2
// (overlay) through their uploaded UV transforms. The pixel program is lit
// by a flat ambient colour, so only the coordinates and the fog matter;
// the world position, normal and eye go out as for every lit program.
#set NORMAL_GIVEN
#set UV_GIVEN
#include "include/compressed.inc"
#include "include/litvertex.inc"
