// The normal bake's grid vertex (see bakegrid.inc), passing on the bake
// vertex's normal, tangent and binormal from the second stream.
#include "include/bakegrid.inc"
.in normal position0
.in tangent tangent0
.in binormal binormal0
.out frameN texcoord5
.out frameT texcoord6
.out frameB texcoord7
mov $frameN, $normal
mov $frameT, $tangent
mov $frameB, $binormal
