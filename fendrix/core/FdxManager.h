// The manager behind FdxManager: everything all effects share. The flag word
// and scale, the camera of the current frame, the distance, fade and fog
// settings, a table of 2000 random particles that four shared vertex buffers
// and two shared index buffers in the host are built from, the buffer effect
// files are loaded into, the texture cache and the resource counters.
#pragma once

#include "fendrix/base/MatRandom.h"
#include "fendrix/include/FdxManager.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One entry of the random particle table.
struct SFdxRandomParticle {
    // Bytes blue, green, red, alpha; every channel 1 to 254 once filled.
    SMatColorBytes color;
    CMatVector3 offset;  // each component in [-0.5, 0.5)
    float phase;         // [0, 1)
    CMatVector3 direction;  // unit length unless drawn (near) zero
};

class CFdxManager : public FdxManager {
public:
    static constexpr uint32_t kRandomParticleCount = 2000;
    // Four vertices per particle in the corner, offset and direction buffers.
    static constexpr uint32_t kParticleVertexCount = 4 * kRandomParticleCount;
    static constexpr uint32_t kRampVertexCount = 2000;
    static constexpr uint32_t kRampFilledVertexCount = 1000;
    // 2000 quads of six indices.
    static constexpr uint32_t kQuadIndexCount = 12000;
    static constexpr uint32_t kEffectFileBufferSize = 0x40000;

    // Shared vertex layouts, also the indices of the vertex buffer handles.
    enum ELayout : uint32_t {
        FdxLayoutParticleCorner = 0,
        FdxLayoutParticleOffset = 1,
        FdxLayoutParticleDirection = 2,
        FdxLayoutRamp = 3,
        kLayoutCount = 4,
    };
    enum EIndexBuffer : uint32_t { kQuadIndexBuffer = 0, kStripIndexBuffer = 1, kIndexBufferCount = 2 };

    CFdxManager(FdxSystemLayer& layer, uint32_t flags, float scale);
    ~CFdxManager() override;
    CFdxManager(const CFdxManager&) = delete;
    CFdxManager& operator=(const CFdxManager&) = delete;

    void Release() override;
    FdxEffectTemplate* CreateEffectTemplate(const char* fileName, FdxEffectTemplateResponder* responder) override;
    void SetCamera(const CMatVector3& translation, const CMatMatrix33& rotation,
                   const CMatMatrix44& viewProjection) override;
    void SetDistanceRange(float near, float far, float distanceScale) override;
    void SetFadeRange(float start, float end) override;
    void SetFog(float start, float end, CMatColor color) override;
    void GetStatistics(SFdxStatistics* out) override;
    virtual FdxEffectTemplate* CreateEffectTemplate(const std::string& fileName,
                                                    FdxEffectTemplateResponder* responder);

    // The texture cache, keyed by the lower-cased name. The host is asked
    // once per name, with the name as the caller wrote it; its handle, -1
    // included, is cached unchecked and released with the last reference.
    int32_t LoadTexture(const char* name, uint32_t textureFlags);
    void ReleaseTexture(int32_t handle);

    // The counters move whatever the host answers.
    int32_t CreateVertexShader(uint16_t versionToken, const char* text, uint32_t length);
    void ReleaseVertexShader(int32_t handle);
    int32_t CreatePixelShader(uint16_t versionToken, const char* text, uint32_t length);
    void ReleasePixelShader(int32_t handle);

    // File values to local ones; with FdxFlagSwapYZ y and z change places.
    void ConvertPosition(CMatVector3& v, float factor) const;
    void ConvertVector4(CMatVector4& v, float factor) const;  // w unchanged
    void ConvertAngles(CMatVector3& angles) const;            // (x, y, z) -> (-x, -z, -y)
    void SwapValues(float& a, float& b) const;

    uint32_t GetFlags() const { return flags; }
    float GetScale() const { return scale; }
    float GetDistanceNear() const { return distanceNear; }
    float GetDistanceFar() const { return distanceFar; }
    float GetDistanceInvRange() const { return distanceInvRange; }
    float GetDistanceScale() const { return distanceScale; }
    float GetFogStart() const { return fogStart; }
    float GetFogEnd() const { return fogEnd; }
    // The fog ramp and colour, read by the render kinds as one pair.
    const CMatVector4& GetFogRamp() const { return fog[0]; }
    const CMatVector4& GetFogColor() const { return fog[1]; }
    const CMatVector4* GetFogPair() const { return fog; }
    // (-start, 1 / (end - start), start, end)
    const CMatVector4& GetFadeRange() const { return fadeRange; }
    // The fade range, or (FLT_MAX, 1, 0, 0), which fades nothing, when ignored.
    void GetFadeRangeVector(CMatVector4& out, bool ignore) const;
    const CMatMatrix43& GetCameraTransform() const { return cameraTransform; }
    const CMatVector3& GetCameraPosition() const { return cameraPosition; }
    const CMatMatrix44& GetViewProjectionT() const { return viewProjectionT; }
    CMatRandom& GetRandom() { return random; }
    const SFdxRandomParticle* GetRandomParticles() const { return randomParticles.get(); }
    uint32_t GetVertexStride(uint32_t layout) const { return layout < kLayoutCount ? vertexStrides[layout] : 0; }
    int32_t GetVertexBuffer(uint32_t layout) const { return layout < kLayoutCount ? vertexBuffers[layout] : -1; }
    int32_t GetIndexBuffer(uint32_t which) const { return which < kIndexBufferCount ? indexBuffers[which] : -1; }
    uint8_t* GetEffectFileBuffer() const { return effectFileBuffer.get(); }
    FdxSystemLayer& GetSystemLayer() const { return *layer; }
    const SFdxStatistics& GetStatisticsRecord() const { return statistics; }

    // The layout handed to the host for a shared buffer: the compact or full
    // corner layout as the flag word says, else the layout's one element.
    const SFdxVertexElement* GetLayout(uint32_t layout, uint32_t& elementCount) const;

private:
    struct STextureEntry {
        int32_t references;
        int32_t handle;
    };

    void FillRandomParticles();
    void BuildVertexData(std::vector<uint8_t> (&data)[kLayoutCount]);
    void BuildIndexData(std::vector<uint16_t> (&data)[kIndexBufferCount]);
    void UploadVertexBuffers(const std::vector<uint8_t> (&data)[kLayoutCount]);
    void UploadIndexBuffers(const std::vector<uint16_t> (&data)[kIndexBufferCount]);

    SFdxStatistics statistics;
    uint32_t flags;
    float scale;
    float distanceNear;
    float distanceFar;
    float distanceInvRange;
    float fogStart;
    float fogEnd;
    CMatVector4 fog[2];
    CMatVector4 fadeRange;
    float distanceScale;
    FdxSystemLayer* layer;
    CMatMatrix43 cameraTransform;
    CMatVector3 cameraPosition;
    CMatMatrix44 viewProjectionT;
    CMatRandom random;
    uint32_t vertexStrides[kLayoutCount];
    std::unique_ptr<SFdxRandomParticle[]> randomParticles;
    int32_t vertexBuffers[kLayoutCount];
    int32_t indexBuffers[kIndexBufferCount];
    std::unique_ptr<uint8_t[]> effectFileBuffer;
    std::map<std::string, STextureEntry> textures;
};
