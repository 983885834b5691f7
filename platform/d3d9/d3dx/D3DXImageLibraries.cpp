#include "platform/d3d9/d3dx/D3DXImageLibraries.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <png.h>

namespace platform::d3dx {

namespace {

// What the library functions below share with their callers: plain data
// only, so that a jump out of the library skips nothing with a destructor.
// Memory comes from the caller through 'allocate', which never throws.
struct LibraryJob {
    const uint8_t* input = nullptr;
    size_t inputSize = 0;
    size_t inputPosition = 0;
    uint64_t maxWidth = 0, maxHeight = 0, maxBytes = 0;
    bool texels = false;
    // Results.
    uint32_t width = 0, height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // Allocates 'bytes' for the texels; null when it cannot.
    uint8_t* (*allocate)(void* owner, size_t bytes) = nullptr;
    // Appends encoded bytes; false when it cannot.
    bool (*append)(void* owner, const uint8_t* bytes, size_t count) = nullptr;
    void* owner = nullptr;
    // When set, the texels go straight into these rows (of exactly
    // targetWidth x targetHeight) instead of memory from 'allocate'.
    uint8_t* target = nullptr;
    size_t targetPitch = 0;
    uint32_t targetWidth = 0, targetHeight = 0;
    // Row pointers, owned by the job's function and freed on every exit.
    uint8_t** rows = nullptr;
    // libjpeg's in-memory destination, freed on every exit.
    unsigned char* jpegOutput = nullptr;
    unsigned long jpegOutputSize = 0;
    // Encoding input.
    const uint8_t* source = nullptr;
    uint32_t sourceBytesPerTexel = 0;
    int quality = 90;
};

bool Within(const LibraryJob& job, uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= job.maxWidth && height <= job.maxHeight &&
           width * height * 4 <= job.maxBytes;
}

// ---------------------------------------------------------------------------
// PNG

void PngError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void PngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void PngRead(png_structp png, png_bytep out, size_t count)
{
    auto* job = static_cast<LibraryJob*>(png_get_io_ptr(png));
    if (count > job->inputSize - job->inputPosition) {
        png_error(png, "read past the end of the file");
    }
    std::memcpy(out, job->input + job->inputPosition, count);
    job->inputPosition += count;
}

// 0 when decoded (or, without texels, when the header was read).
int PngDecodeJob(LibraryJob* job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, PngError, PngWarning);
    if (!png) {
        return 1;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 1;
    }
    if (setjmp(png_jmpbuf(png))) {
        std::free(job->rows);
        job->rows = nullptr;
        png_destroy_read_struct(&png, &info, nullptr);
        return 1;
    }
    png_set_read_fn(png, job, PngRead);
    png_set_user_limits(png, 0x7FFFFFFFu, 0x7FFFFFFFu);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool grey = (colour & PNG_COLOR_MASK_COLOR) == 0 && colour != PNG_COLOR_TYPE_PALETTE;
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    if (!Within(*job, width, height)) {
        png_error(png, "image too large");
    }
    job->width = width;
    job->height = height;
    job->format = grey && !alpha ? D3DFMT_L8 : alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (!job->texels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (transparency) {
        png_set_tRNS_to_alpha(png);
    }
    if (grey && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (depth == 16) {
        png_set_strip_16(png);
    }
    if (grey && alpha) {
        png_set_gray_to_rgb(png);
    }
    const uint32_t channels = job->format == D3DFMT_L8 ? 1 : 4;
    if (channels == 4) {
        png_set_bgr(png);
        if (!alpha) {
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        }
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * channels) {
        png_error(png, "unexpected row size");
    }
    uint8_t* texels = nullptr;
    size_t pitch = size_t(width) * channels;
    if (job->target) {
        if (width != job->targetWidth || height != job->targetHeight || channels != 4) {
            png_error(png, "not the target's size or format");
        }
        texels = job->target;
        pitch = job->targetPitch;
    } else {
        texels = job->allocate(job->owner, size_t(width) * height * channels);
    }
    job->rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * height));
    if (!texels || !job->rows) {
        png_error(png, "out of memory");
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        job->rows[y] = texels + size_t(y) * pitch;
    }
    png_read_image(png, job->rows);
    std::free(job->rows);
    job->rows = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}

void PngWrite(png_structp png, png_bytep bytes, size_t count)
{
    auto* job = static_cast<LibraryJob*>(png_get_io_ptr(png));
    if (!job->append(job->owner, bytes, count)) {
        png_error(png, "out of memory");
    }
}

void PngFlush(png_structp /*png*/) {}

int PngEncodeJob(LibraryJob* job)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, PngError, PngWarning);
    if (!png) {
        return 1;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return 1;
    }
    if (setjmp(png_jmpbuf(png))) {
        std::free(job->rows);
        job->rows = nullptr;
        png_destroy_write_struct(&png, &info);
        return 1;
    }
    png_set_write_fn(png, job, PngWrite, PngFlush);
    const bool grey = job->format == D3DFMT_L8, alpha = job->format == D3DFMT_A8R8G8B8;
    png_set_IHDR(png, info, job->width, job->height, 8,
                 grey ? PNG_COLOR_TYPE_GRAY : alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (!grey) {
        png_set_bgr(png);
        if (!alpha) {
            png_set_filler(png, 0, PNG_FILLER_AFTER);
        }
    }
    job->rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * job->height));
    if (!job->rows) {
        png_error(png, "out of memory");
    }
    for (uint32_t y = 0; y < job->height; ++y) {
        job->rows[y] = const_cast<uint8_t*>(job->source) + size_t(y) * job->width * job->sourceBytesPerTexel;
    }
    png_write_image(png, job->rows);
    png_write_end(png, info);
    std::free(job->rows);
    job->rows = nullptr;
    png_destroy_write_struct(&png, &info);
    return 0;
}

// ---------------------------------------------------------------------------
// JPEG

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr common) { std::longjmp(reinterpret_cast<JpegError*>(common->err)->jump, 1); }
void JpegMessage(j_common_ptr /*common*/) {}

int JpegDecodeJob(LibraryJob* job)
{
    jpeg_decompress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegMessage;
    if (setjmp(error.jump)) {
        std::free(job->rows);
        job->rows = nullptr;
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, job->input, static_cast<unsigned long>(job->inputSize));
    jpeg_read_header(&cinfo, TRUE);
    if (!Within(*job, cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    job->width = cinfo.image_width;
    job->height = cinfo.image_height;
    job->format = D3DFMT_X8R8G8B8;
    if (!job->texels) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    // B, G, R, X: the memory order of X8R8G8B8.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4 || cinfo.output_width != job->width || cinfo.output_height != job->height) {
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    uint8_t* texels = nullptr;
    size_t pitch = size_t(job->width) * 4;
    if (job->target) {
        if (job->width != job->targetWidth || job->height != job->targetHeight) {
            jpeg_destroy_decompress(&cinfo);
            return 1;
        }
        texels = job->target;
        pitch = job->targetPitch;
    } else {
        texels = job->allocate(job->owner, pitch * job->height);
    }
    if (!texels) {
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = texels + size_t(cinfo.output_scanline) * pitch;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            jpeg_destroy_decompress(&cinfo);
            return 1;
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

int JpegEncodeJob(LibraryJob* job)
{
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(job->jpegOutput);
        job->jpegOutput = nullptr;
        return 1;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job->jpegOutput, &job->jpegOutputSize);
    cinfo.image_width = job->width;
    cinfo.image_height = job->height;
    const bool grey = job->format == D3DFMT_L8;
    cinfo.input_components = grey ? 1 : 4;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job->quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<uint8_t*>(job->source) + size_t(cinfo.next_scanline) * job->width * job->sourceBytesPerTexel;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const bool kept = job->append(job->owner, job->jpegOutput, job->jpegOutputSize);
    std::free(job->jpegOutput);
    job->jpegOutput = nullptr;
    return kept ? 0 : 1;
}

uint8_t* AllocateTexels(void* owner, size_t bytes)
{
    try {
        auto* texels = static_cast<std::vector<uint8_t>*>(owner);
        texels->resize(bytes);
        return texels->data();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool AppendBytes(void* owner, const uint8_t* bytes, size_t count)
{
    try {
        auto* file = static_cast<std::vector<uint8_t>*>(owner);
        file->insert(file->end(), bytes, bytes + count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

HRESULT Decode(int (*run)(LibraryJob*), const uint8_t* data, size_t size, const ImageLimits& limits, bool texels,
               DecodedImage& image)
{
    LibraryJob job;
    job.input = data;
    job.inputSize = size;
    job.maxWidth = limits.maxWidth;
    job.maxHeight = limits.maxHeight;
    job.maxBytes = limits.maxBytes;
    job.texels = texels;
    job.allocate = AllocateTexels;
    job.owner = &image.texels;
    if (run(&job) != 0) {
        image.texels.clear();
        return D3DXERR_INVALIDDATA;
    }
    image.width = job.width;
    image.height = job.height;
    image.format = job.format;
    return S_OK;
}

HRESULT Encode(int (*run)(LibraryJob*), const uint8_t* texels, UINT width, UINT height, D3DFORMAT format, int quality,
               std::vector<uint8_t>& file)
{
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8 && format != D3DFMT_L8) {
        return D3DERR_INVALIDCALL;
    }
    LibraryJob job;
    job.width = width;
    job.height = height;
    job.format = format;
    job.source = texels;
    job.sourceBytesPerTexel = format == D3DFMT_L8 ? 1 : 4;
    job.quality = quality;
    job.append = AppendBytes;
    job.owner = &file;
    file.clear();
    if (run(&job) != 0) {
        file.clear();
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace

namespace {

// Whether every chunk before the end chunk lies within the file. libpng
// allocates and zeroes what an ancillary chunk claims before it reads it, so
// a few bytes could claim a gigabyte.
bool PngChunksWithinFile(const uint8_t* data, size_t size)
{
    size_t at = 8;
    while (size - at >= 12) {
        const uint64_t length = uint64_t(data[at]) << 24 | uint64_t(data[at + 1]) << 16 |
                                uint64_t(data[at + 2]) << 8 | uint64_t(data[at + 3]);
        if (length > size - at - 12) {
            return false;
        }
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) {
            return true;
        }
        at += size_t(length) + 12;
    }
    return true;
}

}  // namespace

HRESULT DecodePng(const uint8_t* data, size_t size, const ImageLimits& limits, bool texels, DecodedImage& image)
{
    if (size < 8 || !PngChunksWithinFile(data, size)) {
        return D3DXERR_INVALIDDATA;
    }
    return Decode(PngDecodeJob, data, size, limits, texels, image);
}

HRESULT DecodeJpeg(const uint8_t* data, size_t size, const ImageLimits& limits, bool texels, DecodedImage& image)
{
    return Decode(JpegDecodeJob, data, size, limits, texels, image);
}

namespace {

HRESULT DecodeInto(int (*run)(LibraryJob*), const uint8_t* data, size_t size, const ImageLimits& limits, UINT width,
                   UINT height, uint8_t* rows, size_t pitch)
{
    if (!rows || pitch < size_t(width) * 4) {
        return D3DERR_INVALIDCALL;
    }
    LibraryJob job;
    job.input = data;
    job.inputSize = size;
    job.maxWidth = limits.maxWidth;
    job.maxHeight = limits.maxHeight;
    job.maxBytes = limits.maxBytes;
    job.texels = true;
    job.target = rows;
    job.targetPitch = pitch;
    job.targetWidth = width;
    job.targetHeight = height;
    return run(&job) == 0 ? S_OK : D3DXERR_INVALIDDATA;
}

}  // namespace

HRESULT DecodeJpegInto(const uint8_t* data, size_t size, const ImageLimits& limits, UINT width, UINT height,
                       uint8_t* rows, size_t pitch)
{
    return DecodeInto(JpegDecodeJob, data, size, limits, width, height, rows, pitch);
}

HRESULT DecodePngInto(const uint8_t* data, size_t size, const ImageLimits& limits, UINT width, UINT height,
                      uint8_t* rows, size_t pitch)
{
    if (size < 8 || !PngChunksWithinFile(data, size)) {
        return D3DXERR_INVALIDDATA;
    }
    return DecodeInto(PngDecodeJob, data, size, limits, width, height, rows, pitch);
}

HRESULT EncodePng(const uint8_t* texels, UINT width, UINT height, D3DFORMAT format, std::vector<uint8_t>& file)
{
    return Encode(PngEncodeJob, texels, width, height, format, 0, file);
}

HRESULT EncodeJpeg(const uint8_t* texels, UINT width, UINT height, D3DFORMAT format, int quality,
                   std::vector<uint8_t>& file)
{
    return Encode(JpegEncodeJob, texels, width, height, format, quality, file);
}

}  // namespace platform::d3dx
