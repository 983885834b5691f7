// Textures of the display layer. Every texture lives in the one texture
// manager and is known elsewhere by an integer id; CDspTexture and its
// subclasses are the handles through which the rest of the system holds one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBaseStreamIn;
class CBaseStreamOut;

// Texture kinds.
inline constexpr uint32_t kDspTexture2D = 0;
inline constexpr uint32_t kDspTextureDepth = 1;
inline constexpr uint32_t kDspTextureVolume = 2;
inline constexpr uint32_t kDspTextureCube = 3;
inline constexpr uint32_t kDspTextureSurface = 4;
inline constexpr uint32_t kDspTextureAsFile = 5;  // loading only: the kind the image file has

// Resource flags of a texture.
inline constexpr uint32_t kDspTexDynamic = 0x01;
inline constexpr uint32_t kDspTexSystemMemory = 0x04;
inline constexpr uint32_t kDspTexDefaultPool = 0x08;
inline constexpr uint32_t kDspTexRenderTarget = 0x20;
inline constexpr uint32_t kDspTexFullMipChain = 0x40;
inline constexpr uint32_t kDspTexLevelCountZero = 0x80;
inline constexpr uint32_t kDspTexPointMipFilter = 0x100;
inline constexpr uint32_t kDspTexMultisampled = 0x200;

struct SDspTextureInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t bytes = 0;
    int32_t levels = 0;
    uint32_t format = 26;
    uint32_t kind = 0;
};

struct SDspTextureLock {
    uint32_t format = 26;
    uint32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    uint32_t depth = 0;       // volume textures only
    int32_t slicePitch = 0;   // volume textures only
    void* bits = nullptr;
};

struct SDspTextureListEntry {
    int32_t id = -1;
    SDspTextureInfo info;
    std::string name;
};

class CDspTextures {
public:
    static constexpr uint32_t kSearchPaths = 16;

    CDspTextures();
    CDspTextures(const CDspTextures&) = delete;
    CDspTextures& operator=(const CDspTextures&) = delete;

    virtual bool AddReference(int32_t id, SDspTextureInfo* info) = 0;
    virtual bool IsFallback(int32_t id) = 0;
    virtual bool IsOpaque(int32_t id);
    virtual void Release(int32_t id) = 0;
    virtual bool Lock(int32_t id, SDspTextureLock& lock, bool readOnly) = 0;
    virtual void Unlock(int32_t id) = 0;
    virtual bool Copy(int32_t source, int32_t target, int32_t x, int32_t y, uint32_t level) = 0;
    virtual bool StretchRect(int32_t source, int32_t target) = 0;
    virtual bool Reserved8() { return false; }
    virtual void SetRenderTarget(int32_t id, uint32_t index) = 0;
    // Every pass sets its own target, so ending one needs nothing.
    virtual bool Reserved10() { return false; }
    virtual void BindToSampler(uint32_t sampler, int32_t id) = 0;
    virtual bool Save(int32_t id, uint32_t fileFormat, CBaseStreamOut& stream, bool lengthPrefix,
                      uint32_t targetFormat, bool wholeTexture, uint32_t level) = 0;
    virtual bool GetInfo(int32_t id, SDspTextureInfo& info) = 0;
    virtual bool GetName(int32_t id, std::string& name) = 0;
    virtual uint32_t GetCount() = 0;
    virtual void ListTextures(std::vector<SDspTextureListEntry>& list) = 0;
    // uv, when given, receives scale and offset (four floats) of a loaded
    // file; it is left alone for the fallback.
    virtual bool LoadTexture(const std::string& name, uint32_t flags, int32_t& id, int32_t skip, uint32_t kind,
                             float* uv, uint32_t format) = 0;
    virtual bool LoadTextureFromMemory(CBaseStreamIn& stream, uint32_t size, uint32_t flags, int32_t& id,
                                       int32_t skip, uint32_t kind, uint32_t format) = 0;
    virtual bool CreateTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t flags, int32_t& id,
                               uint32_t kind, uint32_t depth) = 0;
    virtual ~CDspTextures();

    // Appends a backslash to a non-empty path without one.
    void SetSearchPath(const std::string& path, uint32_t index);
    const std::string& GetSearchPath(uint32_t index) const { return searchPaths_[index]; }
    // The name in and out: the file found for a base name, by extension
    // order and search path; false leaves the lower-cased base name.
    bool FindTextureFile(std::string& name) const;

    int32_t extraMipSkip = 0;
    bool quietOutOfVideoMemory = false;

protected:
    std::string searchPaths_[kSearchPaths];
};

// The engine's texture manager; null before the device exists.
CDspTextures* DspTextures();
// The lower-cased base name of a path: the name-map key.
std::string DspTextureKey(const std::string& path);

class CDspTexture {
public:
    // An empty texture of the kind.
    CDspTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t flags, uint32_t kind, uint32_t depth);
    // A file texture; the skip is raised by the manager's extra skip.
    CDspTexture(const std::string& name, uint32_t flags, int32_t skip, uint32_t kind, uint32_t format);
    // An image held in a stream, with or without its 32-bit size first.
    CDspTexture(CBaseStreamIn& stream, uint32_t flags, int32_t skip, uint32_t format, bool sizePrefixed,
                uint32_t size);
    virtual ~CDspTexture();
    CDspTexture(const CDspTexture&) = delete;
    CDspTexture& operator=(const CDspTexture&) = delete;

    virtual bool CopyTo(CDspTexture& target, int32_t x, int32_t y, uint32_t level);

    // Writes the top level as an image file.
    static bool Save(const std::string& fileName, CDspTexture& texture, uint32_t fileFormat);

    bool Lock(SDspTextureLock& lock, bool readOnly = false);
    void Unlock();

    int32_t GetId() const { return workingId_; }
    bool IsUsable() const { return workingId_ >= 0; }
    bool IsMissing() const { return missing_; }
    const SDspTextureInfo& GetInfo() const { return info_; }
    uint32_t GetWidth() const { return info_.width; }
    uint32_t GetHeight() const { return info_.height; }
    const float* GetUV() const { return uv_; }

protected:
    int32_t publishedId_ = -1;
    int32_t workingId_ = -1;
    SDspTextureInfo info_;
    uint32_t requestedKind_ = 0;
    float uv_[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    uint32_t requestedFlags_ = 0;
    bool missing_ = false;

private:
    void Adopt(bool ok, int32_t id);
};

class CDspStdTexture : public CDspTexture {
public:
    CDspStdTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t flags)
        : CDspTexture(format, width, height, flags, kDspTexture2D, 1)
    {
    }
    CDspStdTexture(const std::string& name, uint32_t flags, int32_t skip = 0, uint32_t format = 26)
        : CDspTexture(name, flags, skip, kDspTexture2D, format)
    {
    }
    CDspStdTexture(CBaseStreamIn& stream, uint32_t flags, int32_t skip, uint32_t format, bool sizePrefixed,
                   uint32_t size)
        : CDspTexture(stream, flags, skip, format, sizePrefixed, size)
    {
    }
};

class CDspRendertargetTexture : public CDspTexture {
public:
    CDspRendertargetTexture(uint32_t width, uint32_t height, uint32_t format, bool mipmapped, bool multisampled)
        : CDspTexture(format, width, height,
                      kDspTexRenderTarget | kDspTexDefaultPool | (mipmapped ? kDspTexFullMipChain : 0) |
                          (multisampled ? kDspTexMultisampled : 0),
                      multisampled ? kDspTextureSurface : kDspTexture2D, 1)
    {
    }
};

class CDspDynamicTexture : public CDspTexture {
public:
    CDspDynamicTexture(uint32_t width, uint32_t height, uint32_t format)
        : CDspTexture(format, width, height, kDspTexDynamic, kDspTexture2D, 1)
    {
    }
};

class CDspDepthTexture : public CDspTexture {
public:
    CDspDepthTexture(uint32_t width, uint32_t height)
        : CDspTexture(26, width, height, kDspTexDefaultPool, kDspTextureDepth, 1)
    {
    }
};

class CDspVolumeTexture : public CDspTexture {
public:
    CDspVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t format, uint32_t flags)
        : CDspTexture(format, width, height, flags, kDspTextureVolume, depth)
    {
    }
    CDspVolumeTexture(const std::string& name, uint32_t flags, int32_t skip = 0)
        : CDspTexture(name, flags, skip, kDspTextureVolume, 26)
    {
    }
};

class CDspStdCubeTexture : public CDspTexture {
public:
    CDspStdCubeTexture(const std::string& name, uint32_t flags, int32_t skip = 0)
        : CDspTexture(name, flags, skip, kDspTextureCube, 26)
    {
    }
};
