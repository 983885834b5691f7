// Light-mapped with specular: lit outputs for the lights' specular, the
// layer's coordinates from set 2.
#include "include/litvertex.inc"
#include "include/layeruv.inc"
