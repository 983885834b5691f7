// A route marker quad: the position through the world rows and the
// view-projection; colour and coordinates as given.
.const view 11 fixed=c0
.in pos position0
.in colour color0
.in uv texcoord0
.out hpos position0
.out vcolour color0
.out tex texcoord0
.literal unit 1 0 0 0
mov r0.xyz, $pos
mov r0.w, $unit.x
dp4 r1.x, r0, $view[0]
dp4 r1.y, r0, $view[1]
dp4 r1.z, r0, $view[2]
mov r1.w, $unit.x
m4x4 $hpos, r1, $view[3]
mov $vcolour, $colour
mov $tex, $uv
