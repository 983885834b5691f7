// A bolt vertex: colour byte 1 is the point index, byte 2 the side. The
// point's two registers hold (position, fraction) and (column width,
// column offset, 0, progress). The band widens along placed x by the
// ramp's half-width where the point lies beyond the fade start.
.in code color0
.out hpos position0
.out colour color0
.out uv texcoord0
#if FOG
.out fog fog0
#endif
.const points 120 fixed=c0 table=points
.const ramp 16 fixed=c120 table=ramp
.const viewproj 4 fixed=c136 table=viewproj
.const rows 3 fixed=c140 table=rows
.const envelope 1 fixed=c143 table=envelope
.const element 1 fixed=c144 table=element
.const fade 1 fixed=c145 table=fade
.literal index 510.004 15 1 0
// The point: byte x 510.004 rounds to twice the index.
mul r0.x, $code.y, $index.x
mova a0.x, r0.x
mov r1, $points[a0.x]
mov r2, $points[a0.x + 1]
mov r9.x, r1.w
mul r3.x, r9.x, $index.y
frc r3.y, r3.x
add r3.z, r3.x, -r3.y
add r3.w, r3.z, $index.z
min r3.w, r3.w, $index.y
mova a0.xy, r3.zw
mov r4, $ramp[a0.x]
add r5, $ramp[a0.y], -r4
mad r4, r5, r3.y, r4
// Placed position and the fade beyond the start.
mov r1.w, $index.z
dp4 r6.x, r1, $rows[0]
dp4 r6.y, r1, $rows[1]
dp4 r6.z, r1, $rows[2]
mov r6.w, $index.z
add r7.x, r6.z, $fade.x
mul r7.x, r7.x, $fade.y
slt r7.y, $index.w, r7.x
mov_sat r7.z, r7.x
// x += (2 side - 1) size widen
add r8.x, $code.x, $code.x
add r8.x, r8.x, -$index.z
mul r8.x, r8.x, r4.w
mad r6.x, r8.x, r7.y, r6.x
dp4 $hpos.x, r6, $viewproj[0]
dp4 $hpos.y, r6, $viewproj[1]
dp4 $hpos.z, r6, $viewproj[2]
dp4 $hpos.w, r6, $viewproj[3]
// Alpha over the strike progress.
mov_sat r9.x, r2.w
lrp r9.y, r9.x, $element.y, $element.x
add_sat r9.z, $envelope.x, -r9.x
mul r9.z, r9.z, $envelope.z
add_sat r9.w, r9.x, -$envelope.y
mul r9.w, r9.w, $envelope.w
max r9.z, r9.z, r9.w
add r9.z, $index.z, -r9.z
mul r9.y, r9.y, r9.z
mov $colour.xyz, r4
mul $colour.w, r9.y, r7.z
mad $uv.x, $code.x, r2.x, r2.y
mov $uv.yzw, $index.w
#if FOG
mad_sat r10.x, r6.z, $element.z, $element.w
mov $fog, r10.x
#endif
