// A ribbon along a Hermite curve. The vertex arrives as a colour: x the
// side (0 or 1), y the segment / 255, z the fraction along it. Each control
// point is three registers: position and v, tangent, side and half width;
// 765.006 = 3 x 255 (a little over, so that mova's rounding lands on three
// times the segment). The basis registers hold its columns, so that
// (t^3, t^2, t, 1) dotted with each gives the four weights.
.const view 11 fixed=c0
.const points 120 fixed=c11 table=points
.const basis 4 fixed=c131 table=basis
.in vertex blendweight0
.out hpos position0
.out tex texcoord0
.literal unit 765.006 1 0 2
mul r0.x, $vertex.y, $unit.x
mova a0.x, r0.x
mov r1.z, $vertex.z
mul r1.y, $vertex.z, $vertex.z
mul r1.x, r1.y, $vertex.z
mov r1.w, $unit.y
dp4 r2.x, r1, $basis[0]
dp4 r2.y, r1, $basis[1]
dp4 r2.z, r1, $basis[2]
dp4 r2.w, r1, $basis[3]
mov r8, $points[a0.x]
mov r9, $points[a0.x + 3]
mul r3.xyz, r8, r2.x
mad r3.xyz, r9, r2.y, r3
mov r10, $points[a0.x + 1]
mad r3.xyz, r10, r2.z, r3
mov r10, $points[a0.x + 4]
mad r3.xyz, r10, r2.w, r3
mov r4, $points[a0.x + 2]
mov r5, $points[a0.x + 5]
add r5, r5, -r4
mad r4, r5, $vertex.z, r4
dp3 r5.x, r4, r4
rsq r5.x, r5.x
mul r6.xyz, r4, r5.x
mad r5.y, $vertex.x, $unit.w, -$unit.y
mul r5.y, r5.y, r4.w
mad r3.xyz, r6, r5.y, r3
mov r3.w, $unit.y
m4x4 $hpos, r3, $view[3]
add r7.x, r9.w, -r8.w
mad r7.y, r7.x, $vertex.z, r8.w
mov r7.x, $vertex.x
mov r7.z, $unit.z
mov r7.w, $unit.y
mov $tex, r7
