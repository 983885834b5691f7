// A frame of the four filters (a glow of two passes and a blur of one extra
// pass into half-size targets, a colour adjustment and a gamma ramp) through
// the post-effect classes, beside the same device calls made directly; and
// 2,000 overlay particles updated and drawn, beside a plain loop of the same
// arithmetic and device calls. Headless, with the layer's call log off.
// goal: 1.4x DirectFilterCalls for FiltersThroughTheClasses -- the state caches start each frame empty, so every pass's first states reach the device, and the classes choose and bind their shaders: 1.15x the instructions, near 1.3x the time
// goal: 1.5x PlainParticleLoop for OverlayThroughTheClass
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ShdFamilies.h"
#include "base/BaseMemoryStream.h"
#include "display/DspScreenQuad.h"
#include "display/DspTexture.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspShaderPoolDX9.h"
#include "display/dx9/DspTexturesDX9.h"
#include "display/postfx/DspPostEffectFilters.h"
#include "display/postfx/DspPostEffectRecord.h"
#include "display/postfx/DspPostEffectSequence.h"
#include "display/postfx/DspPostEffectSprites.h"
#include "tools/ToolPostEffectFiles.h"
#include "tools/ToolWindowedDisplay.h"

namespace {

// Sets up one Scene per benchmark call, which holds a display, a frame-sized source texture and
// the effects. The class benchmarks drive those effects through their own methods. The direct ones
// first run the classes for one frame, so that handlers and shaders exist, then take shaders,
// constants, quads and particles from those objects and issue the device calls themselves. Both
// sides of a comparison must keep the same passes, sizes and time step, or the ratio between them
// means nothing. The Scene clears the engine and the layer's settings when it ends, so two must
// not be alive at once.
constexpr uint32_t kWidth = 320, kHeight = 180;
// The size of one source texel in texture coordinates: 1/320 = 0.003125 across and 1/180, about
// 0.00556, down.
constexpr float kTexelW = 1.0f / kWidth, kTexelH = 1.0f / kHeight;

// Writes the record out as bytes and reads it back through DspReadPostEffect, so an effect is
// built by the reader and not filled in by hand.
template <typename Kind, typename Record>
std::unique_ptr<Kind> Make(uint32_t kind, const Record& record)
{
    // The stream is given a bare pointer into this vector, so the vector is declared first and
    // outlives it.
    const std::vector<uint8_t> bytes = tool::PfxRecord(record);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CDspPfxReader reader(in);
    bool known = false;
    std::unique_ptr<CDspPostEffect> effect = DspReadPostEffect(kind, reader, known);
    // The cast is unchecked: the caller must pair the kind with its class, as kPfxGlow with
    // CDspPostEffectGlow. Ownership passes from the base pointer to the returned one.
    return std::unique_ptr<Kind>(static_cast<Kind*>(effect.release()));
}

// Looks up variant 0 in the shader pool, and gives null when the pool has no record for it. The
// pointer is borrowed: callers here do not release it.
IDirect3DVertexShader9* VertexShaderOf(const CDspGeneratedVertexShader& shader)
{
    const SDspShaderRecord* record = DspEngine().shaderPool->Shader(shader.GetVariantHandle(DspVertexVariant(0)));
    return record ? static_cast<IDirect3DVertexShader9*>(record->shader) : nullptr;
}

// As for the vertex shader, but the flags choose the variant. The callers here pass 0.
IDirect3DPixelShader9* PixelShaderOf(const CDspGeneratedPixelShader& shader, uint32_t flags)
{
    const SDspShaderRecord* record = DspEngine().shaderPool->Shader(shader.GetVariantHandle(DspPixelVariant(flags)));
    return record ? static_cast<IDirect3DPixelShader9*>(record->shader) : nullptr;
}

// Owns all that a benchmark draws with. The constructor's order matters: the display comes first,
// since textures and effects are made on its engine.
struct Scene {
    Scene()
    {
        platform::d3d9::Config config;
        config.logCalls = false;
        display = ToolMakeWindowedDisplay(config);
        source = std::make_unique<CDspRendertargetTexture>(kWidth, kHeight, 0, false, false);
        tool::SPfxGlow glowRecord;
        // Two passes go from B to A and back to B, so the composite reads B. DirectFilterCalls
        // writes out this same count by hand and must change with it.
        glowRecord.passes = 2;
        // The targets are 160 x 90, half the frame each way.
        glowRecord.width = kWidth / 2;
        glowRecord.height = kHeight / 2;
        glow = Make<CDspPostEffectGlow>(tool::kPfxGlow, glowRecord);
        tool::SPfxBlur blurRecord;
        // With one extra pass the blur goes first into B and then into A, so its composite reads
        // A, unlike the glow's.
        blurRecord.extraPasses = 1;
        blurRecord.width = kWidth / 2;
        blurRecord.height = kHeight / 2;
        blurRecord.directional = true;
        blur = Make<CDspPostEffectBlur>(tool::kPfxBlur, blurRecord);
        tool::SPfxColorMatrix matrixRecord;
        matrixRecord.contrast[0] = 0.2f;
        matrix = Make<CDspPostEffectColorMatrix>(tool::kPfxColorMatrix, matrixRecord);
        ramp = Make<CDspPostEffectGammaRamp>(tool::kPfxGammaRamp, tool::SPfxGammaRamp{});
        device = display->Device();
        // GetBackBuffer adds a reference, which the destructor gives back.
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
        // The windowless device's own depth surface is smaller than the
        // frame: every draw into the frame-sized targets would be refused
        // as invalid. A depth surface of the frame's size goes in its place.
        if (SUCCEEDED(device->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                         TRUE, &depth, nullptr))) {
            // The device takes a reference of its own here. If the surface could not be made,
            // depth stays null and the device keeps the one it had.
            device->SetDepthStencilSurface(depth);
        }
    }
    // Tears down by hand, because members are destroyed after this body has run, when the display
    // and the engine would already be gone.
    ~Scene()
    {
        if (backBuffer)
            backBuffer->Release();
        if (depth) {
            // Unbinds the surface first, so that the device drops its reference before ours goes.
            device->SetDepthStencilSurface(nullptr);
            depth->Release();
        }
        // Effects and source texture go before the handlers and the display they were made with.
        glow.reset();
        blur.reset();
        matrix.reset();
        ramp.reset();
        overlay.reset();
        source.reset();
        // The handlers sit in slots outside the Scene, so resetting the effects does not cover
        // them. A slot may be empty, as the overlay's can be in a filter benchmark, hence the null
        // check.
        for (auto* h : {static_cast<CDspMaterialHandler*>(TDspHandlerSlot<CDspPostEffectGlowHandler>::Peek()),
                        static_cast<CDspMaterialHandler*>(TDspHandlerSlot<CDspPostEffectBlurHandler>::Peek()),
                        static_cast<CDspMaterialHandler*>(TDspHandlerSlot<CDspPostEffectColorMatrixHandler>::Peek()),
                        static_cast<CDspMaterialHandler*>(TDspHandlerSlot<CDspPostEffectGammaRampHandler>::Peek()),
                        static_cast<CDspMaterialHandler*>(TDspHandlerSlot<CDspPostEffectOverlayHandler>::Peek())}) {
            if (h)
                h->Release();
        }
        display->Release();
        DspClearEngine();
        // Puts the default settings back, so that this scene's call log setting does not carry
        // over to whatever runs next.
        platform::d3d9::SetConfig(platform::d3d9::Config{});
    }
    // Runs one effect from the source to the back buffer.
    void Pass(CDspPostEffect& effect)
    {
        effect.Prepare(source.get(), kTexelW, kTexelH);
        // Prepare may leave one of the effect's own targets bound, as the glow and blur draw into
        // theirs, so the back buffer is set again before the composite.
        device->SetRenderTarget(0, backBuffer);
        effect.Render(source.get(), kTexelW, kTexelH);
    }
    // Each filter reads the untouched source, not the result of the one before. DirectFilterCalls
    // follows this same order.
    void ClassFrame()
    {
        display->BeginFrame();
        Pass(*glow);
        Pass(*blur);
        Pass(*matrix);
        Pass(*ramp);
        display->EndFrame();
    }

    CDspMainDX9* display;
    // Borrowed from the display and not released here, unlike the two surfaces below, which hold
    // references.
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* depth = nullptr;
    std::unique_ptr<CDspRendertargetTexture> source;
    std::unique_ptr<CDspPostEffectGlow> glow;
    std::unique_ptr<CDspPostEffectBlur> blur;
    std::unique_ptr<CDspPostEffectColorMatrix> matrix;
    std::unique_ptr<CDspPostEffectGammaRamp> ramp;
    // Left empty by the constructor; the particle benchmarks fill it.
    std::unique_ptr<CDspPostEffectOverlay> overlay;
};

void FiltersThroughTheClasses(benchmark::State& state)
{
    // The benchmark library may call this function several times with growing iteration counts.
    // Each call builds its own Scene, outside the timed loop.
    Scene scene;
    for (auto _ : state)
        scene.ClassFrame();
}

// The calls the classes let through once their caches hold the states:
// targets, programs, textures, constants, the quad's stream and the draws.
void DirectFilterCalls(benchmark::State& state)
{
    Scene scene;
    scene.ClassFrame();  // makes the handlers and their programs
    IDirect3DDevice9* device = scene.device;
    auto& textures = static_cast<CDspTexturesDX9&>(*DspTextures());
    // The four handlers are used below without a null check, which holds because the class frame
    // above has run.
    auto* glowH = TDspHandlerSlot<CDspPostEffectGlowHandler>::Peek();
    auto* blurH = TDspHandlerSlot<CDspPostEffectBlurHandler>::Peek();
    auto* matrixH = TDspHandlerSlot<CDspPostEffectColorMatrixHandler>::Peek();
    auto* rampH = TDspHandlerSlot<CDspPostEffectGammaRampHandler>::Peek();
    IDirect3DVertexShader9* glowVs = VertexShaderOf(*glowH->vertexShader);
    IDirect3DPixelShader9* extract = PixelShaderOf(*glowH->glow, 0);
    IDirect3DPixelShader9* glowBlur = PixelShaderOf(*glowH->glowBlur, 0);
    IDirect3DPixelShader9* add = PixelShaderOf(*glowH->addToScreen, 0);
    IDirect3DVertexShader9* blurVs = VertexShaderOf(*blurH->vertexShader);
    IDirect3DPixelShader9* blurPs = PixelShaderOf(*blurH->blur, 0);
    IDirect3DPixelShader9* copy = PixelShaderOf(*blurH->blurCopy, 0);
    IDirect3DVertexShader9* matrixVs = VertexShaderOf(*matrixH->vertexShader);
    IDirect3DPixelShader9* matrixPs = PixelShaderOf(*matrixH->pixelShader, 0);
    IDirect3DVertexShader9* rampVs = VertexShaderOf(*rampH->vertexShader);
    IDirect3DPixelShader9* rampPs = PixelShaderOf(*rampH->pixelShader, 0);
    // Each surface fetched here carries a reference that is released after the loop.
    IDirect3DSurface9* glowA = textures.GetSurface(scene.glow->targetA->GetId());
    IDirect3DSurface9* glowB = textures.GetSurface(scene.glow->targetB->GetId());
    IDirect3DSurface9* blurA = textures.GetSurface(scene.blur->targetA->GetId());
    IDirect3DSurface9* blurB = textures.GetSurface(scene.blur->targetB->GetId());
    // The glow's quad and declaration serve the draws of all four filters.
    const CDspUVVertices* quad = scene.glow->Quad()->Vertices();
    IDirect3DVertexDeclaration9* declaration = DspEngine().shaderPool->Declaration(scene.glow->QuadDeclaration());
    // Half a texel of the full frame, 0.0015625 by about 0.00278. The same value goes to the
    // half-size passes too.
    const float zero4[4] = {0, 0, 0, 0}, half[4] = {0.5f * kTexelW, 0.5f * kTexelH, 0, 0};
    const float scale[4] = {2, 2, 2, 1}, bias[4] = {-1, -1, -1, 1}, colour[4] = {1, 1, 1, 1};
    IDirect3DSurface9* sourceSurface = textures.GetSurface(scene.source->GetId());
    const int32_t src = sourceSurface ? scene.source->GetId() : -1;
    // The filter switches the caches let through: point for the frame, linear
    // for the targets.
    auto filter = [&](DWORD sampler, D3DTEXTUREFILTERTYPE f) {
        device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, f);
        device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, f);
        device->SetSamplerState(sampler, D3DSAMP_MINFILTER, f);
    };
    // Pass false when the stream and declaration still stand from the draw just before, as in the
    // repeated passes of the glow and the blur.
    auto quadDraw = [&](bool bind) {
        if (bind) {
            DspEngine().bufferManager->SetStreamSource(quad->BufferId(), 0, 0, quad->Stride());
            device->SetVertexDeclaration(declaration);
        }
        // Two triangles of a list, so six vertices from the start of the stream.
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    };
    for (auto _ : state) {
        scene.display->BeginFrame();
        // Glow: extract into B, two passes, composite.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // 15 is 1 + 2 + 4 + 8: red, green, blue and alpha are all written.
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
        // Setting target 0 also resets the viewport to the whole of the new target, so the changes
        // between frame and half size need no viewport calls.
        device->SetRenderTarget(0, glowB);
        device->SetVertexShader(glowVs);
        device->SetPixelShader(extract);
        filter(0, D3DTEXF_POINT);
        textures.BindToSampler(0, src);
        // Nine registers of four floats, 0 to 8; the scale and bias follow in 9 and 10.
        device->SetPixelShaderConstantF(0, &scene.glow->extractTaps[0][0], 9);
        device->SetPixelShaderConstantF(9, scale, 1);
        device->SetPixelShaderConstantF(10, bias, 1);
        device->SetVertexShaderConstantF(11, half, 1);
        quadDraw(true);
        // Pass 0 reads B and writes A, pass 1 reads A and writes B. A target is not sampled while
        // it is drawn into, and the result ends in B.
        for (int i = 0; i < 2; ++i) {
            device->SetRenderTarget(0, i == 0 ? glowA : glowB);
            device->SetPixelShader(glowBlur);
            // Set once: linear filtering then holds for the second pass and for the composite.
            if (i == 0)
                filter(0, D3DTEXF_LINEAR);
            textures.BindToSampler(0, i == 0 ? scene.glow->targetB->GetId() : scene.glow->targetA->GetId());
            device->SetPixelShaderConstantF(0, &scene.glow->blurTaps[0][0], 9);
            device->SetVertexShaderConstantF(11, half, 1);
            quadDraw(false);
        }
        device->SetRenderTarget(0, scene.backBuffer);
        // 7 leaves out the alpha bit, so the back buffer's alpha stays as it was.
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        // One and one add the glow to the frame: 0.5 in the frame and 0.25 of glow give 0.75.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetPixelShader(add);
        textures.BindToSampler(0, scene.glow->targetB->GetId());
        device->SetPixelShaderConstantF(0, colour, 1);
        device->SetPixelShaderConstantF(1, colour, 1);
        device->SetVertexShaderConstantF(11, half, 1);
        quadDraw(true);
        // Blur: first pass into B, one extra pass, composite.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        // Greater than 0 drops pixels whose alpha is exactly 0 and keeps the rest. It is switched
        // off again before the extra pass.
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        device->SetRenderState(D3DRS_ALPHAREF, 0);
        device->SetRenderTarget(0, blurB);
        device->SetVertexShader(blurVs);
        device->SetPixelShader(blurPs);
        filter(0, D3DTEXF_POINT);
        textures.BindToSampler(0, src);
        device->SetPixelShaderConstantF(0, &scene.blur->taps[0][0], 9);
        device->SetPixelShaderConstantF(9, zero4, 1);
        device->SetVertexShaderConstantF(11, half, 1);
        quadDraw(true);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device->SetRenderTarget(0, blurA);
        textures.BindToSampler(0, scene.blur->targetB->GetId());
        // The shader, the nine taps and point filtering still stand from the first pass, so just
        // this register and the half texel are sent again.
        device->SetPixelShaderConstantF(9, zero4, 1);
        device->SetVertexShaderConstantF(11, half, 1);
        quadDraw(false);
        device->SetRenderTarget(0, scene.backBuffer);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        // Ordinary alpha blending: a blur of 0.8 with alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetPixelShader(copy);
        // The half-size target is stretched over the frame here, so it is read with linear
        // filtering.
        filter(0, D3DTEXF_LINEAR);
        textures.BindToSampler(0, scene.blur->targetA->GetId());
        // Overwrites the first tap, which is why the taps are uploaded anew in every frame.
        device->SetPixelShaderConstantF(0, colour, 1);
        device->SetVertexShaderConstantF(11, half, 1);
        quadDraw(true);
        // Colour adjustment and gamma ramp: one pass each.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
        device->SetVertexShader(matrixVs);
        device->SetPixelShader(matrixPs);
        filter(0, D3DTEXF_POINT);
        textures.BindToSampler(0, src);
        device->SetPixelShaderConstantF(0, scene.matrix->desaturation, 1);
        device->SetPixelShaderConstantF(1, scene.matrix->contrast, 1);
        device->SetPixelShaderConstantF(2, scene.matrix->brightness, 1);
        device->SetPixelShaderConstantF(3, colour, 1);
        device->SetVertexShaderConstantF(11, half, 1);
        quadDraw(true);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
        device->SetVertexShader(rampVs);
        device->SetPixelShader(rampPs);
        textures.BindToSampler(0, src);
        textures.BindToSampler(1, scene.ramp->gradient->GetId());
        device->SetPixelShaderConstantF(0, scene.ramp->strength, 1);
        device->SetVertexShaderConstantF(11, half, 1);
        quadDraw(true);
        scene.display->EndFrame();
    }
    // GetSurface can give null, so each is checked before its reference is returned.
    for (IDirect3DSurface9* s : {glowA, glowB, blurA, blurB, sourceSurface})
        if (s)
            s->Release();
}

constexpr uint32_t kParticles = 2000;

tool::SPfxOverlay ParticleRecord()
{
    tool::SPfxOverlay record;
    record.count = kParticles;
    // At steps of 0.001 a life of 1e6 would take about a billion updates to run out, so no
    // particle ends during a run and the work per frame stays constant.
    record.life = 1e6f;
    record.lifeSpread = 0.0f;
    // The growth and travel times are divisors in the update, so they must not be zero.
    record.growthTime[0] = 5.0f;
    record.growthTime[1] = 7.0f;
    record.travelTime = 20.0f;
    record.angleSpread = 3.0f;
    return record;
}

void OverlayThroughTheClass(benchmark::State& state)
{
    Scene scene;
    scene.overlay = Make<CDspPostEffectOverlay>(tool::kPfxOverlay, ParticleRecord());
    CDspPostEffectOverlay& overlay = *scene.overlay;
    overlay.frameTime = 0.001f;
    for (auto _ : state) {
        scene.display->BeginFrame();
        // The step must equal dt in PlainParticleLoop, or the two would not move their particles
        // alike.
        overlay.Update(0.001f, nullptr);
        overlay.Prepare(scene.source.get(), kTexelW, kTexelH);
        overlay.Render(scene.source.get(), kTexelW, kTexelH);
        scene.display->EndFrame();
    }
}

// The particles as plain arrays, their update written out, and per particle
// the four vertex constants, the alpha and the draw.
void PlainParticleLoop(benchmark::State& state)
{
    Scene scene;
    scene.overlay = Make<CDspPostEffectOverlay>(tool::kPfxOverlay, ParticleRecord());
    scene.display->BeginFrame();
    // The timed loop sets no shaders or blend states and relies on what this one draw leaves on
    // the device.
    scene.overlay->Render(scene.source.get(), kTexelW, kTexelH);  // binds the programs
    scene.display->EndFrame();
    // A copy, so the loop starts from the particles the class made and leaves the class's own
    // alone.
    std::vector<SDspOverlayParticle> particles = scene.overlay->particles;
    IDirect3DDevice9* device = scene.device;
    const CDspUVVertices* quad = scene.overlay->Quad()->Vertices();
    IDirect3DVertexDeclaration9* declaration = DspEngine().shaderPool->Declaration(scene.overlay->QuadDeclaration());
    const float dt = 0.001f;
    for (auto _ : state) {
        scene.display->BeginFrame();
        for (SDspOverlayParticle& p : particles) {
            p.age += dt;
            if (p.age >= p.life + p.fadeTime)
                continue;
            // A particle covers the diagonal of its size in travelTime: a 3 by 4 size has diagonal
            // 5, and with 20 and a step of 0.001 it moves 0.00025.
            const float d = std::sqrt(p.size[0] * p.size[0] + p.size[1] * p.size[1]) * dt / p.travelTime;
            // Heading 0 moves towards negative y, and a quarter turn towards positive x.
            p.position[0] += std::sin(p.heading) * d;
            p.position[1] += -std::cos(p.heading) * d;
            p.alpha = 1.0f;
            // Growth rises linearly from 1: at age 5 a growth time of 5 gives 2, and one of 7
            // about 1.71.
            p.growth[0] = 1.0f + p.age / p.growthTime[0];
            p.growth[1] = 1.0f + p.age / p.growthTime[1];
        }
        for (SDspOverlayParticle& p : particles) {
            // Packs size and position into the four floats that register 11 takes in the draw
            // loop.
            p.rectangle[0] = p.size[0];
            p.rectangle[1] = p.size[1];
            p.rectangle[2] = p.position[0];
            p.rectangle[3] = p.position[1];
        }
        // Bound once per frame, since the particles share one quad and differ only in their
        // constants.
        DspEngine().bufferManager->SetStreamSource(quad->BufferId(), 0, 0, quad->Stride());
        device->SetVertexDeclaration(declaration);
        for (const SDspOverlayParticle& p : particles) {
            // Constants are uploaded as whole registers of four floats, so the short values are
            // padded with zeros.
            const float growth[4] = {p.growth[0], p.growth[1], 0, 0};
            const float alpha[4] = {p.alpha, 0, 0, 0};
            device->SetVertexShaderConstantF(11, p.rectangle, 1);
            device->SetVertexShaderConstantF(12, growth, 1);
            device->SetVertexShaderConstantF(13, p.rotation, 1);
            device->SetVertexShaderConstantF(14, p.transform, 1);
            device->SetPixelShaderConstantF(1, alpha, 1);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
        }
        scene.display->EndFrame();
    }
}

// Each class version is registered just before its plain counterpart, so the two times to compare
// stand next to each other in the results.
BENCHMARK(FiltersThroughTheClasses)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectFilterCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(OverlayThroughTheClass)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainParticleLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
