#include "include/quad.inc"
