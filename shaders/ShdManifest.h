// The generated families as their manifest lists them, and a factory by
// class name; for tests and diagnostics.
#pragma once

#include <cstdint>

class CDspGeneratedShader;

struct SShdFamilyInfo {
    const char* name;
    uint32_t kind;  // 0 vertex, 1 pixel
    uint32_t records;
    uint32_t flags;
    const char* models;   // "3.0" or "2.0/3.0"
    const char* entries;  // table entries, comma-separated
    const char* queries;  // queries answered, comma-separated
    bool placeholder;     // no template yet
};

// What one record may read: constant blocks as {first, count, must be
// read} triples and the samplers of its table.
struct SShdRecordCheck {
    const int32_t* ranges;
    uint32_t rangeCount;
    const int32_t* samplers;
    uint32_t samplerCount;
};

extern const SShdFamilyInfo gShdFamilies[];
// Per family, one check per record.
extern const SShdRecordCheck* const gShdRecordChecks[];
extern const uint32_t gShdFamilyCount;

// A new wrapper of the named family, or null.
CDspGeneratedShader* ShdCreateFamily(const char* name);
