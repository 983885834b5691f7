#include "platform/d3d9/backends/gl/testing/GLTesting.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/core/D3D9Codec.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/d3d9/d3dx/D3DXImageLibraries.h"

namespace platform::d3d9::test {

namespace {

template <class T>
struct Released {
    T* p = nullptr;
    ~Released()
    {
        if (p) {
            p->Release();
        }
    }
};

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string WritePng(const std::vector<uint8_t>& bgra, UINT width, UINT height, const std::string& path)
{
    std::vector<uint8_t> file;
    if (FAILED(platform::d3dx::EncodePng(bgra.data(), width, height, D3DFMT_A8R8G8B8, file)) ||
        !WriteFile(path, file)) {
        return path + " (not written)";
    }
    return path;
}

}  // namespace

HRESULT CaptureSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface, CapturedImage& image)
{
    D3DSURFACE_DESC desc{};
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr)) {
        return hr;
    }
    Released<IDirect3DSurface9> resolved;
    IDirect3DSurface9* source = surface;
    if (desc.MultiSampleType != D3DMULTISAMPLE_NONE) {
        hr = device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                        &resolved.p, nullptr);
        if (FAILED(hr)) {
            return hr;
        }
        hr = device->StretchRect(surface, nullptr, resolved.p, nullptr, D3DTEXF_NONE);
        if (FAILED(hr)) {
            return hr;
        }
        source = resolved.p;
    }
    Released<IDirect3DSurface9> copy;
    hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy.p, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    hr = device->GetRenderTargetData(source, copy.p);
    if (FAILED(hr)) {
        return hr;
    }
    D3DLOCKED_RECT locked{};
    hr = copy.p->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) {
        return hr;
    }
    const FormatInfo* info = FindFormat(desc.Format);
    image.width = desc.Width;
    image.height = desc.Height;
    image.format = desc.Format;
    image.bytesPerPixel = info ? info->bytes : 4;
    const size_t row = size_t(desc.Width) * image.bytesPerPixel;
    image.bytes.resize(row * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y) {
        std::memcpy(image.bytes.data() + y * row, static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                    row);
    }
    return copy.p->UnlockRect();
}

HRESULT CaptureRenderTarget(IDirect3DDevice9* device, CapturedImage& image)
{
    Released<IDirect3DSurface9> target;
    const HRESULT hr = device->GetRenderTarget(0, &target.p);
    if (FAILED(hr)) {
        return hr;
    }
    return CaptureSurface(device, target.p, image);
}

Comparison CompareImages(const CapturedImage& actual, const CapturedImage& expected, int maxDifference,
                         double maxShareBeyondOne, const std::string& folder, const std::string& name)
{
    Comparison c;
    if (actual.width != expected.width || actual.height != expected.height || actual.bytesPerPixel != 4 ||
        expected.bytesPerPixel != 4) {
        c.message = "the images differ in size or are not 8-bit B, G, R, A: " + std::to_string(actual.width) + " x " +
                    std::to_string(actual.height) + " against " + std::to_string(expected.width) + " x " +
                    std::to_string(expected.height);
        return c;
    }
    const size_t pixels = size_t(actual.width) * actual.height;
    std::vector<uint8_t> difference(pixels * 4);
    size_t beyond = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int largest = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const int d = std::abs(int(actual.bytes[i * 4 + ch]) - int(expected.bytes[i * 4 + ch]));
            largest = std::max(largest, d);
            difference[i * 4 + ch] = uint8_t(ch == 3 ? 255 : std::min(255, d * 8));
        }
        c.largestDifference = std::max(c.largestDifference, largest);
        beyond += largest > 1 ? 1 : 0;
    }
    c.shareBeyondOne = pixels ? double(beyond) / double(pixels) : 0.0;
    c.passed = c.largestDifference <= maxDifference && c.shareBeyondOne <= maxShareBeyondOne;
    c.message = "largest difference " + std::to_string(c.largestDifference) + " (allowed " +
                std::to_string(maxDifference) + "), share of pixels beyond 1: " + std::to_string(c.shareBeyondOne) +
                " (allowed " + std::to_string(maxShareBeyondOne) + ")";
    if (!c.passed) {
        const std::string base = (folder.empty() ? std::string(".") : folder) + "/" + name;
        c.files.push_back(WritePng(actual.bytes, actual.width, actual.height, base + ".actual.png"));
        c.files.push_back(WritePng(expected.bytes, expected.width, expected.height, base + ".expected.png"));
        c.files.push_back(WritePng(difference, actual.width, actual.height, base + ".difference.png"));
        for (const std::string& f : c.files) {
            c.message += "\n  " + f;
            std::printf("image comparison %s: %s\n", name.c_str(), f.c_str());
        }
    }
    return c;
}

CGLBackend* GLBackendOf(IDirect3DDevice9* device)
{
    CD3D9Device* d = DeviceOf(device);
    return d ? AsGLBackend(d->Backend()) : nullptr;
}

bool SetProgram(IDirect3DDevice9* device, IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps,
                const GLProgramSource& source)
{
    CGLBackend* backend = GLBackendOf(device);
    if (!backend) {
        return false;
    }
    GLSetProgram(*backend, ObjectId(vs), ObjectId(ps), source);
    return true;
}

}  // namespace platform::d3d9::test
