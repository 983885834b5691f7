// Texture creation with D3DX's requirement checks, the loaders from image
// files in memory, surface copies and saving.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/d3d9/core/D3D9Codec.h"
#include "platform/d3d9/d3dx/D3DXImage.h"
#include "platform/d3d9/d3dx/D3DXImageLibraries.h"
#include "platform/d3d9/d3dx9.h"

using namespace platform::d3dx;
using platform::d3d9::DecodeRegion;
using platform::d3d9::EncodeRegion;
using platform::d3d9::FindFormat;
using platform::d3d9::FormatInfo;
using platform::d3d9::FormatRowCount;
using platform::d3d9::FormatRowPitch;

namespace {

template <class T>
struct Releaser {
    T* object = nullptr;
    ~Releaser()
    {
        if (object) {
            object->Release();
        }
    }
    T* Take()
    {
        T* taken = object;
        object = nullptr;
        return taken;
    }
};

bool IsDefaultSize(UINT v) { return v == 0 || v == D3DX_DEFAULT || v == D3DX_DEFAULT_NONPOW2 || v == D3DX_FROM_FILE; }

bool IsBlock(D3DFORMAT format)
{
    const FormatInfo* info = FindFormat(format);
    return info && info->block;
}

// The device's limits on what a reader may allocate.
ImageLimits LimitsOf(IDirect3DDevice9* device)
{
    ImageLimits limits;
    D3DCAPS9 caps{};
    if (SUCCEEDED(device->GetDeviceCaps(&caps))) {
        limits.maxWidth = caps.MaxTextureWidth;
        limits.maxHeight = caps.MaxTextureHeight;
        limits.maxDepth = std::max<uint64_t>(1, caps.MaxVolumeExtent);
    }
    limits.maxBytes = std::min<uint64_t>(limits.maxBytes, device->GetAvailableTextureMem());
    return limits;
}

// ---------------------------------------------------------------------------
// Float images and their filters

struct FloatImage {
    UINT width = 0, height = 0, depth = 1;
    std::vector<float> rgba;
    float* At(UINT x, UINT y, UINT z) { return &rgba[((size_t(z) * height + y) * width + x) * 4]; }
    const float* At(UINT x, UINT y, UINT z) const { return &rgba[((size_t(z) * height + y) * width + x) * 4]; }
};

HRESULT ToFloat(D3DFORMAT format, const uint8_t* bytes, UINT w, UINT h, UINT d, FloatImage& out)
{
    out.width = w;
    out.height = h;
    out.depth = d;
    out.rgba.resize(size_t(w) * h * d * 4);
    const size_t pitch = FormatRowPitch(format, w);
    const size_t slice = pitch * FormatRowCount(format, h);
    for (UINT z = 0; z < d; ++z) {
        const HRESULT hr = DecodeRegion(format, bytes + slice * z, pitch, w, h, out.rgba.data() + size_t(w) * h * 4 * z);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT FromFloat(D3DFORMAT format, const FloatImage& in, std::vector<uint8_t>& bytes)
{
    const size_t pitch = FormatRowPitch(format, in.width);
    const size_t slice = pitch * FormatRowCount(format, in.height);
    bytes.assign(slice * in.depth, 0);
    for (UINT z = 0; z < in.depth; ++z) {
        const HRESULT hr = EncodeRegion(format, in.rgba.data() + size_t(in.width) * in.height * 4 * z, in.width,
                                        in.height, bytes.data() + slice * z, pitch);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

// Area weights of source texels for each destination texel along one axis:
// the box filter for both shrinking and growing.
struct Tap {
    UINT index;
    float weight;
};

std::vector<std::vector<Tap>> BoxTaps(UINT from, UINT to, bool point)
{
    std::vector<std::vector<Tap>> taps(to);
    const double scale = double(from) / to;
    for (UINT i = 0; i < to; ++i) {
        if (point) {
            taps[i].push_back({std::min(from - 1, UINT(i * scale)), 1.0f});
            continue;
        }
        const double begin = i * scale, end = (i + 1) * scale;
        for (UINT s = UINT(begin); s < from && s < end; ++s) {
            const double overlap = std::min(end, double(s + 1)) - std::max(begin, double(s));
            if (overlap > 1e-9) {
                taps[i].push_back({s, float(overlap / scale)});
            }
        }
    }
    return taps;
}

// Separable resize along x, then y, then z.
FloatImage Resize(const FloatImage& in, UINT w, UINT h, UINT d, bool point)
{
    if (in.width == w && in.height == h && in.depth == d) {
        return in;
    }
    FloatImage cur = in;
    auto pass = [&](int axis, UINT to) {
        const UINT from = axis == 0 ? cur.width : axis == 1 ? cur.height : cur.depth;
        if (from == to) {
            return;
        }
        const auto taps = BoxTaps(from, to, point);
        FloatImage next;
        next.width = axis == 0 ? to : cur.width;
        next.height = axis == 1 ? to : cur.height;
        next.depth = axis == 2 ? to : cur.depth;
        next.rgba.assign(size_t(next.width) * next.height * next.depth * 4, 0.0f);
        for (UINT z = 0; z < next.depth; ++z) {
            for (UINT y = 0; y < next.height; ++y) {
                for (UINT x = 0; x < next.width; ++x) {
                    const UINT i = axis == 0 ? x : axis == 1 ? y : z;
                    float* out = next.At(x, y, z);
                    for (const Tap& t : taps[i]) {
                        const float* src = cur.At(axis == 0 ? t.index : x, axis == 1 ? t.index : y,
                                                  axis == 2 ? t.index : z);
                        for (int c = 0; c < 4; ++c) {
                            out[c] += src[c] * t.weight;
                        }
                    }
                }
            }
        }
        cur = std::move(next);
    };
    pass(0, w);
    pass(1, h);
    pass(2, d);
    return cur;
}

// The next level: POINT keeps the top-left texel of each 2 x 2 (x 2) block,
// anything else averages the block.
FloatImage NextLevel(const FloatImage& in, bool point)
{
    return Resize(in, std::max(1u, in.width / 2), std::max(1u, in.height / 2), std::max(1u, in.depth / 2), point);
}

bool PointMips(DWORD mipFilter) { return mipFilter != D3DX_DEFAULT && (mipFilter & 0xFF) == D3DX_FILTER_POINT; }
bool PointFilter(DWORD filter)
{
    return filter != D3DX_DEFAULT && ((filter & 0xFF) == D3DX_FILTER_POINT || (filter & 0xFF) == D3DX_FILTER_NONE);
}

// ---------------------------------------------------------------------------
// Surfaces the application may not be able to lock

bool Lockable(const D3DSURFACE_DESC& desc)
{
    return !(desc.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) &&
           (desc.Pool != D3DPOOL_DEFAULT || (desc.Usage & D3DUSAGE_DYNAMIC));
}

bool ValidRect(const RECT& r, UINT width, UINT height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && LONG(width) >= r.right &&
           LONG(height) >= r.bottom;
}

// Tight bytes of a region in the surface's format.
struct Region {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0, height = 0;
    std::vector<uint8_t> bytes;
};

void CopyRows(const uint8_t* src, size_t srcPitch, uint8_t* dst, size_t dstPitch, size_t rowBytes, UINT rows)
{
    for (UINT y = 0; y < rows; ++y) {
        std::memcpy(dst + dstPitch * y, src + srcPitch * y, rowBytes);
    }
}

// Byte offset of (x, y) in rows of the format; block formats need x and y on the grid.
size_t Offset(D3DFORMAT format, LONG x, LONG y, size_t pitch)
{
    const FormatInfo* info = FindFormat(format);
    return info->block ? size_t(y / 4) * pitch + size_t(x / 4) * info->bytes : size_t(y) * pitch + size_t(x) * info->bytes;
}

HRESULT ReadSurface(IDirect3DSurface9* surface, const RECT* rect, Region& out)
{
    D3DSURFACE_DESC desc{};
    if (!surface || FAILED(surface->GetDesc(&desc)) || (desc.Usage & D3DUSAGE_DEPTHSTENCIL)) {
        return D3DERR_INVALIDCALL;
    }
    const RECT r = rect ? *rect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    if (!ValidRect(r, desc.Width, desc.Height) ||
        (IsBlock(desc.Format) && (r.left % 4 || r.top % 4 ||
                                  (r.right % 4 && UINT(r.right) != desc.Width) ||
                                  (r.bottom % 4 && UINT(r.bottom) != desc.Height)))) {
        return D3DERR_INVALIDCALL;
    }
    Releaser<IDirect3DSurface9> copy;
    IDirect3DSurface9* readable = surface;
    if (desc.Usage & D3DUSAGE_RENDERTARGET) {
        // Render targets are read through a system-memory copy.
        IDirect3DDevice9* device = nullptr;
        if (FAILED(surface->GetDevice(&device))) {
            return D3DERR_INVALIDCALL;
        }
        HRESULT hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                         &copy.object, nullptr);
        if (SUCCEEDED(hr)) {
            hr = device->GetRenderTargetData(surface, copy.object);
        }
        device->Release();
        if (FAILED(hr)) {
            return D3DERR_INVALIDCALL;
        }
        readable = copy.object;
    } else if (!Lockable(desc) && desc.Pool == D3DPOOL_DEFAULT) {
        // Plain DEFAULT surfaces may be lockable; a texture level is not, and
        // nothing else can read it.
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(readable->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        return D3DERR_INVALIDCALL;
    }
    out.format = desc.Format;
    out.width = UINT(r.right - r.left);
    out.height = UINT(r.bottom - r.top);
    const size_t rowBytes = FormatRowPitch(desc.Format, out.width);
    const UINT rows = FormatRowCount(desc.Format, out.height);
    try {
        out.bytes.resize(rowBytes * rows);
    } catch (const std::bad_alloc&) {
        readable->UnlockRect();
        return E_OUTOFMEMORY;
    }
    CopyRows(static_cast<const uint8_t*>(locked.pBits) + Offset(desc.Format, r.left, r.top, size_t(locked.Pitch)),
             size_t(locked.Pitch), out.bytes.data(), rowBytes, rowBytes, rows);
    readable->UnlockRect();
    return S_OK;
}

// Writes tight bytes of the surface's format into 'rect' of the surface; a
// DEFAULT surface the application cannot lock is written through a
// system-memory surface and UpdateSurface.
HRESULT WriteSurface(IDirect3DSurface9* surface, const RECT& r, const uint8_t* bytes)
{
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    const UINT w = UINT(r.right - r.left), h = UINT(r.bottom - r.top);
    const size_t rowBytes = FormatRowPitch(desc.Format, w);
    const UINT rows = FormatRowCount(desc.Format, h);
    if (desc.Usage & D3DUSAGE_DEPTHSTENCIL) {
        return D3DERR_INVALIDCALL;
    }
    if (Lockable(desc) || (desc.Pool != D3DPOOL_DEFAULT && !(desc.Usage & D3DUSAGE_RENDERTARGET))) {
        D3DLOCKED_RECT locked{};
        if (FAILED(surface->LockRect(&locked, nullptr, 0))) {
            return D3DERR_INVALIDCALL;
        }
        CopyRows(bytes, rowBytes, static_cast<uint8_t*>(locked.pBits) + Offset(desc.Format, r.left, r.top, locked.Pitch),
                 size_t(locked.Pitch), rowBytes, rows);
        surface->UnlockRect();
        return S_OK;
    }
    IDirect3DDevice9* device = nullptr;
    if (desc.Pool != D3DPOOL_DEFAULT || FAILED(surface->GetDevice(&device))) {
        return D3DERR_INVALIDCALL;
    }
    Releaser<IDirect3DSurface9> staging;
    HRESULT hr = device->CreateOffscreenPlainSurface(w, h, desc.Format, D3DPOOL_SYSTEMMEM, &staging.object, nullptr);
    if (SUCCEEDED(hr)) {
        D3DLOCKED_RECT locked{};
        hr = staging.object->LockRect(&locked, nullptr, 0);
        if (SUCCEEDED(hr)) {
            CopyRows(bytes, rowBytes, static_cast<uint8_t*>(locked.pBits), size_t(locked.Pitch), rowBytes, rows);
            staging.object->UnlockRect();
            const POINT at = {r.left, r.top};
            hr = device->UpdateSurface(staging.object, nullptr, surface, &at);
        }
    }
    device->Release();
    return FAILED(hr) ? D3DERR_INVALIDCALL : S_OK;
}

// Writes a region of one format into a surface of another through the codec.
HRESULT WriteConverted(IDirect3DSurface9* dest, const RECT* destRect, const Region& source, DWORD filter)
{
    D3DSURFACE_DESC desc{};
    if (!dest || FAILED(dest->GetDesc(&desc))) {
        return D3DERR_INVALIDCALL;
    }
    const RECT r = destRect ? *destRect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    if (!ValidRect(r, desc.Width, desc.Height)) {
        return D3DERR_INVALIDCALL;
    }
    const UINT w = UINT(r.right - r.left), h = UINT(r.bottom - r.top);
    if (source.format == desc.Format && source.width == w && source.height == h) {
        return WriteSurface(dest, r, source.bytes.data());
    }
    if (IsBlock(desc.Format)) {
        return E_NOTIMPL;
    }
    FloatImage f;
    HRESULT hr = ToFloat(source.format, source.bytes.data(), source.width, source.height, 1, f);
    if (FAILED(hr)) {
        return hr;
    }
    f = Resize(f, w, h, 1, PointFilter(filter));
    std::vector<uint8_t> bytes;
    hr = FromFloat(desc.Format, f, bytes);
    return FAILED(hr) ? hr : WriteSurface(dest, r, bytes.data());
}

// ---------------------------------------------------------------------------
// Creation

HRESULT CheckRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* depth, UINT* levels,
                          DWORD /*usage*/, D3DFORMAT* format, bool volume)
{
    if (!device) {
        return D3DERR_INVALIDCALL;
    }
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    D3DFORMAT f = format ? *format : D3DFMT_UNKNOWN;
    if (f == D3DFMT_UNKNOWN || f == D3DFORMAT(D3DX_DEFAULT) || f == D3DFMT_FROM_FILE) {
        f = D3DFMT_A8R8G8B8;
    }
    if (f == D3DFMT_R8G8B8) {
        f = D3DFMT_X8R8G8B8;
    }
    const FormatInfo* info = FindFormat(f);
    if (!info || !info->creatable) {
        return D3DERR_INVALIDCALL;
    }
    UINT w = width && !IsDefaultSize(*width) ? *width : 256;
    UINT h = height && !IsDefaultSize(*height) ? *height : 256;
    UINT d = depth && !IsDefaultSize(*depth) ? *depth : 1;
    if (info->block) {
        w = (w + 3) & ~3u;
        h = (h + 3) & ~3u;
    }
    const UINT maxW = volume ? caps.MaxVolumeExtent : caps.MaxTextureWidth;
    const UINT maxH = volume ? caps.MaxVolumeExtent : caps.MaxTextureHeight;
    w = std::min(w, std::max(1u, maxW));
    h = std::min(h, std::max(1u, maxH));
    d = std::min(d, std::max(1u, UINT(caps.MaxVolumeExtent)));
    const UINT chain = FullChain(w, h, volume ? d : 1);
    UINT l = levels ? *levels : 0;
    if (l == 0 || l == D3DX_DEFAULT || l == D3DX_FROM_FILE || l > chain) {
        l = chain;
    }
    if (width) *width = w;
    if (height) *height = h;
    if (depth) *depth = d;
    if (levels) *levels = l;
    if (format) *format = f;
    return S_OK;
}

}  // namespace

HRESULT WINAPI D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* levels,
                                            DWORD usage, D3DFORMAT* format, D3DPOOL /*pool*/)
{
    return CheckRequirements(device, width, height, nullptr, levels, usage, format, false);
}

HRESULT WINAPI D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (!device || !texture) {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    HRESULT hr = CheckRequirements(device, &width, &height, nullptr, &levels, usage, &format, false);
    if (FAILED(hr)) {
        return hr;
    }
    return device->CreateTexture(width, height, (usage & D3DUSAGE_AUTOGENMIPMAP) ? 0 : levels, usage, format, pool,
                                 texture, nullptr);
}

HRESULT WINAPI D3DXCreateCubeTexture(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, IDirect3DCubeTexture9** texture)
{
    if (!device || !texture) {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    UINT height = edge;
    HRESULT hr = CheckRequirements(device, &edge, &height, nullptr, &levels, usage, &format, false);
    if (FAILED(hr)) {
        return hr;
    }
    edge = std::min(edge, height);
    return device->CreateCubeTexture(edge, (usage & D3DUSAGE_AUTOGENMIPMAP) ? 0 : levels, usage, format, pool,
                                     texture, nullptr);
}

HRESULT WINAPI D3DXCreateVolumeTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT depth, UINT levels,
                                       DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DVolumeTexture9** texture)
{
    if (!device || !texture) {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    HRESULT hr = CheckRequirements(device, &width, &height, &depth, &levels, usage, &format, true);
    if (FAILED(hr)) {
        return hr;
    }
    return device->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, texture, nullptr);
}

HRESULT WINAPI D3DXGetImageInfoFromFileInMemory(LPCVOID data, UINT size, D3DXIMAGE_INFO* info)
{
    if (!data || size == 0 || !info) {
        return D3DERR_INVALIDCALL;
    }
    return ReadImageInfo(static_cast<const uint8_t*>(data), size, *info);
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// Fills level bytes of a resource: one call per (face, level).
struct LevelSink {
    virtual ~LevelSink() = default;
    virtual HRESULT Write(UINT face, UINT level, const std::vector<uint8_t>& bytes) = 0;
};

struct TextureSink : LevelSink {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    HRESULT Write(UINT face, UINT level, const std::vector<uint8_t>& bytes) override
    {
        Releaser<IDirect3DSurface9> surface;
        const HRESULT hr = cube ? cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &surface.object)
                                : texture->GetSurfaceLevel(level, &surface.object);
        if (FAILED(hr)) {
            return hr;
        }
        D3DSURFACE_DESC desc{};
        surface.object->GetDesc(&desc);
        return WriteSurface(surface.object, RECT{0, 0, LONG(desc.Width), LONG(desc.Height)}, bytes.data());
    }
};

struct VolumeSink : LevelSink {
    IDirect3DVolumeTexture9* texture = nullptr;
    HRESULT Write(UINT /*face*/, UINT level, const std::vector<uint8_t>& bytes) override
    {
        D3DVOLUME_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_BOX box{};
        if (FAILED(texture->LockBox(level, &box, nullptr, 0))) {
            return D3DERR_INVALIDCALL;
        }
        const size_t rowBytes = FormatRowPitch(desc.Format, desc.Width);
        const UINT rows = FormatRowCount(desc.Format, desc.Height);
        for (UINT z = 0; z < desc.Depth; ++z) {
            CopyRows(bytes.data() + rowBytes * rows * z, rowBytes,
                     static_cast<uint8_t*>(box.pBits) + size_t(box.SlicePitch) * z, size_t(box.RowPitch), rowBytes,
                     rows);
        }
        texture->UnlockBox(level);
        return S_OK;
    }
};

struct Target {
    D3DFORMAT format;
    UINT width, height, depth, levels, faces;
};

// Fills every visible level of every face from the image: file levels of the
// right size are copied or converted, the top level is box-filtered to size,
// and the rest come from the level above through the mip filter.
HRESULT FillLevels(const Image& image, const Target& t, DWORD filter, DWORD mipFilter, LevelSink& sink)
{
    const D3DFORMAT src = image.info.Format;
    for (UINT face = 0; face < t.faces; ++face) {
        const UINT fileFace = std::min(face, image.faces - 1);
        FloatImage previous;
        bool havePrevious = false;
        for (UINT level = 0; level < t.levels; ++level) {
            const UINT w = std::max(1u, t.width >> level), h = std::max(1u, t.height >> level),
                       d = std::max(1u, t.depth >> level);
            const bool fileLevel = level < image.info.MipLevels;
            const UINT fw = fileLevel ? image.LevelWidth(level) : 0, fh = fileLevel ? image.LevelHeight(level) : 0,
                       fd = fileLevel ? image.LevelDepth(level) : 0;
            const bool sameSize = fileLevel && fd == d &&
                                  (IsBlock(src) && IsBlock(t.format)
                                       ? (fw + 3) / 4 == (w + 3) / 4 && (fh + 3) / 4 == (h + 3) / 4
                                       : fw == w && fh == h);
            std::vector<uint8_t> bytes;
            if (sameSize && src == t.format) {
                HRESULT hr = sink.Write(face, level, image.Level(fileFace, level));
                if (FAILED(hr)) {
                    return hr;
                }
                havePrevious = false;
                if (level + 1 < t.levels && level + 1 >= image.info.MipLevels) {
                    // The next level is generated from this one.
                    hr = ToFloat(src, image.Level(fileFace, level).data(), fw, fh, fd, previous);
                    if (FAILED(hr)) {
                        return hr;
                    }
                    havePrevious = true;
                }
                continue;
            }
            if (IsBlock(t.format)) {
                return E_NOTIMPL;  // no DXT encoder
            }
            FloatImage f;
            HRESULT hr = S_OK;
            if (sameSize || level == 0) {
                const UINT sl = sameSize ? level : 0;
                hr = ToFloat(src, image.Level(fileFace, sl).data(), image.LevelWidth(sl), image.LevelHeight(sl),
                             image.LevelDepth(sl), f);
                if (FAILED(hr)) {
                    return hr;
                }
                f = Resize(f, w, h, d, PointFilter(filter));
            } else {
                if (!havePrevious) {
                    return E_FAIL;
                }
                f = NextLevel(previous, PointMips(mipFilter));
                if (f.width != w || f.height != h || f.depth != d) {
                    f = Resize(f, w, h, d, PointMips(mipFilter));
                }
            }
            hr = FromFloat(t.format, f, bytes);
            if (FAILED(hr)) {
                return hr;
            }
            hr = sink.Write(face, level, bytes);
            if (FAILED(hr)) {
                return hr;
            }
            previous = std::move(f);
            havePrevious = true;
        }
    }
    return S_OK;
}

UINT SkipOf(DWORD mipFilter)
{
    return mipFilter == D3DX_DEFAULT ? 0 : (mipFilter >> D3DX_SKIP_DDS_MIP_LEVELS_SHIFT) & D3DX_SKIP_DDS_MIP_LEVELS_MASK;
}

bool FromFile(D3DFORMAT f) { return f == D3DFMT_UNKNOWN || f == D3DFMT_FROM_FILE || f == D3DFORMAT(D3DX_DEFAULT); }

// Reads the file for a loader: its information (before any skip) and the
// decoded image.
HRESULT ReadForLoad(IDirect3DDevice9* device, LPCVOID data, UINT size, DWORD mipFilter, D3DCOLOR colorKey,
                    D3DXIMAGE_INFO* srcInfo, Image& image)
{
    if (colorKey != 0) {
        return E_NOTIMPL;
    }
    D3DXIMAGE_INFO info{};
    HRESULT hr = ReadImageInfo(static_cast<const uint8_t*>(data), size, info);
    if (FAILED(hr)) {
        return hr;
    }
    hr = ReadImage(static_cast<const uint8_t*>(data), size, LimitsOf(device), SkipOf(mipFilter), image);
    if (FAILED(hr)) {
        return hr;
    }
    if (srcInfo) {
        *srcInfo = info;
    }
    return S_OK;
}

// The resource's format and levels, and whether the conversion exists.
HRESULT PlanTarget(const Image& image, D3DFORMAT& format, UINT& levels)
{
    if (FromFile(format)) {
        format = image.info.Format;
    }
    if (IsBlock(format) && image.info.Format != format) {
        return E_NOTIMPL;
    }
    if (levels == D3DX_FROM_FILE) {
        levels = image.info.MipLevels;
    }
    return S_OK;
}

// A JPEG or PNG that becomes a single level of its own size and four-byte
// format is decoded straight into the locked level, without a decoded copy
// in between. S_FALSE when the load needs the general path (which also
// answers every refusal, so that both paths fail alike).
HRESULT LoadPictureStraight(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT width, UINT height, UINT levels,
                            DWORD usage, D3DFORMAT format, D3DPOOL pool, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                            IDirect3DTexture9** texture)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    const bool jpeg = size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    const bool png = size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0;
    if (!(jpeg || png) || colorKey != 0 || pool == D3DPOOL_DEFAULT ||
        (usage & (D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC)) ||
        (levels != 1 && levels != D3DX_FROM_FILE)) {
        return S_FALSE;
    }
    D3DXIMAGE_INFO info{};
    if (FAILED(ReadImageInfo(bytes, size, info)) || info.ImageFileFormat != (jpeg ? D3DXIFF_JPG : D3DXIFF_PNG) ||
        (info.Format != D3DFMT_X8R8G8B8 && info.Format != D3DFMT_A8R8G8B8) ||
        (!FromFile(format) && format != info.Format) || (!IsDefaultSize(width) && width != info.Width) ||
        (!IsDefaultSize(height) && height != info.Height)) {
        return S_FALSE;
    }
    const ImageLimits limits = LimitsOf(device);
    if (info.Width > limits.maxWidth || info.Height > limits.maxHeight ||
        uint64_t(info.Width) * info.Height * 4 > limits.maxBytes) {
        return S_FALSE;
    }
    Releaser<IDirect3DTexture9> created;
    HRESULT hr = D3DXCreateTexture(device, info.Width, info.Height, 1, usage, info.Format, pool, &created.object);
    if (FAILED(hr)) {
        return hr;
    }
    D3DSURFACE_DESC desc{};
    created.object->GetLevelDesc(0, &desc);
    if (created.object->GetLevelCount() != 1 || desc.Format != info.Format || desc.Width != info.Width ||
        desc.Height != info.Height) {
        return S_FALSE;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(created.object->LockRect(0, &locked, nullptr, 0))) {
        return S_FALSE;
    }
    auto* rows = static_cast<uint8_t*>(locked.pBits);
    hr = jpeg ? DecodeJpegInto(bytes, size, limits, info.Width, info.Height, rows, size_t(locked.Pitch))
              : DecodePngInto(bytes, size, limits, info.Width, info.Height, rows, size_t(locked.Pitch));
    created.object->UnlockRect(0);
    if (FAILED(hr)) {
        return hr;
    }
    if (srcInfo) {
        *srcInfo = info;
    }
    *texture = created.Take();
    return S_OK;
}

// A 2D DDS whose levels become the texture's as they are (same format, size
// and count) is copied from the file straight into the locked levels.
// S_FALSE when the load needs the general path.
HRESULT LoadDdsStraight(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT width, UINT height, UINT levels,
                        DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD mipFilter, D3DCOLOR colorKey,
                        D3DXIMAGE_INFO* srcInfo, IDirect3DTexture9** texture)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size < 4 || std::memcmp(bytes, "DDS ", 4) != 0 || colorKey != 0 || pool == D3DPOOL_DEFAULT ||
        (usage & (D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC))) {
        return S_FALSE;
    }
    DdsLevels file;
    if (FAILED(ReadDdsLevels(bytes, size, LimitsOf(device), SkipOf(mipFilter), file))) {
        return S_FALSE;
    }
    const D3DXIMAGE_INFO& info = file.info;
    const bool wholeChain = info.MipLevels == FullChain(info.Width, info.Height);
    if (file.faces != 1 || info.Depth != 1 || (!FromFile(format) && format != info.Format) ||
        (!IsDefaultSize(width) && width != info.Width) || (!IsDefaultSize(height) && height != info.Height) ||
        !(levels == D3DX_FROM_FILE || levels == info.MipLevels || ((levels == 0 || levels == D3DX_DEFAULT) && wholeChain))) {
        return S_FALSE;
    }
    Releaser<IDirect3DTexture9> created;
    HRESULT hr = D3DXCreateTexture(device, info.Width, info.Height, info.MipLevels, usage, info.Format, pool,
                                   &created.object);
    if (FAILED(hr)) {
        return hr;
    }
    if (created.object->GetLevelCount() != info.MipLevels) {
        return S_FALSE;
    }
    for (UINT level = 0; level < info.MipLevels; ++level) {
        D3DSURFACE_DESC desc{};
        created.object->GetLevelDesc(level, &desc);
        if (desc.Format != info.Format || desc.Width != std::max(1u, info.Width >> level) ||
            desc.Height != std::max(1u, info.Height >> level)) {
            return S_FALSE;
        }
    }
    for (UINT level = 0; level < info.MipLevels; ++level) {
        const DdsLevels::Level& from = file.levels[level];
        D3DLOCKED_RECT locked{};
        if (FAILED(created.object->LockRect(level, &locked, nullptr, 0))) {
            return S_FALSE;
        }
        CopyRows(from.rows, from.pitch, static_cast<uint8_t*>(locked.pBits), size_t(locked.Pitch), from.rowBytes,
                 UINT(from.rowCount));
        created.object->UnlockRect(level);
    }
    if (srcInfo) {
        *srcInfo = file.fileInfo;
    }
    *texture = created.Take();
    return S_OK;
}

// What the three loaders share: 'straight' may load the file on its own
// (S_FALSE when it does not); otherwise the file is read, 'prepare' fits the
// image to the kind of texture, 'create' makes it and 'fill' writes its levels.
template <typename Texture, typename Straight, typename Prepare, typename Create, typename Fill>
HRESULT LoadFile(IDirect3DDevice9* device, LPCVOID data, UINT size, D3DFORMAT format, UINT levels, DWORD mipFilter,
                 D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, Texture** texture, Straight straight, Prepare prepare,
                 Create create, Fill fill)
{
    if (!device || !data || size == 0 || !texture) {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    try {
        HRESULT hr = straight();
        if (hr != S_FALSE) {
            return hr;
        }
        Image image;
        if (FAILED(hr = ReadForLoad(device, data, size, mipFilter, colorKey, srcInfo, image)) ||
            FAILED(hr = prepare(image)) || FAILED(hr = PlanTarget(image, format, levels))) {
            return hr;
        }
        Releaser<Texture> created;
        if (FAILED(hr = create(image, format, levels, &created.object)) ||
            FAILED(hr = fill(image, created.object))) {
            return hr;
        }
        *texture = created.Take();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Fills the levels of a 2D or cube texture.
template <typename Texture>
HRESULT FillSurfaces(const Image& image, Texture* created, UINT faces, DWORD filter, DWORD mipFilter)
{
    D3DSURFACE_DESC desc{};
    created->GetLevelDesc(0, &desc);
    TextureSink sink;
    if constexpr (std::is_same_v<Texture, IDirect3DCubeTexture9>) {
        sink.cube = created;
    } else {
        sink.texture = created;
    }
    return FillLevels(image, {desc.Format, desc.Width, desc.Height, 1, created->GetLevelCount(), faces}, filter,
                      mipFilter, sink);
}

}  // namespace

HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT width,
                                                   UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                                   D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                   D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* /*palette*/,
                                                   IDirect3DTexture9** texture)
{
    return LoadFile(
        device, data, size, format, levels, mipFilter, colorKey, srcInfo, texture,
        [&] {
            const HRESULT hr = LoadPictureStraight(device, data, size, width, height, levels, usage, format, pool,
                                                   colorKey, srcInfo, texture);
            return hr != S_FALSE ? hr
                                 : LoadDdsStraight(device, data, size, width, height, levels, usage, format, pool,
                                                   mipFilter, colorKey, srcInfo, texture);
        },
        [](Image& image) {
            image.faces = 1;  // a cube's first face, a volume's first slice
            if (image.info.Depth > 1) {
                for (UINT level = 0; level < image.info.MipLevels; ++level) {
                    image.Level(0, level).resize(size_t(LevelBytes(image.info.Format, image.LevelWidth(level),
                                                                   image.LevelHeight(level), 1)));
                }
                image.info.Depth = 1;
            }
            return S_OK;
        },
        [&](const Image& image, D3DFORMAT f, UINT l, IDirect3DTexture9** created) {
            return D3DXCreateTexture(device, IsDefaultSize(width) ? image.info.Width : width,
                                     IsDefaultSize(height) ? image.info.Height : height, l, usage, f, pool, created);
        },
        [&](const Image& image, IDirect3DTexture9* created) {
            return FillSurfaces(image, created, 1, filter, mipFilter);
        });
}

HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT edge,
                                                       UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                       DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                       D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* /*palette*/,
                                                       IDirect3DCubeTexture9** texture)
{
    return LoadFile(
        device, data, size, format, levels, mipFilter, colorKey, srcInfo, texture, [] { return S_FALSE; },
        [](Image& image) {
            return image.faces == 6 ? S_OK : D3DXERR_INVALIDDATA;  // a cube needs a cube file
        },
        [&](const Image& image, D3DFORMAT f, UINT l, IDirect3DCubeTexture9** created) {
            return D3DXCreateCubeTexture(device, IsDefaultSize(edge) ? image.info.Width : edge, l, usage, f, pool,
                                         created);
        },
        [&](const Image& image, IDirect3DCubeTexture9* created) {
            return FillSurfaces(image, created, 6, filter, mipFilter);
        });
}

HRESULT WINAPI D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size,
                                                         UINT width, UINT height, UINT depth, UINT levels,
                                                         DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                                         DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                                         PALETTEENTRY* /*palette*/, IDirect3DVolumeTexture9** texture)
{
    return LoadFile(
        device, data, size, format, levels, mipFilter, colorKey, srcInfo, texture, [] { return S_FALSE; },
        [](Image& image) {
            image.faces = 1;
            return S_OK;
        },
        [&](const Image& image, D3DFORMAT f, UINT l, IDirect3DVolumeTexture9** created) {
            return D3DXCreateVolumeTexture(device, IsDefaultSize(width) ? image.info.Width : width,
                                           IsDefaultSize(height) ? image.info.Height : height,
                                           IsDefaultSize(depth) ? image.info.Depth : depth, l, usage, f, pool,
                                           created);
        },
        [&](const Image& image, IDirect3DVolumeTexture9* created) {
            D3DVOLUME_DESC desc{};
            created->GetLevelDesc(0, &desc);
            VolumeSink sink;
            sink.texture = created;
            return FillLevels(image,
                              {desc.Format, desc.Width, desc.Height, desc.Depth, created->GetLevelCount(), 1},
                              filter, mipFilter, sink);
        });
}

HRESULT WINAPI D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* dest, const PALETTEENTRY* /*destPalette*/,
                                               const RECT* destRect, LPCVOID data, UINT size, const RECT* srcRect,
                                               DWORD filter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo)
{
    if (!dest || !data || size == 0) {
        return D3DERR_INVALIDCALL;
    }
    try {
        IDirect3DDevice9* device = nullptr;
        if (FAILED(dest->GetDevice(&device))) {
            return D3DERR_INVALIDCALL;
        }
        Image image;
        HRESULT hr = ReadForLoad(device, data, size, 0, colorKey, srcInfo, image);
        device->Release();
        if (FAILED(hr)) {
            return hr;
        }
        Region source;
        source.format = image.info.Format;
        source.width = image.info.Width;
        source.height = image.info.Height;
        source.bytes = std::move(image.Level(0, 0));
        source.bytes.resize(size_t(LevelBytes(source.format, source.width, source.height, 1)));
        if (srcRect) {
            if (!ValidRect(*srcRect, source.width, source.height)) {
                return D3DERR_INVALIDCALL;
            }
            if (IsBlock(source.format)) {
                return E_NOTIMPL;
            }
            const size_t bytes = FindFormat(source.format)->bytes;
            Region cut;
            cut.format = source.format;
            cut.width = UINT(srcRect->right - srcRect->left);
            cut.height = UINT(srcRect->bottom - srcRect->top);
            cut.bytes.resize(size_t(cut.width) * cut.height * bytes);
            CopyRows(source.bytes.data() + (size_t(srcRect->top) * source.width + srcRect->left) * bytes,
                     size_t(source.width) * bytes, cut.bytes.data(), size_t(cut.width) * bytes,
                     size_t(cut.width) * bytes, cut.height);
            source = std::move(cut);
        }
        return WriteConverted(dest, destRect, source, filter);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT WINAPI D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dest, const PALETTEENTRY* /*destPalette*/,
                                          const RECT* destRect, IDirect3DSurface9* source,
                                          const PALETTEENTRY* /*srcPalette*/, const RECT* srcRect, DWORD filter,
                                          D3DCOLOR colorKey)
{
    if (!dest || !source) {
        return D3DERR_INVALIDCALL;
    }
    if (colorKey != 0) {
        return E_NOTIMPL;
    }
    try {
        Region region;
        const HRESULT hr = ReadSurface(source, srcRect, region);
        return FAILED(hr) ? hr : WriteConverted(dest, destRect, region, filter);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// ---------------------------------------------------------------------------
// Saving

namespace {

bool Writable(D3DXIMAGE_FILEFORMAT f)
{
    return f == D3DXIFF_BMP || f == D3DXIFF_PNG || f == D3DXIFF_DDS || f == D3DXIFF_TGA || f == D3DXIFF_JPG;
}

// The non-DDS writers take A8R8G8B8, X8R8G8B8 and L8; other formats are
// converted, keeping alpha when the format has it.
HRESULT ForWriter(Image& image)
{
    const D3DFORMAT f = image.info.Format;
    if (f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_L8) {
        return S_OK;
    }
    const D3DFORMAT to = f == D3DFMT_R5G6B5 || f == D3DFMT_R8G8B8 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
    FloatImage fl;
    HRESULT hr = ToFloat(f, image.levels[0].data(), image.info.Width, image.info.Height, 1, fl);
    if (FAILED(hr)) {
        return hr;
    }
    std::vector<uint8_t> bytes;
    hr = FromFloat(to, fl, bytes);
    if (FAILED(hr)) {
        return hr;
    }
    image.levels.assign(1, std::move(bytes));
    image.info.Format = to;
    return S_OK;
}

HRESULT ToBuffer(const std::vector<uint8_t>& file, LPD3DXBUFFER* out)
{
    HRESULT hr = D3DXCreateBuffer(DWORD(file.size()), out);
    if (SUCCEEDED(hr) && !file.empty()) {
        std::memcpy((*out)->GetBufferPointer(), file.data(), file.size());
    }
    return hr;
}

HRESULT Save(Image& image, D3DXIMAGE_FILEFORMAT fileFormat, LPD3DXBUFFER* out)
{
    if (fileFormat != D3DXIFF_DDS) {
        image.levels.resize(1);
        image.faces = 1;
        image.info.MipLevels = 1;
        image.info.Depth = 1;
        image.info.ResourceType = D3DRTYPE_TEXTURE;
        const HRESULT hr = ForWriter(image);
        if (FAILED(hr)) {
            return hr;
        }
    }
    std::vector<uint8_t> file;
    const HRESULT hr = WriteImage(image, fileFormat, file);
    return FAILED(hr) ? hr : ToBuffer(file, out);
}

}  // namespace

HRESULT WINAPI D3DXSaveSurfaceToFileInMemory(LPD3DXBUFFER* destBuffer, D3DXIMAGE_FILEFORMAT fileFormat,
                                             IDirect3DSurface9* surface, const PALETTEENTRY* /*palette*/,
                                             const RECT* srcRect)
{
    if (!destBuffer || !surface) {
        return D3DERR_INVALIDCALL;
    }
    *destBuffer = nullptr;
    if (!Writable(fileFormat)) {
        return E_NOTIMPL;
    }
    try {
        Region region;
        HRESULT hr = ReadSurface(surface, srcRect, region);
        if (FAILED(hr)) {
            return hr;
        }
        Image image;
        image.info = {region.width, region.height, 1, 1, region.format, D3DRTYPE_TEXTURE, fileFormat};
        image.levels.push_back(std::move(region.bytes));
        return Save(image, fileFormat, destBuffer);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT WINAPI D3DXSaveTextureToFileInMemory(LPD3DXBUFFER* destBuffer, D3DXIMAGE_FILEFORMAT fileFormat,
                                             IDirect3DBaseTexture9* texture, const PALETTEENTRY* /*palette*/)
{
    if (!destBuffer || !texture) {
        return D3DERR_INVALIDCALL;
    }
    *destBuffer = nullptr;
    if (!Writable(fileFormat)) {
        return E_NOTIMPL;
    }
    try {
        Image image;
        const UINT levels = fileFormat == D3DXIFF_DDS ? texture->GetLevelCount() : 1;
        const D3DRESOURCETYPE type = texture->GetType();
        if (type == D3DRTYPE_VOLUMETEXTURE) {
            auto* volume = static_cast<IDirect3DVolumeTexture9*>(texture);
            D3DVOLUME_DESC desc{};
            volume->GetLevelDesc(0, &desc);
            image.info = {desc.Width, desc.Height, desc.Depth, levels, desc.Format, type, fileFormat};
            for (UINT level = 0; level < levels; ++level) {
                volume->GetLevelDesc(level, &desc);
                D3DLOCKED_BOX box{};
                if (FAILED(volume->LockBox(level, &box, nullptr, D3DLOCK_READONLY))) {
                    return D3DERR_INVALIDCALL;
                }
                const size_t rowBytes = FormatRowPitch(desc.Format, desc.Width);
                const UINT rows = FormatRowCount(desc.Format, desc.Height);
                std::vector<uint8_t> bytes(rowBytes * rows * desc.Depth);
                for (UINT z = 0; z < desc.Depth; ++z) {
                    CopyRows(static_cast<const uint8_t*>(box.pBits) + size_t(box.SlicePitch) * z, size_t(box.RowPitch),
                             bytes.data() + rowBytes * rows * z, rowBytes, rowBytes, rows);
                }
                volume->UnlockBox(level);
                image.levels.push_back(std::move(bytes));
            }
            return Save(image, fileFormat, destBuffer);
        }
        if (type != D3DRTYPE_TEXTURE && type != D3DRTYPE_CUBETEXTURE) {
            return D3DERR_INVALIDCALL;
        }
        const bool cube = type == D3DRTYPE_CUBETEXTURE;
        image.faces = cube && fileFormat == D3DXIFF_DDS ? 6 : 1;
        for (UINT face = 0; face < image.faces; ++face) {
            for (UINT level = 0; level < levels; ++level) {
                Releaser<IDirect3DSurface9> surface;
                HRESULT hr = cube ? static_cast<IDirect3DCubeTexture9*>(texture)->GetCubeMapSurface(
                                        D3DCUBEMAP_FACES(face), level, &surface.object)
                                  : static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(level, &surface.object);
                Region region;
                if (FAILED(hr) || FAILED(hr = ReadSurface(surface.object, nullptr, region))) {
                    return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
                }
                if (face == 0 && level == 0) {
                    image.info = {region.width, region.height, 1, levels, region.format, type, fileFormat};
                }
                image.levels.push_back(std::move(region.bytes));
            }
        }
        return Save(image, fileFormat, destBuffer);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
