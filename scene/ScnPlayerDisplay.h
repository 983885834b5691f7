// The parameter record the character display keeps per display and hands
// to its parts, with the comparison that spares re-applying an unchanged one.
#pragma once

#include <cstdint>

struct SPlayerDisplayParameters {
    int32_t enabled = 0;  // 0 or 1
    uint8_t byteValue = 0;
    int32_t values[5] = {};
    float floats[2] = {};
    int32_t value = 0;
    float lastFloats[2] = {};

    // With equal contents and a enabled, whether b is enabled; otherwise
    // whether b is disabled.
    static bool Equals(const SPlayerDisplayParameters& a, const SPlayerDisplayParameters& b);
};
