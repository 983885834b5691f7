// The video players and the video display element, headless, with the
// graph's clock set by the test and videos from the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "ShdFamilies.h"
#include "base/BaseExit.h"
#include "display/DspTexture.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "platform/dshow/dshow_testing.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "tools/ToolPakWriter.h"
#include "tools/video/ToolVideoWriter.h"
#include "ui/UIDisplay.h"
#include "ui/UIDisplayVideoElement.h"
#include "ui/UIVideo.h"

namespace {

namespace d3d = platform::d3d9;

// Largest difference Near accepts in each channel, inclusive: 100 against 112 matches, 100 against
// 113 does not.
constexpr int kLoss = 12;
const float kNoOffset[4] = {0, 0, 0, 0};
const float kUnitScale[4] = {1, 1, 1, 1};
// Blend mode that draws with source alpha over inverse source alpha; mode 0, used beside it below,
// turns blending off.
constexpr uint32_t kBlendAlpha = 5;

struct SRgb {
    int r, g, b;
};

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0xFF102030 gives (16, 32,
// 48); the masks drop the top byte.
SRgb FromColour(uint32_t c)
{
    return {int(c >> 16) & 255, int(c >> 8) & 255, int(c) & 255};
}

::testing::AssertionResult Near(SRgb got, SRgb want)
{
    if (std::abs(got.r - want.r) <= kLoss && std::abs(got.g - want.g) <= kLoss && std::abs(got.b - want.b) <= kLoss) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ") want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

// Texel (x, y) of a texture, rows from the top.
SRgb TexelAt(CDspTexture* texture, int x, int y)
{
    SDspTextureLock lock;
    if (!texture || !texture->Lock(lock, true)) {
        // Far outside 0 to 255, so a failed lock can never pass Near, whatever colour is wanted.
        return {-1000, -1000, -1000};
    }
    // Rows are stepped by the pitch the lock returns, which may exceed width times 4; a texel is 4
    // bytes with blue first, hence red from p[2].
    const uint8_t* p = static_cast<const uint8_t*>(lock.bits) + size_t(y) * size_t(lock.pitch) + size_t(x) * 4;
    const SRgb out{p[2], p[1], p[0]};
    texture->Unlock();
    return out;
}

// Gives each test a device inside a begun frame, a display with one video element, a clip on disk
// and a private folder that also serves as TMPDIR. Frame drives a player and the display together
// and leaves the batches of that frame in batches_.
class UIVideoTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        device_ = display_->Device();
        EXPECT_TRUE(display_->BeginFrame());
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-video-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the string's writable
        // buffer, and pattern holds the real folder name afterwards.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        folder_ = pattern;
        std::filesystem::create_directories(folder_ + "/tmp");
        const char* old = std::getenv("TMPDIR");
        // Copied before setenv, which may invalidate the pointer from getenv. hadTmp_ keeps an
        // unset variable apart from an empty one, so that TearDown can restore either.
        oldTmp_ = old ? old : "";
        hadTmp_ = old != nullptr;
        // With a directory of its own as TMPDIR, TempFiles sees just what this test's players
        // leave there. The folder itself had to be made first, as temp_directory_path reads the
        // same variable.
        setenv("TMPDIR", (folder_ + "/tmp").c_str(), 1);
        DShowTestSetClock(0.0);
        ui_ = std::make_unique<CUIDisplay>(100, 100, 10, 0);
        element_ = std::make_unique<CUIDisplayVideoElement>(*ui_);
        clip_ = Write("clip.wmv", ToolWriteVideo(SToolVideo{}));
    }
    void TearDown() override
    {
        // The element was built on *ui_, so it goes before the display.
        element_.reset();
        ui_.reset();
        if (pak_) {
            // Unmounted while the pak still exists, so the file system singleton is not left with
            // a pointer to a destroyed object.
            CFsFileSystem::GetInstance()->UnmountPak(pak_.get());
            pak_.reset();
        }
        // The failing run and the fixed clock are not tied to a player, so they are reset here for
        // the next test. TearDown also runs after a failed assertion in the test body.
        DShowTestFailRun(false);
        DShowTestClearClock();
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        DisplayTest::TearDown();
    }

    // Writes into folder_ rather than its tmp subfolder, so these files never show up in
    // TempFiles.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder_ + "/" + name;
        TestWriteDiskFile(path, bytes);
        return path;
    }
    // Call at most once per test: pak_ holds a single pak, and a second call would destroy the
    // first while it is still mounted. The bytes live in a member declared before pak_, so they
    // outlast it.
    void MountPak(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        CToolPakWriter writer;
        writer.AddFile(name, bytes);
        pakBytes_ = writer.Build();
        pak_ = std::make_unique<CFsPak>(pakBytes_.data(), pakBytes_.size());
        ASSERT_TRUE(CFsFileSystem::GetInstance()->MountPak(pak_.get()));
    }
    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/tmp")) {
            names.push_back(entry.path().string());
        }
        return names;
    }
    // One interface frame: the player's render, then the display's.
    void Frame(CUIVideoAVIWin32& player)
    {
        player.Render(element_.get(), nullptr, kNoOffset, kUnitScale, kBlendAlpha);
        // Copied before the display renders, because drawing empties the element's list.
        batches_ = element_->RGBBatches();
        ui_->Render(800, 600);
    }

    IDirect3DDevice9* device_ = nullptr;
    std::string folder_;
    std::string oldTmp_;
    bool hadTmp_ = false;
    std::string clip_;
    std::vector<uint8_t> pakBytes_;
    std::unique_ptr<CFsPak> pak_;
    std::unique_ptr<CUIDisplay> ui_;
    std::unique_ptr<CUIDisplayVideoElement> element_;
    std::vector<SUIVideoRGBBatch> batches_;
};

const SUIRect kRect = {0, 0, 1280, 1024};

TEST_F(UIVideoTest, OpenReportsTheFrameSizeDurationAndWholeMilliseconds)
{
    CUIVideoAVIWin32 player(kRect);
    ASSERT_TRUE(player.Open(clip_));
    EXPECT_EQ(player.frameWidth, 64u);
    EXPECT_EQ(player.frameHeight, 48u);
    EXPECT_EQ(player.GetDuration(), 1000u);
    EXPECT_TRUE(player.TemporaryPath().empty()) << "a disk file plays in place";
    ASSERT_TRUE(player.Play(false));
    EXPECT_EQ(player.playing, 1);
    // 0.3456 s is 345.6 ms, which must be cut to 345 and not rounded to 346.
    DShowTestSetClock(0.3456);
    player.Update();
    EXPECT_EQ(player.GetPosition(), 345u);
}

TEST_F(UIVideoTest, TheQuadStartsFromTheRectangle)
{
    CUIVideoAVIWin32 player(SUIRect{10, 20, 300, 200});
    // Columns are x, y, z, u, v, and the corners run top left, top right, bottom left, bottom
    // right. v is 1 along the top edge and 0 along the bottom.
    const float expected[4][5] = {{10, 20, 1, 0, 1}, {300, 20, 1, 1, 1}, {10, 200, 1, 0, 0}, {300, 200, 1, 1, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(player.quad[k].x, expected[k][0]) << k;
        EXPECT_EQ(player.quad[k].y, expected[k][1]) << k;
        EXPECT_EQ(player.quad[k].z, expected[k][2]) << k;
        EXPECT_EQ(player.quad[k].u, expected[k][3]) << k;
        EXPECT_EQ(player.quad[k].v, expected[k][4]) << k;
    }
    // The third corner alone has z = 2, so a mix-up in the corner order would show.
    const float positions[4][3] = {{0.1f, 0.9f, 1}, {0.9f, 0.9f, 1}, {0.1f, 0.2f, 2}, {0.9f, 0.2f, 1}};
    player.SetPositions(positions);
    EXPECT_EQ(player.quad[2].z, 2.0f);
    EXPECT_EQ(player.quad[2].y, 0.2f);
    EXPECT_EQ(player.quad[2].v, 0.0f) << "texture coordinates stay";
}

TEST_F(UIVideoTest, EachFrameIsDrawnOneRenderAfterItsUploadAndNeverWhileWritten)
{
    CUIVideoAVIWin32 player(kRect);
    ASSERT_TRUE(player.Open(clip_));
    ASSERT_TRUE(player.Play(false));
    // (clock, frame drawn by that render)
    const struct {
        double clock;
        int drawn;
    } steps[] = {{0.0, 0}, {0.25, 0}, {0.35, 2}, {0.35, 3}, {0.51, 3}};
    // The clip runs at ten frames a second. The render at 0.25 uploads frame 2 but still draws 0;
    // the first at 0.35 draws 2 and uploads 3; the second at 0.35 draws 3. At 0.51 frame 3 is
    // drawn again, since the render before uploaded it once more.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.clock);
        DShowTestSetClock(step.clock);
        // Read before the render, which moves the index on by one around a ring of three textures.
        const uint32_t current = player.CurrentTexture();
        CDspTexture* written = player.Texture(current + 1);
        // Drops earlier draws from the log, so the count below covers this render alone.
        d3d::test::ClearLogs(device_);
        Frame(player);
        ASSERT_EQ(batches_.size(), 1u);
        CDspTexture* drawn = batches_[0].frame;
        EXPECT_EQ(drawn, player.Texture(current));
        EXPECT_NE(drawn, written);
        EXPECT_EQ(player.CurrentTexture(), (current + 1) % 3);
        EXPECT_EQ(d3d::test::Draws(device_).size(), 1u);
        // The drawn texture holds the frame, upright: the band in row 0.
        EXPECT_TRUE(Near(TexelAt(drawn, 32, 30), FromColour(ToolVideoFrameColour(step.drawn))));
        EXPECT_TRUE(Near(TexelAt(drawn, 5, 2), FromColour(kToolVideoMarkerColour)));
        // Row 47 is the last of 48. In a flipped frame the band would lie here instead of the
        // plain frame colour.
        EXPECT_TRUE(Near(TexelAt(drawn, 60, 47), FromColour(ToolVideoFrameColour(step.drawn))));
    }
}

TEST_F(UIVideoTest, CompletionLoopsOrStops)
{
    for (const bool loop : {true, false}) {
        SCOPED_TRACE(loop);
        // The looping pass leaves the clock at 1.5, past the end of the clip, so the second pass
        // has to start over.
        DShowTestSetClock(0.0);
        CUIVideoAVIWin32 player(kRect);
        ASSERT_TRUE(player.Open(clip_));
        ASSERT_TRUE(player.Play(loop));
        Frame(player);
        // A quarter second past the end of the one-second clip, so this frame is the one that
        // notices completion.
        DShowTestSetClock(1.25);
        Frame(player);
        if (loop) {
            EXPECT_EQ(player.playing, 1);
            player.Update();
            // The loop restarts when completion is noticed, at 1.25, not at the nominal end at
            // 1.0. The position is therefore 0 now and 1.5 - 1.25 = 250 ms in the next frame.
            EXPECT_EQ(player.GetPosition(), 0u);
            DShowTestSetClock(1.5);
            Frame(player);
            EXPECT_EQ(player.GetPosition(), 250u);
            EXPECT_EQ(batches_.size(), 1u);
        } else {
            EXPECT_EQ(player.playing, 0);
            DShowTestSetClock(1.2);
            Frame(player);
            EXPECT_TRUE(batches_.empty()) << "nothing drawn after";
        }
    }
}

TEST_F(UIVideoTest, PauseHoldsThePositionAndAStopFromOutsideClearsPlaying)
{
    CUIVideoAVIWin32 player(kRect);
    ASSERT_TRUE(player.Open(clip_));
    ASSERT_TRUE(player.Play(false));
    DShowTestSetClock(0.5);
    Frame(player);
    player.Pause();
    DShowTestSetClock(0.9);
    Frame(player);
    // The clock went on to 0.9, yet the position stays where the pause caught it at 0.5.
    EXPECT_EQ(player.GetPosition(), 500u);
    EXPECT_EQ(player.playing, 1) << "a pause keeps the flag";

    ASSERT_TRUE(player.Play(false));
    ASSERT_NE(player.MediaControl(), nullptr);
    // Stops the graph behind the player's back. The flag stays 1 until the next render finds the
    // graph stopped, and the render after that draws nothing.
    player.MediaControl()->Stop();
    EXPECT_EQ(player.playing, 1);
    Frame(player);
    EXPECT_EQ(player.playing, 0);
    Frame(player);
    EXPECT_TRUE(batches_.empty());
}

TEST_F(UIVideoTest, APakHeldVideoPlaysFromAUniqueOwnerOnlyCopyDeletedAtEachEnd)
{
    const std::vector<uint8_t> bytes = ToolWriteVideo(SToolVideo{});
    MountPak("videos\\intro.wmv", bytes);
    // (what ends the copy)
    const char* ends[] = {"a second open", "destruction"};
    for (const char* end : ends) {
        SCOPED_TRACE(end);
        auto player = std::make_unique<CUIVideoAVIWin32>(kRect);
        // Spelled with other capitals than the mounted name, as lookup in a pak ignores case.
        ASSERT_TRUE(player->Open("Videos\\Intro.wmv"));
        const std::string copy = player->TemporaryPath();
        ASSERT_FALSE(copy.empty());
        // rfind with position 0 can match only at the start, so this tests the prefix.
        EXPECT_EQ(copy.rfind(folder_ + "/tmp/CPM", 0), 0u) << copy;
        struct stat status;
        // lstat does not follow links, so the mode checked is that of the entry itself.
        ASSERT_EQ(lstat(copy.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(TestReadDiskFile(copy), bytes);
        EXPECT_EQ(TempFiles().size(), 1u);
        ASSERT_TRUE(player->Play(false));
        Frame(*player);
        EXPECT_TRUE(Near(TexelAt(batches_.at(0).frame, 32, 30), FromColour(ToolVideoFrameColour(0))));
        // Opening a disk file must already delete the copy of the pak-held one; in the other pass
        // the copy lasts until the reset below.
        if (std::string(end) == "a second open") {
            EXPECT_TRUE(player->Open(clip_));
            EXPECT_TRUE(player->TemporaryPath().empty());
        }
        player.reset();
        EXPECT_TRUE(TempFiles().empty());
    }
    // Two players at once never share a copy.
    CUIVideoAVIWin32 a(kRect), b(kRect);
    ASSERT_TRUE(a.Open("videos\\intro.wmv"));
    ASSERT_TRUE(b.Open("videos\\intro.wmv"));
    EXPECT_NE(a.TemporaryPath(), b.TemporaryPath());
}

TEST_F(UIVideoTest, AFatalExitDeletesTheTemporaryCopy)
{
    MountPak("videos\\intro.wmv", ToolWriteVideo(SToolVideo{}));
    // The fast style forks the running test, so the child shares the mounted pak and the TMPDIR
    // folder that the parent inspects afterwards. A child that ran the test anew would make a
    // folder of its own, and the final check would prove nothing.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            CUIVideoAVIWin32* player = new CUIVideoAVIWin32(kRect);
            if (player->Open("videos\\intro.wmv") && !player->TemporaryPath().empty()) {
                // The player is never deleted, so its destructor cannot remove the copy; the exit
                // path has to. Code 9 is reached if no copy was made, which fails the test instead
                // of passing it unnoticed.
                BaseExitProcess(3);
            }
            std::_Exit(9);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(UIVideoTest, BadVideosDoNotOpenAndDrawNothing)
{
    const std::vector<uint8_t> good = ToolWriteVideo(SToolVideo{});
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(11);
    std::vector<uint8_t> noise(30000);
    for (uint8_t& b : noise) {
        b = uint8_t(random());
    }
    SToolVideo audio;
    audio.audioOnly = true;
    MountPak("videos\\noise.wmv", noise);
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing file", folder_ + "/none.wmv"},
        {"empty file", Write("empty.wmv", {})},
        {"random bytes", Write("noise.wmv", noise)},
        {"no video stream", Write("audio.wmv", ToolWriteVideo(audio))},
        {"a 20000 x 20000 header", Write("huge.wmv", ToolVideoWithFrameSize(good, SToolVideo{}, 20000, 20000))},
        {"a pak-held file that is no video", "videos\\noise.wmv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second pass checks that a failed open also lets go of the video opened before: the
        // width must be 0, not the 64 of the clip.
        for (const bool afterAGoodOne : {false, true}) {
            CUIVideoAVIWin32 player(kRect);
            if (afterAGoodOne) {
                ASSERT_TRUE(player.Open(clip_));
            }
            EXPECT_FALSE(player.Open(c.path));
            // The copy of a pak-held file goes with the failed open, not
            // with the player.
            EXPECT_TRUE(player.TemporaryPath().empty());
            EXPECT_TRUE(TempFiles().empty());
            EXPECT_EQ(player.frameWidth, 0u);
            EXPECT_FALSE(player.Play(true));
            Frame(player);
            EXPECT_TRUE(batches_.empty());
        }
    }
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(UIVideoTest, AFailingRunIsNoPlay)
{
    CUIVideoAVIWin32 player(kRect);
    ASSERT_TRUE(player.Open(clip_));
    // Switched on after Open has succeeded, so that Play is what fails.
    DShowTestFailRun(true);
    EXPECT_FALSE(player.Play(false));
    EXPECT_EQ(player.playing, 0);
    Frame(player);
    EXPECT_TRUE(batches_.empty());
}

// --- the element -------------------------------------------------------------

TEST_F(UIVideoTest, RGBQuadsAreAlwaysNewBatchesOnTheirLayer)
{
    // Room for ten quads of 4 vertices, each vertex being five floats (x, y, z, u, v) or 20 bytes.
    EXPECT_EQ(element_->RGBStream().Capacity(), 40u);
    EXPECT_EQ(element_->RGBStream().Stride(), 20u);
    EXPECT_EQ(element_->RGBStream().Buffer(0)->Flags(), 0x0Bu);
    CDspTexture frame(0, 64, 32, 0, 0, 0);
    SUIVideoVertex quad[4] = {{0.1f, 0.2f, 1, 0, 1}, {0.9f, 0.2f, 1, 1, 1}, {0.1f, 0.8f, 2, 0, 0}, {0.9f, 0.8f, 1, 1, 0}};
    const float offset[4] = {0.25f, 0.5f, 0.0f, 0.0f};
    element_->AddRGBQuad(kBlendAlpha, &frame, nullptr, quad, offset, kUnitScale, 0, SUIPoint{});
    element_->AddRGBQuad(kBlendAlpha, &frame, nullptr, quad, offset, kUnitScale, 0, SUIPoint{2, 3});
    // The display's layer and the quad's own 9 are added and kept in 8 bits: 250 + 9 = 259, which
    // wraps to 3.
    ui_->SetLayer(250);
    element_->AddRGBQuad(0, nullptr, &frame, quad, offset, kUnitScale, 9, SUIPoint{});
    const std::vector<SUIVideoRGBBatch> batches = element_->RGBBatches();
    ASSERT_EQ(batches.size(), 3u) << "equal quads are not merged";
    // first and count are in vertices, so the second quad starts at 4.
    EXPECT_EQ(batches[1].first, 4);
    EXPECT_EQ(batches[1].count, 4);
    EXPECT_EQ(batches[0].layer, 0);
    EXPECT_EQ(batches[2].layer, uint8_t(259)) << "8-bit layer";
    EXPECT_EQ(batches[2].colourOffset[1], 0.5f);
    // Ten quads fill the stream; the eleventh is a batch without vertices.
    for (int i = 0; i < 8; ++i) {
        // Three quads are in already, so these make eleven. The last would need vertices 40 to 43
        // and gets a count of 0, while the stream stays at 40.
        element_->AddRGBQuad(kBlendAlpha, &frame, nullptr, quad, offset, kUnitScale, 0, SUIPoint{});
    }
    EXPECT_EQ(element_->RGBBatches().back().count, 0);
    EXPECT_EQ(element_->RGBStream().Count(), 40u);
    // Drops the batches but leaves the vertices in the buffer, where they are read next.
    element_->ClearBatches();
    const std::vector<uint8_t> bytes = uitest::Bytes(element_->RGBStream(), 0);
    ASSERT_GE(bytes.size(), 8u * 20u);
    // The second quad's third corner, moved by (2, 3).
    const uint8_t* corner = bytes.data() + 6 * 20;
    // 0.1 + 2 and 0.8 + 3. The point moves x and y only: z and the texture coordinates below are
    // as given.
    EXPECT_FLOAT_EQ(uitest::GetFloat(corner), 2.1f);
    EXPECT_FLOAT_EQ(uitest::GetFloat(corner + 4), 3.8f);
    EXPECT_EQ(uitest::GetFloat(corner + 8), 2.0f);
    EXPECT_EQ(uitest::GetFloat(corner + 12), 0.0f);
    EXPECT_EQ(uitest::GetFloat(corner + 16), 0.0f);
}

TEST_F(UIVideoTest, RGBBatchesDrawWithTheirBlendConstantsAndSamplers)
{
    CDspTexture frame(0, 64, 32, 0, 0, 0), second(0, 16, 16, 0, 0, 0);
    SUIVideoVertex quad[4] = {{0, 0, 1, 0, 1}, {1, 0, 1, 1, 1}, {0, 1, 1, 0, 0}, {1, 1, 1, 1, 0}};
    const float offset[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float scale[4] = {2, 3, 4, 5};
    // The two quads mirror each other: this one has a frame and no second texture, the next a
    // second texture and no frame.
    element_->AddRGBQuad(kBlendAlpha, &frame, nullptr, quad, offset, scale, 0, SUIPoint{});
    element_->AddRGBQuad(0, nullptr, &second, quad, offset, scale, 0, SUIPoint{});
    d3d::test::ClearLogs(device_);
    ui_->Render(800, 600);
    const std::vector<d3d::DrawSnapshot> draws = d3d::test::Draws(device_);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].streams[0].stride, 20u);
    // Both batches share one stream, the second beginning after 4 vertices of 20 bytes, at byte
    // 80.
    EXPECT_EQ(draws[1].streams[0].offset, 4u * 20u);
    EXPECT_EQ(draws[0].primitiveCount, 2u);
    // 15 sets all four write bits: red, green, blue and alpha.
    EXPECT_EQ(draws[0].RenderState(D3DRS_COLORWRITEENABLE), 15u);
    EXPECT_EQ(draws[0].RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(draws[0].RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(draws[0].RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(draws[0].RenderState(D3DRS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(draws[1].RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(draws[0].samplers[0].states[D3DSAMP_MAGFILTER], DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(draws[0].samplers[0].states[D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_CLAMP));
    EXPECT_NE(draws[0].samplers[0].texture, 0u);
    EXPECT_EQ(draws[0].samplers[1].texture, 0u) << "no second texture: unbound";
    EXPECT_EQ(draws[1].samplers[0].texture, 0u) << "no frame: unbound";
    EXPECT_NE(draws[1].samplers[1].texture, 0u);
    // Offset and scale are equal in both quads, so the hashes must differ through another
    // constant.
    EXPECT_NE(draws[0].pixelConstantHash, draws[1].pixelConstantHash);
    // The last batch's constants: base white (no frame), offset as given.
    CShdPS_RGBQuad ps;
    // Selected here only to learn which registers the entries use; the values are read from the
    // device, where the last draw left them.
    ps.Select(0, nullptr);
    const struct {
        uint32_t entry;
        std::vector<float> expected;
    } constants[] = {{CShdPS_RGBQuad::kBase, {10, 10, 10, 0}},
                     {CShdPS_RGBQuad::kScale, {2, 3, 4, 5}},
                     {CShdPS_RGBQuad::kOffset, {0.1f, 0.2f, 0.3f, 0.4f}}};
    for (const auto& c : constants) {
        float read[4];
        // Checked before the cast, as a negative entry would turn into a huge register number.
        ASSERT_GE(ps.GetEntry(c.entry), 0);
        ASSERT_EQ(device_->GetPixelShaderConstantF(UINT(ps.GetEntry(c.entry)), read, 1), D3D_OK);
        EXPECT_EQ(std::vector<float>(read, read + 4), c.expected) << c.entry;
    }
    float read[4];
    ASSERT_EQ(device_->GetVertexShaderConstantF(0, read, 1), D3D_OK);
    // Read as a scale and then an offset, this takes x from 0..1 to -1..1 and y from 0..1 to
    // 1..-1, so (0, 0) lands in the top left corner.
    EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{2.0f, -2.0f, -1.0f, 1.0f}));
    EXPECT_TRUE(element_->RGBBatches().empty());
}

}  // namespace
