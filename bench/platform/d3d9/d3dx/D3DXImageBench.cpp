// Loading 1024 x 1024 JPEG and PNG files beside the libraries' own decode of
// the same bytes, and a 2048 x 2048 DXT5 DDS of 12 levels beside a copy of its bytes.
// goal: 1.3x BM_LibJpegDecode for BM_LoadJpeg
// goal: 1.3x BM_LibPngDecode for BM_LoadPng
// goal: 1.5x BM_CopyDdsBytes for BM_LoadDds
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/d3d9/d3dx9.h"
#include "tools/d3dx/ToolDevice.h"
#include "tools/d3dx/ToolImageFiles.h"

namespace {

using tools::d3dx::Bytes;

// Times D3DX image loading against plain library work on the same bytes. Each input file is built
// on first use and kept in a function-local static, so a loader and its counterpart read one
// buffer and the encoding cost is paid once. The loaders go through Load and LoadOnce, which
// create and release a managed texture on the one shared device. The counterparts write into a
// buffer allocated before their timed loop.
IDirect3DDevice9* Device()
{
    static IDirect3DDevice9* device = tools::d3dx::HeadlessDevice(1ull << 30);
    return device;
}

// A smooth picture with some detail, so that both codecs have work to do.
Bytes Picture(uint32_t size)
{
    Bytes bgrx(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            uint8_t* p = &bgrx[(size_t(y) * size + x) * 4];
            // The low bits of x * y add up to 15 of fine detail, and the cast wraps the sum: at x
            // = 1023, y = 1 it is 255 + 15 = 270, stored as 14.
            p[0] = uint8_t(x / 4 + ((x * y) & 15));
            p[1] = uint8_t(y / 4);
            p[2] = uint8_t((x + y) / 8);
            p[3] = 255;
        }
    return bgrx;
}

const Bytes& JpegFile()
{
    static const Bytes file = tools::d3dx::JpegFile(1024, 1024, Picture(1024), 90);
    return file;
}

const Bytes& PngFile()
{
    static const Bytes file = [] {
        const Bytes bgrx = Picture(1024);
        tools::d3dx::PngShape shape;
        shape.kind = tools::d3dx::PngKind::Rgb;
        shape.width = shape.height = 1024;
        // Reverses BGRX to RGB and drops the fourth byte, since an Rgb shape takes three samples
        // per pixel.
        for (size_t i = 0; i < bgrx.size(); i += 4) shape.samples.insert(shape.samples.end(), {bgrx[i + 2], bgrx[i + 1], bgrx[i]});
        return tools::d3dx::PngFile(shape);
    }();
    return file;
}

const Bytes& DdsFile()
{
    static const Bytes file = [] {
        tools::d3dx::DdsShape shape;
        shape.format = D3DFMT_DXT5;
        shape.width = shape.height = 2048;
        // The full chain: 2048 is 2 to the 11th, so halving down to 1 x 1 gives 11 + 1 levels.
        shape.levels = 12;
        return tools::d3dx::DdsFile(shape);
    }();
    return file;
}

bool LoadOnce(const Bytes& file)
{
    IDirect3DTexture9* t = nullptr;
    // Size, level count and format all come from the file, so the DDS keeps its 12 levels and its
    // DXT5 format. Colour key 0 turns keying off.
    D3DXCreateTextureFromFileInMemoryEx(Device(), file.data(), UINT(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                                        D3DX_FROM_FILE, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                        D3DX_DEFAULT, 0, nullptr, nullptr, &t);
    // The result code is dropped; t starts null, so a null here means the load failed.
    if (!t) return false;
    t->Release();
    return true;
}

// Every side runs once before timing (the device, the file, the library's
// first use), so that a short run does not time a cold start.
void Load(benchmark::State& state, const Bytes& file)
{
    LoadOnce(file);
    for (auto _ : state)
        if (!LoadOnce(file)) state.SkipWithError("load failed");
}

void BM_LoadJpeg(benchmark::State& state) { Load(state, JpegFile()); }
void BM_LoadPng(benchmark::State& state) { Load(state, PngFile()); }
void BM_LoadDds(benchmark::State& state) { Load(state, DdsFile()); }

// The manager must stay the first member: JpegExit casts a pointer to it back to the whole struct.
struct JpegFail {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};
// libjpeg requires that error_exit never returns; its default would end the process.
void JpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegFail*>(c->err)->jump, 1); }

int LibJpegDecode(const Bytes* file, uint8_t* out)
{
    jpeg_decompress_struct cinfo;
    JpegFail fail;
    cinfo.err = jpeg_std_error(&fail.manager);
    fail.manager.error_exit = JpegExit;
    // Armed before the first libjpeg call that can fail, because JpegExit jumps back here.
    if (setjmp(fail.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file->data(), file->size());
    jpeg_read_header(&cinfo, TRUE);
    // Must follow jpeg_read_header, which sets the default colour space, and precede
    // jpeg_start_decompress.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, which ends the loop. Rows are packed: row
        // 3 of a 1024-wide image starts at byte 12288, so out must hold width x height x 4 bytes.
        JSAMPROW row = out + size_t(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

void BM_LibJpegDecode(benchmark::State& state)
{
    std::vector<uint8_t> out(1024 * 1024 * 4);
    LibJpegDecode(&JpegFile(), out.data());
    for (auto _ : state) {
        LibJpegDecode(&JpegFile(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_LibPngDecode(benchmark::State& state)
{
    std::vector<uint8_t> out(1024 * 1024 * 4);
    PngFile();
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, PngFile().data(), PngFile().size());
        // Set between the two calls: the first fills in the file's own format, the second converts
        // to this one.
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_CopyDdsBytes(benchmark::State& state)
{
    std::vector<uint8_t> out(DdsFile().size());
    std::memcpy(out.data(), DdsFile().data(), out.size());
    for (auto _ : state) {
        std::memcpy(out.data(), DdsFile().data(), out.size());
        // Keeps the compiler from dropping a copy whose result is never read.
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibJpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibPngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyDdsBytes)->Unit(benchmark::kMillisecond);
