// The filter graph over writer-made videos, on the clock the test sets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow/dshow.h"
#include "platform/dshow/dshow_testing.h"
#include "platform/win32/Win32Unicode.h"
#include "tests/support/DiskFiles.h"
#include "tools/video/ToolVideoWriter.h"

namespace {

// Takes null, and clears the pointer so that TearDown can run over one a test has already
// released.
template <class T>
void ReleaseAndClear(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Channel distance allowed for the codec's loss on flat colours.
constexpr int kLoss = 12;

struct SRgb {
    int r, g, b;
};

// The colour is 0xRRGGBB and anything above is dropped: 0x102030 gives 16, 32, 48.
SRgb FromColour(uint32_t c)
{
    return {int(c >> 16) & 255, int(c >> 8) & 255, int(c) & 255};
}

// Pixel (x, y) counted from the top of a bottom-up BGRA buffer.
SRgb PixelAt(const std::vector<uint8_t>& bgra, int width, int height, int x, int y)
{
    // Rows are stored from the bottom up. In an 80 x 48 frame, (70, 2) is row 45 of the buffer,
    // pixel 45 * 80 + 70 = 3670, byte 14680. The caller must pass a buffer of the full size.
    const uint8_t* p = bgra.data() + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
    // The bytes lie in the order blue, green, red, so red is the third.
    return {p[2], p[1], p[0]};
}

::testing::AssertionResult Near(SRgb got, SRgb want)
{
    // Each channel is judged alone, and a difference of exactly kLoss still passes.
    if (std::abs(got.r - want.r) <= kLoss && std::abs(got.g - want.g) <= kLoss && std::abs(got.b - want.b) <= kLoss) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ") want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

// Gives each test a fresh graph with a grabber in it, a folder of its own and a clock standing at
// 0. A test then goes Write, Render, Connect and Run, and moves the clock by hand. The control,
// event and seeking pointers are null until Connect, so Position, Signalled and Events need it
// first; Render and Current do not.
class DShowGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep test processes that run side by side out of each
        // other's files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("dshow_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        DShowTestSetClock(0.0);
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                               reinterpret_cast<void**>(&graph_))));
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                               reinterpret_cast<void**>(&filter_))));
        // A second interface of the same filter with a reference of its own, so both pointers are
        // released in TearDown.
        ASSERT_TRUE(SUCCEEDED(filter_->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber_))));
        ASSERT_TRUE(SUCCEEDED(graph_->AddFilter(filter_, u"Grabber")));
        AM_MEDIA_TYPE type{};
        // Asks for uncompressed 32-bit video. It has to be set before a file is rendered, because
        // the graph picks the connection to the grabber by it.
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_RGB32;
        type.formattype = FORMAT_VideoInfo;
        ASSERT_TRUE(SUCCEEDED(grabber_->SetMediaType(&type)));
    }
    void TearDown() override
    {
        // Every reference has to be gone before the count of live graphs below can be 0. A test
        // that leaks one is caught there.
        ReleaseAndClear(control_);
        ReleaseAndClear(event_);
        ReleaseAndClear(seeking_);
        ReleaseAndClear(grabber_);
        ReleaseAndClear(filter_);
        ReleaseAndClear(graph_);
        // The failure switch and the test clock are not tied to one graph, so they are reset here
        // or the next test would inherit them.
        DShowTestFailRun(false);
        DShowTestClearClock();
        EXPECT_EQ(DShowLiveGraphs(), 0u);
        std::error_code ignored;
        // The form with an error code does not throw, so a file that cannot be removed does not
        // fail the test.
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (folder_ / name).string();
        TestWriteDiskFile(path, bytes);
        return path;
    }
    HRESULT Render(const std::string& path) { return graph_->RenderFile(Win32Utf8ToUtf16(path).c_str(), nullptr); }
    void Connect()
    {
        ASSERT_TRUE(SUCCEEDED(graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_))));
        ASSERT_TRUE(SUCCEEDED(graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&event_))));
        ASSERT_TRUE(SUCCEEDED(graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_))));
        // Without buffering the grabber keeps no copy of a frame and GetCurrentBuffer has nothing
        // to give.
        ASSERT_TRUE(SUCCEEDED(grabber_->SetBufferSamples(TRUE)));
    }
    // The frame the grabber gives now; empty when it gives none.
    std::vector<uint8_t> Current()
    {
        // Asked twice, as is usual for this interface: with no buffer for the size alone, then
        // with one of that size for the bytes.
        LONG size = 0;
        if (FAILED(grabber_->GetCurrentBuffer(&size, nullptr))) {
            return {};
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (FAILED(grabber_->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(bytes.data())))) {
            return {};
        }
        return bytes;
    }
    // In units of 100 ns, so one second is 10000000. It stays at -1, which no test expects, when
    // the call fails.
    LONGLONG Position()
    {
        LONGLONG at = -1;
        EXPECT_TRUE(SUCCEEDED(seeking_->GetCurrentPosition(&at)));
        return at;
    }
    bool Signalled()
    {
        OAEVENT handle = 0;
        EXPECT_TRUE(SUCCEEDED(event_->GetEventHandle(&handle)));
        // A wait of 0 ms only looks. The handle belongs to the graph and is not closed here.
        return WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0) == WAIT_OBJECT_0;
    }
    // Empties the queue without waiting and gives the codes in order. Parameters can own memory,
    // so each event taken is handed back to be freed.
    std::vector<LONG> Events()
    {
        std::vector<LONG> codes;
        LONG code;
        LONG_PTR p1, p2;
        while (event_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            codes.push_back(code);
            event_->FreeEventParams(code, p1, p2);
        }
        return codes;
    }

    std::filesystem::path folder_;
    IGraphBuilder* graph_ = nullptr;
    IBaseFilter* filter_ = nullptr;
    ISampleGrabber* grabber_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaEvent* event_ = nullptr;
    IMediaSeeking* seeking_ = nullptr;
};

TEST_F(DShowGraphTest, RendersTheVideoStreamAsBottomUpRgb32)
{
    // Asymmetric size and a path in the system's form: backslashes, other case.
    SToolVideo video;
    video.width = 80;
    video.height = 48;
    const std::string path = Write("Clip.wmv", ToolWriteVideo(video));
    // The file was written as Clip.wmv, so this only opens if the backslash and the other case are
    // both resolved.
    const std::string systemPath = folder_.string() + "\\CLIP.WMV";
    ASSERT_EQ(Render(systemPath), S_OK);
    Connect();

    AM_MEDIA_TYPE type{};
    ASSERT_EQ(grabber_->GetConnectedMediaType(&type), S_OK);
    EXPECT_TRUE(type.majortype == MEDIATYPE_Video);
    EXPECT_TRUE(type.subtype == MEDIASUBTYPE_RGB32);
    ASSERT_TRUE(type.formattype == FORMAT_VideoInfo);
    ASSERT_NE(type.pbFormat, nullptr);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    // A positive height is how the header says that the rows run from the bottom up.
    EXPECT_EQ(info->bmiHeader.biWidth, 80);
    EXPECT_EQ(info->bmiHeader.biHeight, 48);
    // 1000000 units of 100 ns are 0.1 s, ten frames a second; the duration of 10000000 below is
    // then ten frames.
    EXPECT_EQ(info->AvgTimePerFrame, 1000000);
    // The format block is allocated for the caller, who has to free it after each successful call.
    CoTaskMemFree(type.pbFormat);

    LONGLONG duration = 0;
    ASSERT_EQ(seeking_->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 10000000);

    // Run has not been called: rendering alone has to make the first frame available.
    const std::vector<uint8_t> frame = Current();
    ASSERT_EQ(frame.size(), size_t(80 * 48 * 4));
    // Frame 0 below the band, the band in the top rows (the buffer's last).
    EXPECT_TRUE(Near(PixelAt(frame, 80, 48, 40, 30), FromColour(ToolVideoFrameColour(0))));
    // Two rows below the top and off the middle, so a picture that is upside down fails. The next
    // point lies in the bottom row near the left edge and checks the other end.
    EXPECT_TRUE(Near(PixelAt(frame, 80, 48, 70, 2), FromColour(kToolVideoMarkerColour)));
    EXPECT_TRUE(Near(PixelAt(frame, 80, 48, 3, 47), FromColour(ToolVideoFrameColour(0))));
    // The fourth byte of pixel 100, its alpha.
    EXPECT_EQ(frame[3 + 4 * 100], 255) << "opaque";
}

TEST_F(DShowGraphTest, FramesFollowTheStreamClock)
{
    ASSERT_EQ(Render(Write("a.wmv", ToolWriteVideo(SToolVideo{}))), S_OK);
    Connect();
    ASSERT_EQ(control_->Run(), S_OK);
    // (clock, frame drawn, position in 100 ns)
    const struct {
        double clock;
        int frame;
        LONGLONG position;
    } cases[] = {{0.0, 0, 0}, {0.25, 2, 2500000}, {0.3456, 3, 3456000}, {0.35, 3, 3500000}, {0.91, 9, 9100000}};
    // A frame lasts 0.1 s, so the frame is the number of whole tenths: 0.3456 s shows frame 3, and
    // 0.35 s does not round up to 4. The position follows the clock itself, 3456000, and not the
    // start of the frame.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        DShowTestSetClock(c.clock);
        const std::vector<uint8_t> frame = Current();
        ASSERT_FALSE(frame.empty());
        EXPECT_TRUE(Near(PixelAt(frame, 64, 48, 32, 30), FromColour(ToolVideoFrameColour(c.frame))));
        EXPECT_EQ(Position(), c.position);
    }
}

TEST_F(DShowGraphTest, PauseHoldsTheClockAndASeekToTheStartRestartsIt)
{
    ASSERT_EQ(Render(Write("a.wmv", ToolWriteVideo(SToolVideo{}))), S_OK);
    Connect();
    // Started away from 0 to show that the position counts from Run: 2.5 - 2.0 = 0.5 s, or
    // 5000000.
    DShowTestSetClock(2.0);
    ASSERT_EQ(control_->Run(), S_OK);
    DShowTestSetClock(2.5);
    EXPECT_EQ(Position(), 5000000);
    ASSERT_EQ(control_->Pause(), S_OK);
    // Not a valid state, so a call that leaves it unset is noticed.
    OAFilterState state = -1;
    EXPECT_EQ(control_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    // These 0.4 s pass while paused and must not count.
    DShowTestSetClock(2.9);
    EXPECT_EQ(Position(), 5000000);
    EXPECT_TRUE(Near(PixelAt(Current(), 64, 48, 32, 30), FromColour(ToolVideoFrameColour(5))));

    ASSERT_EQ(control_->Run(), S_OK);
    // The graph ran 0.5 s before the pause and 0.1 s after going on at 2.9, which makes 0.6 s.
    DShowTestSetClock(3.0);
    EXPECT_EQ(Position(), 6000000);
    LONGLONG start = 0;
    // Seeks without stopping: clock 3.0 becomes the new zero of the stream, so 3.1 is 0.1 s in and
    // shows frame 1.
    ASSERT_EQ(seeking_->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_EQ(Position(), 0);
    EXPECT_TRUE(Near(PixelAt(Current(), 64, 48, 32, 30), FromColour(ToolVideoFrameColour(0))));
    DShowTestSetClock(3.1);
    EXPECT_EQ(Position(), 1000000);
    EXPECT_TRUE(Near(PixelAt(Current(), 64, 48, 32, 30), FromColour(ToolVideoFrameColour(1))));
}

TEST_F(DShowGraphTest, CompletionIsQueuedOnceAfterTheLastFrameTime)
{
    ASSERT_EQ(Render(Write("a.wmv", ToolWriteVideo(SToolVideo{}))), S_OK);
    Connect();
    ASSERT_EQ(control_->Run(), S_OK);
    // Inside the last frame, which lasts from 0.9 to 1.0 s. Showing it is not yet the end.
    DShowTestSetClock(0.95);
    EXPECT_TRUE(Near(PixelAt(Current(), 64, 48, 32, 30), FromColour(ToolVideoFrameColour(9))));
    EXPECT_FALSE(Signalled());
    EXPECT_TRUE(Events().empty());

    DShowTestSetClock(1.0);
    ASSERT_TRUE(Signalled());
    EXPECT_EQ(Events(), std::vector<LONG>{EC_COMPLETE});
    EXPECT_FALSE(Signalled()) << "reset once read";
    // The last frame stays current; the position stops at the end.
    DShowTestSetClock(1.7);
    EXPECT_TRUE(Near(PixelAt(Current(), 64, 48, 32, 30), FromColour(ToolVideoFrameColour(9))));
    EXPECT_EQ(Position(), 10000000);
    EXPECT_TRUE(Events().empty());

    // A seek to the start plays it again and completes again.
    LONGLONG start = 0;
    ASSERT_EQ(seeking_->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    // The seek was made at clock 1.7, so this is 0.1 s into the second pass, and its end is at 1.7
    // + 1.0.
    DShowTestSetClock(1.8);
    EXPECT_TRUE(Near(PixelAt(Current(), 64, 48, 32, 30), FromColour(ToolVideoFrameColour(1))));
    EXPECT_FALSE(Signalled());
    DShowTestSetClock(1.7 + 1.0);
    Current();
    EXPECT_EQ(Events(), std::vector<LONG>{EC_COMPLETE});
}

TEST_F(DShowGraphTest, StopJoinsTheDecoderAndHoldsTheFrame)
{
    ASSERT_EQ(Render(Write("a.wmv", ToolWriteVideo(SToolVideo{}))), S_OK);
    Connect();
    ASSERT_EQ(control_->Run(), S_OK);
    DShowTestSetClock(0.42);
    ASSERT_FALSE(Current().empty());
    ASSERT_EQ(control_->Stop(), S_OK);
    OAFilterState state = -1;
    EXPECT_EQ(control_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    // Far past the end of the one-second video; the position must stay at the 0.42 s where Stop
    // caught it.
    DShowTestSetClock(5.0);
    EXPECT_EQ(Position(), 4200000);
    EXPECT_FALSE(Signalled()) << "a stopped graph never completes";
}

TEST_F(DShowGraphTest, TheGrabberAnswersAnotherThreadWhileTheGraphRunsAndPauses)
{
    ASSERT_EQ(Render(Write("a.wmv", ToolWriteVideo(SToolVideo{}))), S_OK);
    Connect();
    // Both are shared with the reader thread, hence atomic. The reader touches nothing else of the
    // fixture but the grabber.
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread reader([&] {
        while (!done.load()) {
            frames += Current().empty() ? 0 : 1;
        }
    });
    for (int i = 0; i < 40; ++i) {
        // The clock moves only while the graph is paused, so the stream stays at its start and the
        // video does not run out during the loop.
        DShowTestSetClock(0.01 * i);
        EXPECT_EQ(control_->Run(), S_OK);
        EXPECT_EQ(control_->Pause(), S_OK);
    }
    // On a loaded machine the reader may not have run at all during the
    // loop: the paused graph holds its frame, so give it time to see one.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (frames.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    // Set before the join, which would otherwise wait for a loop that does not end.
    done = true;
    reader.join();
    EXPECT_GT(frames.load(), 0);
}

TEST_F(DShowGraphTest, TheConnectedTypeIsAskedOnAnotherThreadWhileFilesRender)
{
    const std::string path = Write("a.wmv", ToolWriteVideo(SToolVideo{}));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done.load()) {
            AM_MEDIA_TYPE type{};
            // May fail as long as nothing is connected, and that is not counted. An answer that is
            // given has to be whole: 64 * 48 * 4 = 12288 bytes.
            if (grabber_->GetConnectedMediaType(&type) == S_OK) {
                wrong += type.lSampleSize == 64u * 48u * 4u ? 0 : 1;
                CoTaskMemFree(type.pbFormat);
            }
        }
    });
    // The same graph renders over and over, so the connected type is replaced while the reader
    // asks for it.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Render(path), S_OK);
    }
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    AM_MEDIA_TYPE type{};
    ASSERT_EQ(grabber_->GetConnectedMediaType(&type), S_OK);
    EXPECT_EQ(type.lSampleSize, 64u * 48u * 4u);
    CoTaskMemFree(type.pbFormat);
}

TEST_F(DShowGraphTest, RunOnTheSteadyClockDeliversFramesInOrder)
{
    // SetUp stopped the clock at 0; without this the stream would not move on by itself.
    DShowTestClearClock();
    SToolVideo video;
    // 15 frames at 50 a second last 0.3 s, and the last of them is number 14.
    video.rate = 50;
    video.frames = 15;
    ASSERT_EQ(Render(Write("a.wmv", ToolWriteVideo(video))), S_OK);
    Connect();
    ASSERT_EQ(control_->Run(), S_OK);
    OAEVENT handle = 0;
    ASSERT_EQ(event_->GetEventHandle(&handle), S_OK);
    // The completion arrives on its own, 0.3 s in.
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(Events(), std::vector<LONG>{EC_COMPLETE});
    EXPECT_TRUE(Near(PixelAt(Current(), 64, 48, 32, 30), FromColour(ToolVideoFrameColour(14))));
}

TEST_F(DShowGraphTest, RunFailsWhenTheTestSaysSo)
{
    ASSERT_EQ(Render(Write("a.wmv", ToolWriteVideo(SToolVideo{}))), S_OK);
    Connect();
    // Set after rendering, so that Run alone is affected. TearDown takes it back.
    DShowTestFailRun(true);
    EXPECT_TRUE(FAILED(control_->Run()));
    OAFilterState state = -1;
    EXPECT_EQ(control_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
}

TEST_F(DShowGraphTest, BadFilesDoNotRender)
{
    const std::vector<uint8_t> good = ToolWriteVideo(SToolVideo{});
    ASSERT_FALSE(good.empty());
    // A fixed seed, so the noise is the same in every run and a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(20000);
    for (uint8_t& b : noise) {
        b = uint8_t(random());
    }
    // A file that is well formed but has nothing to show, unlike the damaged ones.
    SToolVideo audio;
    audio.audioOnly = true;
    const std::vector<uint8_t> audioOnly = ToolWriteVideo(audio);
    ASSERT_FALSE(audioOnly.empty());
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing", (folder_ / "none.wmv").string()},
        {"empty", Write("empty.wmv", {})},
        {"random bytes", Write("noise.wmv", noise)},
        {"no video stream", Write("audio.wmv", audioOnly)},
        {"20000 x 20000", Write("huge.wmv", ToolVideoWithFrameSize(good, SToolVideo{}, 20000, 20000))},
        {"zero size", Write("zero.wmv", ToolVideoWithFrameSize(good, SToolVideo{}, 0, 0))},
        {"a folder", folder_.string()},
    };
    // The cases share one graph, so each also shows that the failure before it left nothing
    // connected behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(FAILED(Render(c.path)));
        AM_MEDIA_TYPE type{};
        EXPECT_TRUE(FAILED(grabber_->GetConnectedMediaType(&type)));
        ASSERT_TRUE(SUCCEEDED(graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_))));
        EXPECT_TRUE(FAILED(control_->Run()));
        // The next round asks for the interface anew into the same pointer, which would lose this
        // reference.
        ReleaseAndClear(control_);
    }
}

TEST_F(DShowGraphTest, ATruncatedFilePlaysWhatItHasAndCompletes)
{
    SToolVideo video;
    video.frames = 20;
    ASSERT_EQ(Render(Write("cut.wmv", ToolVideoTruncated(ToolWriteVideo(video)))), S_OK);
    Connect();
    ASSERT_EQ(control_->Run(), S_OK);
    // Twenty frames would last 2 s, so the clock is past the end whatever part of the file is
    // left. The early end still has to give exactly one completion.
    DShowTestSetClock(30.0);
    EXPECT_FALSE(Current().empty());
    EXPECT_EQ(Events(), std::vector<LONG>{EC_COMPLETE});
}

TEST_F(DShowGraphTest, MemoryRenderingAndStepping)
{
    const std::vector<uint8_t> bytes = ToolWriteVideo(SToolVideo{});
    ASSERT_EQ(DShowRenderMemory(graph_, bytes.data(), bytes.size()), S_OK);
    // Frame 0 was had by the render; nine follow.
    EXPECT_EQ(DShowDecodeFrames(graph_, 100), 9u);
    // The video has ten frames in all and is used up now, so asking for more gives 0 and not an
    // error or a second pass.
    EXPECT_EQ(DShowDecodeFrames(graph_, 100), 0u);
}

TEST(DShowClasses, UnknownClassesAndAggregationAreRefused)
{
    // Not null at first, so the check below proves that a refused call clears it.
    void* object = reinterpret_cast<void*>(1);
    const CLSID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    IUnknown* outer = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&outer)),
              S_OK);
    // `outer` is a real object, so it is the aggregation that is refused and not a bad pointer.
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), E_NOINTERFACE);
    // The grabber answers to its own interfaces, not the graph's.
    EXPECT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaControl, &object),
              E_NOINTERFACE);
    outer->Release();
    // Counts the refused calls as well: none of them may leave a graph behind.
    EXPECT_EQ(DShowLiveGraphs(), 0u);
}

}  // namespace
