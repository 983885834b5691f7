// Layer n's coordinate is uv * (scale u, scale v) + its scrolled offset:
// layers[n] = (scale u, scale v, offset u, offset v).
#include "include/quad.inc"
.const layers 3 table=layers
.out layer1 texcoord1
.out layer2 texcoord2
.out layer3 texcoord3
mad $layer1.xy, $uv, $layers[0], $layers[0].zwzw
mad $layer2.xy, $uv, $layers[1], $layers[1].zwzw
mad $layer3.xy, $uv, $layers[2], $layers[2].zwzw
mov $layer1.zw, $quad.x
mov $layer2.zw, $quad.x
mov $layer3.zw, $quad.x
