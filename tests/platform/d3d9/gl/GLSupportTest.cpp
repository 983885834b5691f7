// The picture tests' own tools, and a device refused for want of a context.
#include "tests/platform/d3d9/gl/GLTestDevice.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/win32/Win32Log.h"

namespace gltest {
namespace {

// The same grey byte fills alpha as well as colour. Starting at 0x80 leaves room for a change
// either way, so a test can add 4 or subtract 3 without wrapping the byte.
CapturedImage Grey(UINT width, UINT height)
{
    CapturedImage image;
    image.width = width;
    image.height = height;
    image.format = D3DFMT_A8R8G8B8;
    image.bytesPerPixel = 4;
    // Widening width first makes the whole product a size_t calculation rather than a 32-bit one.
    // A 4 x 4 picture takes 64 bytes.
    image.bytes.assign(size_t(width) * height * 4, 0x80);
    return image;
}

TEST(GLSupportTest, ComparisonsHoldBothThresholdsAndLeaveThreePicturesOnFailure)
{
    struct Case {
        const char* name;
        int change;   // added to the green byte of the changed pixels
        int changed;  // pixels changed, of 16
        int maxDifference;
        double maxShare;
        bool passes;
    };
    // With 16 pixels, one changed pixel is a share of 0.0625, which passes under 0.1 and fails
    // under 0.05. Two are exactly 0.125, so the last row shows that a share equal to its limit
    // passes. The second row changes all 16 pixels by one and allows a share of 0.0, so a
    // difference of one must not count towards the share.
    const Case cases[] = {
        {"identical", 0, 0, 0, 0.0, true},
        {"one LSB everywhere", 1, 16, 1, 0.0, true},
        {"one LSB beyond the limit", 1, 1, 0, 1.0, false},
        {"three on one pixel, share allowed", 3, 1, 3, 0.1, true},
        {"three on one pixel, share too large", 3, 1, 3, 0.05, false},
        {"four, largest too large", 4, 1, 3, 1.0, false},
        {"minus three", -3, 2, 3, 0.125, true},
    };
    const std::string folder = ::testing::TempDir();
    for (const Case& c : cases) {
        CapturedImage actual = Grey(4, 4);
        const CapturedImage expected = Grey(4, 4);
        for (int i = 0; i < c.changed; ++i) {
            // Byte 1 of a four-byte A8R8G8B8 pixel is green. The last row stores 0x7D here, 3
            // below the grey.
            actual.bytes[size_t(i) * 4 + 1] = uint8_t(0x80 + c.change);
        }
        // c is a reference into the array, so subtracting the array's start gives the row's index
        // and each row gets its own file names.
        const std::string name = std::string("comparison-") + std::to_string(&c - cases);
        // The folder may hold pictures from an earlier run. Removing them first means that a file
        // found below was written by this comparison.
        for (const char* suffix : {".actual.png", ".expected.png", ".difference.png"}) {
            std::filesystem::remove(folder + "/" + name + suffix);
        }
        const platform::d3d9::test::Comparison result =
            platform::d3d9::test::CompareImages(actual, expected, c.maxDifference, c.maxShare, folder, name);
        EXPECT_EQ(result.passed, c.passes) << c.name << ": " << result.message;
        // The largest difference is a magnitude, 3 for a change of -3, and is reported for passing
        // comparisons too.
        EXPECT_EQ(result.largestDifference, std::abs(c.change)) << c.name;
        // A pass names no files. A failure names three, and the message must mention each path so
        // that a reader of the test log can find the pictures.
        EXPECT_EQ(result.files.size(), c.passes ? 0u : 3u) << c.name;
        for (const std::string& file : result.files) {
            EXPECT_TRUE(std::filesystem::exists(file)) << file;
            EXPECT_NE(result.message.find(file), std::string::npos) << c.name;
        }
    }
    // Sizes that differ never pass.
    EXPECT_FALSE(platform::d3d9::test::CompareImages(Grey(4, 4), Grey(4, 3), 255, 1.0, folder, "sizes").passed);
}

// Reads the file as raw bytes, without newline translation. A file that can't be opened gives an
// empty string rather than an error.
std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A check and its wrong-frame twin compare under one name: the twin's
// pictures, drawn wrong on purpose, go beside the check's, never over them.
TEST(GLSupportTest, AComparisonOnAWrongFrameLeavesItsPicturesBesideTheRightOnes)
{
    namespace t = platform::d3d9::test;
    // Both frames must fail, because pictures are written only on failure. 0xF0 lies 112 above the
    // grey and 0x10 lies 112 below it, both far over the limit of 2, and the two differ from each
    // other so that their files can be told apart.
    const std::string folder = ::testing::TempDir();
    CapturedImage wrong = Grey(4, 2);
    wrong.bytes[1] = 0xF0;
    CapturedImage right = Grey(4, 2);
    right.bytes[1] = 0x10;
    const CapturedImage expected = Grey(4, 2);
    using Make = std::function<std::shared_ptr<void>()>;
    // A shared_ptr<void> made from make_shared keeps the real type's destructor, so four unrelated
    // types fit in one table and still end properly.
    const std::pair<const char*, Make> kinds[] = {
        {"texture", [] { return std::make_shared<t::ChangedTexture>(); }},
        {"light", [] { return std::make_shared<t::ChangedLight>(); }},
        {"vertex", [] { return std::make_shared<t::ChangedVertexConstants>(); }},
        {"stencil", [] { return std::make_shared<t::ChangedStencilReference>(); }},
    };
    for (const auto& [kind, make] : kinds) {
        const std::string name = std::string("twin-") + kind;
        const std::string plain = folder + "/" + name + ".actual.png";
        const std::string twin = folder + "/" + name + ".wrong_frame.actual.png";
        std::filesystem::remove(plain);
        std::filesystem::remove(twin);
        // The right frame is compared first, with no Changed object alive, so its picture lands
        // under the plain name and its bytes can be kept for the check further down.
        ASSERT_FALSE(t::CompareImages(right, expected, 2, 0.0, folder, name).passed) << kind;
        const std::string rightBytes = Bytes(plain);
        {
            // The object has to stay alive across the comparison, since its lifetime is what adds
            // .wrong_frame to the file names. It ends at the closing brace.
            const std::shared_ptr<void> changed = make();
            const t::Comparison c = t::CompareImages(wrong, expected, 2, 0.0, folder, name);
            ASSERT_EQ(c.files.size(), 3u) << kind;
            EXPECT_EQ(c.files[0], twin) << kind;
        }
        // The check's own picture is still the right frame's.
        EXPECT_EQ(Bytes(plain), rightBytes) << kind;
        EXPECT_NE(Bytes(twin), rightBytes) << kind;
        const t::Comparison again = t::CompareImages(right, expected, 2, 0.0, folder, name);
        ASSERT_EQ(again.files.size(), 3u) << kind;
        EXPECT_EQ(again.files[0], plain) << kind << ": the twin's end leaves later pictures their own name";
    }
}

std::vector<std::string> logged;
void Keep(const std::string& line) { logged.push_back(line); }

// Run in a process of its own: EGL finds no driver there.
TEST(GLSupportDeathTest, WithoutAContextCreateDeviceIsNotAvailableAndSaysWhy)
{
    // The threadsafe style starts the test binary again for the child, so the environment set
    // inside the block is in place before EGL is first used there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent sees only the exit code, so the child folds its checks into one: the HRESULT, the
    // cleared device pointer and the reason text. The device pointer starts as 1 so that a null
    // afterwards proves CreateDevice wrote it.
    EXPECT_EXIT(
        {
            setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
            setenv("EGL_PLATFORM", "surfaceless", 1);
            Win32SetLogHook(&Keep);
            platform::d3d9::Config config;
            config.backend = platform::d3d9::Backend::OpenGL;
            platform::d3d9::SetConfig(config);
            IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
            D3DPRESENT_PARAMETERS pp = Parameters();
            IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
            const HRESULT hr = d3d ? d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device)
                                   : E_FAIL;
            // The reason is handed to the device's creator, which says it
            // once in its own words, with EGL's error.
            const std::string why = platform::d3d9::LastBackendFailure();
            const bool said = why.find("no OpenGL context could be made") != std::string::npos &&
                              why.find("EGL") != std::string::npos;
            if (d3d) {
                d3d->Release();
            }
            platform::d3d9::SetConfig(platform::d3d9::Config{});
            std::exit(hr == D3DERR_NOTAVAILABLE && device == nullptr && said ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace gltest
