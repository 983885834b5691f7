/*
 * Plays a video through a DirectShow graph and draws it as a textured quad. Open closes whatever
 * was open, copies the file to a temporary one where the graph needs a path on disk, connects the
 * graph and prepares three textures. Each Render call while playing runs Update, which takes the
 * newest frame from the sample grabber into frame_ and uploads it, and then hands the current
 * texture to the display element. Open must succeed before Play does, and Close undoes an opening
 * whether it was completed or not. A process-wide list of temporary copies, guarded by a mutex,
 * lets an exit handler delete what is left.
 */
#include "ui/UIVideo.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "display/DspTexture.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "platform/win32/Win32File.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32Unicode.h"

namespace {

constexpr uint32_t kFormatA8R8G8B8 = 0;  // the engine's format code
// Archive data is copied in pieces of 65536 bytes, so memory use does not grow with the video.
constexpr DWORD kCopyBlock = 1u << 16;

// Clearing the pointer makes a second call harmless, which Close needs: it runs at every Open and
// again in the destructor.
template <class T>
void ReleaseAndClear(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// The steady clock does not jump when the system time is set. Its starting point is arbitrary, so
// the value has meaning only as a difference.
double SecondsNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Temporary copies still on disk: a process that ends through exit() (the
// fatal-error path included) deletes them too.
struct STemporaryCopies {
    std::mutex mutex;
    std::set<std::string> paths;
};

STemporaryCopies& TemporaryCopies()
{
    static STemporaryCopies copies;
    // Registered once, after copies is constructed. Exit work runs in reverse order, so the
    // handler still finds the set alive.
    static const bool registered = [] {
        std::atexit([] {
            STemporaryCopies& all = TemporaryCopies();
            std::lock_guard<std::mutex> lock(all.mutex);
            for (const std::string& path : all.paths) {
                DeleteFileA(path.c_str());
            }
            all.paths.clear();
        });
        return true;
    }();
    (void)registered;
    return copies;
}

}  // namespace

// ---------------------------------------------------------------------------

CUIVideo::CUIVideo(const SUIRect& rect)
{
    const float xs[4] = {float(rect.left), float(rect.right), float(rect.left), float(rect.right)};
    const float ys[4] = {float(rect.top), float(rect.top), float(rect.bottom), float(rect.bottom)};
    const float us[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const float vs[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        // Corner k is on the right when k is odd and at the bottom when k is 2 or 3. A rect of
        // left 10, top 20, right 110, bottom 70 gives corner 2 at (10, 70) with texture
        // coordinates (0, 0).
        quad[k] = SUIVideoVertex{xs[k], ys[k], 1.0f, us[k], vs[k]};
    }
}

CUIVideo::~CUIVideo() = default;

// Takes the corners in the constructor's order and leaves their texture coordinates alone, so
// another order would twist the picture.
void CUIVideo::SetPositions(const float positions[4][3])
{
    for (int k = 0; k < 4; ++k) {
        quad[k].x = positions[k][0];
        quad[k].y = positions[k][1];
        quad[k].z = positions[k][2];
    }
}

// ---------------------------------------------------------------------------

CUIVideoAVIWin32::CUIVideoAVIWin32(const SUIRect& rect) : CUIVideo(rect)
{
    // COM must already be initialised on this thread. A failed creation leaves a null pointer
    // instead of throwing, and OpenGraph later refuses to open.
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph_)))) {
        graph_ = nullptr;
    }
    if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&grabberFilter_)))) {
        grabberFilter_ = nullptr;
    }
    if (grabberFilter_ &&
        FAILED(grabberFilter_->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber_)))) {
        grabber_ = nullptr;
    }
    if (graph_ && grabberFilter_) {
        // The grabber has to be in the graph before RenderFile, which tries the filters already
        // present when it connects the stream.
        graph_->AddFilter(grabberFilter_, u"Grabber");
    }
    if (grabber_) {
        // Restricts the connection to 32-bit RGB, because frame_ and UploadFlipped count four
        // bytes per pixel.
        AM_MEDIA_TYPE type{};
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_RGB32;
        type.formattype = FORMAT_VideoInfo;
        grabber_->SetMediaType(&type);
    }
}

CUIVideoAVIWin32::~CUIVideoAVIWin32()
{
    // Stops playback and drops the interfaces queried from the graph before the graph itself is
    // released.
    Close();
    ReleaseAndClear(grabber_);
    ReleaseAndClear(grabberFilter_);
    ReleaseAndClear(graph_);
}

void CUIVideoAVIWin32::Close()
{
    if (control_) {
        control_->Stop();
    }
    playing = 0;
    // The graph's interfaces belong to the opened video: a failed open after
    // a good one must leave nothing to play.
    ReleaseAndClear(control_);
    ReleaseAndClear(event_);
    ReleaseAndClear(seeking_);
    // Taken by reference so that the array entries themselves become null. After an open that
    // failed partway some are null already, which delete accepts.
    for (CDspTexture*& texture : textures_) {
        delete texture;
        texture = nullptr;
    }
    DeleteTemporaryFile();
    frameWidth = frameHeight = 0;
    duration_ = position_ = 0.0f;
    lastUpdate_ = 0.0;
    current_ = 0;
    frame_.clear();
}

void CUIVideoAVIWin32::DeleteTemporaryFile()
{
    if (tempFile_) {
        // The handle was opened without delete sharing, so DeleteFileA would fail while it is
        // open.
        CloseHandle(tempFile_);
        tempFile_ = nullptr;
    }
    // Tested apart from the handle, since the file exists even when opening it for writing failed.
    if (!tempPath_.empty()) {
        DeleteFileA(tempPath_.c_str());
        STemporaryCopies& all = TemporaryCopies();
        std::lock_guard<std::mutex> lock(all.mutex);
        all.paths.erase(tempPath_);
        tempPath_.clear();
    }
}

// Leaves the written copy open and named in tempPath_. A failure returns without tidying up,
// because Open then calls Close, which removes the partial file.
bool CUIVideoAVIWin32::CopyToTemporaryFile(const std::string& path)
{
    char folder[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    // Zero means failure, and a length of MAX_PATH or more means that the folder did not fit the
    // buffer.
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    const size_t slash = path.find_last_of("\\/");
    const std::string prefix = "CPMEMMAP" + path.substr(slash == std::string::npos ? 0 : slash + 1);
    char name[MAX_PATH] = {};
    // A new file of the owner's alone, never one that was there before.
    if (GetTempFileNameA(folder, prefix.c_str(), 0, name) == 0) {
        return false;
    }
    // GetTempFileNameA, called with 0, has already created an empty file, so its path is recorded
    // before any later step can fail.
    tempPath_ = name;
    {
        STemporaryCopies& all = TemporaryCopies();
        std::lock_guard<std::mutex> lock(all.mutex);
        all.paths.insert(tempPath_);
    }
    // TRUNCATE_EXISTING relies on the file just created. Sharing lets the graph read the copy
    // while this write handle stays open.
    tempFile_ = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (tempFile_ == INVALID_HANDLE_VALUE) {
        // DeleteTemporaryFile tests for null, so the invalid handle value must not be kept.
        tempFile_ = nullptr;
        return false;
    }
    std::unique_ptr<CFsFileInput> input = CFsFileInput::OpenIfPresent(path);
    if (!input) {
        return false;
    }
    std::vector<uint8_t> block(kCopyBlock);
    uint32_t left = input->GetSize();
    // A file of 150000 bytes is copied as 65536, 65536 and 18928.
    while (left > 0) {
        const uint32_t n = std::min<uint32_t>(left, kCopyBlock);
        input->Read(block.data(), n);
        if (!input->IsOpen()) {
            return false;
        }
        DWORD written = 0;
        // A short write, as on a full disk, counts as a failure like an error does.
        if (!WriteFile(tempFile_, block.data(), n, &written, nullptr) || written != n) {
            return false;
        }
        left -= n;
    }
    return true;
}

bool CUIVideoAVIWin32::Open(const std::string& path)
{
    Close();
    if (OpenGraph(path)) {
        return true;
    }
    // A failed open keeps neither a temporary copy nor the graph's
    // interfaces.
    Close();
    return false;
}

// Does the steps of Open and may return halfway with members already set; Open cleans up after a
// false result.
bool CUIVideoAVIWin32::OpenGraph(const std::string& path)
{
    CFsFileSystem& files = *CFsFileSystem::GetInstance();
    if (!files.Exists(path) || files.GetFileSize(path) == 0) {
        return false;
    }
    std::string played = path;
    if (!files.FileExists(path, true)) {
        if (!CopyToTemporaryFile(path)) {
            return false;
        }
        played = tempPath_;
    }
    if (!graph_ || !grabber_) {
        return false;
    }
    if (FAILED(graph_->RenderFile(Win32Utf8ToUtf16(played).c_str(), nullptr))) {
        return false;
    }
    // Interfaces obtained before a failing query stay in their members, where Close releases them.
    if (FAILED(graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_))) ||
        FAILED(graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&event_))) ||
        FAILED(graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_)))) {
        return false;
    }
    LONGLONG duration = 0;
    if (FAILED(seeking_->GetDuration(&duration))) {
        return false;
    }
    // DirectShow counts in units of 100 nanoseconds: 25000000 becomes 2.5 seconds, which
    // GetDuration gives as 2500.
    duration_ = float(double(duration) * 1e-7);
    // Makes the grabber keep a copy of the latest sample, which Update reads with
    // GetCurrentBuffer.
    if (FAILED(grabber_->SetBufferSamples(TRUE))) {
        return false;
    }
    AM_MEDIA_TYPE type{};
    if (FAILED(grabber_->GetConnectedMediaType(&type))) {
        return false;
    }
    bool sized = false;
    // The format block is read as a VIDEOINFOHEADER only once its type and size allow it.
    if (type.formattype == FORMAT_VideoInfo && type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        // A negative height would mean rows stored from the top, while UploadFlipped expects them
        // from the bottom, so such a format is refused.
        if (info->bmiHeader.biWidth > 0 && info->bmiHeader.biHeight > 0) {
            frameWidth = uint32_t(info->bmiHeader.biWidth);
            frameHeight = uint32_t(info->bmiHeader.biHeight);
            sized = true;
        }
    }
    // The format block belongs to the caller. The result is held in sized so that both outcomes
    // pass through this release.
    CoTaskMemFree(type.pbFormat);
    if (!sized) {
        return false;
    }
    IVideoWindow* window = nullptr;
    if (SUCCEEDED(graph_->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)))) {
        // Keeps the graph's own video window from appearing when the graph runs.
        window->put_AutoShow(OAFALSE);
        window->Release();
    }
    // At 640 by 480 this is 1228800 bytes. The widening to size_t comes first so that the product
    // is not cut to 32 bits.
    frame_.assign(size_t(frameWidth) * frameHeight * 4, 0);
    firstFrame_ = true;
    for (CDspTexture*& texture : textures_) {
        texture = new CDspTexture(kFormatA8R8G8B8, frameWidth, frameHeight, kDspTexDynamic, kDspTexture2D, 1);
        SDspTextureLock lock;
        if (!texture->IsUsable() || !texture->Lock(lock)) {
            return false;
        }
        // Cleared row by row because the pitch may be larger than the visible row.
        for (uint32_t row = 0; row < frameHeight; ++row) {
            std::memset(static_cast<uint8_t*>(lock.bits) + size_t(row) * size_t(lock.pitch), 0, size_t(frameWidth) * 4);
        }
        texture->Unlock();
    }
    return true;
}

bool CUIVideoAVIWin32::Play(bool loopIt)
{
    playing = 0;
    if (!control_) {
        return false;
    }
    loop = loopIt ? 1 : 0;
    lastUpdate_ = SecondsNow();
    LONGLONG start = 0;
    if (seeking_) {
        // Seeks to the start each time, so Play after Pause begins again instead of resuming.
        // Looping depends on this; the stop position is left as it is.
        seeking_->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    // A graph that does not run is reported, not taken for playing.
    if (FAILED(control_->Run())) {
        return false;
    }
    playing = 1;
    return true;
}

void CUIVideoAVIWin32::Stop()
{
    playing = 0;
    if (control_) {
        control_->Stop();
    }
}

// Leaves playing set, so Render goes on drawing and Update sees a paused graph, not a stopped one.
void CUIVideoAVIWin32::Pause()
{
    if (control_) {
        control_->Pause();
    }
}

uint32_t CUIVideoAVIWin32::GetPosition()
{
    // The position is refreshed by Update, so between updates this returns the last value read.
    return uint32_t(position_ * 1000.0f);
}

uint32_t CUIVideoAVIWin32::GetDuration()
{
    return uint32_t(duration_ * 1000.0f);
}

void CUIVideoAVIWin32::UploadFlipped(CDspTexture* texture)
{
    SDspTextureLock lock;
    if (!texture || !texture->Lock(lock)) {
        return;
    }
    const size_t row = size_t(frameWidth) * 4;
    uint8_t* bits = static_cast<uint8_t*>(lock.bits);
    for (uint32_t i = 0; i < frameHeight; ++i) {
        // The grabbed rows run from bottom to top: with 480 rows, texture row 0 comes from frame
        // row 479. The two sides step by their own row lengths.
        std::memcpy(bits + size_t(i) * size_t(lock.pitch), frame_.data() + size_t(frameHeight - 1 - i) * row, row);
    }
    texture->Unlock();
}

void CUIVideoAVIWin32::Update()
{
    if (!grabber_ || frame_.empty()) {
        return;
    }
    lastUpdate_ = SecondsNow();
    LONG size = LONG(frame_.size());
    // Passes the buffer's capacity in size. On failure copied is false and firstFrame_ stays set
    // for a later try.
    const bool copied = SUCCEEDED(grabber_->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(frame_.data())));
    // Written one texture ahead of the one drawn, so the device never reads
    // the texture being filled.
    UploadFlipped(textures_[(current_ + 1) % 3]);
    // The texture about to be drawn still holds the cleared picture, so the first frame goes into
    // it as well.
    if (firstFrame_ && copied) {
        UploadFlipped(textures_[current_]);
        firstFrame_ = false;
    }
    LONGLONG at = 0;
    if (seeking_ && SUCCEEDED(seeking_->GetCurrentPosition(&at))) {
        position_ = float(double(at) * 1e-7);
    }
    // Starts as running so that a failed query does not end playback. The zero timeout keeps the
    // frame from waiting on the graph.
    OAFilterState state = State_Running;
    if (control_ && SUCCEEDED(control_->GetState(0, &state)) && state == State_Stopped) {
        playing = 0;
    }
    OAEVENT handle = 0;
    if (event_ && SUCCEEDED(event_->GetEventHandle(&handle)) &&
        WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0) == WAIT_OBJECT_0) {
        bool complete = false;
        LONG code;
        LONG_PTR p1, p2;
        // Empties the queue even after the completion event is found, and frees the parameters of
        // each event taken.
        while (event_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            complete = complete || code == EC_COMPLETE;
            event_->FreeEventParams(code, p1, p2);
        }
        if (complete) {
            if (loop) {
                Play(true);
            } else {
                Stop();
            }
        }
    }
}

void CUIVideoAVIWin32::Render(CUIDisplayVideoElement* element, CDspTexture* second, const float colourOffset[4],
                              const float colourScale[4], uint32_t blendMode)
{
    if (!playing) {
        return;
    }
    // May clear playing when the video ends; the current texture is still drawn this time.
    Update();
    if (element) {
        element->AddRGBQuad(blendMode, textures_[current_], second, quad, colourOffset, colourScale, layerOffset,
                            SUIPoint{});
    }
    // Moves on to the texture Update has just filled, so a frame is shown one Render later. With
    // current_ 0, Update fills 1 and 0 is drawn; the next call fills 2 and draws 1.
    current_ = (current_ + 1) % 3;
}
