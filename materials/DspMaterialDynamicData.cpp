/*
 * Allocates zeroed arrays for the counts given, leaves the pointer null for a count of zero, and
 * frees values along with them.
 */
#include "materials/DspMaterialDynamicData.h"

CDspMaterialDynamicData::CDspMaterialDynamicData(uint8_t vectorCount, uint8_t recordCount)
    : vectorCount(vectorCount), recordCount(recordCount)
{
    if (vectorCount) {
        vectors = new float[vectorCount][4]();
    }
    if (recordCount) {
        records = new uint32_t[recordCount][3]();
    }
}

CDspMaterialDynamicData::~CDspMaterialDynamicData()
{
    delete[] vectors;
    delete[] records;
    delete[] values;
}
