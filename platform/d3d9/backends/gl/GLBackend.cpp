#include "platform/d3d9/backends/gl/GLBackend.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_map>

#include "platform/d3d9/backends/gl/GLFormats.h"
#include "platform/d3d9/backends/gl/GLTranslator.h"
#include "platform/d3d9/shader/ShaderValidator.h"
#include "platform/d3d9/core/D3D9Codec.h"
#include "platform/win32/Win32Log.h"
#include "platform/win32/Win32Sdl.h"

namespace platform::d3d9 {

const char* const kGLVertexPrelude = R"(#version 330 core
layout(std140) uniform DrawState {
    vec4 dm_viewport;  // width, height, the share of a half pixel the positions move
    vec4 dm_alpha;     // enabled, compare function, reference
    vec4 dm_clipPlane;
};
out float gl_ClipDistance[1];
// Direct3D samples pixel centres at integer coordinates and clips in clip
// space; both follow the shader's own position. The shift is a little less
// than half a pixel, so that an edge through pixel centres keeps the pixels
// Direct3D's top-left rule keeps rather than leaving the tie to OpenGL.
void dm_vertex_epilogue()
{
    gl_ClipDistance[0] = dot(gl_Position, dm_clipPlane);
    gl_Position.xy += vec2(dm_viewport.z / dm_viewport.x, -dm_viewport.z / dm_viewport.y) * gl_Position.w;
}
)";

const char* const kGLPixelPrelude = R"(#version 330 core
layout(std140) uniform DrawState {
    vec4 dm_viewport;
    vec4 dm_alpha;
    vec4 dm_clipPlane;
};
layout(location = 0) out vec4 oC0;
// An input as at Direct3D's pixel centre: the vertex epilogue's shift leaves
// samples dm_viewport.w of a pixel right of and below it, which would let a
// texel drawn 1:1 take a little of its neighbours through linear filtering.
// The step is taken where the interpolation is linear on the screen: on the
// input times 1/w and on 1/w (gl_FragCoord.w), divided at the centre. A step
// on the input itself misses the perspective's curvature, on a surface seen
// nearly edge-on by a visible part of a filtered texel.
vec4 dm_centre(vec4 v)
{
    float q = gl_FragCoord.w;
    vec4 p = v * q;
    float c = q - (dFdx(q) + dFdy(q)) * dm_viewport.w;
    return (p - (dFdx(p) + dFdy(p)) * dm_viewport.w) / c;
}
// The alpha test compares the alpha as the 8-bit value Direct3D compares.
void dm_alpha_test()
{
    if (dm_alpha.x == 0.0) {
        return;
    }
    float a = floor(clamp(oC0.a, 0.0, 1.0) * 255.0 + 0.5);
    float r = dm_alpha.z;
    int f = int(dm_alpha.y);
    bool pass = f == 8 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) || (f == 5 && a > r) ||
                (f == 6 && a != r) || (f == 7 && a >= r);
    if (!pass) {
        discard;
    }
}
)";

namespace {

constexpr EGLenum kPlatformSurfacelessMesa = 0x31DD;

// EGL's own reason for the last failure, as " (EGL error 0x3001)".
std::string EglError()
{
    char text[32];
    std::snprintf(text, sizeof(text), " (EGL error 0x%04X)", unsigned(eglGetError()));
    return text;
}
constexpr GLuint kVertexBlock = 0;
constexpr GLuint kPixelBlock = 1;
constexpr GLuint kDrawBlock = 2;
constexpr GLsizeiptr kVertexBlockBytes = 256 * 16;
constexpr GLsizeiptr kPixelBlockBytes = 224 * 16;
// The constant ring: four parts, each fenced before it is written again.
constexpr GLsizeiptr kRingBytes = 32 << 20;
constexpr int kRingParts = 4;
// A scene's draws go to the driver in batches of this many. A software
// driver rasterises a batch only once it is handed over: a scene held back
// whole is rasterised after its last draw, on its own and the slower the
// larger it is; batches let the rasteriser work while draws are still made.
constexpr unsigned kDrawsPerBatch = 128;

struct DrawBlock {
    float viewport[4];
    float alpha[4];
    float clipPlane[4];
    bool operator==(const DrawBlock& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

float FloatOf(DWORD bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void Unpack(D3DCOLOR c, float out[4])
{
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

// Rows `pitch` bytes apart as tight rows: the memory itself when it is tight,
// else a copy. A padded pitch need not be a whole number of texels.
const uint8_t* TightRows(const uint8_t* bits, size_t pitch, size_t rowBytes, size_t rows,
                         std::vector<uint8_t>& scratch)
{
    if (pitch == rowBytes) {
        return bits;
    }
    scratch.resize(rowBytes * rows);
    for (size_t r = 0; r < rows; ++r) {
        std::memcpy(scratch.data() + r * rowBytes, bits + r * pitch, rowBytes);
    }
    return scratch.data();
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

GLsizei VertexCountOf(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type) {
    case D3DPT_POINTLIST: return GLsizei(primitives);
    case D3DPT_LINELIST: return GLsizei(primitives * 2);
    case D3DPT_LINESTRIP: return GLsizei(primitives + 1);
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return GLsizei(primitives + 2);
    default: return GLsizei(primitives * 3);
    }
}

GLuint Compile(GLenum stage, const std::string& text, std::string& log)
{
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
        log += buffer;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint Link(const std::string& vertex, const std::string& pixel, std::string& log)
{
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, log);
    const GLuint ps = vs ? Compile(GL_FRAGMENT_SHADER, pixel, log) : 0;
    if (!vs || !ps) {
        if (vs) {
            glDeleteShader(vs);
        }
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(ps);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        glGetProgramInfoLog(program, sizeof buffer - 1, nullptr, buffer);
        log += buffer;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Binds the blocks a program declares to the back end's buffers.
void BindBlocks(GLuint program)
{
    const struct {
        const char* name;
        GLuint binding;
    } blocks[] = {{"VertexConstants", kVertexBlock}, {"PixelConstants", kPixelBlock}, {"DrawState", kDrawBlock}};
    for (const auto& b : blocks) {
        const GLuint index = glGetUniformBlockIndex(program, b.name);
        if (index != GL_INVALID_INDEX) {
            glUniformBlockBinding(program, index, b.binding);
        }
    }
}

// The GL state last set, so that draws change only what differs.
struct StateCache {
    bool valid = false;
    GLuint framebuffer = ~0u;
    GLuint program = ~0u;
    bool depthTest = false, depthWrite = true, blend = false, cull = false, scissor = false, stencil = false;
    bool clip0 = false, polygonOffset = false;
    GLenum depthFunc = GL_LESS, cullFace = GL_BACK, polygonMode = GL_FILL;
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO, blendSrcA = GL_ONE, blendDstA = GL_ZERO;
    GLenum blendOp = GL_FUNC_ADD, blendOpA = GL_FUNC_ADD;
    DWORD blendFactor = 0xFFFFFFFFu;
    DWORD colorMask = 0xF;
    GLenum stencilFunc = GL_ALWAYS, stencilFail = GL_KEEP, stencilZFail = GL_KEEP, stencilPass = GL_KEEP;
    // Counterclockwise faces (GL's back faces): the same unless two-sided.
    GLenum backFunc = GL_ALWAYS, backFail = GL_KEEP, backZFail = GL_KEEP, backPass = GL_KEEP;
    GLint stencilRef = 0;
    GLuint stencilMask = ~0u, stencilWriteMask = ~0u;
    GLint viewport[4] = {-1, -1, -1, -1};
    float depthRange[2] = {-1, -1};
    GLint scissorBox[4] = {-1, -1, -1, -1};
    float offset[2] = {0, 0};
};

class CGLContext {
public:
    ~CGLContext() { Destroy(); }

    bool CreateEgl(std::string& why)
    {
        display_ = eglGetPlatformDisplay(kPlatformSurfacelessMesa, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY) {
            why = "no EGL surfaceless display" + EglError();
            return false;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display_, &major, &minor)) {
            why = "EGL does not initialise" + EglError();
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            why = "EGL offers no desktop OpenGL" + EglError();
            return false;
        }
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     4,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
        context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context_ == EGL_NO_CONTEXT) {
            why = "no OpenGL 4.5 core context over EGL" + EglError();
            return false;
        }
        if (!MakeCurrent()) {
            why = "the EGL context cannot be made current" + EglError();
            return false;
        }
        return true;
    }

    bool CreateSdl(SDL_Window* window, std::string& why)
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        sdlContext_ = SDL_GL_CreateContext(window);
        if (!sdlContext_) {
            why = std::string("SDL made no OpenGL 4.5 core context: ") + SDL_GetError();
            return false;
        }
        window_ = window;
        if (!MakeCurrent()) {
            why = std::string("SDL cannot make its OpenGL context current: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    // Whether the current context offers 4.5; its version string when not.
    static bool Offers45(std::string& why)
    {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        if (major * 10 + minor >= 45) {
            return true;
        }
        why = std::string("the OpenGL back end needs 4.5, the context is ") + (version ? version : "unknown");
        return false;
    }

    bool MakeCurrent()
    {
        if (sdlContext_) {
            return SDL_GL_MakeCurrent(window_, sdlContext_) == 0;
        }
        return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }

    void Destroy()
    {
        if (sdlContext_) {
            SDL_GL_MakeCurrent(window_, nullptr);
            SDL_GL_DeleteContext(sdlContext_);
            sdlContext_ = nullptr;
        }
        if (context_ != EGL_NO_CONTEXT) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display_, context_);
            context_ = EGL_NO_CONTEXT;
        }
    }

    SDL_Window* Window() const { return window_; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    SDL_Window* window_ = nullptr;
    SDL_GLContext sdlContext_ = nullptr;
};

}  // namespace

class CGLBackend final : public CD3D9Backend {
public:
    CGLBackend() : thread_(std::this_thread::get_id()) {}
    ~CGLBackend() override;

    bool Start(HWND window, const D3DPRESENT_PARAMETERS& params);

    void ResourceUpdated(CD3D9Object& resource) override;
    void ResourceDestroyed(CD3D9Object& resource) override;
    void GenerateMipLevels(CD3D9TextureBase& texture, UINT face) override;
    void Clear(const ClearRequest& request) override;
    HRESULT StretchRect(CD3D9Surface& source, const RECT& sourceRect, CD3D9Surface& dest, const RECT& destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    void UpdateSurface(CD3D9Surface& source, const RECT& sourceRect, CD3D9Surface& dest,
                       const POINT& destPoint) override;
    void GetRenderTargetData(CD3D9Surface& source, CD3D9Surface& dest) override;
    bool TakesDraws() const override { return true; }
    HRESULT Draw(const DrawSnapshot& draw, const DrawBindings& bindings) override;
    void Present(CD3D9Surface& backBuffer) override;
    void Reset(const D3DPRESENT_PARAMETERS& params) override;
    void SetCursor(UINT hotX, UINT hotY, CD3D9Surface& image) override;
    void ShowCursor(bool show) override;
    void SetGammaRamp(const D3DGAMMARAMP& ramp) override;
    void QueryIssued(const CD3D9Query& query) override;
    HRESULT QueryDone(const CD3D9Query& query) override;

    void SetProgram(uint32_t vs, uint32_t ps, const GLProgramSource& source);
    GLBackendStats stats;
    GLConstantUpload constantUpload = GLConstantUpload::DirtyRange;
    bool keepPresented = false;
    std::vector<uint8_t> presented;
    int presentedWidth = 0, presentedHeight = 0;

private:
    struct Texture {
        GLuint name = 0;
        GLenum target = GL_TEXTURE_2D;
        bool mipsDirty = false;
    };
    // A standalone surface's storage: a texture, or a multisampled renderbuffer.
    struct Storage {
        GLuint name = 0;
        bool renderbuffer = false;
    };
    struct Attachment {
        GLuint name = 0;
        bool renderbuffer = false;
        GLint level = 0;
        GLint layer = -1;  // cube face, -1 for 2D
    };
    struct Program {
        GLuint name = 0;
        GLProgramSource source;
        bool failed = false;
    };

    // Every entry point: the context is current and the caller is the main thread.
    void Enter();
    Texture& TextureOf(CD3D9TextureBase& texture);
    void UploadTexture(CD3D9TextureBase& texture, Texture& gl);
    GLuint BufferOf(CD3D9BufferBase& buffer);
    Attachment AttachmentOf(CD3D9Surface& surface);
    GLuint FramebufferOf(CD3D9Surface* color, CD3D9Surface* depth);
    void BindFramebuffer(GLuint framebuffer);
    GLuint SamplerOf(const std::array<DWORD, 14>& states);
    // Links a program and sets its block bindings and sampler units; false
    // when it does not link, the pair marked failed and logged with GL's
    // info log.
    bool LinkProgram(Program& p, const std::string& pair);
    // The pair's program, translated and linked on its first draw; null
    // when the pair was refused (once, with the reason logged).
    Program* ProgramOf(const DrawSnapshot& draw, const DrawBindings& b);
    void ApplyStates(const DrawSnapshot& draw, const DrawBindings& b, bool hasDepth);
    void SetCap(GLenum cap, bool on, bool& cached);
    struct ConstantSlice {
        GLintptr at = 0;
        unsigned capacity = 0;  // registers from c0 it has room for (and its binding covers)
        unsigned valid = 0;     // registers from c0 the slice holds
        UINT dirtyFirst = 0, dirtyEnd = 0;  // written since the last upload
        size_t part = 0;     // the ring part it lies in
        uint64_t entry = 0;  // how often the ring had entered that part then
    };
    // The ring has come round to the slice's part since it was written.
    bool Stale(const ConstantSlice& slice) const { return ringEntries_[slice.part] != slice.entry; }
    void Widen(ConstantSlice& slice, UINT first, UINT end);
    // Brings the registers a program reads into the block's slice.
    void UploadConstants(ConstantSlice& slice, GLuint binding, const float* registers, unsigned read,
                         unsigned file);
    // Where the next `bytes` of constants go in the ring.
    GLintptr RingSlice(GLsizeiptr bytes);
    // A resolved, single-sample copy of a surface for reading.
    GLuint ReadableFramebuffer(CD3D9Surface& surface, GLuint& temporaryTexture, GLuint& temporaryFramebuffer);
    void EnsureBackBufferSettings(const D3DPRESENT_PARAMETERS& params);
    void DrawGammaBlit(GLuint sourceTexture, int windowWidth, int windowHeight);

    std::thread::id thread_;
    CGLContext context_;
    GLuint vao_ = 0;
    GLuint drawBlockBuffer_ = 0;
    GLuint ring_ = 0;
    uint8_t* ringMemory_ = nullptr;
    GLint ringAlignment_ = 256;
    GLintptr ringOffset_ = 0;
    std::array<GLsync, kRingParts> ringFences_{};
    std::array<uint64_t, kRingParts> ringEntries_{};
    bool constantsValid_ = false;
    std::array<ConstantSlice, 2> constants_{};
    DrawBlock drawBlock_{};
    bool drawBlockValid_ = false;
    StateCache cache_;
    std::unordered_map<const CD3D9Object*, Texture> textures_;
    std::unordered_map<const CD3D9Object*, GLuint> buffers_;
    std::unordered_map<const CD3D9Object*, Storage> surfaces_;
    std::map<std::pair<const CD3D9Surface*, const CD3D9Surface*>, GLuint> framebuffers_;
    std::unordered_map<uint64_t, GLuint> samplers_;
    std::unordered_map<uint64_t, Program> programs_;
    std::unordered_map<const CD3D9Object*, GLsync> fences_;
    // Attribute formats set for (declaration, program); re-specified when either changes.
    uint32_t vaoDeclaration_ = 0;
    GLuint vaoProgram_ = 0;
    uint32_t enabledAttributes_ = 0;
    struct StreamBinding {
        GLuint buffer = 0;
        UINT offset = 0, stride = 0;
        bool operator==(const StreamBinding& o) const
        {
            return buffer == o.buffer && offset == o.offset && stride == o.stride;
        }
    };
    std::array<StreamBinding, DrawSnapshot::kStreams> boundStreams_{};
    GLuint boundIndices_ = 0;
    unsigned drawsSinceHandOver_ = 0;
    GLint maxAnisotropy_ = 1;
    D3DPRESENT_PARAMETERS params_{};
    bool gammaIdentity_ = true;
    GLuint gammaTexture_ = 0;
    GLuint gammaProgram_ = 0;
    GLuint presentTexture_ = 0, presentFramebuffer_ = 0;
    int presentWidth_ = 0, presentHeight_ = 0;
};

namespace {
thread_local CGLBackend* currentBackend = nullptr;
}

CGLBackend::~CGLBackend()
{
    if (context_.MakeCurrent()) {
        for (auto& [object, fence] : fences_) {
            glDeleteSync(fence);
        }
        for (GLsync fence : ringFences_) {
            if (fence) {
                glDeleteSync(fence);
            }
        }
    }
    if (currentBackend == this) {
        currentBackend = nullptr;
    }
    // The window's own cursor shows again once the device is gone.
    if (context_.Window()) {
        Win32::ShowSdlDeviceCursor(false);
    }
    context_.Destroy();
}

bool CGLBackend::Start(HWND window, const D3DPRESENT_PARAMETERS& params)
{
    std::string why;
    SDL_Window* sdl = window ? Win32::GetSdlWindow(window) : nullptr;
    bool made = false;
    if (sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL)) {
        made = context_.CreateSdl(sdl, why);
        stats.window = made;
    } else {
        made = context_.CreateEgl(why);
        stats.eglSurfaceless = made;
    }
    // The device's creator reports why: the caller knows what comes instead.
    if (!made) {
        SetBackendFailure("no OpenGL context could be made: " + why);
        return false;
    }
    currentBackend = this;
    if (!CGLContext::Offers45(why)) {
        SetBackendFailure(why);
        return false;
    }
    // Direct3D's conventions, set once: depth 0..w with row 0 at the top,
    // clockwise front faces, cube faces filtered on their own.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    glDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAnisotropy_);
    glCreateVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glCreateBuffers(1, &drawBlockBuffer_);
    glNamedBufferData(drawBlockBuffer_, sizeof(DrawBlock), nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, kDrawBlock, drawBlockBuffer_);
    glCreateBuffers(1, &ring_);
    const GLbitfield mapping = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(ring_, kRingBytes, nullptr, mapping);
    ringMemory_ = static_cast<uint8_t*>(glMapNamedBufferRange(ring_, 0, kRingBytes, mapping));
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &ringAlignment_);
    ringAlignment_ = std::max(ringAlignment_, 16);
    if (!ringMemory_) {
        SetBackendFailure("the OpenGL back end cannot map its constant ring");
        return false;
    }
    params_ = params;
    EnsureBackBufferSettings(params);
    return true;
}

void CGLBackend::EnsureBackBufferSettings(const D3DPRESENT_PARAMETERS& params)
{
    if (context_.Window()) {
        // Under Xvfb the swap interval is not offered; the game paces itself then.
        SDL_GL_SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_ONE ? 1 : 0);
    }
}

void CGLBackend::Enter()
{
    if (std::this_thread::get_id() != thread_) {
        ++stats.callsOffThread;
        assert(!"OpenGL called off the device's thread");
    }
    if (currentBackend != this) {
        context_.MakeCurrent();
        currentBackend = this;
        cache_.valid = false;
        cache_.framebuffer = ~0u;
        cache_.program = ~0u;
    }
}

// ---------------------------------------------------------------------------
// Resources

GLuint CGLBackend::BufferOf(CD3D9BufferBase& buffer)
{
    auto found = buffers_.find(&buffer);
    if (found != buffers_.end()) {
        return found->second;
    }
    GLuint name = 0;
    glCreateBuffers(1, &name);
    glNamedBufferData(name, buffer.Size(), buffer.Bits(), GL_DYNAMIC_DRAW);
    buffers_.emplace(&buffer, name);
    return name;
}

CGLBackend::Texture& CGLBackend::TextureOf(CD3D9TextureBase& texture)
{
    auto found = textures_.find(&texture);
    if (found != textures_.end()) {
        return found->second;
    }
    Texture gl;
    const GLFormat* format = FindGLFormat(texture.Format());
    gl.target = texture.TextureType() == D3DRTYPE_CUBETEXTURE     ? GL_TEXTURE_CUBE_MAP
                : texture.TextureType() == D3DRTYPE_VOLUMETEXTURE ? GL_TEXTURE_3D
                                                                  : GL_TEXTURE_2D;
    glCreateTextures(gl.target, 1, &gl.name);
    const GLsizei levels = GLsizei(std::max(1u, texture.StoredLevels()));
    if (format) {
        if (gl.target == GL_TEXTURE_3D) {
            const VolumeLevel& top = texture.Volumes().front();
            glTextureStorage3D(gl.name, levels, format->internal, GLsizei(top.width), GLsizei(top.height),
                               GLsizei(top.depth));
        } else {
            const CD3D9Surface& top = *texture.Surfaces().front();
            glTextureStorage2D(gl.name, levels, format->internal, GLsizei(top.Width()), GLsizei(top.Height()));
        }
        glTextureParameteriv(gl.name, GL_TEXTURE_SWIZZLE_RGBA, format->swizzle);
        if (format->depth) {
            glTextureParameteri(gl.name, GL_TEXTURE_COMPARE_MODE, GL_NONE);
            if (format->stencil) {
                glTextureParameteri(gl.name, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
            }
        }
    }
    // Without the highest level a texture of fewer levels than its full chain
    // is incomplete under mip filters and samples black.
    glTextureParameteri(gl.name, GL_TEXTURE_BASE_LEVEL, 0);
    glTextureParameteri(gl.name, GL_TEXTURE_MAX_LEVEL, levels - 1);
    auto& stored = textures_.emplace(&texture, gl).first->second;
    if (!(texture.Usage() & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))) {
        UploadTexture(texture, stored);
    }
    return stored;
}

void CGLBackend::UploadTexture(CD3D9TextureBase& texture, Texture& gl)
{
    const GLFormat* format = FindGLFormat(texture.Format());
    if (!format) {
        return;
    }
    const UINT levels = texture.AutoGenerates() ? 1 : texture.StoredLevels();
    if (gl.target == GL_TEXTURE_3D) {
        auto& volumes = texture.Volumes();
        for (UINT level = 0; level < levels && level < volumes.size(); ++level) {
            const VolumeLevel& v = volumes[level];
            // Slice by slice, each made tight.
            const size_t rowBytes = FormatRowPitch(texture.Format(), v.width);
            const size_t rows = FormatRowCount(texture.Format(), v.height);
            std::vector<uint8_t> tight(rowBytes * rows * v.depth);
            for (UINT z = 0; z < v.depth; ++z) {
                for (size_t r = 0; r < rows; ++r) {
                    std::memcpy(tight.data() + (z * rows + r) * rowBytes,
                                v.bits.data() + size_t(z) * v.slicePitch + r * v.rowPitch, rowBytes);
                }
            }
            if (format->compressed) {
                glCompressedTextureSubImage3D(gl.name, GLint(level), 0, 0, 0, GLsizei(v.width), GLsizei(v.height),
                                              GLsizei(v.depth), format->internal, GLsizei(tight.size()),
                                              tight.data());
            } else {
                glTextureSubImage3D(gl.name, GLint(level), 0, 0, 0, GLsizei(v.width), GLsizei(v.height),
                                    GLsizei(v.depth), format->format, format->type, tight.data());
            }
        }
    } else {
        const auto& surfaces = texture.Surfaces();
        const UINT faces = gl.target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
        for (UINT face = 0; face < faces; ++face) {
            for (UINT level = 0; level < levels; ++level) {
                const CD3D9Surface& s = *surfaces[size_t(face) * texture.StoredLevels() + level];
                const GLint z = GLint(face);
                const size_t rowBytes = FormatRowPitch(s.Format(), s.Width());
                const size_t rows = FormatRowCount(s.Format(), s.Height());
                std::vector<uint8_t> scratch;
                const uint8_t* tight = TightRows(s.Bits(), s.Pitch(), rowBytes, rows, scratch);
                const GLsizei bytes = GLsizei(rowBytes * rows);
                if (format->compressed && faces == 6) {
                    glCompressedTextureSubImage3D(gl.name, GLint(level), 0, 0, z, GLsizei(s.Width()),
                                                  GLsizei(s.Height()), 1, format->internal, bytes, tight);
                } else if (format->compressed) {
                    glCompressedTextureSubImage2D(gl.name, GLint(level), 0, 0, GLsizei(s.Width()),
                                                  GLsizei(s.Height()), format->internal, bytes, tight);
                } else if (faces == 6) {
                    glTextureSubImage3D(gl.name, GLint(level), 0, 0, z, GLsizei(s.Width()), GLsizei(s.Height()), 1,
                                        format->format, format->type, tight);
                } else {
                    glTextureSubImage2D(gl.name, GLint(level), 0, 0, GLsizei(s.Width()), GLsizei(s.Height()),
                                        format->format, format->type, tight);
                }
            }
        }
    }
    if (texture.AutoGenerates()) {
        gl.mipsDirty = true;
    }
}

void CGLBackend::ResourceUpdated(CD3D9Object& resource)
{
    Enter();
    if (auto* buffer = dynamic_cast<CD3D9BufferBase*>(&resource)) {
        if (buffer->LockCount() > 0) {
            return;  // the outermost unlock uploads
        }
        auto found = buffers_.find(buffer);
        if (found == buffers_.end()) {
            BufferOf(*buffer);
        } else {
            // A new store lets the driver keep the old one for draws in flight.
            glNamedBufferData(found->second, buffer->Size(), buffer->Bits(), GL_DYNAMIC_DRAW);
        }
        return;
    }
    if (auto* texture = dynamic_cast<CD3D9TextureBase*>(&resource)) {
        auto found = textures_.find(texture);
        if (found == textures_.end()) {
            TextureOf(*texture);
        } else {
            UploadTexture(*texture, found->second);
        }
        return;
    }
    if (auto* surface = dynamic_cast<CD3D9Surface*>(&resource)) {
        // An off-screen plain surface of the default pool: its texture follows the memory.
        if (surface->Pool() == D3DPOOL_DEFAULT && !surface->IsRenderTarget() && !surface->IsDepthStencil()) {
            const Attachment a = AttachmentOf(*surface);
            const GLFormat* format = FindGLFormat(surface->Format());
            if (format && !format->compressed && !a.renderbuffer) {
                std::vector<uint8_t> scratch;
                const uint8_t* tight =
                    TightRows(surface->Bits(), surface->Pitch(), FormatRowPitch(surface->Format(), surface->Width()),
                              surface->Height(), scratch);
                glTextureSubImage2D(a.name, 0, 0, 0, GLsizei(surface->Width()), GLsizei(surface->Height()),
                                    format->format, format->type, tight);
            }
        }
    }
}

void CGLBackend::ResourceDestroyed(CD3D9Object& resource)
{
    Enter();
    const CD3D9Object* key = &resource;
    for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
        if (it->first.first == key || it->first.second == key) {
            if (cache_.framebuffer == it->second) {
                cache_.framebuffer = ~0u;
            }
            glDeleteFramebuffers(1, &it->second);
            it = framebuffers_.erase(it);
        } else {
            ++it;
        }
    }
    if (auto t = textures_.find(key); t != textures_.end()) {
        glDeleteTextures(1, &t->second.name);
        textures_.erase(t);
    }
    if (auto b = buffers_.find(key); b != buffers_.end()) {
        // A new buffer may get the same name: the bindings are made again.
        for (StreamBinding& bound : boundStreams_) {
            if (bound.buffer == b->second) {
                bound = {};
            }
        }
        if (boundIndices_ == b->second) {
            boundIndices_ = 0;
        }
        glDeleteBuffers(1, &b->second);
        buffers_.erase(b);
    }
    if (auto s = surfaces_.find(key); s != surfaces_.end()) {
        if (s->second.renderbuffer) {
            glDeleteRenderbuffers(1, &s->second.name);
        } else {
            glDeleteTextures(1, &s->second.name);
        }
        surfaces_.erase(s);
    }
    if (auto f = fences_.find(key); f != fences_.end()) {
        glDeleteSync(f->second);
        fences_.erase(f);
    }
    // Programs name shaders by id; a destroyed shader's programs go too.
    const uint32_t id = resource.Id();
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (uint32_t(it->first >> 32) == id || uint32_t(it->first) == id) {
            if (it->second.name) {
                if (cache_.program == it->second.name) {
                    cache_.program = ~0u;
                }
                if (vaoProgram_ == it->second.name) {
                    vaoProgram_ = 0;
                }
                glDeleteProgram(it->second.name);
            }
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
    if (vaoDeclaration_ == id) {
        vaoDeclaration_ = 0;
    }
}

void CGLBackend::GenerateMipLevels(CD3D9TextureBase& texture, UINT)
{
    Enter();
    if (auto found = textures_.find(&texture); found != textures_.end()) {
        found->second.mipsDirty = true;
    }
}

CGLBackend::Attachment CGLBackend::AttachmentOf(CD3D9Surface& surface)
{
    if (auto* texture = dynamic_cast<CD3D9TextureBase*>(surface.Container())) {
        Texture& gl = TextureOf(*texture);
        const auto& all = texture->Surfaces();
        const auto it = std::find_if(all.begin(), all.end(), [&](const auto& s) { return s.get() == &surface; });
        const size_t index = size_t(it - all.begin());
        const UINT levels = std::max(1u, texture->StoredLevels());
        Attachment a;
        a.name = gl.name;
        a.level = GLint(index % levels);
        a.layer = gl.target == GL_TEXTURE_CUBE_MAP ? GLint(index / levels) : -1;
        return a;
    }
    auto found = surfaces_.find(&surface);
    if (found == surfaces_.end()) {
        Storage storage;
        const GLFormat* format = FindGLFormat(surface.Format());
        const GLenum internal = format ? format->internal : GL_RGBA8;
        const GLsizei samples = surface.MultiSample() >= D3DMULTISAMPLE_2_SAMPLES ? GLsizei(surface.MultiSample()) : 0;
        if (samples || (format && format->depth)) {
            storage.renderbuffer = true;
            glCreateRenderbuffers(1, &storage.name);
            glNamedRenderbufferStorageMultisample(storage.name, samples, internal, GLsizei(surface.Width()),
                                                  GLsizei(surface.Height()));
        } else {
            glCreateTextures(GL_TEXTURE_2D, 1, &storage.name);
            glTextureStorage2D(storage.name, 1, internal, GLsizei(surface.Width()), GLsizei(surface.Height()));
            glTextureParameteri(storage.name, GL_TEXTURE_MAX_LEVEL, 0);
        }
        found = surfaces_.emplace(&surface, storage).first;
    }
    Attachment a;
    a.name = found->second.name;
    a.renderbuffer = found->second.renderbuffer;
    return a;
}

GLuint CGLBackend::FramebufferOf(CD3D9Surface* color, CD3D9Surface* depth)
{
    const std::pair<const CD3D9Surface*, const CD3D9Surface*> key(color, depth);
    auto found = framebuffers_.find(key);
    if (found != framebuffers_.end()) {
        return found->second;
    }
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    auto attach = [&](GLenum point, CD3D9Surface& s) {
        const Attachment a = AttachmentOf(s);
        if (a.renderbuffer) {
            glNamedFramebufferRenderbuffer(fbo, point, GL_RENDERBUFFER, a.name);
        } else if (a.layer >= 0) {
            glNamedFramebufferTextureLayer(fbo, point, a.name, a.level, a.layer);
        } else {
            glNamedFramebufferTexture(fbo, point, a.name, a.level);
        }
    };
    if (color) {
        attach(GL_COLOR_ATTACHMENT0, *color);
    } else {
        glNamedFramebufferDrawBuffer(fbo, GL_NONE);
        glNamedFramebufferReadBuffer(fbo, GL_NONE);
    }
    if (depth) {
        const GLFormat* format = FindGLFormat(depth->Format());
        attach(format && format->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, *depth);
    }
    const GLenum status = glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Win32Log("Direct3D 9: OpenGL framebuffer incomplete (" + std::to_string(status) + ")");
    }
    framebuffers_.emplace(key, fbo);
    return fbo;
}

void CGLBackend::BindFramebuffer(GLuint framebuffer)
{
    if (cache_.framebuffer != framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        cache_.framebuffer = framebuffer;
    }
}

GLuint CGLBackend::SamplerOf(const std::array<DWORD, 14>& s)
{
    const DWORD anisotropy = std::clamp<DWORD>(s[D3DSAMP_MAXANISOTROPY], 1, DWORD(maxAnisotropy_));
    const bool anisotropic = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC;
    uint64_t key = 0;
    key = key * 8 + (s[D3DSAMP_ADDRESSU] & 7);
    key = key * 8 + (s[D3DSAMP_ADDRESSV] & 7);
    key = key * 8 + (s[D3DSAMP_ADDRESSW] & 7);
    key = key * 4 + (s[D3DSAMP_MAGFILTER] & 3);
    key = key * 4 + (s[D3DSAMP_MINFILTER] & 3);
    key = key * 4 + (s[D3DSAMP_MIPFILTER] & 3);
    key = key * 32 + (anisotropic ? anisotropy : 1);
    key = key * 16 + std::min<DWORD>(s[D3DSAMP_MAXMIPLEVEL], 15);
    key = (key << 32) ^ s[D3DSAMP_BORDERCOLOR];
    auto found = samplers_.find(key);
    if (found != samplers_.end()) {
        return found->second;
    }
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(GLAddress(s[D3DSAMP_ADDRESSU])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(GLAddress(s[D3DSAMP_ADDRESSV])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(GLAddress(s[D3DSAMP_ADDRESSW])));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(GLMagFilter(s[D3DSAMP_MAGFILTER])));
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        GLint(GLMinFilter(s[D3DSAMP_MINFILTER], s[D3DSAMP_MIPFILTER])));
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, float(anisotropic ? anisotropy : 1));
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(s[D3DSAMP_MAXMIPLEVEL]));
    float border[4];
    Unpack(s[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    samplers_.emplace(key, sampler);
    return sampler;
}

// ---------------------------------------------------------------------------
// Clear and copies

void CGLBackend::Clear(const ClearRequest& request)
{
    Enter();
    CD3D9Surface* depth = request.depthStencil;
    const GLuint fbo = FramebufferOf(request.target, depth);
    BindFramebuffer(fbo);
    GLbitfield bits = 0;
    if ((request.flags & D3DCLEAR_TARGET) && request.target) {
        float c[4];
        Unpack(request.color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        // Clear writes every channel whatever COLORWRITEENABLE says.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        cache_.colorMask = 0xF;
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((request.flags & D3DCLEAR_ZBUFFER) && depth) {
        glClearDepth(request.z);
        glDepthMask(GL_TRUE);
        cache_.depthWrite = true;
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((request.flags & D3DCLEAR_STENCIL) && depth) {
        glClearStencil(GLint(request.stencil & 0xFF));
        glStencilMask(0xFF);
        cache_.stencilWriteMask = 0xFF;
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (!bits) {
        return;
    }
    // glClear ignores the viewport: each rectangle becomes the scissor box.
    glEnable(GL_SCISSOR_TEST);
    cache_.scissor = true;
    for (const RECT& r : request.rects) {
        glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        glClear(bits);
    }
    cache_.scissorBox[0] = -1;
}

GLuint CGLBackend::ReadableFramebuffer(CD3D9Surface& surface, GLuint& temporaryTexture, GLuint& temporaryFramebuffer)
{
    const GLuint fbo = FramebufferOf(&surface, nullptr);
    const Attachment a = AttachmentOf(surface);
    if (!(a.renderbuffer && surface.MultiSample() >= D3DMULTISAMPLE_2_SAMPLES)) {
        return fbo;
    }
    const GLFormat* format = FindGLFormat(surface.Format());
    glCreateTextures(GL_TEXTURE_2D, 1, &temporaryTexture);
    glTextureStorage2D(temporaryTexture, 1, format ? format->internal : GL_RGBA8, GLsizei(surface.Width()),
                       GLsizei(surface.Height()));
    glCreateFramebuffers(1, &temporaryFramebuffer);
    glNamedFramebufferTexture(temporaryFramebuffer, GL_COLOR_ATTACHMENT0, temporaryTexture, 0);
    const GLint w = GLint(surface.Width()), h = GLint(surface.Height());
    glBlitNamedFramebuffer(fbo, temporaryFramebuffer, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return temporaryFramebuffer;
}

HRESULT CGLBackend::StretchRect(CD3D9Surface& source, const RECT& sr, CD3D9Surface& dest, const RECT& dr,
                                D3DTEXTUREFILTERTYPE filter)
{
    Enter();
    const GLFormat* format = FindGLFormat(source.Format());
    const bool depth = format && format->depth;
    GLuint from = depth ? FramebufferOf(nullptr, &source) : FramebufferOf(&source, nullptr);
    GLuint to = depth ? FramebufferOf(nullptr, &dest) : FramebufferOf(&dest, nullptr);
    GLbitfield mask = depth ? GL_DEPTH_BUFFER_BIT | (format->stencil ? GL_STENCIL_BUFFER_BIT : 0) : GL_COLOR_BUFFER_BIT;
    const bool scaled = (sr.right - sr.left) != (dr.right - dr.left) || (sr.bottom - sr.top) != (dr.bottom - dr.top);
    GLuint tempTexture = 0, tempFbo = 0;
    // A multisampled source is resolved first when the copy also scales.
    if (!depth && scaled && source.MultiSample() >= D3DMULTISAMPLE_2_SAMPLES) {
        from = ReadableFramebuffer(source, tempTexture, tempFbo);
    }
    if (cache_.scissor) {
        glDisable(GL_SCISSOR_TEST);
        cache_.scissor = false;
    }
    if (cache_.colorMask != 0xF) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        cache_.colorMask = 0xF;
    }
    glBlitNamedFramebuffer(from, to, sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, mask,
                           !depth && filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    if (tempFbo) {
        glDeleteFramebuffers(1, &tempFbo);
        glDeleteTextures(1, &tempTexture);
    }
    if (auto* texture = dynamic_cast<CD3D9TextureBase*>(dest.Container()); texture && texture->AutoGenerates()) {
        TextureOf(*texture).mipsDirty = true;
    }
    return D3D_OK;
}

void CGLBackend::UpdateSurface(CD3D9Surface& source, const RECT& sr, CD3D9Surface& dest, const POINT& at)
{
    Enter();
    const GLFormat* format = FindGLFormat(source.Format());
    const FormatInfo* info = FindFormat(source.Format());
    if (!format || !info) {
        return;
    }
    const Attachment a = AttachmentOf(dest);
    if (a.renderbuffer) {
        return;
    }
    const GLsizei w = sr.right - sr.left, h = sr.bottom - sr.top;
    if (format->compressed) {
        const UINT rowBytes = FormatRowPitch(source.Format(), UINT(w));
        const UINT rows = FormatRowCount(source.Format(), UINT(h));
        std::vector<uint8_t> tight(size_t(rowBytes) * rows);
        const uint8_t* first = source.Bits() + size_t(sr.top / 4) * source.Pitch() + size_t(sr.left / 4) * info->bytes;
        for (UINT r = 0; r < rows; ++r) {
            std::memcpy(tight.data() + size_t(r) * rowBytes, first + size_t(r) * source.Pitch(), rowBytes);
        }
        if (a.layer >= 0) {
            glCompressedTextureSubImage3D(a.name, a.level, at.x, at.y, a.layer, w, h, 1, format->internal,
                                          GLsizei(tight.size()), tight.data());
        } else {
            glCompressedTextureSubImage2D(a.name, a.level, at.x, at.y, w, h, format->internal, GLsizei(tight.size()),
                                          tight.data());
        }
    } else {
        const uint8_t* first = source.Bits() + size_t(sr.top) * source.Pitch() + size_t(sr.left) * info->bytes;
        std::vector<uint8_t> scratch(size_t(w) * info->bytes * size_t(h));
        for (GLsizei r = 0; r < h; ++r) {
            std::memcpy(scratch.data() + size_t(r) * size_t(w) * info->bytes, first + size_t(r) * source.Pitch(),
                        size_t(w) * info->bytes);
        }
        if (a.layer >= 0) {
            glTextureSubImage3D(a.name, a.level, at.x, at.y, a.layer, w, h, 1, format->format, format->type,
                                scratch.data());
        } else {
            glTextureSubImage2D(a.name, a.level, at.x, at.y, w, h, format->format, format->type, scratch.data());
        }
    }
    if (auto* texture = dynamic_cast<CD3D9TextureBase*>(dest.Container()); texture && texture->AutoGenerates()) {
        TextureOf(*texture).mipsDirty = true;
    }
}

void CGLBackend::GetRenderTargetData(CD3D9Surface& source, CD3D9Surface& dest)
{
    Enter();
    const GLFormat* format = FindGLFormat(source.Format());
    const FormatInfo* info = FindFormat(source.Format());
    if (!format || !info || format->compressed) {
        return;
    }
    GLuint tempTexture = 0, tempFbo = 0;
    const GLuint fbo =
        format->depth ? FramebufferOf(nullptr, &source) : ReadableFramebuffer(source, tempTexture, tempFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    if (!format->depth) {
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    // Rows come back top first in Direct3D's byte order, then go to the
    // destination's pitch.
    const size_t rowBytes = size_t(source.Width()) * info->bytes;
    std::vector<uint8_t> tight(rowBytes * source.Height());
    glReadPixels(0, 0, GLsizei(source.Width()), GLsizei(source.Height()), format->format, format->type, tight.data());
    for (UINT r = 0; r < source.Height(); ++r) {
        std::memcpy(dest.Bits() + size_t(r) * dest.Pitch(), tight.data() + r * rowBytes, rowBytes);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, cache_.framebuffer == ~0u ? 0 : cache_.framebuffer);
    if (tempFbo) {
        glDeleteFramebuffers(1, &tempFbo);
        glDeleteTextures(1, &tempTexture);
    }
}

// ---------------------------------------------------------------------------
// Draws

void CGLBackend::SetProgram(uint32_t vs, uint32_t ps, const GLProgramSource& source)
{
    Enter();
    const uint64_t key = (uint64_t(vs) << 32) | ps;
    Program& p = programs_[key];
    if (p.name) {
        glDeleteProgram(p.name);
        if (cache_.program == p.name) {
            cache_.program = ~0u;
        }
        if (vaoProgram_ == p.name) {
            vaoProgram_ = 0;
        }
    }
    p = Program{};
    p.source = source;
    LinkProgram(p, "VertexShader#" + std::to_string(vs) + " and PixelShader#" + std::to_string(ps));
}

bool CGLBackend::LinkProgram(Program& p, const std::string& pair)
{
    std::string log;
    p.name = Link(GLVertexText(p.source), GLPixelText(p.source), log);
    if (!p.name) {
        p.failed = true;
        ++stats.programsRefused;
        Win32Log("Direct3D 9: error: the OpenGL program of " + pair + " does not link; its draws fail: " + log);
        return false;
    }
    BindBlocks(p.name);
    glUseProgram(p.name);
    cache_.program = p.name;
    for (int unit = 0; unit < 16; ++unit) {
        if (p.source.samplerMask & (1u << unit)) {
            const std::string name = "s" + std::to_string(unit);
            const GLint location = glGetUniformLocation(p.name, name.c_str());
            if (location >= 0) {
                glUniform1i(location, unit);
            }
        }
    }
    return true;
}

CGLBackend::Program* CGLBackend::ProgramOf(const DrawSnapshot& draw, const DrawBindings& b)
{
    const uint64_t key = (uint64_t(draw.vertexShader) << 32) | draw.pixelShader;
    if (auto found = programs_.find(key); found != programs_.end()) {
        return found->second.failed || !found->second.name ? nullptr : &found->second;
    }
    Program& p = programs_[key];
    // The core draws only with both shaders, has paired the two and
    // recorded the pair's warning.
    const std::string pair = b.vertexShader->Name() + " and " + b.pixelShader->Name();
    std::string error;
    if (!TranslateGLProgram(b.vertexShader->Program(), b.pixelShader->Program(), p.source, nullptr, &error)) {
        // Marked once: the pair's draws fail without another attempt.
        p.failed = true;
        ++stats.programsRefused;
        Win32Log("Direct3D 9: error: the shader pair " + pair + " does not translate; its draws fail: " + error);
        return nullptr;
    }
    if (!LinkProgram(p, pair)) {
        return nullptr;
    }
    ++stats.programsLinked;
    return &p;
}

void CGLBackend::Widen(ConstantSlice& slice, UINT first, UINT end)
{
    if (end <= first) {
        return;
    }
    if (slice.dirtyEnd <= slice.dirtyFirst) {
        slice.dirtyFirst = first;
        slice.dirtyEnd = end;
    } else {
        slice.dirtyFirst = std::min(slice.dirtyFirst, first);
        slice.dirtyEnd = std::max(slice.dirtyEnd, end);
    }
}

void CGLBackend::UploadConstants(ConstantSlice& slice, GLuint binding, const float* registers, unsigned read,
                                 unsigned file)
{
    const UINT dirtyFirst = slice.dirtyFirst, dirtyEnd = slice.dirtyEnd;
    slice.dirtyFirst = slice.dirtyEnd = 0;
    const bool whole = constantUpload == GLConstantUpload::WholeFiles;
    // The program's block holds the registers it reads (one at least); its
    // binding covers them. A slice is only as large as its programs need,
    // so a frame of constant changes takes little of the ring: a ring part
    // left behind is fenced, and each fence ends the driver's batch early.
    read = whole ? file : std::clamp(read, 1u, file);
    if (whole || !constantsValid_ || Stale(slice) || read > slice.capacity ||
        (dirtyEnd > dirtyFirst && dirtyFirst < slice.valid)) {
        slice.at = RingSlice(GLsizeiptr(read) * 16);
        slice.part = size_t(slice.at / (kRingBytes / kRingParts));
        slice.entry = ringEntries_[slice.part];
        slice.capacity = read;
        slice.valid = 0;
        glBindBufferRange(GL_UNIFORM_BUFFER, binding, ring_, slice.at, GLsizeiptr(read) * 16);
    }
    if (read > slice.valid) {
        std::memcpy(ringMemory_ + slice.at + GLintptr(slice.valid) * 16, registers + size_t(slice.valid) * 4,
                    size_t(read - slice.valid) * 16);
        slice.valid = read;
    }
}

GLintptr CGLBackend::RingSlice(GLsizeiptr bytes)
{
    constexpr GLsizeiptr part = kRingBytes / kRingParts;
    GLintptr at = (ringOffset_ + ringAlignment_ - 1) / ringAlignment_ * ringAlignment_;
    const GLintptr partBefore = (ringOffset_ == 0 ? 0 : ringOffset_ - 1) / part;  // of the last byte written
    if (at + bytes > kRingBytes) {
        at = 0;
    }
    GLintptr partNow = at / part;
    if ((at + bytes - 1) / part != partNow) {
        at = ((at / part) + 1) * part;  // a slice never straddles two parts
        if (at + bytes > kRingBytes) {
            at = 0;
        }
        partNow = at / part;
    }
    if (partNow != partBefore || (at == 0 && ringOffset_ != 0)) {
        // Leaving a part: mark its end; entering one: wait until the GPU has
        // read what was last written there. A frame rarely fills a part.
        GLsync& leaving = ringFences_[size_t(partBefore)];
        if (leaving) {
            glDeleteSync(leaving);
        }
        leaving = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        ++stats.constantRingFences;
        // Slices still bound in the part entered are written anew before use.
        ++ringEntries_[size_t(partNow)];
        GLsync& entering = ringFences_[size_t(partNow)];
        if (entering) {
            glClientWaitSync(entering, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1) << 34);
            glDeleteSync(entering);
            entering = nullptr;
        }
    }
    ringOffset_ = at + bytes;
    return at;
}

void CGLBackend::SetCap(GLenum cap, bool on, bool& cached)
{
    if (!cache_.valid || cached != on) {
        if (on) {
            glEnable(cap);
        } else {
            glDisable(cap);
        }
        cached = on;
    }
}

void CGLBackend::ApplyStates(const DrawSnapshot& draw, const DrawBindings& b, bool hasDepth)
{
    const DWORD* rs = b.renderStates;
    const bool all = !cache_.valid;
    StateCache& c = cache_;

    SetCap(GL_DEPTH_TEST, hasDepth && rs[D3DRS_ZENABLE] != 0, c.depthTest);
    const GLenum depthFunc = GLCompare(rs[D3DRS_ZFUNC]);
    if (all || depthFunc != c.depthFunc) {
        glDepthFunc(depthFunc);
        c.depthFunc = depthFunc;
    }
    const bool depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
    if (all || depthWrite != c.depthWrite) {
        glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
        c.depthWrite = depthWrite;
    }

    const DWORD cull = rs[D3DRS_CULLMODE];
    SetCap(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW, c.cull);
    const GLenum face = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
    if (all || face != c.cullFace) {
        glCullFace(face);
        c.cullFace = face;
    }
    const GLenum mode = rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                        : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                : GL_FILL;
    if (all || mode != c.polygonMode) {
        glPolygonMode(GL_FRONT_AND_BACK, mode);
        c.polygonMode = mode;
    }

    SetCap(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0, c.blend);
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
        const GLenum src = GLBlendFactor(rs[D3DRS_SRCBLEND]), dst = GLBlendFactor(rs[D3DRS_DESTBLEND]);
        const GLenum srcA = separate ? GLBlendFactor(rs[D3DRS_SRCBLENDALPHA]) : src;
        const GLenum dstA = separate ? GLBlendFactor(rs[D3DRS_DESTBLENDALPHA]) : dst;
        if (all || src != c.blendSrc || dst != c.blendDst || srcA != c.blendSrcA || dstA != c.blendDstA) {
            glBlendFuncSeparate(src, dst, srcA, dstA);
            c.blendSrc = src, c.blendDst = dst, c.blendSrcA = srcA, c.blendDstA = dstA;
        }
        const GLenum op = GLBlendOp(rs[D3DRS_BLENDOP]);
        const GLenum opA = separate ? GLBlendOp(rs[D3DRS_BLENDOPALPHA]) : op;
        if (all || op != c.blendOp || opA != c.blendOpA) {
            glBlendEquationSeparate(op, opA);
            c.blendOp = op, c.blendOpA = opA;
        }
        if (all || rs[D3DRS_BLENDFACTOR] != c.blendFactor) {
            float f[4];
            Unpack(rs[D3DRS_BLENDFACTOR], f);
            glBlendColor(f[0], f[1], f[2], f[3]);
            c.blendFactor = rs[D3DRS_BLENDFACTOR];
        }
    }

    const DWORD mask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    if (all || mask != c.colorMask) {
        glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                    mask & 8 ? GL_TRUE : GL_FALSE);
        c.colorMask = mask;
    }

    SetCap(GL_STENCIL_TEST, hasDepth && rs[D3DRS_STENCILENABLE] != 0, c.stencil);
    if (rs[D3DRS_STENCILENABLE]) {
        const GLenum func = GLCompare(rs[D3DRS_STENCILFUNC]);
        const GLint ref = GLint(rs[D3DRS_STENCILREF] & 0xFF);
        const GLuint smask = rs[D3DRS_STENCILMASK];
        const bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
        const GLenum backFunc = twoSided ? GLCompare(rs[D3DRS_CCW_STENCILFUNC]) : func;
        if (all || func != c.stencilFunc || ref != c.stencilRef || smask != c.stencilMask ||
            backFunc != c.backFunc) {
            glStencilFuncSeparate(GL_FRONT, func, ref, smask);
            glStencilFuncSeparate(GL_BACK, backFunc, ref, smask);
            c.stencilFunc = func, c.stencilRef = ref, c.stencilMask = smask, c.backFunc = backFunc;
        }
        const GLenum fail = GLStencilOp(rs[D3DRS_STENCILFAIL]), zfail = GLStencilOp(rs[D3DRS_STENCILZFAIL]),
                     pass = GLStencilOp(rs[D3DRS_STENCILPASS]);
        if (all || fail != c.stencilFail || zfail != c.stencilZFail || pass != c.stencilPass) {
            glStencilOpSeparate(GL_FRONT, fail, zfail, pass);
            c.stencilFail = fail, c.stencilZFail = zfail, c.stencilPass = pass;
        }
        const GLenum backFail = twoSided ? GLStencilOp(rs[D3DRS_CCW_STENCILFAIL]) : fail,
                     backZFail = twoSided ? GLStencilOp(rs[D3DRS_CCW_STENCILZFAIL]) : zfail,
                     backPass = twoSided ? GLStencilOp(rs[D3DRS_CCW_STENCILPASS]) : pass;
        if (all || backFail != c.backFail || backZFail != c.backZFail || backPass != c.backPass) {
            glStencilOpSeparate(GL_BACK, backFail, backZFail, backPass);
            c.backFail = backFail, c.backZFail = backZFail, c.backPass = backPass;
        }
        if (all || rs[D3DRS_STENCILWRITEMASK] != c.stencilWriteMask) {
            glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
            c.stencilWriteMask = rs[D3DRS_STENCILWRITEMASK];
        }
    }

    const float bias = FloatOf(rs[D3DRS_DEPTHBIAS]), slope = FloatOf(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    SetCap(GL_POLYGON_OFFSET_FILL, bias != 0.0f || slope != 0.0f, c.polygonOffset);
    if (bias != 0.0f || slope != 0.0f) {
        // Direct3D's bias is in depth units; a 24-bit buffer has 2^24 of them.
        const float units = bias * 16777216.0f;
        if (all || units != c.offset[0] || slope != c.offset[1]) {
            glPolygonOffset(slope, units);
            c.offset[0] = units, c.offset[1] = slope;
        }
    }

    SetCap(GL_SCISSOR_TEST, rs[D3DRS_SCISSORTESTENABLE] != 0, c.scissor);
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        const RECT& r = draw.scissor;
        const GLint box[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
        if (all || std::memcmp(box, c.scissorBox, sizeof box) != 0) {
            glScissor(box[0], box[1], box[2], box[3]);
            std::memcpy(c.scissorBox, box, sizeof box);
        }
    }
    SetCap(GL_CLIP_DISTANCE0, (rs[D3DRS_CLIPPLANEENABLE] & 1) != 0, c.clip0);

    const D3DVIEWPORT9& v = draw.viewport;
    const GLint vp[4] = {GLint(v.X), GLint(v.Y), GLint(v.Width), GLint(v.Height)};
    if (all || std::memcmp(vp, c.viewport, sizeof vp) != 0) {
        glViewport(vp[0], vp[1], vp[2], vp[3]);
        std::memcpy(c.viewport, vp, sizeof vp);
    }
    if (all || v.MinZ != c.depthRange[0] || v.MaxZ != c.depthRange[1]) {
        glDepthRange(v.MinZ, v.MaxZ);
        c.depthRange[0] = v.MinZ, c.depthRange[1] = v.MaxZ;
    }
    c.valid = true;
}

HRESULT CGLBackend::Draw(const DrawSnapshot& draw, const DrawBindings& b)
{
    Enter();
    // The core reports each write once: a draw that fails here must not lose it.
    Widen(constants_[0], b.vertexDirtyFirst, b.vertexDirtyEnd);
    Widen(constants_[1], b.pixelDirtyFirst, b.pixelDirtyEnd);
    Program* found = ProgramOf(draw, b);
    if (!found) {
        ++stats.refusedDraws;
        return E_FAIL;
    }
    Program& program = *found;
    CD3D9Surface* depth = b.depthStencil;
    BindFramebuffer(FramebufferOf(b.renderTarget, depth));
    ApplyStates(draw, b, depth != nullptr);
    if (cache_.program != program.name) {
        glUseProgram(program.name);
        cache_.program = program.name;
    }

    // Constants are device state every program shares. A slice of the ring
    // holds the registers the programs since it was made read; a write among
    // them starts a fresh slice, so no draw still queued on the old one
    // makes the driver wait. A program reading further extends the slice in
    // place: no queued draw reads beyond what was there.
    UploadConstants(constants_[0], kVertexBlock, b.vertexConstants, program.source.vertexConstantsRead, 256);
    UploadConstants(constants_[1], kPixelBlock, b.pixelConstants, program.source.pixelConstantsRead, 224);
    if (Stale(constants_[0])) {
        // The pixel slice came round to the vertex slice's part.
        UploadConstants(constants_[0], kVertexBlock, b.vertexConstants, program.source.vertexConstantsRead, 256);
    }
    constantsValid_ = true;
    DrawBlock block{};
    block.viewport[0] = float(draw.viewport.Width);
    block.viewport[1] = float(draw.viewport.Height);
    block.viewport[2] = kGLHalfPixelShare;
    block.viewport[3] = (1.0f - kGLHalfPixelShare) / 2.0f;
    block.alpha[0] = b.renderStates[D3DRS_ALPHATESTENABLE] ? 1.0f : 0.0f;
    block.alpha[1] = float(b.renderStates[D3DRS_ALPHAFUNC]);
    block.alpha[2] = float(b.renderStates[D3DRS_ALPHAREF] & 0xFF);
    // llvmpipe clips by a written distance even while its plane is off: an
    // unused plane gives every vertex distance 0, which keeps it.
    if (b.renderStates[D3DRS_CLIPPLANEENABLE] & 1) {
        std::copy_n(b.clipPlane0, 4, block.clipPlane);
    }
    if (!drawBlockValid_ || !(block == drawBlock_)) {
        glNamedBufferSubData(drawBlockBuffer_, 0, sizeof block, &block);
        drawBlock_ = block;
        drawBlockValid_ = true;
    }

    for (int unit = 0; unit < 16; ++unit) {
        if (!(program.source.samplerMask & (1u << unit))) {
            continue;
        }
        CD3D9TextureBase* texture = b.textures[size_t(unit)];
        if (!texture) {
            glBindTextureUnit(GLuint(unit), 0);
            continue;
        }
        Texture& gl = TextureOf(*texture);
        if (gl.mipsDirty) {
            glGenerateTextureMipmap(gl.name);
            gl.mipsDirty = false;
        }
        glBindTextureUnit(GLuint(unit), gl.name);
        glBindSampler(GLuint(unit), SamplerOf(b.samplerStates[unit]));
    }

    // Vertex input: each program input reads the element of its semantic.
    if (vaoDeclaration_ != draw.declaration || vaoProgram_ != program.name) {
        ++stats.vertexInputSetups;
        uint32_t enabled = 0;
        for (const GLProgramSource::Input& input : program.source.inputs) {
            const GLuint location = GLuint(input.location);
            const D3DVERTEXELEMENT9* element = nullptr;
            for (const D3DVERTEXELEMENT9& e : b.declaration->Elements()) {
                if (e.Usage == input.usage && e.UsageIndex == input.usageIndex) {
                    element = &e;
                }
            }
            GLVertexType type{};
            if (!element || !FindGLVertexType(element->Type, type)) {
                // Direct3D reads (0, 0, 0, 1) for an input without an element.
                glDisableVertexArrayAttrib(vao_, location);
                glVertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
                continue;
            }
            glEnableVertexArrayAttrib(vao_, location);
            glVertexArrayAttribFormat(vao_, location, type.size, type.type, type.normalized, element->Offset);
            glVertexArrayAttribBinding(vao_, location, element->Stream);
            enabled |= 1u << location;
        }
        // An input of this program without an element was disabled above.
        for (GLuint location = 0; location < 16; ++location) {
            if ((enabledAttributes_ & ~enabled) & (1u << location)) {
                glDisableVertexArrayAttrib(vao_, location);
            }
        }
        enabledAttributes_ = enabled;
        vaoDeclaration_ = draw.declaration;
        vaoProgram_ = program.name;
    }
    const uint32_t streamsUsed = b.declaration->StreamMask();
    for (UINT s = 0; s < UINT(DrawSnapshot::kStreams); ++s) {
        if ((streamsUsed & (1u << s)) && b.streams[s]) {
            // Rebinding an unchanged stream still costs the driver a revalidation.
            const StreamBinding binding{BufferOf(*b.streams[s]), draw.streams[s].offset, draw.streams[s].stride};
            if (!(binding == boundStreams_[s])) {
                glVertexArrayVertexBuffer(vao_, s, binding.buffer, GLintptr(binding.offset), GLsizei(binding.stride));
                boundStreams_[s] = binding;
            }
        }
    }

    const GLenum mode = PrimitiveMode(draw.type);
    const GLsizei count = VertexCountOf(draw.type, draw.primitiveCount);
    if (draw.indexed && b.indices) {
        const GLuint indexBuffer = BufferOf(*b.indices);
        if (indexBuffer != boundIndices_) {
            glVertexArrayElementBuffer(vao_, indexBuffer);
            boundIndices_ = indexBuffer;
        }
        const bool wide = b.indices->Format() == D3DFMT_INDEX32;
        const GLintptr offset = GLintptr(draw.start) * (wide ? 4 : 2);
        glDrawElementsBaseVertex(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(offset), draw.baseVertex);
    } else {
        glDrawArrays(mode, GLint(draw.start), count);
    }
    ++stats.draws;
    if (++drawsSinceHandOver_ >= kDrawsPerBatch) {
        glFlush();
        drawsSinceHandOver_ = 0;
        ++stats.batchesHandedOver;
    }
    if (b.renderTarget) {
        if (auto* texture = dynamic_cast<CD3D9TextureBase*>(b.renderTarget->Container());
            texture && texture->AutoGenerates()) {
            TextureOf(*texture).mipsDirty = true;
        }
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Present, reset, cursor, gamma, queries

void CGLBackend::DrawGammaBlit(GLuint sourceTexture, int windowWidth, int windowHeight)
{
    if (!gammaProgram_) {
        static const char* vertex = R"(#version 330 core
out vec2 uv;
void main()
{
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
        static const char* pixel = R"(#version 330 core
in vec2 uv;
uniform sampler2D scene;
uniform sampler2D ramp;
layout(location = 0) out vec4 colour;
void main()
{
    vec4 c = texture(scene, uv);
    ivec3 i = ivec3(floor(clamp(c.rgb, 0.0, 1.0) * 255.0 + 0.5));
    colour = vec4(texelFetch(ramp, ivec2(i.r, 0), 0).r, texelFetch(ramp, ivec2(i.g, 0), 0).g,
                  texelFetch(ramp, ivec2(i.b, 0), 0).b, c.a);
}
)";
        std::string log;
        gammaProgram_ = Link(vertex, pixel, log);
        if (!gammaProgram_) {
            Win32Log("Direct3D 9: the gamma program does not link: " + log);
            return;
        }
        glProgramUniform1i(gammaProgram_, glGetUniformLocation(gammaProgram_, "scene"), 14);
        glProgramUniform1i(gammaProgram_, glGetUniformLocation(gammaProgram_, "ramp"), 15);
    }
    BindFramebuffer(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CLIP_DISTANCE0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, windowWidth, windowHeight);
    glDepthRange(0.0, 1.0);
    cache_.valid = false;
    // The window's rows run bottom up: the program flips while it samples,
    // with the clip control's row order undone for the default framebuffer.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glUseProgram(gammaProgram_);
    cache_.program = gammaProgram_;
    glBindTextureUnit(14, sourceTexture);
    glBindSampler(14, 0);
    glBindTextureUnit(15, gammaTexture_);
    glBindSampler(15, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
}

void CGLBackend::Present(CD3D9Surface& backBuffer)
{
    Enter();
    drawsSinceHandOver_ = 0;  // what is left of the frame goes to the driver here
    SDL_Window* window = context_.Window();
    if (!window) {
        glFlush();  // surfaceless: the frame stays in its framebuffer for captures
        return;
    }
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(window, &ww, &wh);
    const GLint bw = GLint(backBuffer.Width()), bh = GLint(backBuffer.Height());
    const GLuint from = FramebufferOf(&backBuffer, nullptr);
    if (cache_.scissor) {
        glDisable(GL_SCISSOR_TEST);
        cache_.scissor = false;
    }
    if (cache_.colorMask != 0xF) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        cache_.colorMask = 0xF;
    }
    // A multisampled back buffer is resolved at its own size first: a
    // resolve may not flip or scale. The ramp needs a texture to sample too.
    const bool multisampled = backBuffer.MultiSample() >= D3DMULTISAMPLE_2_SAMPLES;
    GLuint source = from;
    if (multisampled || !gammaIdentity_) {
        if (!presentTexture_ || presentWidth_ != bw || presentHeight_ != bh) {
            if (presentTexture_) {
                glDeleteFramebuffers(1, &presentFramebuffer_);
                glDeleteTextures(1, &presentTexture_);
            }
            glCreateTextures(GL_TEXTURE_2D, 1, &presentTexture_);
            glTextureStorage2D(presentTexture_, 1, GL_RGBA8, bw, bh);
            glTextureParameteri(presentTexture_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTextureParameteri(presentTexture_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTextureParameteri(presentTexture_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTextureParameteri(presentTexture_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glCreateFramebuffers(1, &presentFramebuffer_);
            glNamedFramebufferTexture(presentFramebuffer_, GL_COLOR_ATTACHMENT0, presentTexture_, 0);
            presentWidth_ = bw, presentHeight_ = bh;
        }
        glBlitNamedFramebuffer(from, presentFramebuffer_, 0, 0, bw, bh, 0, 0, bw, bh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = presentFramebuffer_;
    }
    if (gammaIdentity_) {
        // The window's row 0 is its bottom row: the copy flips.
        glBlitNamedFramebuffer(source, 0, 0, 0, bw, bh, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT,
                               ww == bw && wh == bh ? GL_NEAREST : GL_LINEAR);
    } else {
        // The ramp applies on the way to the window only, like a scan-out ramp.
        DrawGammaBlit(presentTexture_, ww, wh);
    }
    if (keepPresented) {
        presented.assign(size_t(ww) * size_t(wh) * 4, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(0, 0, ww, wh, GL_BGRA, GL_UNSIGNED_BYTE, presented.data());
        // The window's row 0 is its bottom row; tests read rows top down.
        const size_t row = size_t(ww) * 4;
        for (int y = 0; y < wh / 2; ++y) {
            std::swap_ranges(presented.begin() + ptrdiff_t(size_t(y) * row),
                             presented.begin() + ptrdiff_t(size_t(y + 1) * row),
                             presented.begin() + ptrdiff_t(size_t(wh - 1 - y) * row));
        }
        presentedWidth = ww, presentedHeight = wh;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, cache_.framebuffer == ~0u ? 0 : cache_.framebuffer);
    }
    SDL_GL_SwapWindow(window);
}

void CGLBackend::Reset(const D3DPRESENT_PARAMETERS& params)
{
    Enter();
    // The core zeroes nothing it keeps, but its bindings and states start
    // again: everything is sent once more at the next draw.
    params_ = params;
    cache_.valid = false;
    constantsValid_ = false;
    drawBlockValid_ = false;
    vaoDeclaration_ = 0;
    EnsureBackBufferSettings(params);
}

void CGLBackend::SetCursor(UINT hotX, UINT hotY, CD3D9Surface& image)
{
    Enter();
    if (!context_.Window()) {
        return;
    }
    Win32::SetSdlDeviceCursor(image.Bits(), int(image.Width()), int(image.Height()), int(image.Pitch()), int(hotX),
                              int(hotY));
}

void CGLBackend::ShowCursor(bool show)
{
    Enter();
    if (context_.Window()) {
        Win32::ShowSdlDeviceCursor(show);
    }
}

void CGLBackend::SetGammaRamp(const D3DGAMMARAMP& ramp)
{
    Enter();
    gammaIdentity_ = true;
    for (int i = 0; i < 256; ++i) {
        const WORD v = WORD(i * 257);
        gammaIdentity_ = gammaIdentity_ && ramp.red[i] == v && ramp.green[i] == v && ramp.blue[i] == v;
    }
    if (gammaIdentity_) {
        return;
    }
    std::vector<uint16_t> texels(256 * 4);
    for (int i = 0; i < 256; ++i) {
        texels[size_t(i) * 4 + 0] = ramp.red[i];
        texels[size_t(i) * 4 + 1] = ramp.green[i];
        texels[size_t(i) * 4 + 2] = ramp.blue[i];
        texels[size_t(i) * 4 + 3] = 0xFFFF;
    }
    if (!gammaTexture_) {
        glCreateTextures(GL_TEXTURE_2D, 1, &gammaTexture_);
        glTextureStorage2D(gammaTexture_, 1, GL_RGBA16, 256, 1);
    }
    glTextureSubImage2D(gammaTexture_, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_SHORT, texels.data());
}

void CGLBackend::QueryIssued(const CD3D9Query& query)
{
    Enter();
    auto& fence = fences_[&query];
    if (fence) {
        glDeleteSync(fence);
    }
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

HRESULT CGLBackend::QueryDone(const CD3D9Query& query)
{
    Enter();
    auto found = fences_.find(&query);
    if (found == fences_.end()) {
        return S_OK;
    }
    // Asks without waiting; the flush bit makes sure the fence is on its way.
    const GLenum state = glClientWaitSync(found->second, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    return state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------

std::unique_ptr<CD3D9Backend> CreateGLBackend(HWND window, const D3DPRESENT_PARAMETERS& params)
{
    auto backend = std::make_unique<CGLBackend>();
    if (!backend->Start(window, params)) {
        return nullptr;
    }
    return backend;
}

bool OpenGLContextAvailable(std::string& why)
{
    CGLContext context;
    bool made = false;
    SDL_Window* window = nullptr;
    if (Win32::StartSdl() && Win32::HasDisplay()) {
        if (!Win32::SdlOffersOpenGL()) {
            why = std::string("SDL's video driver offers no OpenGL: ") + SDL_GetError();
            return false;
        }
        window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr) {
            why = std::string("SDL made no window for OpenGL: ") + SDL_GetError();
            return false;
        }
        made = context.CreateSdl(window, why);
    } else {
        made = context.CreateEgl(why);
    }
    made = made && CGLContext::Offers45(why);
    context.Destroy();
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    return made;
}

bool GLDisplayAdapters(std::vector<AdapterConfig>& adapters)
{
    if (!Win32::StartSdl() || !Win32::HasDisplay()) {
        return false;
    }
    const int displays = SDL_GetNumVideoDisplays();
    if (displays <= 0) {
        return false;
    }
    adapters.clear();
    for (int d = 0; d < displays; ++d) {
        AdapterConfig a;
        const char* name = SDL_GetDisplayName(d);
        a.description = std::string("Dunmarch OpenGL 4.5 on ") + (name ? name : "display");
        const int modes = SDL_GetNumDisplayModes(d);
        for (int m = 0; m < modes; ++m) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(d, m, &mode) != 0) {
                continue;
            }
            const ModeConfig config{UINT(mode.w), UINT(mode.h), UINT(mode.refresh_rate ? mode.refresh_rate : 60)};
            const bool known = std::any_of(a.modesX8R8G8B8.begin(), a.modesX8R8G8B8.end(), [&](const ModeConfig& c) {
                return c.width == config.width && c.height == config.height && c.refreshRate == config.refreshRate;
            });
            if (!known) {
                a.modesX8R8G8B8.push_back(config);
                a.modesR5G6B5.push_back(config);
            }
        }
        // SDL lists the largest first; Direct3D enumerates from the smallest.
        std::reverse(a.modesX8R8G8B8.begin(), a.modesX8R8G8B8.end());
        std::reverse(a.modesR5G6B5.begin(), a.modesR5G6B5.end());
        a.depthFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D32};
        a.multiSampleTypes = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
        a.vertexTextureRGBA32F = true;
        a.caps = CapsShaderModel3();
        adapters.push_back(std::move(a));
    }
    return true;
}

CGLBackend* AsGLBackend(CD3D9Backend& backend) { return dynamic_cast<CGLBackend*>(&backend); }

void GLSetProgram(CGLBackend& backend, uint32_t vertexShader, uint32_t pixelShader, const GLProgramSource& source)
{
    backend.SetProgram(vertexShader, pixelShader, source);
}

GLBackendStats GLStats(const CGLBackend& backend) { return backend.stats; }

void GLSetConstantUpload(CGLBackend& backend, GLConstantUpload mode) { backend.constantUpload = mode; }


void GLKeepPresented(CGLBackend& backend, bool keep) { backend.keepPresented = keep; }

std::vector<uint8_t> GLPresentedPixels(const CGLBackend& backend, int& width, int& height)
{
    width = backend.presentedWidth;
    height = backend.presentedHeight;
    return backend.presented;
}

}  // namespace platform::d3d9
