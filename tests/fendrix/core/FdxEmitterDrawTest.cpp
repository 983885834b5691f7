// Emitter elements drawn as a host draws them: the vertex text the host
// received runs in the shader interpreter over the host's copies of the
// shared buffers and the pool's records, with the constants the element
// describes, and every drawn vertex is compared with the C++ reference of
// the vertex program fed from the element's own state.
#include "fendrix/core/FdxEmitterElement.h"

#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxEmitterTemplate.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "tests/fendrix/core/FdxDrawScene.h"
#include "tests/fendrix/core/FdxElementHarness.h"
#include "tests/fendrix/support/FdxDrawRoutine.h"
#include "tests/fendrix/support/FdxShaderReference.h"
#include "tools/fendrix/ToolEmitterRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct SScene {
    explicit SScene(uint32_t managerFlags = 0) : harness(managerFlags)
    {
        FdxAimCamera(*harness.manager, CMatVector3(-1.0f, 0.5f, 9.0f));
        harness.manager->SetFadeRange(6.0f, 10.0f);
        harness.effect->SetPosition(CMatVector3(2.0f, 1.0f, -1.5f));
        harness.effect->SetRotation(FdxTurn(-0.6f, 0.25f));
    }
    SFdxElementHarness harness;
};

std::unique_ptr<CFdxPtlEmitterTemplate> MakeTemplate(SFdxElementHarness& harness, const SToolEmitterRecord& record)
{
    const std::vector<uint8_t> bytes = ToolMakeEmitterRecord(record);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    return std::make_unique<CFdxPtlEmitterTemplate>(harness.owner, "Sparks", stream, 1.0f);
}

SToolEmitterRecord Record(uint32_t shape, bool world)
{
    SToolEmitterRecord record;
    record.count.maxCount = 24;
    record.look.shape = shape;
    record.look.spinSpeed = 0.8f;
    record.look.varianceHeader = {0.2f, 0.3f, 0.25f, 0.5f};
    record.look.frames = {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.25f}, {0.0f, 0.5f, 0.5f, 0.75f}};
    record.ramp.colorKeys = {{1.0f, 0.5f, 0.25f, 0.0f}, {0.2f, 0.9f, 0.4f, 1.0f}};
    record.ramp.sizeKeys = {{0.3f, 0.0f}, {1.1f, 1.0f}};
    record.ramp.alphaPair = {0.9f, 0.3f, 0.0f, 0.0f};
    record.motion.words[1] = 0.8f;  // birth spread
    record.motion.words[7] = 2.5f;  // speed
    record.motion.words[8] = 0.5f;
    record.motion.words[9] = 0.25f;
    record.motion.words[10] = 0.75f;
    record.motion.words[24] = 0.3f;
    record.motion.words[25] = -1.5f;
    record.motion.words[26] = 0.2f;
    record.motion.flags = world ? 0x8 : 0x2;
    return record;
}

// The reference's inputs: the template's records; the view, camera matrix,
// fade and fog from the manager and the element's transform; time and
// alpha from the frame's arguments; the element's acceleration and its
// random orientation (the one value the element draws itself).
void ElementInputs(const CFdxPtlEmitterElement& element, const CFdxManager& manager, float totalTime, float phase,
                   std::vector<float>& frames, SFdxEmitterInputs& in)
{
    std::memset(&in, 0, sizeof in);
    const CFdxPtlEmitterTemplate& emitter = *element.GetEmitterTemplate();
    const SFdxParticleLook& look = emitter.GetLook();
    frames.assign(4 * (SFdxParticleLook::kMaxFrames + 1), 0.0f);
    std::memcpy(frames.data(), &look.frames[0].x, sizeof(float) * frames.size());
    in.frames = reinterpret_cast<const float(*)[4]>(frames.data());
    for (uint32_t i = 0; i < 16; ++i)
        FdxCopy(in.ramp[i], emitter.GetRamp().table[i]);
    std::memcpy(in.motion, emitter.GetMotion().words, sizeof in.motion);
    FdxCopy(in.accel, element.GetAcceleration());
    const CMatVector4* block = element.GetBlock();
    for (uint32_t i = 0; i < 5; ++i)
        FdxCopy(in.orient[i], block[CFdxPtlEmitterElement::kEntryOrientation + i]);
    const CMatMatrix44 projection = manager.GetViewProjectionT();
    std::memcpy(in.projection, projection.m, sizeof in.projection);
    CMatMatrix43 view = manager.GetCameraTransform();
    if (!element.GetPool())
        manager.GetCameraTransform().Multiply(view, element.GetTransform());
    FdxCopyViewRows(in.rows, view);
    FdxCopy(in.envelope, emitter.GetRamp().fadeEnvelope);
    FdxCopy(in.frameConstant, emitter.GetFrameConstant());
    FdxCopy(in.cameraFade, manager.GetFadeRange());
    const float spin = look.shape == 2 ? look.spinSpeed : look.spinSpeed * totalTime;
    FdxCopy(in.time, CMatVector4(phase, look.frameRate, emitter.GetCount().lifetime, spin));
    const CMatVector4& alpha = emitter.GetRamp().alphaPair;
    FdxCopy(in.alpha, CMatVector4(alpha.x, alpha.y, manager.GetFogRamp().x, manager.GetFogRamp().y));
    FdxCopy(in.variance, look.varianceHeader);
}

void VertexInputs(const CFdxPtlEmitterElement& element, const SFdxDrawnVertex& vertex, SFdxEmitterInputs& in)
{
    if (const CFdxEmitterAtoms* pool = element.GetPool()) {
        const SFdxAtomPosition& p = pool->GetPositions()[vertex.index / 4];
        const float record[4] = {p.x, p.y, p.z, p.phase};
        std::memcpy(in.offset, record, sizeof record);
    } else {
        vertex.CopyInput(in.offset, FdxUsagePosition, 0, 4);
    }
    vertex.CopyInput(in.cv, FdxUsageColor, 0, 4);
    vertex.CopyInput(in.corner, FdxUsageTexCoord, 0, 2);
    vertex.CopyInput(in.random, FdxUsageTexCoord, 1, 4);
    vertex.CopyInput(in.dir, FdxUsageNormal, 0, 3);
}

void ExpectMatchesReference(const CFdxPtlEmitterElement& element, const CFdxManager& manager, float totalTime,
                            float phase, const SFdxDraw& draw)
{
    ASSERT_TRUE(draw.errors.empty()) << draw.errors.front();
    ASSERT_GT(draw.vertices.size(), 0u);
    const uint32_t flags = element.GetEmitterTemplate()->GetFeatureFlags();
    std::vector<float> frames;
    SFdxEmitterInputs in;
    ElementInputs(element, manager, totalTime, phase, frames, in);
    int visible = 0;
    for (const SFdxDrawnVertex& vertex : draw.vertices) {
        SCOPED_TRACE(vertex.index);
        VertexInputs(element, vertex, in);
        SFdxParticleOutputs expected;
        FdxEmitterReference(flags, in, expected);
        for (int c = 0; c < 4; ++c) {
            const auto tolerance = [](float v) { return 1e-4f * std::max(1.0f, std::fabs(v)); };
            EXPECT_NEAR(expected.base.position[c], vertex.position[c], tolerance(expected.base.position[c])) << c;
            EXPECT_NEAR(expected.base.colour[c], vertex.colour[0][c], 1e-4f) << c;
            EXPECT_NEAR(expected.base.uv[c], vertex.texCoord[0][c], 1e-4f) << c;
        }
        visible += expected.base.colour[3] > 0.0f ? 1 : 0;
    }
    EXPECT_GT(visible, 0) << "some particles are seen";
}

struct SShapeCase {
    const char* name;
    uint32_t shape;
    bool world;
};

TEST(FdxEmitterDraw, EveryDrawnVertexIsTheReferenceOfTheElementsState)
{
    const SShapeCase cases[] = {
        {"world-space billboard", 0, true}, {"world-space spark", 2, true}, {"billboard", 0, false},
        {"splint", 1, false},               {"spark", 2, false},           {"plate", 3, false},
    };
    for (const SShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SScene scene;
        auto emitter = MakeTemplate(scene.harness, Record(c.shape, c.world));
        std::unique_ptr<CFdxPtlEmitterElement> element(
            static_cast<CFdxPtlEmitterElement*>(emitter->CreateElement(scene.harness.effect)));
        element->SetEffectTransform(scene.harness.effect->GetTransform());
        element->Start();
        // Three uneven frames.
        for (float t : {0.15f, 0.4f, 0.47f})
            ASSERT_TRUE(element->UpdateElement(t, t / emitter->GetDuration(), 0.0f));
        const float t = 0.47f;
        const SFdxDraw draw = FdxDrawElement(scene.harness.host, *element);
        EXPECT_EQ(2u * 24u, draw.primitiveCount);
        EXPECT_EQ(4u * 24u, draw.vertices.size()) << "four corners of every particle";
        ExpectMatchesReference(*element, *scene.harness.manager, t, t / emitter->GetDuration(), draw);
    }
}

TEST(FdxEmitterDraw, CompactAndFullCornerLayoutsDrawTheSameVertices)
{
    for (bool world : {false, true}) {
        SCOPED_TRACE(world);
        std::vector<SFdxDraw> draws;
        for (uint32_t managerFlags : {0u, uint32_t(FdxFlagCompactVertices)}) {
            SScene scene(managerFlags);
            auto emitter = MakeTemplate(scene.harness, Record(0, world));
            EXPECT_EQ(managerFlags != 0, (emitter->GetFeatureFlags() & FdxVsOptimizedVertex) != 0);
            std::unique_ptr<CFdxPtlEmitterElement> element(
                static_cast<CFdxPtlEmitterElement*>(emitter->CreateElement(scene.harness.effect)));
            element->Start();
            ASSERT_TRUE(element->UpdateElement(0.3f, 0.2f, 0.0f));
            draws.push_back(FdxDrawElement(scene.harness.host, *element));
            ASSERT_TRUE(draws.back().errors.empty()) << draws.back().errors.front();
        }
        ASSERT_EQ(draws[0].vertices.size(), draws[1].vertices.size());
        for (size_t v = 0; v < draws[0].vertices.size(); ++v)
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(draws[0].vertices[v].position[c], draws[1].vertices[v].position[c], 1e-4f) << v;
                EXPECT_NEAR(draws[0].vertices[v].colour[0][c], draws[1].vertices[v].colour[0][c], 1e-4f) << v;
                EXPECT_NEAR(draws[0].vertices[v].texCoord[0][c], draws[1].vertices[v].texCoord[0][c], 1e-4f) << v;
            }
    }
}

}  // namespace
