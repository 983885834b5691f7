// A ribbon vertex of the shared ramp buffer: colour byte 1 is the segment
// k, byte 0 the step t over 255, byte 2 the side. Point i's registers hold
// (position, age) and (tangent, -). The centre is the Hermite curve from
// point k to point k + 1; the side direction is the tangent crossed with
// the axis of its smallest component (ties to the later axis), taken in
// 2D and turned by the view rows, times the ramp's half-width. A zero
// tangent (a point added twice at one place, the oldest seeded point) has
// no side: its lengths are held above a floor, so the offset is 0.
.in code color0
.out hpos position0
.out colour color0
.out uv texcoord0
#if FOG
.out fog fog0
#endif
.const points 100 fixed=c0 table=points
.const ramp 16 fixed=c100 table=ramp
.const viewproj 4 fixed=c116 table=viewproj
.const basis 4 fixed=c120 table=basis
.const rows 3 fixed=c124 table=rows
.const mapping 1 fixed=c127 table=mapping
.const element 1 fixed=c128 table=element
.const envelope 1 fixed=c129 table=envelope
.literal index 255.002 510.004 1 0
.literal steps 15 -1 1e-30 0
// Point k and k + 1: byte x 510.004 rounds to 2k.
mul r0.x, $code.y, $index.y
mova a0.x, r0.x
mov r1, $points[a0.x]
mov r2, $points[a0.x + 1]
mov r3, $points[a0.x + 2]
mov r4, $points[a0.x + 3]
// Hermite weights basis x (t^3, t^2, t, 1).
mov r5.z, $code.z
mul r5.y, r5.z, r5.z
mul r5.x, r5.y, r5.z
mov r5.w, $index.z
dp4 r6.x, r5, $basis[0]
dp4 r6.y, r5, $basis[1]
dp4 r6.z, r5, $basis[2]
dp4 r6.w, r5, $basis[3]
mul r7.xyz, r1, r6.x
mad r7.xyz, r3, r6.y, r7
mad r7.xyz, r2, r6.z, r7
mad r7.xyz, r4, r6.w, r7
mov r7.w, $index.z
dp4 r8.x, r7, $rows[0]
dp4 r8.y, r7, $rows[1]
dp4 r8.z, r7, $rows[2]
mov r8.w, $index.z
// Age and the normalised tangent, interpolated along the segment.
lrp r9.x, $code.z, r3.w, r1.w
lrp r10.xyz, $code.z, r4, r2
dp3 r11.w, r10, r10
max r11.w, r11.w, $steps.z
rsq r11.w, r11.w
mul r11.xyz, r10, r11.w
// The axis of the smallest component: z when |z| <= |x| and |z| <= |y|,
// else y when |y| <= |x|, else x.
abs r12.xyz, r11
sge r13.x, r12.x, r12.z
sge r13.y, r12.y, r12.z
mul r13.z, r13.x, r13.y
sge r13.w, r12.x, r12.y
mad r13.y, -r13.z, r13.w, r13.w
add r13.x, $index.z, -r13.z
add r13.x, r13.x, -r13.y
// (t x axis).xy: x (0, tz), y (-tz, 0), z (ty, -tx).
mul r14.x, r11.y, r13.z
mad r14.x, -r11.z, r13.y, r14.x
mul r14.y, r11.z, r13.x
mad r14.y, -r11.x, r13.z, r14.y
// Negated on side 0, normalised in 2D.
add r15.x, $code.x, $code.x
add r15.x, r15.x, $steps.y
mul r14.xy, r14, r15.x
mul r15.y, r14.x, r14.x
mad r15.y, r14.y, r14.y, r15.y
max r15.y, r15.y, $steps.z
rsq r15.y, r15.y
mul r14.xy, r14, r15.y
// Colour and half-width from the ramp at 15 age.
mul r0.x, r9.x, $steps.x
frc r0.y, r0.x
add r0.z, r0.x, -r0.y
add r0.w, r0.z, $index.z
min r0.w, r0.w, $steps.x
mova a0.xy, r0.zw
mov r1, $ramp[a0.x]
add r2, $ramp[a0.y], -r1
mad r1, r2, r0.y, r1
// Through the rotation of the view rows, then the offset.
mul r15.z, r14.x, $rows[0].x
mad r15.z, r14.y, $rows[0].y, r15.z
mul r15.w, r14.x, $rows[1].x
mad r15.w, r14.y, $rows[1].y, r15.w
mad r8.xy, r15.zw, r1.w, r8
dp4 $hpos.x, r8, $viewproj[0]
dp4 $hpos.y, r8, $viewproj[1]
dp4 $hpos.z, r8, $viewproj[2]
dp4 $hpos.w, r8, $viewproj[3]
// Alpha over the age.
lrp r9.y, r9.x, $element.y, $element.x
add_sat r9.z, $envelope.x, -r9.x
mul r9.z, r9.z, $envelope.z
add_sat r9.w, r9.x, -$envelope.y
mul r9.w, r9.w, $envelope.w
max r9.z, r9.z, r9.w
add r9.z, $index.z, -r9.z
mul r9.y, r9.y, r9.z
mov $colour.xyz, r1
mov $colour.w, r9.y
mad $uv.x, $code.x, $mapping.x, $mapping.y
mul $uv.y, r9.x, $mapping.z
mov $uv.zw, $index.w
#if FOG
mad_sat r10.x, r8.z, $element.z, $element.w
mov $fog, r10.x
#endif
