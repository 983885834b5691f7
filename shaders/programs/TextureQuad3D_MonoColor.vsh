// A flat perspective quad: the position as for textured ones.
.const transform 1 fixed=c0 table=transform
.in pos position0
.in colour color0
.in second color1
.out hpos position0
.out vcolour color0
.out vsecond color1
.literal depth 0 0 0.00001 0
mad r0.xy, $pos, $transform, $transform.zwzw
mul r0.xy, r0, $pos.z
mov r0.z, $depth.z
mov r0.w, $pos.z
mov $hpos, r0
mov $vcolour, $colour
mov $vsecond, $second
