// The slices of a textured volume: the standard part, then per texture the
// coordinates (u, v, w) of the world position in the texture's frame, u and
// v shifted by w along the depth direction, and the world position.
#include "include/skin.inc"
#include "include/fog.inc"
.const mainframe 3 table=mainframe
.const detailframe 3 table=detailframe
.const maindepth 1 table=maindepth
.const detaildepth 1 table=detaildepth
.out mainuv texcoord0
.out detailuv texcoord1
.out wpos texcoord2
dp3 r0.x, r11, $mainframe[0]
dp3 r0.y, r11, $mainframe[1]
dp3 r0.z, r11, $mainframe[2]
mad r0.xy, r0.z, $maindepth, r0
mov r0.w, $unit.z
mov $mainuv, r0
dp3 r1.x, r11, $detailframe[0]
dp3 r1.y, r11, $detailframe[1]
dp3 r1.z, r11, $detailframe[2]
mad r1.xy, r1.z, $detaildepth, r1
mov r1.w, $unit.z
mov $detailuv, r1
mov $wpos, r11
