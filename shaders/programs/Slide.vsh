// A slide: the corner (x, y) scaled, turned by rotation = (cos a, -sin a,
// sin a, cos a) and moved: p = (x s cos a + y s sin a, -x s sin a + y s cos
// a) + position, placement = (scale, scale, position x, position y), in clip
// units at depth 0.00001; the texture coordinate as given.
.const rotation 1 table=rotation
.const placement 1 table=placement
.in pos position0
.in uv texcoord0
.out hpos position0
.out tex texcoord0
.literal k 0 0 0.00001 1
mul r0.xy, $pos, $placement
mul r1, r0.x, $rotation
mad r1.xy, r0.y, $rotation.zwzw, r1
add r1.xy, r1, $placement.zwzw
mov r2, $k
mov r2.xy, r1
mov $hpos, r2
mov $tex, $uv
