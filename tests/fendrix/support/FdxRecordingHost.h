// A host for the effect library that keeps every buffer, shader and texture
// it is asked for in memory, logs each call in order, and can be told to
// refuse each kind of resource. Misuse by the library (a fill or release of
// a handle it was never given, a fill past a buffer's end, a second
// release) is collected in errors, which a test expects empty.
#pragma once

#include "fendrix/include/FdxResponders.h"
#include "fendrix/include/FdxSystemLayer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CFdxRecordingHost : public FdxSystemLayer {
public:
    enum class ECall {
        CreateVertexBuffer,
        ReleaseVertexBuffer,
        FillVertexBuffer,
        CreateIndexBuffer,
        ReleaseIndexBuffer,
        FillIndexBuffer,
        CreateVertexShader,
        ReleaseVertexShader,
        CreatePixelShader,
        ReleasePixelShader,
        LoadTexture,
        ReleaseTexture,
    };

    // handle: the result of a create or load, else the argument. count:
    // vertices, indices or bytes as the call takes them. text: shader text
    // or texture name.
    struct SCall {
        ECall call;
        int32_t handle;
        uint32_t count;
        std::string text;
    };

    struct SVertexBuffer {
        uint32_t vertexCount;
        uint32_t stride;
        std::vector<SFdxVertexElement> layout;
        bool dynamic;
        bool live;
        uint32_t fills;
        std::vector<uint8_t> data;  // vertexCount x stride bytes, zero until filled
    };
    struct SIndexBuffer {
        uint32_t indexCount;
        bool dynamic;
        bool live;
        uint32_t fills;
        std::vector<uint16_t> data;
    };
    struct SShader {
        bool pixel;
        uint16_t versionToken;
        std::string text;
        uint32_t length;
        bool live;
        // The assembled tokens of a 2.0 or 3.0 text, as a device would take
        // them; empty when it failed (an error is recorded) or for 1.1.
        std::vector<uint32_t> tokens;
    };
    struct STexture {
        std::string name;
        uint32_t flags;
        bool live;
    };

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

    // Counts of resources created and not yet released.
    uint32_t LiveVertexBuffers() const;
    uint32_t LiveIndexBuffers() const;
    uint32_t LiveShaders(bool pixel) const;
    uint32_t LiveTextures() const;
    uint32_t CountCalls(ECall call) const;

    // Refusals: the create or load answers -1 (and nothing is stored).
    bool failVertexBuffers = false;
    bool failIndexBuffers = false;
    bool failShaders = false;
    bool failTextures = false;

    // Handles are indices into these tables and are never reused.
    std::vector<SVertexBuffer> vertexBuffers;
    std::vector<SIndexBuffer> indexBuffers;
    std::vector<SShader> shaders;  // vertex and pixel shaders share one table
    std::vector<STexture> textures;
    std::vector<SCall> calls;
    std::vector<std::string> errors;

private:
    int32_t CreateShader(bool pixel, uint16_t versionToken, const char* text, uint32_t length);
    void ReleaseShader(bool pixel, int32_t handle);
    void Log(ECall call, int32_t handle, uint32_t count, std::string text = {});
    void Error(const std::string& what, int32_t handle);
};

// Hands out effect files from memory and logs every element template it
// hears of; the cookies it answers count up from firstCookie.
class CFdxRecordingTemplateResponder : public FdxEffectTemplateResponder {
public:
    enum class EKind { Light, Sound, Render };
    struct SNotice {
        EKind kind;
        const void* elementTemplate;
        int32_t cookie;
    };

    int32_t OnLightElementTemplate(FdxEffectLightElementTemplate* elementTemplate) override;
    int32_t OnSoundElementTemplate(FdxEffectSoundElementTemplate* elementTemplate) override;
    int32_t OnRenderElementTemplate(FdxEffectRenderElementTemplate* elementTemplate) override;
    // Copies the file named exactly so, cut to capacity; 0 when there is none.
    uint32_t LoadFile(const char* fileName, void* buffer, uint32_t capacity) override;

    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> requestedFiles;
    std::vector<SNotice> notices;
    int32_t firstCookie = 100;

private:
    int32_t Notice(EKind kind, const void* elementTemplate);
};

// Logs every element announced for an effect, with its cookie.
class CFdxRecordingEffectResponder : public FdxEffectResponder {
public:
    enum class EKind { Light, Sound, Lightning, Trail, Orbiter, EmitterCluster, Emitter };
    struct SNotice {
        EKind kind;
        const void* element;
        int32_t cookie;
    };

    void OnLightElement(FdxEffectLightElement* element, int32_t cookie) override;
    void OnSoundElement(FdxEffectSoundElement* element, int32_t cookie) override;
    void OnLightningElement(FdxEffectLightningElement* element, int32_t cookie) override;
    void OnTrailElement(FdxEffectTrailElement* element, int32_t cookie) override;
    void OnOrbiterElement(FdxEffectOrbiterElement* element, int32_t cookie) override;
    void OnEmitterClusterElement(FdxEffectEmitterClusterElement* element, int32_t cookie) override;
    void OnEmitterElement(FdxEffectEmitterElement* element, int32_t cookie) override;

    std::vector<SNotice> notices;
};

// Logs what one sound element asks of its sound node.
class CFdxRecordingSoundResponder : public FdxEffectSoundElementResponder {
public:
    struct SPlay {
        uint32_t soundIndex;
        float volume;
        float pitch;
        bool loop;
    };

    void SetPosition(const CMatVector3* position) override;
    void Play(uint32_t soundIndex, float volume, float pitch, bool loop) override;
    void Stop() override;

    std::vector<CMatVector3> positions;
    std::vector<SPlay> plays;
    uint32_t stops = 0;
};
