// 'mm': standard vertices (position, normal, one coordinate set) lit as
// every lit program.
#include "include/litvertex.inc"
