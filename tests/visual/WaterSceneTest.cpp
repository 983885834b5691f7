// The water list, the "Water Scene" section, the visible list with its
// weighted heights, and the box and sphere questions, on files from the
// water writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "materials/MtlWater.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"
#include "scene/ScnWaterMeshNode.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "tools/visual/ToolWater.h"
#include "visual/VisViewContext.h"
#include "visual/VisWaterTemplates.h"
#include "visual/WaterScene.h"

namespace {

// Water templates, instance sections and list files are written to memory or a temporary folder
// and read back, so that each expectation can be worked out from the record that went in. The base
// fixture builds three waters, and a test turns a record into a scene through its loader, then
// updates it with frustums or asks it about boxes and spheres. Two derived fixtures add a single
// flat sheet for hit questions, and a view with a render list for drawing. Visibility and average
// heights depend on a prior update, while the box and sphere questions also work on a freshly
// loaded scene.
std::vector<uint8_t> Text(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A top-down view: world x and z to clip x and y (scale s), world y to
// depth, w = 1.
CMatFrustum TopDown(float s)
{
    // Points are row vectors, so the first index is the world axis and the second the clip axis.
    // With s = 1/200 the view spans -200 .. 200 in x and z: z = 100 lands at clip y 0.5. Heights
    // from -500 to 500 stay within depth 0 .. 1.
    CMatMatrix44 m = CMatMatrix44::Zero;
    m.m[0][0] = s;
    m.m[2][1] = s;
    m.m[1][2] = 0.001f;
    m.m[3][2] = 0.5f;
    m.m[3][3] = 1.0f;
    return CMatFrustum(m);
}

// Rotation rows for a node turned upside down about x.
const float kUpsideDown[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};

// Holds what a scene is built from for as long as the scene lives: the constructor takes the
// templates, the mesh grids and the stream by reference. The derived fixtures call this SetUp
// first and this TearDown last.
class WaterSceneTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string, and
        // afterwards it holds the name of the folder made.
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-water-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern + "/";
        grids_ = std::make_unique<CDspMeshGrids>(65536, 8);
        templates_ = std::make_unique<Visual::CWaterTemplates>(folder_, 50.0f);
        // Water 1: flat at its y offset 0 (two waves that cancel, so its
        // box reaches 4 below); water 2: the same at y offset 10; water 3:
        // the default waves.
        Tools::SWaterTemplateText flat;
        // The first two waves have opposite amplitudes and otherwise equal values, so they sum to
        // zero at every point and time, and the last two add nothing. The surface is therefore
        // level and a test can state its height exactly.
        flat.waves = {{1, 10, 0, 1}, {-1, 10, 0, 1}, {0, 10, 0, 1}, {0, 10, 0, 1}};
        TestWriteDiskFile(folder_ + "flat.txt", Text(Tools::WaterTemplateText(flat)));
        flat.yOffset = 10.0f;
        TestWriteDiskFile(folder_ + "high.txt", Text(Tools::WaterTemplateText(flat)));
        TestWriteDiskFile(folder_ + "waves.txt", Text(Tools::WaterTemplateText({})));
        TestWriteDiskFile(folder_ + "list.txt", Text(Tools::WaterListText(
                                                    {{1, "Flat", "flat.txt"}, {2, "High", "high.txt"},
                                                     {3, "Waves", "waves.txt"}})));
        templates_->ReadWaterList("list.txt", nullptr);
    }
    void TearDown() override
    {
        // The scene goes first because it was built on the templates and the grids. The device
        // they may use is closed last, by the base class.
        scene_.reset();
        templates_.reset();
        grids_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        DisplayTest::TearDown();
    }

    // The sheet runs from its translation towards +x and -z: 10 by 10 cells of 10 placed at z =
    // 100 cover z 0 .. 100. The extra value 7 differs from the 5 that the older section versions
    // yield, so a test can tell a stored value from a default.
    static Tools::SWaterInstanceRecord Instance(uint32_t id, uint16_t water, float x, float y, float z, uint8_t cellsX,
                                                uint8_t cellsZ, float cell)
    {
        Tools::SWaterInstanceRecord r;
        r.instanceId = id;
        r.waterId = water;
        r.cellsX = cellsX;
        r.cellsZ = cellsZ;
        r.cellSize = cell;
        r.extra = 7;
        r.node.translation[0] = x;
        r.node.translation[1] = y;
        r.node.translation[2] = z;
        return r;
    }
    // Replaces the bytes, the stream and the scene, so references into an earlier scene end here.
    // The trailing bytes stand for whatever follows the section in a stream; a test compares them
    // with what is left to see that the reader stopped exactly at the section's end.
    Visual::CWaterScene& Load(const Tools::SWaterSceneRecord& record, uint32_t trailing = 0)
    {
        bytes_ = Tools::WaterSceneBytes(record);
        // The padding must be added before the stream is made, since resizing can move the buffer
        // whose address the stream is given.
        bytes_.resize(bytes_.size() + trailing, 0x5A);
        stream_ = std::make_unique<CBaseMemoryStreamIn>(bytes_.data(), uint32_t(bytes_.size()), false, false);
        scene_ = std::make_unique<Visual::CWaterScene>(*templates_, *grids_, *stream_);
        return *scene_;
    }
    // The instance must have been kept by the load: at() throws for an id that was skipped.
    CScnWaterMeshNode& Node(uint32_t id) { return *scene_->Instances().at(id)->node; }
    const CMtlWaterTemplate& Template(uint32_t water) { return templates_->FindWater(water)->Template(); }

    std::string folder_;
    std::unique_ptr<CDspMeshGrids> grids_;
    std::unique_ptr<Visual::CWaterTemplates> templates_;
    std::vector<uint8_t> bytes_;
    std::unique_ptr<CBaseMemoryStreamIn> stream_;
    std::unique_ptr<Visual::CWaterScene> scene_;
};

TEST_F(WaterSceneTest, TheWaterListCutsIdsKeepsTheFirstSkipsMissingFilesAndStopsAtAnUnreadableId)
{
    Visual::CWaterTemplates list(folder_, 50.0f);
    // The first entry checks the cut to 16 bits: 70000 - 65536 = 4464. The last two lines are
    // written by hand because the list writer takes numeric ids and cannot produce the word
    // "nine".
    list.ReadWaterListText(Tools::WaterListText({{70000, "Cut", "flat.txt"},
                                                 {5, "First", "flat.txt"},
                                                 {5, "Second", "high.txt"},
                                                 {6, "Missing", "nowhere.txt"},
                                                 {8, "Eight", "high.txt"}}) +
                           "nine \"Nine\" \"flat.txt\"\n10 \"Ten\" \"flat.txt\"\n");
    EXPECT_NE(list.FindWater(4464), nullptr);
    EXPECT_EQ(list.FindWater(70000), nullptr);
    ASSERT_NE(list.FindWater(5), nullptr);
    EXPECT_EQ(list.Records().at(5).name, "First");
    EXPECT_EQ(list.Records().at(5).path, folder_ + "flat.txt");
    EXPECT_EQ(list.FindWater(6), nullptr);
    EXPECT_NE(list.FindWater(8), nullptr);
    // Water 10 is well formed and its file exists, so it is absent only because reading ended at
    // the line before it.
    EXPECT_EQ(list.FindWater(10), nullptr);
    // The three are 4464, the first 5, and 8.
    EXPECT_EQ(list.Records().size(), 3u);
    EXPECT_EQ(list.FindWater(8)->Value(), 50.0f);
}

// Records the stage of every report.
class CStageProgress : public CBaseProgress {
public:
    // Called on each report, so one stage name can be stored many times; the test looks for the
    // name and does not count it.
    void OnProgress() override { stages.push_back(GetStageName()); }
    std::vector<std::string> stages;
};

TEST_F(WaterSceneTest, TheWaterListIsOneProgressStage)
{
    Visual::CWaterTemplates list(folder_, 50.0f);
    CStageProgress progress;
    list.ReadWaterList("list.txt", &progress);
    EXPECT_EQ(list.Records().size(), 3u);
    ASSERT_FALSE(progress.stages.empty());
    EXPECT_NE(std::find(progress.stages.begin(), progress.stages.end(), "Water Templates"), progress.stages.end());
    // The whole list moves the progress by a twentieth, however many waters it has, which leaves
    // the rest to other loading steps.
    EXPECT_NEAR(progress.GetProgress(), 0.05f, 1e-6f);
}

TEST_F(WaterSceneTest, SectionsOfVersionsOneToThree)
{
    Tools::SWaterSceneRecord record;
    record.instances = {Instance(4, 1, 0, 0, 0, 4, 4, 8.0f)};
    record.texture = tools::d3dx::DdsFile(dsptest::DdsShapeOf(D3DFMT_A8R8G8B8, 4, 4, 1));
    // The same record is written in each version, so the differences below come from the format
    // alone: the extra value is kept from version 3 on, and the scene texture from version 2 on.
    for (uint8_t version : {1, 2, 3}) {
        SCOPED_TRACE(int(version));
        record.version = version;
        Visual::CWaterScene& scene = Load(record, 3);
        EXPECT_TRUE(scene.IsValid());
        // Exactly the three padding bytes are left, so the reader took neither too little nor too
        // much in any version.
        EXPECT_EQ(stream_->Available(), 3u);
        ASSERT_EQ(scene.Instances().size(), 1u);
        const Visual::CWaterInstance& instance = *scene.Instances().at(4);
        EXPECT_EQ(instance.extra, version < 3 ? 5u : 7u);
        EXPECT_EQ(instance.waterId, 1u);
        EXPECT_EQ(instance.node->Data().vectors[1][3], 5.0f);
        if (version == 1) {
            EXPECT_EQ(scene.SceneTexture(), nullptr);
        } else {
            ASSERT_NE(scene.SceneTexture(), nullptr);
            EXPECT_FALSE(scene.SceneTexture()->IsMissing());
            EXPECT_EQ(scene.SceneTexture()->GetWidth(), 4u);
        }
    }
}

TEST_F(WaterSceneTest, AnUnknownWaterIdIsSkippedAndTheRestOfTheSectionRead)
{
    Tools::SWaterSceneRecord record;
    record.version = 2;
    // Water 99 is not in the list. Its record stands between two good ones, so the reader has to
    // consume it in full before dropping it, or instance 3 and the texture would be read from the
    // wrong place.
    record.instances = {Instance(1, 1, 0, 0, 0, 4, 4, 8.0f), Instance(2, 99, 0, 0, 0, 4, 4, 8.0f),
                        Instance(3, 2, 0, 0, 0, 4, 4, 8.0f)};
    record.texture = tools::d3dx::DdsFile(dsptest::DdsShapeOf(D3DFMT_A8R8G8B8, 4, 4, 1));
    Visual::CWaterScene& scene = Load(record, 2);
    EXPECT_TRUE(scene.IsValid());
    EXPECT_EQ(scene.Instances().size(), 2u);
    EXPECT_TRUE(scene.Instances().count(1));
    EXPECT_TRUE(scene.Instances().count(3));
    ASSERT_NE(scene.SceneTexture(), nullptr);
    EXPECT_FALSE(scene.SceneTexture()->IsMissing());
    EXPECT_EQ(stream_->Available(), 2u);
}

TEST_F(WaterSceneTest, AnEmbeddedTextureLargerThanTheBytesLeftRefusesTheSection)
{
    Tools::SWaterSceneRecord record;
    record.version = 2;
    record.instances = {Instance(1, 1, 0, 0, 0, 4, 4, 8.0f)};
    record.texture = {1, 2, 3, 4};
    // The stated size is overridden while four bytes follow. The number is still positive as a
    // signed 32-bit value, so a test for negative sizes alone would let it through.
    record.textureSize = 0x7FFFFFF0u;
    Visual::CWaterScene& scene = Load(record);
    EXPECT_FALSE(scene.IsValid());
    EXPECT_EQ(scene.SceneTexture(), nullptr);
}

TEST_F(WaterSceneTest, ARepeatedInstanceIdReplacesTheEntry)
{
    Tools::SWaterSceneRecord record;
    // The two differ in water and in cell counts, so the water id found afterwards shows which one
    // was kept.
    record.instances = {Instance(1, 1, 0, 0, 0, 4, 4, 8.0f), Instance(1, 2, 0, 0, 0, 6, 6, 8.0f)};
    Visual::CWaterScene& scene = Load(record);
    ASSERT_EQ(scene.Instances().size(), 1u);
    EXPECT_EQ(scene.Instances().at(1)->waterId, 2u);
}

TEST_F(WaterSceneTest, UpdateWithoutFrustumsHiddenNodesAndZeroWeights)
{
    Tools::SWaterSceneRecord record;
    record.instances = {Instance(1, 1, -100, 3, 50, 25, 10, 8.0f), Instance(2, 2, -100, 20, -50, 25, 10, 8.0f)};
    // Turning about x also reverses z, so this sheet runs from z = -50 up to 30 instead of down to
    // -130. It stays inside the view and is counted as visible.
    std::copy(std::begin(kUpsideDown), std::end(kUpsideDown), record.instances[1].node.rotation);
    Visual::CWaterScene& scene = Load(record);
    const std::vector<CMatFrustum> view = {TopDown(1.0f / 200.0f)};
    // The -1 start values show whether the call writes its results: with no frustum and nothing
    // weighed so far, the mean comes back as 0.
    float mean = -1, low = -1, offset = -1;

    scene.Update(0.0f, {}, 1);
    EXPECT_EQ(scene.GetAverageHeights(mean, low, offset), 0u);
    EXPECT_EQ(mean, 0.0f);

    // The upside-down instance weighs nothing: the heights are the other's.
    scene.Update(0.0f, view, 2);
    // The count is of visible instances, not of those with weight, so it is 2 although one of them
    // adds nothing to the heights.
    EXPECT_EQ(scene.GetAverageHeights(mean, low, offset), 2u);
    const CMtlWaterTemplate& flat = Template(1);
    EXPECT_FLOAT_EQ(mean, 3.0f + flat.meanLevel);
    EXPECT_FLOAT_EQ(offset, 3.0f + flat.offsetLevel);
    EXPECT_FLOAT_EQ(low, 3.0f + flat.lowLevel);

    // Nothing weighs: the last heights stay.
    Node(1).flags &= ~kScnNodeDrawn;
    scene.Update(0.0f, view, 3);
    // Clearing the drawn flag takes away the weight but not the visibility. The sum of weights is
    // then zero, and dividing by it would give values that are not finite.
    EXPECT_EQ(scene.GetAverageHeights(mean, low, offset), 2u);
    EXPECT_FLOAT_EQ(mean, 3.0f + flat.meanLevel);
    EXPECT_TRUE(std::isfinite(low));

    // Hidden nodes are not visible; no frustum leaves the list empty and
    // the heights as they were.
    Node(1).flags |= kScnNodeHidden;
    scene.Update(0.0f, view, 4);
    ASSERT_EQ(scene.Visible().size(), 1u);
    EXPECT_EQ(scene.Visible()[0]->instanceId, 2u);
    scene.Update(0.0f, {}, 5);
    EXPECT_EQ(scene.GetAverageHeights(mean, low, offset), 0u);
    EXPECT_FLOAT_EQ(mean, 3.0f + flat.meanLevel);
}

TEST_F(WaterSceneTest, HeightsAreWeightedByTheSquareOfTheCoverage)
{
    // The view is 400 x 400; both are 400 wide, 40 and 160 deep: 10 % and
    // 40 % of the view.
    Tools::SWaterSceneRecord record;
    // The sheets cover z -140 .. -100 and -10 .. 150, so they do not overlap, and neither leaves
    // the view, so no clipping changes the shares.
    record.instances = {Instance(1, 1, -200, 3, -100, 50, 5, 8.0f), Instance(2, 2, -200, -6, 150, 50, 20, 8.0f)};
    Visual::CWaterScene& scene = Load(record);
    scene.Update(0.0f, {TopDown(1.0f / 200.0f)}, 1);
    float mean, low, offset;
    ASSERT_EQ(scene.GetAverageHeights(mean, low, offset), 2u);
    const CMtlWaterTemplate& a = Template(1);
    const CMtlWaterTemplate& b = Template(2);
    // The shares 0.1 and 0.4 squared are 0.01 and 0.16, a ratio of 1 to 16. Weighting by the plain
    // share would give 1 to 4 and fail the checks.
    auto weighted = [](float ya, float yb) { return (1.0f * ya + 16.0f * yb) / 17.0f; };
    EXPECT_NEAR(offset, weighted(3.0f + a.offsetLevel, -6.0f + b.offsetLevel), 1e-4f);
    EXPECT_NEAR(mean, weighted(3.0f + a.meanLevel, -6.0f + b.meanLevel), 1e-4f);
    EXPECT_NEAR(low, weighted(3.0f + a.lowLevel, -6.0f + b.lowLevel), 1e-4f);
}

TEST_F(WaterSceneTest, ACameraInsideAWaterBoxGivesItFullCoverage)
{
    Tools::SWaterSceneRecord record;
    // A wide sheet around the eye (projected as if seen edge on, it would
    // cover under 2 %) and a smaller water ahead that covers about 10 %.
    record.instances = {Instance(1, 2, -1000, -5, 1000, 200, 200, 10.0f),
                        Instance(2, 1, -50, 2, 100, 10, 8, 10.0f)};
    Visual::CWaterScene& scene = Load(record);
    // Perspective from the origin along +z, near 1, far 1000.
    CMatMatrix44 m = CMatMatrix44::Zero;
    // Clip w is the world z. Depth is (z - 1) * 1000 / 999 / z, which gives 0 at z = 1 and 1 at z
    // = 1000. Corners behind the eye get a negative w, so a box around the eye cannot simply be
    // projected corner by corner.
    m.m[0][0] = 1.0f;
    m.m[1][1] = 1.0f;
    m.m[2][2] = 1000.0f / 999.0f;
    m.m[3][2] = -1000.0f / 999.0f;
    m.m[2][3] = 1.0f;
    scene.Update(0.0f, {CMatFrustum(m)}, 1);
    float mean, low, offset;
    ASSERT_EQ(scene.GetAverageHeights(mean, low, offset), 2u);
    EXPECT_TRUE(std::isfinite(mean) && std::isfinite(low) && std::isfinite(offset));
    // The one around the eye covers the view and outweighs the other.
    const float near = -5.0f + Template(2).offsetLevel;
    // Full coverage weighs 1 and the other water about 0.1 squared, 0.01, so the other moves the
    // average by about a hundredth of the height difference. It lies lower, hence the upper bound
    // on the next line.
    EXPECT_NEAR(offset, near, 0.2f);
    EXPECT_LE(offset, near);
}

class WaterHitTest : public WaterSceneTest {
protected:
    void SetUp() override
    {
        WaterSceneTest::SetUp();
        Tools::SWaterSceneRecord record;
        // Flat water at y = 5 over x 0 .. 100, z 0 .. 100.
        record.instances = {Instance(1, 1, 0, 5, 100, 10, 10, 10.0f)};
        Load(record);
    }
    static CMatMatrix43 At(float x, float y, float z) { return CMatMatrix43(CMatMatrix33::Identity, {x, y, z}); }
    // The box is 10 wide and 2 high about its centre, so the centre's height against the surface
    // at 5 directly gives the submerged share.
    const CMatBox box_{CMatVector3(-5, -1, -5), CMatVector3(5, 1, 5)};
};

TEST_F(WaterHitTest, AProbeOutsideByLessThanTheMarginHitsAtTheClampedEdge)
{
    Visual::SWaterHit hit;
    // The centre lies 0.5 outside the edge at x = 0, within the margin of 1. The hit point is the
    // centre moved onto the water, not the nearest corner of the box.
    ASSERT_TRUE(scene_->IntersectOrientedBox(box_, At(-0.5f, 5.0f, 50.0f), hit));
    EXPECT_EQ(hit.point.x, 0.0f);
    EXPECT_EQ(hit.point.y, 5.0f);
    EXPECT_EQ(hit.point.z, 50.0f);
    EXPECT_EQ(hit.waterId, 1u);
    EXPECT_EQ(hit.normal.y, 1.0f);
    // Beyond the margin (1 for a box 10 wide) nothing is hit and the
    // record is cleared.
    EXPECT_FALSE(scene_->IntersectOrientedBox(box_, At(-4.9f, 5.0f, 50.0f), hit));
    // The box at x = -4.9 still reaches over the edge by 0.1, yet it misses, because the margin is
    // measured from its centre. The record still held the earlier hit, so these zeros show that a
    // miss clears it.
    EXPECT_EQ(hit.waterId, 0u);
    EXPECT_EQ(hit.submerged, 0.0f);
    EXPECT_FALSE(scene_->IntersectOrientedBox(box_, At(300.0f, 5.0f, 50.0f), hit));
}

TEST_F(WaterHitTest, HowDeepABoxIsSubmerged)
{
    // The share is (surface - bottom) / height, held to 0 .. 1: at y = 3 the box spans 2 .. 4 and
    // gives 1.5, cut to 1; at y = 5 it spans 4 .. 6 and gives 0.5. A box without height cannot be
    // divided that way, so it counts as wholly under when it is at or below the surface.
    struct SCase {
        const char* what;
        CMatBox box;
        CMatMatrix43 transform;
        float submerged;
    };
    CMatMatrix33 turned;
    // Axis 1 is y and the angle is a quarter of pi. A turn about y leaves the top and bottom where
    // they are, so the share must not change.
    MatMatrix33RotationAboutCoordinateAxis(turned, 1, 0.785398f);
    const CMatBox flat(CMatVector3(-5, 0, -5), CMatVector3(5, 0, 5));
    const SCase cases[] = {
        {"wholly below", box_, At(50, 3, 50), 1.0f},
        {"top at the surface", box_, At(50, 4, 50), 1.0f},
        {"bottom at the surface", box_, At(50, 6, 50), 0.0f},
        {"half under", box_, At(50, 5, 50), 0.5f},
        {"turned 45 degrees", box_, CMatMatrix43(turned, {50, 5, 50}), 0.5f},
        {"flat, under", flat, At(50, 4, 50), 1.0f},
        {"flat, at the surface", flat, At(50, 5, 50), 1.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Visual::SWaterHit hit;
        ASSERT_TRUE(scene_->IntersectOrientedBox(c.box, c.transform, hit));
        EXPECT_NEAR(hit.point.x, 50.0f, 1e-4f);
        EXPECT_NEAR(hit.point.z, 50.0f, 1e-4f);
        EXPECT_EQ(hit.point.y, 5.0f);
        EXPECT_FLOAT_EQ(hit.submerged, c.submerged);
    }
}

TEST_F(WaterSceneTest, AFlatBoxAboveTheWavesIsNotSubmerged)
{
    Tools::SWaterSceneRecord record;
    record.instances = {Instance(1, 3, 0, 5, 100, 10, 10, 10.0f)};
    Visual::CWaterScene& scene = Load(record);
    const CMatBox flat(CMatVector3(-5, 0, -5), CMatVector3(5, 0, 5));
    const float offset = Template(3).GetWaveHeight(0.0f, CMatVector3(50, 0, 50));
    // The test needs a trough here: on a crest, a box at the rest height of 5 would be under water
    // and the next checks would mean nothing.
    ASSERT_LT(offset, 0.0f);
    Visual::SWaterHit hit;
    ASSERT_TRUE(scene.IntersectOrientedBox(flat, CMatMatrix43(CMatMatrix33::Identity, {50, 5, 50}), hit));
    EXPECT_FLOAT_EQ(hit.point.y, 5.0f + offset);
    EXPECT_EQ(hit.submerged, 0.0f);
    // Placed exactly at the wave's height, the same box counts as fully under, so the comparison
    // includes equality.
    ASSERT_TRUE(
        scene.IntersectOrientedBox(flat, CMatMatrix43(CMatMatrix33::Identity, {50, 5.0f + offset, 50}), hit));
    EXPECT_EQ(hit.submerged, 1.0f);
}

TEST_F(WaterHitTest, FindInBoxAndSphere)
{
    EXPECT_NE(scene_->FindInOrientedBox(box_, At(50, 5, 50)), nullptr);
    EXPECT_EQ(scene_->FindInOrientedBox(box_, At(50, 50, 50)), nullptr);
    // The sphere's lowest point is at y = 4, just below the surface at 5, though its centre is
    // above it. The second sphere has the same height but lies 50 away from the edge.
    EXPECT_NE(scene_->FindInSphere(CMatSphere(CMatVector3(50, 8, 50), 4.0f)), nullptr);
    EXPECT_EQ(scene_->FindInSphere(CMatSphere(CMatVector3(50, 8, -50), 4.0f)), nullptr);
}

TEST_F(WaterHitTest, ABoxTurnedAwayFromTheCornerIsNotFoundThoughItsBoundsOverlap)
{
    // Turned 45 degrees about y, its bounds reach 1.07 into the water's
    // corner at (0, 0) while the box itself stops short of it.
    CMatMatrix33 turned;
    MatMatrix33RotationAboutCoordinateAxis(turned, 1, 0.785398f);
    const CMatMatrix43 placed(turned, {-6.0f, 5.0f, -6.0f});
    CMatBox bounds;
    box_.Transform(bounds, placed);
    ASSERT_GT(bounds.maximum.x, 0.0f);
    ASSERT_GT(bounds.maximum.z, 0.0f);
    // Along the diagonal the turned box reaches 5 from its centre, while the corner is 6 * sqrt(2)
    // = 8.49 away. At -3 the distance is 4.24, so the box gets there. A test on axis-aligned
    // bounds alone would accept both.
    EXPECT_EQ(scene_->FindInOrientedBox(box_, placed), nullptr);
    Visual::SWaterHit hit;
    EXPECT_FALSE(scene_->IntersectOrientedBox(box_, placed, hit));
    // Moved in by 3 along the diagonal it reaches the water.
    EXPECT_NE(scene_->FindInOrientedBox(box_, CMatMatrix43(turned, {-3.0f, 5.0f, -3.0f})), nullptr);
}

TEST_F(WaterSceneTest, ANarrowWaterClampsAlongItsDepthWithTheMarginOfTheBoxsLongerSide)
{
    // 10 cells across x (0 .. 100), 6 along z (40 .. 100); the box is 2
    // wide and 16 long, so the margin is 1.6.
    Tools::SWaterSceneRecord record;
    record.instances = {Instance(1, 1, 0, 5, 100, 10, 6, 10.0f)};
    Visual::CWaterScene& scene = Load(record);
    const CMatBox longBox(CMatVector3(-1, -1, -8), CMatVector3(1, 1, 8));
    const auto at = [](float x, float z) { return CMatMatrix43(CMatMatrix33::Identity, {x, 5.0f, z}); };
    Visual::SWaterHit hit;
    // The centre is 1.2 outside the edge at z = 40: within 1.6, but beyond the 0.2 that the
    // shorter side would give.
    ASSERT_TRUE(scene.IntersectOrientedBox(longBox, at(30.0f, 38.8f), hit));
    EXPECT_EQ(hit.point.x, 30.0f);
    EXPECT_EQ(hit.point.y, 5.0f);
    EXPECT_EQ(hit.point.z, 40.0f);
    // Here the centre is 2.0 outside and misses, although the box itself reaches to z = 46.
    EXPECT_FALSE(scene.IntersectOrientedBox(longBox, at(30.0f, 38.0f), hit));
    ASSERT_TRUE(scene.IntersectOrientedBox(longBox, at(30.0f, 70.0f), hit));
    EXPECT_EQ(hit.point.z, 70.0f);
}

// Adds a view and an open render list, both needed by AddRenderItems. The list's time is 2, while
// the tests update the scene at time 0, so the two clocks can be told apart.
class WaterListTest : public WaterSceneTest {
protected:
    void SetUp() override
    {
        WaterSceneTest::SetUp();
        view_ = display_->CreateView(0, 1);
        ASSERT_NE(view_, nullptr);
        view_->SetNearFar(0.5f, 5000.0f);
        // Before the water, looking along +z over it.
        view_->SetPerspective(CMatMatrix43(CMatMatrix33::Identity, {50, 10, -50}), 1.5f);
        view_->UpdateFrustum();
        list_ = std::make_unique<CScnList>(100, nullptr, nullptr, 0);
        list_->Begin(*view_, 2.0f, 0.02f);
        CDspContext environment;
        environment.gameTime = 2.0f;
        list_->SetEnvironment(environment);
    }
    void TearDown() override
    {
        // The list was begun on the view, so it goes before the view is released.
        list_.reset();
        // TearDown also runs when SetUp stopped at its check of the view, and then there is none
        // to release.
        if (view_) {
            view_->Release();
        }
        WaterSceneTest::TearDown();
    }
    CDspView* view_ = nullptr;
    std::unique_ptr<CScnList> list_;
};

TEST_F(WaterListTest, TheHitAfterAddRenderItemsFollowsTheWavesAtTheListsTime)
{
    Tools::SWaterSceneRecord record;
    record.instances = {Instance(1, 3, 0, 5, 100, 10, 10, 10.0f)};
    Visual::CWaterScene& scene = Load(record);
    scene.Update(0.0f, {view_->frustum}, 1);
    ASSERT_EQ(scene.Visible().size(), 1u);
    Visual::SViewContext contexts;
    scene.AddRenderItems(*list_, contexts);
    // The update ran at time 0, so a wave time of 2 can only have come from the list.
    EXPECT_EQ(scene.WaveTime(), 2.0f);
    EXPECT_EQ(list_->ItemCount(), 1u);
    Visual::SWaterHit hit;
    ASSERT_TRUE(scene.IntersectOrientedBox(CMatBox(CMatVector3(-1, -1, -1), CMatVector3(1, 1, 1)),
                                           CMatMatrix43(CMatMatrix33::Identity, {30, 5, 40}), hit));
    const CMtlWaterTemplate& waves = Template(3);
    const float at2 = waves.GetWaveHeight(2.0f, CMatVector3(30, 0, 40));
    const float at0 = waves.GetWaveHeight(0.0f, CMatVector3(30, 0, 40));
    // Without a clear difference between the two times, the last check would pass for a scene that
    // ignored the list's time.
    ASSERT_GT(std::fabs(at2 - at0), 1e-3f);
    EXPECT_FLOAT_EQ(hit.point.y, 5.0f + at2);
}

TEST_F(WaterListTest, AListThatSkipsWaterTakesNoWaterNode)
{
    Tools::SWaterSceneRecord record;
    record.instances = {Instance(1, 1, 0, 5, 100, 10, 10, 10.0f)};
    Visual::CWaterScene& scene = Load(record);
    scene.Update(0.0f, {view_->frustum}, 1);
    // The water is in view, so the empty list below is due to the flag and not to culling.
    ASSERT_EQ(scene.Visible().size(), 1u);
    list_->SetFlags(CScnList::SkipWater, true);
    Visual::SViewContext contexts;
    scene.AddRenderItems(*list_, contexts);
    EXPECT_EQ(list_->ItemCount(), 0u);
}

}  // namespace
