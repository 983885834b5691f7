// The per-instance block a scene node hands to its material with its mesh:
// shader constant vectors, a primitive-count override and a few records the
// node fills every frame.
#pragma once

#include <cstdint>

class CDspMaterialDynamicData {
public:
    // Zeroed vectors and records; the override 0 (the mesh's own count).
    CDspMaterialDynamicData(uint8_t vectorCount, uint8_t recordCount)
        : vectorCount(vectorCount), recordCount(recordCount)
    {
        if (vectorCount) {
            vectors = new float[vectorCount][4]();
        }
        if (recordCount) {
            records = new uint32_t[recordCount][3]();
        }
    }
    CDspMaterialDynamicData(const CDspMaterialDynamicData&) = delete;
    CDspMaterialDynamicData& operator=(const CDspMaterialDynamicData&) = delete;
    // Defined here: the display's draw steps read the block without
    // linking the material library.
    virtual ~CDspMaterialDynamicData()
    {
        delete[] vectors;
        delete[] records;
        delete[] values;
    }

    uint8_t vectorCount;
    float (*vectors)[4] = nullptr;
    uint32_t primitiveCountOverride = 0;
    uint8_t slotCount = 2;
    uint32_t slots[2] = {0, 0};
    uint8_t recordCount;
    uint32_t (*records)[3] = nullptr;
    uint8_t valueCount = 0;
    uint32_t* values = nullptr;
};
