// The host's graphics resources as the effect library sees them: buffers,
// shaders and textures named by host handles (-1: not created), and the
// vertex layout records the library describes its buffers with.
#pragma once

#include <cstdint>

// Type codes of a vertex element.
constexpr uint32_t FdxTypeFloat1 = 0;
constexpr uint32_t FdxTypeFloat2 = 1;
constexpr uint32_t FdxTypeFloat3 = 2;
constexpr uint32_t FdxTypeFloat4 = 3;
constexpr uint32_t FdxTypeColor = 4;  // four bytes

// Usage codes of a vertex element.
constexpr uint32_t FdxUsagePosition = 0;
constexpr uint32_t FdxUsageNormal = 1;
constexpr uint32_t FdxUsageTangent = 2;
constexpr uint32_t FdxUsageBinormal = 3;
constexpr uint32_t FdxUsageColor = 4;
constexpr uint32_t FdxUsageTexCoord = 5;
constexpr uint32_t FdxUsageBlendWeight = 6;
constexpr uint32_t FdxUsageBlendIndices = 7;

// One element of a vertex layout; the stride is the sum of the sizes.
struct SFdxVertexElement {
    uint32_t offset;
    uint32_t size;
    uint32_t type;
    uint32_t usage;
    uint32_t usageIndex;
};

constexpr int32_t FdxInvalidHandle = -1;

// Implemented by the host; the library keeps a plain pointer to it and calls
// it synchronously on the host's thread. It must outlive the manager.
class FdxSystemLayer {
public:
    // A buffer of vertexCount vertices of the layout, or -1.
    virtual int32_t CreateVertexBuffer(uint32_t vertexCount, const SFdxVertexElement* elements, uint32_t elementCount,
                                       bool dynamic) = 0;
    virtual void ReleaseVertexBuffer(int32_t handle) = 0;
    // Copies bytes to the start of the buffer.
    virtual void FillVertexBuffer(int32_t handle, const void* data, uint32_t bytes) = 0;
    // A buffer of indexCount 16-bit indices, or -1.
    virtual int32_t CreateIndexBuffer(uint32_t indexCount, bool dynamic) = 0;
    virtual void ReleaseIndexBuffer(int32_t handle) = 0;
    // Copies indexCount indices (twice as many bytes) to the start of the buffer.
    virtual void FillIndexBuffer(int32_t handle, const uint16_t* data, uint32_t indexCount) = 0;
    // A shader from zero-terminated shader text; the version token is 0x101,
    // 0x200 or 0x300. -1 when the text cannot be turned into a shader.
    virtual int32_t CreateVertexShader(uint16_t versionToken, const char* text, uint32_t length) = 0;
    virtual void ReleaseVertexShader(int32_t handle) = 0;
    virtual int32_t CreatePixelShader(uint16_t versionToken, const char* text, uint32_t length) = 0;
    virtual void ReleasePixelShader(int32_t handle) = 0;
    // The library hands the result back for drawing without testing it.
    virtual int32_t LoadTexture(const char* name, uint32_t flags) = 0;
    virtual void ReleaseTexture(int32_t handle) = 0;
    // Never called by the library.
    virtual ~FdxSystemLayer() = default;
};
