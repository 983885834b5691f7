/*
 * Drives a material wrapper against a device whose calls are logged and checks which render states
 * a Begin and EndRender pair leaves behind. A small fake material sets cull and depth modes of its
 * own and records its calls, so a test can tell the wrapped material's states from those the
 * wrapper lays on top. The drawing tests preset the shared state cache, call Begin, compare the
 * cache and the device with the expected values, then call EndRender to see what is put back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/MtlMaterialModifier.h"
#include "tests/display/DspTestSupport.h"

using dsptest::Calls;

namespace {

// Sets states of its own in Begin, as real materials do, and logs its calls.
class CLogMaterial final : public CDspMaterial {
public:
    CLogMaterial(uint32_t blend, std::vector<std::string>* log) : CDspMaterial(blend), log(log) {}
    uint16_t GetTypeId() const override { return 0x7171; }
    bool NextPass(CDspView&, const CDspContext&, uint32_t) override { return false; }
    void EndRender(uint32_t, bool) override { log->push_back("end"); }
    uint32_t Begin(CDspView&, const CDspContext&, const void*) override
    {
        log->push_back("begin");
        DspEngine().renderStateCache->SetCullMode(1);
        DspEngine().renderStateCache->SetDepthMode(3);
        return 0x5;
    }
    std::vector<std::string>* log;
};

class MtlMaterialModifierTest : public dsptest::ViewDisplayTest {
protected:
    CDspRenderStateCacheDX9& Cache() { return *DspEngine().renderStateCache; }
    float DeviceFloat(D3DRENDERSTATETYPE state)
    {
        // Direct3D 9 hands out float render states as a DWORD with the same bits, so the bytes are
        // copied; a numeric cast would turn the bits of 0.25 into a huge number.
        DWORD bits = 0;
        device_->GetRenderState(state, &bits);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The device calls of one Begin and EndRender of the material.
    std::vector<std::string> Draw(CDspMaterial& material)
    {
        // Both values differ from the 1 and 3 that CLogMaterial sets, so its Begin makes real
        // changes. They are set before the log is cleared and so stay out of the compared calls.
        Cache().SetCullMode(2);
        Cache().SetDepthMode(0);
        dsptest::d3d::test::ClearLogs(device_);
        EXPECT_EQ(material.Begin(*view_, context_, nullptr), 0x5u);
        material.EndRender(0, false);
        return Calls(device_);
    }

    CDspContext context_;
};

}  // namespace

TEST_F(MtlMaterialModifierTest, WithoutFlagsItDrawsExactlyLikeTheWrappedMaterial)
{
    std::vector<std::string> alone, wrappedLog;
    CLogMaterial plain(0, &alone);
    const std::vector<std::string> plainCalls = Draw(plain);
    CLogMaterial inner(0, &wrappedLog);
    SMtlModifierParameters p;
    // These values would show if they were applied without their flags: cull mode 0 against the 1
    // expected below, blend mode 4 against the reported 0.
    p.blendMode = 4;
    p.cullMode = 0;
    p.depthBias = 0.5f;
    CMtlMaterialModifier modifier(&inner, p);
    EXPECT_EQ(Draw(modifier), plainCalls);
    EXPECT_EQ(wrappedLog, alone);
    EXPECT_EQ(Cache().cullMode, 1u);
    EXPECT_EQ(modifier.GetBlendMode(), 0u);
}

TEST_F(MtlMaterialModifierTest, OverridesFollowTheWrappedBeginAndAreRestoredAfterEndRender)
{
    std::vector<std::string> log;
    CLogMaterial inner(0, &log);
    SMtlModifierParameters p;
    // Five overrides at once. The bits 0x4 and 0x40 are left out; the blend mode and depth bias
    // tests below use them.
    p.flags = 0x1 | 0x2 | 0x8 | 0x10 | 0x20;
    p.depthMode = 10;
    p.colorWriteMask = 14;
    p.blendPreset = 1;
    p.alphaTest = 1;
    p.alphaReference = 0.25f;
    p.blendFactor = 0.75f;
    p.cullMode = 0;
    CMtlMaterialModifier modifier(&inner, p);
    // The states to come back to. Each differs from its override above, for example mask 0xF
    // against 14, so a missing restore is noticed.
    Cache().SetColorWriteMask(0xF);
    Cache().SetBlendMode(0, 0, 0.0f);
    Cache().SetBlendFactor(1.0f);
    Cache().SetCullMode(2);
    Cache().SetDepthMode(0);
    modifier.Begin(*view_, context_, nullptr);
    // The wrapped material's own cull and depth modes are overridden.
    EXPECT_EQ(Cache().cullMode, 0u);
    EXPECT_EQ(Cache().depthPreset, 10u);
    EXPECT_EQ(Cache().colourWriteMask, 14u);
    EXPECT_EQ(Cache().blendPreset, 1u);
    EXPECT_EQ(Cache().alphaReference, 0.25f);
    EXPECT_EQ(Cache().blendFactor, 0.75f);
    DWORD cull = 0;
    device_->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_NONE));
    modifier.EndRender(0, false);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
    // Back to what was current before the Begin.
    EXPECT_EQ(Cache().cullMode, 2u);
    EXPECT_EQ(Cache().depthPreset, 0u);
    EXPECT_EQ(Cache().colourWriteMask, 0xFu);
    EXPECT_EQ(Cache().blendPreset, 0u);
    EXPECT_EQ(Cache().blendFactor, 1.0f);
    device_->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
}

TEST_F(MtlMaterialModifierTest, ReportedBlendMode)
{
    struct SCase {
        uint32_t flags;
        uint8_t atLeast;
        uint32_t wrapped;
        uint32_t expected;
    };
    // With 0x4 and atLeast the larger mode wins: wrapped 3 against 2 gives 3, wrapped 0 gives 2.
    // Without atLeast the 2 replaces even a 3, and without the flag the wrapped mode passes
    // through.
    const SCase cases[] = {
        {0x4, 1, 3, 3}, {0x4, 1, 0, 2}, {0x4, 0, 3, 2}, {0x0, 1, 0, 0},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> log;
        CLogMaterial inner(c.wrapped, &log);
        SMtlModifierParameters p;
        p.flags = c.flags;
        p.blendAtLeast = c.atLeast;
        p.blendMode = 2;
        CMtlMaterialModifier modifier(&inner, p);
        EXPECT_EQ(modifier.GetBlendMode(), c.expected) << c.flags << " " << int(c.atLeast) << " " << c.wrapped;
    }
}

TEST_F(MtlMaterialModifierTest, NestedDepthBiasesAddAndUnwind)
{
    std::vector<std::string> log;
    CLogMaterial inner(0, &log);
    SMtlModifierParameters p;
    p.flags = 0x40;
    p.depthBias = 0.001f;
    p.slopeBias = 0.5f;
    CMtlMaterialModifier first(&inner, p);
    CMtlMaterialModifier second(&first, p);
    Cache().depthBias = 0.25f;
    Cache().slopeScaleDepthBias = 1.0f;
    second.Begin(*view_, context_, nullptr);
    // Each modifier adds its bias to what it finds: 0.25 + 2 * 0.001 = 0.252, and for the slope 1
    // + 2 * 0.5 = 2.
    EXPECT_FLOAT_EQ(Cache().depthBias, 0.252f);
    EXPECT_FLOAT_EQ(DeviceFloat(D3DRS_DEPTHBIAS), 0.252f);
    EXPECT_FLOAT_EQ(DeviceFloat(D3DRS_SLOPESCALEDEPTHBIAS), 2.0f);
    second.EndRender(0, false);
    // Compared exactly, unlike the sums above: subtracting the biases again could leave a rounding
    // error, while putting back a saved value does not.
    EXPECT_EQ(Cache().depthBias, 0.25f);
    EXPECT_EQ(DeviceFloat(D3DRS_DEPTHBIAS), 0.25f);
    EXPECT_EQ(DeviceFloat(D3DRS_SLOPESCALEDEPTHBIAS), 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
}
