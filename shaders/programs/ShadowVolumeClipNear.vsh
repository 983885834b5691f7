// A shadow volume the camera may stand in: a vertex on the negative side of
// the plane in c11 is moved along the plane's normal until its distance to
// the plane is c12.x, a depth just past the near plane, so that the near
// plane never cuts the volume open.
.const view 11 fixed=c0
.const plane 1 fixed=c11
.const depth 1 fixed=c12
.in pos position0
.out hpos position0
.literal unit 1 0 0 0
mov r0.xyz, $pos
mov r0.w, $unit.x
dp4 r1.x, r0, $view[0]
dp4 r1.y, r0, $view[1]
dp4 r1.z, r0, $view[2]
mov r1.w, $unit.x
dp4 r2.x, r1, $plane
slt r2.y, r2.x, $unit.y
add r2.z, $depth.x, -r2.x
mul r2.z, r2.z, r2.y
mad r1.xyz, $plane, r2.z, r1
m4x4 $hpos, r1, $view[3]
