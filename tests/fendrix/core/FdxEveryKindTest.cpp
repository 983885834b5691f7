// One effect file with an element of all seven kinds
// (emitters in both spaces, an orbiter, clusters, a trail, a lightning) beside a sound and a
// point light, looping for 100 frames: every frame each drawable element
// is drawn as a host draws it and what it hands the host is checked. The
// same file cut at every length loads what it holds and nothing more.
#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxEffectTemplate.h"
#include "fendrix/core/FdxEmitterElement.h"
#include "fendrix/core/FdxManager.h"
#include "platform/d3d9/shader/ShaderValidator.h"
#include "tests/fendrix/support/FdxDrawRoutine.h"
#include "tests/fendrix/support/FdxRecordingHost.h"
#include "tools/fendrix/ToolClusterRecord.h"
#include "tools/fendrix/ToolEmitterRecord.h"
#include "tools/fendrix/ToolLightningRecord.h"
#include "tools/fendrix/ToolOrbiterRecord.h"
#include "tools/fendrix/ToolTrailRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

namespace sh = platform::d3d9::shader;

// Builds one effect file in memory, loads it through a manager on a recording host, and checks
// what the running effect hands that host and what shortened copies of the file load.
// EveryKindFile fills the tool records and wraps them with Entry, and both tests serve the bytes
// through a template responder under a made-up file name. Manager, template and effect sit in
// unique_ptrs whose SRelease calls Release in place of delete. They are declared in that order
// after the host, so they go in reverse: effect, template, manager, then host.
struct SRelease {
    void operator()(CFdxManager* manager) const { manager->Release(); }
    void operator()(FdxEffectTemplate* effectTemplate) const { effectTemplate->Release(); }
    void operator()(FdxEffect* effect) const { effect->Release(); }
};

// The record comes in by value and is moved on, so the temporary byte vectors built in
// EveryKindFile reach the entry without a copy.
SToolEffectEntry Entry(const char* name, uint32_t tag, std::vector<uint8_t> record)
{
    SToolEffectEntry entry;
    entry.name = name;
    entry.tag = tag;
    entry.record = std::move(record);
    return entry;
}

// Returns the bytes of a file with nine entries. Both tests below compare against 9, so an entry
// added or removed here must change those numbers too.
std::vector<uint8_t> EveryKindFile()
{
    SToolEffectFile file;
    file.duration = 1.25f;
    SToolEmitterRecord world;
    world.count.maxCount = 300;
    world.motion.flags = 0x8;
    world.look.shape = 2;
    SToolEmitterRecord local;
    local.look.shape = 3;
    local.layer.lit = 1;
    SToolOrbiterRecord orbiter;
    orbiter.count.maxCount = 2000;
    orbiter.look.animated = 1;
    orbiter.look.frames.assign(4, {0.0f, 0.0f, 0.25f, 1.0f});
    SToolClusterRecord cluster;
    cluster.shape.shape = 1;
    cluster.shape.flags = 0x2;
    SToolClusterRecord crowded;
    crowded.shape.memberCount = 60;
    crowded.layer.lit = 1;
    SToolTrailRecord trail;
    trail.look.pointCount = 80;
    SToolLightningRecord bolt;
    // More points than a bolt can draw: a stored count of 70 is cut to 60 at load, which gives 2 *
    // 60 - 2 = 118 primitives.
    bolt.look.pointCount = 70;
    SToolSoundRecord sound;
    sound.sounds = {SToolSoundEntry{1.0f, 0.5f, "a.wav", 6}};
    file.entries = {Entry("World", kToolEffectTagEmitter, ToolMakeEmitterRecord(world)),
                    Entry("Local", kToolEffectTagEmitter, ToolMakeEmitterRecord(local)),
                    Entry("Orbiter", kToolEffectTagOrbiter, ToolMakeOrbiterRecord(orbiter)),
                    Entry("Cluster", kToolEffectTagEmitterCluster, ToolMakeClusterRecord(cluster)),
                    Entry("Crowded", kToolEffectTagEmitterCluster, ToolMakeClusterRecord(crowded)),
                    Entry("Trail", kToolEffectTagTrail, ToolMakeTrailRecord(trail)),
                    Entry("Lightning", kToolEffectTagLightning, ToolMakeLightningRecord(bolt)),
                    Entry("Sound", kToolEffectTagSound, ToolMakeSoundRecord(sound)),
                    Entry("Light", kToolEffectTagPointLight, ToolMakePointLightRecord(SToolPointLightRecord{}))};
    return ToolMakeEffectFile(file);
}

TEST(FdxEveryKind, AHundredLoopingFramesHandTheHostOnlyWhatItCanDraw)
{
    CFdxRecordingHost host;
    std::unique_ptr<CFdxManager, SRelease> manager(new CFdxManager(host, 0, 1.0f));
    // With an identity rotation the view only adds the translation: the effect's start at (1, 2,
    // -3) becomes (1, 1, 12) in view space, a distance of about 12.1 and inside the range of 5 to
    // 40 set next.
    manager->SetCamera(CMatVector3(0.0f, -1.0f, 15.0f), CMatMatrix33::Identity, CMatMatrix44::Identity);
    manager->SetDistanceRange(5.0f, 40.0f, 1.5f);
    CFdxRecordingTemplateResponder responder;
    responder.files["all.fxb"] = EveryKindFile();
    std::unique_ptr<CFdxEffectTemplate, SRelease> effectTemplate(
        static_cast<CFdxEffectTemplate*>(manager->CreateEffectTemplate("all.fxb", &responder)));
    // An ASSERT, since a file that lost an element at load would make the per-element checks below
    // pass on less than the full set.
    ASSERT_EQ(9u, effectTemplate->GetElementCount());
    CFdxRecordingEffectResponder effectResponder;
    std::unique_ptr<CFdxEffect, SRelease> effect(
        static_cast<CFdxEffect*>(effectTemplate->CreateEffect(&effectResponder)));
    // The effect responder has to hear of each of the nine elements while the effect is being
    // created, before Start.
    ASSERT_EQ(9u, effectResponder.notices.size());
    effect->SetPosition(CMatVector3(1.0f, 2.0f, -3.0f));
    effect->Start(true);
    uint32_t drawn = 0;
    for (int frame = 0; frame < 100; ++frame) {
        // The argument is a step, not a time: 0.033, 0.043 and 0.053 in turn. A hundred frames add
        // up to about 4.29, more than three times the file's duration of 1.25, and the uneven
        // steps keep the frames from falling on the same moments in each pass.
        effect->Update(0.033f + 0.01f * float(frame % 3));
        // Moves the effect between its update and its draw, from x = 1.0 at frame 0 to 5.95 at
        // frame 99.
        effect->SetPosition(CMatVector3(1.0f + 0.05f * float(frame), 2.0f, -3.0f));
        for (const auto& element : effect->GetElements()) {
            // The cast gives null for an element that is not a render element. Such elements have
            // no description to check and are skipped together with the inactive ones.
            auto* render = dynamic_cast<FdxEffectRenderElement*>(element.get());
            if (!render || !element->IsActive())
                continue;
            SCOPED_TRACE(testing::Message() << "frame " << frame << " " << element->GetElementTemplate()->GetName());
            const SFdxRenderDescription& description = render->GetRenderDescription();
            const SFdxRenderParameters& parameters = render->GetTemplate()->GetRenderParameters();
            // Has to stop the test on failure, because the loop further down indexes
            // vertexConstants up to this count.
            ASSERT_LE(description.vertexConstantCount, SFdxRenderDescription::kMaxVertexConstants);
            EXPECT_LE(description.primitiveCount, parameters.maxPrimitiveCount);
            // Instance records are accepted from particle emitters alone. An instance is drawn as
            // two primitives, so the primitive count is twice the instance count, and the pool's
            // capacity bounds the instances.
            if (description.instanceRecords) {
                const auto* emitter = dynamic_cast<const CFdxPtlEmitterElement*>(element.get());
                ASSERT_NE(nullptr, emitter);
                EXPECT_LE(description.instanceCount, emitter->GetPool()->GetCapacity());
                EXPECT_EQ(description.primitiveCount, 2 * description.instanceCount);
            }
            // The draw checks the registers (below 256, each once) and the
            // index buffer.
            const SFdxDraw draw = FdxDrawElement(host, *render);
            EXPECT_TRUE(draw.errors.empty()) << (draw.errors.empty() ? "" : draw.errors.front());
            drawn += draw.vertices.empty() ? 0 : 1;
            // Every register the vertex text reads is bound, and nothing more.
            sh::Program program;
            sh::ShaderError error;
            // The shader handle doubles as the index into the host's shader list. A handle of -1
            // turns into a huge size_t, and at() throws on it instead of reading outside the list.
            const std::vector<uint32_t>& tokens = host.shaders.at(size_t(parameters.vertexShader)).tokens;
            // The parsed program feeds CheckConstantTable below, so a shader that does not
            // validate ends the test here.
            ASSERT_TRUE(sh::ValidateShader(tokens.data(), tokens.size(), &program, &error)) << error.message;
            sh::ConstantTable table;
            for (uint32_t i = 0; i < description.vertexConstantCount; ++i)
                table.ranges.push_back({description.vertexConstants[i].firstRegister,
                                        description.vertexConstants[i].count, false});
            EXPECT_TRUE(sh::CheckConstantTable(program, table, &error)) << error.message;
        }
    }
    // Guards against a run that checks nothing: more than one element per frame on average must
    // have produced vertices.
    EXPECT_GT(drawn, 100u);
    EXPECT_TRUE(host.errors.empty());
}

// Goes through the lengths from 0 to the whole file on one manager. The element count may not fall
// as bytes are added, and it must end at nine.
TEST(FdxEveryKind, TheFileCutAtEveryLengthLoadsWhatItHolds)
{
    CFdxRecordingHost host;
    std::unique_ptr<CFdxManager, SRelease> manager(new CFdxManager(host, 0, 1.0f));
    const std::vector<uint8_t> whole = EveryKindFile();
    uint32_t previous = 0;
    for (size_t length = 0; length <= whole.size(); ++length) {
        CFdxRecordingTemplateResponder responder;
        // The same name carries different bytes on each pass. An answer kept from an earlier,
        // shorter pass would leave the count short of nine at the end.
        responder.files["cut.fxb"] = std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        std::unique_ptr<CFdxEffectTemplate, SRelease> effectTemplate(
            static_cast<CFdxEffectTemplate*>(manager->CreateEffectTemplate("cut.fxb", &responder)));
        // Even an empty file must yield a template, one with no elements.
        ASSERT_NE(nullptr, effectTemplate);
        const uint32_t count = effectTemplate->GetElementCount();
        EXPECT_GE(count, previous) << length;
        previous = count;
        EXPECT_EQ(count, responder.notices.size());
        // Created without a responder, then started and updated once, so a partly loaded template
        // also has to run. The effect is declared after the template and is therefore released
        // before it.
        std::unique_ptr<CFdxEffect, SRelease> effect(static_cast<CFdxEffect*>(effectTemplate->CreateEffect(nullptr)));
        effect->Start(true);
        effect->Update(0.1f);
    }
    EXPECT_EQ(9u, previous);
    // The manager is still alive here, so the textures must have gone with the templates and
    // effects, not with the manager's own cleanup.
    EXPECT_EQ(0u, host.LiveTextures());
    EXPECT_TRUE(host.errors.empty());
}

}  // namespace
