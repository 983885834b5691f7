// Drawable elements and their templates: the render state a template starts
// with, the pixel shader and stages chosen by blend mode and flags, the
// pixel shaders shared by every render template of a manager, and on the
// element the parameter record, the distance fade and the random basis.
#include "fendrix/core/FdxRenderElement.h"

#include "fendrix/core/FdxEmitterTemplate.h"
#include "fendrix/core/FdxRenderElementTemplate.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "fendrix/shaders/FdxSharedShader.h"
#include "tests/fendrix/core/FdxElementHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace {

using ECall = CFdxRecordingHost::ECall;

// A render template that only holds its render state.
class CTestRenderTemplate : public CFdxRenderElementTemplate {
public:
    // The blend mode goes straight into the render parameters, as SelectPixelShader() picks the
    // shader family from it. No shader is chosen here; each test does that itself.
    CTestRenderTemplate(CFdxEffectTemplate* owner, uint32_t blendMode)
        : CFdxRenderElementTemplate(FdxKindTrail, owner, "Test")
    {
        RenderParameters().blendMode = blendMode;
    }
    // The tests construct CTestRenderElement directly, so nothing may rely on this returning an
    // element.
    CFdxEffectElement* CreateElement(CFdxEffect*) override { return nullptr; }
    // Carries over the blend mode only. A chosen shader, its stages and its parameter register are
    // not copied.
    CFdxEffectElementTemplate* Clone(CFdxEffectTemplate* owner) const override
    {
        return new CTestRenderTemplate(owner, GetRenderParameters().blendMode);
    }
    void Rebuild(bool) override {}
    // Leaves a mark that the element test looks for: one constant at register 7. Its data pointer
    // is null, so the description is for inspection and not for drawing.
    void FillRenderDescription(SFdxRenderDescription& description) override
    {
        description.vertexConstantCount = 1;
        description.vertexConstants[0] = SFdxShaderConstant{7, 1, nullptr};
    }
};

// The render element with nothing of its own.
class CTestRenderElement : public CFdxEffectRenderElement {
public:
    using CFdxEffectRenderElement::CFdxEffectRenderElement;
    // Empty because these tests never look at the element's box.
    void UpdateLocalBounds() override {}
};

// Gathers the distinct handles seen in one kind of host call, leaving out -1. A set hides repeats,
// so a test that cares about a handle being released twice must also count the calls.
std::set<int32_t> Handles(const CFdxRecordingHost& host, ECall call)
{
    std::set<int32_t> handles;
    for (const CFdxRecordingHost::SCall& c : host.calls)
        if (c.call == call && c.handle != -1)
            handles.insert(c.handle);
    return handles;
}

TEST(FdxRenderElementTemplate, StartsWithTheInitialRenderState)
{
    SFdxElementHarness harness;
    CTestRenderTemplate fresh(harness.owner, 1);
    const SFdxRenderParameters& p = fresh.GetRenderParameters();
    EXPECT_EQ(1u, p.blendMode);
    // Compares the bits of the float, so that even a difference in the last place shows.
    uint32_t bits = 0;
    std::memcpy(&bits, &p.alphaReference, 4);
    EXPECT_EQ(0x3B808081u, bits);
    EXPECT_EQ(0, p.opaque);
    EXPECT_EQ(-1, p.pixelShader);
    EXPECT_EQ(-1, p.vertexShader);
    EXPECT_EQ(0u, p.textureStageCount);
    // The stage pointer leads to the array inside the same parameters. A plain member-by-member
    // copy would leave it pointing into the source.
    EXPECT_EQ(p.textureStageArray, p.textureStages);
    EXPECT_EQ(0u, fresh.GetElementParameterRegister());
    EXPECT_EQ(0, fresh.GetElementParameterCount());
    // Constructing a template creates no shader on the host; that waits for SelectPixelShader().
    EXPECT_EQ(0u, harness.host.CountCalls(ECall::CreatePixelShader)) << "shaders are made when chosen";
}

TEST(FdxRenderElementTemplate, BlendModesChooseTheirPixelShaderAndParameterCount)
{
    struct SCase {
        uint32_t blendMode;
        int family;  // 0 standard, 1 add, 2 multiply
        uint8_t parameterCount;
    };
    // Modes 2 to 4 use the add shader and 5 the multiply shader, each with one parameter register.
    // The rest take the standard shader with two, and so does a mode outside the known range such
    // as 77.
    const SCase cases[] = {{0, 0, 2}, {1, 0, 2}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}, {5, 2, 1}, {6, 0, 2}, {77, 0, 2}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.blendMode);
        SFdxElementHarness harness;
        CTestRenderTemplate made(harness.owner, c.blendMode);
        made.SelectPixelShader(FdxPsAnimated, false);
        CFdxManager& m = *harness.manager;
        // Looks up all three families, but only the expected one has to exist. Finding a shared
        // shader object creates nothing on the host, which the live count at the end relies on.
        CFdxGeneratedPixelShader* expected[3] = {CFdxSharedShader<CShdPS_PtlStandard>::Find(m),
                                                 CFdxSharedShader<CShdPS_PtlAdd>::Find(m),
                                                 CFdxSharedShader<CShdPS_PtlMultiply>::Find(m)};
        ASSERT_NE(nullptr, expected[c.family]);
        // Asks for the same flags as the template did, so it returns the handle already made. It
        // also has to run before GetCurrentRegisterMap(), which describes the variant asked for
        // last.
        const int32_t handle = expected[c.family]->GetShaderHandle(FdxPsAnimated);
        ASSERT_NE(-1, handle);
        EXPECT_EQ(handle, made.GetRenderParameters().pixelShader);
        EXPECT_EQ((*expected[c.family]->GetCurrentRegisterMap())[FdxPsEntryParams],
                  made.GetElementParameterRegister());
        EXPECT_EQ(c.parameterCount, made.GetElementParameterCount());
        EXPECT_EQ(1u, harness.host.LiveShaders(true)) << "only the chosen shader is made";
    }
}

TEST(FdxRenderElementTemplate, StagesFollowThePixelFlags)
{
    SFdxElementHarness harness;
    CTestRenderTemplate made(harness.owner, 1);
    // Dereferenced without a check: the shared shader objects exist as soon as the first render
    // template of the manager does, before any shader is selected.
    CShdPS_PtlStandard& standard = *CFdxSharedShader<CShdPS_PtlStandard>::Find(*harness.manager);
    struct SCase {
        uint32_t flags;
        bool wrap;
        std::vector<uint32_t> entries;
    };
    // The stage order is main, frame, normal, with unneeded ones left out and no gap. Extended fog
    // adds no stage. One template runs through all the cases, from three stages down to one, so
    // stages left over from an earlier choice would show in the count.
    const SCase cases[] = {
        {FdxPsAnimated | FdxPsNormalMapping, false,
         {FdxPsEntryMainSampler, FdxPsEntryFrameSampler, FdxPsEntryNormalSampler}},
        {FdxPsNormalMapping, true, {FdxPsEntryMainSampler, FdxPsEntryNormalSampler}},
        {FdxPsAnimated | FdxPsExtendedFog, true, {FdxPsEntryMainSampler, FdxPsEntryFrameSampler}},
        {0, false, {FdxPsEntryMainSampler}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.flags);
        made.SelectPixelShader(c.flags, c.wrap);
        // The handle is not needed. The call makes the variant for these flags current, so that
        // the register map below belongs to it.
        standard.GetShaderHandle(c.flags);
        const SFdxShaderRegisterMap& map = *standard.GetCurrentRegisterMap();
        const SFdxRenderParameters& p = made.GetRenderParameters();
        ASSERT_EQ(c.entries.size(), p.textureStageCount);
        std::set<uint32_t> samplers;
        for (uint32_t i = 0; i < p.textureStageCount; ++i) {
            EXPECT_EQ(map[c.entries[i]], p.textureStages[i].samplerRegister) << "stage " << i;
            EXPECT_NE(kFdxRegisterUnused, p.textureStages[i].samplerRegister);
            samplers.insert(p.textureStages[i].samplerRegister);
            EXPECT_EQ(1u, p.textureStages[i].filter);
            // Clamp is the opposite of the wrap argument: wrap true gives 0, wrap false gives 1.
            EXPECT_EQ(c.wrap ? 0u : 1u, p.textureStages[i].clamp);
        }
        // A set drops equal registers, so two stages sharing one sampler would make it smaller
        // than the list.
        EXPECT_EQ(c.entries.size(), samplers.size()) << "each stage has its own sampler";
    }
}

TEST(FdxRenderElementTemplate, StagesTakeTheirTexturesInSamplerOrder)
{
    SFdxElementHarness harness;
    CTestRenderTemplate made(harness.owner, 1);
    // Two different handles, so that a swapped texture and normal map cannot pass.
    constexpr int32_t kTexture = 11;
    constexpr int32_t kNormalMap = 23;
    struct SCase {
        uint32_t flags;
        std::vector<int32_t> textures;
    };
    // The main and the frame sampler both read the same texture, so with animation it appears
    // twice. The normal map takes the last stage, which is stage 2 with animation and stage 1
    // without.
    const SCase cases[] = {
        {FdxPsAnimated | FdxPsNormalMapping, {kTexture, kTexture, kNormalMap}},
        {FdxPsNormalMapping, {kTexture, kNormalMap}},
        {FdxPsAnimated | FdxPsExtendedFog, {kTexture, kTexture}},
        {0, {kTexture}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.flags);
        made.SelectPixelShader(c.flags, false, kTexture, kNormalMap);
        const SFdxRenderParameters& p = made.GetRenderParameters();
        ASSERT_EQ(c.textures.size(), p.textureStageCount);
        for (uint32_t i = 0; i < p.textureStageCount; ++i)
            EXPECT_EQ(c.textures[i], p.textureStages[i].texture) << "stage " << i;
    }
}

TEST(FdxRenderElementTemplate, PixelShadersLiveWhileAnyRenderTemplateDoes)
{
    SFdxElementHarness harness;
    auto first = std::make_unique<CTestRenderTemplate>(harness.owner, 2);
    auto second = std::make_unique<CTestRenderTemplate>(harness.owner, 5);
    EXPECT_EQ(2u, CFdxRenderElementTemplate::GetLiveCount(*harness.manager));
    // Three different variants: two of the add shader, from the first template, and one of the
    // multiply shader, from the second. Choosing the second add variant does not release the first
    // one.
    first->SelectPixelShader(0, false);
    second->SelectPixelShader(FdxPsAnimated, false);
    first->SelectPixelShader(FdxPsNormalMapping, false);
    const std::set<int32_t> created = Handles(harness.host, ECall::CreatePixelShader);
    ASSERT_EQ(3u, created.size());

    // The first template chose two of the three shaders, yet its end releases neither. The shaders
    // belong to the manager's render templates as a group, not to the one that asked for them.
    first.reset();
    EXPECT_EQ(3u, harness.host.LiveShaders(true)) << "the second template still draws with them";
    EXPECT_EQ(0u, harness.host.CountCalls(ECall::ReleasePixelShader));
    EXPECT_EQ(1u, CFdxRenderElementTemplate::GetLiveCount(*harness.manager));

    second.reset();
    EXPECT_EQ(0u, harness.host.LiveShaders(true));
    // Equal sets show that no handle was missed; the count of 3 below shows that none was released
    // twice. With the last template gone, the shared shader object itself is gone too, so Find()
    // gives null.
    EXPECT_EQ(created, Handles(harness.host, ECall::ReleasePixelShader));
    EXPECT_EQ(3u, harness.host.CountCalls(ECall::ReleasePixelShader)) << "each handle once";
    EXPECT_EQ(nullptr, CFdxSharedShader<CShdPS_PtlStandard>::Find(*harness.manager));
    EXPECT_TRUE(harness.host.errors.empty());
}

TEST(FdxRenderElement, StartsWithOneParameterRecordThatFollowsSetParameters)
{
    SFdxElementHarness harness;
    for (uint32_t blendMode : {1u, 2u}) {
        SCOPED_TRACE(blendMode);
        CTestRenderTemplate made(harness.owner, blendMode);
        // Must come before the element is made: the element's pixel constant takes its register
        // and count from what the template has chosen by then.
        made.SelectPixelShader(0, false);
        CTestRenderElement element(harness.effect, &made);
        const SFdxRenderDescription& d = element.GetRenderDescription();
        EXPECT_EQ(1u, d.vertexConstantCount) << "filled through the template";
        EXPECT_EQ(7u, d.vertexConstants[0].firstRegister);
        ASSERT_EQ(1u, d.pixelConstantCount);
        EXPECT_EQ(d.pixelConstantArray, d.pixelConstants);
        EXPECT_EQ(made.GetElementParameterRegister(), d.pixelConstants[0].firstRegister);
        EXPECT_EQ(blendMode == 1 ? 2 : 1, d.pixelConstants[0].count);
        // Taken before SetParameters(), to show later that the values change in place and the
        // pointer handed to the host stays good.
        const float* data = d.pixelConstants[0].data;
        const float initial[8] = {1, 1, 1, 1, 0, 0, 0, 0};
        // Reads all 8 floats for both blend modes. The element holds two vectors even when blend
        // mode 2 passes on only one register.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(initial[i], data[i]) << i;

        // The first vector fills floats 0 to 3, the second 4 to 7.
        element.SetParameters(CMatVector4(0.5f, 0.25f, 2.0f, 3.0f), CMatVector4(-1.0f, 4.0f, 6.0f, 8.0f));
        EXPECT_EQ(data, d.pixelConstants[0].data) << "the host keeps reading the same place";
        const float changed[8] = {0.5f, 0.25f, 2.0f, 3.0f, -1.0f, 4.0f, 6.0f, 8.0f};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(changed[i], data[i]) << i;
        EXPECT_EQ(&made, element.GetTemplate());
    }
}

TEST(FdxRenderElement, FadesWithDistanceAndGoesInactiveBeyondFar)
{
    SFdxElementHarness harness;
    CFdxPtlEmitterTemplate emitter(harness.owner, "Sparks");
    CTestRenderElement element(harness.effect, &emitter);
    struct SCase {
        float distanceScale;
        float distance;
        bool active;
        float fade;
    };
    // near 10, far 30.
    const SCase cases[] = {
        {1.0f, 30.0f, true, 0.0f},      {1.0f, 30.01f, false, 1.0f},   {1.5f, 4.0f, true, 1.5f},
        {1.5f, 10.0f, true, 1.5f},      {1.0f, 20.0f, true, 0.5f},     {2.0f, 25.0f, true, 0.5f},
        {1.0f, 0.0f, true, 1.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " scale " << c.distanceScale);
        harness.manager->SetDistanceRange(10.0f, 30.0f, c.distanceScale);
        // The sort value is the distance the fade works from, so it has to be set before the
        // update.
        element.SetSortValue(c.distance);
        EXPECT_EQ(c.active, element.UpdateElement(1.0f, 0.5f, 0.0f));
        // An inactive element's fade is not checked, so the 1.0 in the row for 30.01 is only a
        // filler.
        if (c.active) {
            EXPECT_NEAR(c.fade, element.GetDistanceFade(), 1e-5f);
        }
    }
}

// The triple product of the three axes, without their w. For perpendicular unit axes it is 1 for a
// rotation and -1 for a mirrored basis.
float Determinant(const SFdxRandomBasis& b)
{
    const CMatVector3 r0 = b.axes[0].GetXYZ();
    return r0.Dot(b.axes[1].GetXYZ().Cross(b.axes[2].GetXYZ()));
}

TEST(FdxRenderElement, RandomBasesAreFixedOnlyWhenTheManagerSaysSo)
{
    for (bool fixed : {true, false}) {
        SCOPED_TRACE(fixed);
        SFdxElementHarness harness(fixed ? FdxFlagFixedOrientation : 0);
        CFdxPtlEmitterTemplate emitter(harness.owner, "Sparks");
        // Both elements share one effect and one template, so any difference between their bases
        // comes from the random draw.
        CTestRenderElement first(harness.effect, &emitter);
        CTestRenderElement second(harness.effect, &emitter);
        SFdxRandomBasis a;
        SFdxRandomBasis b;
        first.MakeRandomBasis(a);
        second.MakeRandomBasis(b);
        for (const SFdxRandomBasis* basis : {&a, &b}) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(0.0f, basis->axes[i].w);
                // Takes each axis against each: 1 with itself means unit length, 0 with another
                // means a right angle.
                for (int j = 0; j < 3; ++j) {
                    const float dot = basis->axes[i].GetXYZ().Dot(basis->axes[j].GetXYZ());
                    EXPECT_NEAR(i == j ? 1.0f : 0.0f, dot, 1e-5f) << i << " " << j;
                }
            }
            // The dot products alone would also accept a mirrored basis, so the determinant has to
            // rule that out.
            EXPECT_NEAR(1.0f, Determinant(*basis), 1e-5f) << "a rotation";
            for (int i = 0; i < 4; ++i) {
                EXPECT_TRUE(basis->sign[i] == 1.0f || basis->sign[i] == -1.0f);
                // Mirror restates the sign as a switch: 0 for +1 and 1 for -1.
                EXPECT_EQ(basis->sign[i] > 0.0f ? 0.0f : 1.0f, basis->mirror[i]);
            }
        }
        if (fixed) {
            // Compares whole structs byte for byte, so every byte of the basis has to be written
            // the same way each time.
            EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
            // Fixed means the identity axes with every sign +1, not merely the same random basis
            // twice. The index from x on reads y and z, so it depends on the three floats lying
            // next to each other.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_EQ(i == j ? 1.0f : 0.0f, (&a.axes[i].x)[j]);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(1.0f, a.sign[i]);
        } else {
            EXPECT_NE(0, std::memcmp(&a, &b, sizeof a));
            // The byte compare would pass if only the signs differed. This asks for the axes
            // themselves to be different.
            EXPECT_GT(std::fabs(a.axes[0].x - b.axes[0].x) + std::fabs(a.axes[1].y - b.axes[1].y), 1e-4f);
        }
    }
}

}  // namespace
