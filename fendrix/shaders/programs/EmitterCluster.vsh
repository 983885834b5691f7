// A cluster particle: the local-space emitter particle of its member m =
// floor(particle index x member scale), born and aged by the member's
// phase and offset by the member's position. The member table lies below
// the frame table, from c0. The fog variants pass the fog factor alone.
.out hpos position0
.out colour color0
.out uv texcoord0
#if ANIMATED || NORMAL_MAPPING
.out second color1
#endif
#if FOG
.out fog fog0
#endif
.const members 100 fixed=c0 table=members
.const frames 65 fixed=c100 table=frames
.const ramp 16 fixed=c165 table=ramp
.const motion 6 fixed=c181 table=motion
.const orient 5 fixed=c187 table=orient
.const projection 4 fixed=c192 table=projection
.const rows 3 fixed=c196 table=rows
.const envelope 1 fixed=c199 table=envelope
.const frameconst 1 fixed=c200 table=frameconst
.const camfade 1 fixed=c201 table=camfade
.const time 1 fixed=c202 table=time
.const alpha 1 fixed=c203 table=alpha
.const variance 1 fixed=c204 table=variance
.const accel 1 fixed=c205 table=accel
.const membscale 1 fixed=c206 table=membscale
#if LIGHTING
.const light 3 fixed=c207 table=light
.const points 6 fixed=c210 table=points
#endif
.literal one 1 0 -1 0.5
.literal trig 0.159154943 0.5 6.28318531 -3.14159265
.literal steps 15 3.14159265 1.41421356 1e-30
.in dir normal0
#include "include/ptlinputs.inc"
#if OPTIMIZED_VERTEX
.in index texcoord0
#else
.in index texcoord2
#endif
// The member: its position in r30, its phase drives the particle.
mul r29.y, $index.x, $membscale.x
frc r29.z, r29.y
add r29.y, r29.y, -r29.z
mova a0.x, r29.y
mov r30, $members[a0.x]
mov r29.x, r30.w
#include "include/emitmotion.inc"
add r10.xyz, r10, r30
#if SPARK
add r22.xyz, r22, r30
#endif
#include "include/emitshape.inc"
#if FOG
mad_sat r9.w, r12.z, $alpha.z, $alpha.w
mov $fog, r9.w
#if NORMAL_MAPPING
mov $nlight.w, r9.w
mov $npoint1.w, r9.w
mov $npoint2.w, r9.w
mov $npoint3.w, r9.w
#endif
#endif
