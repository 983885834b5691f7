/*
 * Builds height grids from a function and serialises them. HeightfieldGrid fills a record,
 * WriteHeightfield puts it on a stream, and HeightfieldBytes wraps that in a memory stream whose
 * byte order is set before the first write.
 */
#include "tools/visual/ToolHeightfield.h"

#include "base/BaseMemoryStream.h"

namespace Tools {

SHeightfieldRecord HeightfieldGrid(uint32_t width, uint32_t rows, float originX, float originZ, float sizeX,
                                   float sizeZ, const std::function<float(float, float)>& heightAt)
{
    SHeightfieldRecord record;
    record.width = width;
    record.rows = rows;
    record.origin[0] = originX;
    record.origin[1] = originZ;
    record.size[0] = sizeX;
    record.size[1] = sizeZ;
    // Widened before multiplying, so a large grid does not overflow 32 bits.
    record.samples.reserve(size_t(width) * rows);
    // Steps divide by the count, not the count less one, so the far edge is not sampled: width 4
    // over size 8 from origin 0 samples x = 0, 2, 4 and 6.
    for (uint32_t k = 0; k < rows; ++k)
        for (uint32_t i = 0; i < width; ++i)
            record.samples.push_back(heightAt(originX + float(i) * sizeX / float(width),
                                              originZ + float(k) * sizeZ / float(rows)));
    return record;
}

void WriteHeightfield(CBaseStreamOut& out, const SHeightfieldRecord& record)
{
    out.WriteUInt32(record.width).WriteUInt32(record.rows);
    out.WriteFloat(record.origin[0]).WriteFloat(record.origin[1]);
    out.WriteFloat(record.size[0]).WriteFloat(record.size[1]);
    out.WriteUInt32(record.sampleCount.value_or(uint32_t(record.samples.size())));
    for (float sample : record.samples)
        out.WriteFloat(sample);
}

std::vector<uint8_t> HeightfieldBytes(const SHeightfieldRecord& record, bool swap)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swap);
    WriteHeightfield(out, record);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

}  // namespace Tools
