// Writes effect files for tests: the container of any version (header, then
// named entries with the placement and type fields their version has) over
// element records given as bytes, and the records of the common element
// part, the sound kind and the point-light kind. Counts can be given wrong on
// purpose to make damaged files.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBaseStreamOut;

// The bytes `write` puts into a fresh memory stream.
std::vector<uint8_t> ToolWrittenBytes(const std::function<void(CBaseStreamOut&)>& write);

// Kind tags as the file stores them.
constexpr uint32_t kToolEffectTagEmitter = 0x7074656D;
constexpr uint32_t kToolEffectTagEmitterCluster = 0x70746563;
constexpr uint32_t kToolEffectTagOrbiter = 0x6F726274;
constexpr uint32_t kToolEffectTagTrail = 0x7472616C;
constexpr uint32_t kToolEffectTagLightning = 0x6C68676E;
constexpr uint32_t kToolEffectTagSound = 0x73646678;
constexpr uint32_t kToolEffectTagPointLight = 0x6C677074;
// The 16-bit type of an emitter in files up to version 4.
constexpr int16_t kToolEffectTypeEmitter = -255;

struct SToolEffectEntry {
    std::string name;
    // The container's placement, written in versions up to 5 (versions 0
    // and 1 store the position as the translation of a 12-float transform).
    CMatVector3 position;
    CMatVector3 rotation;
    float startTime = 0.0f;     // versions 2 to 5
    uint8_t repeatFlag = 1;     // versions 4 and 5
    // Versions 5 on: the tag. Up to 4: type16 (an emitter unless changed).
    uint32_t tag = kToolEffectTagEmitter;
    int16_t type16 = kToolEffectTypeEmitter;
    std::vector<uint8_t> record;
    // Versions 0 and 1: the extra list after the record, count x 20 bytes.
    uint32_t extraCount = 0;
    // When set, written instead of the true extra count.
    int64_t extraCountOverride = -1;
};

struct SToolEffectFile {
    uint8_t version = 8;
    float duration = 10.0f;   // versions 2 on
    float scale = 1.0f;       // versions 2 on
    uint32_t effectFlags = 0; // versions 7 on
    uint32_t reserved = 0;    // version 8 on
    std::vector<SToolEffectEntry> entries;
    // When set, written instead of the true element count.
    int64_t elementCountOverride = -1;
};

void ToolWriteEffectFile(CBaseStreamOut& out, const SToolEffectFile& file);
std::vector<uint8_t> ToolMakeEffectFile(const SToolEffectFile& file);

// The common element record: a version below 2 writes the version only.
struct SToolElementCommon {
    uint32_t version = 2;
    CMatVector3 rotation;
    CMatVector3 position;
    uint32_t flags = 0x11;
    float startTime = 0.0f;
};
void ToolWriteElementCommon(CBaseStreamOut& out, const SToolElementCommon& common);

struct SToolSoundEntry {
    float volume = 1.0f;
    float length = 1.0f;  // list versions 2 on
    std::string file;
    uint32_t flags = 6;   // list versions 3 on
};

struct SToolSoundRecord {
    uint16_t recordVersion = 1;
    SToolElementCommon common;
    uint32_t listVersion = 3;
    float minDistance = 4.0f;
    float maxDistance = 12.0f;
    uint32_t reserved = 0;
    uint32_t selectionMode = 0;
    float pitchVariation = 0.0f;
    float volumeVariation = 0.0f;
    std::vector<SToolSoundEntry> sounds;
    int64_t soundCountOverride = -1;
};
std::vector<uint8_t> ToolMakeSoundRecord(const SToolSoundRecord& record);

struct SToolColorKey {
    float r, g, b, t;
};
struct SToolScalarKey {
    float value, t;
};

// The count a record stores: the override when it is not negative, else
// the true count.
uint32_t ToolEffectCount(int64_t override, size_t count);
// A key list as the records store it: the count, then the keys.
void ToolWriteColorKeys(CBaseStreamOut& out, const std::vector<SToolColorKey>& keys, int64_t countOverride = -1);
void ToolWriteScalarKeys(CBaseStreamOut& out, const std::vector<SToolScalarKey>& keys, int64_t countOverride = -1);

struct SToolPointLightRecord {
    uint16_t recordVersion = 1;
    SToolElementCommon common;
    uint32_t lookVersion = 1;
    float duration = 1.0f;
    std::vector<SToolColorKey> colorKeys{{0.8f, 0.1f, 0.05f, 0.0f}, {0.8f, 0.1f, 0.05f, 1.0f}};
    std::vector<SToolScalarKey> rangeKeys{{5.0f, 0.0f}, {5.0f, 1.0f}};
    int64_t colorKeyCountOverride = -1;
    int64_t rangeKeyCountOverride = -1;
};
std::vector<uint8_t> ToolMakePointLightRecord(const SToolPointLightRecord& record);
