// What the interface's OpenGL frame tests share: a display element that
// repeats each layer's draw in the reference renderer, a whole-file read
// for the golden pictures, and a fixture with a frame, a scratch folder and
// the desktop and textures a test makes over them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <random>
#include <iterator>
#include <string>
#include <vector>

#include "display/DspTexture.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/d3d9/d3dx/D3DXImageLibraries.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "ui/UIDesktop.h"
#include "ui/UIDisplay.h"

namespace uitest {

// Asked first in every layer up to lastLayer: repeats in the reference
// renderer the draw the layer before made, while its states are still bound.
class CMirrorElement final : public CUIDisplayElement {
public:
    CMirrorElement(CUIDisplay& display, IDirect3DDevice9* device, platform::d3d9::test::ReferenceRenderer& reference,
                   uint8_t lastLayer)
        : CUIDisplayElement(display), device_(device), mirror_(reference), lastLayer_(lastLayer)
    {
    }
    void Render(uint8_t layer, const float*, const float*) override
    {
        const size_t draws = platform::d3d9::test::Draws(device_).size();
        EXPECT_LE(draws, seen_ + 1) << "one draw a layer";
        // Every layer up to the last is marked, so new draws are the previous layer's.
        const int drawn = int(layer) - 1;
        const bool chosen = drawn <= int(last_) && (first_ == 0 || drawn >= int(first_));
        if (draws > seen_) {
            seen_ = draws;
            if (chosen) {
                ++repeated_;
                mirror_.Repeat(device_);
            }
        }
    }
    uint8_t MarkLayers(uint8_t used[256]) override
    {
        for (uint32_t l = 0; l <= lastLayer_; ++l) {
            used[l] = 1;
        }
        return lastLayer_;
    }
    void ClearBatches() override {}
    void BeginFrame() override {}
    size_t Seen() const { return repeated_; }
    // Draws made so far are not the mirror's.
    void Skip() { seen_ = platform::d3d9::test::Draws(device_).size(); }
    // Only draws made in layers first to last are repeated from now on.
    void Layers(uint8_t first, uint8_t last)
    {
        first_ = first;
        last_ = last;
    }

private:
    IDirect3DDevice9* device_;
    gltest::DrawMirror mirror_;
    uint8_t lastLayer_;
    size_t seen_ = 0;
    size_t repeated_ = 0;
    uint8_t first_ = 0;
    uint8_t last_ = 255;
};

// The scene engine with a frame, and a fresh folder named after prefix; the
// desktop and the textures go before the frame, the folder last.
class CFrameTest : public ::testing::Test {
protected:
    explicit CFrameTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override
    {
        gltest::PrepareSceneEngine(true);
        std::random_device random;
        folder_ = std::filesystem::temp_directory_path() / (prefix_ + std::to_string(random()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        desktop_.reset();
        textures_.clear();
        frame_.Release();
        gltest::ClearSceneEngine();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // A frame cleared to background with the desktop drawn over it, the
    // mirror left out, captured into actual.
    void CaptureDesktop(CMirrorElement& mirror, D3DCOLOR background, float width, float height,
                        platform::d3d9::test::CapturedImage& actual)
    {
        ASSERT_TRUE(frame_.display->BeginFrame());
        ASSERT_TRUE(frame_.view->Begin(1, true, true));
        frame_.view->Clear(3, background);
        desktop_->Display().RemoveElement(&mirror);
        desktop_->Render(width, height);
        ASSERT_TRUE(frame_.Capture(actual));
    }

    std::string prefix_;
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<CDspTexture>> textures_;
    std::unique_ptr<CUIDesktop> desktop_;
    gltest::CFrameDisplay frame_;
};

// The whole file; false when it cannot be read or is empty.
inline bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return (in.good() || in.eof()) && !bytes.empty();
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// A DDS image file of width x height, texel (x, y) from fill as 0xAARRGGBB.
template <class Fill>
void WriteSheet(const std::filesystem::path& path, uint32_t width, uint32_t height, Fill fill)
{
    tools::d3dx::DdsShape sheet;
    sheet.width = width;
    sheet.height = height;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t argb = fill(x, y);
            for (int b = 0; b < 4; ++b)
                sheet.data.push_back(uint8_t(argb >> (8 * b)));
        }
    }
    WriteFile(path, tools::d3dx::DdsFile(sheet));
}

// A texture filled texel by texel from (x, y) to 0xAARRGGBB.
template <class Fill>
std::unique_ptr<CDspTexture> MakeTexture(uint32_t width, uint32_t height, Fill fill)
{
    auto texture = std::make_unique<CDspTexture>(0, width, height, 0, 0, 0);
    SDspTextureLock lock;
    if (!texture->Lock(lock)) {
        ADD_FAILURE() << "texture not locked";
        return texture;
    }
    for (uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(lock.bits) + size_t(y) * size_t(lock.pitch);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t argb = fill(x, y);
            for (int b = 0; b < 4; ++b) {
                row[4 * x + uint32_t(b)] = uint8_t(argb >> (8 * b));
            }
        }
    }
    texture->Unlock();
    return texture;
}

// The captured frame, its pixels that the reference leaves undecided taken
// from the reference, compared with the reference's picture and with the
// golden picture <golden>.png (written to the temporary folder when it is
// missing); the comparisons' pictures are named after label. The masked
// picture.
inline platform::d3d9::test::CapturedImage ExpectReferenceAndGolden(
    const platform::d3d9::test::CapturedImage& actual, platform::d3d9::test::ReferenceRenderer& reference,
    const std::string& golden, const std::string& label)
{
    namespace d3d = platform::d3d9;
    d3d::test::CapturedImage expected, masked;
    gltest::MaskReferenceEdges(actual, reference, expected, masked);
    const auto comparison = d3d::test::CompareImages(masked, expected, gltest::kMaxDifference,
                                                     gltest::kMaxShareBeyondOne, ::testing::TempDir(), label);
    EXPECT_TRUE(comparison.passed) << comparison.message << " largest " << comparison.largestDifference;

    // The golden picture, made once from the reference.
    const std::string path = std::string(UI_GOLDEN_DIR) + "/" + golden + ".png";
    std::vector<uint8_t> file;
    if (!ReadFile(path, file)) {
        std::vector<uint8_t> png;
        platform::d3dx::EncodePng(expected.bytes.data(), actual.width, actual.height, D3DFMT_A8R8G8B8, png);
        const std::string written = ::testing::TempDir() + golden + ".png";
        std::ofstream(written, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
        ADD_FAILURE() << "no golden picture " << path << "; the reference's is " << written;
        return masked;
    }
    platform::d3dx::DecodedImage decoded;
    platform::d3dx::ImageLimits limits;
    EXPECT_EQ(platform::d3dx::DecodePng(file.data(), file.size(), limits, true, decoded), D3D_OK);
    EXPECT_EQ(decoded.width, actual.width);
    EXPECT_EQ(decoded.height, actual.height);
    EXPECT_EQ(decoded.format, D3DFMT_A8R8G8B8);
    if (decoded.texels.size() != expected.bytes.size()) {
        ADD_FAILURE() << "golden picture of another size";
        return masked;
    }
    d3d::test::CapturedImage goldenImage = expected;
    goldenImage.bytes = decoded.texels;
    const auto againstGolden =
        d3d::test::CompareImages(masked, goldenImage, gltest::kMaxDifference, gltest::kMaxShareBeyondOne,
                                 ::testing::TempDir(), label + "_golden");
    EXPECT_TRUE(againstGolden.passed) << againstGolden.message << " largest " << againstGolden.largestDifference;
    return masked;
}

}  // namespace uitest
