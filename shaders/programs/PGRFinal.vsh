// The terrain's final draw. Vertex n of a patch grid of w + 1 columns, with
// the grid constant (c, height scale, -c, w + 1), is column
// x = n mod (w + 1), row y = floor(n / (w + 1)) as in the bake. The height
// stream's v arrives as SHORT2N (raw / 32767), so world y = v * height
// scale; the world matrix's y translation is not applied. World x and z are
// the world rows c0 and c2 applied to (x c, 0, -y c, 1). Texture
// coordinate 0 is the atlas point (x, y) * atlas.xy + atlas.zw; texture
// coordinate 8 holds light map A's point in xy and map B's in zw, each
// through its transform likewise. View fog (and the fog box in the
// fog-volume variants) from fog.inc; world position and the vector to the
// camera for the lighting library.
.const view 11 fixed=c0
.const grid 1 table=grid
.const atlas 1 table=atlas
.const lightmaps 2 table=lightmaps
.in index texcoord4
.in height texcoord0
.out hpos position0
.out tex texcoord0
.out lightuv texcoord8
.out wpos texcoord1
.out eye texcoord3
.literal unit 0.5 1 0 0.5
rcp r0.x, $grid.w
add r0.y, $index.x, $unit.x
mul r0.y, r0.y, r0.x
frc r0.z, r0.y
add r1.y, r0.y, -r0.z
mad r1.x, -r1.y, $grid.w, $index.x
mul r2.x, r1.x, $grid.x
mov r2.y, $unit.z
mul r2.z, r1.y, $grid.z
mov r2.w, $unit.y
dp4 r11.x, r2, $view[0]
mul r11.y, $height.x, $grid.y
dp4 r11.z, r2, $view[2]
mov r11.w, $unit.y
m4x4 $hpos, r11, $view[3]
#include "include/fog.inc"
mov r3, $unit.z
mad r3.xy, r1, $atlas, $atlas.zwzw
mov $tex, r3
mad r3.xy, r1, $lightmaps[0], $lightmaps[0].zwzw
mad r3.zw, r1.xyxy, $lightmaps[1].xyxy, $lightmaps[1].zwzw
mov $lightuv, r3
mov $wpos, r11
add $eye.xyz, $view[7], -r11
mov $eye.w, $unit.z
