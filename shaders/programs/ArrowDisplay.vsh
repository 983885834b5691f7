// A ground arrow band. The vertex arrives as a colour: x the side (0 or 1),
// y the point index / 255, z the opacity weight. Each point is one
// register: position and v.
.const view 11 fixed=c0
.const points 60 fixed=c11 table=points
.const side 1 fixed=c71 table=side
.const colour 1 fixed=c72 table=colour
.in vertex blendweight0
.out hpos position0
.out vcolour color0
.out tex texcoord0
.literal unit 255 1 2 0
mul r0.x, $vertex.y, $unit.x
mova a0.x, r0.x
mov r1, $points[a0.x]
mad r2.x, $vertex.x, $unit.z, -$unit.y
mov r3, $side
mad r4.xyz, r3, r2.x, r1
mov r4.w, $unit.y
m4x4 $hpos, r4, $view[3]
mov r5.x, $vertex.x
mov r5.y, r1.w
mov r5.z, $unit.w
mov r5.w, $unit.y
mov $tex, r5
mov r6, $colour
mul r6.w, r6.w, $vertex.z
mov $vcolour, r6
