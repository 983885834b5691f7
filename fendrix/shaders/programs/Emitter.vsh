// An emitter particle. Local space: the whole particle from the shared
// random streams (birth, age, direction, birth point, swirl, speed with
// deceleration up to the stop time, acceleration); world space: the pool's
// position and phase. Then colour and size from the ramp, the frame, the
// shape's corner and the camera fade.
.out hpos position0
.out colour color0
.out uv texcoord0
#if ANIMATED || NORMAL_MAPPING
.out second color1
#endif
#if FOG
.out fog fog0
.const fogcolour 1 fixed=c106 table=fog
#endif
.const frames 65 fixed=c0 table=frames
.const ramp 16 fixed=c65 table=ramp
#if !WORLD_COORDINATES
.const motion 6 fixed=c81 table=motion
.const accel 1 fixed=c105 table=accel
#endif
.const orient 5 fixed=c87 table=orient
.const projection 4 fixed=c92 table=projection
.const rows 3 fixed=c96 table=rows
.const envelope 1 fixed=c99 table=envelope
.const frameconst 1 fixed=c100 table=frameconst
.const camfade 1 fixed=c101 table=camfade
#if !WORLD_COORDINATES || ANIMATED || !PLATE
.const time 1 fixed=c102 table=time
#endif
.const alpha 1 fixed=c103 table=alpha
.const variance 1 fixed=c104 table=variance
#if LIGHTING
.const light 3 fixed=c107 table=light
.const points 6 fixed=c110 table=points
#endif
.literal one 1 0 -1 0.5
#if !WORLD_COORDINATES || BILLBOARD || SPLINT
.literal trig 0.159154943 0.5 6.28318531 -3.14159265
#endif
.literal steps 15 3.14159265 1.41421356 0
.in dir normal0
#include "include/ptlinputs.inc"
#if WORLD_COORDINATES
// The pool's position and phase; spin from R.z.
mov r10.xyz, $offset
mov r10.w, $one.x
mov r1.w, $offset.w
mov r2.w, r0.z
#else
// Birth b = w x spread; u the element phase past the birth, q the life.
mul r1.x, $offset.w, $motion[0].y
mad r2.w, $motion[0].x, r0.w, $one.x
#if WRAP_PHASE_VARIANCE
add r1.y, $time.x, r1.x
frc r1.y, r1.y
mul_sat r1.w, r2.w, r1.y
#else
add_sat r1.y, $time.x, -r1.x
add r1.z, $one.x, -r1.x
rcp r1.z, r1.z
mul r1.z, r1.y, r1.z
mul_sat r1.w, r2.w, r1.z
#endif
mov r2.w, r0.w
// Age t, clamped t', speed factor k.
mad r1.z, r1.y, $motion[0].w, $motion[0].z
mul r2.x, r1.z, $time.z
max r2.y, r2.x, $one.y
min r2.y, r2.y, $motion[4].w
add r2.z, r0.z, -$one.x
mad r2.z, $motion[3].w, r2.z, $one.x
// Direction d: n turned by the random axes, spread, offset.
dp3 r3.x, $dir, $orient[0]
dp3 r3.y, $dir, $orient[1]
dp3 r3.z, $dir, $orient[2]
mul r3.xyz, r3, $motion[3]
nrm r5.xyz, r3
mad r3.xyz, r5, $motion[3], $motion[1]
#if PLATE
mov r28.xyz, r3
#endif
// Birth point p0 = (a + (a / |(a, w)| - a) shell) radii.
dp4 r5.w, $offset, $offset
rsq r5.w, r5.w
mul r5.xyz, $offset, r5.w
add r5.xyz, r5, -$offset
mad r5.xyz, r5, $motion[2].w, $offset
mul r10.xyz, r5, $motion[2]
mov r10.w, $one.x
#if SPARK
mov r22.xyz, r10
#endif
// Swirl radius and angle; e is the z axis turned by the angle about d.
add r5.x, r0.y, -$one.x
mad r5.x, $motion[5].z, r5.x, $one.x
mul r5.x, r5.x, $motion[5].x
add r5.y, r0.z, -$one.x
mad r5.y, $motion[5].w, r5.y, $one.x
mul r5.y, r5.y, $motion[5].y
mul r5.y, r5.y, r2.y
mad r5.y, r5.y, $trig.x, $trig.y
frc r5.y, r5.y
mad r5.y, r5.y, $trig.z, $trig.w
sincos r6.xy, r5.y
mul r7.x, -r3.y, r6.y
mul r7.y, r3.x, r6.y
mov r7.z, r6.x
dp3 r8.x, r3, r3
rcp r8.x, r8.x
add r8.y, $one.x, -r6.x
mul r8.x, r8.x, r8.y
mul r8.x, r8.x, r3.z
mad r7.xyz, r3, r8.x, r7
// P = p0 + k speed t' d - k decel t'^2 d + t^2 A + r e.
mul r8.x, r2.z, $motion[1].w
mul r8.x, r8.x, r2.y
mul r8.y, r2.y, r2.y
mul r8.y, r8.y, r2.z
mul r8.y, r8.y, $accel.w
add r8.x, r8.x, -r8.y
mad r10.xyz, r3, r8.x, r10
mul r8.z, r2.x, r2.x
mad r10.xyz, $accel, r8.z, r10
mad r10.xyz, r7, r5.x, r10
#endif
// Spin factor F = 1 + spin variance (R - 1).
add r27.x, r2.w, -$one.x
mad r27.x, $variance.w, r27.x, $one.x
#if SPARK && !WORLD_COORDINATES
// The tail at a_tail = sat(u ts + to - F spin), without the swirl.
mul r8.w, r27.x, $time.w
add_sat r8.w, r1.z, -r8.w
mul r8.x, r8.w, $time.z
max r8.y, r8.x, $one.y
min r8.y, r8.y, $motion[4].w
mul r8.z, r2.z, $motion[1].w
mul r8.z, r8.z, r8.y
mul r8.y, r8.y, r8.y
mul r8.y, r8.y, r2.z
mul r8.y, r8.y, $accel.w
add r8.z, r8.z, -r8.y
mad r22.xyz, r3, r8.z, r22
mul r8.x, r8.x, r8.x
mad r22.xyz, $accel, r8.x, r22
#endif
#include "include/ptlramp.inc"
lrp r4.xyz, $variance.x, $cv, r4
add r5.x, $cv.w, -$one.x
mad r5.x, $variance.y, r5.x, $one.x
mul r4.w, r4.w, r5.x
#include "include/ptlframe.inc"
mov r6.x, $frames[a0.x].w
// Corner scale S = s (1 + second size variance (R.y - 1)) frame size.
add r5.x, r0.y, -$one.x
mad r5.x, $variance.z, r5.x, $one.x
mul r5.x, r5.x, r4.w
mul r6.w, r5.x, r6.x
mov r13.zw, r13.xyxy
#if BILLBOARD
// angle = sign(R - 0.5) F (spin + pi); c' = (c.x cos + c.y sin, c.y cos - c.x sin).
add r5.x, r2.w, -$one.w
slt r5.y, $one.y, r5.x
slt r5.x, r5.x, $one.y
add r5.x, r5.y, -r5.x
add r5.y, $time.w, $steps.y
mul r5.x, r5.x, r5.y
mul r5.x, r5.x, r27.x
mad r5.x, r5.x, $trig.x, $trig.y
frc r5.x, r5.x
mad r5.x, r5.x, $trig.z, $trig.w
sincos r7.xy, r5.x
mul r13.z, r13.x, r7.x
mad r13.z, r13.y, r7.y, r13.z
mul r13.w, r13.y, r7.x
mad r13.w, -r13.x, r7.y, r13.w
#endif
#if SPLINT
// (c.x S, c.y S, 0) turned about n by F (spin + 1).
add r5.x, $time.w, $one.x
mul r5.x, r5.x, r27.x
mad r5.x, r5.x, $trig.x, $trig.y
frc r5.x, r5.x
mad r5.x, r5.x, $trig.z, $trig.w
sincos r7.xy, r5.x
mul r8.xy, r13, r6.w
mov r8.z, $one.y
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
// e = normalize(d) or normalize(n); a a signed permutation of e by the
// magnitudes of its components, b = e x a.
#if WORLD_COORDINATES
nrm r23.xyz, $dir
#else
nrm r23.xyz, r28
#endif
abs r24.xyz, r23
slt r25.x, r24.y, r24.x
slt r25.y, r24.z, r24.y
slt r25.z, r24.z, r24.x
// w1 = s1 s2 + (1 - s1) s3, w2 = s1 (1 - s2), w3 = (1 - s1)(1 - s3)
add r26.x, r25.y, -r25.z
mad r26.x, r25.x, r26.x, r25.z
mad r26.y, -r25.x, r25.y, r25.x
add r26.z, $one.x, -r25.x
add r26.w, $one.x, -r25.z
mul r26.z, r26.z, r26.w
mov r21.x, -r23.y
mov r21.y, r23.x
mov r21.z, r23.z
mul r21.xyz, r21, r26.x
mad r21.x, -r23.z, r26.y, r21.x
mad r21.y, r23.y, r26.y, r21.y
mad r21.z, r23.x, r26.y, r21.z
mad r21.x, r23.x, r26.z, r21.x
mad r21.y, -r23.z, r26.z, r21.y
mad r21.z, r23.y, r26.z, r21.z
crs r22.xyz, r23, r21
mul r8.x, r13.x, r6.w
mul r8.y, r13.y, r6.w
mad r10.xyz, r21, r8.x, r10
mad r10.xyz, r22, r8.y, r10
#endif
#if SPARK
#if WORLD_COORDINATES
// Both ends on the pool position, apart along (1, 1, 1) by F spin.
add r8.x, r13.y, r13.y
mul r8.x, r8.x, r27.x
mul r8.x, r8.x, $time.w
add r10.xyz, r10, r8.x
#else
// Ends at the tail and mirrored past P; the streak's view direction.
add r20.xyz, r10, -r22
dp3 r20.w, r20, $rows[0]
dp3 r21.w, r20, $rows[1]
add r8.x, r13.y, r13.y
mad r10.xyz, -r20, r8.x, r10
mul r8.y, r20.w, r20.w
mad r8.y, r21.w, r21.w, r8.y
rsq r8.y, r8.y
mul r8.y, r8.y, r6.w
mul r13.z, -r13.x, r21.w
mul r13.w, -r13.y, r20.w
mul r13.zw, r13, r8.y
#endif
#endif
// View position and the camera fade.
dp4 r12.x, r10, $rows[0]
dp4 r12.y, r10, $rows[1]
dp4 r12.z, r10, $rows[2]
mov r12.w, $one.x
add r9.x, r12.z, $camfade.x
mul r9.x, r9.x, $camfade.y
#if BILLBOARD || SPARK
slt r9.y, $one.y, r9.x
#if BILLBOARD || WORLD_COORDINATES
mul r9.y, r9.y, r6.w
#endif
mad r12.xy, r13.zw, r9.y, r12
#endif
dp4 $hpos.x, r12, $projection[0]
dp4 $hpos.y, r12, $projection[1]
dp4 $hpos.z, r12, $projection[2]
dp4 $hpos.w, r12, $projection[3]
#if LIGHTING
#include "include/ptlframe_axes.inc"
#endif
#if LIGHTING && !NORMAL_MAPPING
// N: the billboard's view normal bent against its corner, else the quad's normal.
#if BILLBOARD
mul r13.zw, r13, $steps.z
mul r7.xy, -r13.zw, $light[1].w
add r7.z, $one.x, -$light[1].w
nrm r8.xyz, r7
#else
nrm r8.xyz, r16
#endif
dp3_sat r7.w, r8, $light[2]
add r8.w, $one.x, -r7.w
mad r7.w, $light[2].w, r8.w, r7.w
mad r8.xyz, $light[1], r7.w, $light[0]
mul r7.x, $points[0].w, $points[0].w
mad r8.xyz, $points[1], r7.x, r8
mul r7.x, $points[2].w, $points[2].w
mad r8.xyz, $points[3], r7.x, r8
mul r7.x, $points[4].w, $points[4].w
mad r8.xyz, $points[5], r7.x, r8
mul r4.xyz, r4, r8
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
