/*
 * Uploads a six-vertex quad once, at construction, and draws it as two triangles; the display is
 * looked up again on every draw.
 */
#include "display/DspScreenQuad.h"

#include <cstring>

#include "display/DspBuffer.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"

namespace {

// Rows are x, y, z, u, v. Both triangles run clockwise and share the edge from top right to bottom
// left.
constexpr float kQuad[6][5] = {
    {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}, {-1, -1, 0, 0, 1},
};
constexpr uint32_t kTriangleList = 0;

}  // namespace

CDspScreenQuad::CDspScreenQuad()
{
    if (CDspMain* display = DspEngine().display) {
        const uint32_t mask = CDspUVVertices::kFormat;
        display->GetVertexDeclaration(&mask, &mask, 1, declaration_);
    }
    vertices_ = std::make_unique<CDspUVVertices>(6);
    if (void* data = vertices_->Lock()) {
        // Copies 6 x 5 floats, 120 bytes, so the vertex format must stay five packed floats.
        std::memcpy(data, kQuad, sizeof(kQuad));
        vertices_->Unlock();
    }
}

CDspScreenQuad::~CDspScreenQuad() = default;

void CDspScreenQuad::Draw(bool bind)
{
    CDspMain* display = DspEngine().display;
    if (!display)
        return;
    if (bind) {
        if (CDspBuffer* buffers = DspBufferManager())
            buffers->SetStreamSource(vertices_->BufferId(), 0, 0, vertices_->Stride());
        display->SetVertexDeclaration(declaration_);
    }
    display->Draw(2, 0, kTriangleList);
}
