/*
 * Checks how a request for an asset file becomes a loaded or failed cache entry, and how templates
 * and the asset manager drive that. The calls follow one pattern: Request queues a name and
 * returns null, a load pass (LoadPending on one cache, LoadRequested on the manager) tries the
 * queued files, and a later Request returns the asset or null again. Entry state, reference count
 * and recorded progress are read back in between. The later tests run the same path with real
 * files for textures, shadow geometry and effects.
 */
#include "tests/visual/VisTestSupport.h"

#include "animation/AniAnimation.h"
#include "display/DspTexture.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStdMaterials.h"
#include "scene/ScnResource.h"
#include "tests/display/DspTestSupport.h"
#include "tests/effects/EftTestSupport.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/d3dx/ToolImageFiles.h"

using namespace vistest;
using Tools::STemplateBlock;
using Tools::STemplateFile;

namespace {

// Builds the bytes of a clip in memory: one track with a single key at time 0, enough for a load
// to succeed, since the tests look at the entries and not at the motion.
std::vector<uint8_t> Clip()
{
    CToolClipWriter writer;
    const uint32_t track = writer.AddTrack("root", 1);
    writer.AddKey(track, 0.0f, {0, 0, 0, 1}, {0, 0, 0, 0});
    return writer.Build();
}

// A cache that counts its load tries and loads nothing.
class CCountingCache : public Visual::CAssetCache<CAniAnimation> {
public:
    // Load never touches the entry it is given, so the failed state that the tests find comes from
    // the base class acting on the false result.
    CCountingCache() : Visual::CAssetCache<CAniAnimation>("") {}
    int tries = 0;

protected:
    bool Load(SEntry&, const std::string&) override
    {
        ++tries;
        return false;
    }
};

}  // namespace

// Both records name the same file, so the cache must hold one entry with two references, one per
// template, and both templates must hand out the same clip pointer.
TEST_F(TemplateTest, TwoTemplatesShareOneClip)
{
    WriteAsset("walk.caf", Clip());
    ASSERT_TRUE(Read(STemplateFile{1, {STemplateBlock{Visual::kTemplateAnimation,
                                                      {Record(1, "one", {{"walk", 0, {"walk.caf"}}}),
                                                       Record(2, "two", {{"go", 1, {"walk.caf"}}})}}}}));
    templates->OnTemplateUsed(templates->FindAnimationTemplate(1));
    templates->OnTemplateUsed(templates->FindAnimationTemplate(2));
    Frame();
    EXPECT_EQ(templates->GetLoaded().size(), 2u);
    EXPECT_EQ(assets->Animations().GetEntryCount(), 1u);
    const auto* entry = assets->Animations().Find("walk.caf");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->state, Visual::kAssetLoaded);
    EXPECT_EQ(entry->referenceCount, 2);
    std::vector<CAniAnimation*> first, second;
    templates->FindAnimationTemplate(1)->CollectAssets(0, first, 0);
    templates->FindAnimationTemplate(2)->CollectAssets(0, second, 0);
    EXPECT_EQ(first, second);
}

// A failed entry is final: the second Request returns null without queuing the name again, so the
// second LoadPending finds no work and tries stays at 1.
TEST(AssetCache, MissingFileFailsOnceForGood)
{
    CCountingCache cache;
    CRecordingProgress progress;
    progress.BeginStage(1.0f, "Animations");
    EXPECT_EQ(cache.Request("missing.caf"), nullptr);
    EXPECT_EQ(cache.GetPendingCount(), 1);
    cache.LoadPending(progress, 20);
    EXPECT_EQ(cache.Find("missing.caf")->state, Visual::kAssetFailed);
    EXPECT_EQ(cache.Request("missing.caf"), nullptr);
    cache.LoadPending(progress, 20);
    EXPECT_EQ(cache.tries, 1);
    EXPECT_EQ(cache.GetPendingCount(), 0);
    EXPECT_EQ(cache.Request("missing.caf"), nullptr);
}

TEST(AssetCache, MissingFileOnDiskFailsWithoutMessage)
{
    Visual::CAssetCache<CAniAnimation> cache((std::filesystem::temp_directory_path() / "no-such-folder/").string());
    CRecordingProgress progress;
    EXPECT_EQ(cache.Request("gone.caf"), nullptr);
    cache.LoadPending(progress, 20);
    EXPECT_EQ(cache.Find("gone.caf")->state, Visual::kAssetFailed);
    EXPECT_EQ(cache.Find("gone.caf")->asset, nullptr);
}

// With a step of 20, a report comes at the first entry and then once more than 20 entries have
// passed since the last one: 1, 1 + 21 = 22, 22 + 21 = 43. Entries 44 and 45 advance the stage
// without a report of their own.
TEST(AssetCache, FortyFiveEntriesReportAtOneTwentyTwoAndFortyThree)
{
    CCountingCache cache;
    for (int i = 0; i < 45; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "clip%02d.caf", i);
        cache.Request(name);
    }
    CRecordingProgress progress;
    progress.BeginStage(1.0f, "Animations");
    // Drops whatever opening the stage recorded, so the count of three covers LoadPending alone.
    progress.reports.clear();
    cache.LoadPending(progress, 20);
    ASSERT_EQ(progress.reports.size(), 3u);
    EXPECT_NEAR(progress.reports[0].stageProgress * 45.0f, 1.0f, 1e-3f);
    EXPECT_NEAR(progress.reports[1].stageProgress * 45.0f, 22.0f, 1e-3f);
    EXPECT_NEAR(progress.reports[2].stageProgress * 45.0f, 43.0f, 1e-3f);
    EXPECT_NEAR(progress.GetStageProgress(), 1.0f, 1e-5f);
    // A failed load does not stop the walk: all 45 entries are tried although each one fails.
    EXPECT_EQ(cache.tries, 45);

    // Nothing pending: the walk advances nothing.
    const float before = progress.GetProgress();
    progress.reports.clear();
    cache.LoadPending(progress, 20);
    EXPECT_EQ(progress.GetProgress(), before);
    EXPECT_TRUE(progress.reports.empty());
}

TEST_F(TemplateTest, ReleasedToZeroStaysLoaded)
{
    WriteAsset("idle.caf", Clip());
    Visual::CAssetCache<CAniAnimation>& cache = assets->Animations();
    EXPECT_EQ(cache.Request("idle.caf"), nullptr);
    assets->LoadRequested(progress);
    CAniAnimation* clip = cache.Request("idle.caf");
    ASSERT_NE(clip, nullptr);
    // The count is 1 after two requests: the one that returned null while the file was pending
    // took no reference.
    EXPECT_EQ(cache.Find("idle.caf")->referenceCount, 1);
    cache.Release("idle.caf");
    EXPECT_EQ(cache.Find("idle.caf")->referenceCount, 0);
    // The same pointer comes back with no load pass in between, so dropping to zero references
    // neither frees the clip nor queues it again.
    EXPECT_EQ(cache.Request("idle.caf"), clip);
    EXPECT_EQ(cache.Find("idle.caf")->referenceCount, 1);
    // Releasing a name that was never requested must not create an entry for it.
    cache.Release("never.caf");
    EXPECT_EQ(cache.Find("never.caf"), nullptr);
}

// Nothing is requested here, yet the four stages still open in this order and the progress reaches
// its end.
TEST_F(TemplateTest, LoadRequestedStagesInOrder)
{
    assets->LoadRequested(progress);
    std::vector<std::string> opened;
    for (const SReport& report : progress.reports) {
        // Takes the stages at depth 1 and folds consecutive reports of the same stage into one
        // name, so the list shows order and not the number of reports.
        if (report.depth == 1 && (opened.empty() || opened.back() != report.stage))
            opened.push_back(report.stage);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"Animations", "Resources", "Effects", "Physic"}));
    EXPECT_NEAR(progress.GetProgress(), 1.0f, 1e-5f);
    EXPECT_EQ(progress.GetStageCount(), 0u);
}

namespace {

// The resource cache over a device: a textured model's texture is loaded
// while the resource stage runs.
class ResourceTextureTest : public dsptest::ViewDisplayTest {
protected:
    void SetUp() override
    {
        dsptest::ViewDisplayTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-visual-tex-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the slash
        // can be added only afterwards. With the slash in folder, the tests append file names
        // directly.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, so the base TearDown still
        // runs if the folder cannot be removed.
        std::filesystem::remove_all(folder, ignored);
        dsptest::ViewDisplayTest::TearDown();
    }
    std::string folder;
};

}  // namespace

// The two textures have the same shape, so a difference in width can come only from when they are
// loaded. With a reduction of 1, the one loaded in the resource stage drops from 32 to 16 wide;
// the one created afterwards keeps 32.
TEST_F(ResourceTextureTest, DetailReductionHoldsForTheResourceStageOnly)
{
    tools::d3dx::DdsShape shape;
    shape.width = 32;
    shape.height = 16;
    shape.levels = 6;
    TestWriteDiskFile(folder + "crate.dds", tools::d3dx::DdsFile(shape));
    TestWriteDiskFile(folder + "later.dds", tools::d3dx::DdsFile(shape));

    tool::SMeshFile file;
    tool::SMeshFile::SubMesh sub;
    sub.mesh = tool::SimpleMesh(4, 2);
    sub.material.code = kDspTexturedMaterialCode;
    sub.material.textures = {{kDspIdDiffuse, folder + "crate.dds", 0}};
    file.subMeshes.push_back(std::move(sub));
    tool::SMeshDescriptor descriptor;
    descriptor.meshFiles = {{0, file}};
    TestWriteDiskFile(folder + "crate.crf", tool::MeshDescriptorBytes(descriptor));

    Visual::CAssetManager assets(folder);
    assets.SetTextureDetailReduction(1);
    EXPECT_EQ(assets.Resources().Request("crate.crf"), nullptr);
    CRecordingProgress progress;
    assets.LoadRequested(progress);
    CScnResource* resource = assets.Resources().Request("crate.crf");
    ASSERT_NE(resource, nullptr);
    CDspMaterial* material = resource->GetMeshFile()->subMeshes[0].material;
    ASSERT_NE(material, nullptr);
    CDspTexture* texture = material->GetTexture(kDspIdDiffuse);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 16u) << "one mip level less";
    // The skip is shared state of the texture manager. Were it left set after the stage, textures
    // created later by other code would shrink too.
    EXPECT_EQ(DspTextures()->extraMipSkip, 0);
    const CDspStdTexture later(folder + "later.dds", 0, 0);
    EXPECT_EQ(later.GetWidth(), 32u);
}

TEST_F(ResourceTextureTest, ShadowTemplatePreparesTheShadowData)
{
    tool::SMeshFile file;
    tool::SMeshFile::SubMesh sub;
    sub.mesh = tool::SimpleMesh(4, 2);
    sub.material.code = kDspMonoColorMaterialCode;
    file.subMeshes.push_back(std::move(sub));
    file.hasShadow = true;
    file.shadow = tool::SimpleMesh(4, 2);
    tool::SMeshDescriptor descriptor;
    descriptor.meshFiles = {{0, file}};
    TestWriteDiskFile(folder + "rock.crf", tool::MeshDescriptorBytes(descriptor));

    PskTestMainPtr physics = PskTestMakeMain();
    Visual::CTemplateManager templates(false);
    Visual::CAssetManager assets(folder);
    STemplateFile vtp{1, {STemplateBlock{Visual::kTemplateShadow, {Record(8, "rock", {{"default", 0, {"rock.crf"}}})}}}};
    const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(vtp);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    CRecordingProgress progress;
    ASSERT_TRUE(templates.ReadTemplateFile(stream, progress));
    Visual::CResourceTemplate* rock = templates.FindResourceTemplate(8);
    templates.OnTemplateUsed(rock);
    // The first UpdateRequests places the request with the cache, LoadRequested reads the file,
    // and the second UpdateRequests lets the template pick up the result. Without that last call
    // the template would not yet count as loaded.
    templates.UpdateRequests(assets);
    assets.LoadRequested(progress);
    templates.UpdateRequests(assets);
    ASSERT_TRUE(rock->IsLoaded());
    std::vector<CScnResource*> models;
    ASSERT_EQ(rock->CollectAssets(0, models, 0), 1u);
    const SScnGeometryMesh* geometry = nullptr;
    const SScnSkinInfo* skin = nullptr;
    ASSERT_TRUE(models[0]->GetShadowGeometry(geometry, skin));
    // Keeps the first call's pointer, because the second call writes into the same variable; equal
    // pointers show that the geometry was not built anew.
    const SScnGeometryMesh* prepared = geometry;
    models[0]->GetShadowGeometry(geometry, skin);
    EXPECT_EQ(geometry, prepared) << "built once";
}

namespace {

// TEST_F names the suite after the fixture class, so an empty subclass gives these tests their own
// suite name while reusing the effect setup.
class EffectCacheTest : public efttest::EffectTest {};

}  // namespace

TEST_F(EffectCacheTest, EffectTemplatesComeFromTheEffectManager)
{
    SToolEffectFile effect;
    effect.entries = {efttest::EmitterEntry("Sparks", efttest::Emitter(8, 1, efttest::kLocalSpace))};
    WriteEffect("sparks.eff", effect);
    Visual::CAssetManager assets(folder + "/");
    CRecordingProgress progress;
    EXPECT_EQ(assets.Effects().Request("sparks.eff"), nullptr);
    // A missing file queued beside a good one must end as failed without keeping the good one from
    // loading.
    EXPECT_EQ(assets.Effects().Request("nowhere.eff"), nullptr);
    assets.LoadRequested(progress);
    CEftEffectTemplate* loaded = assets.Effects().Request("sparks.eff");
    ASSERT_NE(loaded, nullptr);
    // The template carries the name as requested, without the folder.
    EXPECT_EQ(loaded->FileName(), "sparks.eff");
    EXPECT_EQ(assets.Effects().Find("nowhere.eff")->state, Visual::kAssetFailed);
}
