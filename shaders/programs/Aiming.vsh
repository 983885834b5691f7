// The aiming band: the unit band's z runs from the start to the end and its
// x along the side; the colour blends from the start colour to the end one.
.const view 11 fixed=c0
.const start 1 fixed=c11 table=start
.const end 1 fixed=c12 table=end
.const startcolour 1 fixed=c13 table=startcolour
.const endcolour 1 fixed=c14 table=endcolour
.const side 1 fixed=c15 table=side
.in pos position0
.out hpos position0
.out vcolour color0
.literal unit 1 0 0 0
mov r0, $end
add r0, r0, -$start
mad r0.xyz, r0, $pos.z, $start
mad r0.xyz, $side, $pos.x, r0
mov r0.w, $unit.x
dp4 r1.x, r0, $view[0]
dp4 r1.y, r0, $view[1]
dp4 r1.z, r0, $view[2]
mov r1.w, $unit.x
m4x4 $hpos, r1, $view[3]
mov r2, $endcolour
add r2, r2, -$startcolour
mad r2, r2, $pos.z, $startcolour
mov $vcolour, r2
