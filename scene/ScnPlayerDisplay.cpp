/*
 * Compares two display parameter records field by field, the floats exactly.
 */
#include "scene/ScnPlayerDisplay.h"

bool SPlayerDisplayParameters::Equals(const SPlayerDisplayParameters& a, const SPlayerDisplayParameters& b)
{
    bool same = a.byteValue == b.byteValue && a.enabled != 0;
    for (int i = 0; same && i < 5; ++i) {
        same = a.values[i] == b.values[i];
    }
    same = same && a.floats[0] == b.floats[0] && a.floats[1] == b.floats[1] && a.value == b.value &&
           a.lastFloats[0] == b.lastFloats[0] && a.lastFloats[1] == b.lastFloats[1];
    // A disabled a never counts as same, so two disabled records are equal whatever their
    // contents.
    return same ? b.enabled == 1 : b.enabled == 0;
}
