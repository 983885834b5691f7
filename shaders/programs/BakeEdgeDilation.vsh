// A dilation point: the vertex's index arrives as a colour byte (i / 255);
// point i is (position x, y, texture u, v) at depth 0.00001.
.const points 16 table=points
.in index color0
.out hpos position0
.out tex texcoord0
.literal k 255 0 0.00001 1
mul r0.x, $index.x, $k.x
mova a0.x, r0.x
mov r1, $points[a0.x]
mov r2, $k
mov r2.xy, r1
mov $hpos, r2
mov r3, $k.y
mov r3.xy, r1.zwzw
mov $tex, r3
