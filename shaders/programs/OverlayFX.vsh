// A screen sprite: the corner offset o = (x * size x / 2, y * size y / 2)
// through the rotation (m00, m01, m10, m11); only positive offsets grow:
// f = 1 + (growth - 1) * clamp(o, 0, 1); p = position + o * f in screen
// units (y down), placed in clip space as (2 p.x - 1, 1 - 2 p.y).
// rectangle = (size x, size y, position x, position y); transform = (scale
// u, scale v, offset u, offset v) of the sprite sheet.
.const rectangle 1 table=rectangle
.const growth 1 table=growth
.const rotation 1 table=rotation
.const transform 1 table=transform
.in pos position0
.in uv texcoord0
.out hpos position0
.out tex texcoord0
.out screen texcoord1
.literal k 0.5 1 0 0.00001
.literal clip 2 -2 -1 1
mul r0.xy, $pos, $rectangle
mul r0.xy, r0, $k.x
mul r1.xy, r0.x, $rotation
mad r1.xy, r0.y, $rotation.zwzw, r1
max r2.xy, r1, $k.z
min r2.xy, r2, $k.y
add r3.xy, $growth, -$k.y
mad r2.xy, r3, r2, $k.y
mad r4.xy, r1, r2, $rectangle.zwzw
mov r5, $k.zzwy
mad r5.xy, r4, $clip, $clip.zwzw
mov $hpos, r5
mad $tex.xy, $uv, $transform, $transform.zwzw
mov $tex.zw, $k.z
mov $screen.xy, r4
mov $screen.zw, $k.z
