// What the interface's OpenGL frame tests share: a display element that
// repeats each layer's draw in the reference renderer, and a whole-file read
// for the golden pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "ui/UIDisplay.h"

namespace uitest {

// Asked first in every layer up to lastLayer: repeats in the reference
// renderer the draw the layer before made, while its states are still bound.
class CMirrorElement final : public CUIDisplayElement {
public:
    CMirrorElement(CUIDisplay& display, IDirect3DDevice9* device, platform::d3d9::test::ReferenceRenderer& reference,
                   uint8_t lastLayer)
        : CUIDisplayElement(display), device_(device), mirror_(reference), lastLayer_(lastLayer)
    {
    }
    void Render(uint8_t, const float*, const float*) override
    {
        const size_t draws = platform::d3d9::test::Draws(device_).size();
        EXPECT_LE(draws, seen_ + 1) << "one draw a layer";
        if (draws > seen_) {
            seen_ = draws;
            ++repeated_;
            mirror_.Repeat(device_);
        }
    }
    uint8_t MarkLayers(uint8_t used[256]) override
    {
        for (uint32_t l = 0; l <= lastLayer_; ++l) {
            used[l] = 1;
        }
        return lastLayer_;
    }
    void ClearBatches() override {}
    void BeginFrame() override {}
    size_t Seen() const { return repeated_; }
    // Draws made so far are not the mirror's.
    void Skip() { seen_ = platform::d3d9::test::Draws(device_).size(); }

private:
    IDirect3DDevice9* device_;
    gltest::DrawMirror mirror_;
    uint8_t lastLayer_;
    size_t seen_ = 0;
    size_t repeated_ = 0;
};

// The whole file; false when it cannot be read or is empty.
inline bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return (in.good() || in.eof()) && !bytes.empty();
}

}  // namespace uitest
