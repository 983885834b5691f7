// Ghostly mannequins on the OpenGL back end: the character set's skinned
// mannequin, its right arm and left leg posed through the bone palette,
// drawn twelve times from "gh" records of a mesh file over the stage: blend
// kinds Add, Blend and Solid, each with and without layer B, the upper row
// at one clock and soft-skinned, the lower at another and rigid. Compared
// with the reference renderer, edges left out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspMesh.h"
#include "materials/DspChunkFile.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "materials/MtlGhostly.h"
#include "materials/MtlMaterialFamily.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/frame/GLMeshFileFrame.h"
#include "tests/platform/d3d9/gl/frame/GLStageReference.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tools/ToolCompressedVertices.h"
#include "tools/game/ToolCharacterSet.h"

namespace {

namespace d3d = platform::d3d9;

using glstage::kHeight;
using glstage::kWidth;
using glstage::Stage;
using glstage::WriteTexture;

// Applied both to the vertices and to the joints in Pose; scaling only one of them would make the
// limbs turn about points outside their joints.
constexpr float kMannequinScale = 0.55f;

// What sets one column apart from another: the blend kind and whether the second layer is used.
struct SGhost {
    int32_t blendKind;
    bool layerB;
};
// One row: the three kinds without and with layer B.
constexpr SGhost kRow[] = {{0, false}, {0, true}, {2, false}, {2, true}, {3, false}, {3, true}};
// Two rows of six ghosts follow the stage in the mesh file, so it holds 13 submeshes.
constexpr size_t kPerRow = std::size(kRow);
// Indexed by row; the test's last check needs the two clocks to give different pictures.
constexpr float kClocks[2] = {0.7f, 2.3f};

// The male mannequin's drawn mesh repacked as compressed vertices (the
// ghostly material's elements), the normal of each box corner pointing away
// from its box's centre as the writer has it, with its skin stream.
tool::SMeshRecord GhostlyMannequin(const std::vector<uint8_t>& descriptor)
{
    // Each early return hands back this record before anything is filled in, and the test catches
    // that by asserting a vertex count above zero.
    tool::SMeshRecord out;
    CDspChunkFile chunks;
    if (!chunks.Open(descriptor.data(), uint32_t(descriptor.size()))) {
        return out;
    }
    const uint32_t entry = DspChooseChunk(DspFindChunk("meshfile", chunks.Directory()), 0, chunks.Directory());
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // Entry 0 means that no chunk was found, so it is turned away before its data is asked for.
    if (entry == 0 || !chunks.GetChunk(entry, data, size)) {
        return out;
    }
    CBaseMemoryStreamIn in(data, size, false, false);
    CDspMeshFile file(in);
    if (!file.IsValid() || file.subMeshes.empty() || !file.subMeshes[0].mesh) {
        return out;
    }
    SDspGeoMesh geometry;
    SDspSkinInfo skin;
    file.subMeshes[0].mesh->ExtractGeometry(geometry);
    file.subMeshes[0].mesh->ExtractSkinInfo(skin);
    const size_t count = geometry.vertices.size();
    // The normals below are worked out in groups of eight corners, one group per box. A count that
    // is not a multiple of eight would make the last group read past the end, and the skin must
    // have one record for each vertex.
    if (count == 0 || count % 8 != 0 || skin.records.size() != count) {
        return out;
    }
    std::vector<tool::SCompressedVertex> vertices(count);
    tool::SMeshStream skinStream;
    skinStream.format = 0xC;
    skinStream.stride = 8;
    for (size_t i = 0; i < count; ++i) {
        // Rounds down to the first corner of the vertex's box: vertex 13 gives 8, so its centre is
        // the mean of vertices 8 to 15.
        const size_t first = i - i % 8;
        float centre[3] = {0, 0, 0};
        for (size_t c = first; c < first + 8; ++c) {
            for (size_t k = 0; k < 3; ++k) {
                centre[k] += geometry.vertices[c][k] / 8.0f;
            }
        }
        tool::SCompressedVertex& v = vertices[i];
        float n[3];
        for (size_t k = 0; k < 3; ++k) {
            // Only the position is scaled. The normal is taken from the unscaled corner and
            // centre, which makes no difference once it is divided by its length.
            v.position[k] = geometry.vertices[i][k] * kMannequinScale;
            n[k] = geometry.vertices[i][k] - centre[k];
        }
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        v.normal = {n[0] / length, n[1] / length, n[2] / length};
        // The two lowest bits of the index choose the signs, so each coordinate is -1 or 1: vertex
        // 5 gets (1, -1) and vertex 6 gets (-1, 1).
        v.uv1 = {float(i % 2) * 2.0f - 1.0f, float((i / 2) % 2) * 2.0f - 1.0f};
        const SDspSkinInfo::Record& r = skin.records[i];
        // D3DCOLOR bytes B, G, R, A read as (R, G, B, A).
        auto byte = [](float f) { return uint8_t(std::lround(f * 255.0f)); };
        // The first and third weights change places in memory so that the shader reads them in
        // their original order. Each is rounded by itself: a weight of 1 is stored as 255, and one
        // of 0.5 as 128.
        skinStream.data.insert(skinStream.data.end(),
                               {byte(r.weights[2]), byte(r.weights[1]), byte(r.weights[0]), byte(r.weights[3])});
        // The bone numbers are swapped in the same way, so each stays paired with its weight. They
        // are stored as they are, not scaled, and have to fit in a byte.
        skinStream.data.insert(skinStream.data.end(), {uint8_t(r.bones[2]), uint8_t(r.bones[1]),
                                                       uint8_t(r.bones[0]), uint8_t(r.bones[3])});
    }
    out.vertexCount = uint32_t(count);
    out.indices.assign(geometry.indices.begin(), geometry.indices.end());
    // Both streams are filled in the order of the original vertices, so the indices copied above
    // fit them unchanged.
    out.streams = {tool::Compressed32ByteStream(vertices), skinStream};
    const float bounds[6] = {-1, -0.2f, -1, 1, 2, 1};
    std::copy_n(bounds, 6, out.bounds);
    return out;
}

// Looks the file up by its path among the character set's files and returns a copy of its bytes,
// or nothing when no path matches.
std::vector<uint8_t> MaleReferenceMesh()
{
    for (const Tools::SToolDataFile& f : Tools::CharacterSetFiles()) {
        if (f.path == "character/m_ref_mesh.crf") {
            return f.bytes;
        }
    }
    return {};
}

// Turns one column's description into a material record; index is the ghost's number over both
// rows, from 0 to 11.
tool::SMaterialRecord GhostlyRecord(const SGhost& g, size_t index)
{
    tool::SMaterialRecord r;
    r.code = kMtlGhostlyCode;
    // The scale flag goes to odd indices. In kRow the odd columns are also those with layer B, and
    // a row has an even length, so the two flags are set together or not at all.
    r.flags = (g.layerB ? CMtlGhostly::kUseLayerB : 0u) | (index % 2 ? CMtlGhostly::kScaleLayerAToScreen : 0u);
    // The second layer's texture is named for each ghost, even those without the flag. The test
    // then checks that only the flagged ones come out with a layer B.
    r.textures = {{kDspIdDiffuse, "ghost_layer_a", 0},
                  {kDspIdSpecular, "ghost_layer_b", 0},
                  {DspCustomId(1), "ghost_depth", 0},
                  {DspCustomId(2), "ghost_velvet", 0}};
    r.colors = {{kDspIdDiffuse, 0.9f, 0.5f, 0.3f}, {kDspIdSpecular, 0.4f, 0.8f, 0.9f}, {DspCustomId(1), 0.3f, 0.6f, 1.0f}};
    r.AddScalar(DspCustomId(1), 0.7f)
        .AddScalar(DspCustomId(2), 0.8f)
        .AddScalar(DspCustomId(3), 0.6f)
        .AddScalar(DspCustomId(5), 3.0f)
        .AddScalar(DspCustomId(6), 1.5f);
    r.enumValues = {uint32_t(g.blendKind)};
    return r;
}

// The stage is submesh 0, and the ghost of a given row and column is submesh 1 + row * 6 + column.
// DrawFrame and the test both count on this order.
std::vector<uint8_t> GhostlyMeshFile(const tool::SMeshRecord& mannequin)
{
    tool::SMeshFile file;
    tool::SMeshFile::SubMesh stage;
    stage.mesh = Stage();
    stage.material.code = MtlTypeCode('m', 'd');
    stage.material.textures = {{kDspIdDiffuse, "stage", 0}};
    file.subMeshes.push_back(stage);
    for (size_t i = 0; i < 2 * kPerRow; ++i) {
        tool::SMeshFile::SubMesh sub;
        sub.mesh = mannequin;
        // Both rows use the same six descriptions; skinning and clock are not in the file but set
        // when drawing.
        sub.material = GhostlyRecord(kRow[i % kPerRow], i);
        sub.group = uint32_t(i + 1);
        file.subMeshes.push_back(sub);
    }
    file.bounds[0] = file.bounds[1] = file.bounds[2] = -20;
    file.bounds[3] = file.bounds[4] = file.bounds[5] = 20;
    return tool::MeshFileChunkBytes(file);
}

// Bone rows: a turn by `angle` about x around the pivot.
void TurnAboutX(std::vector<CMatVector4>& palette, uint32_t bone, float angle, const float (&pivot)[3])
{
    // The last column of each row is the pivot less the turned pivot, which keeps the pivot in
    // place. With a quarter turn about (0, 1, 0), the rows move y by 1 and z by -1, so the point
    // (0, 2, 0) lands on (0, 1, 1).
    const float c = std::cos(angle), s = std::sin(angle);
    const float py = pivot[1], pz = pivot[2];
    // The three rows are replaced, not multiplied in, so a second turn of the same bone would undo
    // the first.
    palette[3 * bone + 0] = CMatVector4(1, 0, 0, 0);
    palette[3 * bone + 1] = CMatVector4(0, c, -s, py - c * py + s * pz);
    palette[3 * bone + 2] = CMatVector4(0, s, c, pz - s * py - c * pz);
}

// Returns three rows per bone, with bone b starting at row 3 * b, the layout TurnAboutX writes to.
std::vector<CMatVector4> Pose()
{
    std::vector<CMatVector4> palette;
    for (uint32_t b = 0; b < Tools::kMannequinBoneCount; ++b) {
        // Each bone starts with rows that leave a vertex where it is, so bones not named below
        // keep the mesh's own pose.
        palette.insert(palette.end(), {CMatVector4(1, 0, 0, 0), CMatVector4(0, 1, 0, 0), CMatVector4(0, 0, 1, 0)});
    }
    // The joints are given at the mannequin's full size and scaled like the vertices: a shoulder
    // height of 1.45 becomes 0.7975.
    const float shoulder[3] = {0.22f * kMannequinScale, 1.45f * kMannequinScale, 0.0f};
    const float knee[3] = {-0.1f * kMannequinScale, 0.5f * kMannequinScale, 0.0f};
    // Nothing is inherited from a parent bone here, so the finger needs the same turn about the
    // shoulder as the upper arm if it is to move with it. The toe follows the calf in the same
    // way.
    for (uint32_t bone : {Tools::kBoneRightUpperArm, Tools::kBoneRightFinger}) {
        TurnAboutX(palette, bone, -0.9f, shoulder);
    }
    for (uint32_t bone : {Tools::kBoneLeftCalf, Tools::kBoneLeftToe}) {
        TurnAboutX(palette, bone, 0.5f, knee);
    }
    return palette;
}

// Draws one row of ghosts per frame over the stage, with a reference renderer following each draw.
class GLGhostlyFrameTest : public glstage::MeshFileFrameFixture {
protected:
    void SetUp() override
    {
        // The scene folder comes from the base class, and the files written below must exist under
        // these names before the mesh file is loaded.
        MeshFileFrameFixture::SetUp();
        const std::filesystem::path art = scene_->Folder() / "art";
        WriteTexture(art / "stage.dds", 1, 255);
        WriteTexture(art / "ghost_layer_a.dds", 11, 0);
        WriteTexture(art / "ghost_layer_b.dds", 12, 160);
        WriteTexture(art / "ghost_depth.dds", 13, 0);
        WriteTexture(art / "ghost_velvet.dds", 14, 0);
    }

    // The stage and one row's six mannequins: row 0 soft-skinned at the
    // first clock, row 1 rigid at the second.
    d3d::test::CapturedImage DrawFrame(d3d::test::ReferenceRenderer& reference, size_t row)
    {
        gltest::DrawMirror mirror(reference);
        CDspView& view = *frame_.view;
        CDspContext context;
        context.SetAmbientColor(CMatColor(0.2f, 0.2f, 0.2f), 0);
        context.SetAmbientColor(CMatColor(0.3f, 0.3f, 0.3f), 1);
        context.SetRenderPass(4);
        std::vector<uint16_t> slots;
        for (uint16_t b = 0; b < Tools::kMannequinBoneCount; ++b) {
            // Slot b stands for bone b, so the bone numbers in the vertices pick the palette rows
            // directly.
            slots.push_back(b);
        }
        const std::vector<CMatVector4> pose = Pose();
        // The skin only points at the slots and the pose, so both are locals that last until the
        // end of the draws. The last field is true for row 1, the rigid one.
        const SDspSkin skin = {slots.data(), uint32_t(slots.size()), pose.data(), row == 1};

        AimCamera();
        d3d::test::CapturedImage image;
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        // The stage comes first, as the ghosts are blended over it. For row 1 the list is 0 and
        // then 7 to 12.
        std::vector<size_t> drawn = {0};
        for (size_t column = 0; column < kPerRow; ++column) {
            drawn.push_back(1 + row * kPerRow + column);
        }
        for (size_t i : drawn) {
            const CDspMeshFile::SSubMesh& sub = mesh_->subMeshes[i];
            CMatMatrix43 world;
            if (i == 0) {
                // The stage has no skin stream, so it is drawn without a skin.
                context.skin = nullptr;
                context.gameTime = 0.0f;
            } else {
                // Undoes the numbering of the file: submesh 9 is column 2 of the second row.
                const size_t column = (i - 1) % kPerRow;
                context.skin = &skin;
                context.gameTime = kClocks[row];
                // Turned alternately left and right so that rims face the eye.
                CMatMatrix33 turn;
                MatMatrix33FromEulerAngles(turn, CMatVector3(0.0f, column % 2 ? 0.6f : -0.5f, 0.0f));
                // The columns stand one unit apart, from x -2.5 to 2.5.
                world = CMatMatrix43(turn, CMatVector3(-2.5f + 1.0f * float(column), 0.8f, 2.0f));
            }
            // Solid ghosts keep the blending they find: the opaque pass
            // they sort into has set it.
            if (sub.material->GetBlendMode() == kDspBlendOpaque) {
                // Without this an opaque ghost would be drawn with whatever blending the column
                // before it had left behind.
                MtlSetOpaque();
            }
            DspRenderMesh(*sub.mesh, view, world, context, *sub.material, nullptr);
            // Follows each draw at once, while the device still holds that draw's state.
            mirror.Repeat(frame_.Device());
        }
        EXPECT_TRUE(frame_.Capture(image));
        view.End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        return image;
    }
};

PICTURE_CHECK_F(GLGhostlyFrameTest, GhostlyMannequinsMatchTheReferenceRenderer)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    const tool::SMeshRecord mannequin = GhostlyMannequin(MaleReferenceMesh());
    // Stops here if the mannequin could not be read, before a mesh file is built from an empty
    // record.
    ASSERT_GT(mannequin.vertexCount, 0u);
    ASSERT_TRUE(LoadMeshFile(GhostlyMeshFile(mannequin), 1 + 2 * kPerRow));
    // Starts at 1 because submesh 0 is the stage, which has another type of material.
    for (size_t i = 1; i < mesh_->subMeshes.size(); ++i) {
        const auto* ghost = dynamic_cast<const CMtlGhostly*>(mesh_->subMeshes[i].material);
        ASSERT_NE(ghost, nullptr);
        EXPECT_EQ(ghost->layerB != nullptr, kRow[(i - 1) % kPerRow].layerB);
    }
    d3d::test::CapturedImage images[2];
    for (size_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        // Each row has a reference of its own, since DrawFrame clears the view and starts a new
        // picture each time.
        d3d::test::ReferenceRenderer reference(kWidth, kHeight);
        reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
        reference.Clear(gltest::CLitScene::kBackground, 1.0f);
        images[row] = DrawFrame(reference, row);
        EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
        gltest::ExpectLikeReference(images[row], reference, "ghostly_mannequins_" + std::to_string(row));
    }
    // The clock scrolls the layers: the two rows' ghosts differ.
    size_t differing = 0;
    // Steps through the pixels four bytes at a time and compares the first three, leaving the
    // fourth out. Each differing pixel adds one.
    for (size_t i = 0; i < images[0].bytes.size(); i += 4) {
        differing += std::memcmp(&images[0].bytes[i], &images[1].bytes[i], 3) != 0;
    }
    // More than a twentieth of the picture has to differ, so a few stray pixels are not enough to
    // pass.
    EXPECT_GT(differing, size_t(kWidth) * kHeight / 20);
}

}  // namespace
