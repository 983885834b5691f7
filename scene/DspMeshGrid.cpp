/*
 * Builds index buffers for flat grids of cells and shares them among grids of equal column count.
 * CDspMeshGrids owns the vertex stream and the buffers; each CDspMeshGrid holds only a pointer to
 * it, so the shared object must outlive its meshes. A mesh requests its buffer on construction and
 * looks it up again at each GetIndices call.
 */
#include "scene/DspMeshGrid.h"

#include <string>

#include "base/BaseLog.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspVertices.h"

// A row step of 0 becomes 1, as EnsureGrid divides by it.
CDspMeshGrids::CDspMeshGrids(uint32_t vertexCount, uint8_t rowStep)
    : vertexCount_(vertexCount), rowStep_(rowStep ? rowStep : 1)
{
    vertices_ = new CDspSingleScalarVertices(vertexCount_);
    if (auto* values = static_cast<float*>(vertices_->Lock())) {
        for (uint32_t i = 0; i < vertexCount_; ++i) {
            // The fraction keeps the truncated index exact in the program.
            values[i] = float(i) + 0.05f;
        }
        vertices_->Unlock();
    }
    if (CDspMain* display = DspEngine().display) {
        display->GetVertexDeclarationForFormat(0x200000, declaration_);
    }
}

CDspMeshGrids::~CDspMeshGrids()
{
    delete vertices_;
    for (auto& [columns, entries] : grids_) {
        for (SEntry& entry : entries) {
            delete entry.indices;
        }
    }
}

const std::vector<CDspMeshGrids::SEntry>* CDspMeshGrids::Entries(uint8_t columns) const
{
    const auto it = grids_.find(columns);
    return it == grids_.end() ? nullptr : &it->second;
}

void CDspMeshGrids::EnsureGrid(uint8_t columns, uint8_t rows)
{
    if (FindGrid(columns, rows)) {
        return;
    }
    const uint32_t a = columns;
    // With a row step of 8, 10 rows give (10 + 7) / 8 * 8 = 16.
    const uint32_t r = rows <= rowStep_ ? rowStep_ : (uint32_t(rows) + rowStep_ - 1) / rowStep_ * rowStep_;
    // The limit of 255 lets r fit SEntry's uint8_t and keeps the largest index at 256 * 256 - 1 =
    // 65535, within 16 bits.
    if (a == 0 || rows == 0 || r > 255 || (a + 1) * (r + 1) > vertexCount_) {
        if (!refusalLogged_) {
            refusalLogged_ = true;
            BaseLog("mesh grid of " + std::to_string(a) + " x " + std::to_string(rows) +
                    " cells does not fit the shared stream; not drawn");
        }
        return;
    }
    auto* indices = new CDspStdIndices(r * a * 6);
    if (auto* out = static_cast<uint16_t*>(indices->Lock())) {
        for (uint32_t i = 0; i < r; ++i) {
            for (uint32_t j = 0; j < a; ++j) {
                const auto v = uint16_t(i * (a + 1) + j);
                const auto w = uint16_t(v + a + 1);
                // The diagonals alternate in a checkerboard.
                const uint16_t cell[6] = {v, uint16_t(v + 1), w, uint16_t(v + 1), uint16_t(w + 1), w};
                // Cuts from v to w + 1 instead of v + 1 to w, with the same winding.
                const uint16_t odd[6] = {v, uint16_t(v + 1), uint16_t(w + 1), v, uint16_t(w + 1), w};
                const uint16_t* tri = (i + j) % 2 == 0 ? cell : odd;
                for (int k = 0; k < 6; ++k) {
                    *out++ = tri[k];
                }
            }
        }
        indices->Unlock();
    }
    grids_[columns].push_back({columns, uint8_t(r), indices});
}

CDspStdIndices* CDspMeshGrids::FindGrid(uint8_t columns, uint8_t rows) const
{
    const std::vector<SEntry>* entries = Entries(columns);
    if (!entries) {
        return nullptr;
    }
    // EnsureGrid adds an entry only when none is tall enough, so rows ascend and the first match
    // is the smallest. Cells are stored row by row, so 4 x 5 cells use the first 120 of a 4 x 8
    // buffer's 192 indices.
    for (const SEntry& entry : *entries) {
        if (entry.rows >= rows) {
            return entry.indices;
        }
    }
    return nullptr;
}

CDspMeshGrid::CDspMeshGrid(CDspMeshGrids& grids, uint8_t columns, uint8_t rows, float cellSize)
    : CDspMesh((uint32_t(columns) + 1) * (uint32_t(rows) + 1), 1, 2u * columns * rows), grids_(&grids),
      columns_(columns), rows_(rows), cellSize_(cellSize)
{
    // The grid extends toward +x and -z at y = 0: 4 x 5 cells of size 2 span (0, 0, -10) to (8, 0,
    // 0).
    boundsMin = CMatVector3(0, 0, -float(rows) * cellSize);
    boundsMax = CMatVector3(float(columns) * cellSize, 0, 0);
    grids.EnsureGrid(columns, rows);
    if (!grids.FindGrid(columns, rows)) {
        // Refused shape: nothing to draw rather than indices past the stream.
        primitiveCount = 0;
    }
}

CDspVertices* CDspMeshGrid::GetVertices(uint32_t stream) const
{
    return stream == 0 ? grids_->GetVertices() : nullptr;
}

CDspIndices* CDspMeshGrid::GetIndices() const
{
    // Null for a refused shape.
    return grids_->FindGrid(columns_, rows_);
}
