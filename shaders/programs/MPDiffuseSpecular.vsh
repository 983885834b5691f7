// The lit MP members: standard vertices lit as every lit program, the
// coordinates times the uploaded diffuse UV transform.
#set UV_GIVEN
#include "include/litvertex.inc"
.const uvtransform 1 table=uvtransform
.in uv texcoord0
.out tex texcoord0
mad $tex.xy, $uv, $uvtransform, $uvtransform.zwzw
mov $tex.zw, $unit.z
