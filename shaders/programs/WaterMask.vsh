// The water mask: the displaced surface only (waves, then the position).
.const waves 5 table=waves
.const params 1 table=params
#include "include/waterwave.inc"
