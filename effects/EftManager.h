// The effect library's host: the one system layer through which the library
// creates, fills and releases buffers, shaders and textures (each named by
// its index in a table here), the owner of the library's manager, the
// effect search folders and the per-frame vertex stack into which effect
// nodes push their particles' instance records.
#pragma once

#include "fendrix/include/FdxManager.h"
#include "fendrix/include/FdxSystemLayer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDspCustomVertices;
class CDspStdIndices;
class CDspStdTexture;
class CDspVertexStack;
class CDspViewCamera;
class CEftEffectTemplate;

// Flag bits of the library's manager that the host chooses.
inline constexpr uint32_t kEftLibraryBaseFlags = FdxFlagCompactVertices | FdxFlagVertexShader11 |
                                                 FdxFlagPixelShader11;

class CEftManager final : public FdxSystemLayer {
public:
    static constexpr uint32_t kDynamicVertexBytes = 0x100000;
    static constexpr uint32_t kInitialTextureEntries = 10;

    // Nothing when the instance exists.
    static void CreateInstance(bool layerFlag, float scale);
    static void DestroyInstance();
    static CEftManager* GetInstance() { return instance_; }
    // The instance handed to the caller, no longer the process's: the next
    // CreateInstance makes a new one.
    static CEftManager* LeaveInstance();

    // The library's flag word for the device's shader versions.
    static uint32_t LibraryFlags(uint16_t vertexShaderVersion, uint16_t pixelShaderVersion, bool layerFlag);

    CEftManager(const CEftManager&) = delete;
    CEftManager& operator=(const CEftManager&) = delete;

    // The system layer.
    int32_t CreateVertexBuffer(uint32_t vertexCount, const SFdxVertexElement* elements, uint32_t elementCount,
                               bool dynamic) override;
    void ReleaseVertexBuffer(int32_t handle) override;
    void FillVertexBuffer(int32_t handle, const void* data, uint32_t bytes) override;
    int32_t CreateIndexBuffer(uint32_t indexCount, bool dynamic) override;
    void ReleaseIndexBuffer(int32_t handle) override;
    void FillIndexBuffer(int32_t handle, const uint16_t* data, uint32_t indexCount) override;
    int32_t CreateVertexShader(uint16_t versionToken, const char* text, uint32_t length) override;
    void ReleaseVertexShader(int32_t handle) override;
    int32_t CreatePixelShader(uint16_t versionToken, const char* text, uint32_t length) override;
    void ReleasePixelShader(int32_t handle) override;
    int32_t LoadTexture(const char* name, uint32_t flags) override;
    void ReleaseTexture(int32_t handle) override;
    ~CEftManager() override;

    // Replaces the vertex stack with one of size bytes.
    void CreateDynamicVertexBuffers(uint32_t size);

    // A backslash is added when the folder does not end in one.
    void AddSearchPath(const std::string& folder);
    // A template for the name when a search folder holds the file; null
    // when none does.
    CEftEffectTemplate* LoadEffectTemplate(const std::string& fileName);
    // The first search folder + name the file system has (archives first).
    bool FindFile(const std::string& fileName, std::string& path) const;

    // Hands the library the view transform and view-projection of the
    // camera and opens the vertex stack for the frame.
    void SetCamera(const CDspViewCamera& camera);
    // Closes the vertex stack before the first draw.
    void EndFrame();

    FdxManager* GetFdxManager() const { return fdxManager_; }
    float GetScale() const { return scale_; }
    const std::vector<std::string>& SearchFolders() const { return searchFolders_; }
    // Null for a handle beyond its table or an empty entry.
    CDspCustomVertices* GetVertexBuffer(int32_t handle) const;
    CDspStdIndices* GetIndexBuffer(int32_t handle) const;
    CDspStdTexture* GetTexture(int32_t handle) const;
    // The display's shader id, or -1.
    int32_t GetShader(int32_t handle) const;
    CDspVertexStack* GetVertexStack() const { return vertexStack_.get(); }
    size_t VertexBufferTableSize() const { return vertexBuffers_.size(); }
    size_t TextureTableSize() const { return textures_.size(); }
    size_t ShaderTableSize() const { return shaders_.size(); }

private:
    CEftManager(bool layerFlag, float scale);
    void CreateFdxManager();
    // -1 when the display refuses the assembly text.
    int32_t CreateShader(bool pixel, const char* text);
    void ReleaseShader(int32_t handle);

    static inline CEftManager* instance_ = nullptr;

    float scale_;
    bool layerFlag_;
    std::vector<std::string> searchFolders_;
    FdxManager* fdxManager_ = nullptr;
    std::vector<CDspStdTexture*> textures_;
    std::vector<CDspStdIndices*> indexBuffers_;
    std::vector<CDspCustomVertices*> vertexBuffers_;
    // The frame's instance records; the display's stack keeps the write
    // offset and the lock.
    std::unique_ptr<CDspVertexStack> vertexStack_;
    std::vector<int32_t> shaders_;
};
