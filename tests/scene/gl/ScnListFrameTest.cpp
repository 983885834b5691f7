// The lit scene's ground and boxes drawn as nodes of a scene list with
// twelve point lights offered and two overlapping translucent quads, on the
// OpenGL back end: the frame equals the reference renderer's and the frame
// drawn directly with the eight lights the ranking must pick. On the
// headless back end the call log of the same frame shows the passes' order
// and fog switching.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspMesh.h"
#include "display/DspView.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "materials/DspStdMaterials.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnList.h"
#include "scene/ScnNode.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/scene/gl/ScnRepeatedMaterial.h"
#include "tools/ToolMeshFileWriter.h"

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;
using scntest::CRepeatedMaterial;

// Hands the list one sub-mesh of a mesh file with its material.
class CMeshNode final : public CScnNode {
public:
    CMeshNode(uint32_t nodeFlags, const CMatVector3& position, CDspMesh& mesh, CDspMaterial& material)
        : CScnNode(CMatMatrix43(CMatMatrix33(), position)), mesh(mesh), material(&material)
    {
        flags = nodeFlags;
        RefreshBounds();
    }
    void UpdateLocalBounds() override { SetLocalBounds(CMatBox(mesh.boundsMin, mesh.boundsMax)); }
    void AddRenderItems(CScnList& list, CDspContext*, SScnRenderItem* item) override
    {
        list.AddMaterialItem(*material, item, mesh, nullptr, nullptr);
    }
    CDspMesh& mesh;
    CDspMaterial* material;
};

struct SLight {
    CMatVector3 position;
    CMatColor color;
    float range;
};

// Offered in this order: the four far ones first, so that the first eight
// offered are not the eight the ranking picks.
const SLight kLights[12] = {
    {{6.0f, 2.0f, 16.0f}, {0.9f, 0.5f, 0.1f}, 8.0f},  {{-6.0f, 2.0f, 14.0f}, {0.2f, 0.9f, 0.3f}, 8.0f},
    {{0.0f, 3.0f, 18.0f}, {0.3f, 0.4f, 1.0f}, 8.0f},  {{4.0f, 1.0f, 12.0f}, {1.0f, 0.2f, 0.2f}, 6.0f},
    {{-1.5f, 2.5f, 2.5f}, {0.9f, 0.4f, 0.2f}, 6.0f},  {{2.0f, 2.0f, 3.0f}, {0.3f, 0.5f, 0.9f}, 5.0f},
    {{-3.0f, 1.0f, 8.0f}, {0.6f, 0.6f, 0.2f}, 6.0f},  {{3.0f, 2.5f, 6.0f}, {0.8f, 0.2f, 0.7f}, 5.0f},
    {{0.5f, 3.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, 5.0f},   {{-2.0f, 1.5f, 5.0f}, {0.2f, 0.8f, 0.8f}, 4.0f},
    {{1.0f, 1.0f, 5.0f}, {0.9f, 0.9f, 0.6f}, 3.0f},   {{-4.0f, 3.0f, 10.0f}, {0.7f, 0.3f, 0.9f}, 6.0f},
};

SDspLight PointLight(const SLight& l)
{
    SDspLight light;
    light.Set(l.color, SDspLight::TypePoint, l.position, l.range, 1.0f, 0);
    return light;
}

// The indices of the eight lights with the lowest scores for a box about
// the origin, lowest first.
std::vector<int> RankedLights()
{
    std::vector<std::pair<float, int>> scores;
    for (int i = 0; i < 12; ++i) {
        const SLight& l = kLights[i];
        const float mean = (l.color.r + l.color.g + l.color.b) * 0.33333334f;
        scores.push_back({l.position.Dot(l.position) * (2.0f - mean), i});
    }
    std::sort(scores.begin(), scores.end());
    std::vector<int> ranked;
    for (int n = 0; n < 8; ++n) {
        ranked.push_back(scores[size_t(n)].second);
    }
    return ranked;
}

// Two quads about their own centres: the nearer one placed at z 1, the
// farther at z 1.6, overlapping on screen in front of the boxes.
std::vector<uint8_t> QuadFileBytes()
{
    tool::SMeshFile file;
    const float halves[2][2] = {{0.45f, 0.35f}, {0.45f, 0.3f}};
    const float colours[2][3] = {{1.0f, 0.3f, 0.1f}, {0.1f, 0.5f, 1.0f}};
    for (int q = 0; q < 2; ++q) {
        tool::SMeshFile::SubMesh sub;
        sub.mesh.vertexCount = 4;
        tool::SMeshStream stream;
        CBaseMemoryStreamOut out;
        const float hx = halves[q][0], hy = halves[q][1];
        const float corners[4][2] = {{-hx, hy}, {hx, hy}, {hx, -hy}, {-hx, -hy}};
        for (const auto& p : corners) {
            out.WriteFloat(p[0]).WriteFloat(p[1]).WriteFloat(0.0f);
        }
        stream.data.assign(out.GetBuffer(), out.GetBuffer() + out.Tell());
        sub.mesh.streams = {stream};
        sub.mesh.indices = {0, 1, 2, 0, 2, 3};
        const float bounds[6] = {-hx, -hy, -0.01f, hx, hy, 0.01f};
        std::copy(std::begin(bounds), std::end(bounds), sub.mesh.bounds);
        sub.material.code = kDspMonoColorMaterialCode;
        sub.material.colors = {{kDspIdDiffuse, colours[q][0], colours[q][1], colours[q][2]}};
        sub.group = uint32_t(q);
        file.subMeshes.push_back(sub);
    }
    return tool::MeshFileChunkBytes(file);
}

const CMatVector3 kQuadPlaces[2] = {{-0.1f, 1.3f, 1.0f}, {0.45f, 1.5f, 1.6f}};
constexpr uint32_t kQuadFlags = kScnNodeDrawn | kScnNodeUnlit | kScnNodeBlendedPass;

class ScnListFrameTest : public gltest::LitSceneFixture {
protected:
    bool LoadQuads()
    {
        quadBytes_ = QuadFileBytes();
        CBaseMemoryStreamIn in(quadBytes_.data(), uint32_t(quadBytes_.size()), false, false);
        quads_ = std::make_unique<CDspMeshFile>(in);
        if (!quads_->IsValid() || quads_->subMeshes.size() != 2) {
            return false;
        }
        for (auto& sub : quads_->subMeshes) {
            auto* mono = dynamic_cast<CDspMonoColorMaterial*>(sub.material);
            if (!mono) {
                return false;
            }
            mono->SetAlpha(0.55f);
        }
        return true;
    }
    void TearDown() override
    {
        quads_.reset();
        LitSceneFixture::TearDown();
    }

    static CDspContext Environment()
    {
        CDspContext context;
        context.SetAmbientColor(CMatColor(0.15f, 0.15f, 0.18f), 0);
        SDspDirectionalLight sun;
        sun.SetDirectionColor(CMatVector3(0.4f, -0.8f, 0.45f), CMatColor(0.35f, 0.33f, 0.3f));
        context.SetDirectionalLight(sun);
        return context;
    }

    bool BeginFrame(CDspView& view)
    {
        view.SetNearFar(0.5f, 40.0f);
        CMatMatrix33 rotation;
        MatMatrix33FromEulerAngles(rotation, CMatVector3(0.0f, 0.0f, 0.0f));
        view.SetPerspective(CMatMatrix43(rotation, CMatVector3(0.2f, 1.5f, -2.5f)), 1.0f);
        if (!frame_.display->BeginFrame() || !view.Begin(1, true, true)) {
            return false;
        }
        view.Clear(3, gltest::CLitScene::kBackground);
        return true;
    }
    CapturedImage EndFrame(CDspView& view)
    {
        CapturedImage image;
        if (d3d::test::GLBackendOf(frame_.Device())) {
            EXPECT_TRUE(frame_.Capture(image));
        }
        view.End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        return image;
    }

    // The frame through a list: the scene's sub-meshes and the quads (in
    // the order asked) as nodes, the lights offered; `wrap` may put a
    // material of its own around each one, `more` add further nodes.
    CapturedImage ListFrame(bool quadsSwapped, const std::function<CDspMaterial&(CDspMaterial&)>& wrap = nullptr,
                            std::vector<std::unique_ptr<CMeshNode>> more = {})
    {
        CDspView& view = *frame_.view;
        EXPECT_TRUE(BeginFrame(view));
        std::vector<std::unique_ptr<CMeshNode>> nodes;
        auto material = [&](CDspMaterial* m) -> CDspMaterial& { return wrap ? wrap(*m) : *m; };
        for (const auto& sub : scene_->Mesh()->subMeshes) {
            nodes.push_back(
                std::make_unique<CMeshNode>(kScnNodeInitialFlags | kScnNodeDrawn, CMatVector3(), *sub.mesh,
                                            material(sub.material)));
        }
        for (int i = 0; i < 2; ++i) {
            const int q = quadsSwapped ? 1 - i : i;
            nodes.push_back(std::make_unique<CMeshNode>(kQuadFlags, kQuadPlaces[q], *quads_->subMeshes[size_t(q)].mesh,
                                                        material(quads_->subMeshes[size_t(q)].material)));
        }
        for (auto& node : more) {
            nodes.push_back(std::move(node));
        }
        CScnList list(10000, nullptr, nullptr, 0);
        list.Begin(view, 0.0f, 0.02f);
        list.maximumViewDistance = 1500.0f;
        list.SetEnvironment(Environment());
        for (const SLight& l : kLights) {
            list.AddPointLight(PointLight(l));
        }
        EXPECT_EQ(list.Lights().size(), 12u) << "every light in view";
        for (auto& node : nodes) {
            EXPECT_TRUE(list.AddNode(*node, nullptr));
        }
        list.Prepare();
        list.RenderPass(view);
        for (uint32_t mode = 2; mode <= 7; ++mode) {
            view.SetRenderMode(mode, true);
            list.RenderPass(view);
        }
        return EndFrame(view);
    }

    // The same draws made directly: the scene lit by the given lights, then
    // the quads farther first, in the mode the list draws them in.
    CapturedImage DirectFrame(const std::vector<int>& lights)
    {
        CDspView& view = *frame_.view;
        EXPECT_TRUE(BeginFrame(view));
        CDspContext context = Environment();
        for (int i : lights) {
            SScnLight spot;
            spot.SDspLight::Assign(PointLight(kLights[i]));
            spot.coneAngle = MatTwoPi;
            spot.edgeWidth = 0.0f;
            context.AddLight(spot);
        }
        for (const auto& sub : scene_->Mesh()->subMeshes) {
            DspRenderMesh(*sub.mesh, view, CMatMatrix43(), context, *sub.material, nullptr);
        }
        for (uint32_t mode = 2; mode <= 7; ++mode) {
            view.SetRenderMode(mode, true);
        }
        CDspContext plain = Environment();
        for (int q : {1, 0}) {
            DspRenderMesh(*quads_->subMeshes[size_t(q)].mesh, view, CMatMatrix43(CMatMatrix33(), kQuadPlaces[q]), plain,
                          *quads_->subMeshes[size_t(q)].material, nullptr);
        }
        return EndFrame(view);
    }

    std::vector<uint8_t> quadBytes_;
    std::unique_ptr<CDspMeshFile> quads_;
};

// A frame display released leaves no material handler behind: the next
// display's materials would find it with the old device's shaders.
TEST_F(ScnListFrameTest, AReleasedDisplayTakesItsMaterialHandlersAlong)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(LoadScene());
    ASSERT_TRUE(LoadQuads());
    ListFrame(false);
    ASSERT_NE(TDspHandlerSlot<CDspMonoColorMaterialHandler>::Peek(), nullptr) << "the quads' handler was made";
    ReleaseDisplay();
    EXPECT_EQ(TDspHandlerSlot<CDspMonoColorMaterialHandler>::Peek(), nullptr);
}

PICTURE_CHECK_F(ScnListFrameTest, TheListsFrameMatchesTheReferenceAndTheDirectFrameWithTheRankedLights)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(LoadScene());
    ASSERT_TRUE(LoadQuads());

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(gltest::CLitScene::kBackground, 1.0f);
    gltest::DrawMirror mirror(reference);
    size_t drawsSeen = 0;
    std::vector<std::unique_ptr<CRepeatedMaterial>> repeated;
    auto repeat = [&] {
        const size_t draws = d3d::test::Draws(frame_.Device()).size();
        if (draws > drawsSeen) {
            drawsSeen = draws;
            mirror.Repeat(frame_.Device());
        }
    };
    auto wrap = [&](CDspMaterial& inner) -> CDspMaterial& {
        repeated.push_back(std::make_unique<CRepeatedMaterial>(inner, repeat));
        return *repeated.back();
    };
    const CapturedImage listed = ListFrame(false, wrap);
    EXPECT_EQ(drawsSeen, 5u) << "three meshes and two quads";
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
    gltest::ExpectLikeReference(listed, reference, "scene_list");

    // The quads added the other way round: drawn farther first all the same.
    const CapturedImage swapped = ListFrame(true);
    EXPECT_TRUE(listed.bytes == swapped.bytes);

    const CapturedImage direct = DirectFrame(RankedLights());
    const auto same = d3d::test::CompareImages(direct, listed, 2, 0.005, ::testing::TempDir(), "scene_list_direct");
    EXPECT_TRUE(same.passed) << same.message << " largest " << same.largestDifference;

    const CapturedImage firstEight = DirectFrame({0, 1, 2, 3, 4, 5, 6, 7});
    ASSERT_NE(RankedLights(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    const auto other =
        d3d::test::CompareImages(firstEight, listed, 2, 0.005, ::testing::TempDir(), "scene_list_first_eight");
    EXPECT_FALSE(other.passed) << "the first eight lights offered light another frame";
}

// The same frame on the headless back end with its call log, with two
// nodes more: one whose material draws without fog, after the shadows, and
// one whose material's layer the view lacks.
class ScnListCallLogTest : public ScnListFrameTest {
protected:
    void SetUp() override
    {
        ScnListFrameTest::SetUp();
        d3d::Config config;
        config.backend = d3d::Backend::Headless;
        config.logCalls = true;
        d3d::SetConfig(config);
    }
};

TEST_F(ScnListCallLogTest, DrawsComeInBucketOrderWithFogSwitchedOffAndOnOnce)
{
    frame_.display = new CDspMainDX9(nullptr, nullptr, false);
    DspEngine().display = frame_.display;
    SDspDeviceSettings settings;
    settings.fullScreen = false;
    settings.width = kWidth;
    settings.height = kHeight;
    ASSERT_TRUE(frame_.display->CreateDevice(settings));
    frame_.view = frame_.display->CreateView(CDspView::Fog, 1);
    ASSERT_NE(frame_.view, nullptr);
    ASSERT_TRUE(LoadScene());
    ASSERT_TRUE(LoadQuads());
    frame_.view->fogRamps[0] = 2.0f;
    frame_.view->fogRamps[1] = 30.0f;
    CDspMaterial& box = *scene_->Mesh()->subMeshes[1].material;
    CRepeatedMaterial noFog(box, nullptr);
    noFog.flagWord |= 0x8;
    CRepeatedMaterial otherLayer(box, nullptr);
    otherLayer.layer = 2;
    std::vector<std::unique_ptr<CMeshNode>> more;
    CDspMesh& quad = *quads_->subMeshes[0].mesh;
    more.push_back(std::make_unique<CMeshNode>(kScnNodeInitialFlags | kScnNodeDrawn | kScnNodeAfterShadows,
                                               CMatVector3(0, 0.2f, 6), quad, noFog));
    more.push_back(std::make_unique<CMeshNode>(kScnNodeInitialFlags | kScnNodeDrawn, CMatVector3(0, 0.2f, 5), quad,
                                               otherLayer));
    d3d::test::ClearLogs(frame_.Device());
    ListFrame(false, nullptr, std::move(more));

    // Draws by their primitive counts, and the fog uploads between them.
    std::vector<std::string> events;
    for (const std::string& line : d3d::test::CallLog(frame_.Device())) {
        if (line.rfind("SetVertexShaderConstantF(8, 2)", 0) == 0) {
            events.push_back("fog");
        } else if (line.rfind("DrawIndexedPrimitive(", 0) == 0) {
            const size_t close = line.find(')');
            const size_t comma = line.rfind(',', close);
            events.push_back("draw" + line.substr(comma + 2, close - comma - 2));
        } else if (line.rfind("SetRenderState(" + std::to_string(D3DRS_ALPHABLENDENABLE) + ", 1)", 0) == 0) {
            events.push_back("blend");
        }
    }
    // Bucket 0 (ground, the two boxes), bucket 1 (the no-fog quad between
    // the two switches), then in mode 7 the farther quad and the nearer.
    const std::vector<std::string> expected = {"draw2", "draw12", "draw12", "fog",   "draw2",
                                               "fog",   "blend",  "draw2",  "draw2"};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
    float c8[4] = {};
    frame_.Device()->GetVertexShaderConstantF(8, c8, 1);
    EXPECT_EQ(c8[1], 30.0f) << "fog on at the end";
}

}  // namespace
