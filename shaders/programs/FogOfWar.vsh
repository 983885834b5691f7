// The fog of war's screen quad: clip x, y = position.xy transform.xy +
// transform.zw at depth 0.00001 and w 1; coordinates as given.
.const transform 1 fixed=c11 table=transform
.in pos position0
.in uv texcoord0
.out hpos position0
.out tex texcoord0
.literal screen 0 0 0.00001 1
mov r0, $screen
mad r0.xy, $pos, $transform, $transform.zwzw
mov $hpos, r0
mov $tex, $uv
