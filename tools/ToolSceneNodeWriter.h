// Writes scene node records for tests, fuzz seeds and the level files'
// water records: the version byte, translation, rotation rows, local box,
// flags and, from version 2, the shadow extent, in either byte order.
#pragma once

#include <cstdint>
#include <vector>

class CBaseStreamOut;

namespace tool {

struct SSceneNodeRecord {
    uint8_t version = 2;
    float translation[3] = {0, 0, 0};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row after row
    float bounds[6] = {-1, -1, -1, 1, 1, 1};           // minimum, then maximum
    uint32_t flags = 0xFFFF0200u;
    float shadowExtent = 0.0f;  // written only from version 2
};

// Every value after the version byte in the stream's byte order.
void WriteSceneNodeRecord(CBaseStreamOut& out, const SSceneNodeRecord& record);
// Big-endian values when swapped.
std::vector<uint8_t> SceneNodeRecordBytes(const SSceneNodeRecord& record, bool swapped = false);

}  // namespace tool
