// The fog of war on the headless device: its target, view and circle
// texture, and what its draws make of the fog. Each draw is followed by a
// model of Direct3D's blending at a few texels of the target, fed with the
// states and constants the device held for that draw, so that the numbers
// below are what the device would blend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspTexturesDX9.h"
#include "game/FogOfWar.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tools/d3dx/ToolImageFiles.h"

namespace {

namespace d3d = platform::d3d9;
using Game::Kv::CFogOfWar;
using Game::Kv::SFogCircle;

constexpr float kStep = 1.0f / 60.0f;
constexpr float kCut = 0.0625f;  // (0.25 x alpha 1) squared
// Direct3D's colour-write bit of the alpha channel.
constexpr DWORD kWriteAlpha = 8;

// A texel of the fog target by its column and row.
struct STexel {
    int32_t column, row;
};
constexpr STexel kCentre{512, 512};
constexpr STexel kCorner{10, 10};
constexpr STexel kFarSide{1000, 700};

// The fog the blending model holds at some texels, draw by draw.
class CFogModel {
public:
    explicit CFogModel(std::vector<STexel> texels) : texels_(std::move(texels)), fog_(texels_.size(), 0.0f) {}

    void Clear(float value) { std::fill(fog_.begin(), fog_.end(), value); }
    // The device's log starts afresh with every call.
    void NewCall() { clearsSeen_ = 0; }

    // One quad as the fog programs draw it: clip = c11.xy x corner + c11.zw,
    // the source alpha c0.w, times the circle's alpha (here 1) for the
    // circle program.
    void Draw(IDirect3DDevice9* device)
    {
        const std::vector<d3d::DrawSnapshot> draws = d3d::test::Draws(device);
        ASSERT_FALSE(draws.empty());
        const d3d::DrawSnapshot& draw = draws.back();
        // A colour clear since the last draw sets the fog to its alpha.
        const std::vector<std::string> clears = dsptest::Calls(device, "Clear(");
        for (; clearsSeen_ < clears.size(); ++clearsSeen_) {
            const std::string& line = clears[clearsSeen_];
            const size_t colour = line.find("0xFF");
            ASSERT_NE(colour, std::string::npos) << line;
            Clear(float(std::stoul(line.substr(colour + 2, 2), nullptr, 16)) / 255.0f);
        }
        states.push_back(draw);
        float c11[4];
        float c0[4];
        device->GetVertexShaderConstantF(11, c11, 1);
        device->GetPixelShaderConstantF(0, c0, 1);
        transforms.push_back({c11[0], c11[1], c11[2], c11[3]});
        if (draw.RenderState(D3DRS_COLORWRITEENABLE) & kWriteAlpha) {
            for (size_t i = 0; i < texels_.size(); ++i) {
                const float x = (float(texels_[i].column) + 0.5f) / 512.0f - 1.0f;
                const float y = 1.0f - (float(texels_[i].row) + 0.5f) / 512.0f;
                if (std::fabs(x - c11[2]) <= c11[0] && std::fabs(y - c11[3]) <= c11[1]) {
                    fog_[i] = Blend(draw, c0[3], fog_[i]);
                }
            }
        }
    }

    float At(size_t texel) const { return fog_[texel]; }

    std::vector<d3d::DrawSnapshot> states;
    std::vector<std::vector<float>> transforms;

private:
    static float Factor(DWORD factor, float sourceAlpha)
    {
        switch (factor) {
        case D3DBLEND_ZERO: return 0.0f;
        case D3DBLEND_ONE: return 1.0f;
        case D3DBLEND_SRCALPHA: return sourceAlpha;
        case D3DBLEND_INVSRCALPHA: return 1.0f - sourceAlpha;
        default: ADD_FAILURE() << "blend factor " << factor; return 0.0f;
        }
    }
    static float Blend(const d3d::DrawSnapshot& draw, float source, float destination)
    {
        if (!draw.RenderState(D3DRS_ALPHABLENDENABLE)) {
            return std::clamp(source, 0.0f, 1.0f);
        }
        const float s = source * Factor(draw.RenderState(D3DRS_SRCBLEND), source);
        const float d = destination * Factor(draw.RenderState(D3DRS_DESTBLEND), source);
        float result = 0.0f;
        switch (draw.RenderState(D3DRS_BLENDOP)) {
        case D3DBLENDOP_ADD: result = s + d; break;
        case D3DBLENDOP_SUBTRACT: result = s - d; break;
        case D3DBLENDOP_REVSUBTRACT: result = d - s; break;
        default: ADD_FAILURE() << "blend operation " << draw.RenderState(D3DRS_BLENDOP);
        }
        return std::clamp(result, 0.0f, 1.0f);
    }

    std::vector<STexel> texels_;
    std::vector<float> fog_;
    size_t clearsSeen_ = 0;
};

class FogOfWarTest : public dsptest::ViewDisplayTest {
protected:
    void SetUp() override
    {
        ViewDisplayTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-fog-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // An opaque circle texture: every texel under a quad loses the full cut.
        tools::d3dx::DdsShape shape = dsptest::DdsShapeOf(D3DFMT_A8R8G8B8, 8, 8, 1);
        shape.data.assign(8 * 8 * 4, 0xFF);
        TestWriteDiskFile((folder_ / "fow_circle.dds").string(), tools::d3dx::DdsFile(shape));
        DspEngine().textures->SetSearchPath(folder_.string(), 2);
    }
    void TearDown() override
    {
        ViewDisplayTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // One call inside a device frame, every draw fed to the model.
    void Frame(CFogOfWar& fog, CFogModel& model, const std::vector<SFogCircle>& circles)
    {
        ASSERT_TRUE(display_->BeginFrame());
        d3d::test::ClearLogs(device_);
        model.NewCall();
        d3d::test::SetDrawHook(device_, [&] { model.Draw(device_); });
        fog.Render(circles);
        d3d::test::SetDrawHook(device_, nullptr);
        EXPECT_TRUE(display_->EndFrame());
    }

    DWORD ColourWrites()
    {
        DWORD value = 0;
        device_->GetRenderState(D3DRS_COLORWRITEENABLE, &value);
        return value;
    }

    std::filesystem::path folder_;
};

TEST_F(FogOfWarTest, BuildsAnUnmippedTargetOfFormatZeroWithAViewWithoutFogAndTheCircleTexture)
{
    d3d::test::ClearLogs(device_);
    CFogOfWar fog;
    const CDspRendertargetTexture* target = fog.GetTexture();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->IsUsable());
    SDspTextureInfo info;
    ASSERT_TRUE(DspEngine().textures->GetInfo(target->GetId(), info));
    EXPECT_EQ(info.width, 1024u);
    EXPECT_EQ(info.height, 1024u);
    EXPECT_EQ(info.format, 0u);
    // One level of A8R8G8B8 as a render target in the default pool; no
    // depth surface for its view.
    const std::vector<std::string> created = dsptest::Calls(device_, "CreateTexture(1024, 1024,");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].rfind("CreateTexture(1024, 1024, 1, 0x00000001, 21, 0,", 0), 0u) << created[0];
    EXPECT_TRUE(dsptest::Calls(device_, "CreateDepthStencilSurface(").empty());

    CDspView* view = fog.GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->flags & uint32_t(CDspView::Fog), 0u);
    EXPECT_EQ(view->depthTarget, nullptr);
    for (int ramp = 0; ramp < 2; ++ramp) {
        EXPECT_FLOAT_EQ(view->fogRamps[2 * ramp], -1.0f);
        EXPECT_FLOAT_EQ(view->fogRamps[2 * ramp + 1], 100000.0f);
    }
    ASSERT_TRUE(fog.GetCircleTexture()->IsUsable());
    EXPECT_FALSE(DspEngine().textures->IsFallback(fog.GetCircleTexture()->GetId()));
    EXPECT_TRUE(fog.IsClearPending());
}

TEST_F(FogOfWarTest, ClearsOnceThenEachCallRegrowsEverywhereAndCutsUnderTheCircle)
{
    CFogOfWar fog;
    CFogModel model({kCentre, kCorner, kFarSide});
    // Not cleared yet: nothing is fog.
    model.Clear(0.0f);
    const std::vector<SFogCircle> one = {{1440.0f, 1440.0f, 720.0f}};
    struct SCase {
        std::vector<SFogCircle> circles;
        float centre, outside;
    };
    const SCase cases[] = {
        {one, 1.0f - kCut, 1.0f},
        {one, 1.0f - kCut - (kCut - kStep), 1.0f},
        {one, 1.0f - kCut - 2.0f * (kCut - kStep), 1.0f},
        // An empty list: every texel below 1 grows by a step.
        {{}, 1.0f - kCut - 2.0f * (kCut - kStep) + kStep, 1.0f},
    };
    int32_t call = 0;
    for (const SCase& c : cases) {
        Frame(fog, model, c.circles);
        const std::vector<std::string> clears = dsptest::Calls(device_, "Clear(");
        if (call == 0) {
            ASSERT_EQ(clears.size(), 1u);
            EXPECT_EQ(clears[0].rfind("Clear(0, NULL, 0x00000001, 0xFF000000,", 0), 0u) << clears[0];
        } else {
            EXPECT_TRUE(clears.empty()) << "call " << call;
        }
        EXPECT_NEAR(model.At(0), c.centre, 1e-5f) << "call " << call;
        EXPECT_FLOAT_EQ(model.At(1), c.outside) << "call " << call;
        EXPECT_FLOAT_EQ(model.At(2), c.outside) << "call " << call;
        EXPECT_EQ(ColourWrites(), 0xFu) << "all four channels again";
        EXPECT_FALSE(fog.IsClearPending());
        ++call;
    }
}

TEST_F(FogOfWarTest, RegrowthThenOneQuadPerCircleInTheFogStatesAndConstants)
{
    CFogOfWar fog;
    CFogModel model({kCentre});
    // The second circle's centre and radius map to clip space unevenly in
    // x and y, so swapped axes show.
    const std::vector<SFogCircle> circles = {{1440.0f, 1440.0f, 720.0f}, {720.0f, 2160.0f, 288.0f}};
    Frame(fog, model, circles);
    ASSERT_EQ(model.states.size(), 3u);
    const std::vector<std::vector<float>> transforms = {
        {2.0f, 2.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.0f, 0.0f}, {0.2f, 0.2f, -0.5f, -0.5f}};
    for (size_t i = 0; i < 3; ++i) {
        const d3d::DrawSnapshot& draw = model.states[i];
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(model.transforms[i][k], transforms[i][k], 1e-5f) << "draw " << i << " component " << k;
        }
        EXPECT_EQ(draw.primitiveCount, 2u);
        EXPECT_EQ(draw.RenderState(D3DRS_COLORWRITEENABLE), DWORD(kWriteAlpha));
        EXPECT_EQ(draw.RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
        EXPECT_EQ(draw.RenderState(D3DRS_ZWRITEENABLE), DWORD(FALSE));
        EXPECT_EQ(draw.RenderState(D3DRS_ZFUNC), DWORD(D3DCMP_ALWAYS));
        EXPECT_EQ(draw.RenderState(D3DRS_ALPHATESTENABLE), DWORD(FALSE));
        EXPECT_EQ(draw.RenderState(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
        EXPECT_EQ(draw.RenderState(D3DRS_SEPARATEALPHABLENDENABLE), DWORD(FALSE));
        const bool regrowth = i == 0;
        EXPECT_EQ(draw.RenderState(D3DRS_BLENDOP), DWORD(regrowth ? D3DBLENDOP_ADD : D3DBLENDOP_REVSUBTRACT));
        EXPECT_EQ(draw.RenderState(D3DRS_SRCBLEND), DWORD(regrowth ? D3DBLEND_ONE : D3DBLEND_SRCALPHA));
        EXPECT_EQ(draw.RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
        EXPECT_EQ(draw.renderTarget, model.states[0].renderTarget);
    }
    // The regrowth and the circles draw with different programs; the
    // circles share theirs and sample the circle texture.
    EXPECT_NE(model.states[0].pixelShader, model.states[1].pixelShader);
    EXPECT_EQ(model.states[1].pixelShader, model.states[2].pixelShader);
    EXPECT_EQ(model.states[0].vertexShader, model.states[1].vertexShader);
    EXPECT_GE(model.states[1].samplerCount, 1u);

    // The draws go into the fog texture, not the back buffer.
    auto* textures = static_cast<CDspTexturesDX9*>(DspEngine().textures);
    IDirect3DSurface9* surface = textures->GetSurface(fog.GetTexture()->GetId());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(model.states[0].renderTarget, d3d::test::ObjectId(surface));
    surface->Release();
}

TEST_F(FogOfWarTest, AViewThatCannotBeginDrawsNothingAndRestoresTheColourWrites)
{
    CFogOfWar fog;
    CFogModel model({kCentre});
    d3d::test::SetDrawHook(device_, [&] { model.Draw(device_); });
    // Outside a device frame no view begins.
    fog.Render({{1440.0f, 1440.0f, 720.0f}});
    fog.Render({});
    d3d::test::SetDrawHook(device_, nullptr);
    EXPECT_TRUE(model.states.empty());
    EXPECT_TRUE(d3d::test::Draws(device_).empty());
    EXPECT_TRUE(dsptest::Calls(device_, "Clear(").empty());
    EXPECT_EQ(ColourWrites(), 0xFu);
    // The first call used up the clear.
    EXPECT_FALSE(fog.IsClearPending());
}

}  // namespace
