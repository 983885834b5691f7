#include "include/litvertex.inc"
