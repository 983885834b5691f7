// The "Ambient sounds" level section for tests: ambient templates with their
// channel templates and entries, and placed instances, written field by
// field. Counts can be given falsely to make damaged sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SToolAmbientEntry {
    float weight = 1.0f;
    std::string fileName;
};

struct SToolAmbientChannel {
    uint32_t flags = 0;
    float volume = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 4.0f;
    float minPause = 0.0f;
    float maxPause = 0.0f;
    uint8_t selectionMode = 0;
    uint8_t positionMode = 0;
    std::vector<SToolAmbientEntry> entries;
    int32_t claimedEntries = -1;  // when not -1, the stored entry count
};

struct SToolAmbientTemplate {
    uint8_t version = 1;
    float radius = 10.0f;
    std::string name;
    int32_t extraValue = 7;  // stored from version 1 on
    std::vector<SToolAmbientChannel> channels;
    int32_t claimedChannels = -1;
};

struct SToolAmbientInstance {
    uint32_t id = 0;
    std::string name;
    std::string templateName;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float scale = 1.0f;
};

struct SToolAmbientSection {
    std::vector<SToolAmbientTemplate> templates;
    std::vector<SToolAmbientInstance> instances;
    int64_t claimedTemplates = -1;
    int64_t claimedInstances = -1;
};

// Little-endian, or with every multi-byte value swapped.
std::vector<uint8_t> ToolWriteAmbientSection(const SToolAmbientSection& section, bool swapBytes = false);
