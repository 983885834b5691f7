/*
 * Stands in for a graphics host and for the library's responders by remembering what it is asked.
 * Creating or loading appends a record to a table and answers its index as the handle; releasing
 * merely clears the live flag, so old handles keep their meaning and contents can still be
 * inspected. Fills and releases are logged before they are checked, so a misuse shows up both in
 * calls and in errors and changes nothing else. The responders append a record per callback, and
 * the template responder also makes up the cookie it returns and serves file bytes from a map.
 */
#include "tests/fendrix/support/FdxRecordingHost.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3dx9.h"

void CFdxRecordingHost::Log(ECall call, int32_t handle, uint32_t count, std::string text)
{
    calls.push_back(SCall{call, handle, count, std::move(text)});
}

// Puts the handle at the end of the message, which is why the callers' texts break off before it:
// "FillVertexBuffer past the end of" with handle 3 ends in "of 3".
void CFdxRecordingHost::Error(const std::string& what, int32_t handle)
{
    errors.push_back(what + " " + std::to_string(handle));
}

int32_t CFdxRecordingHost::CreateVertexBuffer(uint32_t vertexCount, const SFdxVertexElement* elements,
                                              uint32_t elementCount, bool dynamic)
{
    // A refusal is logged with handle -1 and the count asked for, and leaves the table as it was,
    // so later handles are not shifted.
    if (failVertexBuffers) {
        Log(ECall::CreateVertexBuffer, -1, vertexCount);
        return -1;
    }
    SVertexBuffer buffer{vertexCount, 0, {}, dynamic, true, 0, {}};
    for (uint32_t i = 0; i < elementCount; ++i) {
        buffer.layout.push_back(elements[i]);
        // The stride is the sum of the element sizes, offsets not consulted: sizes 12, 4 and 8
        // give 24, and 100 vertices then take 2400 bytes.
        buffer.stride += elements[i].size;
    }
    buffer.data.assign(size_t(vertexCount) * buffer.stride, 0);
    vertexBuffers.push_back(std::move(buffer));
    const int32_t handle = int32_t(vertexBuffers.size() - 1);
    Log(ECall::CreateVertexBuffer, handle, vertexCount);
    return handle;
}

void CFdxRecordingHost::ReleaseVertexBuffer(int32_t handle)
{
    Log(ECall::ReleaseVertexBuffer, handle, 0);
    if (handle < 0 || size_t(handle) >= vertexBuffers.size() || !vertexBuffers[handle].live)
        return Error("ReleaseVertexBuffer of a buffer that is not live:", handle);
    vertexBuffers[handle].live = false;
}

void CFdxRecordingHost::FillVertexBuffer(int32_t handle, const void* data, uint32_t bytes)
{
    Log(ECall::FillVertexBuffer, handle, bytes);
    if (handle < 0 || size_t(handle) >= vertexBuffers.size() || !vertexBuffers[handle].live)
        return Error("FillVertexBuffer of a buffer that is not live:", handle);
    SVertexBuffer& buffer = vertexBuffers[handle];
    // A fill of exactly the buffer's size passes. A shorter one starts at byte 0 and leaves the
    // rest as it was; a refused one copies nothing and does not raise fills.
    if (bytes > buffer.data.size())
        return Error("FillVertexBuffer past the end of", handle);
    std::memcpy(buffer.data.data(), data, bytes);
    ++buffer.fills;
}

int32_t CFdxRecordingHost::CreateIndexBuffer(uint32_t indexCount, bool dynamic)
{
    if (failIndexBuffers) {
        Log(ECall::CreateIndexBuffer, -1, indexCount);
        return -1;
    }
    indexBuffers.push_back(SIndexBuffer{indexCount, dynamic, true, 0, std::vector<uint16_t>(indexCount, 0)});
    const int32_t handle = int32_t(indexBuffers.size() - 1);
    Log(ECall::CreateIndexBuffer, handle, indexCount);
    return handle;
}

void CFdxRecordingHost::ReleaseIndexBuffer(int32_t handle)
{
    Log(ECall::ReleaseIndexBuffer, handle, 0);
    if (handle < 0 || size_t(handle) >= indexBuffers.size() || !indexBuffers[handle].live)
        return Error("ReleaseIndexBuffer of a buffer that is not live:", handle);
    indexBuffers[handle].live = false;
}

void CFdxRecordingHost::FillIndexBuffer(int32_t handle, const uint16_t* data, uint32_t indexCount)
{
    Log(ECall::FillIndexBuffer, handle, indexCount);
    if (handle < 0 || size_t(handle) >= indexBuffers.size() || !indexBuffers[handle].live)
        return Error("FillIndexBuffer of a buffer that is not live:", handle);
    SIndexBuffer& buffer = indexBuffers[handle];
    // Compared in indices, not in bytes as the vertex fill is.
    if (indexCount > buffer.data.size())
        return Error("FillIndexBuffer past the end of", handle);
    std::copy(data, data + indexCount, buffer.data.begin());
    ++buffer.fills;
}

// Common path of both shader kinds, which differ in the logged call and the pixel flag. A text
// that fails to assemble still gets a live handle; the failure shows as an error and an empty
// token list.
int32_t CFdxRecordingHost::CreateShader(bool pixel, uint16_t versionToken, const char* text, uint32_t length)
{
    const ECall call = pixel ? ECall::CreatePixelShader : ECall::CreateVertexShader;
    std::string copy = text ? std::string(text) : std::string();
    if (failShaders) {
        Log(call, -1, length, std::move(copy));
        return -1;
    }
    // Stored before assembling, so the error message can name the handle and the tokens go into
    // the last entry. The text is copied, not moved, because the log entry still needs it.
    shaders.push_back(SShader{pixel, versionToken, copy, length, true, {}});
    const int32_t handle = int32_t(shaders.size() - 1);
    // A real device takes only what assembles; 1.1 texts go to converters.
    if (versionToken == 0x200 || versionToken == 0x300) {
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* messages = nullptr;
        const HRESULT result = D3DXAssembleShader(text, length, nullptr, nullptr, 0, &code, &messages);
        if (result >= 0 && code) {
            const uint32_t* tokens = static_cast<const uint32_t*>(code->GetBufferPointer());
            // The buffer size is in bytes and tokens are 32-bit words, so 80 bytes give 20 tokens.
            // The copy has to be made before the code buffer is released.
            shaders.back().tokens.assign(tokens, tokens + code->GetBufferSize() / 4);
        } else {
            const std::string message = messages ? static_cast<const char*>(messages->GetBufferPointer()) : "";
            Error(std::string(pixel ? "CreatePixelShader" : "CreateVertexShader") +
                      " of a text that does not assemble (" + message + "):",
                  handle);
        }
        if (code)
            code->Release();
        if (messages)
            messages->Release();
    }
    Log(call, handle, length, std::move(copy));
    return handle;
}

void CFdxRecordingHost::ReleaseShader(bool pixel, int32_t handle)
{
    Log(pixel ? ECall::ReleasePixelShader : ECall::ReleaseVertexShader, handle, 0);
    // With one table for both kinds, the pixel flag must match as well: releasing a vertex
    // shader's handle as a pixel shader is an error and the shader stays live.
    if (handle < 0 || size_t(handle) >= shaders.size() || !shaders[handle].live || shaders[handle].pixel != pixel)
        return Error(pixel ? "ReleasePixelShader of a shader that is not live:"
                           : "ReleaseVertexShader of a shader that is not live:",
                     handle);
    shaders[handle].live = false;
}

int32_t CFdxRecordingHost::CreateVertexShader(uint16_t versionToken, const char* text, uint32_t length)
{
    return CreateShader(false, versionToken, text, length);
}

void CFdxRecordingHost::ReleaseVertexShader(int32_t handle)
{
    ReleaseShader(false, handle);
}

int32_t CFdxRecordingHost::CreatePixelShader(uint16_t versionToken, const char* text, uint32_t length)
{
    return CreateShader(true, versionToken, text, length);
}

void CFdxRecordingHost::ReleasePixelShader(int32_t handle)
{
    ReleaseShader(true, handle);
}

// Loads are not merged by name: asking twice for the same texture gives two handles, each to be
// released. The flags go into the log's count field.
int32_t CFdxRecordingHost::LoadTexture(const char* name, uint32_t flags)
{
    std::string copy = name ? std::string(name) : std::string();
    if (failTextures) {
        Log(ECall::LoadTexture, -1, flags, std::move(copy));
        return -1;
    }
    textures.push_back(STexture{copy, flags, true});
    const int32_t handle = int32_t(textures.size() - 1);
    Log(ECall::LoadTexture, handle, flags, std::move(copy));
    return handle;
}

void CFdxRecordingHost::ReleaseTexture(int32_t handle)
{
    Log(ECall::ReleaseTexture, handle, 0);
    if (handle < 0 || size_t(handle) >= textures.size() || !textures[handle].live)
        return Error("ReleaseTexture of a texture that is not live:", handle);
    textures[handle].live = false;
}

uint32_t CFdxRecordingHost::LiveVertexBuffers() const
{
    return uint32_t(std::count_if(vertexBuffers.begin(), vertexBuffers.end(), [](auto& b) { return b.live; }));
}

uint32_t CFdxRecordingHost::LiveIndexBuffers() const
{
    return uint32_t(std::count_if(indexBuffers.begin(), indexBuffers.end(), [](auto& b) { return b.live; }));
}

uint32_t CFdxRecordingHost::LiveShaders(bool pixel) const
{
    return uint32_t(
        std::count_if(shaders.begin(), shaders.end(), [pixel](auto& s) { return s.live && s.pixel == pixel; }));
}

uint32_t CFdxRecordingHost::LiveTextures() const
{
    return uint32_t(std::count_if(textures.begin(), textures.end(), [](auto& t) { return t.live; }));
}

uint32_t CFdxRecordingHost::CountCalls(ECall call) const
{
    return uint32_t(std::count_if(calls.begin(), calls.end(), [call](auto& c) { return c.call == call; }));
}

// The cookie is taken before the notice is stored, so with firstCookie at 100 the first template
// gets 100 and the next 101, whatever their kinds.
int32_t CFdxRecordingTemplateResponder::Notice(EKind kind, const void* elementTemplate)
{
    const int32_t cookie = firstCookie + int32_t(notices.size());
    notices.push_back(SNotice{kind, elementTemplate, cookie});
    return cookie;
}

int32_t CFdxRecordingTemplateResponder::OnLightElementTemplate(FdxEffectLightElementTemplate* elementTemplate)
{
    return Notice(EKind::Light, elementTemplate);
}

int32_t CFdxRecordingTemplateResponder::OnSoundElementTemplate(FdxEffectSoundElementTemplate* elementTemplate)
{
    return Notice(EKind::Sound, elementTemplate);
}

int32_t CFdxRecordingTemplateResponder::OnRenderElementTemplate(FdxEffectRenderElementTemplate* elementTemplate)
{
    return Notice(EKind::Render, elementTemplate);
}

uint32_t CFdxRecordingTemplateResponder::LoadFile(const char* fileName, void* buffer, uint32_t capacity)
{
    // Logged whether or not the file exists, a null name as an empty string.
    requestedFiles.push_back(fileName ? fileName : "");
    const auto found = files.find(requestedFiles.back());
    if (found == files.end())
        return 0;
    // A file longer than the buffer is cut: 300 bytes into a capacity of 256 copies and returns
    // 256.
    const uint32_t size = uint32_t(std::min<size_t>(found->second.size(), capacity));
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (size != 0)
        std::memcpy(buffer, found->second.data(), size);
    return size;
}

// Unlike Notice, the callbacks of this responder record the cookie they are given rather than
// making one.
void CFdxRecordingEffectResponder::OnLightElement(FdxEffectLightElement* element, int32_t cookie)
{
    notices.push_back(SNotice{EKind::Light, element, cookie});
}

void CFdxRecordingEffectResponder::OnSoundElement(FdxEffectSoundElement* element, int32_t cookie)
{
    notices.push_back(SNotice{EKind::Sound, element, cookie});
}

void CFdxRecordingEffectResponder::OnLightningElement(FdxEffectLightningElement* element, int32_t cookie)
{
    notices.push_back(SNotice{EKind::Lightning, element, cookie});
}

void CFdxRecordingEffectResponder::OnTrailElement(FdxEffectTrailElement* element, int32_t cookie)
{
    notices.push_back(SNotice{EKind::Trail, element, cookie});
}

void CFdxRecordingEffectResponder::OnOrbiterElement(FdxEffectOrbiterElement* element, int32_t cookie)
{
    notices.push_back(SNotice{EKind::Orbiter, element, cookie});
}

void CFdxRecordingEffectResponder::OnEmitterClusterElement(FdxEffectEmitterClusterElement* element, int32_t cookie)
{
    notices.push_back(SNotice{EKind::EmitterCluster, element, cookie});
}

void CFdxRecordingEffectResponder::OnEmitterElement(FdxEffectEmitterElement* element, int32_t cookie)
{
    notices.push_back(SNotice{EKind::Emitter, element, cookie});
}

void CFdxRecordingSoundResponder::SetPosition(const CMatVector3* position)
{
    // A null position is recorded as the zero vector, so the list keeps one entry per call but
    // does not tell null from the origin.
    positions.push_back(position ? *position : CMatVector3::Zero);
}

void CFdxRecordingSoundResponder::Play(uint32_t soundIndex, float volume, float pitch, bool loop)
{
    plays.push_back(SPlay{soundIndex, volume, pitch, loop});
}

void CFdxRecordingSoundResponder::Stop()
{
    ++stops;
}
