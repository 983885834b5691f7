// A shadow volume's vertex, already in world space: through the view
// block's world rows (identity while volumes draw) and its view-projection.
.const view 11 fixed=c0
.in pos position0
.out hpos position0
.literal unit 1 0 0 0
mov r0.xyz, $pos
mov r0.w, $unit.x
dp4 r1.x, r0, $view[0]
dp4 r1.y, r0, $view[1]
dp4 r1.z, r0, $view[2]
mov r1.w, $unit.x
m4x4 $hpos, r1, $view[3]
