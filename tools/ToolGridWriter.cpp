/*
 * Serialises grid polygons, their cover points and the angle ranges per stance into a stream or a
 * byte array. The nesting of the loops is the file layout, with a count ahead of each
 * variable-length list. Overrides change the stored polygon and point counts but not the records
 * that follow, which is how a test gets a file whose counts disagree with its content.
 */
#include "tools/ToolGridWriter.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"

void ToolWriteGrid(CBaseStreamOut& out, const std::vector<SToolGridPolygon>& polygons, int64_t polygonCountOverride)
{
    // A negative override means none, so 0 can be stored as a wrong count too.
    out.WriteUInt32(polygonCountOverride >= 0 ? uint32_t(polygonCountOverride) : uint32_t(polygons.size()));
    for (const SToolGridPolygon& polygon : polygons) {
        out.WriteUInt32(polygon.ref);
        out.WriteUInt32(polygon.pointCountOverride >= 0 ? uint32_t(polygon.pointCountOverride)
                                                        : uint32_t(polygon.points.size()));
        for (const SToolGridPoint& point : polygon.points) {
            out.WriteUInt32(point.flags);
            out.WriteFloat(point.position.x);
            out.WriteFloat(point.position.y);
            out.WriteFloat(point.position.z);
            for (const auto& ranges : point.ranges) {
                // The count is a single byte, so a stance can hold up to 255 ranges. A stance
                // without ranges still writes its zero.
                out.WriteUInt8(uint8_t(ranges.size()));
                for (const auto& [start, end] : ranges) {
                    out.WriteFloat(start);
                    out.WriteFloat(end);
                }
            }
        }
    }
}

std::vector<uint8_t> ToolMakeGrid(const std::vector<SToolGridPolygon>& polygons, int64_t polygonCountOverride)
{
    CBaseMemoryStreamOut out;
    ToolWriteGrid(out, polygons, polygonCountOverride);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

std::vector<uint8_t> ToolMakeCoverGrid(const std::vector<std::pair<float, float>>& points)
{
    // The polygon exists even when no points are given; the file then holds one polygon with a
    // point count of 0.
    std::vector<SToolGridPolygon> polygons(1);
    for (const auto& [x, z] : points) {
        SToolGridPoint point;
        point.position = CMatVector3(x, 0.0f, z);
        // One range in each of the three stances makes a point 43 bytes long: 4 for flags, 12 for
        // position and three times 1 + 8. Two points give a file of 12 + 86 = 98 bytes.
        for (auto& range : point.ranges)
            range.push_back({0.0f, 1.5f});
        polygons[0].points.push_back(point);
    }
    return ToolMakeGrid(polygons);
}
