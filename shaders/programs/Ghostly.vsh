// 'gh': the see-through silhouette. Layer coordinates from the clip
// position (divided by w as far as the layer's screen flag says), scaled
// and scrolled; the depth d of the surface about the object's centre
// distance, saturate((|P - E| - |O - E|) s + 0.5), O the world origin of
// the object; the gradient coordinates from d and the wave; the world
// normal and the vector to the eye for the pixel program's rim, with the
// layer and velvet factors riding in their w.
#include "include/skin.inc"
.const layera 1 table=layera
.const layerb 1 table=layerb
.const params 1 table=params
.const factors 1 table=factors
.const wave 1 table=wave
.in cnormal color0
.out layers texcoord0
.out gradient texcoord1
.out normal texcoord2
.out eye texcoord3
.literal decode 2 -1 0 0
mad r10.xyz, $cnormal, $decode.x, $decode.y
#include "include/skinnormal.inc"
mov $normal.xyz, r10
mov $normal.w, $factors.y
add $eye.xyz, $view[7], -r11
mov $eye.w, $factors.z
// q = c.xy + (c.xy / c.w - c.xy) flag, per layer.
m4x4 r1, r11, $view[3]
rcp r2.w, r1.w
mul r2.xy, r1, r2.w
add r2.xy, r2, -r1
mad r3.xy, r2, $params.z, r1
mad r3.zw, r2.xyxy, $params.w, r1.xyxy
mad $layers.xy, r3, $layera, $layera.zwzw
mad $layers.zw, r3, $layerb.xyxy, $layerb.zwzw
// Distances as 1 / rsq, so that a zero length stays 0.
add r4.xyz, r11, -$view[7]
dp3 r4.w, r4, r4
rsq r4.w, r4.w
rcp r4.x, r4.w
mov r5.x, $view[0].w
mov r5.y, $view[1].w
mov r5.z, $view[2].w
add r5.xyz, r5, -$view[7]
dp3 r5.w, r5, r5
rsq r5.w, r5.w
rcp r5.x, r5.w
add r4.x, r4.x, -r5.x
mad_sat r4.x, r4.x, $params.x, $unit.w
mul $gradient.x, r4.x, $factors.x
mad $gradient.y, r4.x, $wave.z, $wave.w
mad $gradient.z, r4.x, $wave.x, $wave.y
mov $gradient.w, r4.x
