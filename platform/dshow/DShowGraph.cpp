/*
 * Plays WMV video behind DirectShow's COM interfaces, with FFmpeg doing the demuxing and decoding.
 * CoCreateInstance makes a graph or a sample grabber, and the grabber must be added to the graph
 * before anything is rendered. CSource turns input bytes into timed frames; while the graph runs,
 * a decoder thread queues them slightly ahead of the stream clock, and the caller pulls the due
 * one through the grabber. While paused or stopped no thread runs, and the pull itself decodes.
 * The graph's mutex guards source, queue and clock state; the grabber's lock is always taken
 * before it. The test functions can replace the clock with a hand-set one.
 */
#include "platform/dshow/dshow.h"
#include "platform/dshow/dshow_testing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Win32File.h"
#include "platform/win32/Win32Sync.h"
#include "platform/win32/Win32Unicode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// The device's largest texture edge: a frame beyond it could not be shown.
constexpr int kMaxFrameEdge = 8192;
// Frames decoded ahead of the stream clock.
constexpr size_t kFramesAhead = 3;
// Bounds the work one frame may take on damaged input.
constexpr int kMaxPacketsPerFrame = 256;
constexpr int64_t kProbeBytes = 256 * 1024;
constexpr int kIoBlock = 32 * 1024;
constexpr double kUnits = 1e7;  // 100-nanosecond units a second

std::atomic<bool> gManualClock{false};
std::atomic<double> gClockSeconds{0.0};
std::atomic<bool> gFailRun{false};

// Seconds from an arbitrary origin, so only differences between two readings mean anything. The
// steady clock keeps changes of the system time from moving playback.
double ClockNow()
{
    if (gManualClock.load()) {
        return gClockSeconds.load();
    }
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// --- input -------------------------------------------------------------------

class CInput {
public:
    // Virtual because CSource destroys its input through a pointer to this base.
    virtual ~CInput() = default;
    // Gives the number of bytes read, or AVERROR_EOF when none are left; avio does not want 0 for
    // the end.
    virtual int Read(uint8_t* buffer, int size) = 0;
    // whence as avio's seek callback gives it (AVSEEK_SIZE included).
    virtual int64_t Seek(int64_t offset, int whence) = 0;
};

// Takes over the handle and closes it. position_ mirrors the handle's file pointer, so a relative
// seek can be worked out without asking the system.
class CFileInput final : public CInput {
public:
    explicit CFileInput(HANDLE file) : file_(file) {}
    ~CFileInput() override { CloseHandle(file_); }
    int Read(uint8_t* buffer, int size) override
    {
        DWORD got = 0;
        if (!ReadFile(file_, buffer, DWORD(size), &got, nullptr) || got == 0) {
            return AVERROR_EOF;
        }
        position_ += got;
        return int(got);
    }
    int64_t Seek(int64_t offset, int whence) override
    {
        DWORD high = 0;
        const DWORD low = GetFileSize(file_, &high);
        // The size comes in two halves: high 1 and low 0 make 4294967296 bytes.
        const int64_t size = int64_t((uint64_t(high) << 32) | low);
        // A size query must not move the position, and its flag lies outside the two bits the
        // switch below looks at, so it is answered first.
        if (whence & AVSEEK_SIZE) {
            return size;
        }
        int64_t target = offset;
        // The mask removes flag bits such as AVSEEK_FORCE that may be joined to the origin.
        switch (whence & 3) {
        case SEEK_SET: break;
        case SEEK_CUR: target = position_ + offset; break;
        case SEEK_END: target = size + offset; break;
        default: return -1;
        }
        if (target < 0) {
            return -1;
        }
        LONG targetHigh = LONG(target >> 32);
        // The failure value is 0xFFFFFFFF, which is also what a successful move to exactly that
        // offset returns, hence the second test.
        if (SetFilePointer(file_, LONG(uint32_t(target)), &targetHigh, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
            target != 0xFFFFFFFFll) {
            return -1;
        }
        position_ = target;
        return target;
    }

private:
    HANDLE file_;
    int64_t position_ = 0;
};

// Holds a copy of the bytes, so the caller's buffer need not outlive the constructor.
class CMemoryInput final : public CInput {
public:
    CMemoryInput(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    int Read(uint8_t* buffer, int size) override
    {
        // Cannot wrap: Read stops at the end and Seek refuses anything beyond it, so position_
        // never exceeds the size.
        const size_t left = bytes_.size() - position_;
        const size_t n = std::min(left, size_t(size));
        if (n == 0) {
            return AVERROR_EOF;
        }
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return int(n);
    }
    int64_t Seek(int64_t offset, int whence) override
    {
        if (whence & AVSEEK_SIZE) {
            return int64_t(bytes_.size());
        }
        int64_t target = offset;
        switch (whence & 3) {
        case SEEK_SET: break;
        case SEEK_CUR: target = int64_t(position_) + offset; break;
        case SEEK_END: target = int64_t(bytes_.size()) + offset; break;
        default: return -1;
        }
        // The exact end is a valid target; the next Read then reports the end.
        if (target < 0 || target > int64_t(bytes_.size())) {
            return -1;
        }
        position_ = size_t(target);
        return target;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

// Bridges avio's C callback to the input. The opaque pointer is the raw one Open passes from
// input_, so the input has to outlive the avio context.
int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    return static_cast<CInput*>(opaque)->Read(buffer, size);
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence)
{
    return static_cast<CInput*>(opaque)->Seek(offset, whence);
}

// Nested opens (playlists, references to other files) are refused: a video
// file never makes the player read anything but itself.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// --- the decoder -------------------------------------------------------------

struct SFrame {
    // Seconds from the start of the stream, rising strictly from frame to frame.
    double time = 0.0;
    std::vector<uint8_t> bgra;  // bottom-up rows
};

// One opened video: Open, then Next until it returns false, with Rewind to start over. It has no
// lock of its own; the graph's methods call it with their mutex held, and it must not be entered
// from two threads at once.
class CSource {
public:
    ~CSource() { Close(); }

    // Builds the chain input, avio, demuxer, decoder and returns at the first failure. Whatever
    // was made by then stays in the members, to be freed by Close, the destructor or the next
    // Open.
    HRESULT Open(std::unique_ptr<CInput> input)
    {
        Close();
        input_ = std::move(input);
        uint8_t* block = static_cast<uint8_t*>(av_malloc(kIoBlock));
        if (!block) {
            return E_OUTOFMEMORY;
        }
        io_ = avio_alloc_context(block, kIoBlock, 0, input_.get(), ReadPacket, nullptr, SeekPacket);
        if (!io_) {
            // Until the avio context exists nothing else owns the block; afterwards it is freed
            // through the context.
            av_free(block);
            return E_OUTOFMEMORY;
        }
        format_ = avformat_alloc_context();
        if (!format_) {
            return E_OUTOFMEMORY;
        }
        format_->pb = io_;
        // Tells avformat_close_input to leave pb alone, since Close frees it itself.
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        format_->probesize = kProbeBytes;
        format_->max_analyze_duration = 5 * AV_TIME_BASE;
        format_->io_open = RefuseOpen;
        // Duplicated because libavformat and libavcodec free these strings with their contexts.
        // Together the lists admit only the ASF container and the WMV and VC-1 decoders.
        format_->format_whitelist = av_strdup("asf");
        format_->codec_whitelist = av_strdup("wmv1,wmv2,wmv3,vc1");
        // No name is given because the bytes come from pb. A failed open frees the context, so the
        // member has to be cleared or Close would free it again.
        if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
            format_ = nullptr;  // freed by the failed open
            return VFW_E_INVALID_FILE_FORMAT;
        }
        if (avformat_find_stream_info(format_, nullptr) < 0) {
            return VFW_E_INVALID_FILE_FORMAT;
        }
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) {
            return VFW_E_CANNOT_RENDER;
        }
        AVStream* stream = format_->streams[stream_];
        const AVCodecParameters* par = stream->codecpar;
        // The limit also keeps the size arithmetic within 32 bits: 8192 * 8192 * 4 is 268435456.
        if (par->width <= 0 || par->height <= 0 || par->width > kMaxFrameEdge || par->height > kMaxFrameEdge) {
            return VFW_E_UNSUPPORTED_STREAM;
        }
        width_ = par->width;
        height_ = par->height;
        codec_ = avcodec_alloc_context3(codec);
        if (!codec_ || avcodec_parameters_to_context(codec_, par) < 0) {
            return E_OUTOFMEMORY;
        }
        // Decoding stays on whichever thread calls Next, with no workers inside the codec.
        codec_->thread_count = 1;
        codec_->codec_whitelist = av_strdup("wmv1,wmv2,wmv3,vc1");
        if (avcodec_open2(codec_, codec, nullptr) < 0) {
            return VFW_E_UNSUPPORTED_STREAM;
        }
        // Seconds per timestamp tick. With a time base of 1/1000 and a start of 500, a timestamp
        // of 2500 becomes 2.0 seconds.
        timeBase_ = av_q2d(stream->time_base);
        start_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        // The length of one frame: 25/1 gives 0.04, which is also the value when no usable rate is
        // known. The clamp below keeps damaged rates from giving steps outside 1 ms to 1 s.
        frameTime_ = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
        frameTime_ = std::clamp(frameTime_, 0.001, 1.0);
        // The video stream's own duration, in its ticks, is preferred. The container's is in units
        // of 1/AV_TIME_BASE, so 12500000 there means 12.5 seconds.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            duration_ = double(stream->duration) * timeBase_;
        } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
            duration_ = double(format_->duration) / AV_TIME_BASE;
        }
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!packet_ || !frame_) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // Frees users before what they use: the demuxer before the avio context it reads through, and
    // the input last because the avio callbacks point to it. Each step accepts a null member, so a
    // half-built source can be closed, and closing twice does no harm.
    void Close()
    {
        sws_freeContext(scaler_);
        scaler_ = nullptr;
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        if (format_) {
            avformat_close_input(&format_);
        }
        if (io_) {
            // Avio may have replaced the buffer since Open allocated it, so the context's current
            // pointer is freed, not the original block. Freeing the context does not free the
            // buffer.
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
        input_.reset();
        eof_ = false;
        lastTime_ = -1.0;
    }

    // The next frame as BGRA rows bottom-up; false at the end or on an error.
    bool Next(SFrame& out)
    {
        // The end is sticky: once reached, further calls return false until Rewind or a new Open.
        if (eof_) {
            return false;
        }
        // The decoder is asked for a frame before it is fed, since it may still hold one from
        // earlier packets. Only packets of the video stream count towards the limit, so
        // interleaved audio does not use it up; 256 of them without a usable frame end the stream.
        for (int packets = 0; packets < kMaxPacketsPerFrame;) {
            const int received = avcodec_receive_frame(codec_, frame_);
            if (received == 0) {
                const bool ok = Convert(out);
                av_frame_unref(frame_);
                if (ok) {
                    return true;
                }
                // A frame that cannot be converted, for example one of another size, is skipped
                // and the next one is tried.
                continue;
            }
            if (received == AVERROR_EOF) {
                break;
            }
            // EAGAIN only means that more input is needed. Any other error is treated as the end
            // of the stream.
            if (received != AVERROR(EAGAIN)) {
                break;
            }
            // Nothing more can be fed once draining has begun, so going on would loop without
            // progress.
            if (draining_) {
                break;
            }
            const int read = av_read_frame(format_, packet_);
            if (read < 0) {
                // A read error and the end of the file are handled alike. The null packet makes
                // the decoder hand out the frames it holds back for reordering before it reports
                // AVERROR_EOF.
                draining_ = true;
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) {
                ++packets;
                avcodec_send_packet(codec_, packet_);
            }
            // Packets of other streams come through here too, and each packet's data must be
            // released before the next read.
            av_packet_unref(packet_);
        }
        eof_ = true;
        return false;
    }

    // Seeks by the video stream's start and, if that fails, tries the file as a whole. The flush
    // drops frames of the earlier pass and takes the decoder out of draining, without which it
    // would accept no more packets. Clearing lastTime_ lets times begin at zero again.
    bool Rewind()
    {
        if (!format_) {
            return false;
        }
        const bool ok = av_seek_frame(format_, stream_, start_, AVSEEK_FLAG_BACKWARD) >= 0 ||
                        avformat_seek_file(format_, -1, INT64_MIN, 0, 0, 0) >= 0;
        avcodec_flush_buffers(codec_);
        eof_ = false;
        draining_ = false;
        lastTime_ = -1.0;
        return ok;
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    double FrameTime() const { return frameTime_; }
    double Duration() const { return duration_; }
    double LastTime() const { return lastTime_; }
    bool AtEnd() const { return eof_; }

private:
    // Turns the decoded frame into packed bottom-up BGRA and gives it a time. A false return
    // leaves lastTime_ untouched, so a rejected frame does not shift later ones.
    bool Convert(SFrame& out)
    {
        // The media type and the caller's buffer are sized from Open's dimensions, so a frame of
        // any other size is refused.
        if (frame_->width != width_ || frame_->height != height_) {
            return false;
        }
        // The cached scaler is reused until the pixel format changes. Source and target sizes are
        // equal, so only the format is converted and the simplest filter will do.
        scaler_ = sws_getCachedContext(scaler_, width_, height_, AVPixelFormat(frame_->format), width_, height_,
                                       AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        if (!scaler_) {
            return false;
        }
        const size_t row = size_t(width_) * 4;
        // The scaler may write a little past a row's last pixel: it writes
        // into padded, top-down rows of our own, which are then turned
        // bottom-up, as RGB32 samples are stored.
        const size_t stride = (row + kScalerSlack + 63) & ~size_t(63);
        // For a width of 320 the row is 1280 bytes and the stride 1280 + 64 + 63 rounded down to a
        // multiple of 64, which is 1344. The extra bytes at the end cover writes past the last
        // row.
        scaled_.resize(stride * size_t(height_) + kScalerSlack);
        uint8_t* planes[4] = {scaled_.data(), nullptr, nullptr, nullptr};
        int strides[4] = {int(stride), 0, 0, 0};
        if (sws_scale(scaler_, frame_->data, frame_->linesize, 0, height_, planes, strides) != height_) {
            return false;
        }
        out.bgra.resize(row * size_t(height_));
        for (size_t y = 0; y < size_t(height_); ++y) {
            // With 240 rows, decoded row 0 goes to row 239. Copying only the row's own bytes drops
            // the padding.
            std::memcpy(out.bgra.data() + row * (size_t(height_) - 1 - y), scaled_.data() + stride * y, row);
        }
        const int64_t pts = frame_->best_effort_timestamp;
        // A frame without a timestamp is placed one frame after the previous one.
        double time = pts != AV_NOPTS_VALUE ? double(pts - start_) * timeBase_ : lastTime_ + frameTime_;
        // Forces times to rise, since the queue's searches rely on their order. After a frame at
        // 2.00, one stamped 1.96 with a frame time of 0.04 becomes 2.04.
        if (lastTime_ >= 0.0 && time <= lastTime_) {
            time = lastTime_ + frameTime_;
        }
        // Covers a first frame without a timestamp, whose time is -1 + 0.04 = -0.96 and becomes 0,
        // and timestamps before the stream's start.
        time = std::max(time, 0.0);
        out.time = time;
        lastTime_ = time;
        return true;
    }

    static constexpr size_t kScalerSlack = 64;

    std::unique_ptr<CInput> input_;
    std::vector<uint8_t> scaled_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int stream_ = -1;
    int width_ = 0;
    int height_ = 0;
    int64_t start_ = 0;
    double timeBase_ = 0.0;
    double frameTime_ = 0.04;
    double duration_ = 0.0;
    // Negative while no frame has been decoded since opening or rewinding.
    double lastTime_ = -1.0;
    bool eof_ = false;
    // Set once the null packet has been sent; from then on no packets are read.
    bool draining_ = false;
};

// --- the graph ---------------------------------------------------------------

class CSampleGrabber;

// Guards gGraphs. The clock functions lock a graph's mutex while holding this one, so it must
// never be taken with a graph's mutex held.
std::mutex gRegistryMutex;
std::set<class CFilterGraph*> gGraphs;

// Ties source, clock, queue and grabber together behind five interfaces on one reference count.
// Run, Pause, Stop, SetPositions and Render start or join thread_ without a lock around it, so
// they must not overlap one another; the grabber's calls may come from a different thread. Methods
// ending in Locked expect mutex_ to be held.
class CFilterGraph final : public IGraphBuilder,
                           public IMediaControl,
                           public IMediaEvent,
                           public IMediaSeeking,
                           public IVideoWindow {
public:
    CFilterGraph()
    {
        // Manual reset: the event stays signalled while completion events are queued, however many
        // waits it has satisfied.
        event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::lock_guard<std::mutex> registry(gRegistryMutex);
        gGraphs.insert(this);
    }
    // Leaves the registry first, so that a clock change can no longer reach the dying object. The
    // thread is joined before the members it uses go away, and the grabber is detached so that its
    // pointer back does not dangle.
    ~CFilterGraph() override
    {
        {
            std::lock_guard<std::mutex> registry(gRegistryMutex);
            gGraphs.erase(this);
        }
        JoinThread();
        DropGrabber();
        CloseHandle(event_);
    }

    // IUnknown, shared by every interface of the object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object) {
            return E_POINTER;
        }
        // IUnknown goes through a single base, so every query for it gives the same pointer, as
        // COM's identity rule demands.
        if (riid == IID_IUnknown || riid == IID_IGraphBuilder) {
            *object = static_cast<IGraphBuilder*>(this);
        } else if (riid == IID_IMediaControl) {
            *object = static_cast<IMediaControl*>(this);
        } else if (riid == IID_IMediaEvent) {
            *object = static_cast<IMediaEvent*>(this);
        } else if (riid == IID_IMediaSeeking) {
            *object = static_cast<IMediaSeeking*>(this);
        } else if (riid == IID_IVideoWindow) {
            *object = static_cast<IVideoWindow*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Kept in a local because the member is gone after the delete.
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IGraphBuilder
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    // Converts the name to UTF-8, opens the file for reading and hands the handle to an input that
    // closes it. A file that cannot be opened leaves the earlier rendering untouched.
    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR) override
    {
        if (!file) {
            return E_POINTER;
        }
        const std::string path = Win32Utf16ToUtf8(std::u16string_view(file));
        HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return VFW_E_NOT_FOUND;
        }
        return Render(std::make_unique<CFileInput>(handle));
    }
    HRESULT Render(std::unique_ptr<CInput> input);

    // IMediaControl
    HRESULT STDMETHODCALLTYPE Run() override
    {
        if (gFailRun.load()) {
            return E_FAIL;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (!rendered_ || !grabber_) {
            return VFW_E_NOT_CONNECTED;
        }
        if (state_ == State_Running) {
            return S_OK;
        }
        // JoinThread takes the mutex itself, and an old thread needs it to leave its loop. The
        // join must come before the assignment to thread_ below, because assigning over a joinable
        // std::thread terminates the program.
        lock.unlock();
        JoinThread();
        lock.lock();
        runClock_ = ClockNow();
        runBase_ = base_;
        state_ = State_Running;
        // Has to be false before the thread starts, or its loop would end at once.
        stopThread_ = false;
        caughtUp_ = false;
        lock.unlock();
        thread_ = std::thread([this] { Decode(); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Pause() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!rendered_) {
                return VFW_E_NOT_CONNECTED;
            }
            // Read before the state changes: once the graph is no longer running, StreamTimeLocked
            // returns the old base_.
            base_ = StreamTimeLocked();
            state_ = State_Paused;
        }
        // Done without the lock, which the thread must take to see the stop flag.
        JoinThread();
        return S_OK;
    }
    // Holds the position just as Pause does. Stopping does not rewind; only SetPositions or a new
    // Render returns to the start.
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            base_ = StreamTimeLocked();
            state_ = State_Stopped;
        }
        JoinThread();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(LONG, OAFilterState* state) override
    {
        if (!state) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Completion does not change the state: a graph that has played out still reports running
        // until it is paused or stopped.
        CheckCompleteLocked();
        *state = state_;
        return S_OK;
    }

    // IMediaEvent
    HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* event) override
    {
        // The handle remains the graph's, which closes it in the destructor; the caller must not
        // close it or use it after the last Release.
        if (!event) {
            return E_POINTER;
        }
        *event = reinterpret_cast<OAEVENT>(event_);
        return S_OK;
    }
    // Never waits, whatever timeout is passed: an empty queue gives E_ABORT at once. To wait, a
    // caller uses the handle from GetEventHandle.
    HRESULT STDMETHODCALLTYPE GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG) override
    {
        if (!code || !param1 || !param2) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (events_.empty()) {
            return E_ABORT;
        }
        *code = events_.front();
        *param1 = 0;
        *param2 = 0;
        events_.pop_front();
        // The event is signalled exactly as long as something is queued.
        if (events_.empty()) {
            ResetEvent(event_);
        }
        return S_OK;
    }
    // The parameters handed out are plain zeros, so there is nothing to free.
    HRESULT STDMETHODCALLTYPE FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

    // IMediaSeeking
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override
    {
        if (!duration) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // The result is rounded to the nearest unit: 12.5 seconds give 125000000.
        if (!rendered_) {
            return VFW_E_NOT_CONNECTED;
        }
        *duration = LONGLONG(source_.Duration() * kUnits + 0.5);
        return S_OK;
    }
    // The clock runs on after the last frame, so the position is held at the end: 12 seconds into
    // a 10-second video it is still 100000000.
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override
    {
        if (!current) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (!rendered_) {
            return VFW_E_NOT_CONNECTED;
        }
        *current = LONGLONG(std::min(StreamTimeLocked(), EndTimeLocked()) * kUnits);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) override
    {
        // The low two bits hold the positioning mode; any mode but an absolute one succeeds
        // without doing anything.
        if ((currentFlags & 3) != AM_SEEKING_AbsolutePositioning) {
            return S_OK;
        }
        if (!current) {
            return E_POINTER;
        }
        OAFilterState was;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!rendered_) {
                return VFW_E_NOT_CONNECTED;
            }
            was = state_;
            stopThread_ = true;
        }
        // The decoder moves only while no thread reads it.
        JoinThread();
        std::unique_lock<std::mutex> lock(mutex_);
        // Only the start is ever sought: the stream restarts from it.
        (void)*current;
        // Frames and events of the earlier pass are dropped and completion is armed again, so a
        // looped video reports EC_COMPLETE once each time round.
        source_.Rewind();
        frames_.clear();
        events_.clear();
        ResetEvent(event_);
        complete_ = false;
        // Comes before the clock is read, so the time spent on the first frame does not count as
        // playing time.
        PrerollLocked();
        base_ = 0.0;
        runBase_ = 0.0;
        runClock_ = ClockNow();
        // The state is kept: a running graph gets a new decoder thread, while a paused one shows
        // the first frame at the next grab.
        if (was == State_Running) {
            stopThread_ = false;
            caughtUp_ = false;
            lock.unlock();
            thread_ = std::thread([this] { Decode(); });
        }
        return S_OK;
    }

    // IVideoWindow: there is never a window to show.
    HRESULT STDMETHODCALLTYPE put_AutoShow(LONG) override { return S_OK; }

    // The grabber's side.
    HRESULT CurrentBuffer(LONG* size, LONG* buffer);
    bool Buffering() const { return buffering_.load(); }
    void SetBuffering(bool on) { buffering_ = on; }
    void DropGrabber();
    HRESULT FillMediaType(AM_MEDIA_TYPE& type);

    // Clears caughtUp_ so that a grab waits until the decoder has dealt with the new time, then
    // wakes the decoder from its timed sleep.
    void ClockChanged()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        caughtUp_ = false;
        CheckCompleteLocked();
        wake_.notify_all();
    }

    // Decodes up to count frames straight from the source and throws them away, bypassing queue
    // and clock. It refuses with 0 while a decoder thread is active, and returns fewer than count
    // when the stream ends. The source stays where this leaves it until a seek.
    uint32_t DecodeFrames(uint32_t count)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!rendered_ || !stopThread_) {
            return 0;
        }
        uint32_t had = 0;
        // One frame serves all rounds, so its buffer is allocated once.
        SFrame frame;
        while (had < count && source_.Next(frame)) {
            ++had;
        }
        return had;
    }

private:
    // Paused at 3.0 and run again when the clock reads 100, the stream stands at 4.5 when it reads
    // 101.5. Elapsed time is held at zero or more because a hand-set clock can be moved back.
    double StreamTimeLocked() const
    {
        return state_ == State_Running ? runBase_ + std::max(0.0, ClockNow() - runClock_) : base_;
    }
    // Until the decoder reaches the end only the declared duration counts. After that the last
    // frame's end may extend it: a duration of 10.00 with a last frame at 9.98 lasting 0.04 gives
    // 10.02. With no duration known it is one frame time, never zero.
    double EndTimeLocked() const
    {
        double end = source_.Duration();
        if (source_.AtEnd() && source_.LastTime() >= 0.0) {
            end = std::max(end, source_.LastTime() + source_.FrameTime());
        }
        return end > 0.0 ? end : source_.FrameTime();
    }
    // Completion is due once the decoder has had the last frame and the
    // clock has passed its time.
    void CheckCompleteLocked()
    {
        // complete_ limits the event to one a pass. A clock beyond the duration is not enough
        // while frames remain to be decoded.
        if (complete_ || state_ != State_Running || !source_.AtEnd()) {
            return;
        }
        if (StreamTimeLocked() >= EndTimeLocked()) {
            complete_ = true;
            events_.push_back(EC_COMPLETE);
            SetEvent(event_);
        }
    }
    // Frames still ahead of the clock.
    size_t AheadLocked(double now) const
    {
        size_t ahead = 0;
        for (const SFrame& f : frames_) {
            ahead += f.time > now ? 1 : 0;
        }
        return ahead;
    }
    // Drops frames whose successor's time has come.
    void DropStaleLocked(double now)
    {
        // With frames at 0.00, 0.04 and 0.08 and the time at 0.05, the first goes and 0.04 stays
        // as the one to show. The last frame is never dropped, so the final picture remains
        // available.
        while (frames_.size() > 1 && frames_[1].time <= now) {
            // The pixel buffer is kept for the next decode, which saves an allocation a frame.
            spare_ = std::move(frames_.front().bgra);
            frames_.pop_front();
        }
    }
    // Decodes until a frame lies ahead of the clock or the stream ends.
    void CatchUpLocked()
    {
        const double now = StreamTimeLocked();
        // Held at 1.00 with frames 0.04 apart, this goes on until the frame at 1.04 is queued,
        // which proves that 1.00 is the right one to show. Dropping in each round keeps the queue
        // from growing over a long gap.
        while (!source_.AtEnd() && AheadLocked(now) == 0) {
            SFrame frame;
            frame.bgra = std::move(spare_);
            if (source_.Next(frame)) {
                frames_.push_back(std::move(frame));
            }
            DropStaleLocked(now);
        }
    }
    // Queues a single frame so that there is a picture before the clock moves. If none can be
    // decoded the queue stays as it was, which Render takes as a failure.
    void PrerollLocked()
    {
        SFrame frame;
        frame.bgra = std::move(spare_);
        if (source_.Next(frame)) {
            frames_.push_back(std::move(frame));
        }
    }
    // Must be called without mutex_, which the thread needs in order to finish. The flag is set
    // and signalled under the lock so that a sleeping thread cannot miss it. Without a thread it
    // merely leaves stopThread_ true.
    void JoinThread()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopThread_ = true;
            wake_.notify_all();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // The decoder thread's body. It holds the mutex except while asleep, and each round either
    // decodes one frame or sleeps until the next is due. When it falls behind the clock it goes on
    // without sleeping, and the late frames are dropped as stale.
    void Decode()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopThread_) {
            const double now = StreamTimeLocked();
            DropStaleLocked(now);
            CheckCompleteLocked();
            if (!source_.AtEnd() && AheadLocked(now) < kFramesAhead) {
                SFrame frame;
                frame.bgra = std::move(spare_);
                // Decoding holds the lock: readers of the queue wait at most
                // one frame's decode, and the decoder is never read twice.
                if (source_.Next(frame)) {
                    frames_.push_back(std::move(frame));
                }
                arrived_.notify_all();
                continue;
            }
            // The queue now matches the time read at the top of the round; a grab under the
            // hand-set clock waits for this.
            caughtUp_ = true;
            arrived_.notify_all();
            // Sleep until the front frame's successor or the end is due.
            double wait = 0.02;
            for (const SFrame& f : frames_) {
                if (f.time > now) {
                    wait = std::min(wait, f.time - now);
                    break;
                }
            }
            if (source_.AtEnd()) {
                wait = std::min(wait, std::max(0.0, EndTimeLocked() - now));
            }
            // Sleeping releases the mutex. A frame 13 ms ahead gives a 13 ms sleep, one 100 ms
            // ahead the 20 ms maximum, and the 1 ms minimum prevents a busy loop when nothing is
            // left to wait for.
            wake_.wait_for(lock, std::chrono::duration<double>(std::max(wait, 0.001)));
        }
        // Releases a grab still waiting on a thread that is about to end.
        caughtUp_ = true;
        arrived_.notify_all();
    }

    // Starts with the creator's reference, which CoCreateInstance gives up after its query.
    std::atomic<ULONG> references_{1};
    std::mutex mutex_;
    std::condition_variable wake_;     // the decoder thread's
    std::condition_variable arrived_;  // frames for the grabber
    std::thread thread_;
    // False only while a decoder thread runs and is to go on. The grabber's
    // side asks this, never thread_, which the control calls alone touch.
    bool stopThread_ = true;
    bool caughtUp_ = false;
    HANDLE event_ = nullptr;
    std::deque<LONG> events_;
    bool complete_ = false;
    CSource source_;
    // Ordered by rising time; the front is the frame on show or the first one due.
    std::deque<SFrame> frames_;
    std::vector<uint8_t> spare_;
    bool rendered_ = false;
    OAFilterState state_ = State_Stopped;
    // The stream time while not running. While running, runBase_ and runClock_ hold the stream
    // time and clock reading from which it is counted.
    double base_ = 0.0;
    double runBase_ = 0.0;
    double runClock_ = 0.0;
    // Atomic because the grabber sets it without taking mutex_.
    std::atomic<bool> buffering_{false};
    // Owns one reference, which DropGrabber gives back.
    CSampleGrabber* grabber_ = nullptr;

    friend class CSampleGrabber;
};

// The application's access to frames. The graph holds a reference to the grabber, but graph_ is a
// plain pointer, which avoids a cycle that would keep both alive. graphMutex_ is held throughout
// each call into the graph, so the graph cannot finish its destructor while one is under way.
class CSampleGrabber final : public IBaseFilter, public ISampleGrabber {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IBaseFilter) {
            *object = static_cast<IBaseFilter*>(this);
        } else if (riid == IID_ISampleGrabber) {
            *object = static_cast<ISampleGrabber*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE SetOneShot(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetMediaType(const AM_MEDIA_TYPE* type) override
    {
        if (!type) {
            return E_POINTER;
        }
        // Only 32-bit RGB video is ever delivered.
        if (!(type->majortype == MEDIATYPE_Video) || !(type->subtype == MEDIASUBTYPE_RGB32)) {
            return VFW_E_UNSUPPORTED_STREAM;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectedMediaType(AM_MEDIA_TYPE* type) override
    {
        if (!type) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(graphMutex_);
        return graph_ ? graph_->FillMediaType(*type) : VFW_E_NOT_CONNECTED;
    }
    // The setting is remembered here as well, so it may be made before the grabber joins a graph;
    // Attach then passes it on.
    HRESULT STDMETHODCALLTYPE SetBufferSamples(BOOL on) override
    {
        std::lock_guard<std::mutex> lock(graphMutex_);
        buffering_ = on != FALSE;
        if (graph_) {
            graph_->SetBuffering(buffering_);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentBuffer(LONG* size, LONG* buffer) override
    {
        std::lock_guard<std::mutex> lock(graphMutex_);
        if (!graph_) {
            return VFW_E_NOT_CONNECTED;
        }
        return graph_->CurrentBuffer(size, buffer);
    }

    // Called by the graph without its own mutex held. Once Attach(nullptr) returns, no call from
    // this grabber is still inside the graph.
    void Attach(CFilterGraph* graph)
    {
        std::lock_guard<std::mutex> lock(graphMutex_);
        graph_ = graph;
        if (graph_) {
            graph_->SetBuffering(buffering_);
        }
    }

private:
    // Private, so that the object can only be destroyed through Release.
    ~CSampleGrabber() override = default;

    std::atomic<ULONG> references_{1};
    std::mutex graphMutex_;
    CFilterGraph* graph_ = nullptr;
    bool buffering_ = false;
};

HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR)
{
    if (!filter) {
        return E_POINTER;
    }
    ISampleGrabber* grabber = nullptr;
    if (FAILED(filter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber)))) {
        return E_NOINTERFACE;
    }
    // The graph keeps the reference the query gave. The grabber's lock is
    // never taken inside the graph's (its calls take them the other way).
    DropGrabber();
    // The cast is unchecked, so a filter answering to ISampleGrabber must be one made by
    // CoCreateInstance below.
    CSampleGrabber* added = static_cast<CSampleGrabber*>(grabber);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        grabber_ = added;
    }
    added->Attach(this);
    return S_OK;
}

// Takes the pointer out under the mutex, then detaches and releases outside it. A grab holds the
// grabber's lock while waiting for the graph's, so detaching with the mutex held could deadlock.
void CFilterGraph::DropGrabber()
{
    CSampleGrabber* grabber;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        grabber = grabber_;
        grabber_ = nullptr;
    }
    if (grabber) {
        grabber->Attach(nullptr);
        grabber->Release();
    }
}

HRESULT CFilterGraph::Render(std::unique_ptr<CInput> input)
{
    // Comes before the lock because Stop takes the mutex itself; afterwards no thread is using the
    // source about to be replaced.
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!grabber_) {
        return VFW_E_CANNOT_RENDER;
    }
    // Cleared first, so that any failure below leaves a graph that answers as not connected.
    rendered_ = false;
    frames_.clear();
    events_.clear();
    ResetEvent(event_);
    complete_ = false;
    base_ = 0.0;
    const HRESULT hr = source_.Open(std::move(input));
    if (FAILED(hr)) {
        source_.Close();
        return hr;
    }
    // The first frame is decoded now, as a paused graph cues it: a file
    // that yields none does not render.
    PrerollLocked();
    if (frames_.empty()) {
        source_.Close();
        return VFW_E_INVALID_FILE_FORMAT;
    }
    rendered_ = true;
    return S_OK;
}

HRESULT CFilterGraph::FillMediaType(AM_MEDIA_TYPE& type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!rendered_) {
        return VFW_E_NOT_CONNECTED;
    }
    std::memset(&type, 0, sizeof(type));
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB32;
    type.bFixedSizeSamples = TRUE;
    // A 320 by 240 picture takes 307200 bytes.
    type.lSampleSize = ULONG(source_.Width()) * ULONG(source_.Height()) * 4;
    type.formattype = FORMAT_VideoInfo;
    // Ownership of the block passes to the caller through pbFormat, to be freed with
    // CoTaskMemFree.
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (!info) {
        return E_OUTOFMEMORY;
    }
    std::memset(info, 0, sizeof(*info));
    // In 100-nanosecond units: a frame time of 0.04 gives 400000.
    info->AvgTimePerFrame = REFERENCE_TIME(source_.FrameTime() * kUnits + 0.5);
    info->bmiHeader.biSize = 40;
    info->bmiHeader.biWidth = source_.Width();
    // A positive height means bottom-up rows, which is how Convert stores them.
    info->bmiHeader.biHeight = source_.Height();
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biSizeImage = type.lSampleSize;
    type.cbFormat = sizeof(VIDEOINFOHEADER);
    type.pbFormat = reinterpret_cast<BYTE*>(info);
    return S_OK;
}

// Copies out the frame due at the current stream time. A null buffer asks only for the size;
// otherwise *size must come in holding the buffer's capacity. If no frame is due the result is
// VFW_E_WRONG_STATE and the buffer is left alone.
HRESULT CFilterGraph::CurrentBuffer(LONG* size, LONG* buffer)
{
    if (!size) {
        return E_POINTER;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!rendered_ || !buffering_.load()) {
        return VFW_E_WRONG_STATE;
    }
    const LONG needed = LONG(source_.Width() * source_.Height() * 4);
    if (!buffer) {
        *size = needed;
        return S_OK;
    }
    if (*size < needed) {
        return E_INVALIDARG;
    }
    // Also drops stale frames, so once it is true the front is the newest frame whose time has
    // come. It must run with the lock held, as the waits below ensure.
    auto due = [&] {
        const double now = StreamTimeLocked();
        DropStaleLocked(now);
        return !frames_.empty() && frames_.front().time <= now;
    };
    if (stopThread_) {
        // Paused or stopped: the frame at the held time is decoded here.
        CatchUpLocked();
    } else if (gManualClock.load()) {
        // The clock is the test's: wait until the decoder has caught up.
        arrived_.wait(lock, [&] { return caughtUp_ || stopThread_; });
    } else if (!due()) {
        // Waits one frame time at most, so a slow decoder costs the caller a missed frame and not
        // a long block.
        arrived_.wait_for(lock, std::chrono::duration<double>(source_.FrameTime()), due);
    }
    // Asked again because time has passed during the waiting or decoding, and a newer frame may be
    // due.
    if (!due()) {
        return VFW_E_WRONG_STATE;
    }
    std::memcpy(buffer, frames_.front().bgra.data(), size_t(needed));
    *size = needed;
    CheckCompleteLocked();
    return S_OK;
}

}  // namespace

// Makes one of the two known classes and returns the requested interface. On any failure *object
// ends up null.
HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID riid, LPVOID* object)
{
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    // Aggregation into an outer object is not supported.
    if (outer) {
        return E_NOINTERFACE;
    }
    // The libraries' own diagnostics would only repeat what the results say.
    av_log_set_level(AV_LOG_QUIET);
    IUnknown* made = nullptr;
    if (clsid == CLSID_FilterGraph) {
        made = static_cast<IGraphBuilder*>(new CFilterGraph());
    } else if (clsid == CLSID_SampleGrabber) {
        made = static_cast<IBaseFilter*>(new CSampleGrabber());
    } else {
        return REGDB_E_CLASSNOTREG;
    }
    const HRESULT hr = made->QueryInterface(riid, object);
    // Gives up the creation reference. After a successful query the caller's remains; after a
    // failed one this destroys the object.
    made->Release();
    return hr;
}

// Paired with CoTaskMemFree below; the two must stay on the same heap.
LPVOID WINAPI CoTaskMemAlloc(size_t size)
{
    return std::malloc(size);
}

void WINAPI CoTaskMemFree(LPVOID memory)
{
    std::free(memory);
}

// Stores the time before the flag, so a reader that sees the manual clock switched on also sees
// its value. Holding the registry lock during the loop keeps graphs from being destroyed while
// they are told.
void DShowTestSetClock(double seconds)
{
    gClockSeconds = seconds;
    gManualClock = true;
    std::lock_guard<std::mutex> registry(gRegistryMutex);
    for (CFilterGraph* graph : gGraphs) {
        graph->ClockChanged();
    }
}

// Returns to the real clock and wakes every graph, whose decoder may be asleep on a wait reckoned
// from the hand-set time.
void DShowTestClearClock()
{
    gManualClock = false;
    std::lock_guard<std::mutex> registry(gRegistryMutex);
    for (CFilterGraph* graph : gGraphs) {
        graph->ClockChanged();
    }
}

void DShowTestFailRun(bool fail)
{
    gFailRun = fail;
}

// Renders from a copy of the bytes instead of a file. The graph must come from CoCreateInstance
// above, as the cast is unchecked.
HRESULT DShowRenderMemory(IGraphBuilder* graph, const uint8_t* data, size_t size)
{
    if (!graph || (!data && size > 0)) {
        return E_POINTER;
    }
    return static_cast<CFilterGraph*>(graph)->Render(std::make_unique<CMemoryInput>(data, size));
}

uint32_t DShowDecodeFrames(IGraphBuilder* graph, uint32_t count)
{
    return graph ? static_cast<CFilterGraph*>(graph)->DecodeFrames(count) : 0;
}

// Graphs leave the set in their destructor, so a count above zero means that references are still
// held somewhere.
uint32_t DShowLiveGraphs()
{
    std::lock_guard<std::mutex> registry(gRegistryMutex);
    return uint32_t(gGraphs.size());
}
