// A ready-made full-screen quad: six vertices covering clip space with
// texture coordinates, drawn as two triangles. The top of clip space has v = 0.
#pragma once

#include <cstdint>
#include <memory>

#include "display/DspVertices.h"

class CDspScreenQuad {
public:
    CDspScreenQuad();
    ~CDspScreenQuad();
    CDspScreenQuad(const CDspScreenQuad&) = delete;
    CDspScreenQuad& operator=(const CDspScreenQuad&) = delete;

    // With bind, the quad's buffer goes to stream 0 and its declaration is
    // set; callers that bound it already pass false.
    void Draw(bool bind);

    const CDspUVVertices* Vertices() const { return vertices_.get(); }
    uint32_t Declaration() const { return declaration_; }

private:
    std::unique_ptr<CDspUVVertices> vertices_;
    uint32_t declaration_ = 0;
};
