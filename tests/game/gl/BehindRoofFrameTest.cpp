// The plan-mode look of a hostile character half behind a wall on the
// OpenGL back end: the character drawn with the highlighting's plan-mode
// material, then once more through its side's behind-roof modifier, which
// shows only where the wall hides the character. Compared with the
// reference renderer repeating each draw, and with the same frame without
// the behind-roof pass.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/DspContext.h"
#include "display/DspMesh.h"
#include "game/PlayerHighlighter.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspStaticMesh.h"
#include "materials/MtlGhostly.h"
#include "materials/MtlMaterialFamily.h"
#include "materials/MtlMaterialModifier.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/frame/GLMeshFileFrame.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tools/ToolMeshFileWriter.h"
#include "tools/d3dx/ToolImageFiles.h"

namespace {

namespace d3d = platform::d3d9;
using Game::Kv::CPlayerHighlighter;

constexpr uint32_t kWidth = gltest::CLitScene::kWidth, kHeight = gltest::CLitScene::kHeight;
constexpr int32_t kHostile = 2;
constexpr uint32_t kTextureSize = 32;

// Sub-meshes of the frame's mesh file.
constexpr size_t kStage = 0;
constexpr size_t kWall = 1;
constexpr size_t kCharacter = 2;

// A 32 x 32 texture with something in every channel; alpha a ramp across.
void WriteTexture(const std::filesystem::path& path, uint32_t seed)
{
    tools::d3dx::DdsShape shape;
    shape.width = shape.height = kTextureSize;
    for (uint32_t y = 0; y < kTextureSize; ++y) {
        for (uint32_t x = 0; x < kTextureSize; ++x) {
            const uint8_t texel[4] = {uint8_t(40 + ((x * (3 + seed)) % 32) * 6),
                                      uint8_t(60 + ((y * (5 + seed)) % 32) * 5),
                                      uint8_t(((x / 8 + y / 8 + seed) & 1) ? 220 : 90), uint8_t(64 + x * 6)};
            shape.data.insert(shape.data.end(), texel, texel + 4);
        }
    }
    const tools::d3dx::Bytes dds = tools::d3dx::DdsFile(shape);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
}

tool::SMaterialRecord Diffuse()
{
    tool::SMaterialRecord r;
    r.code = MtlTypeCode('m', 'd');
    r.textures = {{kDspIdDiffuse, "stage", 0}};
    return r;
}

std::vector<uint8_t> FrameMeshFile()
{
    tool::SMeshFile file;
    // The back wall and floor.
    tool::SMeshFile::SubMesh stage;
    std::vector<gltest::LitSceneVertex> vertices;
    const CMatVector3 floor[4] = {{-8, 0, 0.5f}, {-8, 0, 14}, {8, 0, 14}, {8, 0, 0.5f}};
    gltest::LitSceneFace(stage.mesh, vertices, floor, CMatVector3(0, 1, 0));
    const CMatVector3 back[4] = {{-8, 0, 14}, {-8, 9, 14}, {8, 9, 14}, {8, 0, 14}};
    gltest::LitSceneFace(stage.mesh, vertices, back, CMatVector3(0, 0, -1));
    stage.mesh = gltest::LitSceneRecord(vertices, stage.mesh);
    stage.material = Diffuse();
    file.subMeshes.push_back(stage);
    // A wall before the character's left half.
    tool::SMeshFile::SubMesh wall;
    wall.mesh = gltest::LitSceneBox(CMatVector3(-0.9f, 1.3f, 2.2f), CMatVector3(0.9f, 1.3f, 0.1f), 0.0f);
    wall.material = Diffuse();
    file.subMeshes.push_back(wall);
    // The character: a standing box behind it, on the ghostly's vertices.
    tool::SMeshFile::SubMesh character;
    character.mesh =
        gltest::Compressed(gltest::LitSceneBox(CMatVector3(0.0f, 1.0f, 4.0f), CMatVector3(0.45f, 1.0f, 0.3f), 0.3f));
    character.material.code = kMtlGhostlyCode;
    file.subMeshes.push_back(character);
    file.bounds[0] = file.bounds[1] = file.bounds[2] = -20;
    file.bounds[3] = file.bounds[4] = file.bounds[5] = 20;
    return tool::MeshFileChunkBytes(file);
}

class BehindRoofFrameTest : public glstage::MeshFileFrameFixture {
protected:
    void SetUp() override
    {
        MeshFileFrameFixture::SetUp();
        const std::filesystem::path art = scene_->Folder() / "art";
        std::filesystem::create_directories(art);
        WriteTexture(art / "stage.dds", 1);
        uint32_t seed = 20;
        for (const char* prefix : {"hud_mode_enemy_a", "behind_roof_enemy"}) {
            for (const char* layer : {"_layer_a", "_depth", "_velvet", "_layer_b"}) {
                WriteTexture(art / (std::string(prefix) + layer + ".dds"), seed++);
            }
        }
    }
    void TearDown() override
    {
        highlighter_.reset();
        MeshFileFrameFixture::TearDown();
    }

    // The sub-meshes in order, the character with the alerted hostile's
    // plan-mode material and, when asked, its behind-roof pass after it.
    d3d::test::CapturedImage DrawFrame(bool wall, bool character, bool behindRoof,
                                       d3d::test::ReferenceRenderer* reference)
    {
        std::unique_ptr<gltest::DrawMirror> mirror;
        if (reference) {
            mirror = std::make_unique<gltest::DrawMirror>(*reference);
        }
        CDspView& view = *frame_.view;
        CDspContext context;
        context.SetAmbientColor(CMatColor(0.2f, 0.2f, 0.2f), 0);
        context.SetAmbientColor(CMatColor(0.3f, 0.3f, 0.3f), 1);
        context.SetRenderPass(4);
        context.gameTime = 1.3f;
        AimCamera();
        d3d::test::CapturedImage image;
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        // Repeated from the draw itself: the modifier puts its states back
        // once the draw is done.
        if (mirror) {
            d3d::test::SetDrawHook(frame_.Device(), [&] { mirror->Repeat(frame_.Device()); });
        }
        auto draw = [&](size_t index, CDspMaterial& material) {
            if (material.GetBlendMode() != kDspBlendAlpha) {
                MtlSetOpaque();
            }
            DspRenderMesh(*mesh_->subMeshes[index].mesh, view, CMatMatrix43(), context, material, nullptr);
        };
        draw(kStage, *mesh_->subMeshes[kStage].material);
        if (wall) {
            draw(kWall, *mesh_->subMeshes[kWall].material);
        }
        if (character) {
            draw(kCharacter, *highlighter_->GetPlanModeMaterial(kHostile, 1));
        }
        if (behindRoof) {
            draw(kCharacter, *highlighter_->GetBehindRoofModifier(kHostile));
        }
        d3d::test::SetDrawHook(frame_.Device(), nullptr);
        EXPECT_TRUE(frame_.Capture(image));
        view.End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
        return image;
    }

    std::unique_ptr<CPlayerHighlighter> highlighter_;
};

bool Differs(const d3d::test::CapturedImage& a, const d3d::test::CapturedImage& b, size_t pixel)
{
    for (size_t c = 0; c < 3; ++c) {
        if (std::abs(int(a.bytes[pixel * 4 + c]) - int(b.bytes[pixel * 4 + c])) > 2) {
            return true;
        }
    }
    return false;
}

PICTURE_CHECK_F(BehindRoofFrameTest, TheBehindRoofLookShowsOnlyWhereTheWallHidesTheCharacter)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(LoadMeshFile(FrameMeshFile(), 3));
    // Made once the art folder is searched, so that its textures load.
    highlighter_ = std::make_unique<CPlayerHighlighter>(static_cast<const Logic::Kv::CAIArmyController*>(nullptr));

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(gltest::CLitScene::kBackground, 1.0f);
    const d3d::test::CapturedImage full = DrawFrame(true, true, true, &reference);
    gltest::ExpectLikeReference(full, reference, "behind_roof_character");

    const d3d::test::CapturedImage plain = DrawFrame(true, true, false, nullptr);
    const d3d::test::CapturedImage open = DrawFrame(false, true, false, nullptr);
    const d3d::test::CapturedImage empty = DrawFrame(false, false, false, nullptr);
    const d3d::test::CapturedImage wallOnly = DrawFrame(true, false, false, nullptr);
    size_t hidden = 0, shown = 0, stray = 0;
    for (size_t pixel = 0; pixel < size_t(kWidth) * kHeight; ++pixel) {
        // Where the character stands in the open, and where the wall covers.
        const bool character = Differs(open, empty, pixel);
        const bool wall = Differs(wallOnly, empty, pixel);
        const bool changed = Differs(full, plain, pixel);
        if (character && wall) {
            ++hidden;
            shown += changed ? 1 : 0;
        } else if (changed) {
            ++stray;
        }
    }
    ASSERT_GT(hidden, size_t(kWidth) * kHeight / 100) << "the wall hides part of the character";
    EXPECT_GT(shown * 10, hidden * 9) << "the look shows where the character is hidden";
    // Outside the hidden part only edge pixels may part.
    EXPECT_LT(stray, hidden / 20) << "the look shows nowhere else";
    // The character's own look shows where the wall leaves it free.
    size_t free = 0;
    for (size_t pixel = 0; pixel < size_t(kWidth) * kHeight; ++pixel) {
        free += Differs(plain, wallOnly, pixel) ? 1 : 0;
    }
    EXPECT_GT(free, size_t(kWidth) * kHeight / 100) << "half of the character stands free";
}

}  // namespace
