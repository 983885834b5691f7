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
.literal steps 15 3.14159265 1.41421356 1e-30
.in dir normal0
#include "include/ptlinputs.inc"
#if !WORLD_COORDINATES
mov r29.x, $time.x
#endif
#include "include/emitmotion.inc"
#include "include/emitshape.inc"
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
