// 'tm': the coordinates as given, and the grazing fade for the pixel
// program: fade = sat(1 - k (1 - |N.V|)), N the unit world normal, V the
// unit vector to the camera, k the uploaded normal factor (x); k = 0
// keeps every pixel at 1.
#include "include/skin.inc"
.in normal normal0
mov r10.xyz, $normal
#include "include/skinnormal.inc"
#include "include/fog.inc"
.const normalfactor 1 table=normalfactor
.in uv texcoord0
.out tex texcoord0
.out fade texcoord1
mov $tex, $uv
dp3 r10.w, r10, r10
rsq r10.w, r10.w
mul r10.xyz, r10, r10.w
add r1.xyz, $view[7], -r11
dp3 r1.w, r1, r1
rsq r1.w, r1.w
mul r1.xyz, r1, r1.w
dp3 r1.x, r10, r1
max r1.x, r1.x, -r1.x
add r1.x, $unit.y, -r1.x
mad r1.x, -r1.x, $normalfactor.x, $unit.y
max r1.x, r1.x, $unit.z
min r1.x, r1.x, $unit.y
mov $fade, r1.x
