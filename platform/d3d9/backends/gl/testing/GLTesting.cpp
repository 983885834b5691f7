/*
 * Reads rendered surfaces back into plain memory, compares two such pictures against a pair of
 * limits, and makes drawing deliberately wrong for a while so a test can show that its comparison
 * notices. A capture passes from the surface through an optional resolve and a system-memory copy
 * into tight rows; a comparison takes two captures and writes PNGs only when it fails. The
 * wrong-frame classes switch a hook or scale on in the constructor and back to neutral in the
 * destructor, so scope decides how long they act. They share one counter, which changes the names
 * of the PNGs.
 */
#include "platform/d3d9/backends/gl/testing/GLTesting.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/d3d9/core/D3D9Codec.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/d3d9/d3dx/D3DXImageLibraries.h"

namespace platform::d3d9::test {

namespace {

// Owns one COM reference, so each early return on a failed HRESULT still releases what was
// created. The address of p goes straight to the creating call; if that leaves it null, nothing is
// released. Don't copy one, since both copies would release the same reference.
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
    // The close comes first in the expression so the file is closed even after a short write. Its
    // result counts too, because buffered bytes may only reach the disk, and fail, at that point.
    return std::fclose(f) == 0 && ok;
}

// Returns text for the failure message instead of an error, so a picture that can't be written
// doesn't hide the comparison's own result.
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

// The image is filled only once the lock has succeeded; on an earlier failure the caller's image
// keeps its former contents.
HRESULT CaptureSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface, CapturedImage& image)
{
    D3DSURFACE_DESC desc{};
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr)) {
        return hr;
    }
    Released<IDirect3DSurface9> resolved;
    IDirect3DSurface9* source = surface;
    // GetRenderTargetData refuses multisampled surfaces, so the samples are first resolved into a
    // plain target of the same size and format.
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
    // GetRenderTargetData demands a system-memory destination with the same size and format as its
    // source, hence the values taken from desc.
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
    // Copied row by row because the locked pitch may exceed the row: 3 pixels of 4 bytes take 12
    // bytes here, even if the surface's rows lie 16 apart.
    for (UINT y = 0; y < desc.Height; ++y) {
        std::memcpy(image.bytes.data() + y * row, static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                    row);
    }
    return copy.p->UnlockRect();
}

HRESULT CaptureRenderTarget(IDirect3DDevice9* device, CapturedImage& image)
{
    Released<IDirect3DSurface9> target;
    // GetRenderTarget adds a reference, which target gives back after the capture has finished
    // with the surface.
    const HRESULT hr = device->GetRenderTarget(0, &target.p);
    if (FAILED(hr)) {
        return hr;
    }
    return CaptureSurface(device, target.p, image);
}

namespace {
// Wrong frames alive now: a check run on one leaves its pictures under a
// name of their own, so the same check's right pictures are never replaced.
int wrongFrames = 0;
}  // namespace

// Alpha counts like the colour channels in both figures. Pictures of unlike size or pixel width
// fail at once, with no files and with the differences left at zero.
Comparison CompareImages(const CapturedImage& actual, const CapturedImage& expected, int maxDifference,
                         double maxShareBeyondOne, const std::string& folder, const std::string& name)
{
    Comparison c;
    // The loop below indexes both byte arrays with the actual picture's size and 4 bytes a pixel,
    // so this check also keeps it inside the expected one.
    if (actual.width != expected.width || actual.height != expected.height || actual.bytesPerPixel != 4 ||
        expected.bytesPerPixel != 4) {
        c.message = std::string(kPictureMismatch) + ": the images differ in size or are not 8-bit B, G, R, A: " + std::to_string(actual.width) + " x " +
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
            // Differences are shown eight times larger so faint ones are visible: 3 becomes 24,
            // and 32 or more saturates at 255. Alpha is fixed opaque, so a difference in alpha
            // alone counts in the figures but can't be seen in this picture.
            difference[i * 4 + ch] = uint8_t(ch == 3 ? 255 : std::min(255, d * 8));
        }
        c.largestDifference = std::max(c.largestDifference, largest);
        // A pixel counts once, by its worst channel: differences 0, 1, 1, 0 add nothing, while 0,
        // 2, 0, 5 add one.
        beyond += largest > 1 ? 1 : 0;
    }
    c.shareBeyondOne = pixels ? double(beyond) / double(pixels) : 0.0;
    // Both limits are inclusive: 50 pixels out of 10000 give a share of 0.005, which still passes
    // at an allowed 0.005.
    c.passed = c.largestDifference <= maxDifference && c.shareBeyondOne <= maxShareBeyondOne;
    c.message = std::string(c.passed ? "" : std::string(kPictureMismatch) + ": ") + "largest difference " +
                std::to_string(c.largestDifference) + " (allowed " +
                std::to_string(maxDifference) + "), share of pixels beyond 1: " + std::to_string(c.shareBeyondOne) +
                " (allowed " + std::to_string(maxShareBeyondOne) + ")";
    if (!c.passed) {
        // An empty folder means the current directory. With folder "out" and name "sky" the first
        // file is out/sky.actual.png, or out/sky.wrong_frame.actual.png while a wrong frame is
        // alive.
        const std::string base = (folder.empty() ? std::string(".") : folder) + "/" + name +
                                 (wrongFrames > 0 ? ".wrong_frame" : "");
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

// Works in two phases: while original is null, draws are counted to find the texture; afterwards
// the choice is fixed. Of the pointers here only substitute holds a reference; the others are
// addresses kept for comparison.
struct ChangedTexture::State {
    unsigned ordinal = 0;
    bool renderTargetsOnly = false;
    std::vector<std::pair<IDirect3DDevice9*, IDirect3DBaseTexture9*>> seen;  // distinct, in drawing order
    IDirect3DBaseTexture9* original = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DBaseTexture9* substitute = nullptr;
    bool drawn = false;

    ~State()
    {
        if (substitute) {
            substitute->Release();
        }
    }

    // A texture like `texture` in one colour; null for a kind it cannot stand for.
    static IDirect3DBaseTexture9* Make(IDirect3DDevice9* device, IDirect3DBaseTexture9* texture)
    {
        // Orange, half opaque: no channel near a scene's greys, blacks and whites.
        const float colour[4] = {0.95f, 0.55f, 0.1f, 0.5f};
        // Addresses single texels, so it must be given a format that passed through formatFor,
        // never a block-compressed one.
        auto fill = [&](D3DFORMAT format, const D3DLOCKED_RECT& rect, UINT width, UINT height) {
            const FormatInfo* info = FindFormat(format);
            for (UINT y = 0; y < height; ++y) {
                for (UINT x = 0; x < width; ++x) {
                    EncodeTexel(format, colour, static_cast<uint8_t*>(rect.pBits) + size_t(y) * rect.Pitch +
                                                    size_t(x) * info->bytes);
                }
            }
        };
        // Block formats can't be written texel by texel, so they and formats that can't be created
        // are replaced by A8R8G8B8; the sampled colour is what matters, not the storage.
        auto formatFor = [](D3DFORMAT format) {
            const FormatInfo* info = FindFormat(format);
            return info && !info->block && info->creatable ? format : D3DFMT_A8R8G8B8;
        };
        if (texture->GetType() == D3DRTYPE_TEXTURE) {
            auto* t = static_cast<IDirect3DTexture9*>(texture);
            D3DSURFACE_DESC desc{};
            IDirect3DTexture9* made = nullptr;
            // The tests run in order, so nothing is created for a failed description, an unknown
            // format or a depth format. One level is enough because the colour is uniform, and the
            // managed pool makes it lockable.
            if (FAILED(t->GetLevelDesc(0, &desc)) || !FindFormat(desc.Format) || FindFormat(desc.Format)->depth ||
                FAILED(device->CreateTexture(desc.Width, desc.Height, 1, 0, formatFor(desc.Format), D3DPOOL_MANAGED,
                                             &made, nullptr))) {
                return nullptr;
            }
            D3DLOCKED_RECT rect{};
            if (SUCCEEDED(made->LockRect(0, &rect, nullptr, 0))) {
                fill(formatFor(desc.Format), rect, desc.Width, desc.Height);
                made->UnlockRect(0);
            }
            return made;
        }
        if (texture->GetType() == D3DRTYPE_CUBETEXTURE) {
            auto* t = static_cast<IDirect3DCubeTexture9*>(texture);
            D3DSURFACE_DESC desc{};
            IDirect3DCubeTexture9* made = nullptr;
            if (FAILED(t->GetLevelDesc(0, &desc)) || !FindFormat(desc.Format) || FindFormat(desc.Format)->depth ||
                FAILED(device->CreateCubeTexture(desc.Width, 1, 0, formatFor(desc.Format), D3DPOOL_MANAGED, &made,
                                                 nullptr))) {
                return nullptr;
            }
            // The face constants run from 0 to 5, so the index converts directly; all six are
            // filled because a lookup may hit any of them.
            for (UINT f = 0; f < 6; ++f) {
                D3DLOCKED_RECT rect{};
                if (SUCCEEDED(made->LockRect(D3DCUBEMAP_FACES(f), 0, &rect, nullptr, 0))) {
                    fill(formatFor(desc.Format), rect, desc.Width, desc.Height);
                    made->UnlockRect(D3DCUBEMAP_FACES(f), 0);
                }
            }
            return made;
        }
        return nullptr;
    }

    // The description stays zeroed for other kinds of texture, which therefore count as not drawn
    // into.
    static bool DrawnInto(IDirect3DBaseTexture9* texture)
    {
        D3DSURFACE_DESC desc{};
        if (texture->GetType() == D3DRTYPE_TEXTURE) {
            static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(0, &desc);
        } else if (texture->GetType() == D3DRTYPE_CUBETEXTURE) {
            static_cast<IDirect3DCubeTexture9*>(texture)->GetLevelDesc(0, &desc);
        }
        return (desc.Usage & D3DUSAGE_RENDERTARGET) != 0;
    }

    // Called through the hook with each sampled texture; null means there is no substitute for it.
    // With ordinal 1, the first distinct texture makes seen 1 long and its trial copy is released;
    // the second makes it 2 long, becomes original and is replaced from that very draw.
    IDirect3DBaseTexture9* Drawn(IDirect3DDevice9* on, IDirect3DBaseTexture9* texture)
    {
        if (original == nullptr) {
            const std::pair<IDirect3DDevice9*, IDirect3DBaseTexture9*> key{on, texture};
            if (std::find(seen.begin(), seen.end(), key) != seen.end() ||
                (renderTargetsOnly && !DrawnInto(texture))) {
                return nullptr;
            }
            IDirect3DBaseTexture9* made = Make(on, texture);
            if (!made) {
                return nullptr;
            }
            seen.push_back(key);
            if (seen.size() <= ordinal) {
                made->Release();
                return nullptr;
            }
            original = texture;
            device = on;
            substitute = made;
        }
        if (on != device || texture != original) {
            return nullptr;
        }
        // A later device at the same place is another one: the substitute
        // stays with its own.
        IDirect3DDevice9* owner = nullptr;
        if (FAILED(substitute->GetDevice(&owner)) || owner == nullptr) {
            return nullptr;
        }
        // GetDevice added a reference. It can go at once, since owner is only compared as an
        // address from here on.
        owner->Release();
        if (owner != on) {
            return nullptr;
        }
        // Set only after every check has passed, so Drawn() reports a substitute really handed
        // out, not just a texture found.
        drawn = true;
        return substitute;
    }
};

ChangedTexture::ChangedTexture(unsigned ordinal, bool renderTargetsOnly) : state_(std::make_shared<State>())
{
    state_->ordinal = ordinal;
    state_->renderTargetsOnly = renderTargetsOnly;
    ++wrongFrames;
    // The hook holds the state weakly, so it doesn't prolong the substitute's life; the lock keeps
    // the state alive during a call, and a call after the object is gone gets null.
    std::weak_ptr<State> weak = state_;
    SetTextureSubstitute([weak](IDirect3DDevice9* device, IDirect3DBaseTexture9* texture) -> IDirect3DBaseTexture9* {
        const std::shared_ptr<State> state = weak.lock();
        return state ? state->Drawn(device, texture) : nullptr;
    });
}

ChangedTexture::~ChangedTexture()
{
    // Runs before the member state_ is destroyed, so the hook is gone by the time the substitute
    // is released. It clears the hook instead of restoring an earlier one, so two of these
    // shouldn't overlap.
    SetTextureSubstitute(nullptr);
    --wrongFrames;
}

bool ChangedTexture::Drawn() const
{
    return state_->drawn;
}

ChangedLight::ChangedLight(float scale)
{
    SetPixelConstantScale(scale);
    ++wrongFrames;
}

ChangedLight::~ChangedLight()
{
    // Returns to the neutral 1, not to a previous scale, so nested objects of this class would end
    // each other's effect.
    SetPixelConstantScale(1.0f);
    --wrongFrames;
}

ChangedVertexConstants::ChangedVertexConstants(float scale)
{
    SetVertexConstantScale(scale);
    ++wrongFrames;
}

ChangedVertexConstants::~ChangedVertexConstants()
{
    SetVertexConstantScale(1.0f);
    --wrongFrames;
}

ChangedStencilReference::ChangedStencilReference(DWORD flipped)
{
    SetStencilReferenceFlip(flipped);
    ++wrongFrames;
}

ChangedStencilReference::~ChangedStencilReference()
{
    // Zero flips no bits. With the default of 1, a reference of 5 is used as 4 while the object
    // lives.
    SetStencilReferenceFlip(0);
    --wrongFrames;
}

// Null comes from either step: the pointer yields no device object, or its back end isn't the
// OpenGL one.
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
    // The program is filed under the ids of the two shaders. The true that follows says only that
    // there was a back end to take it, not that the program compiled.
    GLSetProgram(*backend, ObjectId(vs), ObjectId(ps), source);
    return true;
}

}  // namespace platform::d3d9::test
