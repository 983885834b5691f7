// The core's objects: reference counts, bindings and the CPU memory of every
// resource. Binding an object holds it apart from the application's count, so
// releasing a bound texture frees it only once it is unbound.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace platform::d3d9 {

namespace shader {
struct Program;
}

class CD3D9Device;

class CD3D9Object {
public:
    CD3D9Object(CD3D9Device* device, const char* kind, bool registered = true);
    virtual ~CD3D9Object();
    CD3D9Object(const CD3D9Object&) = delete;
    CD3D9Object& operator=(const CD3D9Object&) = delete;

    uint32_t Id() const { return id_; }
    const char* Kind() const { return kind_; }
    std::string Name() const;
    CD3D9Device* Device() const { return device_; }
    ULONG ExternalRefs() const { return Owner().refs_; }

    // The object whose count this one shares (a texture for its surfaces).
    virtual CD3D9Object& Owner() { return *this; }
    const CD3D9Object& Owner() const { return const_cast<CD3D9Object*>(this)->Owner(); }
    // Whether a live object of this kind keeps Reset from succeeding.
    virtual bool BlocksReset() const { return false; }

    // Internal references of the device's bindings.
    void Hold();
    void Unhold();

    ULONG AddRefObject();
    ULONG ReleaseObject();
    // The device goes away first: the object lives on without it.
    virtual void Detach() { device_ = nullptr; }
    void Account(uint64_t bytes);
    HRESULT GetDeviceObject(IDirect3DDevice9** device);

protected:
    CD3D9Device* device_;

private:
    void DestroyIfUnused();

    const char* kind_;
    uint32_t id_;
    bool registered_;
    ULONG refs_ = 1;
    ULONG holds_ = 0;
    uint64_t accounted_ = 0;
};

#define D3D9_IUNKNOWN_METHODS(Interface)                                                                          \
    HRESULT QueryInterface(REFIID riid, void** object) override                                                 \
    {                                                                                                             \
        if (!object) {                                                                                            \
            return E_POINTER;                                                                                     \
        }                                                                                                         \
        if (riid == IID_IUnknown) {                                                                               \
            *object = static_cast<IUnknown*>(static_cast<Interface*>(this));                                      \
            AddRef();                                                                                             \
            return S_OK;                                                                                          \
        }                                                                                                         \
        *object = nullptr;                                                                                        \
        return E_NOINTERFACE;                                                                                     \
    }                                                                                                             \
    ULONG AddRef() override { return AddRefObject(); }                                                            \
    ULONG Release() override { return ReleaseObject(); }

// Where a surface comes from; decides lockability and copy rules.
enum class SurfaceKind { TextureLevel, RenderTarget, DepthStencil, OffscreenPlain, BackBuffer, AutoDepth };

class CD3D9Surface final : public IDirect3DSurface9, public CD3D9Object {
public:
    CD3D9Surface(CD3D9Device* device, CD3D9Object* container, SurfaceKind kind, UINT width, UINT height,
                 D3DFORMAT format, DWORD usage, D3DPOOL pool, D3DMULTISAMPLE_TYPE multiSample, bool lockable,
                 UINT pitchPadding);

    D3D9_IUNKNOWN_METHODS(IDirect3DSurface9)
    HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceObject(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    CD3D9Object& Owner() override { return container_ ? container_->Owner() : *this; }
    bool BlocksReset() const override;

    SurfaceKind SurfaceType() const { return kind_; }
    CD3D9Object* Container() const { return container_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    D3DFORMAT Format() const { return format_; }
    DWORD Usage() const { return usage_; }
    D3DPOOL Pool() const { return pool_; }
    D3DMULTISAMPLE_TYPE MultiSample() const { return multiSample_; }
    bool IsRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    bool IsDepthStencil() const { return (usage_ & D3DUSAGE_DEPTHSTENCIL) != 0; }
    bool Locked() const { return locked_; }
    UINT Pitch() const { return pitch_; }
    // The storage, cleared first if nothing has written it yet.
    uint8_t* Bits() { return Contents(); }
    const uint8_t* Bits() const { return Contents(); }
    size_t ByteSize() const { return size_; }
    // Set by the container for a level the application may not see.
    void SetLockable(bool lockable) { lockable_ = lockable; }

private:
    CD3D9Object* container_;
    SurfaceKind kind_;
    UINT width_, height_;
    D3DFORMAT format_;
    DWORD usage_;
    D3DPOOL pool_;
    D3DMULTISAMPLE_TYPE multiSample_;
    bool lockable_;
    bool locked_ = false;
    bool lockedReadOnly_ = false;
    UINT pitch_;
    // Allocated uninitialised: a new level's contents are undefined, and a
    // creator that writes the whole level (a texture read from a file) would
    // pay a pass over memory for zeroes it overwrites. A whole-level write
    // lock hands the storage out as it is; anything else that reaches it
    // first clears it to zero.
    uint8_t* Contents() const;
    size_t size_;
    std::unique_ptr<uint8_t[]> bits_;
    mutable bool undefined_ = true;
};

// Copies a rectangle's rows (whole blocks for DXT formats) between two
// surfaces of one format; the rectangle and point lie inside both.
void CopySurfaceRows(const CD3D9Surface& source, const RECT& sourceRect, CD3D9Surface& dest, const POINT& destPoint);

struct VolumeLevel {
    UINT width = 0, height = 0, depth = 0;
    UINT rowPitch = 0, slicePitch = 0;
    bool locked = false;
    std::vector<uint8_t> bits;
};

// What 2D, cube and volume textures share: levels, usage, pool, format.
class CD3D9TextureBase : public CD3D9Object {
public:
    CD3D9TextureBase(CD3D9Device* device, const char* kind, D3DRESOURCETYPE type, DWORD usage, D3DFORMAT format,
                     D3DPOOL pool);

    D3DRESOURCETYPE TextureType() const { return type_; }
    DWORD Usage() const { return usage_; }
    D3DFORMAT Format() const { return format_; }
    D3DPOOL Pool() const { return pool_; }
    bool BlocksReset() const override { return pool_ == D3DPOOL_DEFAULT; }
    // Levels the application sees (1 with AUTOGENMIPMAP) and levels kept.
    UINT VisibleLevels() const { return visibleLevels_; }
    UINT StoredLevels() const { return storedLevels_; }
    bool AutoGenerates() const { return autoGenerate_; }
    // Surfaces, face-major (face * storedLevels + level); empty for volumes.
    const std::vector<std::unique_ptr<CD3D9Surface>>& Surfaces() const { return surfaces_; }
    std::vector<VolumeLevel>& Volumes() { return volumes_; }
    bool HasSurface(const CD3D9Surface* surface) const;
    void Detach() override;

    // Builds the levels; false when they do not fit the device's memory.
    HRESULT Build(UINT width, UINT height, UINT depth, UINT faces, UINT levels, bool autoGenerate);
    // Level 0 changed: regenerates the hidden levels of an AUTOGENMIPMAP texture.
    void LevelZeroChanged(UINT face);

protected:
    HRESULT LockFaceLevel(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockFaceLevel(UINT face, UINT level);
    HRESULT FaceLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    HRESULT FaceLevelSurface(UINT face, UINT level, IDirect3DSurface9** surface);

    D3DRESOURCETYPE type_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    UINT faces_ = 1;
    UINT visibleLevels_ = 0;
    UINT storedLevels_ = 0;
    bool autoGenerate_ = false;
    std::vector<std::unique_ptr<CD3D9Surface>> surfaces_;
    std::vector<VolumeLevel> volumes_;
};

class CD3D9Texture final : public IDirect3DTexture9, public CD3D9TextureBase {
public:
    CD3D9Texture(CD3D9Device* device, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : CD3D9TextureBase(device, "Texture", D3DRTYPE_TEXTURE, usage, format, pool)
    {
    }
    D3D9_IUNKNOWN_METHODS(IDirect3DTexture9)
    HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceObject(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return visibleLevels_; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return FaceLevelDesc(level, desc); }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override
    {
        return FaceLevelSurface(0, level, surface);
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        return LockFaceLevel(0, level, locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override { return UnlockFaceLevel(0, level); }
};

class CD3D9CubeTexture final : public IDirect3DCubeTexture9, public CD3D9TextureBase {
public:
    CD3D9CubeTexture(CD3D9Device* device, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : CD3D9TextureBase(device, "CubeTexture", D3DRTYPE_CUBETEXTURE, usage, format, pool)
    {
    }
    D3D9_IUNKNOWN_METHODS(IDirect3DCubeTexture9)
    HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceObject(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return visibleLevels_; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return FaceLevelDesc(level, desc); }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override
    {
        return FaceLevelSurface(face, level, surface);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override
    {
        return LockFaceLevel(face, level, locked, rect, flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override { return UnlockFaceLevel(face, level); }
};

class CD3D9VolumeTexture final : public IDirect3DVolumeTexture9, public CD3D9TextureBase {
public:
    CD3D9VolumeTexture(CD3D9Device* device, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : CD3D9TextureBase(device, "VolumeTexture", D3DRTYPE_VOLUMETEXTURE, usage, format, pool)
    {
    }
    D3D9_IUNKNOWN_METHODS(IDirect3DVolumeTexture9)
    HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceObject(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    DWORD GetLevelCount() override { return visibleLevels_; }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;
};

// Vertex and index buffers share their memory and lock rules.
class CD3D9BufferBase : public CD3D9Object {
public:
    CD3D9BufferBase(CD3D9Device* device, const char* kind, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    bool BlocksReset() const override { return pool_ == D3DPOOL_DEFAULT; }
    UINT Size() const { return size_; }
    DWORD Usage() const { return usage_; }
    D3DPOOL Pool() const { return pool_; }
    D3DFORMAT Format() const { return format_; }
    UINT LockCount() const { return lockCount_; }
    const uint8_t* Bits() const { return bits_.data(); }
    HRESULT Allocate();

protected:
    HRESULT LockBuffer(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT UnlockBuffer();

    UINT size_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    UINT lockCount_ = 0;
    std::vector<uint8_t> bits_;
};

class CD3D9VertexBuffer final : public IDirect3DVertexBuffer9, public CD3D9BufferBase {
public:
    CD3D9VertexBuffer(CD3D9Device* device, UINT size, DWORD usage, D3DPOOL pool)
        : CD3D9BufferBase(device, "VertexBuffer", size, usage, D3DFMT_UNKNOWN, pool)
    {
    }
    D3D9_IUNKNOWN_METHODS(IDirect3DVertexBuffer9)
    HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceObject(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        return LockBuffer(offset, size, data, flags);
    }
    HRESULT Unlock() override { return UnlockBuffer(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
};

struct IndexRange {
    uint32_t lowest = 0;
    uint32_t highest = 0;
};

class CD3D9IndexBuffer final : public IDirect3DIndexBuffer9, public CD3D9BufferBase {
public:
    CD3D9IndexBuffer(CD3D9Device* device, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : CD3D9BufferBase(device, "IndexBuffer", size, usage, format, pool)
    {
    }
    D3D9_IUNKNOWN_METHODS(IDirect3DIndexBuffer9)
    HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceObject(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override { return UnlockBuffer(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    // The lowest and highest of `count` indices from index `start`, which lie
    // in the buffer. Draws ask again and again for the same ranges, so each
    // is read once and kept until the buffer is locked again.
    IndexRange Range(UINT start, UINT count);

private:
    static constexpr size_t kMaxRanges = 4096;
    std::unordered_map<uint64_t, IndexRange> ranges_;
};

class CD3D9VertexDeclaration final : public IDirect3DVertexDeclaration9, public CD3D9Object {
public:
    CD3D9VertexDeclaration(CD3D9Device* device, std::vector<D3DVERTEXELEMENT9> elements)
        : CD3D9Object(device, "VertexDeclaration"), elements_(std::move(elements))
    {
        for (const D3DVERTEXELEMENT9& e : elements_) {
            streamMask_ |= 1u << e.Stream;
        }
    }
    D3D9_IUNKNOWN_METHODS(IDirect3DVertexDeclaration9)
    HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceObject(device); }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
    // The elements without the end element.
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return elements_; }
    // Bit s set when an element reads stream s.
    uint32_t StreamMask() const { return streamMask_; }

private:
    std::vector<D3DVERTEXELEMENT9> elements_;
    uint32_t streamMask_ = 0;
};

// Vertex and pixel shaders: the token stream as given, validated, with what
// the draw rules need of it, worked out once at creation: the decoded
// program and the kind each sampler is declared with.
class CD3D9ShaderBase : public CD3D9Object {
public:
    using SamplerKinds = std::array<uint8_t, 16>;  // shader::SamplerType, 0 when undeclared

    CD3D9ShaderBase(CD3D9Device* device, const char* kind, std::vector<DWORD> tokens,
                    std::shared_ptr<const shader::Program> program, const SamplerKinds& samplerKinds);
    ~CD3D9ShaderBase() override;
    DWORD Version() const { return tokens_.empty() ? 0 : tokens_[0]; }
    const std::vector<DWORD>& Tokens() const { return tokens_; }
    const shader::Program& Program() const { return *program_; }
    const SamplerKinds& DeclaredSamplers() const { return samplerKinds_; }
    // Bit n set for each sampler sn the shader declares.
    uint32_t SamplerMask() const { return samplerMask_; }

protected:
    HRESULT Function(void* data, UINT* size);

private:
    std::vector<DWORD> tokens_;
    std::shared_ptr<const shader::Program> program_;
    SamplerKinds samplerKinds_;
    uint32_t samplerMask_ = 0;
};

class CD3D9VertexShader final : public IDirect3DVertexShader9, public CD3D9ShaderBase {
public:
    CD3D9VertexShader(CD3D9Device* device, std::vector<DWORD> tokens, std::shared_ptr<const shader::Program> program,
                      const SamplerKinds& samplerKinds)
        : CD3D9ShaderBase(device, "VertexShader", std::move(tokens), std::move(program), samplerKinds)
    {
    }
    D3D9_IUNKNOWN_METHODS(IDirect3DVertexShader9)
    HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceObject(device); }
    HRESULT GetFunction(void* data, UINT* size) override { return Function(data, size); }
};

class CD3D9PixelShader final : public IDirect3DPixelShader9, public CD3D9ShaderBase {
public:
    CD3D9PixelShader(CD3D9Device* device, std::vector<DWORD> tokens, std::shared_ptr<const shader::Program> program,
                     const SamplerKinds& samplerKinds)
        : CD3D9ShaderBase(device, "PixelShader", std::move(tokens), std::move(program), samplerKinds)
    {
    }
    D3D9_IUNKNOWN_METHODS(IDirect3DPixelShader9)
    HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceObject(device); }
    HRESULT GetFunction(void* data, UINT* size) override { return Function(data, size); }
};

class CD3D9Query final : public IDirect3DQuery9, public CD3D9Object {
public:
    explicit CD3D9Query(CD3D9Device* device) : CD3D9Object(device, "Query") {}
    D3D9_IUNKNOWN_METHODS(IDirect3DQuery9)
    HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceObject(device); }
    D3DQUERYTYPE GetType() override { return D3DQUERYTYPE_EVENT; }
    DWORD GetDataSize() override { return sizeof(BOOL); }
    HRESULT Issue(DWORD flags) override;
    HRESULT GetData(void* data, DWORD size, DWORD flags) override;

private:
    bool issued_ = false;
};

}  // namespace platform::d3d9
