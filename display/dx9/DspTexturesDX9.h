// The Direct3D 9 texture manager: a fixed table of slots indexed by id, the
// name map of file textures, the opacity cache and the fallback checker.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/DspTexture.h"
#include "platform/d3d9/d3d9.h"

struct SDspTextureSlot {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DTexture9* depthTexture = nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    IDirect3DVolumeTexture9* volume = nullptr;
    IDirect3DSurface9* surface = nullptr;
    // Level 0 of the resource, fetched at the first render-target switch to
    // the slot and held until the resource goes.
    IDirect3DSurface9* targetSurface = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t bytes = 0;
    int16_t levels = 0;
    uint32_t format = 26;
    uint32_t kind = 0;
    D3DFORMAT d3dFormat = D3DFMT_UNKNOWN;
    uint32_t flags = 0;
    uint32_t references = 0;
    std::string name;
    bool inUse = false;
    // The file a file texture came from, to load it again after a reset.
    std::string path;

    // The one resource the slot's kind holds (null for none).
    IDirect3DResource9* Resource() const;
    // The resource and the surface held of it.
    void ReleaseResource();
};

class CDspTexturesDX9 final : public CDspTextures {
public:
    static constexpr uint32_t kCapacity = 6000;

    // Publishes a manager for the device unless one exists.
    static void CreateInstance(IDirect3DDevice9* device);

    explicit CDspTexturesDX9(IDirect3DDevice9* device);
    ~CDspTexturesDX9() override;

    bool AddReference(int32_t id, SDspTextureInfo* info) override;
    bool IsFallback(int32_t id) override;
    bool IsOpaque(int32_t id) override;
    void Release(int32_t id) override;
    bool Lock(int32_t id, SDspTextureLock& lock, bool readOnly) override;
    void Unlock(int32_t id) override;
    bool Copy(int32_t source, int32_t target, int32_t x, int32_t y, uint32_t level) override;
    bool StretchRect(int32_t source, int32_t target) override;
    void SetRenderTarget(int32_t id, uint32_t index) override;
    void BindToSampler(uint32_t sampler, int32_t id) override;
    bool Save(int32_t id, uint32_t fileFormat, CBaseStreamOut& stream, bool lengthPrefix, uint32_t targetFormat,
              bool wholeTexture, uint32_t level) override;
    bool GetInfo(int32_t id, SDspTextureInfo& info) override;
    bool GetName(int32_t id, std::string& name) override;
    uint32_t GetCount() override { return used_; }
    void ListTextures(std::vector<SDspTextureListEntry>& list) override;
    bool LoadTexture(const std::string& name, uint32_t flags, int32_t& id, int32_t skip, uint32_t kind, float* uv,
                     uint32_t format) override;
    bool LoadTextureFromMemory(CBaseStreamIn& stream, uint32_t size, uint32_t flags, int32_t& id, int32_t skip,
                               uint32_t kind, uint32_t format) override;
    bool CreateTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t flags, int32_t& id, uint32_t kind,
                       uint32_t depth) override;

    // Stretch-copies a whole surface onto level 0 of the texture.
    bool StretchSurface(int32_t target, IDirect3DSurface9* source);
    // Level 0 (face 0 of a cube), or the surface itself; the caller releases it.
    IDirect3DSurface9* GetSurface(int32_t id, uint32_t level = 0);

    void ReleaseDeviceTextures();
    void RestoreDeviceTextures(IDirect3DDevice9* device);

    const SDspTextureSlot* Slot(int32_t id) const;
    int32_t FallbackId() const { return fallbackId_; }
    uint32_t HighestUsed() const { return highest_; }

private:
    SDspTextureSlot* UsedSlot(int32_t id);
    // The lowest free slot, or -1 when the table is full.
    int32_t Allocate(SDspTextureSlot&& slot);
    void Free(int32_t id);
    HRESULT CreateResource(SDspTextureSlot& slot, uint32_t depth);
    int32_t Fallback();
    bool FillChecker(int32_t id);
    // The checker as the resource of a slot whose file is gone.
    bool LoadCheckerInto(SDspTextureSlot& slot);
    void RecomputeLargestArea();
    bool GrowScratch(uint32_t size);
    bool LoadFromBytes(const uint8_t* bytes, uint32_t size, uint32_t flags, int32_t& id, int32_t skip, uint32_t kind,
                       uint32_t format);

    IDirect3DDevice9* device_;
    std::vector<SDspTextureSlot> slots_;
    uint32_t used_ = 0;
    uint32_t highest_ = 0;
    uint32_t lowestFree_ = 0;
    std::unordered_map<std::string, int32_t> names_;
    std::map<int32_t, bool> opacity_;
    int32_t fallbackId_ = -1;
    std::string createdName_;
    std::unique_ptr<uint8_t[]> scratch_;
    uint32_t scratchSize_ = 0;
};
