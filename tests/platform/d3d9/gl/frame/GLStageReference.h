// The stage shared by the family frames: a floor and a wall drawn with
// 'md' and its texture, and 20 pixel centres of them, where no mesh
// stands, against the lighting library's C++ reference of the 'md'
// program; the textures the frames write.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/d3dx/D3DXImageLibraries.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/shaders/ShdReference.h"
#include "tools/ToolCompressedVertices.h"
#include "tools/d3dx/ToolImageFiles.h"

namespace glstage {

namespace d3d = platform::d3d9;
namespace img = tools::d3dx;

constexpr uint32_t kWidth = gltest::CLitScene::kWidth, kHeight = gltest::CLitScene::kHeight;
constexpr uint32_t kSize = 32;

// Textures with something in every channel: a gradient pattern, its alpha
// `alpha` (or a ramp when alpha is 0).
inline std::vector<uint8_t> TextureBytes(uint32_t seed, uint8_t alpha)
{
    std::vector<uint8_t> bytes(kSize * kSize * 4);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            uint8_t* p = &bytes[(y * kSize + x) * 4];
            p[0] = uint8_t(40 + ((x * (3 + seed)) % 32) * 6);
            p[1] = uint8_t(60 + ((y * (5 + seed)) % 32) * 5);
            p[2] = uint8_t(((x / 8 + y / 8 + seed) & 1) ? 220 : 90);
            p[3] = alpha ? alpha : uint8_t(x * 8);
        }
    }
    return bytes;
}

inline void WriteTexture(const std::filesystem::path& path, uint32_t seed, uint8_t alpha)
{
    img::DdsShape shape;
    shape.width = shape.height = kSize;
    shape.data = TextureBytes(seed, alpha);
    const img::Bytes dds = img::DdsFile(shape);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
}

inline std::vector<gltest::LitSceneVertex> Vertices(const tool::SMeshRecord& mesh)
{
    std::vector<gltest::LitSceneVertex> out(mesh.vertexCount);
    std::memcpy(out.data(), mesh.streams[0].data.data(), out.size() * sizeof(gltest::LitSceneVertex));
    return out;
}

using gltest::Compressed;

inline tool::SMeshRecord Stage()
{
    tool::SMeshRecord mesh;
    std::vector<gltest::LitSceneVertex> vertices;
    const CMatVector3 floor[4] = {{-8, 0, 0.5f}, {-8, 0, 14}, {8, 0, 14}, {8, 0, 0.5f}};
    gltest::LitSceneFace(mesh, vertices, floor, CMatVector3(0, 1, 0));
    const CMatVector3 wall[4] = {{-8, 0, 14}, {-8, 9, 14}, {8, 9, 14}, {8, 0, 14}};
    gltest::LitSceneFace(mesh, vertices, wall, CMatVector3(0, 0, -1));
    return gltest::LitSceneRecord(vertices, mesh);
}

// The view block and the pixel constants of the stage's draw are taken
// right after it.
inline void ExpectStageLikeTheLightingReference(const d3d::test::CapturedImage& image,
                                                const std::array<float, 4> (&stageVertex)[11],
                                                const std::array<float, 4> (&stagePixel)[8])
{
    using shdtest::Vec4;
    shdtest::SViewBlock view;
    for (int r = 0; r < 11; ++r) {
        view.c[r] = stageVertex[r];
    }
    // The 'md' variant: lights c0 to c3, the ambient colours after them.
    shdtest::SLightArrays lights;
    lights.lights.assign(stagePixel, stagePixel + 4);
    lights.ambient[0] = stagePixel[4];
    lights.ambient[1] = stagePixel[5];
    const std::vector<uint8_t> bytes = TextureBytes(1, 255);
    std::vector<Vec4> texels;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        texels.push_back({bytes[i + 2] / 255.0f, bytes[i + 1] / 255.0f, bytes[i] / 255.0f, bytes[i + 3] / 255.0f});
    }
    const shdtest::CTestTexture stage(kSize, kSize, texels);
    const auto settings = shdtest::Settings(platform::d3d9::shader::TextureFilter::Linear);
    struct Plane {
        int axis;     // the coordinate the plane fixes: 1 floor (y = 0), 2 wall (z = 14)
        float value;
        shdtest::Vec3 normal;
    };
    const Plane floor{1, 0.0f, {0, 1, 0}}, wall{2, 14.0f, {0, 0, -1}};
    struct Point {
        uint32_t x, y;
        const Plane* plane;
    };
    std::vector<Point> points;
    for (uint32_t x : {12u, 70u, 130u, 190u, 250u, 305u}) {
        points.push_back({x, 8, &wall});
        points.push_back({x, 40, &wall});
    }
    for (uint32_t x : {20u, 90u, 160u, 230u, 300u}) {
        points.push_back({x, 176, &floor});
    }
    for (uint32_t x : {30u, 160u, 290u}) {
        points.push_back({x, 168, &floor});
    }
    ASSERT_EQ(points.size(), 20u);
    const Vec4 m[4] = {view.c[3], view.c[4], view.c[5], view.c[6]};
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << "pixel " << p.x << ", " << p.y);
        // Direct3D's centre of the pixel in clip space, then the point of
        // the plane there: two linear equations in the plane's free
        // coordinates.
        const float nx = 2.0f * float(p.x) / float(kWidth) - 1.0f;
        const float ny = 1.0f - 2.0f * float(p.y) / float(kHeight);
        Vec4 rows[2];
        for (size_t c = 0; c < 4; ++c) {
            rows[0][c] = m[0][c] - nx * m[3][c];
            rows[1][c] = m[1][c] - ny * m[3][c];
        }
        const int a = 0, b = p.plane->axis == 1 ? 2 : 1;  // x, and z or y
        const float k0 = rows[0][size_t(p.plane->axis)] * p.plane->value + rows[0][3];
        const float k1 = rows[1][size_t(p.plane->axis)] * p.plane->value + rows[1][3];
        const float det = rows[0][size_t(a)] * rows[1][size_t(b)] - rows[0][size_t(b)] * rows[1][size_t(a)];
        ASSERT_NE(det, 0.0f);
        float world[3];
        world[p.plane->axis] = p.plane->value;
        world[a] = (-k0 * rows[1][size_t(b)] + k1 * rows[0][size_t(b)]) / det;
        world[b] = (-rows[0][size_t(a)] * k1 + rows[1][size_t(a)] * k0) / det;
        // The stage's coordinates: the floor's u runs with z, v with x;
        // the wall's u with y.
        const float u = p.plane == &floor ? (world[2] - 0.5f) / 13.5f : world[1] / 9.0f;
        const float v = (world[0] + 8.0f) / 16.0f;
        shdtest::SSkinnedVertex vertex{{world[0], world[1], world[2], 1}, p.plane->normal, {}, {0, 0, 0, 0}};
        const shdtest::SMeshVertexResult r = shdtest::MeshVertex(view, {}, vertex, shdtest::ESkin::None);
        shdtest::SPixelInputs in{{world[0], world[1], world[2]}, p.plane->normal, r.eye,
                                 {r.fogColour[0], r.fogColour[1], r.fogColour[2], r.fog}};
        shdtest::SFamilyTexels t;
        t.diffuse = shdtest::Sample(stage, settings, u, v);
        const Vec4 expected = shdtest::MultiPlatformPixel(t, {1, 0, 1, 0}, shdtest::SMultiPlatform{}, lights, in, false);
        const uint8_t* actual = image.Pixel(p.x, p.y);
        for (int c = 0; c < 3; ++c) {
            const float want = std::min(std::max(expected[size_t(c)], 0.0f), 1.0f) * 255.0f;
            EXPECT_NEAR(float(actual[2 - c]), want, 2.0f) << "channel " << c;
        }
    }
}

// The frame's stored reference picture, tests/data/reference/<name>.png.
inline std::filesystem::path StoredPicture(const std::string& name)
{
    return std::filesystem::path(DUNMARCH_REFERENCE_DIR) / (name + ".png");
}

// With DUNMARCH_WRITE_REFERENCES=1 writes the frame as its stored picture
// and says so (the caller skips the rest: the picture is to be looked at
// before it is committed).
inline bool WriteStoredPictureWhenAsked(const d3d::test::CapturedImage& image, const std::string& name)
{
    const char* write = std::getenv("DUNMARCH_WRITE_REFERENCES");
    if (!write || std::string(write) != "1") {
        return false;
    }
    std::vector<uint8_t> png;
    EXPECT_EQ(platform::d3dx::EncodePng(image.bytes.data(), image.width, image.height, D3DFMT_A8R8G8B8, png), D3D_OK);
    const std::filesystem::path stored = StoredPicture(name);
    std::filesystem::create_directories(stored.parent_path());
    std::ofstream(stored, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return true;
}

// The frame against its stored picture, within the frame thresholds.
inline void ExpectLikeStoredPicture(const d3d::test::CapturedImage& image, const std::string& name)
{
    const std::filesystem::path stored = StoredPicture(name);
    std::ifstream in(stored, std::ios::binary);
    ASSERT_TRUE(in) << "no stored reference " << stored;
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::d3dx::DecodedImage decoded;
    ASSERT_EQ(platform::d3dx::DecodePng(file.data(), file.size(), platform::d3dx::ImageLimits{}, true, decoded),
              D3D_OK);
    ASSERT_EQ(decoded.width, kWidth);
    ASSERT_EQ(decoded.height, kHeight);
    d3d::test::CapturedImage expected = image;
    expected.bytes = decoded.texels;
    if (decoded.format == D3DFMT_X8R8G8B8) {
        for (size_t i = 3; i < expected.bytes.size(); i += 4) {
            expected.bytes[i] = image.bytes[i];
        }
    }
    const auto comparison =
        d3d::test::CompareImages(image, expected, gltest::kMaxDifference, gltest::kMaxShareBeyondOne,
                                 ::testing::TempDir(), name + "_stored");
    EXPECT_TRUE(comparison.passed) << comparison.message << " largest " << comparison.largestDifference << " share "
                                   << comparison.shareBeyondOne;
}

}  // namespace glstage
