/*
 * Encodes a plain-coloured test clip, or a silent audio track, with FFmpeg and hands back the ASF
 * file as bytes. ToolWriteVideo checks the settings, opens a temporary file and passes the muxer
 * to one of two stream writers. Each writer opens its encoder, writes the header, pushes frames
 * through Encode, flushes with a null frame and writes the trailer, and that order must hold. The
 * finished file is then read back and deleted. The last two functions work on bytes already made
 * and damage a copy of them.
 */
#include "tools/video/ToolVideoWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace {

// Chroma is centred on 128, so a grey gives u = v = 128. The marker colour 0xF0F0F0 has all
// channels at 240 and becomes y = 16 + 240 x 0.859 = 222, u = 128, v = 128.
void YuvOf(uint32_t rgb, uint8_t& y, uint8_t& u, uint8_t& v)
{
    const double r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    // Range checks come before the cast because converting an out-of-range double to uint8_t is
    // undefined; adding 0.5 rounds to nearest.
    auto clamp = [](double x) { return uint8_t(x < 0 ? 0 : x > 255 ? 255 : x + 0.5); };
    // BT.601 limited range, as the decoder's conversion assumes.
    y = clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b);
    u = clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b);
    v = clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b);
}

// Sends one frame and writes out whatever packets the encoder has ready, which may be none or
// several. A null frame starts the flush, after which the encoder takes no more frames.
bool Encode(AVCodecContext* codec, AVFrame* frame, AVFormatContext* format, AVStream* stream, AVPacket* packet)
{
    if (avcodec_send_frame(codec, frame) < 0) {
        return false;
    }
    for (;;) {
        const int got = avcodec_receive_packet(codec, packet);
        // EAGAIN means the encoder wants another frame first, and EOF that a flush has finished.
        // Both are the normal way out of the loop; other negative codes are failures.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return true;
        }
        if (got < 0) {
            return false;
        }
        // The muxer may pick its own time base when the header is written, so encoder ticks are
        // converted to stream ticks here.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(format, packet) < 0) {
            return false;
        }
    }
}

bool WriteVideoStream(AVFormatContext* format, const SToolVideo& video)
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    AVStream* stream = encoder ? avformat_new_stream(format, nullptr) : nullptr;
    AVCodecContext* codec = stream ? avcodec_alloc_context3(encoder) : nullptr;
    if (!codec) {
        return false;
    }
    codec->width = video.width;
    codec->height = video.height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, video.rate};
    codec->framerate = AVRational{video.rate, 1};
    codec->gop_size = 5;
    // Four bits a pixel: 64 x 48 at 10 frames a second gives 122880. The cast comes first so the
    // product is worked out in 64 bits.
    codec->bit_rate = int64_t(video.width) * video.height * video.rate * 4;
    codec->thread_count = 1;
    // Formats with this flag keep the codec's setup data in the file header instead of in the
    // packets, and the encoder must know before it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // Parameters are copied only after opening, since opening fills in the codec's extra data that
    // the muxer needs for the header.
    bool ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
              avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    ok = ok && frame && packet && avformat_write_header(format, nullptr) >= 0;
    if (ok) {
        frame->format = codec->pix_fmt;
        frame->width = video.width;
        frame->height = video.height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    for (int32_t i = 0; ok && i < video.frames; ++i) {
        // The encoder may still hold a reference to the last frame's buffer; this gives the frame
        // a buffer of its own before it is painted over.
        ok = av_frame_make_writable(frame) >= 0;
        uint8_t y, u, v, my, mu, mv;
        // The given colours repeat: with three of them, frame 4 takes colours[1].
        const uint32_t colour = video.colours.empty() ? ToolVideoFrameColour(video.firstColour + i)
                                                      : video.colours[size_t(i) % video.colours.size()];
        YuvOf(colour, y, u, v);
        // Without a marker the band gets the frame's own colour, so the loops below need no
        // separate case.
        YuvOf(video.marker ? kToolVideoMarkerColour : colour, my, mu, mv);
        for (int32_t row = 0; ok && row < video.height; ++row) {
            std::memset(frame->data[0] + row * frame->linesize[0], row < kToolVideoMarkerRows ? my : y,
                        size_t(video.width));
        }
        // Chroma planes have half the size, rounded up for odd sides. Chroma row n covers picture
        // rows 2n and 2n + 1, so the 8 marker rows are chroma rows 0 to 3.
        for (int32_t row = 0; ok && row < (video.height + 1) / 2; ++row) {
            const bool marker = row * 2 < kToolVideoMarkerRows;
            std::memset(frame->data[1] + row * frame->linesize[1], marker ? mu : u, size_t((video.width + 1) / 2));
            std::memset(frame->data[2] + row * frame->linesize[2], marker ? mv : v, size_t((video.width + 1) / 2));
        }
        // Timestamps count in units of 1 / rate seconds, so the frame index serves as it is.
        frame->pts = i;
        ok = ok && Encode(codec, frame, format, stream, packet);
    }
    // The flush must precede the trailer, or packets still held in the encoder would be missing
    // from the file.
    ok = ok && Encode(codec, nullptr, format, stream, packet) && av_write_trailer(format) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    return ok;
}

bool WriteAudioStream(AVFormatContext* format, const SToolVideo& video)
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    AVStream* stream = encoder ? avformat_new_stream(format, nullptr) : nullptr;
    AVCodecContext* codec = stream ? avcodec_alloc_context3(encoder) : nullptr;
    if (!codec) {
        return false;
    }
    codec->sample_rate = 22050;
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&codec->ch_layout, 1);
    codec->bit_rate = 32000;
    codec->time_base = AVRational{1, codec->sample_rate};
    bool ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
              avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
    stream->time_base = codec->time_base;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    ok = ok && frame && packet && avformat_write_header(format, nullptr) >= 0;
    // Samples needed to match the video's length: 10 frames at rate 10 give 22050, one second.
    const int64_t total = int64_t(codec->sample_rate) * video.frames / std::max(video.rate, 1);
    // The encoder sets frame_size when opened. Only whole frames are sent, so the sound can run
    // slightly over: with 1024 samples a frame, 22050 samples take 22 frames, or 22528.
    for (int64_t at = 0; ok && at < total; at += codec->frame_size) {
        frame->format = codec->sample_fmt;
        frame->nb_samples = codec->frame_size;
        frame->sample_rate = codec->sample_rate;
        ok = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
        if (ok) {
            std::memset(frame->data[0], 0, size_t(frame->nb_samples) * sizeof(float));
            frame->pts = at;
            ok = Encode(codec, frame, format, stream, packet);
        }
        // Drops the buffer and resets the fields, which is why each pass fills in the format and
        // layout again.
        av_frame_unref(frame);
    }
    ok = ok && Encode(codec, nullptr, format, stream, packet) && av_write_trailer(format) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    return ok;
}

}  // namespace

// Each channel steps by its own stride and wraps in its own range: red 40 to 199, green 51 to 200,
// blue 60 to 199. Frame 0 is (40, 200, 60) and frame 1 is (77, 177, 121).
uint32_t ToolVideoFrameColour(int32_t frame)
{
    // Steps that keep neighbours far apart and away from black and white.
    const uint32_t r = 40 + uint32_t(frame * 37) % 160;
    const uint32_t g = 200 - uint32_t(frame * 23) % 150;
    const uint32_t b = 60 + uint32_t(frame * 61) % 140;
    return (r << 16) | (g << 8) | b;
}

std::vector<uint8_t> ToolWriteVideo(const SToolVideo& video)
{
    std::vector<uint8_t> bytes;
    if (video.width <= 0 || video.height <= 0 || video.rate <= 0 || video.frames < 0) {
        return bytes;
    }
    // The muxer fills in its packets by seeking back, so it writes to a
    // real file, read back whole.
    char path[] = "/tmp/tool_video_XXXXXX";
    // mkstemp creates the file and writes its unique name into path. The descriptor itself is not
    // needed, as FFmpeg opens the file again by name.
    const int descriptor = mkstemp(path);
    if (descriptor < 0) {
        return bytes;
    }
    close(descriptor);
    AVFormatContext* format = nullptr;
    bool ok = avformat_alloc_output_context2(&format, nullptr, "asf", nullptr) >= 0 && format &&
              avio_open(&format->pb, path, AVIO_FLAG_WRITE) >= 0;
    if (ok) {
        ok = video.audioOnly ? WriteAudioStream(format, video) : WriteVideoStream(format, video);
        // Closing flushes the buffered output, so it has to happen before the file is read back.
        // Freeing the format context would not close it.
        avio_closep(&format->pb);
    }
    avformat_free_context(format);
    if (ok) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path);
    return bytes;
}

bool ToolWriteVideoFile(const std::string& path, const SToolVideo& video)
{
    const std::vector<uint8_t> bytes = ToolWriteVideo(video);
    if (bytes.empty()) {
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write, and its result counts because buffered bytes may fail
    // only then.
    return std::fclose(file) == 0 && ok;
}

std::vector<uint8_t> ToolVideoTruncated(const std::vector<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2));
}

// Looks for width and height as adjacent little-endian fields; 64 x 48 is the byte run 40 00 00 00
// 30 00 00 00. If nothing matches, the copy comes back unchanged.
std::vector<uint8_t> ToolVideoWithFrameSize(const std::vector<uint8_t>& bytes, const SToolVideo& video,
                                            uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out = bytes;
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out[at + size_t(i)] = uint8_t(value >> (8 * i));
        }
    };
    auto get = [&](size_t at) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= uint32_t(out[at + size_t(i)]) << (8 * i);
        }
        return value;
    };
    // Only the header: the stream properties carry the size twice.
    const size_t end = std::min<size_t>(out.size(), 4096);
    // Steps byte by byte because the fields need not be aligned; the bound keeps all eight bytes
    // inside the searched range.
    for (size_t at = 0; at + 8 <= end; ++at) {
        if (get(at) == uint32_t(video.width) && get(at + 4) == uint32_t(video.height)) {
            put(at, width);
            put(at + 4, height);
        }
    }
    return out;
}
