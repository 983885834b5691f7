// The interface display on the headless device: capacities and the shared
// index buffer, batching and the draw order of layers, the per-frame buffer
// flip, the frame's states and constants, and the perspective quads element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "display/DspBuffer.h"
#include "display/DspIndices.h"
#include "display/DspTexture.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "tests/display/DspTestSupport.h"
#include "ui/UIDisplay.h"
#include "ui/UIDisplayQuad3DElement.h"

namespace {

namespace d3d = platform::d3d9;

struct SQuadVertex {
    int16_t x, y;
    uint32_t colour;
    int16_t u, v;
};

int16_t Get16(const uint8_t* p)
{
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float GetFloat(const uint8_t* p)
{
    const uint32_t bits = Get32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The bytes of one of a stream's buffers, which must not be locked.
std::vector<uint8_t> Bytes(const CUIVertexStream& stream, uint32_t index)
{
    std::vector<uint8_t> bytes;
    const CDspVertices* buffer = stream.Buffer(index);
    void* data = nullptr;
    if (buffer && DspBufferManager()->LockVertexBufferReadOnly(buffer->BufferId(), data)) {
        bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + buffer->Count() * buffer->Stride());
        DspBufferManager()->UnlockVertexBuffer(buffer->BufferId());
    }
    return bytes;
}

std::vector<SQuadVertex> QuadVertices(const CUIVertexStream& stream, uint32_t index)
{
    const std::vector<uint8_t> bytes = Bytes(stream, index);
    std::vector<SQuadVertex> out;
    for (uint32_t k = 0; k < stream.Count() && 12 * (k + 1) <= bytes.size(); ++k) {
        const uint8_t* p = bytes.data() + 12 * k;
        out.push_back({Get16(p), Get16(p + 2), Get32(p + 4), Get16(p + 8), Get16(p + 10)});
    }
    return out;
}

SUIRect Rect(int16_t l, int16_t t, int16_t r, int16_t b)
{
    return {l, t, r, b};
}

// Records the order in which the display calls it and marks the layers it
// is told to.
class CRecordingElement final : public CUIDisplayElement {
public:
    CRecordingElement(CUIDisplay& display, IDirect3DDevice9* device) : CUIDisplayElement(display), device(device) {}
    void Render(uint8_t l, const float* p, const float* q) override
    {
        renders.push_back({l, d3d::test::Draws(device).size()});
        std::copy(p, p + 4, position);
        std::copy(q, q + 4, normalized);
    }
    uint8_t MarkLayers(uint8_t used[256]) override
    {
        uint8_t highest = 0;
        for (uint8_t l : layers) {
            used[l] = 1;
            highest = std::max(highest, l);
        }
        return highest;
    }
    void ClearBatches() override { ++clears; }
    void BeginFrame() override { ++begins; }

    IDirect3DDevice9* device;
    std::vector<uint8_t> layers;
    // (layer, draws the device had made when the element was asked)
    std::vector<std::pair<uint8_t, size_t>> renders;
    float position[4] = {};
    float normalized[4] = {};
    int clears = 0;
    int begins = 0;
};

class UIDisplayTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        device_ = display_->Device();
        for (int i = 0; i < 6; ++i) {
            // Ids 0 to 5, each a different size.
            textures_.push_back(std::make_unique<CDspTexture>(0, 64u << (i % 3), 32u << (i / 3), 0, 0, 0));
        }
    }
    void TearDown() override
    {
        textures_.clear();
        DisplayTest::TearDown();
    }
    CDspTexture* Texture(int32_t id)
    {
        for (auto& t : textures_) {
            if (t->GetId() == id) {
                return t.get();
            }
        }
        return nullptr;
    }
    std::vector<d3d::DrawSnapshot> Draws() { return d3d::test::Draws(device_); }
    void ClearLog() { d3d::test::ClearLogs(device_); }

    IDirect3DDevice9* device_ = nullptr;
    std::vector<std::unique_ptr<CDspTexture>> textures_;
};

// --- capacities and the index buffer -----------------------------------------

TEST_F(UIDisplayTest, DesktopCapacitiesAndSharedIndices)
{
    CUIDisplay ui(20000, 2000, 1500, 3200);
    EXPECT_EQ(ui.FontStream().Capacity(), 43688u);
    EXPECT_EQ(ui.QuadStream().Capacity(), 8000u);
    EXPECT_EQ(ui.LineStream().Capacity(), 3000u);
    EXPECT_EQ(ui.PointStream().Capacity(), 6400u);
    for (uint32_t b = 0; b < 2; ++b) {
        EXPECT_EQ(ui.FontStream().Buffer(b)->Count(), 43688u);
        EXPECT_EQ(ui.FontStream().Buffer(b)->Stride(), 16u);
        EXPECT_EQ(ui.FontStream().Buffer(b)->Flags(), 0x0Bu);
        EXPECT_EQ(ui.QuadStream().Buffer(b)->Stride(), 12u);
        EXPECT_EQ(ui.LineStream().Buffer(b)->Stride(), 8u);
        EXPECT_EQ(ui.PointStream().Buffer(b)->Stride(), 8u);
    }
    ASSERT_NE(ui.Indices(), nullptr);
    ASSERT_EQ(ui.Indices()->Count(), 65532u);
    EXPECT_FALSE(ui.Indices()->IsLocked());
    void* data = nullptr;
    ASSERT_TRUE(DspBufferManager()->LockWholeIndexBuffer(ui.Indices()->BufferId(), data));
    const auto* indices = static_cast<const uint16_t*>(data);
    for (uint32_t k : {0u, 1u, 5000u, 10921u}) {
        const uint16_t b = uint16_t(4 * k);
        const uint16_t expected[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3),
                                      uint16_t(b + 2)};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(indices[6 * k + i], expected[i]) << "quad " << k << " index " << i;
        }
    }
    DspBufferManager()->UnlockIndexBuffer(ui.Indices()->BufferId());
}

TEST_F(UIDisplayTest, CapacityRuleLimitsBothQuadStreamsToTheLargerCapacity)
{
    // N = min(max(100, 10923), 10922): glyphs keep their own 100.
    CUIDisplay ui(100, 10923, 0, 0);
    EXPECT_EQ(ui.FontStream().Capacity(), 400u);
    EXPECT_EQ(ui.QuadStream().Capacity(), 4u * 10922u);
    EXPECT_EQ(ui.Indices()->Count(), 6u * 10922u);
    EXPECT_EQ(ui.LineStream().Buffer(0)->BufferId(), -1) << "no line capacity, no buffer";
}

}  // namespace
