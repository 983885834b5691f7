#include "logic/world/ProximityGrid.h"

#include "navigation/NavMesh.h"

#include <cmath>

namespace Logic::Kv {

namespace {

// Cells along one side; 0 for an empty, inverted or unmeasurable extent, and
// capped so that a wild rectangle cannot ask for an unbounded table.
int32_t CellsAlong(float extent, float cellSize)
{
    constexpr double kMaxCellsAlong = 16384.0;
    if (!(cellSize > 0.0f) || !(extent >= 0.0f))
        return 0;
    const double cells = std::ceil(double(extent) / double(cellSize));
    if (!(cells <= kMaxCellsAlong))
        return 0;
    return int32_t(cells);
}

}  // namespace

CProximityGrid::CProximityGrid(const CMatVector2& min, const CMatVector2& max, float cellSize)
    : min(min), max(max), cellSize(cellSize)
{
    buckets.resize(kInitialBuckets);
    Resize();
}

CProximityGrid::CProximityGrid(const CNavMesh& mesh, float cellSize)
    : CProximityGrid(mesh.GetMinXZ(), mesh.GetMaxXZ(), cellSize)
{
}

void CProximityGrid::Resize()
{
    columns = CellsAlong(max.x - min.x, cellSize);
    rows = CellsAlong(max.y - min.y, cellSize);
    if (columns == 0 || rows == 0)
        columns = rows = 0;
    cellCount = columns * rows;
    cells.assign(size_t(cellCount), -1);
    Clear();
}

void CProximityGrid::Clear()
{
    for (int32_t& cell : cells)
        cell = -1;
    for (std::vector<SEntry>& bucket : buckets)
        bucket.clear();
    usedBuckets = 0;
}

int32_t CProximityGrid::CellOf(const CMatVector3& position, int32_t& column, int32_t& row) const
{
    if (cellCount == 0)
        return -1;
    if (!(position.x >= min.x && position.x <= max.x && position.z >= min.y && position.z <= max.y))
        return -1;
    column = int32_t(std::floor((position.x - min.x) / cellSize));
    row = int32_t(std::floor((position.z - min.y) / cellSize));
    if (column >= columns)
        column = columns - 1;
    if (row >= rows)
        row = rows - 1;
    return row * columns + column;
}

bool CProximityGrid::Insert(int32_t value, const CMatVector3& position)
{
    int32_t column = 0;
    int32_t row = 0;
    const int32_t cell = CellOf(position, column, row);
    if (cell < 0)
        return false;
    int32_t bucket = cells[size_t(cell)];
    if (bucket < 0) {
        // Buckets are handed out from index 0 upwards and all emptied by a
        // clear, so the first free one is the next one.
        if (usedBuckets == int32_t(buckets.size()))
            buckets.emplace_back();
        bucket = usedBuckets++;
        cells[size_t(cell)] = bucket;
    }
    buckets[size_t(bucket)].push_back(SEntry{value, position});
    return true;
}

bool CProximityGrid::Gather(const CMatVector3& position, float radius, int32_t excluded,
                            std::vector<int32_t>* values) const
{
    int32_t column = 0;
    int32_t row = 0;
    if (CellOf(position, column, row) < 0 || !(radius > 0.0f))
        return false;
    const double reach = std::ceil(double(radius) / double(cellSize));
    const int32_t r = reach < double(columns + rows) ? int32_t(reach) : columns + rows;
    const int32_t firstRow = row - r < 0 ? 0 : row - r;
    const int32_t lastRow = row + r >= rows ? rows - 1 : row + r;
    const int32_t firstColumn = column - r < 0 ? 0 : column - r;
    const int32_t lastColumn = column + r >= columns ? columns - 1 : column + r;
    bool found = false;
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        for (int32_t x = firstColumn; x <= lastColumn; ++x) {
            const int32_t bucket = cells[size_t(y * columns + x)];
            if (bucket < 0)
                continue;
            for (const SEntry& entry : buckets[size_t(bucket)]) {
                if (entry.value == excluded || !(entry.position.Distance(position) < radius))
                    continue;
                if (values == nullptr)
                    return true;
                values->push_back(entry.value);
                found = true;
            }
        }
    }
    return found;
}

void CProximityGrid::QueryRadius(const CMatVector3& position, float radius, std::vector<int32_t>& values,
                                 int32_t excluded) const
{
    Gather(position, radius, excluded, &values);
}

bool CProximityGrid::IsEmptyAround(int32_t excluded, const CMatVector3& position, float radius) const
{
    return !Gather(position, radius, excluded, nullptr);
}

}  // namespace Logic::Kv
