// The draw rules the core keeps for both back ends: shader pairing, sampler
// kinds and buffer ranges refuse a draw before a back end sees it, an input
// nothing writes is one warning for its pair, and a draw that draws nothing
// never answers D3D_OK.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GLTestDevice.h"
#include "platform/win32/Win32Log.h"

namespace {

using platform::d3d9::Backend;
namespace test = platform::d3d9::test;

// The result also becomes the last part of each test's name, where googletest accepts letters,
// digits and underscores and no spaces.
const char* BackendName(Backend backend) { return backend == Backend::OpenGL ? "OpenGL" : "Headless"; }

// Four floats, 16 bytes, match the FLOAT4 element and the stream stride. The vertex shaders pass
// the position on unchanged, so these are clip space coordinates with w = 1.
struct Position {
    float x, y, z, w;
};

// A device of either back end drawing into a 4 x 4 target cleared to blue.
class DrawRulesTest : public ::testing::TestWithParam<Backend> {
protected:
    // The configuration is global, so it is set before Direct3DCreate9 and applies to the device
    // made here. When no usable device results, SetUp returns early with made false and the
    // pipeline objects null, which is why a test must start with REQUIRE_DEVICE.
    void SetUp() override
    {
        gltest::UseSoftwareRendering();
        platform::d3d9::Config config;
        config.backend = GetParam();
        config.logCalls = true;
        platform::d3d9::SetConfig(config);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = gltest::Parameters(4, 4);
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device))) {
            device = nullptr;
        }
        // For OpenGL a device alone is not enough: it must also have a GL back end behind it. The
        // headless case asks for the device only.
        made = device && (GetParam() != Backend::OpenGL || test::GLBackendOf(device));
        if (!made) {
            return;
        }
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        Keep(declaration);
        // A quad over the whole target as two triangles, then a spare vertex.
        const std::vector<Position> quad = {{-1, 1, 0.5f, 1}, {1, 1, 0.5f, 1},  {1, -1, 0.5f, 1},
                                            {-1, 1, 0.5f, 1}, {1, -1, 0.5f, 1}, {-1, -1, 0.5f, 1}};
        ASSERT_EQ(device->CreateVertexBuffer(UINT(quad.size() * sizeof(Position)), 0, 0, D3DPOOL_MANAGED, &vertices,
                                             nullptr),
                  D3D_OK);
        Keep(vertices);
        void* memory = nullptr;
        vertices->Lock(0, 0, &memory, 0);
        std::memcpy(memory, quad.data(), quad.size() * sizeof(Position));
        vertices->Unlock();
        device->SetVertexDeclaration(declaration);
        device->SetStreamSource(0, vertices, 0, sizeof(Position));
        // DrawQuad clears colour but not depth, so no draw may depend on what the depth buffer
        // holds.
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
    }

    // Objects go first, then the device that made them, then the interface that made the device.
    // The null checks matter because googletest runs TearDown even after a fatal failure in SetUp.
    // The default configuration is restored last, so that later tests do not inherit this one.
    void TearDown() override
    {
        for (IUnknown* o : owned) {
            o->Release();
        }
        owned.clear();
        if (device) {
            device->Release();
        }
        if (d3d) {
            d3d->Release();
        }
        platform::d3d9::SetConfig(platform::d3d9::Config{});
    }

    // Takes over the caller's reference, which TearDown releases. The object must not be null,
    // since TearDown calls Release on it without a check, and a kept object must not be released
    // by the test as well.
    template <class T>
    T* Keep(T* object)
    {
        owned.push_back(object);
        return object;
    }

    // Copies the assembler's uint32_t tokens into DWORDs, the type the create calls take. A failed
    // assembly is recorded with EXPECT, which does not stop the test, so whatever tokens exist are
    // still returned.
    std::vector<DWORD> Assemble(const std::string& text)
    {
        std::vector<uint32_t> tokens;
        platform::d3d9::shader::ShaderError error{};
        EXPECT_TRUE(platform::d3d9::shader::AssembleShader(text.c_str(), text.size(), tokens, &error))
            << platform::d3d9::shader::FormatShaderError(error);
        return std::vector<DWORD>(tokens.begin(), tokens.end());
    }
    // Creates a new shader object at each call, even for text used before. The pairing tests rely
    // on this to get two distinct shaders from one source. The answer is null when creation fails.
    IDirect3DVertexShader9* Vertex(const std::string& text)
    {
        const std::vector<DWORD> tokens = Assemble(text);
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(device->CreateVertexShader(tokens.data(), &shader), D3D_OK) << text;
        return shader ? Keep(shader) : nullptr;
    }
    // The counterpart of Vertex for pixel shaders, with the same ownership: the caller gets a
    // borrowed pointer, or null.
    IDirect3DPixelShader9* Pixel(const std::string& text)
    {
        const std::vector<DWORD> tokens = Assemble(text);
        IDirect3DPixelShader9* shader = nullptr;
        EXPECT_EQ(device->CreatePixelShader(tokens.data(), &shader), D3D_OK) << text;
        return shader ? Keep(shader) : nullptr;
    }

    // Clears to blue, draws the quad with the pair and answers the draw's result.
    HRESULT DrawQuad(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, bool clear = true)
    {
        // Both shaders stay bound after the call, so a test that wants to destroy one has to bind
        // something else first.
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        if (clear) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
        }
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        // The result is held until EndScene has run, so a refused draw does not leave the scene
        // open for the next one.
        const HRESULT result = device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return result;
    }

    // The centre texel of the target, B, G, R, A in one word.
    uint32_t Centre()
    {
        test::CapturedImage image;
        EXPECT_EQ(test::CaptureRenderTarget(device, image), D3D_OK);
        uint32_t word = 0;
        // On a little-endian machine the bytes B, G, R, A read as one word give 0xAARRGGBB, the
        // layout of a D3DCOLOR, so the word compares directly with clear colours. Copying avoids
        // reading a byte pointer as a word.
        std::memcpy(&word, image.Pixel(2, 2), 4);
        return word;
    }

    // Whatever drew, as the back end shows it: pixels on OpenGL, the draw
    // records on the headless back end, which draws no pixels.
    bool Drew(size_t drawsBefore)
    {
        // Here drawsBefore plays no part: a centre that is no longer the blue of the clear counts
        // as drawn. The target must therefore have been cleared to blue beforehand, and the shader
        // must write some other colour.
        if (GetParam() == Backend::OpenGL) {
            return Centre() != 0xFF0000FFu;
        }
        return test::Draws(device).size() > drawsBefore;
    }

    // TearDown releases d3d and device directly. The declaration and vertices pointers are
    // borrowed, as their references sit in owned.
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    std::vector<IUnknown*> owned;
    // True when the device, and for OpenGL its GL back end, exists. It is set before the vertex
    // objects are created.
    bool made = false;
};

// A macro and not a function, because ASSERT_TRUE returns from the function it stands in and must
// leave the test body itself. A missing OpenGL device goes through GL_REQUIRE_CONTEXT first,
// whereas a missing headless device is a plain failure.
#define REQUIRE_DEVICE()                                   \
    do {                                                   \
        if (GetParam() == Backend::OpenGL) {               \
            GL_REQUIRE_CONTEXT(made);                      \
        }                                                  \
        ASSERT_TRUE(made);                                 \
    } while (0)

// The position goes out a second time as texcoord 0, which gives the sampling pixel shaders a
// coordinate to read without another vertex element.
const char* kVs3 = "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord o1\nmov o0, v0\nmov o1, v0\n";
const char* kVs2 = "vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oT0, v0\n";
// Both plain pixel shaders write the constant (1, 0, 0, 1), opaque red or 0xFFFF0000, which cannot
// be mistaken for the blue clear.
const char* kPs2 = "ps_2_0\ndef c0, 1, 0, 0, 1\nmov oC0, c0\n";
const char* kPs3 = "ps_3_0\ndef c0, 1, 0, 0, 1\nmov oC0, c0\n";

// The kind completes the sampler declaration, so "cube" gives dcl_cube s0. The shader reads
// texcoord 0 and needs a vertex shader that writes it, as kVs3 does.
std::string SamplingPixel(const char* kind)
{
    return std::string("ps_3_0\ndcl_") + kind + " s0\ndcl_texcoord v0\ntexld r0, v0, s0\nmov oC0, r0\n";
}

// The pixel shader is held as a string because some cases build theirs at run time. The reason is
// a fragment to be found in the error, not its whole text.
struct RefusalCase {
    const char* name;
    const char* vs;
    std::string ps;
    D3DRESOURCETYPE texture;  // bound to s0; D3DRTYPE_SURFACE for none
    const char* reason;
};

TEST_P(DrawRulesTest, PairsAndSamplerKindsThatCannotDrawAreRefusedWithOneError)
{
    REQUIRE_DEVICE();
    // The first two cases expect the same fragment although the stages are swapped: the message
    // names the lower model first, whichever stage has it.
    const RefusalCase cases[] = {
        {"vs_3_0 with ps_2_0", kVs3, kPs2, D3DRTYPE_SURFACE, "model 2.0 shader is paired with a model 3.0"},
        {"vs_2_0 with ps_3_0", kVs2, kPs3, D3DRTYPE_SURFACE, "model 2.0 shader is paired with a model 3.0"},
        {"cube sampler, 2D texture", kVs3, SamplingPixel("cube"), D3DRTYPE_TEXTURE, "s0 is declared cube but a 2d"},
        {"2D sampler, volume texture", kVs3, SamplingPixel("2d"), D3DRTYPE_VOLUMETEXTURE,
         "s0 is declared 2d but a volume"},
    };
    IDirect3DTexture9* flat = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &flat, nullptr), D3D_OK);
    Keep(flat);
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(2, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
    Keep(volume);
    // The same pixel shaders with the right kind bound do draw.
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    Keep(cube);
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DVertexShader9* vs = Vertex(c.vs);
        IDirect3DPixelShader9* ps = Pixel(c.ps);
        // The casts give the branches of the conditional one common type. D3DRTYPE_SURFACE matches
        // neither test and binds no texture.
        device->SetTexture(0, c.texture == D3DRTYPE_TEXTURE         ? static_cast<IDirect3DBaseTexture9*>(flat)
                              : c.texture == D3DRTYPE_VOLUMETEXTURE ? static_cast<IDirect3DBaseTexture9*>(volume)
                                                                    : nullptr);
        // Clearing after the shaders are made and directly before the draw means that the single
        // error counted below belongs to this case. It also empties the draw records, so Drew can
        // start from 0.
        test::ClearLogs(device);
        const uint64_t glDraws =
            GetParam() == Backend::OpenGL ? platform::d3d9::GLStats(*test::GLBackendOf(device)).draws : 0;
        EXPECT_EQ(DrawQuad(vs, ps), D3DERR_INVALIDCALL);
        const std::vector<std::string> errors = test::ValidationErrors(device);
        // An ASSERT, because errors[0] is read next and would not exist in an empty list.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
        EXPECT_FALSE(Drew(0));
        if (GetParam() == Backend::OpenGL) {
            EXPECT_EQ(platform::d3d9::GLStats(*test::GLBackendOf(device)).draws, glDraws);
        }
        // The control half: the shader that was just refused must draw once the right texture is
        // bound, cube for the case that had a 2D texture and 2D for the case that had a volume.
        // The model mismatches have no such half, since no texture would mend them.
        if (c.texture != D3DRTYPE_SURFACE) {
            device->SetTexture(0, c.texture == D3DRTYPE_TEXTURE ? static_cast<IDirect3DBaseTexture9*>(cube)
                                                                : static_cast<IDirect3DBaseTexture9*>(flat));
            EXPECT_EQ(DrawQuad(vs, ps), D3D_OK) << "the declared kind bound";
        }
    }
    device->SetTexture(0, nullptr);
}

TEST_P(DrawRulesTest, AnInputNothingWritesIsOneWarningForThePairAndStillDraws)
{
    REQUIRE_DEVICE();
    IDirect3DVertexShader9* vs = Vertex(kVs3);
    IDirect3DPixelShader9* ps =
        Pixel("ps_3_0\ndef c0, 1, 0, 0, 1\ndcl_color1 v0\nadd oC0, c0, v0\n");  // color1: nothing writes it
    // The logs are cleared once, ahead of the loop, so the warnings counted afterwards cover both
    // draws.
    test::ClearLogs(device);
    for (int draw = 0; draw < 2; ++draw) {
        SCOPED_TRACE(draw);
        // Headless draw records add up over the loop, so each pass compares against its own
        // starting count.
        const size_t before = test::Draws(device).size();
        EXPECT_EQ(DrawQuad(vs, ps), D3D_OK);
        EXPECT_TRUE(Drew(before));
        if (GetParam() == Backend::OpenGL) {
            // The missing input adds nothing to c0, so (1, 0, 0, 1) + 0 comes out as plain red.
            EXPECT_EQ(Centre(), 0xFFFF0000u) << "the input reads 0";
        }
    }
    const std::vector<std::string> warnings = test::ValidationWarnings(device);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("color1"), std::string::npos) << warnings[0];
    EXPECT_TRUE(test::ValidationErrors(device).empty());
    // Another pair with the same input warns once more, for itself.
    EXPECT_EQ(DrawQuad(Vertex(kVs3), ps), D3D_OK);
    EXPECT_EQ(test::ValidationWarnings(device).size(), 2u);
}

TEST_P(DrawRulesTest, AReleasedShaderTakesItsPairsWithIt)
{
    REQUIRE_DEVICE();
    // This shader is owned by the fixture and outlives the test body. The other two are created by
    // hand and not kept, because the test has to drop their last references itself.
    IDirect3DVertexShader9* kept = Vertex(kVs3);
    const std::vector<DWORD> vsTokens = Assemble(kVs3);
    const std::vector<DWORD> psTokens = Assemble(kPs3);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vsTokens.data(), &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(psTokens.data(), &ps), D3D_OK);
    EXPECT_EQ(DrawQuad(vs, ps), D3D_OK);
    EXPECT_EQ(DrawQuad(kept, ps), D3D_OK);
    // Two vertex shaders drawn with one pixel shader make two pairs: vs with ps, and kept with ps.
    EXPECT_EQ(test::KeptShaderPairings(device), 2u);
    // The device holds a reference to a bound shader, so another one must be bound before Release
    // can destroy vs.
    device->SetVertexShader(kept);
    vs->Release();
    EXPECT_EQ(test::KeptShaderPairings(device), 1u) << "the pair of the released vertex shader";
    device->SetPixelShader(nullptr);
    ps->Release();
    // The remaining pair goes with its pixel shader even though its vertex shader is still alive:
    // losing either half is enough.
    EXPECT_EQ(test::KeptShaderPairings(device), 0u);
}

TEST_P(DrawRulesTest, IndicesBeyondTheBoundVerticesAreRefusedAndChangeNoPixel)
{
    REQUIRE_DEVICE();
    IDirect3DVertexShader9* vs = Vertex(kVs3);
    IDirect3DPixelShader9* ps = Pixel(kPs3);
    IDirect3DIndexBuffer9* indices = nullptr;
    // The first triangle in range, the second reading vertex 9 of six.
    const uint16_t values[] = {0, 1, 2, 3, 4, 9};
    ASSERT_EQ(device->CreateIndexBuffer(sizeof values, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    Keep(indices);
    void* memory = nullptr;
    indices->Lock(0, 0, &memory, 0);
    std::memcpy(memory, values, sizeof values);
    indices->Unlock();
    device->SetIndices(indices);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    test::ClearLogs(device);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The two refusals differ. This call declares vertices 0 to 9 where the buffer holds six, so
    // the declared range alone gives it away.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 10, 0, 2), D3DERR_INVALIDCALL);
    // Here the declared range of six fits the buffer, and the fault is found only by looking at
    // the indices themselves, where 9 lies beyond it.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_FALSE(test::ValidationErrors(device).empty());
    EXPECT_TRUE(test::Draws(device).empty());
    test::CapturedImage image;
    ASSERT_EQ(test::CaptureRenderTarget(device, image), D3D_OK);
    // Every pixel is checked, not just the centre, because the first triangle is in range and
    // would have coloured about half the target if the draw had been carried out in part.
    for (UINT y = 0; y < image.height; ++y) {
        for (UINT x = 0; x < image.width; ++x) {
            uint32_t word = 0;
            std::memcpy(&word, image.Pixel(x, y), 4);
            EXPECT_EQ(word, 0xFF0000FFu) << x << ", " << y;
        }
    }
    // The triangle in range alone draws.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 1), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The logs were last cleared before the two refused draws, so a count of one also shows that
    // neither of those left a record.
    EXPECT_EQ(test::Draws(device).size(), 1u);
}

// Runs each DrawRulesTest once per back end. The lambda turns the parameter into a readable suffix
// in place of an index.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, DrawRulesTest, ::testing::Values(Backend::Headless, Backend::OpenGL),
                         [](const ::testing::TestParamInfo<Backend>& info) { return BackendName(info.param); });

std::vector<std::string> logLines;
void KeepLine(const std::string& line) { logLines.push_back(line); }

// Adds nothing to the fixture and exists to give these tests a suite name of their own.
class GLDrawResultTest : public gltest::GLDeviceTest {};

// A pair GL cannot link fails each draw and is logged once, with both names.
TEST_F(GLDrawResultTest, APairThatDoesNotLinkFailsEveryDrawAndIsLoggedOnce)
{
    GL_REQUIRE_CONTEXT(made);
    logLines.clear();
    // Installed before the program is built or drawn with, so that the failure is captured at
    // whichever step it is logged.
    const Win32LogHook previous = Win32SetLogHook(&KeepLine);
    // The undeclared name makes the pixel stage fail, and the same name can then be looked for in
    // the logged text.
    UseProgram(gltest::Program("void ps_main() { oC0 = no_such_value; }\n"));
    const std::vector<gltest::Vertex> quad = FullQuad(0xFFFFFFFF);
    for (int draw = 0; draw < 3; ++draw) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        // The second argument is the result the draw is expected to return. The quad is white, so
        // a pixel that is still blue shows that nothing was drawn.
        DrawList(quad, E_FAIL);
        EXPECT_EQ(gltest::Bgra(Capture(), 10, 10), 0xFF0000FFu) << "draw " << draw;
    }
    // Put back before the ASSERTs below, which could leave the test early with the hook still in
    // place.
    Win32SetLogHook(previous);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("does not link"), std::string::npos) << logLines[0];
    EXPECT_NE(logLines[0].find("VertexShader#"), std::string::npos) << logLines[0];
    EXPECT_NE(logLines[0].find("PixelShader#"), std::string::npos) << logLines[0];
    EXPECT_NE(logLines[0].find("no_such_value"), std::string::npos) << "GL's own log: " << logLines[0];
    const platform::d3d9::GLBackendStats stats = platform::d3d9::GLStats(*test::GLBackendOf(device));
    // Three draws are refused but one program: the failure is remembered for the pair, so the
    // later draws fail without another link attempt or log line.
    EXPECT_EQ(stats.refusedDraws, 3u);
    EXPECT_EQ(stats.programsRefused, 1u);
}

// The vertex input is set up again only when the declaration changes.
TEST_F(GLDrawResultTest, VertexInputIsSetUpOnlyAtADeclarationChange)
{
    GL_REQUIRE_CONTEXT(made);
    UseProgram(gltest::Program(gltest::kColourPixels));
    IDirect3DVertexDeclaration9* first = declaration;
    // This declaration reads position and, 16 bytes in, colour from the gltest::Vertex layout, so
    // one buffer and stride serve throughout and the declaration is all that changes.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* second = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &second), D3D_OK);
    Keep(second);
    const std::vector<gltest::Vertex> quad = FullQuad(0xFF336699u);
    IDirect3DVertexBuffer9* vb = Buffer(quad);
    device->SetStreamSource(0, vb, 0, sizeof(gltest::Vertex));
    // A small viewport: the draws' pixels are not what is counted.
    const D3DVIEWPORT9 viewport{0, 0, 16, 16, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // One draw ahead of the count gets the setup for the first declaration out of the way, so that
    // it is not taken for a change.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    const uint64_t before = platform::d3d9::GLStats(*test::GLBackendOf(device)).vertexInputSetups;
    // Runs of 1, 2, 3 and 4 draws with one declaration, then the other.
    uint64_t changes = 0;
    IDirect3DVertexDeclaration9* current = first;
    int run = 0, left = 0;
    for (int draw = 0; draw < 5000; ++draw) {
        // With left at 0 the first pass switches at once, from first to second, so every switch
        // counted is a real change of declaration.
        if (left == 0) {
            current = current == first ? second : first;
            device->SetVertexDeclaration(current);
            ++changes;
            // Run lengths repeat as 1, 2, 3, 4: ten draws for every four changes. The 5000 draws
            // are 500 such rounds, hence the 2000 changes expected below.
            left = run % 4 + 1;
            ++run;
        }
        --left;
        // An ASSERT, so that a broken draw ends the test at once and does not report thousands of
        // failures.
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    }
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const platform::d3d9::GLBackendStats stats = platform::d3d9::GLStats(*test::GLBackendOf(device));
    // Equality checks both directions: a setup on every draw would give 5000, and a missed change
    // would give fewer than 2000.
    EXPECT_EQ(stats.vertexInputSetups - before, changes);
    EXPECT_EQ(changes, 2000u);
    // Pixel (10, 10) lies inside the 16 x 16 viewport that the quad was squeezed into, so it shows
    // that the draws did produce the colour.
    EXPECT_EQ(gltest::Bgra(Capture(), 10, 10), 0xFF336699u);
}

}  // namespace
