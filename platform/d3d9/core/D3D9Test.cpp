/*
 * Reaches behind the public interfaces with dynamic_cast, so a device or factory of another
 * implementation gives an empty result or is left alone. The readers hand back values taken from
 * the log or the device itself. The drawing overrides (texture substitute, constant scales,
 * stencil flip) sit in function-local statics instead of in a device, so they affect all devices
 * in the process and stay until set back to neutral.
 */
#include "platform/d3d9/core/D3D9Test.h"

#include "platform/d3d9/core/D3D9Factory.h"

namespace platform::d3d9::test {

namespace {

// Splits the one validation list by severity and keeps its order; both public readers go through
// here, differing just in `errors`.
std::vector<std::string> Entries(IDirect3DDevice9* device, bool errors)
{
    std::vector<std::string> out;
    if (CD3D9Device* d = DeviceOf(device)) {
        for (const ValidationEntry& entry : d->Log().ValidationEntries()) {
            if (entry.error == errors) {
                out.push_back(entry.text);
            }
        }
    }
    return out;
}

}  // namespace

CD3D9Device* DeviceOf(IDirect3DDevice9* device) { return dynamic_cast<CD3D9Device*>(device); }

void LoseDevice(IDirect3DDevice9* device)
{
    if (CD3D9Device* d = DeviceOf(device)) {
        d->TestLose();
    }
}

void AllowReset(IDirect3DDevice9* device)
{
    if (CD3D9Device* d = DeviceOf(device)) {
        d->TestAllowReset();
    }
}

std::vector<std::string> CallLog(IDirect3D9* d3d)
{
    auto* factory = dynamic_cast<CD3D9Factory*>(d3d);
    return factory ? factory->SharedLog()->CallLines() : std::vector<std::string>{};
}

std::vector<std::string> CallLog(IDirect3DDevice9* device)
{
    CD3D9Device* d = DeviceOf(device);
    return d ? d->Log().CallLines() : std::vector<std::string>{};
}

std::vector<std::string> ValidationErrors(IDirect3DDevice9* device) { return Entries(device, true); }

std::vector<std::string> ValidationWarnings(IDirect3DDevice9* device) { return Entries(device, false); }

std::vector<DrawSnapshot> Draws(IDirect3DDevice9* device)
{
    CD3D9Device* d = DeviceOf(device);
    return d ? d->Log().Draws() : std::vector<DrawSnapshot>{};
}

void ClearLogs(IDirect3DDevice9* device)
{
    if (CD3D9Device* d = DeviceOf(device)) {
        d->Log().Clear();
    }
}

std::vector<std::string> LiveObjects(IDirect3DDevice9* device)
{
    CD3D9Device* d = DeviceOf(device);
    return d ? d->LiveObjectNames() : std::vector<std::string>{};
}

size_t KeptShaderPairings(IDirect3DDevice9* device)
{
    CD3D9Device* d = DeviceOf(device);
    return d ? d->KeptPairings() : 0;
}

uint32_t ObjectId(IUnknown* object)
{
    auto* own = object ? dynamic_cast<CD3D9Object*>(object) : nullptr;
    return own ? own->Id() : 0;
}

const uint8_t* StoredLevel(IDirect3DTexture9* texture, UINT level, UINT& pitch)
{
    auto* own = texture ? dynamic_cast<CD3D9Texture*>(texture) : nullptr;
    // The level must pass both counts before Surfaces() is indexed. On this path `pitch` is left
    // unwritten, so callers test the pointer first.
    if (!own || level >= own->StoredLevels() || level >= own->Surfaces().size()) {
        return nullptr;
    }
    const CD3D9Surface& surface = *own->Surfaces()[level];
    pitch = surface.Pitch();
    return surface.Bits();
}

CD3D9Device::CursorState Cursor(IDirect3DDevice9* device)
{
    CD3D9Device* d = DeviceOf(device);
    return d ? d->Cursor() : CD3D9Device::CursorState{};
}

void SetDrawHook(IDirect3DDevice9* device, std::function<void()> hook)
{
    if (CD3D9Device* d = DeviceOf(device)) {
        d->SetDrawHook(std::move(hook));
    }
}

namespace {
// A static inside a function is built on first use, so code running during start-up still finds it
// constructed.
TextureSubstitute& Substitute()
{
    static TextureSubstitute substitute;
    return substitute;
}
}  // namespace

namespace {
float& Scale()
{
    static float scale = 1.0f;
    return scale;
}
}  // namespace

void SetPixelConstantScale(float scale)
{
    Scale() = scale;
}

float PixelConstantScale()
{
    return Scale();
}

namespace {
float& VertexScale()
{
    static float scale = 1.0f;
    return scale;
}
DWORD& StencilFlip()
{
    // A mask of bits, not a new reference: 0x81 is meant to turn reference 0x01 into 0x80, and 0
    // changes nothing.
    static DWORD flipped = 0;
    return flipped;
}
}  // namespace

void SetVertexConstantScale(float scale)
{
    VertexScale() = scale;
}

float VertexConstantScale()
{
    return VertexScale();
}

void SetStencilReferenceFlip(DWORD flipped)
{
    StencilFlip() = flipped;
}

DWORD StencilReferenceFlip()
{
    return StencilFlip();
}

void SetTextureSubstitute(TextureSubstitute substitute)
{
    Substitute() = std::move(substitute);
}

// Falls back to the original texture when the substitute answers null or an object that is not a
// CD3D9TextureBase.
CD3D9TextureBase* DrawnTexture(CD3D9Device* device, CD3D9TextureBase* texture)
{
    if (!texture || !Substitute()) {
        return texture;
    }
    // Taken while it runs: a substitute made by the device's own calls is
    // not asked about again.
    TextureSubstitute substitute = std::move(Substitute());
    // A moved-from std::function has no guaranteed content, so it is cleared by hand; a nested
    // call then fails the test at the top and returns its texture unchanged.
    Substitute() = nullptr;
    IDirect3DBaseTexture9* drawn = substitute(device, dynamic_cast<IDirect3DBaseTexture9*>(texture));
    // Restored after the call, which also replaces any substitute set while it ran.
    Substitute() = std::move(substitute);
    CD3D9TextureBase* own = drawn ? dynamic_cast<CD3D9TextureBase*>(drawn) : nullptr;
    return own ? own : texture;
}

}  // namespace platform::d3d9::test
