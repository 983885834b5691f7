// The water surface. The displaced surface as in the mask, then: texture
// coordinate 0 = world (x, z) scaled and moved by the node's mapping
// (texmap.xy, texmap.zw); coordinates 1 and 2 the four ripples' points,
// (rowA . (x, 0, z, t), rowB . (x, 0, z, t)) for ripples 0, 1 and 2, 3,
// both scaled by the second mapping vector's xy; coordinate 3 the vector
// to the eye; 2 the wave normal in xyz and the wave
// height less the base in w; 4 the clip position (screen point and pixel
// depth w); 5 the reflection point before the divide, (x + w) m.x,
// (w - y) m.y with m the reflection mapping; 6 (fade deep, mapping vector
// 0's x, 0, 1); fog last.
.const waves 14 table=waves
.const mapping 2 table=mapping
.const params 1 table=params
.const reflection 1 table=reflection
.const texmap 1 table=texmap
.out uv texcoord0
.out ripplea texcoord1
.out rippleb texcoord5
.out wnormal texcoord2
.out eye texcoord3
.out screen texcoord4
.out reflect texcoord6
.out extra texcoord8
#include "include/waterwave.inc"
m4x4 r1, r11, $view[3]
mov $screen, r1
add r3.x, r1.x, r1.w
add r3.y, r1.w, -r1.y
mul r3.xy, r3, $reflection
mov r3.z, $unit.z
mov r3.w, r1.w
mov $reflect, r3
mov r2.x, r11.x
mov r2.y, $unit.z
mov r2.z, r11.z
mov r2.w, $params.x
mul r3.xy, r2.xzzz, $texmap
add r3.xy, r3, $texmap.zwzw
mul r3.xy, r3, $mapping[0]
add r3.xy, r3, $mapping[0].zwzw
mov r3.zw, $unit.z
mov $uv, r3
dp4 r3.x, r2, $waves[5]
dp4 r3.y, r2, $waves[6]
dp4 r3.z, r2, $waves[7]
dp4 r3.w, r2, $waves[8]
mul r3, r3, $mapping[1].xyxy
mov $ripplea, r3
dp4 r3.x, r2, $waves[9]
dp4 r3.y, r2, $waves[10]
dp4 r3.z, r2, $waves[11]
dp4 r3.w, r2, $waves[12]
mul r3, r3, $mapping[1].xyxy
mov $rippleb, r3
mov $wnormal, r10
add $eye.xyz, $view[7], -r11
mov $eye.w, $unit.z
mov r3.x, $params.z
mov r3.yz, $unit.z
mov r3.w, $unit.y
mov $extra, r3
#include "include/fog.inc"
