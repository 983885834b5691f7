// A video quad: x and y through the transform, multiplied by z, which
// becomes w; the texture coordinate passes through.
.const transform 1 fixed=c0 table=transform
.in pos position0
.in uv texcoord0
.out hpos position0
.out tex texcoord0
.literal depth 0 0 0.001 0
mad r0.xy, $pos, $transform, $transform.zwzw
mul r0.xy, r0, $pos.z
mov r0.z, $depth.z
mov r0.w, $pos.z
mov $hpos, r0
mov $tex, $uv
