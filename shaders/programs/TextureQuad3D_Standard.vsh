// A perspective quad: x and y in normalised screen coordinates go through
// the transform and are multiplied by z, which becomes w, so that texture
// coordinates interpolate with perspective; texels scaled to 0..1.
.const transform 1 fixed=c0 table=transform
.const scale 1 fixed=c1 table=scale
.in pos position0
.in colour color0
.in second color1
.in uv texcoord0
.out hpos position0
.out vcolour color0
.out vsecond color1
.out tex texcoord0
.literal depth 0 0 0.00001 0
mad r0.xy, $pos, $transform, $transform.zwzw
mul r0.xy, r0, $pos.z
mov r0.z, $depth.z
mov r0.w, $pos.z
mov $hpos, r0
mov $vcolour, $colour
mov $vsecond, $second
mul $tex, $uv, $scale
