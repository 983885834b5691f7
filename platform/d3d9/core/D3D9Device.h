// The core device: every state, binding and rule of Direct3D 9 the system
// relies on, the same for every back end.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/core/D3D9Backend.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/core/D3D9Log.h"
#include "platform/d3d9/core/D3D9Objects.h"

namespace platform::d3d9 {

// Implements a Direct3D 9 device by keeping bindings, render states and shader constants as plain
// members and owning the back end that takes the draws. Create is the way in, since the
// constructor is private and wants a finished back end. Callers pass interface pointers while the
// binding slots hold the core's own classes, so private templates go from one to the other. Draws
// have a checking step and a recording step with matching parameters. Objects register here under
// an id and reserve memory against one running total, and a three-valued state tells whether the
// device is usable, lost or waiting for a reset.
class CD3D9Device final : public IDirect3DDevice9 {
public:
    static constexpr UINT kRenderStates = 256;
    // These are storage slots, not the numbers callers pass. Direct3D numbers the displacement
    // sampler 256 and the vertex samplers 257 to 260, so a sampler number has to go through
    // SamplerSlot before it indexes an array of this size.
    static constexpr UINT kSamplers = 21;  // 16 pixel, the displacement-map sampler, 4 vertex
    // Sampler state types run from 1 to 13, so 14 entries let the type serve directly as the
    // index, with entry 0 left over.
    static constexpr UINT kSamplerStates = 14;
    static constexpr UINT kStreams = DrawSnapshot::kStreams;
    static constexpr UINT kVertexConstants = 256;
    static constexpr UINT kClipPlanes = 6;

    // Checks the parameters; null with `result` set when they are refused.
    static CD3D9Device* Create(const Config& config, const AdapterConfig& adapter, UINT adapterIndex,
                               std::shared_ptr<CD3D9Log> log, HWND window, DWORD behavior,
                               D3DPRESENT_PARAMETERS* params, HRESULT& result);
    ~CD3D9Device() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT SetCursorProperties(UINT hotX, UINT hotY, IDirect3DSurface9* bitmap) override;
    void SetCursorPosition(int x, int y, DWORD flags) override;
    BOOL ShowCursor(BOOL show) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;

    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                          const POINT* destPoint) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;

    // The count is in primitives, not vertices: 10 triangles read 30 vertices as a list but 12 as
    // a strip.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    // The base is signed and is added to each index after it is fetched: with base 100, index 5
    // reads vertex 105. The minimum index is counted before the base is added, so it is compared
    // with raw index values.
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;

    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    // Start and count are in registers of four floats, so a count of 2 reads 8 floats from the
    // data pointer.
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT count) override;
    HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT count) override;
    HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT count) override;
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;

    // --- for the core's objects and the test hooks ---
    CD3D9Log& Log() { return *log_; }
    const std::shared_ptr<CD3D9Log>& SharedLog() const { return log_; }
    const Config& Settings() const { return config_; }
    // Runs after every recorded draw (tests repeat draws elsewhere); the
    // hook must not draw itself.
    void SetDrawHook(std::function<void()> hook) { drawHook_ = std::move(hook); }
    CD3D9Backend& Backend() { return *backend_; }
    // Returns an id that stays the object's key in the device's map. The map holds a bare pointer,
    // so an object has to be unregistered before its memory goes, or the map keeps a dangling
    // entry.
    uint32_t Register(CD3D9Object* object, bool listed);
    void Unregister(CD3D9Object* object);
    // Reserves memory against the device's budget; false when it is used up.
    bool Reserve(uint64_t bytes);
    // Must be given the same byte count that Reserve accepted, as the device keeps one total and
    // no record of who reserved what.
    void Unreserve(uint64_t bytes);
    void Error(std::string text) { log_->Validation(true, std::move(text)); }
    void Warning(std::string text) { log_->Validation(false, std::move(text)); }
    // True in both non-operational states, so a device that is ready for Reset still counts as
    // lost.
    bool Lost() const { return state_ != State::Operational; }
    HRESULT QueryData(const CD3D9Query& query);

    void TestLose() { state_ = State::Lost; }
    // Moves on only from Lost. Calling it on an operational device changes nothing, so a test has
    // to call TestLose first.
    void TestAllowReset()
    {
        if (state_ == State::Lost) {
            state_ = State::NotReset;
        }
    }
    std::vector<std::string> LiveObjectNames() const;
    // Shader pairs whose draw rule is kept (for tests).
    size_t KeptPairings() const { return pairings_.size(); }
    // A released shader's pairs go with it.
    void ForgetShader(uint32_t id);
    // Starts hidden at the origin with image 0. Ids handed out by the device begin at 1, so 0
    // can't be mistaken for the first of them.
    struct CursorState {
        UINT hotX = 0, hotY = 0;
        uint32_t image = 0;
        int x = 0, y = 0;
        bool visible = false;
    };
    const CursorState& Cursor() const { return cursor_; }

private:
    // Mirrors the cooperative levels of Direct3D 9: usable, lost with no reset possible yet, and
    // lost but ready to be reset.
    enum class State { Operational, Lost, NotReset };
    struct StreamBinding {
        CD3D9VertexBuffer* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };

    // Takes the back end by unique_ptr, so ownership passes to the device. A constructor can't
    // return an HRESULT, which is why refusals are reported through Create's result parameter
    // instead.
    CD3D9Device(const Config& config, const AdapterConfig& adapter, UINT adapterIndex, std::shared_ptr<CD3D9Log> log,
                std::unique_ptr<CD3D9Backend> backend);
    // Registers written since the last draw a back end took.
    struct DirtyRange {
        // Half open: first is included and end is not. Equal values mean nothing is pending, which
        // is also the starting state.
        UINT first = 0, end = 0;
    };
    // Widens the range to cover the new registers. It keeps one span, so gaps are included: {4, 8}
    // followed by start 20, count 2 becomes {4, 22}. Marking too much only costs extra copying,
    // while a missed register would leave a back end with an old value. Start plus count must
    // already be checked against the register limit, as nothing is clamped here.
    static void MarkDirty(DirtyRange& range, UINT start, UINT count)
    {
        // A write of no registers must not stretch the span: start 50 with count 0 would otherwise
        // turn {4, 8} into {4, 50}.
        if (count == 0) {
            return;
        }
        // An empty range is replaced, not merged. Merging start 10, count 4 into {0, 0} would give
        // {0, 14} and mark ten registers nobody wrote.
        if (range.first == range.end) {
            range = {start, start + count};
        } else {
            range.first = std::min(range.first, start);
            range.end = std::max(range.end, start + count);
        }
    }
    // The parameters come by non-const reference although the method is const: it can adjust the
    // caller's structure but not the device's own members.
    HRESULT CheckPresentParameters(D3DPRESENT_PARAMETERS& params) const;
    HRESULT CreateImplicitSurfaces();
    void ReleaseImplicitSurfaces();
    // Needed because the state arrays start as zeros, and zero is not the Direct3D default for
    // many states: texture addressing starts at wrap, which is 1, and the depth comparison at
    // less-or-equal, which is 4.
    void SetDefaultStates();
    void UnbindAll();
    HRESULT Logged(const CallRecord& record, HRESULT result);
    HRESULT Refuse(const CallRecord& record, std::string why);
    CD3D9Surface* SurfaceOf(IDirect3DSurface9* surface) const;
    template <class T, class I> T* Own(I* object) const;
    // Takes the slot by reference so that the binding itself is replaced, whichever member it is.
    template <class T> void Bind(T*& slot, T* object);
    // Hands a built texture out, or releases it and reports why it failed.
    template <class T, class I> HRESULT HandOutTexture(CallRecord& record, T* texture, HRESULT built, I** out);
    template <class S, class I>
    HRESULT CreateShader(const char* call, const DWORD* function, bool pixel, I** shader);
    template <class T, class I>
    HRESULT BindOwn(const char* call, const char* kind, const char* foreign, T*& slot, I* object);
    void ResetViewportToTarget();
    DWORD TextureUsage(const CallRecord& record, DWORD usage);
    // Shares its parameters with RecordDraw apart from the call record, and the indexed flag tells
    // which of the two public draw calls they came from.
    HRESULT ValidateDraw(CallRecord& record, bool indexed, D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex,
                         UINT numVertices, UINT start, UINT primitiveCount);
    // The back end's answer: a draw that draws nothing never answers D3D_OK.
    HRESULT RecordDraw(bool indexed, D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                       UINT start, UINT primitiveCount);
    void RunDrawHook();
    // Why the pair may not draw, empty when it may; worked out on the pair's
    // first draw (its warning recorded then) and kept.
    const std::string& PairingOf(const CD3D9VertexShader& vs, const CD3D9PixelShader& ps);
    UINT PixelConstantCount() const;
    static int SamplerSlot(DWORD sampler);

    // The configuration and adapter are the device's own copies, so it can outlive the factory
    // that made it.
    Config config_;
    AdapterConfig adapter_;
    UINT adapterIndex_;
    // Shared with the factory, so the log lasts as long as either needs it. It is declared before
    // the back end, and members are destroyed in reverse order, so the back end goes first and can
    // still write to it.
    std::shared_ptr<CD3D9Log> log_;
    std::function<void()> drawHook_;
    std::unique_ptr<CD3D9Backend> backend_;
    // Starts at 1: the new device already carries the reference its creator will release.
    ULONG refs_ = 1;
    uint32_t nextId_ = 1;
    // Ordered by id, so a walk over the live objects runs from the lowest id to the highest. The
    // pointers don't own anything.
    std::map<uint32_t, CD3D9Object*> objects_;
    uint64_t reserved_ = 0;

    D3DPRESENT_PARAMETERS params_{};
    State state_ = State::Operational;
    bool inScene_ = false;
    CD3D9Surface* backBuffer_ = nullptr;
    CD3D9Surface* autoDepth_ = nullptr;

    std::array<DWORD, kRenderStates> renderStates_{};
    std::array<std::array<DWORD, kSamplerStates>, kSamplers> samplerStates_{};
    std::array<CD3D9TextureBase*, kSamplers> textures_{};
    std::array<StreamBinding, kStreams> streams_{};
    CD3D9IndexBuffer* indices_ = nullptr;
    CD3D9VertexDeclaration* declaration_ = nullptr;
    CD3D9VertexShader* vertexShader_ = nullptr;
    CD3D9PixelShader* pixelShader_ = nullptr;
    // One colour target only, although the interface's calls take an index.
    CD3D9Surface* renderTarget_ = nullptr;
    CD3D9Surface* depthStencil_ = nullptr;
    // Four floats for each register, so register 10 occupies elements 40 to 43.
    std::array<float, kVertexConstants * 4> vertexConstants_{};
    // Sized for 224 registers, or 896 floats. PixelConstantCount gives the number in force, which
    // must not exceed this storage.
    std::array<float, 224 * 4> pixelConstants_{};
    uint64_t vertexConstantHash_ = 0;
    uint64_t pixelConstantHash_ = 0;
    DirtyRange vertexDirty_;
    DirtyRange pixelDirty_;
    std::unordered_map<uint64_t, std::string> pairings_;
    uint64_t lastPairingKey_ = 0;
    // Points at a string inside the map for the last pair looked up. Growth of an unordered_map
    // leaves its elements in place, but erasing the entry would leave this dangling, so it must be
    // dropped whenever its pair is.
    const std::string* lastPairing_ = nullptr;
    D3DVIEWPORT9 viewport_{};
    RECT scissor_{};
    std::array<std::array<float, 4>, kClipPlanes> clipPlanes_{};
    CursorState cursor_;
    D3DGAMMARAMP gamma_{};
};

}  // namespace platform::d3d9
