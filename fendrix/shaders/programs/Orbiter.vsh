// An orbiter particle, computed whole from the shared random streams: born
// over a part of the cycle (or wrapping), it follows per-axis sines of its
// path phase plus drift and a quadratic term, widened along one axis and
// scattered by its random offset; colour and size come from the ramp.
.out hpos position0
.out colour color0
.out uv texcoord0
#if ANIMATED || NORMAL_MAPPING
.out second color1
#endif
#if FOG
.out fog fog0
.const fogcolour 1 fixed=c109 table=fog
#endif
.const frames 65 fixed=c0 table=frames
.const ramp 16 fixed=c65 table=ramp
.const record 10 fixed=c81 table=record
.const orient 5 fixed=c91 table=orient
.const projection 4 fixed=c96 table=projection
.const rows 3 fixed=c100 table=rows
.const envelope 1 fixed=c103 table=envelope
.const frameconst 1 fixed=c104 table=frameconst
.const camfade 1 fixed=c105 table=camfade
.const time 1 fixed=c106 table=time
.const alpha 1 fixed=c107 table=alpha
.const variance 1 fixed=c108 table=variance
#if LIGHTING
.const light 3 fixed=c110 table=light
.const points 6 fixed=c113 table=points
#endif
.literal one 1 0 -1 0.5
.literal trig 0.159154943 0.5 6.28318531 -3.14159265
.literal steps 15 3.14159265 1.41421356 0
#if SPLINT
.in dir normal0
#endif
#include "include/ptlinputs.inc"
// Life: born at s x spread, or wrapping with the birth as offset.
mul r1.x, $offset.w, $record[0].y
#if WRAP_PHASE_VARIANCE
add r1.y, $time.x, r1.x
frc r1.y, r1.y
mov r1.w, r1.y
#else
add_sat r1.y, $time.x, -r1.x
add r1.z, $one.x, -r1.x
rcp r1.z, r1.z
mul_sat r1.w, r1.y, r1.z
#endif
// Path phase and the per-axis sines, each angle reduced to [-pi, pi).
mad r2.x, r1.y, $record[0].w, $record[0].z
add r3.xyz, r2.x, $record[1]
mul r3.xyz, r3, $record[2]
mad r3.xyz, r3, $trig.x, $trig.y
frc r3.xyz, r3
mad r3.xyz, r3, $trig.z, $trig.w
sincos r5.xy, r3.x
mov r10.x, r5.y
sincos r5.xy, r3.y
mov r10.y, r5.y
sincos r5.xy, r3.z
mov r10.z, r5.y
// x radius x (1 - variance (1 - u3)), then drift and the quadratic term.
add r5.x, $one.x, -r0.z
mad r5.xyz, -$record[7], r5.x, $one.x
mul r5.xyz, r5, $record[3]
mul r10.xyz, r10, r5
mad r10.xyz, $record[6], r2.x, r10
mul r2.y, r2.x, r2.x
mad r10.xyz, $record[4], r2.y, r10
// Widened along the axis, then scattered.
dp3 r5.x, $record[8], r10
mul r5.yzw, $record[9].xxyz, r10.xxyz
mad r10.xyz, r5.yzww, r5.x, r10
mad r10.xyz, $offset, $record[5], r10
mov r10.w, $one.x
#include "include/ptlramp.inc"
lrp r4.xyz, $variance.x, $cv, r4
mad r5.x, $cv.w, r4.w, -r4.w
mad r4.w, $variance.y, r5.x, r4.w
#include "include/ptlframe.inc"
// Corner scale S = size (1 - L.z (1 - u2)) frame size.
add r5.x, $one.x, -r0.y
mad r5.x, -$variance.z, r5.x, $one.x
mul r5.x, r5.x, r4.w
mul r6.w, r5.x, r6.x
// Spin factor F = 1 - L.w (1 - u4).
add r5.y, $one.x, -r0.w
mad r5.y, -$variance.w, r5.y, $one.x
#if BILLBOARD
// angle = sign(u4 - 0.5) F (spin + pi), turned corner in r13.zw.
add r5.z, r0.w, -$one.w
slt r5.w, $one.y, r5.z
slt r5.z, r5.z, $one.y
add r5.z, r5.w, -r5.z
add r5.w, $time.w, $steps.y
mul r5.z, r5.z, r5.w
mul r5.z, r5.z, r5.y
mad r5.z, r5.z, $trig.x, $trig.y
frc r5.z, r5.z
mad r5.z, r5.z, $trig.z, $trig.w
sincos r7.xy, r5.z
mul r13.z, r13.x, r7.x
mad r13.z, r13.y, r7.y, r13.z
mul r13.w, r13.y, r7.x
mad r13.w, -r13.x, r7.y, r13.w
#else
mov r13.zw, r13.xyxy
#endif
#if SPLINT
// Corner (k.x, k.y, 0) S turned about n by F (spin + 1), added before the view.
add r5.z, $time.w, $one.x
mul r5.z, r5.z, r5.y
mad r5.z, r5.z, $trig.x, $trig.y
frc r5.z, r5.z
mad r5.z, r5.z, $trig.z, $trig.w
sincos r7.xy, r5.z
mul r8.xy, r13, r6.w
mov r8.z, $one.y
// Rodrigues: v cos + (n x v) sin + n (n . v)(1 - cos).
mul r9.xyz, r8, r7.x
crs r20.xyz, $dir, r8
mad r9.xyz, r20, r7.y, r9
dp3 r20.w, $dir, r8
add r7.z, $one.x, -r7.x
mul r20.w, r20.w, r7.z
mad r9.xyz, $dir, r20.w, r9
add r10.xyz, r10, r9
#endif
#if PLATE
mad r10.x, r13.x, r6.w, r10.x
mad r10.z, r13.y, r6.w, r10.z
#endif
// View position and the camera fade.
dp4 r12.x, r10, $rows[0]
dp4 r12.y, r10, $rows[1]
dp4 r12.z, r10, $rows[2]
mov r12.w, $one.x
add r9.x, r12.z, $camfade.x
mul r9.x, r9.x, $camfade.y
#if BILLBOARD || SPARK
// The camera-facing corner, only when in front of the fade start.
slt r9.y, $one.y, r9.x
mul r9.z, r9.y, r6.w
mad r12.xy, r13.zw, r9.z, r12
#endif
dp4 $hpos.x, r12, $projection[0]
dp4 $hpos.y, r12, $projection[1]
dp4 $hpos.z, r12, $projection[2]
dp4 $hpos.w, r12, $projection[3]
#if LIGHTING && !NORMAL_MAPPING
// The unit corner direction as it lies in view.
mul r13.zw, r13, $steps.z
#include "include/ptllight.inc"
#endif
// Alpha over the life, scaled by the camera fade.
lrp r9.y, r1.w, $alpha.y, $alpha.x
add_sat r9.z, $envelope.x, -r1.w
mul r9.z, r9.z, $envelope.z
add_sat r9.w, r1.w, -$envelope.y
mul r9.w, r9.w, $envelope.w
max r9.z, r9.z, r9.w
add r9.z, $one.x, -r9.z
mul r9.y, r9.y, r9.z
mov_sat r9.x, r9.x
mov $colour.xyz, r4
mul $colour.w, r9.y, r9.x
mov $uv, r11
#if ANIMATED && !NORMAL_MAPPING
mov $second, r6.y
#endif
#if NORMAL_MAPPING
#if PLATE
mov r21.xyz, $one.xyy
mov r22.xyz, $one.yyx
#endif
#include "include/ptlframe_axes.inc"
#include "include/ptlnmap.inc"
mad $second.xyz, $light[1], $light[2].w, $light[0]
mov $second.w, r6.y
#endif
#if FOG
mad_sat r9.w, r12.z, $alpha.z, $alpha.w
mov $fog.xyz, $fogcolour
mov $fog.w, r9.w
#if NORMAL_MAPPING
mov $nlight.w, $fogcolour.x
mov $npoint1.w, $fogcolour.y
mov $npoint2.w, $fogcolour.z
mov $npoint3.w, r9.w
#endif
#endif
