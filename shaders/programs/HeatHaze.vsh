// Heat haze: the perturbation texture's coordinate is uv * params.xy +
// params.zw (scale, then the scroll of the moment); tex.z carries the
// strength |dot(normalise(camera - p), n)|, so that the haze fades where
// the surface is seen edge-on (camera: the camera in object space). The
// clip position goes on for the frame lookup.
#include "include/skin.inc"
.const params 1 table=params
.const camera 1 table=camera
.in uv texcoord0
.in normal normal0
.out tex texcoord0
.out screen texcoord1
mad $tex.xy, $uv, $params, $params.zwzw
add r1.xyz, $camera, -r7
dp3 r1.w, r1, r1
rsq r1.w, r1.w
mul r1.xyz, r1, r1.w
dp3 r2.x, r1, $normal
max r2.y, r2.x, -r2.x
mov $tex.z, r2.y
mov $tex.w, $unit.y
m4x4 $screen, r11, $view[3]
