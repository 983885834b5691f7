// The colour bake's grid vertex (see bakegrid.inc).
#include "include/bakegrid.inc"
