/*
 * Prepares the vertex streams for drawing patches: the shared mesh grid in stream 0, with a vertex
 * declaration for the grid alone, for drawing or for baking. For baking it also derives a normal,
 * tangent and binormal per vertex from the patch's heights, keeps them with the patch instance and
 * copies them into one vertex buffer in stream 1. That buffer holds one patch at a time, so a
 * patch has to be drawn before the next one is bound.
 */
#include "terrain/TerrainBuffer.h"

#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspScreenQuad.h"
#include "display/DspView.h"
#include "scene/DspMeshGrid.h"
#include "terrain/TerrainPatch.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace PatchGround {

namespace {

// Declares the grid format in stream 0 and the given format in stream 1; the id stays 0 without a
// display.
uint32_t TwoStreams(CDspMain* display, uint32_t second)
{
    uint32_t id = 0;
    const uint32_t formats[2] = {CBuffer::kGridFormat, second};
    if (display != nullptr)
        display->GetVertexDeclaration(formats, formats, 2, id);
    return id;
}

// One vertex's normal, tangent and binormal from its height differences.
void PutBakeVertex(float* v, float g, float c, float k)
{
    v[0] = g, v[1] = c, v[2] = k;
    v[3] = c, v[4] = g, v[5] = 0.0f;
    v[6] = 0.0f, v[7] = k, v[8] = c;
}

// The vertices of one grid row from its padded heights (row[-1] to
// row[count], the rows above and below a stride away); four at a time where
// the processor allows, with the same products either way.
void FillBakeRow(const int32_t* row, int32_t stride, uint32_t count, float f, float c, float* out)
{
    uint32_t x = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(f), cells = _mm_set1_ps(c), zero = _mm_setzero_ps();
    auto load = [](const int32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    // The load at + 1 reads up to row[count] in the last group, which is why the row needs its
    // padding on the right as well as on the left. The differences are taken as integers before
    // conversion, as in the loop below.
    for (; x + 4 <= count; x += 4) {
        const int32_t* at = row + x;
        const __m128 g = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(load(at - 1), load(at + 1))), scale);
        const __m128 k = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(load(at + stride), load(at - stride))), scale);
        // (g, k) pairs, and g and k each beside a zero.
        const __m128 gkLow = _mm_unpacklo_ps(g, k), gkHigh = _mm_unpackhi_ps(g, k);
        const __m128 gzLow = _mm_unpacklo_ps(g, zero), gzHigh = _mm_unpackhi_ps(g, zero);
        const __m128 zkLow = _mm_unpacklo_ps(zero, k), zkHigh = _mm_unpackhi_ps(zero, k);
        float* v = out + size_t(x) * 9;
        auto put = [&](float* to, __m128 first, __m128 second) {
            _mm_storeu_ps(to, first);       // g, c, k, c
            _mm_storeu_ps(to + 4, second);  // g, 0, 0, k
            to[8] = c;
        };
        // Two four-float stores and a single float make up one vertex of nine, so the four
        // vertices of a group start at 0, 9, 18 and 27.
        put(v, _mm_unpacklo_ps(gkLow, cells), _mm_shuffle_ps(gzLow, zkLow, _MM_SHUFFLE(1, 0, 1, 0)));
        put(v + 9, _mm_unpackhi_ps(gkLow, cells), _mm_shuffle_ps(gzLow, zkLow, _MM_SHUFFLE(3, 2, 3, 2)));
        put(v + 18, _mm_unpacklo_ps(gkHigh, cells), _mm_shuffle_ps(gzHigh, zkHigh, _MM_SHUFFLE(1, 0, 1, 0)));
        put(v + 27, _mm_unpackhi_ps(gkHigh, cells), _mm_shuffle_ps(gzHigh, zkHigh, _MM_SHUFFLE(3, 2, 3, 2)));
    }
#endif
    // Finishes the one to three vertices left over by the groups of four, or does the whole row
    // without SSE2.
    for (; x < count; ++x) {
        const int32_t* at = row + x;
        PutBakeVertex(out + size_t(x) * 9, float(at[-1] - at[1]) * f, c, float(at[stride] - at[-stride]) * f);
    }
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

// The mesh grids belong to someone else and are not deleted here.
CBuffer::~CBuffer()
{
    delete bakeVertices;
    delete screenQuad;
}

// Without grid vertices stream 0 keeps whatever was bound before.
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

// Sets the grid stream alone; the caller has to bind stream 1, which the declaration also expects.
void CBuffer::BindDraw(CDspView& view)
{
    view.SetVertexDeclaration(drawDeclaration);
    BindGridStream(view);
}

void CBuffer::BindBakeVertices(CDspView& view, CPatchInstance& instance, float cellSize, float heightScale)
{
    const CPatch& patch = *instance.GetPatch();
    const int32_t w = patch.GetWidth();
    const int32_t h = patch.GetHeightCells();
    const size_t count = size_t(w + 1) * size_t(h + 1);
    if (count <= CBakeVertices::kCount) {
        CPatchInstance::SBakeRows& rows = instance.bakeRows;
        // The rows are rebuilt when the patch size, cell size or height scale differs. Changed
        // heights alone are not noticed here; emptying the values forces a rebuild.
        if (rows.values.size() != count * 9 || rows.cellSize != cellSize || rows.heightScale != heightScale) {
            // The heights with a ring of the neighbours' around them.
            const int32_t stride = w + 3;
            padded.resize(size_t(stride) * size_t(h + 3));
            patch.GetPaddedHeights(*instance.GetWorld(), padded.data());
            rows.values.resize(count * 9);
            rows.cellSize = cellSize;
            rows.heightScale = heightScale;
            // Heights are scaled by heightScale / 32767, and halved because the two neighbours lie
            // two cells apart. With a height scale of 327.67, f is 0.005, so neighbours of 300 and
            // 100 give a slope term of 1.
            const float f = heightScale / 32767.0f / 2.0f;
            for (int32_t y = 0; y <= h; ++y) {
                // Skips the ring's top row and left column. A patch 16 cells wide has 17 vertices
                // and a stride of 19, so its first row starts at index 20.
                const int32_t* row = padded.data() + size_t(y + 1) * size_t(stride) + 1;
                float* out = rows.values.data() + size_t(y) * size_t(w + 1) * 9;
                FillBakeRow(row, stride, uint32_t(w) + 1, f, cellSize, out);
            }
        }
        // Copied on every bind, even when the rows were still valid, since another patch may have
        // filled the shared buffer in between.
        if (void* out = bakeVertices->Lock()) {
            std::memcpy(out, rows.values.data(), rows.values.size() * sizeof(float));
            bakeVertices->Unlock();
        }
    }
    view.SetVertexDeclaration(bakeDeclaration);
    BindGridStream(view);
    view.SetStream(1, bakeVertices->BufferId(), 0, CBakeVertices::kStride);
}

}  // namespace PatchGround
