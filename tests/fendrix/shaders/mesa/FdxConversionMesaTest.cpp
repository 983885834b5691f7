// The converters' programs as a driver takes them: hand-written 1.1 texts to
// ARB programs loaded by Mesa, 2.0 texts to GLSL checked by glslangValidator
// and linked by Mesa, and converted vertex shaders drawn as one point whose
// result must equal the shader interpreter's on the original text. Runs on
// llvmpipe through an EGL surfaceless compatibility context.
#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fendrix/shaders/FdxAssemblerConversion.h"
#include "platform/d3d9/shader/ShaderAssembler.h"
#include "platform/d3d9/shader/ShaderInterpreter.h"

namespace {

namespace sh = platform::d3d9::shader;

// True only when CI is set to exactly "true"; an unset variable or a value such as "1" counts as a
// local run. The tests use it to choose between failing and skipping when a tool is absent.
bool InCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// One compatibility context for the whole program.
class CMesaContext {
public:
    // The static local is built on the first call, so nothing touches EGL until a test asks for
    // it. The outcome is kept: after a failed set-up later calls get the same object with the same
    // reason, not a second attempt.
    static CMesaContext& Get()
    {
        static CMesaContext context;
        return context;
    }
    bool IsReady() const { return ready; }
    const std::string& Why() const { return why; }

    // Fetched through eglGetProcAddress in the constructor. They are all non-null once IsReady()
    // is true and may be null before that, so call them only behind FDX_NEED_MESA.
    PFNGLGENPROGRAMSARBPROC genPrograms = nullptr;
    PFNGLBINDPROGRAMARBPROC bindProgram = nullptr;
    PFNGLPROGRAMSTRINGARBPROC programString = nullptr;
    PFNGLDELETEPROGRAMSARBPROC deletePrograms = nullptr;

private:
    // Works through the set-up in order and returns at the first failure, leaving the reason in
    // why and ready false. On success the context stays current on the calling thread, which is
    // what lets the plain gl calls in the helpers below work.
    CMesaContext()
    {
        // Must come before the first EGL call, because Mesa picks its driver from these variables
        // when the display is initialized. The last argument overwrites values already in the
        // environment, so a machine with a GPU still runs llvmpipe.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) {
            why = "no eglGetPlatformDisplayEXT";
            return;
        }
        display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
            why = "no surfaceless EGL display";
            return;
        }
        // EGL starts out bound to OpenGL ES. Without this switch eglCreateContext would make an ES
        // context, which has neither ARB programs nor glBegin.
        if (!eglBindAPI(EGL_OPENGL_API)) {
            why = "no desktop OpenGL through EGL";
            return;
        }
        // The surface type defaults to the window bit, which a surfaceless display need not offer.
        // A mask of 0 asks for no surface type at all.
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // Finding no config is not yet a failure: a null config asks for a context without one,
        // and a driver that cannot do that is caught at eglCreateContext.
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
            config = nullptr;
        // Asking for 2.1 keeps the old built-ins, such as glBegin and gl_TexCoord, that Draw
        // relies on and a core profile would lack.
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        // Made current without any surface, so there is no default framebuffer to draw to; Draw
        // has to bring its own target.
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            why = "no compatibility context";
            return;
        }
        genPrograms = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(eglGetProcAddress("glGenProgramsARB"));
        bindProgram = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(eglGetProcAddress("glBindProgramARB"));
        programString = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(eglGetProcAddress("glProgramStringARB"));
        deletePrograms = reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(eglGetProcAddress("glDeleteProgramsARB"));
        if (!genPrograms || !bindProgram || !programString || !deletePrograms) {
            why = "no ARB program entry points";
            return;
        }
        // Set last, so every early return above leaves it false.
        ready = true;
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    bool ready = false;
    std::string why;
};

// A macro rather than a function because FAIL and GTEST_SKIP return from the function they stand
// in, and it is the test body that must end. It therefore fits only functions returning void. In
// CI a missing context is a failure, so the tests cannot drop out unnoticed; elsewhere they are
// skipped.
#define FDX_NEED_MESA()                                                          \
    do {                                                                         \
        if (!CMesaContext::Get().IsReady()) {                                    \
            if (InCi())                                                          \
                FAIL() << "no Mesa context: " << CMesaContext::Get().Why();      \
            GTEST_SKIP() << "no Mesa context: " << CMesaContext::Get().Why();    \
        }                                                                        \
    } while (false)

// -1 when the driver took the program; else the error position and message.
std::string LoadArbProgram(GLenum target, const std::string& text)
{
    CMesaContext& gl = CMesaContext::Get();
    GLuint program = 0;
    gl.genPrograms(1, &program);
    gl.bindProgram(target, program);
    // glGetError hands back one recorded error per call, so it is repeated until none is left.
    while (glGetError() != GL_NO_ERROR) {
    }
    gl.programString(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.c_str());
    // The driver sets this position with each program string: -1 for an accepted text, otherwise
    // the offset in the text where it gave up. The tests compare the whole result with "-1", so a
    // failure prints the offset and message together.
    GLint position = 0;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    std::string result = std::to_string(position);
    if (position != -1) {
        const GLubyte* message = glGetString(GL_PROGRAM_ERROR_STRING_ARB);
        result += std::string(" ") + (message ? reinterpret_cast<const char*>(message) : "");
    }
    // Deleting the bound program also puts the target back to program 0, so nothing carries over
    // to the next text.
    gl.deletePrograms(1, &program);
    return result;
}

// Every named instruction of the ARB vertex program back end, relative
// constants, and every declaration it names but the blend weights.
const char* const kVertex11[] = {
    "vs_1_1\ndcl_position v0\nmov oPos, v0\n",
    "vs_1_1\ndcl_position v0\ndcl_normal v1\ndcl_color v2\ndcl_color1 v3\n"
    "mov oPos, v0\nmov oD0, v2\nmov oD1, v3\nmov oT0, v1\nmov oFog, v0.z\n",
    "vs_1_1\ndcl_position v0\ndcl_texcoord v4\ndcl_texcoord1 v5\ndcl_texcoord2 v6\ndcl_texcoord3 v7\n"
    "dcl_texcoord4 v8\ndcl_texcoord5 v9\ndcl_texcoord6 v10\ndcl_texcoord7 v11\n"
    "mov oPos, v0\nadd r0, v4, v5\nadd r0, r0, v6\nadd r0, r0, v7\nadd r0, r0, v8\n"
    "add r0, r0, v9\nadd r0, r0, v10\nadd oT7, r0, v11\n",
    "vs_1_1\ndcl_position v0\nmul r0, v0, c4\nadd r1, r0, c5\nmad r2, r1, c6.x, -r0\n"
    "dp3 r3.x, r2, c7\ndp4 r3.y, r2, c8\nmin r4, r2, r3.x\nmax r5, r4, -c9\nmov oPos, r5\n",
    "vs_1_1\ndcl_position v0\nexp r0, v0.x\nexpp r1, v0.y\nlog r2, v0.z\nrcp r3.x, v0.w\nrsq r3.y, v0.x\n"
    "frc r4, v0\nabs r5, -v0\nslt r6, v0, c1\nsge r7, v0, c2\ndst r8, r6, r7\n"
    "add r0, r0, r1\nadd r0, r0, r2\nadd r0, r0, r3\nadd r0, r0, r4\nadd r0, r0, r5\nadd oPos, r0, r8\n",
    "vs_1_1\ndcl_position v0\nmov a0.x, v0.x\nmov r0, c10[a0.x]\nadd r1, r0, c[a0.x]\nmov oPos, r1\n",
    "vs_1_1\ndcl_position v0\nmov a0.x, v0.x\nmov r0, c165[a0.x]\nadd r0, r0, c220\nadd r0, r0, c255\nmov oPos, r0\n",
    "vs_1_1\ndcl_position v0\ndef c20, 1.5, -1, 0.25, 1e-3\nmul r0, v0, c20\nmov oPos, r0\n",
    "vs_1_1\n// comment\ndcl_position v0.xyz\n+mov oPos, v0 ; tail\n",
};

// Every named instruction of the ARB fragment program back end.
const char* const kPixel11[] = {
    "ps_1_1\ntex t0\nmul r0, t0, v0\n",
    "ps_1_1\ntex t0\ntex t1\ntex t2\ntex t3\nadd r0, t0, t1\nmad r0, t2, t3, r0\nmul r0, r0, v1\n",
    "ps_1_1\nmov r0, v0\nadd r1, r0, c1\nmul r2, r1, c2\nmad r3, r2, c3, -r1\ndp3 r4.x, r3, c4\n"
    "dp4 r4.y, r3, c5\nmin r0, r3, r4.x\nmax r0, r0, -c6\n",
    "ps_1_1\nmov r1, v0\nexp r0.x, r1.x\nlog r0.y, r1.y\nrcp r0.z, r1.z\nrsq r0.w, r1.w\nfrc r2, r1\nabs r3, -r1\n"
    "slt r4, r1, c1\nsge r2, r1, c2\ndst r3, r4, r2\nadd r0, r0, r3\n",
    "ps_1_1\ndef c7, 0.5, 0.25, 0, 1\ntex t1\nmul r0, t1, c7\n",
};

// A text that does not convert ends the test, since there is no output worth loading. A program
// the driver rejects is only recorded, so the remaining texts are still tried.
TEST(FdxConversionMesa, ArbProgramsOfHandWrittenTextsLoad)
{
    FDX_NEED_MESA();
    for (const char* text : kVertex11) {
        CFdxAssemblerConversionOGL_ARB_VP10 conversion(text);
        ASSERT_TRUE(conversion.Succeeded()) << text;
        EXPECT_EQ("-1", LoadArbProgram(GL_VERTEX_PROGRAM_ARB, conversion.GetOutput())) << conversion.GetOutput();
    }
    for (const char* text : kPixel11) {
        CFdxAssemblerConversionOGL_ARB_FP10 conversion(text);
        ASSERT_TRUE(conversion.Succeeded()) << text;
        EXPECT_EQ("-1", LoadArbProgram(GL_FRAGMENT_PROGRAM_ARB, conversion.GetOutput())) << conversion.GetOutput();
    }
}

// Beyond plain moves, these texts cover partial write masks, replicated and reordered sources,
// relative constants through a0.x and a0.y, and constants up to c255. Each writes oPos and, like
// the pixel texts, must convert, validate and compile alone before it is linked in a pair.
const char* const kVertex20[] = {
    "vs_2_0\ndcl_position v0\nmov oPos, v0\n",
    "vs_2_0\ndcl_position v0\ndcl_normal v1\ndcl_color v2\ndcl_color1 v3\ndcl_texcoord v4\ndcl_texcoord7 v5\n"
    "mov oPos, v0\nmov oD0, v2\nmov oD1, v3\nmov oT0, v4\nmov oT1.xy, v1\nmov oT7, v5\nmov oFog, v0.z\n",
    "vs_2_0\ndcl_position v0\nmul r0, v0, c4\nadd r1.xy, r0, c5.z\nmad r2, r1.x, c6, -r0\n"
    "dp3 r3, r2, c7\ndp4 r3.y, r2, c8\nmin r4.xyz, r2.xyzw, r3.w\nmax r5, r4.x, -c9\nmov oPos, r5\n",
    "vs_2_0\ndcl_position v0\nexp r0, v0.x\nexpp r1.xy, v0.y\nlog r2, v0.z\nrcp r3.x, v0.w\nrsq r3.yz, v0.x\n"
    "frc r4.y, v0\nabs r5.zw, -v0.xy\nslt r6, v0, c1\nsge r7.xz, v0, c2.x\nslt r6.w, v0.y, c1.x\ndst r8, r6, r7\n"
    "nrm r0, r1\nlrp r1, r2, r3, r4\nadd r0, r0, r1\nmov oPos, r0\n",
    "vs_2_0\ndcl_position v0\nmova a0.x, v0.x\nmov r0, c10[a0.x]\nmov a0.y, v0.y\nadd r1, r0, c[a0.y]\n"
    "sincos r2.xy, v0.w, c90, c91\nmov oPos, r1\nmov oT0, r2\n",
    "vs_2_0\ndcl_position v0\ndef c20, 1.5, -1, 0.25, 1e-3\nmul r0, v0, c20\nmov oPos, r0\n",
    "vs_2_0\ndcl_position v0\ndcl_normal v1\nmov oPos, v0\nmov oT1, v1\ndp4 r0.x, v1, c2\nmov oT2, -v1.zyxw\n",
    "vs_2_0\ndcl_position v0\nmova a0.x, v0.x\nmov r0, c165[a0.x]\nadd r0, r0, c220\nadd r0, r0, c255\nmov oPos, r0\n",
};

// Covers 2D, cube and 3D samplers, a coordinate declared with a partial mask, and inputs read
// without a dcl, such as v0 and t2. c31 is the last float constant of ps_2_0. Each text writes
// oC0.
const char* const kPixel20[] = {
    "ps_2_0\nmov oC0, v0\n",
    "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, v0\nmov oC0, r0\n",
    "ps_2_0\ndcl t0.xyz\ndcl t1\ndcl_cube s1\ndcl_3d s2\ntexld r1, t0, s1\ntexld r2, t1, s2\n"
    "lrp r0, c0.x, r1, r2\nmad r0, r0, c1, v1\nmov oC0, r0\n",
    "ps_2_0\ndef c3, 0.5, 1, 0, 1\nmov r0, v0\nmul r1, r0, c3\nrcp r2.x, r0.w\nmul r1.xyz, r1, r2.x\n"
    "dp3 r3, r1, c4\nmax r1, r1, r3\nmov oC0, r1\n",
    "ps_2_0\nmov r0, t2\nadd r0, r0, c31\nfrc r1, r0\nmov oC0, r1\n",
    "ps_2_0\nmov r0, v0\nexp r1.x, r0.x\nlog r1.y, r0.y\nrsq r1.z, r0.z\nabs r1.w, r0.w\nslt r2, r0, r1\n"
    "sge r3.xy, r0, r1.x\nmin r2, r2, r3\nnrm r4, r2\nmov oC0, r4\n",
};

// Returns an empty string on success. The "compile: " prefix keeps a failure from looking like
// success when the driver gives no log.
std::string Compile(GLenum kind, const std::string& text)
{
    const GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // Zero-filled, so it is a valid string even if the driver writes nothing; a longer log is cut
    // to fit.
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    glDeleteShader(shader);
    return ok ? std::string() : std::string("compile: ") + log;
}

// Returns a program the caller must delete, or 0 with the link log in error. Compile status is not
// checked here: a shader that did not compile makes the link fail, so the fault still comes out as
// a 0. Compile gives the log of a single shader.
GLuint Link(const std::string& vertex, const std::string& pixel, std::string& error)
{
    GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
    const std::string* texts[2] = {&vertex, &pixel};
    const GLuint program = glCreateProgram();
    for (int i = 0; i < 2; ++i) {
        const char* source = texts[i]->c_str();
        glShaderSource(shaders[i], 1, &source, nullptr);
        glCompileShader(shaders[i]);
        glAttachShader(program, shaders[i]);
    }
    glLinkProgram(program);
    // The shaders are still attached, so this only marks them; they go away together with the
    // program.
    for (GLuint s : shaders)
        glDeleteShader(s);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Converts all texts first, then runs the validator, then Mesa. A text that does not convert ends
// the test before any tool is started.
TEST(FdxConversionMesa, GlslOfHandWrittenTextsValidatesAndLinksInPairs)
{
    std::vector<std::string> vertex;
    std::vector<std::string> pixel;
    for (const char* text : kVertex20) {
        CFdxAssemblerConversionOGL_GLSL conversion(text, true, nullptr, 0);
        ASSERT_TRUE(conversion.Succeeded()) << text;
        vertex.push_back(conversion.GetOutput());
    }
    for (const char* text : kPixel20) {
        CFdxAssemblerConversionOGL_GLSL conversion(text, false, nullptr, 0);
        ASSERT_TRUE(conversion.Succeeded()) << text;
        pixel.push_back(conversion.GetOutput());
    }

    // glslangValidator: desktop GLSL 1.10, the version of a text without a #version line.
    const std::string validator = FDX_GLSLANG_VALIDATOR;
    // Without a validator the test ends here, so the Mesa half below does not run either.
    if (validator.empty()) {
        if (InCi())
            FAIL() << "glslangValidator is missing";
        GTEST_SKIP() << "glslangValidator is missing (glslang-tools)";
    }
    // The process id keeps test processes running at the same time out of each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fdx_glsl_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Uses EXPECT, which does not return, so one bad text neither stops the others nor skips the
    // removal of the folder below.
    auto validate = [&](const std::string& text, const std::string& name) {
        const std::filesystem::path file = folder / name;
        // The stream is a temporary that closes at the end of this statement, so the text is fully
        // on disk before the validator opens it.
        std::ofstream(file) << text;
        // The -d option makes desktop GLSL the default for a text without a #version line;
        // otherwise it would be taken as ES. The stage comes from the file suffix, .vert or .frag.
        // The log is overwritten on each run, so it is read back at once.
        const std::string command = validator + " -d " + file.string() + " > " + (folder / "log").string() + " 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream log(folder / "log");
        const std::string message((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_EQ(0, status) << name << ":\n" << text << "\n" << message;
    };
    for (size_t i = 0; i < vertex.size(); ++i)
        validate(vertex[i], "v" + std::to_string(i) + ".vert");
    for (size_t i = 0; i < pixel.size(); ++i)
        validate(pixel[i], "p" + std::to_string(i) + ".frag");
    std::filesystem::remove_all(folder);

    // Asked for only now, so a machine without Mesa still gets the validator's results.
    FDX_NEED_MESA();
    // Compiled one by one first, so an error is tied to a single text rather than to a pair.
    for (size_t i = 0; i < vertex.size(); ++i)
        EXPECT_EQ("", Compile(GL_VERTEX_SHADER, vertex[i])) << vertex[i];
    for (size_t i = 0; i < pixel.size(); ++i)
        EXPECT_EQ("", Compile(GL_FRAGMENT_SHADER, pixel[i])) << pixel[i];
    // The shorter list wraps around so that each text is linked at least once. With 8 vertex and 6
    // pixel texts, vertex text 6 pairs with pixel text 0 and vertex text 7 with pixel text 1.
    const size_t pairs = std::max(vertex.size(), pixel.size());
    for (size_t i = 0; i < pairs; ++i) {
        std::string error;
        const GLuint program = Link(vertex[i % vertex.size()], pixel[i % pixel.size()], error);
        EXPECT_NE(0u, program) << error << "\n" << vertex[i % vertex.size()] << pixel[i % pixel.size()];
        if (program)
            glDeleteProgram(program);
    }
}

// What the interpreter writes to oT0 for a vs_2_0 text, its constants from c0.
bool Interpret(const std::string& text, const std::vector<float>& constants, float out[4], std::string& error)
{
    std::vector<uint32_t> tokens;
    sh::ShaderError shaderError;
    if (!sh::AssembleShader(text.c_str(), text.size(), tokens, &shaderError)) {
        error = sh::FormatShaderError(shaderError);
        return false;
    }
    sh::ShaderInterpreter interpreter;
    if (!interpreter.Load(tokens.data(), tokens.size(), &shaderError)) {
        error = sh::FormatShaderError(shaderError);
        return false;
    }
    // The count is in registers of four floats: 1024 floats make 256 registers.
    interpreter.SetConstants(0, constants.data(), unsigned(constants.size() / 4));
    sh::ShaderRegisters io;
    // The same position that Draw passes to glVertex4f, so both sides start from equal input. A
    // text without a position input gives null and needs no value.
    if (float* position = interpreter.Input(io, sh::UsagePosition, 0)) {
        const float p[4] = {0, 0, 0, 1};
        std::memcpy(position, p, sizeof p);
    }
    // Points into io and is looked up before the run; Run then fills the registers it points to.
    // It is null when the text has no oT0 output.
    const float* result = interpreter.Output(io, sh::UsageTexCoord, 0);
    if (!result) {
        error = "no oT0";
        return false;
    }
    interpreter.Run(io);
    // Copied out because io ends with this function.
    std::memcpy(out, result, 4 * sizeof(float));
    return true;
}

// Draws one point through the converted vertex shader into a 1 x 1 float
// target; the pixel shader passes the texture coordinate on.
bool Draw(const std::string& vertexText, const std::vector<float>& constants, float out[4], std::string& error)
{
    const std::string pixel = "void main(void){ gl_FragColor = gl_TexCoord[0]; }\n";
    const GLuint program = Link(vertexText, pixel, error);
    if (!program)
        return false;
    GLuint texture = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A float format stores results outside 0..1, such as -1.5 or 13, without clamping or rounding
    // to 8 bits.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        glViewport(0, 0, 1, 1);
        glClampColor(GL_CLAMP_VERTEX_COLOR, GL_FALSE);
        glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
        // A mark for a point that did not land: the read-back then shows -7 in all components
        // instead of undefined texture contents.
        glClearColor(-7, -7, -7, -7);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        // The name must match the constant array in the converted text. The location is -1 when
        // the linked program uses no constants, and the upload is then skipped. glUniform4fv
        // writes to the program in use, so glUseProgram has to come first.
        const GLint location = glGetUniformLocation(program, "globalConstTable");
        if (location >= 0)
            glUniform4fv(location, GLsizei(constants.size() / 4), constants.data());
        // The vertex shader must pass the position through: (0, 0, 0, 1) maps to (0.5, 0.5) in the
        // 1 x 1 viewport, the centre of its only pixel, which a point of the default size 1
        // covers.
        glBegin(GL_POINTS);
        glVertex4f(0, 0, 0, 1);
        glEnd();
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, out);
        glUseProgram(0);
        // Errors stay recorded until asked for, so this also reports one raised by the set-up
        // calls above.
        ok = glGetError() == GL_NO_ERROR;
        if (!ok)
            error = "GL error";
    } else {
        error = "float target incomplete";
    }
    // Reached on success and failure alike, as nothing returns between creating these objects and
    // here.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    return ok;
}

// The tolerance is 1e-6 up to magnitude 1 and relative above it: around 14 it is about 1.4e-5. A
// NaN on either side compares false and so does not match, even against another NaN.
bool Near(float a, float b)
{
    // Two equal infinities differ by NaN, which would fail the test below, so they are compared
    // directly.
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}

// Each case runs twice from the same constants, once in the interpreter for the expected oT0 and
// once converted and drawn.
TEST(FdxConversionMesa, ConvertedVertexShadersComputeWhatTheInterpreterComputes)
{
    FDX_NEED_MESA();
    // c0 .. c5, uneven so that a swapped or repeated component shows.
    std::vector<float> constants = {
        -1.5f, 0.125f, 7.25f, -3.0f,  // c0
        2.0f,  -0.5f,  7.25f, 5.5f,   // c1
        -6.0f, 0.75f,  1.0f,  -2.25f, // c2
        0.3f,  -1.2f,  2.9f,  0.0f,   // c3
        11.0f, 12.0f,  13.0f, 14.0f,  // c4
        21.0f, 22.0f,  23.0f, 24.0f,  // c5
    };
    // c6 .. c255: every register of its own value, up to the last one.
    constants.resize(256 * 4);
    // Starts at float 24, which is c6.x = 24 * 0.25 - 0 = 6. The last one, 1023 = 10 * 97 + 53,
    // gives c255.w = 13.25 - 10 = 3.25.
    for (size_t i = 6 * 4; i < constants.size(); ++i)
        constants[i] = float(i % 97) * 0.25f - float(i / 97);
    // r0 starts as c3, so components that a masked instruction leaves alone have known values and
    // a write outside the mask shows up.
    const char* const head = "vs_2_0\ndcl_position v0\nmov oPos, v0\nmov r0, c3\n";
    struct Case {
        const char* name;
        const char* body;
        // The interpreter has no dst: it runs Direct3D's definition of it,
        // (1, a.y * b.y, a.z, b.w), written out.
        const char* reference = nullptr;
    };
    // Operands are chosen for their edges. In "slt vector" c0.z and c1.z are both 7.25, so the
    // strict test gives (1, 0, 0, 1) and sge the opposite (0, 1, 1, 0). In "mova" c0.x is the tie
    // -1.5: rounding to -1 reads c4, to -2 reads c3. "dst" must give (1, -0.0625, 7.25, 5.5), its
    // 1 taken from c2.z. "sincos of its own x" overwrites its source, so y must not be computed
    // from the new x. "last registers" has a0.x = 2 and so reads c165.
    const Case cases[] = {
        {"log", "log r0.x, c0.y\nlog r0.y, c0.x\nlog r0.z, c0.z\nlog r0.w, c0.w\n"},
        {"log widened", "log r0, c0.z\n"},
        {"rsq", "rsq r0.xy, c0.w\nrsq r0.z, c1.x\n"},
        {"dst", "dst r0, c0, c1\n",
         "mov r0, c1\nmul r0.y, c0.y, c1.y\nmov r0.z, c0.z\nmov r0.x, c2.z\n"},
        {"dst masked", "dst r0.yw, c1.wzyx, -c2\n", "mul r0.y, c1.z, -c2.y\nmov r0.w, -c2.w\n"},
        {"slt vector", "slt r0, c0, c1\n"},
        {"sge vector", "sge r0, c0, c1\n"},
        {"slt scalar source", "slt r0.xzw, c1, c0.y\n"},
        {"sge masked", "sge r0.yz, c2, c1.zyxw\n"},
        {"sincos", "sincos r0.xy, c0.z, c90, c91\n"},
        {"sincos y", "mov r1, c2\nsincos r0.y, r1.w, c90, c91\n"},
        {"sincos of its own x", "mov r0, c0.z\nsincos r0.xy, r0.x, c90, c91\n"},
        {"mova", "mova a0.x, c0.x\nmov r0, c5[a0.x]\n"},
        {"mova half up", "mov r1, c0\nadd r1.x, r1.x, c1.y\nmova a0.x, r1.x\nmov r0, c4[a0.x]\n"},
        {"dp3 widened", "dp3 r0, c0, c1\n"},
        {"frc masked", "frc r0.yz, c0\n"},
        {"mad scalar", "mad r0.xy, c0.x, c1.y, c2.z\n"},
        {"lrp", "lrp r0, c3, c1, c2\n"},
        {"nrm", "nrm r0, c0\n"},
        {"exp rcp", "exp r0.x, c0.x\nrcp r0.yz, c1.y\n"},
        {"min max", "min r0.xy, c0, c1.w\nmax r0.zw, c2.x, c1\n"},
        {"last registers", "mova a0.x, c1.x\nmov r0, c163[a0.x]\nadd r0, r0, c220\nadd r0.yw, r0, c255\n"},
    };
    for (const Case& c : cases) {
        // Adds the case name to any failure reported until the end of this round.
        SCOPED_TRACE(c.name);
        const std::string text = std::string(head) + c.body + "mov oT0, r0\n";
        // Without a reference both sides run the same text. With one, only the interpreter gets
        // it; the converter still gets the original body.
        const std::string reference = c.reference ? std::string(head) + c.reference + "mov oT0, r0\n" : text;
        float expected[4] = {};
        std::string error;
        ASSERT_TRUE(Interpret(reference, constants, expected, error)) << error << "\n" << reference;
        CFdxAssemblerConversionOGL_GLSL conversion(text.c_str(), true, nullptr, 0);
        ASSERT_TRUE(conversion.Succeeded()) << text;
        float actual[4] = {};
        // An ASSERT, because after a failed draw there is no result to compare. It ends the whole
        // test, while a wrong component below lets the other cases go on.
        ASSERT_TRUE(Draw(conversion.GetOutput(), constants, actual, error)) << error << "\n" << conversion.GetOutput();
        for (int i = 0; i < 4; ++i)
            EXPECT_PRED2(Near, expected[i], actual[i]) << "component " << i << "\n" << conversion.GetOutput();
    }
}

}  // namespace
