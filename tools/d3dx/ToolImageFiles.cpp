#include "tools/d3dx/ToolImageFiles.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "base/BaseMemoryStream.h"

namespace tools::d3dx {

namespace {

Bytes Take(const CBaseMemoryStreamOut& out) { return Bytes(out.GetBuffer(), out.GetBuffer() + out.Tell()); }

bool Block(D3DFORMAT f)
{
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

uint32_t TexelBytes(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_DXT1: return 8;
    case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5: return 16;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_A8L8: case D3DFMT_L16:
    case D3DFMT_V8U8: case D3DFMT_R16F: return 2;
    case D3DFMT_A8: case D3DFMT_L8: return 1;
    case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F: return 8;
    case D3DFMT_A32B32G32R32F: return 16;
    default: return 4;
    }
}

struct Masks {
    D3DFORMAT format;
    uint32_t flags, bits, r, g, b, a;
};
const Masks kMasks[] = {
    {D3DFMT_A8R8G8B8, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, 0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R8G8B8, 0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, 0x40, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_A1R5G5B5, 0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DFMT_A4R4G4B4, 0x41, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DFMT_G16R16, 0x40, 32, 0xFFFF, 0xFFFF0000, 0, 0},
    {D3DFMT_L8, 0x20000, 8, 0xFF, 0, 0, 0},
    {D3DFMT_A8L8, 0x20001, 16, 0xFF, 0, 0, 0xFF00},
    {D3DFMT_L16, 0x20000, 16, 0xFFFF, 0, 0, 0},
    {D3DFMT_A8, 0x2, 8, 0, 0, 0, 0xFF},
    {D3DFMT_V8U8, 0x80000, 16, 0xFF, 0xFF00, 0, 0},
};

}  // namespace

uint64_t DdsLevelBytes(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth)
{
    if (Block(format)) {
        return uint64_t((width + 3) / 4) * ((height + 3) / 4) * TexelBytes(format) * depth;
    }
    return uint64_t(width) * height * TexelBytes(format) * depth;
}

Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = uint8_t(seed + i * 7 + i / 251);
    }
    return bytes;
}

Bytes DdsFile(const DdsShape& s)
{
    const uint32_t faces = s.cube ? 6 : 1;
    const uint32_t depth = s.volume ? s.depth : 1;
    const uint64_t tightRow = Block(s.format) ? uint64_t((s.width + 3) / 4) * TexelBytes(s.format)
                                              : uint64_t(s.width) * TexelBytes(s.format);
    const uint64_t rows = Block(s.format) ? (s.height + 3) / 4 : s.height;
    const uint64_t topBytes = (s.pitch ? s.pitch : tightRow) * rows * depth;
    uint64_t faceBytes = topBytes;
    for (uint32_t l = 1; l < s.levels; ++l) {
        faceBytes += DdsLevelBytes(s.format, std::max(1u, s.width >> l), std::max(1u, s.height >> l),
                                   std::max(1u, depth >> l));
    }
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000 | (s.pitch ? 0x8 : 0x80000);
    if (s.levels > 1) flags |= 0x20000;
    if (s.volume) flags |= 0x800000;
    CBaseMemoryStreamOut out;
    out.WriteUInt32(0x20534444u).WriteUInt32(124).WriteUInt32(flags).WriteUInt32(s.height).WriteUInt32(s.width);
    out.WriteUInt32(s.pitchOrLinearSize ? *s.pitchOrLinearSize : s.pitch ? s.pitch : uint32_t(topBytes));
    out.WriteUInt32(s.volume ? s.depth : 0).WriteUInt32(s.levels);
    for (int i = 0; i < 11; ++i) out.WriteUInt32(0);
    const Masks* m = nullptr;
    for (const Masks& candidate : kMasks) {
        if (candidate.format == s.format) m = &candidate;
    }
    out.WriteUInt32(32);
    if (m && !s.fourCC) {
        out.WriteUInt32(m->flags).WriteUInt32(0).WriteUInt32(m->bits);
        out.WriteUInt32(m->r).WriteUInt32(m->g).WriteUInt32(m->b).WriteUInt32(m->a);
    } else {
        out.WriteUInt32(0x4).WriteUInt32(s.fourCC ? *s.fourCC : uint32_t(s.format));
        for (int i = 0; i < 5; ++i) out.WriteUInt32(0);
    }
    uint32_t caps = 0x1000 | (s.levels > 1 ? 0x400008 : 0) | (s.cube || s.volume ? 0x8 : 0);
    uint32_t caps2 = (s.cube ? 0xFE00 : 0) | (s.volume ? 0x200000 : 0);
    out.WriteUInt32(caps).WriteUInt32(caps2).WriteUInt32(0).WriteUInt32(0).WriteUInt32(0);
    const Bytes data = s.data.empty() ? Pattern(size_t(faceBytes * faces), 3) : s.data;
    out.Write(data.data(), uint32_t(data.size()));
    Bytes file = Take(out);
    file.resize(file.size() - std::min<size_t>(file.size(), s.truncate));
    return file;
}

Bytes TgaRle(const Bytes& values, uint32_t bytesPer)
{
    Bytes out;
    const size_t count = values.size() / bytesPer;
    auto same = [&](size_t a, size_t b) {
        return std::memcmp(&values[a * bytesPer], &values[b * bytesPer], bytesPer) == 0;
    };
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), values.begin() + i * bytesPer, values.begin() + (i + 1) * bytesPer);
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1))) ++raw;
        out.push_back(uint8_t(raw - 1));
        out.insert(out.end(), values.begin() + i * bytesPer, values.begin() + (i + raw) * bytesPer);
        i += raw;
    }
    return out;
}

Bytes TgaFile(const TgaShape& s)
{
    CBaseMemoryStreamOut out;
    const uint32_t entryBytes = (s.mapEntryBits + 7) / 8;
    out.WriteUInt8(uint8_t(s.id.size())).WriteUInt8(s.map.empty() ? 0 : 1).WriteUInt8(s.type);
    out.WriteUInt16(s.mapFirst).WriteUInt16(uint16_t(entryBytes ? s.map.size() / entryBytes : 0));
    out.WriteUInt8(s.mapEntryBits);
    out.WriteUInt16(0).WriteUInt16(0).WriteUInt16(s.width).WriteUInt16(s.height).WriteUInt8(s.bits);
    out.WriteUInt8(s.descriptor);
    out.Write(s.id.data(), uint32_t(s.id.size()));
    out.Write(s.map.data(), uint32_t(s.map.size()));
    const Bytes values = s.type >= 9 && !s.packed ? TgaRle(s.values, (s.bits + 7) / 8) : s.values;
    out.Write(values.data(), uint32_t(values.size()));
    return Take(out);
}

Bytes BmpFile(uint32_t width, uint32_t height, uint16_t bits, bool topDown, const Bytes& bgra)
{
    const uint32_t bytes = bits / 8;
    const uint32_t rowBytes = (width * bytes + 3) / 4 * 4;
    CBaseMemoryStreamOut out;
    out.WriteUInt16(0x4D42).WriteUInt32(54 + rowBytes * height).WriteUInt16(0).WriteUInt16(0).WriteUInt32(54);
    out.WriteUInt32(40).WriteInt32(int32_t(width)).WriteInt32(topDown ? -int32_t(height) : int32_t(height));
    out.WriteUInt16(1).WriteUInt16(bits).WriteUInt32(0).WriteUInt32(rowBytes * height);
    out.WriteUInt32(2835).WriteUInt32(2835).WriteUInt32(0).WriteUInt32(0);
    for (uint32_t i = 0; i < height; ++i) {
        const uint32_t y = topDown ? i : height - 1 - i;
        Bytes row(rowBytes, 0xEE);  // padding that must not be read as texels
        for (uint32_t x = 0; x < width; ++x) {
            std::memcpy(&row[x * bytes], &bgra[(size_t(y) * width + x) * 4], bytes);
        }
        out.Write(row.data(), rowBytes);
    }
    return Take(out);
}

namespace {

void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}
void PngAppend(png_structp png, png_bytep data, size_t size)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
void PngNoFlush(png_structp) {}

// Plain data only across the jump.
int PngWrite(const PngShape* s, int colour, uint32_t rowBytes, Bytes* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 1;
    }
    png_set_write_fn(png, out, PngAppend, PngNoFlush);
    png_set_IHDR(png, info, s->width, s->height, s->bitDepth, colour,
                 s->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(s->palette.data()), int(s->palette.size() / 3));
        if (!s->transparency.empty()) {
            png_set_tRNS(png, info, s->transparency.data(), int(s->transparency.size()), nullptr);
        }
    }
    png_write_info(png, info);
    const int passes = s->interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < s->height; ++y) {
            png_write_row(png, s->samples.data() + size_t(y) * rowBytes);
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

struct JpegFail {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};
void JpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegFail*>(c->err)->jump, 1); }

int JpegWrite(uint32_t width, uint32_t height, const uint8_t* bgrx, int quality, unsigned char** buffer,
              unsigned long* size)
{
    jpeg_compress_struct cinfo;
    JpegFail fail;
    cinfo.err = jpeg_std_error(&fail.manager);
    fail.manager.error_exit = JpegExit;
    if (setjmp(fail.jump)) {
        jpeg_destroy_compress(&cinfo);
        return 1;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < height) {
        JSAMPROW row = const_cast<uint8_t*>(bgrx) + size_t(cinfo.next_scanline) * width * 4;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 0;
}

}  // namespace

Bytes PngFile(const PngShape& s)
{
    int colour = PNG_COLOR_TYPE_RGBA, channels = 4;
    switch (s.kind) {
    case PngKind::Grey: colour = PNG_COLOR_TYPE_GRAY; channels = 1; break;
    case PngKind::GreyAlpha: colour = PNG_COLOR_TYPE_GRAY_ALPHA; channels = 2; break;
    case PngKind::Rgb: colour = PNG_COLOR_TYPE_RGB; channels = 3; break;
    case PngKind::Rgba: break;
    case PngKind::Palette: colour = PNG_COLOR_TYPE_PALETTE; channels = 1; break;
    }
    const uint32_t rowBytes = (s.width * channels * s.bitDepth + 7) / 8;
    Bytes out;
    if (s.samples.size() < size_t(rowBytes) * s.height || PngWrite(&s, colour, rowBytes, &out) != 0) {
        return {};
    }
    return out;
}

Bytes JpegFile(uint32_t width, uint32_t height, const Bytes& bgrx, int quality)
{
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Bytes out;
    if (bgrx.size() >= size_t(width) * height * 4 && JpegWrite(width, height, bgrx.data(), quality, &buffer, &size) == 0) {
        out.assign(buffer, buffer + size);
    }
    std::free(buffer);
    return out;
}

}  // namespace tools::d3dx
