#include "terrain/TerrainBuffer.h"

#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspScreenQuad.h"
#include "display/DspView.h"
#include "scene/DspMeshGrid.h"
#include "terrain/TerrainPatch.h"

namespace PatchGround {

namespace {

uint32_t TwoStreams(CDspMain* display, uint32_t second)
{
    uint32_t id = 0;
    const uint32_t formats[2] = {CBuffer::kGridFormat, second};
    if (display != nullptr)
        display->GetVertexDeclaration(formats, formats, 2, id);
    return id;
}

}  // namespace

CBuffer::CBuffer(CDspMeshGrids* meshGrids)
    : screenQuad(new CDspScreenQuad()), meshGrids(meshGrids), bakeVertices(new CBakeVertices())
{
    CDspMain* display = DspEngine().display;
    if (display != nullptr)
        display->GetVertexDeclarationForFormat(kGridFormat, gridDeclaration);
    drawDeclaration = TwoStreams(display, kHeightFormat);
    bakeDeclaration = TwoStreams(display, CBakeVertices::kFormat);
}

CBuffer::~CBuffer()
{
    delete bakeVertices;
    delete screenQuad;
}

void CBuffer::BindGridStream(CDspView& view)
{
    if (meshGrids != nullptr && meshGrids->GetVertices() != nullptr)
        view.SetStream(0, meshGrids->GetVertices()->BufferId(), 0, meshGrids->GetVertices()->Stride());
}

void CBuffer::BindGrid(CDspView& view)
{
    view.SetVertexDeclaration(gridDeclaration);
    BindGridStream(view);
}

void CBuffer::BindDraw(CDspView& view)
{
    view.SetVertexDeclaration(drawDeclaration);
    BindGridStream(view);
}

void CBuffer::BindBakeVertices(CDspView& view, const CPatchInstance& instance, float cellSize, float heightScale)
{
    const CPatch& patch = *instance.GetPatch();
    const CWorld& world = *instance.GetWorld();
    const int32_t w = patch.GetWidth();
    const int32_t h = patch.GetHeightCells();
    if (uint32_t(w + 1) * uint32_t(h + 1) <= CBakeVertices::kCount) {
        // The heights with a ring of the neighbours' around them: only the
        // ring needs the lookup across the border.
        const int32_t stride = w + 3;
        padded.resize(size_t(stride) * size_t(h + 3));
        const std::vector<int16_t>& heights = patch.GetHeights();
        for (int32_t y = -1; y <= h + 1; ++y) {
            int32_t* row = padded.data() + size_t(y + 1) * size_t(stride) + 1;
            const bool inside = y >= 0 && y <= h;
            for (int32_t x = -1; x <= w + 1; ++x)
                row[x] = inside && x >= 0 && x <= w ? heights[size_t(y) * size_t(w + 1) + size_t(x)]
                                                    : patch.GetHeight(x, y, world);
        }
        if (auto* out = static_cast<float*>(bakeVertices->Lock())) {
            const float f = heightScale / 32767.0f / 2.0f;
            const float c = cellSize;
            for (int32_t y = 0; y <= h; ++y) {
                const int32_t* row = padded.data() + size_t(y + 1) * size_t(stride) + 1;
                for (int32_t x = 0; x <= w; ++x) {
                    const float g = float(row[x - 1] - row[x + 1]) * f;
                    const float k = float(row[x + stride] - row[x - stride]) * f;
                    float* v = out + size_t(y * (w + 1) + x) * 9;
                    v[0] = g, v[1] = c, v[2] = k;
                    v[3] = c, v[4] = g, v[5] = 0.0f;
                    v[6] = 0.0f, v[7] = k, v[8] = c;
                }
            }
            bakeVertices->Unlock();
        }
    }
    view.SetVertexDeclaration(bakeDeclaration);
    BindGridStream(view);
    view.SetStream(1, bakeVertices->BufferId(), 0, CBakeVertices::kStride);
}

}  // namespace PatchGround
