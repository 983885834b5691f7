/*
 * Implements the Direct3D 9 device: it checks the arguments of the application's calls, keeps the
 * state they set and hands the work to a back end. Create and Reset follow one path: the present
 * parameters are checked on a copy, the implicit surfaces are built, the default states are set
 * and those surfaces become the targets. Set calls fill arrays and slots, and an object in a slot
 * carries a hold of the device. A draw must come between BeginScene and EndScene; ValidateDraw
 * tests the stored state against it, then RecordDraw logs a snapshot and passes live pointers to
 * the back end. Refuse records a rejected call both as an error and as a call, while several Get
 * calls return the error code without a record.
 */
#include "platform/d3d9/core/D3D9Device.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/d3d9/core/D3D9Codec.h"
#include "platform/d3d9/core/D3D9ShaderCheck.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/d3d9/shader/ShaderValidator.h"

namespace platform::d3d9 {

namespace {

// One row of the table below. The value is the raw DWORD the application would pass, so
// float-valued states go through FloatBits.
struct StateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// Float render states travel as the bits of the float, not as a converted integer: 1.0f is stored
// as 0x3F800000, where a plain cast would store 1.
constexpr DWORD FloatBits(float f) { return std::bit_cast<DWORD>(f); }

// Direct3D 9's defaults. ZENABLE is set apart: it depends on the auto depth surface.
const StateDefault kStateDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, FloatBits(0.0f)},
    {D3DRS_FOGEND, FloatBits(1.0f)},
    {D3DRS_FOGDENSITY, FloatBits(1.0f)},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_WRAP0, 0},
    {D3DRENDERSTATETYPE(129), 0},
    {D3DRENDERSTATETYPE(130), 0},
    {D3DRENDERSTATETYPE(131), 0},
    {D3DRENDERSTATETYPE(132), 0},
    {D3DRENDERSTATETYPE(133), 0},
    {D3DRENDERSTATETYPE(134), 0},
    {D3DRS_WRAP7, 0},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, 0},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, FloatBits(1.0f)},
    {D3DRS_POINTSIZE_MIN, FloatBits(1.0f)},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_POINTSCALEENABLE, FALSE},
    {D3DRS_POINTSCALE_A, FloatBits(1.0f)},
    {D3DRS_POINTSCALE_B, FloatBits(0.0f)},
    {D3DRS_POINTSCALE_C, FloatBits(0.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {D3DRS_PATCHEDGESTYLE, 0},
    {D3DRS_DEBUGMONITORTOKEN, 0},
    {D3DRS_POINTSIZE_MAX, FloatBits(64.0f)},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xFu},
    {D3DRS_TWEENFACTOR, FloatBits(0.0f)},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONDEGREE, D3DDEGREE_CUBIC},
    {D3DRS_NORMALDEGREE, D3DDEGREE_LINEAR},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_SLOPESCALEDEPTHBIAS, 0},
    {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
    {D3DRS_MINTESSELLATIONLEVEL, FloatBits(1.0f)},
    {D3DRS_MAXTESSELLATIONLEVEL, FloatBits(1.0f)},
    {D3DRS_ADAPTIVETESS_X, FloatBits(0.0f)},
    {D3DRS_ADAPTIVETESS_Y, FloatBits(0.0f)},
    {D3DRS_ADAPTIVETESS_Z, FloatBits(1.0f)},
    {D3DRS_ADAPTIVETESS_W, FloatBits(0.0f)},
    {D3DRS_ENABLEADAPTIVETESSELLATION, FALSE},
    {D3DRS_TWOSIDEDSTENCILMODE, FALSE},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORWRITEENABLE1, 0xFu},
    {D3DRS_COLORWRITEENABLE2, 0xFu},
    {D3DRS_COLORWRITEENABLE3, 0xFu},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFFu},
    {D3DRS_SRGBWRITEENABLE, 0},
    {D3DRS_DEPTHBIAS, 0},
    {D3DRS_WRAP8, 0},
    {D3DRENDERSTATETYPE(199), 0},
    {D3DRENDERSTATETYPE(200), 0},
    {D3DRENDERSTATETYPE(201), 0},
    {D3DRENDERSTATETYPE(202), 0},
    {D3DRENDERSTATETYPE(203), 0},
    {D3DRENDERSTATETYPE(204), 0},
    {D3DRS_WRAP15, 0},
    {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

// Membership table built from kStateDefaults, so the list of defaults also decides which states
// SetRenderState and GetRenderState accept: adding a row there makes a state legal. The
// constructor does not test the index, so a row's state number must lie below kRenderStates.
struct KnownStates {
    KnownStates()
    {
        for (const StateDefault& d : kStateDefaults) {
            known[d.state] = true;
        }
    }
    bool known[CD3D9Device::kRenderStates] = {};
};

// The table is built once, on the first call. The range test has to stand before the lookup,
// because the state number comes straight from the application and may lie past the array.
bool KnownState(DWORD state)
{
    static const KnownStates table;
    return state < CD3D9Device::kRenderStates && table.known[state];
}

// Indexed by D3DSAMPLERSTATETYPE, whose numbers run from 1 (ADDRESSU) to 13 (DMAPOFFSET), which is
// why entry 0 exists. The order must follow that enumeration, since SetDefaultStates copies the
// row into every sampler and SetSamplerState then indexes the copy by type.
const DWORD kSamplerDefaults[CD3D9Device::kSamplerStates] = {
    0,                  // unused
    D3DTADDRESS_WRAP,   // ADDRESSU
    D3DTADDRESS_WRAP,   // ADDRESSV
    D3DTADDRESS_WRAP,   // ADDRESSW
    0,                  // BORDERCOLOR
    D3DTEXF_POINT,      // MAGFILTER
    D3DTEXF_POINT,      // MINFILTER
    D3DTEXF_NONE,       // MIPFILTER
    0,                  // MIPMAPLODBIAS
    0,                  // MAXMIPLEVEL
    1,                  // MAXANISOTROPY
    0,                  // SRGBTEXTURE
    0,                  // ELEMENTINDEX
    0,                  // DMAPOFFSET
};

// Limit of the search for a shader's end token, 1048576 tokens. The application passes no length
// with its token array, so without a limit an array that lacks the end token would be read on and
// on.
constexpr size_t kMaxShaderTokens = 1u << 20;

// Bytes of one vertex element, indexed by the D3DDECLTYPE number: FLOAT3 is 2 and gives 12, SHORT4
// is 7 and gives 8. UNUSED and numbers past the table give 0. ValidateDraw adds this to an
// element's offset to learn how far into a vertex a stream is read, so a wrong size here would
// shift its bounds check.
UINT DeclTypeSize(BYTE type)
{
    static const UINT sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8, 0};
    return type < sizeof sizes / sizeof sizes[0] ? sizes[type] : 0;
}

// Vertices, or indices for an indexed draw, that the primitives consume: 10 triangles take 30 as a
// list but 12 as a strip or fan, because each triangle after the first adds one vertex. An unknown
// type passes through the switch and gives 0, which ValidateDraw turns into a refusal.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    }
    return 0;
}

// Shrinks r to the part it shares with the other rectangle and tells whether anything is left. r
// is changed even when the answer is false and may then be inverted: 0..10 against 20..30 leaves
// left 20 and right 10. Rectangles that only touch share nothing, since right and bottom are
// exclusive.
bool Intersect(RECT& r, const RECT& with)
{
    r.left = std::max(r.left, with.left);
    r.top = std::max(r.top, with.top);
    r.right = std::min(r.right, with.right);
    r.bottom = std::min(r.bottom, with.bottom);
    return r.left < r.right && r.top < r.bottom;
}

// Refuses empty and inverted rectangles as well as ones that stick out. The signed tests come
// first: once left is at least 0 and right is greater than left, right is positive and its cast to
// UINT keeps its value.
bool InsideSurface(const RECT& r, const CD3D9Surface& s)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && UINT(r.right) <= s.Width() &&
           UINT(r.bottom) <= s.Height();
}

// Spreads every input bit over the 64-bit result. Each step can be undone (a shift-xor or a
// multiplication by an odd number), so different inputs give different outputs. Zero maps to zero,
// which is why RegisterHash adds a term of its own for the register number.
uint64_t Mix(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// One register's share of a constant-file hash. The file's hash is the XOR of
// every register's share, so a write updates it in the registers it touches.
uint64_t RegisterHash(UINT index, const float* v)
{
    // The floats are hashed by their bits, so 0.0f and -0.0f count as different. The register
    // number goes in first, as index + 1 so that register 0 has a nonzero term too. Without it,
    // two registers with equal contents would cancel each other in the XOR of the file, and
    // swapping two registers would leave the hash unchanged.
    const uint64_t xy = std::bit_cast<uint32_t>(v[0]) | (uint64_t(std::bit_cast<uint32_t>(v[1])) << 32);
    const uint64_t zw = std::bit_cast<uint32_t>(v[2]) | (uint64_t(std::bit_cast<uint32_t>(v[3])) << 32);
    return Mix(Mix(xy ^ ((index + 1) * 0x9E3779B97F4A7C15ull)) ^ zw);
}

// Computes the hash from nothing. It is needed after a bulk fill that bypasses WriteRegisters; the
// result must equal what WriteRegisters would have reached step by step, so both have to use
// RegisterHash with the same register numbers.
uint64_t FileHash(const float* file, UINT registers)
{
    uint64_t hash = 0;
    for (UINT i = 0; i < registers; ++i) {
        hash ^= RegisterHash(i, file + size_t(i) * 4);
    }
    return hash;
}

// Copies registers of four floats and keeps the hash in step without reading the rest of the file.
// XOR undoes itself, so the old share is taken out before the copy and the new share put in after
// it; moving the copy would break the hash. Writing c5 alone costs two RegisterHash calls,
// whatever the file's size. The caller checks that start + count fits.
void WriteRegisters(float* file, uint64_t& hash, UINT start, const float* data, UINT count)
{
    for (UINT i = 0; i < count; ++i) {
        float* r = file + size_t(start + i) * 4;
        hash ^= RegisterHash(start + i, r);
        std::copy(data + size_t(i) * 4, data + size_t(i) * 4 + 4, r);
        hash ^= RegisterHash(start + i, r);
    }
}

// The displayable formats. CheckPresentParameters calls this after it has replaced UNKNOWN for a
// windowed device, so an UNKNOWN that arrives here belongs to full screen and is refused.
bool IsBackBufferFormat(D3DFORMAT f)
{
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5;
}

// In log records and draw snapshots the number 0 stands for no object.
uint32_t IdOf(const CD3D9Object* object) { return object ? object->Id() : 0; }

// A Get call hands out the bound object with a reference of its own, or null.
template <class T, class I>
HRESULT HandOut(T* bound, I** out)
{
    // Without an output pointer nothing is written and no reference is taken.
    if (!out) {
        return D3DERR_INVALIDCALL;
    }
    *out = bound;
    // An empty slot is a valid answer: the caller receives null and D3D_OK. The reference added
    // for a bound object belongs to the caller, who has to release it.
    if (bound) {
        bound->AddRef();
    }
    return D3D_OK;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation, lifetime, bookkeeping

CD3D9Device::CD3D9Device(const Config& config, const AdapterConfig& adapter, UINT adapterIndex,
                         std::shared_ptr<CD3D9Log> log, std::unique_ptr<CD3D9Backend> backend)
    : config_(config), adapter_(adapter), adapterIndex_(adapterIndex), log_(std::move(log)),
      backend_(std::move(backend))
{
}

// Builds a device in stages and returns null with the reason in result when one fails. The log
// pointer is moved into the device halfway, so messages through the local pointer are possible
// only before that. The caller's present parameters are written back on success alone, with the
// defaults CheckPresentParameters filled in.
CD3D9Device* CD3D9Device::Create(const Config& config, const AdapterConfig& adapter, UINT adapterIndex,
                                 std::shared_ptr<CD3D9Log> log, HWND window, DWORD behavior,
                                 D3DPRESENT_PARAMETERS* params, HRESULT& result)
{
    const DWORD processing = behavior & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                         D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one of the three processing flags has to be set: none gives a bit count of 0,
    // software together with hardware gives 2, and both are refused. Other behavior flags are
    // masked out and do not matter here.
    if (!params || std::popcount(processing) != 1) {
        log->Validation(true, "CreateDevice: no present parameters or not exactly one vertex processing flag");
        result = D3DERR_INVALIDCALL;
        return nullptr;
    }
    // Clears the reason an earlier attempt left, so that what LastBackendFailure tells afterwards
    // belongs to this attempt.
    SetBackendFailure("");
    std::unique_ptr<CD3D9Backend> backend = CreateBackend(config, window, *params);
    if (!backend) {
        log->Validation(true, "CreateDevice: the back end cannot run here");
        result = D3DERR_NOTAVAILABLE;
        return nullptr;
    }
    auto* device = new CD3D9Device(config, adapter, adapterIndex, std::move(log), std::move(backend));
    // The check fills in defaults, so it works on a copy and a failed creation leaves the caller's
    // structure as it was.
    D3DPRESENT_PARAMETERS checked = *params;
    result = device->CheckPresentParameters(checked);
    if (SUCCEEDED(result)) {
        // CreateImplicitSurfaces takes size, formats and flags from params_, so the checked copy
        // has to be stored before it runs.
        device->params_ = checked;
        result = device->CreateImplicitSurfaces();
    }
    if (FAILED(result)) {
        // Giving up the reference runs the destructor, which also lets go of a back buffer that
        // was built before the auto depth surface failed.
        device->Release();
        return nullptr;
    }
    *params = checked;
    // The states depend on params_ (ZENABLE follows the auto depth surface), and the viewport
    // depends on the bound render target, so this order has to stay: states, targets, viewport.
    device->SetDefaultStates();
    device->Bind(device->renderTarget_, device->backBuffer_);
    device->Bind(device->depthStencil_, device->autoDepth_);
    device->ResetViewportToTarget();
    // The identity ramp. Multiplying by 257 stretches 0..255 over the full 16 bits: 0 stays 0, 128
    // becomes 32896 and 255 becomes 65535, where a shift by 8 would end at 65280.
    for (UINT i = 0; i < 256; ++i) {
        const WORD v = WORD(i * 257);
        device->gamma_.red[i] = device->gamma_.green[i] = device->gamma_.blue[i] = v;
    }
    result = D3D_OK;
    return device;
}

// The device's own holds go first, bindings and then implicit surfaces, so that objects kept alive
// by the device alone do not show up as leaks. What the map still lists afterwards is held from
// outside.
CD3D9Device::~CD3D9Device()
{
    UnbindAll();
    ReleaseImplicitSurfaces();
    if (!objects_.empty()) {
        std::string names;
        for (const auto& [id, object] : objects_) {
            names += (names.empty() ? "" : ", ") + object->Name();
        }
        // Reported while the objects are still attached, and with the log still in place, as
        // members are destroyed only after this body.
        Error("Release: objects still alive at device release: " + names);
        // They live on without the device; their memory stays theirs.
        for (const auto& [id, object] : objects_) {
            object->Detach();
        }
        objects_.clear();
    }
}

HRESULT CD3D9Device::QueryInterface(REFIID riid, void** object)
{
    return QueryOwnInterface(static_cast<IUnknown*>(this), IID_IUnknown, riid, object);
}

ULONG CD3D9Device::AddRef() { return ++refs_; }

// Deletes the device when the count reaches zero. A call on a count that is already zero returns 0
// and does not delete a second time, and the count cannot wrap below zero.
ULONG CD3D9Device::Release()
{
    if (refs_ == 0) {
        return 0;
    }
    const ULONG refs = --refs_;
    if (refs == 0) {
        // The count is kept in a local, because the member is gone after this line.
        delete this;
    }
    return refs;
}

// Gives each object the next number of one counter shared by all kinds, so a shader and a texture
// never get the same id. An object that is not listed still gets an id, but Reset's search of the
// map, LiveObjectNames and the leak report in the destructor do not see it.
uint32_t CD3D9Device::Register(CD3D9Object* object, bool listed)
{
    const uint32_t id = nextId_++;
    if (listed) {
        objects_[id] = object;
    }
    return id;
}

// Erasing an id that is not in the map does nothing, so an object registered without being listed
// may come through here too.
void CD3D9Device::Unregister(CD3D9Object* object) { objects_.erase(object->Id()); }

// Books bytes against the configured video memory. The comparison subtracts rather than adds:
// reserved_ never exceeds the limit, so the difference cannot wrap, while reserved_ + bytes could
// for a huge request. With 512 MiB configured and 500 booked, 12 MiB still fit and one byte more
// is refused. A refusal books nothing.
bool CD3D9Device::Reserve(uint64_t bytes)
{
    if (bytes > config_.videoMemoryBytes - reserved_) {
        Error("out of memory: " + std::to_string(bytes) + " bytes asked, " +
              std::to_string(config_.videoMemoryBytes - reserved_) + " left");
        return false;
    }
    reserved_ += bytes;
    return true;
}

// The inverse of Reserve. The amount is capped at what is booked, since reserved_ is unsigned and
// would otherwise wrap to a huge value and make later requests fail.
void CD3D9Device::Unreserve(uint64_t bytes) { reserved_ -= std::min(bytes, reserved_); }

std::vector<std::string> CD3D9Device::LiveObjectNames() const
{
    std::vector<std::string> names;
    for (const auto& [id, object] : objects_) {
        names.push_back(object->Name());
    }
    return names;
}

// Passes the result through, so that a method can record its call and return in one statement.
HRESULT CD3D9Device::Logged(const CallRecord& record, HRESULT result)
{
    log_->Call(record, result);
    return result;
}

// Common exit for a call with bad arguments or at a bad time. It leaves two records, the reason
// under the call's name and the call itself with its arguments, and answers D3DERR_INVALIDCALL.
// Callers return its value directly and must not log the call again.
HRESULT CD3D9Device::Refuse(const CallRecord& record, std::string why)
{
    Error(std::string(record.name) + ": " + why);
    log_->Call(record, D3DERR_INVALIDCALL);
    return D3DERR_INVALIDCALL;
}

template <class T, class I>
T* CD3D9Device::Own(I* object) const
{
    // Turns an interface pointer from the application into the implementation class, and only if
    // the object belongs to this device. The result is null for a null argument and for a foreign
    // object alike, so callers that treat null as "unbind" must also look at the original pointer
    // to tell the two apart.
    T* own = object ? dynamic_cast<T*>(object) : nullptr;
    return own && own->Device() == this ? own : nullptr;
}

CD3D9Surface* CD3D9Device::SurfaceOf(IDirect3DSurface9* surface) const { return Own<CD3D9Surface>(surface); }

template <class T>
void CD3D9Device::Bind(T*& slot, T* object)
{
    // Swaps the object in a slot and moves the device's hold with it. Binding the same object
    // again changes nothing, which saves a hold and an unhold on repeated Set calls.
    if (object == slot) {
        return;
    }
    // The new object is held before the old one is let go, and the slot is rewritten in between.
    // When the old object loses its last hold, the slot therefore no longer points at it.
    if (object) {
        object->Hold();
    }
    T* old = slot;
    slot = object;
    if (old) {
        old->Unhold();
    }
}

// Vertex and pixel shaders are checked and kept alike; only pixel shaders
// sample textures, so only they carry a sampler mask.
template <class S, class I>
HRESULT CD3D9Device::CreateShader(const char* call, const DWORD* function, bool pixel, I** shader)
{
    // Counts the tokens, checks them against the shader version in the adapter's caps and builds
    // the shader object around the parsed program. Nothing is allocated for the application until
    // all checks have passed, and the output pointer stays untouched on a refusal.
    CallRecord record(call);
    if (!function || !shader) {
        return Refuse(record, "no tokens or no output");
    }
    // The count comes out as 0 when no end token lies within the limit. The test of count further
    // down must stay in front of the validator in its condition, so that the validator does not
    // run on tokens without an end.
    const size_t count = ShaderTokenCount(function, kMaxShaderTokens);
    record.X(function[0]).U(count);
    std::string error;
    // The same tokens can pass on one adapter and fail on another: with CapsShaderModel2, for
    // instance, a shader is measured against version 2.0 limits.
    const DWORD version = pixel ? adapter_.caps.PixelShaderVersion : adapter_.caps.VertexShaderVersion;
    auto program = std::make_shared<shader::Program>();
    if (count == 0 || !ValidateShaderTokens(function, count, pixel, version, *program, error)) {
        return Refuse(record, count == 0 ? std::string("no end token") : error);
    }
    CD3D9ShaderBase::SamplerKinds kinds{};
    // For pixel shaders the kind of texture each sampler is declared with is worked out once,
    // here, so that ValidateDraw compares one byte per sampler instead of searching the program on
    // every draw. For vertex shaders the array stays zero, which means nothing is declared.
    if (pixel) {
        for (unsigned s = 0; s < kinds.size(); ++s) {
            kinds[s] = uint8_t(shader::DeclaredSamplerType(*program, s));
        }
    }
    // The tokens are copied, so the application may free its array once the call returns.
    auto* s = new S(this, std::vector<DWORD>(function, function + count), std::move(program), kinds);
    *shader = s;
    record.Obj(s->Kind(), s->Id());
    return Logged(record, D3D_OK);
}

// The Set calls for one bound object differ only in names; a null object unbinds.
template <class T, class I>
HRESULT CD3D9Device::BindOwn(const char* call, const char* kind, const char* foreign, T*& slot, I* object)
{
    // A foreign object comes back as null from Own and is logged with id 0. It is told from a
    // deliberate null by the original pointer below: null unbinds the slot, a foreign object is
    // refused and leaves the present binding in place.
    T* own = Own<T>(object);
    CallRecord record(call);
    record.Obj(kind, IdOf(own));
    if (object && !own) {
        return Refuse(record, foreign);
    }
    Bind(slot, own);
    return Logged(record, D3D_OK);
}

// Validates present parameters for Create and Reset and fills in defaults in place, which is why
// both pass a copy. It only reads the device, so a refusal leaves surfaces and states alone.
// Reasons go to the validation log; recording the call itself is left to the caller.
HRESULT CD3D9Device::CheckPresentParameters(D3DPRESENT_PARAMETERS& pp) const
{
    auto refuse = [this](const std::string& why) {
        log_->Validation(true, "present parameters: " + why);
        return D3DERR_INVALIDCALL;
    };
    // Zero means one back buffer in Direct3D 9. The corrected value reaches the application when
    // the caller copies the checked structure back.
    if (pp.BackBufferCount == 0) {
        pp.BackBufferCount = 1;
    }
    if (pp.BackBufferCount > 3) {
        return refuse("more than 3 back buffers");
    }
    // A windowed device may leave the format open and gets X8R8G8B8. In full screen the format
    // picks the display mode, so UNKNOWN stays and fails the next test.
    if (pp.Windowed && pp.BackBufferFormat == D3DFMT_UNKNOWN) {
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    }
    if (!IsBackBufferFormat(pp.BackBufferFormat)) {
        return refuse("back-buffer format not displayable");
    }
    // There is no window to measure here, so a zero size is refused.
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0 || pp.BackBufferWidth > adapter_.caps.MaxTextureWidth ||
        pp.BackBufferHeight > adapter_.caps.MaxTextureHeight) {
        return refuse("back-buffer size " + std::to_string(pp.BackBufferWidth) + " x " +
                      std::to_string(pp.BackBufferHeight));
    }
    if (!pp.Windowed) {
        // A8R8G8B8 back buffers are looked up among the X8R8G8B8 modes, since the adapter lists
        // modes for two formats only. A refresh rate of 0 matches any rate: 1024x768 at 0 finds
        // the 60 Hz mode, while 1024x768 at 75 is refused if only 60 is listed.
        const auto& modes = pp.BackBufferFormat == D3DFMT_R5G6B5 ? adapter_.modesR5G6B5 : adapter_.modesX8R8G8B8;
        const bool found = std::any_of(modes.begin(), modes.end(), [&pp](const ModeConfig& m) {
            return m.width == pp.BackBufferWidth && m.height == pp.BackBufferHeight &&
                   (pp.FullScreen_RefreshRateInHz == 0 || m.refreshRate == pp.FullScreen_RefreshRateInHz);
        });
        if (!found) {
            return refuse("no such full-screen mode");
        }
    } else if (pp.FullScreen_RefreshRateInHz != 0) {
        return refuse("windowed with a refresh rate");
    }
    if (pp.MultiSampleType != D3DMULTISAMPLE_NONE) {
        const auto& types = adapter_.multiSampleTypes;
        if (std::find(types.begin(), types.end(), pp.MultiSampleType) == types.end()) {
            return refuse("multisample type not supported");
        }
        // Direct3D 9 allows multisampling only with DISCARD, because the other swap effects
        // promise that back-buffer contents can be kept or copied after Present.
        if (pp.SwapEffect != D3DSWAPEFFECT_DISCARD) {
            return refuse("multisampling needs SWAPEFFECT_DISCARD");
        }
    }
    if (pp.MultiSampleQuality != 0) {
        return refuse("multisample quality above 0");
    }
    // The format must be a depth format the layer can create and also be on the adapter's own
    // list, so a test can take a depth format away from an adapter and see creation fail.
    if (pp.EnableAutoDepthStencil) {
        const FormatInfo* info = FindFormat(pp.AutoDepthStencilFormat);
        const auto& depths = adapter_.depthFormats;
        if (!info || !info->depth || !info->creatable ||
            std::find(depths.begin(), depths.end(), pp.AutoDepthStencilFormat) == depths.end()) {
            return refuse("auto depth format not supported");
        }
    }
    return D3D_OK;
}

// Builds the back buffer and, if asked for, the auto depth surface from params_, which must hold
// checked values. When the depth surface does not fit, the back buffer stays in its member and the
// caller has to clean up: Create does so through the destructor, Reset through
// ReleaseImplicitSurfaces.
HRESULT CD3D9Device::CreateImplicitSurfaces()
{
    auto make = [this](SurfaceKind kind, D3DFORMAT format, DWORD usage, bool lockable) -> CD3D9Surface* {
        const UINT padding = config_.pitchPadding;
        // The padding is added to each row before multiplying: 640 x 480 in X8R8G8B8 takes 2560
        // bytes a row and 1228800 in all; a padding of 16 makes that 2576 and 1236480. One factor
        // is widened first so the product is computed in 64 bits.
        const uint64_t bytes = uint64_t(FormatRowPitch(format, params_.BackBufferWidth) + padding) *
                               FormatRowCount(format, params_.BackBufferHeight);
        if (!Reserve(bytes)) {
            return nullptr;
        }
        auto* surface = new CD3D9Surface(this, nullptr, kind, params_.BackBufferWidth, params_.BackBufferHeight,
                                         format, usage, D3DPOOL_DEFAULT, params_.MultiSampleType, lockable, padding);
        // Tells the surface how many bytes were booked for it. The amount has to match the one
        // given to Reserve, or the budget would drift as surfaces come and go.
        surface->Account(bytes);
        // The device holds them; the application's count starts at 0.
        surface->Hold();
        surface->ReleaseObject();
        return surface;
    };
    // The back buffer can be locked only if the application asked for it with the present flag.
    backBuffer_ = make(SurfaceKind::BackBuffer, params_.BackBufferFormat, D3DUSAGE_RENDERTARGET,
                       (params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
    if (!backBuffer_) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    if (params_.EnableAutoDepthStencil) {
        autoDepth_ = make(SurfaceKind::AutoDepth, params_.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, false);
        if (!autoDepth_) {
            return D3DERR_OUTOFVIDEOMEMORY;
        }
    }
    return D3D_OK;
}

// Each member is cleared before its hold is dropped, so it does not point at a surface that may be
// gone. Missing surfaces are skipped, which lets this run after a partial creation and more than
// once.
void CD3D9Device::ReleaseImplicitSurfaces()
{
    for (CD3D9Surface** surface : {&backBuffer_, &autoDepth_}) {
        if (*surface) {
            CD3D9Surface* s = *surface;
            *surface = nullptr;
            s->Unhold();
        }
    }
}

// Puts render states, samplers, shader constants and clip planes back to their defaults, for a new
// device and after Reset. Slots with objects are not touched; UnbindAll is the counterpart for
// those.
void CD3D9Device::SetDefaultStates()
{
    renderStates_.fill(0);
    for (const StateDefault& d : kStateDefaults) {
        renderStates_[d.state] = d.value;
    }
    // Overrides the FALSE from the table: depth testing starts switched on exactly when the device
    // has an auto depth surface.
    renderStates_[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    for (auto& sampler : samplerStates_) {
        std::copy(std::begin(kSamplerDefaults), std::end(kSamplerDefaults), sampler.begin());
    }
    vertexConstants_.fill(0.0f);
    pixelConstants_.fill(0.0f);
    // The fills above write past WriteRegisters, so both running hashes are computed afresh. A
    // stale hash would make later draw snapshots name constants that are not there, because each
    // write only corrects the value it finds.
    vertexConstantHash_ = FileHash(vertexConstants_.data(), kVertexConstants);
    pixelConstantHash_ = FileHash(pixelConstants_.data(), UINT(pixelConstants_.size() / 4));
    for (auto& plane : clipPlanes_) {
        plane.fill(0.0f);
    }
}

// Drops every hold that comes from a binding, including the two targets, and leaves the device
// without a render target until the caller binds one. Reset depends on this to free resources the
// application has already released but that are still bound.
void CD3D9Device::UnbindAll()
{
    for (auto& texture : textures_) {
        // The null needs its type spelled out: Bind deduces T from both arguments, and a bare
        // nullptr fits no T*.
        Bind(texture, static_cast<CD3D9TextureBase*>(nullptr));
    }
    for (auto& stream : streams_) {
        Bind(stream.buffer, static_cast<CD3D9VertexBuffer*>(nullptr));
        stream.offset = stream.stride = 0;
    }
    Bind(indices_, static_cast<CD3D9IndexBuffer*>(nullptr));
    Bind(declaration_, static_cast<CD3D9VertexDeclaration*>(nullptr));
    Bind(vertexShader_, static_cast<CD3D9VertexShader*>(nullptr));
    Bind(pixelShader_, static_cast<CD3D9PixelShader*>(nullptr));
    Bind(renderTarget_, static_cast<CD3D9Surface*>(nullptr));
    Bind(depthStencil_, static_cast<CD3D9Surface*>(nullptr));
}

// Makes viewport and scissor cover the whole render target with a depth range of 0 to 1. Without a
// target both become empty. It has to run after the target is bound, as the size is read from it.
void CD3D9Device::ResetViewportToTarget()
{
    const UINT w = renderTarget_ ? renderTarget_->Width() : 0, h = renderTarget_ ? renderTarget_->Height() : 0;
    viewport_ = {0, 0, w, h, 0.0f, 1.0f};
    scissor_ = {0, 0, LONG(w), LONG(h)};
}

// Maps Direct3D's sampler numbers, which have a gap, onto one dense array. Pixel samplers 0 to 15
// keep their number; D3DDMAPSAMPLER (256) becomes 16 and the vertex samplers 257 to 260 become 17
// to 20. Anything else gives -1, and callers must test for that before indexing.
int CD3D9Device::SamplerSlot(DWORD sampler)
{
    if (sampler < 16) {
        return int(sampler);
    }
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3) {
        return int(16 + sampler - D3DDMAPSAMPLER);
    }
    return -1;
}

// The low 16 bits of the caps value hold major and minor version, 0x0300 for 3.0; the upper half
// marks a pixel shader and has to be masked off before comparing. Version 3.0 has 224 constant
// registers, and every lower version is given 32.
UINT CD3D9Device::PixelConstantCount() const
{
    return (adapter_.caps.PixelShaderVersion & 0xFFFFu) >= 0x0300u ? 224 : 32;
}

// ---------------------------------------------------------------------------
// Cooperative level, reset, frame

HRESULT CD3D9Device::TestCooperativeLevel()
{
    // The answer tells the application what to do next: wait while the device is lost, call Reset
    // when it can be reset, or go on drawing.
    const HRESULT result = state_ == State::Operational ? D3D_OK
                           : state_ == State::Lost      ? D3DERR_DEVICELOST
                                                        : D3DERR_DEVICENOTRESET;
    return Logged(CallRecord("TestCooperativeLevel"), result);
}

UINT CD3D9Device::GetAvailableTextureMem()
{
    // What is left of the configured memory, rounded down to whole MiB: one byte less than 512 MiB
    // is reported as 511 MiB, or 535822336. The cap keeps budgets of 4 GiB and more from wrapping
    // in the 32-bit result.
    const uint64_t left = config_.videoMemoryBytes - reserved_;
    const UINT result = UINT(std::min<uint64_t>(left & ~uint64_t(0xFFFFF), std::numeric_limits<UINT>::max()));
    CallRecord record("GetAvailableTextureMem");
    record.U(result);
    log_->CallNoResult(record);
    return result;
}

HRESULT CD3D9Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps) {
        return Refuse(CallRecord("GetDeviceCaps"), "no output");
    }
    *caps = adapter_.caps;
    // The stored caps describe a kind of adapter; ordinal and device type belong to this device
    // and are filled into the caller's copy only.
    caps->AdapterOrdinal = adapterIndex_;
    caps->DeviceType = D3DDEVTYPE_HAL;
    return Logged(CallRecord("GetDeviceCaps"), D3D_OK);
}

// Rebuilds the implicit surfaces with new parameters and returns to default states. All tests that
// can fail without touching anything come first; from UnbindAll on there is no way back to the old
// surfaces. Failures after the lost test leave the state at NotReset, so TestCooperativeLevel
// answers D3DERR_DEVICENOTRESET until a Reset succeeds.
HRESULT CD3D9Device::Reset(D3DPRESENT_PARAMETERS* params)
{
    CallRecord record("Reset");
    if (params) {
        record.U(params->BackBufferWidth).U(params->BackBufferHeight).U(params->BackBufferFormat).U(params->Windowed);
    }
    if (!params) {
        return Refuse(record, "no present parameters");
    }
    // A device that is still lost cannot be reset. The state is left as it is, so the application
    // keeps polling.
    if (state_ == State::Lost) {
        return Logged(record, D3DERR_DEVICELOST);
    }
    // Collects the names of resources that stand in the way. References from outside are what
    // count: a default-pool texture that is merely bound, and released by the application, does
    // not block, since UnbindAll lets go of it below.
    std::string alive;
    for (const auto& [id, object] : objects_) {
        if (object->BlocksReset() && object->ExternalRefs() > 0) {
            alive += (alive.empty() ? "" : ", ") + object->Name();
        }
    }
    // The implicit surfaces are tested separately. The device's own hold does not count here, but
    // a back buffer fetched with GetBackBuffer and not released does block.
    for (const CD3D9Surface* implicit : {backBuffer_, autoDepth_}) {
        if (implicit && implicit->ExternalRefs() > 0) {
            alive += (alive.empty() ? "" : ", ") + implicit->Name() +
                     (implicit == backBuffer_ ? " (back buffer)" : " (auto depth surface)");
        }
    }
    if (!alive.empty()) {
        state_ = State::NotReset;
        return Refuse(record, "default-pool resources still alive: " + alive);
    }
    // Checked on a copy while the old surfaces still exist, so a refusal here keeps bindings and
    // contents, and the caller's structure stays unchanged.
    D3DPRESENT_PARAMETERS checked = *params;
    if (FAILED(CheckPresentParameters(checked))) {
        state_ = State::NotReset;
        return Logged(record, D3DERR_INVALIDCALL);
    }
    // Bindings go before the implicit surfaces, because the targets may be those very surfaces and
    // carry a second hold on them.
    UnbindAll();
    ReleaseImplicitSurfaces();
    // Has to precede the creation below, which takes size and formats from params_.
    params_ = checked;
    if (FAILED(CreateImplicitSurfaces())) {
        // Removes the back buffer that may exist without its depth surface, so that the device is
        // left with either both implicit surfaces or neither.
        ReleaseImplicitSurfaces();
        state_ = State::NotReset;
        return Logged(record, D3DERR_OUTOFVIDEOMEMORY);
    }
    *params = checked;
    SetDefaultStates();
    Bind(renderTarget_, backBuffer_);
    Bind(depthStencil_, autoDepth_);
    ResetViewportToTarget();
    // A scene left open by the application ends with the reset; otherwise the next BeginScene
    // would be refused as nested.
    inScene_ = false;
    state_ = State::Operational;
    backend_->Reset(params_);
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion)
{
    CallRecord record("Present");
    // For the window and the dirty region only their presence is recorded, as 1 or 0, not the
    // pointer.
    record.R(sourceRect).R(destRect).Obj("Window", destWindow ? 1 : 0).Obj("Region", dirtyRegion ? 1 : 0);
    if (state_ != State::Operational) {
        return Logged(record, D3DERR_DEVICELOST);
    }
    // The scene must be closed before the frame is shown. The state test stands above this one, so
    // a device that is not operational answers D3DERR_DEVICELOST even inside a scene.
    if (inScene_) {
        return Refuse(record, "Present inside BeginScene/EndScene");
    }
    // It is the implicit back buffer that is shown, not whatever surface is bound as render target
    // at the moment.
    backend_->Present(*backBuffer_);
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface)
{
    CallRecord record("GetBackBuffer");
    record.U(swapChain).U(index).U(type);
    // Only index 0 is accepted, even when the present parameters asked for two or three back
    // buffers, since one surface is built in any case.
    if (!surface || swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO || !backBuffer_) {
        return Refuse(record, "only back buffer 0 of swap chain 0 exists");
    }
    // This reference belongs to the application and counts as external: until it is released,
    // Reset refuses and names the back buffer.
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::BeginScene()
{
    if (inScene_) {
        return Refuse(CallRecord("BeginScene"), "nested BeginScene");
    }
    inScene_ = true;
    return Logged(CallRecord("BeginScene"), D3D_OK);
}

HRESULT CD3D9Device::EndScene()
{
    if (!inScene_) {
        return Refuse(CallRecord("EndScene"), "EndScene without BeginScene");
    }
    inScene_ = false;
    return Logged(CallRecord("EndScene"), D3D_OK);
}

// Serves the query objects, which ask here whether they are finished. A lost device answers for
// itself, without asking the back end.
HRESULT CD3D9Device::QueryData(const CD3D9Query& query)
{
    if (Lost()) {
        return D3DERR_DEVICELOST;
    }
    return backend_->QueryDone(query);
}

HRESULT CD3D9Device::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query)
{
    CallRecord record("CreateQuery");
    record.U(type);
    // Event queries are the one kind offered. Other types answer D3DERR_NOTAVAILABLE rather than
    // an invalid call, which is the answer an application probing for support expects.
    if (type != D3DQUERYTYPE_EVENT) {
        return Logged(record, D3DERR_NOTAVAILABLE);
    }
    if (!query) {
        return Logged(record, D3D_OK);  // asks only whether the type is supported
    }
    auto* q = new CD3D9Query(this);
    *query = q;
    record.Obj(q->Kind(), q->Id());
    return Logged(record, D3D_OK);
}

// ---------------------------------------------------------------------------
// Cursor and gamma

HRESULT CD3D9Device::SetCursorProperties(UINT hotX, UINT hotY, IDirect3DSurface9* bitmap)
{
    // The surface is resolved first, so that the record carries its id. Null and foreign surfaces
    // both come out as null and are refused together with a wrong format.
    CD3D9Surface* surface = SurfaceOf(bitmap);
    CallRecord record("SetCursorProperties");
    record.U(hotX).U(hotY).Obj("Surface", IdOf(surface));
    if (!surface || surface->Format() != D3DFMT_A8R8G8B8) {
        return Refuse(record, "the cursor image must be an A8R8G8B8 surface of this device");
    }
    // The hot spot is a pixel of the image: for a 32 x 32 cursor, 31 is the last valid coordinate
    // and 32 is refused.
    if (hotX >= surface->Width() || hotY >= surface->Height()) {
        return Refuse(record, "hot spot outside the cursor image");
    }
    cursor_.hotX = hotX;
    cursor_.hotY = hotY;
    // The id is kept rather than the pointer, so the cursor takes no hold on the surface and the
    // application may release it after the call.
    cursor_.image = surface->Id();
    backend_->SetCursor(hotX, hotY, *surface);
    return Logged(record, D3D_OK);
}

void CD3D9Device::SetCursorPosition(int x, int y, DWORD flags)
{
    cursor_.x = x;
    cursor_.y = y;
    CallRecord record("SetCursorPosition");
    record.I(x).I(y).X(flags);
    log_->CallNoResult(record);
}

// Returns whether the cursor was visible before the call, so the old value has to be read before
// it is overwritten. Any nonzero argument counts as show.
BOOL CD3D9Device::ShowCursor(BOOL show)
{
    const BOOL previous = cursor_.visible ? TRUE : FALSE;
    cursor_.visible = show != FALSE;
    backend_->ShowCursor(cursor_.visible);
    CallRecord record("ShowCursor");
    record.U(show ? 1 : 0);
    log_->CallNoResult(record);
    return previous;
}

// The call has no return value, so a missing ramp or another swap chain shows up only as an error
// in the log, and the stored ramp stays in force. The call is recorded in both cases.
void CD3D9Device::SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp)
{
    CallRecord record("SetGammaRamp");
    record.U(swapChain).X(flags);
    if (ramp && swapChain == 0) {
        gamma_ = *ramp;
        backend_->SetGammaRamp(gamma_);
    } else {
        Error("SetGammaRamp: no ramp or a swap chain other than 0");
    }
    log_->CallNoResult(record);
}

// With a null pointer or another swap chain nothing is written, and since the call returns nothing
// the caller's structure just keeps its contents.
void CD3D9Device::GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp)
{
    if (ramp && swapChain == 0) {
        *ramp = gamma_;
    }
}

// ---------------------------------------------------------------------------
// Resource creation

template <class T, class I>
HRESULT CD3D9Device::HandOutTexture(CallRecord& record, T* texture, HRESULT built, I** out)
{
    // Shared end of the three texture calls. A texture whose levels could not be built is released
    // here and the output pointer stays untouched. An invalid-call result is logged with the level
    // count as the reason; other failures, such as lack of memory, are passed on as they are.
    if (FAILED(built)) {
        texture->Release();
        return built == D3DERR_INVALIDCALL ? Refuse(record, "more levels than the chain has") : Logged(record, built);
    }
    *out = texture;
    record.Obj(texture->Kind(), texture->Id());
    return Logged(record, built);
}

// The display layer derives a texture's usage from the same flag word as a
// buffer's, so write-only textures reach the device; Direct3D 9 documents
// WRITEONLY for buffers only and creates such textures all the same.
DWORD CD3D9Device::TextureUsage(const CallRecord& record, DWORD usage)
{
    if (usage & D3DUSAGE_WRITEONLY) {
        Warning(std::string(record.name) + ": WRITEONLY, which only buffers take, ignored");
    }
    return usage & ~DWORD(D3DUSAGE_WRITEONLY);
}

HRESULT CD3D9Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DTexture9** texture, HANDLE* sharedHandle)
{
    CallRecord record("CreateTexture");
    record.U(width).U(height).U(levels).X(usage).U(format).U(pool);
    // Done after the record is filled, so the log shows the flags as the application passed them,
    // while the checks below see them without WRITEONLY.
    usage = TextureUsage(record, usage);
    const FormatInfo* info = FindFormat(format);
    const DWORD known = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
    if (!texture || sharedHandle) {
        return Refuse(record, "no output, or a shared handle");
    }
    if (width == 0 || height == 0 || width > adapter_.caps.MaxTextureWidth || height > adapter_.caps.MaxTextureHeight) {
        return Refuse(record, "size outside the device's range");
    }
    if (!info || !info->creatable) {
        return Refuse(record, "format not creatable");
    }
    // The pools are numbered DEFAULT 0, MANAGED 1, SYSTEMMEM 2, so the comparison shuts out
    // SCRATCH and anything above. Usage bits outside the known set are refused rather than
    // ignored.
    if (pool > D3DPOOL_SYSTEMMEM || (usage & ~known)) {
        return Refuse(record, "pool or usage outside the layer");
    }
    const bool rt = usage & D3DUSAGE_RENDERTARGET, ds = usage & D3DUSAGE_DEPTHSTENCIL;
    if ((rt || ds) && pool != D3DPOOL_DEFAULT) {
        return Refuse(record, "render targets and depth textures live in the default pool");
    }
    // Depth usage and depth format have to come together: a color format with DEPTHSTENCIL fails,
    // and so does a depth format without it. Block-compressed formats cannot be rendered to.
    if ((rt && ds) || (ds != info->depth) || (rt && info->block)) {
        return Refuse(record, "usage does not fit the format");
    }
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) {
        return Refuse(record, "dynamic textures cannot be managed");
    }
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && pool == D3DPOOL_SYSTEMMEM) {
        return Refuse(record, "AUTOGENMIPMAP in system memory");
    }
    // DXT stores blocks of 4 x 4 pixels, so the top level must consist of whole blocks: 64 x 32
    // passes, 66 x 32 does not. The rule is applied to the top level alone, as smaller levels such
    // as 2 x 1 come about naturally.
    if (info->block && (width % 4 || height % 4)) {
        return Refuse(record, "DXT top level not a multiple of 4");
    }
    auto* t = new CD3D9Texture(this, usage, format, pool);
    // The fixed arguments are depth 1 and one face. From here on the texture belongs to
    // HandOutTexture, which either passes it to the caller or releases it.
    return HandOutTexture(record, t, t->Build(width, height, 1, 1, levels, (usage & D3DUSAGE_AUTOGENMIPMAP) != 0), texture);
}

HRESULT CD3D9Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DCubeTexture9** texture, HANDLE* sharedHandle)
{
    CallRecord record("CreateCubeTexture");
    record.U(edge).U(levels).X(usage).U(format).U(pool);
    usage = TextureUsage(record, usage);
    const FormatInfo* info = FindFormat(format);
    const DWORD known = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
    if (!texture || sharedHandle || edge == 0 || edge > adapter_.caps.MaxTextureWidth) {
        return Refuse(record, "no output, a shared handle, or a size outside the device's range");
    }
    // Cube textures take no depth formats, and DEPTHSTENCIL is missing from the known usages for
    // the same reason.
    if (!info || !info->creatable || info->depth || pool > D3DPOOL_SYSTEMMEM || (usage & ~known)) {
        return Refuse(record, "format, pool or usage outside the layer");
    }
    // The rules of CreateTexture in one condition: render targets need the default pool and an
    // uncompressed format, dynamic excludes managed, automatic mipmaps exclude system memory, and
    // a DXT edge must be a multiple of 4.
    if (((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || info->block)) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
        ((usage & D3DUSAGE_AUTOGENMIPMAP) && pool == D3DPOOL_SYSTEMMEM) || (info->block && edge % 4)) {
        return Refuse(record, "usage does not fit the pool or format");
    }
    auto* t = new CD3D9CubeTexture(this, usage, format, pool);
    // Six faces, each with its own chain of levels; NotifyLevelZero relies on the surfaces lying
    // face after face.
    return HandOutTexture(record, t, t->Build(edge, edge, 1, 6, levels, (usage & D3DUSAGE_AUTOGENMIPMAP) != 0), texture);
}

HRESULT CD3D9Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                         D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                         HANDLE* sharedHandle)
{
    CallRecord record("CreateVolumeTexture");
    record.U(width).U(height).U(depth).U(levels).X(usage).U(format).U(pool);
    usage = TextureUsage(record, usage);
    const FormatInfo* info = FindFormat(format);
    const UINT extent = adapter_.caps.MaxVolumeExtent;
    if (!texture || sharedHandle || width == 0 || height == 0 || depth == 0 || width > extent || height > extent ||
        depth > extent) {
        return Refuse(record, "no output, a shared handle, or a size outside the device's range");
    }
    // DYNAMIC is the one usage left for volumes, so the mask refuses render targets, depth and
    // automatic mipmaps. For DXT only width and height must be multiples of 4, because a block is
    // flat and covers a single slice.
    if (!info || !info->creatable || info->depth || pool > D3DPOOL_SYSTEMMEM || (usage & ~D3DUSAGE_DYNAMIC) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) || (info->block && (width % 4 || height % 4))) {
        return Refuse(record, "format, pool or usage outside the layer");
    }
    auto* t = new CD3D9VolumeTexture(this, usage, format, pool);
    return HandOutTexture(record, t, t->Build(width, height, depth, 1, levels, false), texture);
}

HRESULT CD3D9Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                        IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle)
{
    CallRecord record("CreateVertexBuffer");
    record.U(length).X(usage).X(fvf).U(pool);
    // Here the unwanted flags are listed, not the allowed ones, so WRITEONLY and other buffer
    // usages pass through to the object.
    const DWORD refused = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_AUTOGENMIPMAP;
    if (!buffer || sharedHandle || length == 0 || pool > D3DPOOL_SYSTEMMEM || (usage & refused) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)) {
        return Refuse(record, "no output, a shared handle, an empty buffer, or a pool or usage that does not fit");
    }
    auto* b = new CD3D9VertexBuffer(this, length, usage, pool);
    const HRESULT result = b->Allocate();
    // The object exists before its memory does. When Allocate fails, releasing it here is what
    // destroys it, and the caller's pointer is not written.
    if (FAILED(result)) {
        b->Release();
        return Logged(record, result);
    }
    *buffer = b;
    record.Obj(b->Kind(), b->Id());
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle)
{
    CallRecord record("CreateIndexBuffer");
    record.U(length).X(usage).U(format).U(pool);
    const DWORD refused = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_AUTOGENMIPMAP;
    // The format fixes the index size, 2 or 4 bytes, that ValidateDraw later uses to compare an
    // index range with the buffer, so nothing but INDEX16 and INDEX32 may get through.
    if (!buffer || sharedHandle || length == 0 || pool > D3DPOOL_SYSTEMMEM || (usage & refused) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
        return Refuse(record, "no output, a shared handle, an empty buffer, or a format, pool or usage that "
                              "does not fit");
    }
    auto* b = new CD3D9IndexBuffer(this, length, usage, format, pool);
    const HRESULT result = b->Allocate();
    if (FAILED(result)) {
        b->Release();
        return Logged(record, result);
    }
    *buffer = b;
    record.Obj(b->Kind(), b->Id());
    return Logged(record, D3D_OK);
}

namespace {

// Arguments of MakeSurface in one bundle. It is filled by position in braces, so the order of the
// fields must match the three calls that build it.
struct SurfaceRequest {
    SurfaceKind kind;
    UINT width, height;
    D3DFORMAT format;
    DWORD usage;
    D3DPOOL pool;
    D3DMULTISAMPLE_TYPE multiSample;
    bool lockable;
};

}  // namespace

// Last step of the three calls that create stand-alone surfaces. It expects checked arguments,
// books the memory, creates the surface and writes the record itself, so callers return its result
// without logging. Unlike the implicit surfaces, these keep their creation reference, which passes
// to the application.
static HRESULT MakeSurface(CD3D9Device& device, const SurfaceRequest& r, IDirect3DSurface9** out, CallRecord& record)
{
    const UINT padding = device.Settings().pitchPadding;
    const uint64_t bytes = uint64_t(FormatRowPitch(r.format, r.width) + padding) * FormatRowCount(r.format, r.height);
    // Booked before the object is made, so a refusal has nothing to undo. Reserve has already
    // written the reason as an error; what is added here is the record of the call.
    if (!device.Reserve(bytes)) {
        device.Log().Call(record, D3DERR_OUTOFVIDEOMEMORY);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    auto* s = new CD3D9Surface(&device, nullptr, r.kind, r.width, r.height, r.format, r.usage, r.pool, r.multiSample,
                               r.lockable, padding);
    s->Account(bytes);
    *out = s;
    record.Obj(s->Kind(), s->Id());
    device.Log().Call(record, D3D_OK);
    return D3D_OK;
}

HRESULT CD3D9Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                        DWORD quality, BOOL lockable, IDirect3DSurface9** surface,
                                        HANDLE* sharedHandle)
{
    CallRecord record("CreateRenderTarget");
    record.U(width).U(height).U(format).U(multiSample).U(quality).U(lockable);
    const FormatInfo* info = FindFormat(format);
    const auto& types = adapter_.multiSampleTypes;
    if (!surface || sharedHandle || width == 0 || height == 0 || width > adapter_.caps.MaxTextureWidth ||
        height > adapter_.caps.MaxTextureHeight || !info || !info->creatable || info->depth || info->block) {
        return Refuse(record, "no output, a shared handle, or a size or format that does not fit");
    }
    // NONE needs no entry in the adapter's list. Quality levels above 0 are refused for all types,
    // as they are in the present parameters.
    if (quality != 0 || (multiSample != D3DMULTISAMPLE_NONE &&
                         std::find(types.begin(), types.end(), multiSample) == types.end())) {
        return Refuse(record, "multisample type not supported");
    }
    // A lock shows one value per pixel, and a multisampled surface holds several; Direct3D 9
    // therefore does not allow the two together.
    if (lockable && multiSample != D3DMULTISAMPLE_NONE) {
        return Refuse(record, "a multisampled target cannot be lockable");
    }
    return MakeSurface(*this,
                       {SurfaceKind::RenderTarget, width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                        multiSample, lockable != FALSE},
                       surface, record);
}

HRESULT CD3D9Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                               D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                               IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    CallRecord record("CreateDepthStencilSurface");
    record.U(width).U(height).U(format).U(multiSample).U(quality).U(discard);
    const FormatInfo* info = FindFormat(format);
    const auto& types = adapter_.multiSampleTypes;
    // The depth test is the reverse of the one in CreateRenderTarget: here a format without depth
    // is what gets refused.
    if (!surface || sharedHandle || width == 0 || height == 0 || width > adapter_.caps.MaxTextureWidth ||
        height > adapter_.caps.MaxTextureHeight || !info || !info->creatable || !info->depth) {
        return Refuse(record, "no output, a shared handle, or a size or format that does not fit");
    }
    if (quality != 0 || (multiSample != D3DMULTISAMPLE_NONE &&
                         std::find(types.begin(), types.end(), multiSample) == types.end())) {
        return Refuse(record, "multisample type not supported");
    }
    return MakeSurface(*this,
                       {SurfaceKind::DepthStencil, width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                        multiSample, false},
                       surface, record);
}

HRESULT CD3D9Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                 IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    CallRecord record("CreateOffscreenPlainSurface");
    record.U(width).U(height).U(format).U(pool);
    const FormatInfo* info = FindFormat(format);
    // MANAGED does not apply to plain surfaces. The two pools left serve the copies: system memory
    // as the source of UpdateSurface and the target of GetRenderTargetData, the default pool as
    // the destination of UpdateSurface.
    if (!surface || sharedHandle || width == 0 || height == 0 || width > adapter_.caps.MaxTextureWidth ||
        height > adapter_.caps.MaxTextureHeight || !info || !info->creatable || info->depth ||
        (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_SYSTEMMEM)) {
        return Refuse(record, "no output, a shared handle, or a size, format or pool that does not fit");
    }
    if (info->block && (width % 4 || height % 4)) {
        return Refuse(record, "DXT surface not a multiple of 4");
    }
    return MakeSurface(*this, {SurfaceKind::OffscreenPlain, width, height, format, 0, pool, D3DMULTISAMPLE_NONE, true},
                       surface, record);
}

// ---------------------------------------------------------------------------
// Copies

namespace {

// Tells a texture that the top level of one of its faces has new contents. The surfaces lie face
// by face, so stepping by the number of levels visits just the top ones: a cube with 4 levels has
// 24 surfaces, and indices 0, 4, 8 to 20 stand for faces 0 to 5. Lower levels and surfaces without
// a container cause no call.
void NotifyLevelZero(CD3D9Surface& dest)
{
    if (auto* texture = static_cast<CD3D9TextureBase*>(dest.Container())) {
        const auto& surfaces = texture->Surfaces();
        for (size_t i = 0; i < surfaces.size(); i += texture->StoredLevels()) {
            if (surfaces[i].get() == &dest) {
                texture->LevelZeroChanged(UINT(i / texture->StoredLevels()));
            }
        }
    }
}

}  // namespace

HRESULT CD3D9Device::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                   const POINT* destPoint)
{
    CD3D9Surface* src = SurfaceOf(source);
    CD3D9Surface* dst = SurfaceOf(dest);
    CallRecord record("UpdateSurface");
    record.Obj("Surface", IdOf(src)).R(sourceRect).Obj("Surface", IdOf(dst));
    if (!src || !dst) {
        return Refuse(record, "surfaces of this device needed");
    }
    // The copy runs one way, from system memory to the default pool. GetRenderTargetData is the
    // way back.
    if (src->Pool() != D3DPOOL_SYSTEMMEM || dst->Pool() != D3DPOOL_DEFAULT) {
        return Refuse(record, "the source must be in system memory and the destination in the default pool");
    }
    if (src->Format() != dst->Format()) {
        return Refuse(record, "formats differ");
    }
    if (src->MultiSample() != D3DMULTISAMPLE_NONE || dst->MultiSample() != D3DMULTISAMPLE_NONE ||
        dst->IsDepthStencil() || src->Locked() || dst->Locked()) {
        return Refuse(record, "multisampled, depth or locked surface");
    }
    RECT area = {0, 0, LONG(src->Width()), LONG(src->Height())};
    if (sourceRect) {
        area = *sourceRect;
    }
    const POINT at = destPoint ? *destPoint : POINT{0, 0};
    // The destination takes the source's size, as this copy does not scale. A 16 x 16 source
    // placed at (8, 4) covers 8..24 by 4..20, and that rectangle has to fit too.
    const RECT target = {at.x, at.y, at.x + (area.right - area.left), at.y + (area.bottom - area.top)};
    if (!InsideSurface(area, *src) || !InsideSurface(target, *dst)) {
        return Refuse(record, "rectangle outside a surface");
    }
    // Compressed data can be moved in whole 4 x 4 blocks only, so the starting corner in both
    // surfaces must lie on a block boundary. FindFormat cannot give null here, because the surface
    // was created with a format it knows.
    if (FindFormat(src->Format())->block && (area.left % 4 || area.top % 4 || at.x % 4 || at.y % 4)) {
        return Refuse(record, "DXT copy off the block grid");
    }
    // The device keeps what reaches a default-pool surface as it keeps the
    // other pools' contents; a back end that holds its own copy updates it.
    CopySurfaceRows(*src, area, *dst, at);
    backend_->UpdateSurface(*src, area, *dst, at);
    // Comes after both copies, so that whatever the texture does in response sees the new
    // contents.
    NotifyLevelZero(*dst);
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest)
{
    CD3D9Surface* src = SurfaceOf(renderTarget);
    CD3D9Surface* dst = SurfaceOf(dest);
    CallRecord record("GetRenderTargetData");
    record.Obj("Surface", IdOf(src)).Obj("Surface", IdOf(dst));
    if (!src || !dst || !src->IsRenderTarget() || dst->Pool() != D3DPOOL_SYSTEMMEM) {
        return Refuse(record, "a render target and a system-memory surface of this device needed");
    }
    // The data are copied pixel for pixel, with neither scaling nor conversion, so size and format
    // have to agree exactly.
    if (src->Width() != dst->Width() || src->Height() != dst->Height() || src->Format() != dst->Format()) {
        return Refuse(record, "size or format differs");
    }
    if (src->MultiSample() != D3DMULTISAMPLE_NONE || dst->Locked()) {
        return Refuse(record, "multisampled source or locked destination");
    }
    // The rendered pixels are the back end's, so it fills the destination. It must not be locked
    // meanwhile, as the application would be looking at memory that is being overwritten.
    backend_->GetRenderTargetData(*src, *dst);
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                 const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    CD3D9Surface* src = SurfaceOf(source);
    CD3D9Surface* dst = SurfaceOf(dest);
    CallRecord record("StretchRect");
    record.Obj("Surface", IdOf(src)).R(sourceRect).Obj("Surface", IdOf(dst)).R(destRect).U(filter);
    if (!src || !dst) {
        return Refuse(record, "surfaces of this device needed");
    }
    if (src->Pool() != D3DPOOL_DEFAULT || dst->Pool() != D3DPOOL_DEFAULT) {
        return Refuse(record, "both surfaces must be in the default pool");
    }
    // The filters are numbered NONE 0, POINT 1, LINEAR 2; the comparison shuts out anisotropic and
    // the later kinds, which do not apply to a copy.
    if (filter > D3DTEXF_LINEAR) {
        return Refuse(record, "filter must be NONE, POINT or LINEAR");
    }
    // Ordinary texture levels can be neither source nor destination. A depth texture passes as a
    // source at this point and then has to meet the stricter depth rules below.
    if ((src->SurfaceType() == SurfaceKind::TextureLevel && !src->IsRenderTarget() && !src->IsDepthStencil()) ||
        (dst->SurfaceType() == SurfaceKind::TextureLevel && !dst->IsRenderTarget())) {
        return Refuse(record, "texture levels take part only as render targets");
    }
    // A multisampled source is allowed, since this call is the way to resolve one; a multisampled
    // destination is not.
    if (dst->MultiSample() != D3DMULTISAMPLE_NONE || src->Locked() || dst->Locked()) {
        return Refuse(record, "multisampled destination or locked surface");
    }
    const RECT whole = {0, 0, LONG(src->Width()), LONG(src->Height())};
    const RECT sr = sourceRect ? *sourceRect : whole;
    const RECT dr = destRect ? *destRect : RECT{0, 0, LONG(dst->Width()), LONG(dst->Height())};
    if (!InsideSurface(sr, *src) || !InsideSurface(dr, *dst)) {
        return Refuse(record, "rectangle outside a surface");
    }
    // Copying within one surface is allowed as long as the rectangles share no pixel: 0..10 to
    // 10..20 passes, because right edges are exclusive, while 0..10 to 9..19 is refused. The test
    // works on a copy, as Intersect changes its first argument.
    if (src == dst) {
        RECT overlap = sr;
        if (Intersect(overlap, dr)) {
            return Refuse(record, "source and destination overlap");
        }
    }
    if (FindFormat(src->Format())->block || FindFormat(dst->Format())->block) {
        return Refuse(record, "compressed surfaces are not stretched; UpdateSurface copies them");
    }
    // Entered when either side is a depth surface, so a copy between depth and color is refused
    // too. The rectangle pointers themselves must be null: a rectangle that covers the whole
    // surface is not accepted in their place.
    if (src->IsDepthStencil() || dst->IsDepthStencil()) {
        if (!src->IsDepthStencil() || !dst->IsDepthStencil() || sourceRect || destRect ||
            src->Format() != dst->Format() || src->Width() != dst->Width() || src->Height() != dst->Height() ||
            filter != D3DTEXF_NONE || inScene_) {
            return Refuse(record, "depth surfaces copy whole, unfiltered, in one format, outside a scene");
        }
    }
    // The back end may turn down a combination these rules allow. That becomes an ordinary
    // refusal, and the texture is not told of a change that did not happen.
    if (FAILED(backend_->StretchRect(*src, sr, *dst, dr, filter))) {
        return Refuse(record, "the back end cannot make this copy");
    }
    NotifyLevelZero(*dst);
    return Logged(record, D3D_OK);
}

// ---------------------------------------------------------------------------
// Targets, viewport, clear

HRESULT CD3D9Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    CD3D9Surface* s = SurfaceOf(surface);
    CallRecord record("SetRenderTarget");
    record.U(index).Obj("Surface", IdOf(s));
    if (index != 0) {
        return Refuse(record, "only render target 0 exists");
    }
    // Target 0 cannot be unbound: null comes out of SurfaceOf as null and is refused like a
    // foreign surface, unlike the null that SetDepthStencilSurface accepts.
    if (!s || !s->IsRenderTarget()) {
        return Refuse(record, "render target 0 must be a render-target surface of this device");
    }
    Bind(renderTarget_, s);
    // Direct3D 9 resets the viewport with every change of the target. It happens here even when
    // the same surface is set again, so an application must set its own viewport after this call,
    // not before.
    ResetViewportToTarget();
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    CallRecord record("GetRenderTarget");
    record.U(index);
    if (!surface || index != 0 || !renderTarget_) {
        // Two different answers: a valid request while no target is bound gives D3DERR_NOTFOUND,
        // whereas a null pointer or another index is an invalid call.
        return index == 0 && surface ? Logged(record, D3DERR_NOTFOUND) : Refuse(record, "only target 0 exists");
    }
    renderTarget_->AddRef();
    *surface = renderTarget_;
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    CD3D9Surface* s = SurfaceOf(surface);
    CallRecord record("SetDepthStencilSurface");
    record.Obj("Surface", IdOf(s));
    // Null is a valid argument and leaves the device without a depth surface, after which depth
    // and stencil clears are refused. A surface smaller than the render target is accepted here
    // and reported when something is drawn.
    if (surface && (!s || !s->IsDepthStencil())) {
        return Refuse(record, "not a depth-stencil surface of this device");
    }
    Bind(depthStencil_, s);
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    CallRecord record("GetDepthStencilSurface");
    if (!surface) {
        return Refuse(record, "no output");
    }
    *surface = depthStencil_;
    // The output already holds null at this point, so a caller that ignores D3DERR_NOTFOUND does
    // not read an old pointer.
    if (!depthStencil_) {
        return Logged(record, D3DERR_NOTFOUND);
    }
    depthStencil_->AddRef();
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    CallRecord record("SetViewport");
    if (!viewport) {
        return Refuse(record, "no viewport");
    }
    record.U(viewport->X).U(viewport->Y).U(viewport->Width).U(viewport->Height).F(viewport->MinZ).F(viewport->MaxZ);
    // Added in 64 bits: X = 0xFFFFFFFF with Width 2 would wrap to 1 in 32 bits and pass as lying
    // inside the target.
    const uint64_t right = uint64_t(viewport->X) + viewport->Width;
    const uint64_t bottom = uint64_t(viewport->Y) + viewport->Height;
    if (!renderTarget_ || right > renderTarget_->Width() || bottom > renderTarget_->Height()) {
        return Refuse(record, "viewport outside the render target");
    }
    // Written as a negated "inside" so that NaN is refused too, since every comparison with NaN is
    // false. MinZ may be greater than MaxZ, which turns the depth range around.
    if (!(viewport->MinZ >= 0.0f && viewport->MinZ <= 1.0f && viewport->MaxZ >= 0.0f && viewport->MaxZ <= 1.0f)) {
        return Refuse(record, "depth range outside 0..1");
    }
    viewport_ = *viewport;
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport) {
        return D3DERR_INVALIDCALL;
    }
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT CD3D9Device::SetScissorRect(const RECT* rect)
{
    CallRecord record("SetScissorRect");
    record.R(rect);
    // Inverted rectangles are refused, but an empty one is valid and cuts everything away. The
    // rectangle is not compared with the render target here; Clear does its own clipping.
    if (!rect || rect->left > rect->right || rect->top > rect->bottom) {
        return Refuse(record, "no rectangle or an inverted one");
    }
    scissor_ = *rect;
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetScissorRect(RECT* rect)
{
    if (!rect) {
        return D3DERR_INVALIDCALL;
    }
    *rect = scissor_;
    return D3D_OK;
}

HRESULT CD3D9Device::SetClipPlane(DWORD index, const float* plane)
{
    CallRecord record("SetClipPlane");
    record.U(index);
    // The index is tested before the array is touched, and the four plane values are read only
    // after the pointer is known to be there.
    if (!plane || index >= kClipPlanes) {
        return Refuse(record, "no plane or an index beyond the planes");
    }
    record.F(plane[0]).F(plane[1]).F(plane[2]).F(plane[3]);
    std::copy(plane, plane + 4, clipPlanes_[index].begin());
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetClipPlane(DWORD index, float* plane)
{
    if (!plane || index >= kClipPlanes) {
        return D3DERR_INVALIDCALL;
    }
    std::copy(clipPlanes_[index].begin(), clipPlanes_[index].end(), plane);
    return D3D_OK;
}

// Works out which rectangles really get cleared and passes them to the back end in one request.
// Rectangles that end up empty are dropped, and when none are left the call succeeds without
// reaching the back end.
HRESULT CD3D9Device::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    CallRecord record("Clear");
    record.U(count).R(count ? rects : nullptr).X(flags).X(color).F(z).U(stencil);
    const DWORD all = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    if ((count && !rects) || flags == 0 || (flags & ~all)) {
        return Refuse(record, "rectangles missing, or no or unknown flags");
    }
    // This test must stand before the stencil test, which reads the format of the depth surface
    // without asking whether there is one.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) {
        return Refuse(record, "depth or stencil clear without a depth surface");
    }
    if ((flags & D3DCLEAR_STENCIL) && FindFormat(depthStencil_->Format())->stencilBits == 0) {
        return Refuse(record, "stencil clear of a depth format without stencil");
    }
    // The negated form refuses NaN along with values outside the range. z is ignored unless depth
    // is being cleared.
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) {
        return Refuse(record, "depth outside 0..1");
    }
    if (!renderTarget_) {
        return Refuse(record, "no render target");
    }
    // Clipped to the target, the viewport and, when on, the scissor rectangle.
    RECT region = {LONG(viewport_.X), LONG(viewport_.Y), LONG(viewport_.X + viewport_.Width),
                   LONG(viewport_.Y + viewport_.Height)};
    // The result is not needed: a region that becomes empty or inverted stays so in the
    // intersections below, and no rectangle comes out of it.
    Intersect(region, RECT{0, 0, LONG(renderTarget_->Width()), LONG(renderTarget_->Height())});
    if (renderStates_[D3DRS_SCISSORTESTENABLE]) {
        Intersect(region, scissor_);
    }
    ClearRequest request;
    request.flags = flags;
    request.color = color;
    request.z = z;
    request.stencil = stencil;
    request.target = renderTarget_;
    request.depthStencil = depthStencil_;
    // No rectangles means the whole region. With a viewport of 0..640 by 0..480 and the scissor
    // test on at 100..200 by 50..80, the single rectangle handed on is just that scissor
    // rectangle.
    if (count == 0) {
        RECT r = region;
        if (r.left < r.right && r.top < r.bottom) {
            request.rects.push_back(r);
        }
    } else {
        for (DWORD i = 0; i < count; ++i) {
            RECT r = rects[i];
            // Each rectangle of the caller is clipped in a copy. Rectangles may overlap one
            // another; they are handed on in the given order.
            if (Intersect(r, region)) {
                request.rects.push_back(r);
            }
        }
    }
    if (!request.rects.empty()) {
        backend_->Clear(request);
        // Only a color clear changes the texture behind the render target; a clear of depth or
        // stencil alone leaves it as it was.
        if (flags & D3DCLEAR_TARGET) {
            NotifyLevelZero(*renderTarget_);
        }
    }
    return Logged(record, D3D_OK);
}

// ---------------------------------------------------------------------------
// States

HRESULT CD3D9Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    CallRecord record("SetRenderState");
    record.U(state).U(value);
    // Only the number of the state is checked; the value is stored as given, bits of a float
    // included.
    if (!KnownState(state)) {
        return Refuse(record, "unknown render state " + std::to_string(state));
    }
    renderStates_[state] = value;
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || !KnownState(state)) {
        return D3DERR_INVALIDCALL;
    }
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT CD3D9Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    CallRecord record("SetSamplerState");
    record.U(sampler).U(type).U(value);
    const int slot = SamplerSlot(sampler);
    // The slot test protects the first index and the type range the second, so both must pass
    // before the array is written. Type 0 has an entry in the array but is no sampler state.
    if (slot < 0 || type < D3DSAMP_ADDRESSU || type > D3DSAMP_DMAPOFFSET) {
        return Refuse(record, "unknown sampler or sampler state");
    }
    samplerStates_[slot][type] = value;
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    const int slot = SamplerSlot(sampler);
    if (!value || slot < 0 || type < D3DSAMP_ADDRESSU || type > D3DSAMP_DMAPOFFSET) {
        return D3DERR_INVALIDCALL;
    }
    *value = samplerStates_[slot][type];
    return D3D_OK;
}

HRESULT CD3D9Device::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture)
{
    CD3D9TextureBase* t = Own<CD3D9TextureBase>(texture);
    CallRecord record("SetTexture");
    record.U(sampler).Obj(t ? t->Kind() : "Texture", IdOf(t));
    const int slot = SamplerSlot(sampler);
    if (slot < 0) {
        return Refuse(record, "unknown sampler");
    }
    // System-memory textures exist to be copied from and cannot be sampled. A null pointer skips
    // this test and empties the slot.
    if (texture && (!t || t->Pool() == D3DPOOL_SYSTEMMEM)) {
        return Refuse(record, "not a texture of this device, or one in system memory");
    }
    Bind(textures_[slot], t);
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture)
{
    // Slots keep textures as CD3D9TextureBase, so the interface pointer is recovered with
    // dynamic_cast instead of a plain assignment as in HandOut. An empty slot gives null and
    // D3D_OK.
    const int slot = SamplerSlot(sampler);
    if (!texture || slot < 0) {
        return D3DERR_INVALIDCALL;
    }
    *texture = textures_[slot] ? dynamic_cast<IDirect3DBaseTexture9*>(textures_[slot]) : nullptr;
    if (*texture) {
        (*texture)->AddRef();
    }
    return D3D_OK;
}

HRESULT CD3D9Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    CD3D9VertexBuffer* b = Own<CD3D9VertexBuffer>(buffer);
    CallRecord record("SetStreamSource");
    record.U(stream).Obj("VertexBuffer", IdOf(b)).U(offset).U(stride);
    // The smaller of the array size and the adapter's limit applies, so a configured MaxStreams
    // can narrow the range but never lead past the array.
    if (stream >= std::min<UINT>(kStreams, adapter_.caps.MaxStreams) || (buffer && !b)) {
        return Refuse(record, "unknown stream or a buffer of another device");
    }
    if (offset % 4 || stride > adapter_.caps.MaxStreamStride) {
        return Refuse(record, "offset not a multiple of 4 or stride beyond the device's");
    }
    // Offset and stride are stored even when the buffer is null, and GetStreamSource returns them.
    // Whether the three fit together is decided at the draw, when the declaration tells how many
    // bytes of each vertex are read.
    Bind(streams_[stream].buffer, b);
    streams_[stream].offset = offset;
    streams_[stream].stride = stride;
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride)
{
    if (!buffer || !offset || !stride || stream >= kStreams) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = streams_[stream].buffer;
    if (*buffer) {
        (*buffer)->AddRef();
    }
    *offset = streams_[stream].offset;
    *stride = streams_[stream].stride;
    return D3D_OK;
}

HRESULT CD3D9Device::SetIndices(IDirect3DIndexBuffer9* indices)
{
    return BindOwn("SetIndices", "IndexBuffer", "a buffer of another device", indices_, indices);
}

HRESULT CD3D9Device::GetIndices(IDirect3DIndexBuffer9** indices) { return HandOut(indices_, indices); }

// ---------------------------------------------------------------------------
// Declarations, shaders, constants

HRESULT CD3D9Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                             IDirect3DVertexDeclaration9** declaration)
{
    CallRecord record("CreateVertexDeclaration");
    if (!elements || !declaration) {
        return Refuse(record, "no elements or no output");
    }
    std::vector<D3DVERTEXELEMENT9> list;
    bool ended = false;
    // Reads up to the end marker, whose stream is 0xFF, and no further than 65 entries: the 64
    // elements allowed and the marker behind them. The marker itself is not kept in the list.
    for (UINT i = 0; i < MAXD3DDECLLENGTH + 1; ++i) {
        if (elements[i].Stream == 0xFF) {
            ended = true;
            break;
        }
        list.push_back(elements[i]);
    }
    record.U(list.size());
    if (!ended) {
        return Refuse(record, "no end element within " + std::to_string(MAXD3DDECLLENGTH) + " elements");
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const D3DVERTEXELEMENT9& e = list[i];
        // ValidateDraw indexes its arrays by an element's stream without another test, so this
        // check is what keeps those accesses in range. It also keeps UNUSED out, so every kept
        // element has a size above zero.
        if (e.Stream >= kStreams || e.Type >= D3DDECLTYPE_UNUSED || e.Usage > D3DDECLUSAGE_SAMPLE || e.Offset % 4) {
            return Refuse(record, "element " + std::to_string(i) + " has a bad stream, type, usage or offset");
        }
        // A usage and its index together name one shader input, so a pair may occur once in the
        // whole declaration, even on different streams: POSITION 0 and POSITION 1 may stand side
        // by side, two of POSITION 0 may not.
        for (size_t j = 0; j < i; ++j) {
            if (list[j].Usage == e.Usage && list[j].UsageIndex == e.UsageIndex) {
                return Refuse(record, "usage " + std::to_string(e.Usage) + " index " +
                                          std::to_string(e.UsageIndex) + " declared twice");
            }
        }
    }
    auto* d = new CD3D9VertexDeclaration(this, std::move(list));
    *declaration = d;
    record.Obj(d->Kind(), d->Id());
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    return BindOwn("SetVertexDeclaration", "VertexDeclaration", "a declaration of another device", declaration_, declaration);
}

HRESULT CD3D9Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) { return HandOut(declaration_, declaration); }

HRESULT CD3D9Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    return CreateShader<CD3D9VertexShader>("CreateVertexShader", function, false, shader);
}

HRESULT CD3D9Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    return CreateShader<CD3D9PixelShader>("CreatePixelShader", function, true, shader);
}

HRESULT CD3D9Device::SetVertexShader(IDirect3DVertexShader9* shader)
{
    return BindOwn("SetVertexShader", "VertexShader", "a shader of another device", vertexShader_, shader);
}

HRESULT CD3D9Device::GetVertexShader(IDirect3DVertexShader9** shader) { return HandOut(vertexShader_, shader); }

HRESULT CD3D9Device::SetPixelShader(IDirect3DPixelShader9* shader)
{
    return BindOwn("SetPixelShader", "PixelShader", "a shader of another device", pixelShader_, shader);
}

HRESULT CD3D9Device::GetPixelShader(IDirect3DPixelShader9** shader) { return HandOut(pixelShader_, shader); }

HRESULT CD3D9Device::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT count)
{
    CallRecord record("SetVertexShaderConstantF");
    record.U(startRegister).U(count);
    // The sum is taken in 64 bits, since a start near the top of the UINT range would wrap and
    // pass. Either all registers are written or none.
    if (!data || uint64_t(startRegister) + count > kVertexConstants) {
        return Refuse(record, "constants c" + std::to_string(startRegister) + " to c" +
                                  std::to_string(uint64_t(startRegister) + count - 1) + " beyond c" +
                                  std::to_string(kVertexConstants - 1));
    }
    // Two things are kept along with the values: the hash, which identifies the file's contents in
    // draw snapshots, and the dirty range, which tells the back end at the next draw which
    // registers to look at.
    WriteRegisters(vertexConstants_.data(), vertexConstantHash_, startRegister, data, count);
    MarkDirty(vertexDirty_, startRegister, count);
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetVertexShaderConstantF(UINT startRegister, float* data, UINT count)
{
    if (!data || uint64_t(startRegister) + count > kVertexConstants) {
        return D3DERR_INVALIDCALL;
    }
    std::copy_n(vertexConstants_.begin() + size_t(startRegister) * 4, size_t(count) * 4, data);
    return D3D_OK;
}

HRESULT CD3D9Device::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT count)
{
    CallRecord record("SetPixelShaderConstantF");
    record.U(startRegister).U(count);
    // The limit depends on the adapter, not on the array's size: with pixel shader 2.0, c31 is the
    // last register that can be set, with 3.0 it is c223.
    const UINT limit = PixelConstantCount();
    if (!data || uint64_t(startRegister) + count > limit) {
        return Refuse(record, "constants c" + std::to_string(startRegister) + " to c" +
                                  std::to_string(uint64_t(startRegister) + count - 1) + " beyond c" +
                                  std::to_string(limit - 1));
    }
    WriteRegisters(pixelConstants_.data(), pixelConstantHash_, startRegister, data, count);
    MarkDirty(pixelDirty_, startRegister, count);
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Device::GetPixelShaderConstantF(UINT startRegister, float* data, UINT count)
{
    if (!data || uint64_t(startRegister) + count > PixelConstantCount()) {
        return D3DERR_INVALIDCALL;
    }
    std::copy_n(pixelConstants_.begin() + size_t(startRegister) * 4, size_t(count) * 4, data);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Draws

HRESULT CD3D9Device::ValidateDraw(CallRecord& record, bool indexed, D3DPRIMITIVETYPE type, INT baseVertex,
                                  UINT minIndex, UINT numVertices, UINT start, UINT primitiveCount)
{
    // Checks a draw against everything bound, before any of it reaches the log or the back end.
    // Problems of state refuse at once; reads past a buffer are collected so that all reasons get
    // recorded; a few doubtful situations are reported and the draw goes on. On failure the call
    // is already logged, so callers return the result without logging it again.
    if (!inScene_) {
        return Refuse(record, "draw outside BeginScene/EndScene");
    }
    bool outOfRange = false;
    const UINT vertices = VertexCount(type, primitiveCount);
    if (primitiveCount == 0 || vertices == 0 || primitiveCount > adapter_.caps.MaxPrimitiveCount) {
        return Refuse(record, "no primitives, too many, or an unknown primitive type");
    }
    if (indexed && type == D3DPT_POINTLIST) {
        return Refuse(record, "Direct3D 9 draws no indexed point lists");
    }
    if (!vertexShader_ || !pixelShader_) {
        return Refuse(record, !vertexShader_ ? "draw without a vertex shader" : "draw without a pixel shader");
    }
    // An empty string means the two shaders fit together. The answer is remembered per pair, so
    // asking on every draw costs little.
    if (const std::string& pairing = PairingOf(*vertexShader_, *pixelShader_); !pairing.empty()) {
        return Refuse(record, pairing);
    }
    // Each sampler takes the texture kind it is declared with.
    const CD3D9ShaderBase::SamplerKinds& kinds = pixelShader_->DeclaredSamplers();
    for (unsigned s = 0; s < kinds.size(); ++s) {
        const CD3D9TextureBase* t = textures_[s];
        // Samplers the shader does not declare and samplers without a texture are passed over; an
        // empty sampler is not a reason to refuse.
        if (!kinds[s] || !t) {
            continue;
        }
        const D3DRESOURCETYPE type = t->TextureType();
        const auto bound = type == D3DRTYPE_CUBETEXTURE     ? shader::SamplerCube
                           : type == D3DRTYPE_VOLUMETEXTURE ? shader::SamplerVolume
                                                            : shader::Sampler2D;
        if (bound != kinds[s]) {
            // The comparison above is cheap and runs on every draw. The full check is repeated
            // only on a mismatch, to get the text of the message.
            shader::ShaderError error;
            shader::CheckSamplerBinding(pixelShader_->Program(), s, bound, &error);
            return Refuse(record, pixelShader_->Name() + ": " + error.message + " (" + t->Name() + ")");
        }
    }
    if (!declaration_) {
        return Refuse(record, "draw without a vertex declaration");
    }
    if (indexed && !indices_) {
        return Refuse(record, "indexed draw without an index buffer");
    }
    // A locked buffer may be in the middle of being written, so drawing waits for Unlock. Every
    // bound stream is looked at, including ones the declaration does not read.
    for (UINT i = 0; i < kStreams; ++i) {
        if (streams_[i].buffer && streams_[i].buffer->LockCount() > 0) {
            return Refuse(record, streams_[i].buffer->Name() + " on stream " + std::to_string(i) + " is locked");
        }
    }
    if (indices_ && indices_->LockCount() > 0) {
        return Refuse(record, indices_->Name() + " set as indices is locked");
    }
    // The end of the furthest element each stream feeds.
    std::array<UINT, kStreams> extent{};
    for (const D3DVERTEXELEMENT9& e : declaration_->Elements()) {
        // The furthest end counts, not the sum: FLOAT3 at offset 0 and D3DCOLOR at offset 12 give
        // an extent of 16. An extent of 0 marks a stream that nothing reads.
        extent[e.Stream] = std::max(extent[e.Stream], UINT(e.Offset) + DeclTypeSize(e.Type));
        // This refusal also lets the loop further down use the buffer of each stream with an
        // extent without testing it for null.
        if (!streams_[e.Stream].buffer) {
            return Refuse(record, "the declaration reads stream " + std::to_string(e.Stream) + ", which is empty");
        }
    }
    // The last vertex every stream holds whole, and the stream that ends first.
    int64_t lastVertex = std::numeric_limits<int64_t>::max();
    const CD3D9VertexBuffer* shortest = nullptr;
    for (UINT s = 0; s < kStreams; ++s) {
        if (!extent[s]) {
            continue;
        }
        const StreamBinding& b = streams_[s];
        // -1 says that not even vertex 0 fits. Otherwise, with 100 bytes, offset 4, extent 12 and
        // stride 16, the last vertex is (100 - 4 - 12) / 16 = 5: it starts at byte 84 and ends at
        // 96. The test before the subtraction keeps the unsigned difference from wrapping. A
        // stride of 0 reads the same bytes for every vertex, so it sets no limit.
        int64_t last = -1;
        if (uint64_t(b.offset) + extent[s] <= b.buffer->Size()) {
            last = b.stride ? int64_t((b.buffer->Size() - b.offset - extent[s]) / b.stride)
                            : std::numeric_limits<int64_t>::max();
        }
        if (last < lastVertex) {
            lastVertex = last;
            shortest = b.buffer;
        }
    }
    // Takes signed 64-bit numbers, because a negative base vertex can lead below zero, which must
    // fail as surely as going past the end.
    auto vertexFits = [lastVertex](int64_t v) { return v >= 0 && v <= lastVertex; };
    auto which = [shortest] { return shortest ? shortest->Name() : std::string(); };
    if (!indexed) {
        // Only the last vertex has to be tested, as they run upwards from start: a start of 4 with
        // 6 vertices ends at vertex 9.
        if (!vertexFits(int64_t(start) + vertices - 1)) {
            outOfRange = true;
            Error(std::string(record.name) + ": vertex " + std::to_string(int64_t(start) + vertices - 1) +
                  " beyond " + which());
        }
    } else {
        // The declared range must lie in the buffers as well as every index.
        const int64_t first = int64_t(baseVertex) + minIndex;
        const int64_t last = first + int64_t(numVertices) - 1;
        if (numVertices && (!vertexFits(first) || !vertexFits(last))) {
            outOfRange = true;
            Error(std::string(record.name) + ": vertices " + std::to_string(first) + " to " + std::to_string(last) +
                  " of the declared range beyond " + which());
        }
        const UINT indexSize = indices_->Format() == D3DFMT_INDEX32 ? 4 : 2;
        // Compared in bytes and in 64 bits: 36 indices from start 6 need 84 bytes at 2 bytes each.
        // The index values are examined only when this passes, since Range would otherwise be
        // asked about indices that lie beyond the buffer.
        if ((uint64_t(start) + vertices) * indexSize > indices_->Size()) {
            outOfRange = true;
            Error(std::string(record.name) + ": indices " + std::to_string(start) + " to " +
                  std::to_string(uint64_t(start) + vertices - 1) + " beyond " + indices_->Name());
        } else {
            // The lowest and highest index decide: every index between them passes when they do.
            const IndexRange range = indices_->Range(start, vertices);
            // The end is exclusive: a minimum of 10 and 4 vertices allow indices 10 to 13, so 9 is
            // reported as too low and 14 as too high. With numVertices 0 the range is empty and
            // any index falls outside it.
            const uint64_t end = uint64_t(minIndex) + numVertices;
            const uint32_t outside = range.lowest < minIndex ? range.lowest : range.highest;
            if (range.lowest < minIndex || range.highest >= end) {
                outOfRange = true;
                Error(std::string(record.name) + ": index " + std::to_string(outside) + " outside the range " +
                      std::to_string(minIndex) + " to " + std::to_string(int64_t(end) - 1));
            } else {
                // Picks the end of the range that fails, if one does, so the message names the
                // index at fault. If the lowest fits, testing the highest settles it for both.
                const uint32_t index = !vertexFits(int64_t(baseVertex) + range.lowest) ? range.lowest : range.highest;
                if (!vertexFits(int64_t(baseVertex) + index)) {
                    outOfRange = true;
                    Error(std::string(record.name) + ": index " + std::to_string(index) + " reads vertex " +
                          std::to_string(int64_t(baseVertex) + index) + " beyond " + which());
                }
            }
        }
    }
    // A texture may not be sampled while one of its surfaces is a target.
    const uint32_t declared = pixelShader_->SamplerMask();
    for (UINT s = 0; s < kSamplers; ++s) {
        CD3D9TextureBase* t = textures_[s];
        // A mask of 0 says nothing about the samplers in use, so then every bound texture is
        // looked at. Slots from 16 on do not belong to the pixel shader and are checked whenever
        // they hold a texture.
        if (!t || (s < 16 && declared && !(declared & (1u << s)))) {
            continue;
        }
        // Reported as an error, but the draw goes on: the result is undefined, yet no memory
        // outside the buffers is read.
        if (t->HasSurface(renderTarget_)) {
            Error(std::string(record.name) + ": " + t->Name() + " sampled by sampler " + std::to_string(s) +
                  " while it is render target 0");
        }
        if (t->HasSurface(depthStencil_)) {
            Error(std::string(record.name) + ": " + t->Name() + " sampled by sampler " + std::to_string(s) +
                  " while it is the depth surface");
        }
    }
    if (depthStencil_ && renderTarget_ &&
        (depthStencil_->Width() < renderTarget_->Width() || depthStencil_->Height() < renderTarget_->Height())) {
        Error(std::string(record.name) + ": depth surface smaller than render target 0");
    }
    if (outOfRange) {
        // A GPU would read past the buffers: nothing is drawn. The reasons
        // are recorded above.
        log_->Call(record, D3DERR_INVALIDCALL);
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

const std::string& CD3D9Device::PairingOf(const CD3D9VertexShader& vs, const CD3D9PixelShader& ps)
{
    // Vertex shader id in the upper half, pixel shader id in the lower, so each pair has a key of
    // its own: ids 3 and 7 give 0x0000000300000007, and swapping them gives another key.
    const uint64_t key = uint64_t(vs.Id()) << 32 | ps.Id();
    // Draws in a row mostly use the same two shaders, so the last answer is tried before the map
    // is searched. The pointer has to be tested first, as ForgetShader clears it but leaves the
    // key.
    if (lastPairing_ && key == lastPairingKey_) {
        return *lastPairing_;
    }
    // A new entry starts as an empty string, which already means that the pair is accepted.
    // Because an entry is filled on the first meeting only, warnings about a pair appear once and
    // not with every draw.
    auto [entry, fresh] = pairings_.try_emplace(key);
    if (fresh) {
        const std::string pair = vs.Name() + " and " + ps.Name();
        std::vector<std::string> warnings;
        shader::ShaderError error;
        if (!shader::CheckShaderPairing(vs.Program(), ps.Program(), &warnings, &error)) {
            entry->second = pair + ": " + error.message;
        } else if (!warnings.empty()) {
            std::string text = pair;
            for (size_t i = 0; i < warnings.size(); ++i) {
                text += (i ? "; " : ": ") + warnings[i];
            }
            Warning(std::move(text));
        }
    }
    lastPairingKey_ = key;
    lastPairing_ = &entry->second;
    return entry->second;
}

void CD3D9Device::ForgetShader(uint32_t id)
{
    // Drops each pair that involves the shader. Both halves of the key can be compared with the
    // same id, since vertex and pixel shaders draw their numbers from one counter.
    std::erase_if(pairings_, [id](const auto& entry) {
        return uint32_t(entry.first >> 32) == id || uint32_t(entry.first) == id;
    });
    // The pointer may refer to an entry that has just been erased, so it is cleared whichever
    // entries went.
    lastPairing_ = nullptr;
}

HRESULT CD3D9Device::RecordDraw(bool indexed, D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex,
                                UINT numVertices, UINT start, UINT primitiveCount)
{
    // With nobody to receive the draw, the snapshot is not built at all. The draw hook does not
    // run on this path either.
    if (!log_->KeepsCalls() && !backend_->TakesDraws()) {
        return D3D_OK;
    }
    DrawSnapshot draw;
    draw.indexed = indexed;
    draw.type = type;
    draw.baseVertex = baseVertex;
    draw.minIndex = minIndex;
    draw.numVertices = numVertices;
    draw.start = start;
    draw.primitiveCount = primitiveCount;
    // The snapshot names objects by id, so it stays meaningful in the log after they have been
    // released.
    draw.vertexShader = IdOf(vertexShader_);
    draw.pixelShader = IdOf(pixelShader_);
    draw.declaration = IdOf(declaration_);
    draw.indices = indexed ? IdOf(indices_) : 0;
    draw.renderTarget = IdOf(renderTarget_);
    draw.depthStencil = IdOf(depthStencil_);
    for (UINT s = 0; s < kStreams; ++s) {
        draw.streams[s] = {IdOf(streams_[s].buffer), streams_[s].offset, streams_[s].stride};
    }
    const uint32_t declared = pixelShader_->SamplerMask();
    for (UINT s = 0; s < 16; ++s) {
        // Records the samplers the shader declares, even empty ones, whose texture id is then 0.
        // If the mask is 0, the samplers that hold a texture are recorded instead. The entries are
        // packed, so the sampler number is stored with each.
        if ((declared & (1u << s)) || (!declared && textures_[s])) {
            SamplerSnapshot& sampler = draw.samplers[draw.samplerCount++];
            sampler.sampler = s;
            sampler.texture = IdOf(textures_[s]);
            sampler.states = samplerStates_[s];
        }
    }
    for (size_t i = 0; i < DrawSnapshot::kStates.size(); ++i) {
        draw.renderStates[i] = renderStates_[DrawSnapshot::kStates[i]];
    }
    draw.viewport = viewport_;
    draw.scissor = scissor_;
    draw.vertexConstantHash = vertexConstantHash_;
    draw.pixelConstantHash = pixelConstantHash_;
    log_->Draw(draw);
    // A back end that takes no draws is done once the log has its record; the hook still runs, as
    // it does after a real draw.
    if (!backend_->TakesDraws()) {
        RunDrawHook();
        return D3D_OK;
    }
    // What the back end draws from: pointers to the bound objects and into the device's own
    // arrays, not copies. They hold good for the Draw call below and must not be kept beyond it.
    DrawBindings bindings;
    bindings.vertexShader = vertexShader_;
    bindings.pixelShader = pixelShader_;
    bindings.declaration = declaration_;
    for (UINT s = 0; s < kStreams; ++s) {
        bindings.streams[s] = streams_[s].buffer;
    }
    bindings.indices = indexed ? indices_ : nullptr;
    for (int s = 0; s < DrawBindings::kTextures; ++s) {
        bindings.textures[s] = textures_[s];
    }
    // The drawn samplers go through the test hook, which may put another texture in place of the
    // bound one. The snapshot is already written, so the log keeps naming the texture the
    // application set.
    for (UINT n = 0; n < draw.samplerCount; ++n) {
        const UINT s = draw.samplers[n].sampler;
        bindings.textures[s] = test::DrawnTexture(this, textures_[s]);
    }
    bindings.samplerStates = samplerStates_.data();
    bindings.renderStates = renderStates_.data();
    bindings.vertexConstants = vertexConstants_.data();
    bindings.vertexDirtyFirst = vertexDirty_.first;
    bindings.vertexDirtyEnd = vertexDirty_.end;
    bindings.pixelConstants = pixelConstants_.data();
    bindings.pixelDirtyFirst = pixelDirty_.first;
    bindings.pixelDirtyEnd = pixelDirty_.end;
    // Declared outside the block that fills it, because the bindings keep a pointer to it until
    // Draw has returned. The same goes for the two arrays below.
    std::array<float, 224 * 4> scaled;
    if (const float scale = test::PixelConstantScale(); scale != 1.0f) {
        for (size_t i = 0; i < scaled.size(); ++i) {
            scaled[i] = pixelConstants_[i] * scale;
        }
        bindings.pixelConstants = scaled.data();
        // Scaling changes every register, not only those written since the last draw, so the whole
        // file is declared dirty. Otherwise the back end could go on using unscaled values.
        bindings.pixelDirtyFirst = 0;
        bindings.pixelDirtyEnd = 224;
    }
    std::array<float, kVertexConstants * 4> vertexScaled;
    if (const float scale = test::VertexConstantScale(); scale != 1.0f) {
        for (size_t i = 0; i < vertexScaled.size(); ++i) {
            // Only the first float of each register is scaled: with a scale of 2, (1, 2, 3, 4)
            // becomes (2, 2, 3, 4). The device's own constants stay as the application set them.
            vertexScaled[i] = vertexConstants_[i] * (i % 4 == 0 ? scale : 1.0f);
        }
        bindings.vertexConstants = vertexScaled.data();
        bindings.vertexDirtyFirst = 0;
        bindings.vertexDirtyEnd = kVertexConstants;
    }
    std::array<DWORD, kRenderStates> changedStates;
    // Flips bits of the stencil reference in a copy of the states: a reference of 1 and a flip of
    // 3 give 2. GetRenderState goes on returning the application's value.
    if (const DWORD flipped = test::StencilReferenceFlip(); flipped != 0) {
        changedStates = renderStates_;
        changedStates[D3DRS_STENCILREF] ^= flipped;
        bindings.renderStates = changedStates.data();
    }
    bindings.clipPlane0 = clipPlanes_[0].data();
    bindings.renderTarget = renderTarget_;
    bindings.depthStencil = depthStencil_;
    const HRESULT drawn = backend_->Draw(draw, bindings);
    // The back end has had the changed registers, so the ranges start empty again. They are
    // cleared only here, after a real Draw; on the earlier returns they keep growing and nothing
    // is missed.
    vertexDirty_ = {};
    pixelDirty_ = {};
    RunDrawHook();
    return drawn;
}

void CD3D9Device::RunDrawHook()
{
    // The hook is put back once it has run, so it fires again after the next draw.
    if (drawHook_) {
        // Taken while it runs: a hook that draws does not run itself again.
        std::function<void()> hook = std::move(drawHook_);
        // A moved-from std::function may still hold something, so the member is emptied
        // explicitly; the test above then reliably stops a nested draw.
        drawHook_ = nullptr;
        hook();
        drawHook_ = std::move(hook);
    }
}

HRESULT CD3D9Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    CallRecord record("DrawPrimitive");
    record.U(type).U(startVertex).U(primitiveCount);
    // The zeros stand for base vertex and declared range, which only an indexed draw has.
    const HRESULT result = ValidateDraw(record, false, type, 0, 0, 0, startVertex, primitiveCount);
    // ValidateDraw has already recorded the failed call, so logging it here would count it twice.
    if (FAILED(result)) {
        return result;
    }
    // The draw is carried out before its call is logged, so the call log shows the back end's
    // result, and the draw record comes ahead of the call record.
    return Logged(record, RecordDraw(false, type, 0, 0, 0, startVertex, primitiveCount));
}

HRESULT CD3D9Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                          UINT numVertices, UINT startIndex, UINT primitiveCount)
{
    CallRecord record("DrawIndexedPrimitive");
    record.U(type).I(baseVertexIndex).U(minVertexIndex).U(numVertices).U(startIndex).U(primitiveCount);
    // Unlike the plain draw, this passes the application's declared vertex range, which
    // ValidateDraw holds against both the vertex buffers and the indices themselves.
    const HRESULT result = ValidateDraw(record, true, type, baseVertexIndex, minVertexIndex, numVertices, startIndex,
                                        primitiveCount);
    if (FAILED(result)) {
        return result;
    }
    return Logged(record,
                  RecordDraw(true, type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount));
}

}  // namespace platform::d3d9
