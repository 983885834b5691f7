// The slices of a single-colour volume: the standard part, fogged (and
// fogged by a fog box in the volume-fog variants).
#include "include/skin.inc"
#include "include/fog.inc"
