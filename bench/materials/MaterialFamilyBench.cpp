// 5,000 Begin calls cycling the ten members of the diffuse-specular and
// multi-platform materials (lit by a sun and two point lights, textures in
// every slot), beside the same cache and device calls made directly from
// values worked out once: the shader binds, the constants of the selected
// variants and the sampler states; headless, the call log off.
// goal: 1.5x SameFamilyCallsDirectly for FamilyBegin
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "materials/MtlDiffuseSpecular.h"
#include "materials/MtlMaterialCallbacks.h"
#include "materials/MtlMulPlat.h"
#include "base/BaseMemoryStream.h"
#include "shaders/DspGeneratedShader.h"
#include "tools/ToolMeshFileWriter.h"
#include "tools/ToolWindowedDisplay.h"

namespace {

// Measures what a material's own decisions add to Begin, by timing Begin and then the cache calls
// it ends in. Both benchmarks build a Scene with one material per code, read from records in
// memory. FamilyBegin calls Begin on them in turn; SameFamilyCallsDirectly first lets Record run
// each material once and turn the resulting cache state into an SPlan, then replays the plans in
// the same order. The caches are reached through the global DspEngine(), so one Scene has to be
// gone before the next is built.
constexpr int kBegins = 5000;
// Both loops index with % 10, so the number of codes has to stay ten. Record also looks up a
// material's code here by its index.
const char* const kCodes[] = {"da", "md", "mb", "ms", "mf", "ma", "mu", "ml", "mx", "m#"};

struct Scene {
    Scene()
    {
        display = ToolMakeWindowedDisplay();
        view = display->CreateView(0, 1);
        display->AddMaterialCallbacks(&callbacks);
        SDspDirectionalLight sun;
        sun.SetDirectionColor(CMatVector3(0.3f, -0.8f, 0.5f), CMatColor(0.9f, 0.85f, 0.7f));
        context.SetDirectionalLight(sun);
        for (int i = 0; i < 2; ++i) {
            SDspLight light(2);
            light.Set(CMatColor(1.0f, 0.5f, 0.25f), 2, CMatVector3(float(i), 2.0f, 3.0f), 8.0f, 1.0f, 0);
            context.AddPointLight(light);
        }
        for (const char* code : kCodes) {
            tool::SMaterialRecord r;
            // Packs the two characters high byte first: "da" is 0x64 and 0x61, giving 0x6461. The
            // uint8_t casts keep a negative char from spreading its sign bits.
            r.code = uint16_t(uint8_t(code[0]) << 8 | uint8_t(code[1]));
            r.textures = {{kDspIdDiffuse, "diffuse", 0},
                          {DspCustomId(1), "custom1", 0},
                          {kDspIdSpecular, "specular", 0},
                          {DspCustomId(2), "custom2", 0}};
            r.flags = code[0] == 'd' ? CMtlDiffuseSpecular::kUseOverlay : 0;
            const std::vector<uint8_t> bytes = tool::MaterialRecordBytes(r);
            CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
            materials.emplace_back(DspReadMaterial(in));
        }
    }
    ~Scene()
    {
        // Materials are destroyed while the display still exists, and the callbacks are
        // unregistered before the member they point to dies with the Scene.
        materials.clear();
        display->RemoveMaterialCallbacks(&callbacks);
        view->Release();
        display->Release();
        DspClearEngine();
    }
    CDspMainDX9* display;
    CDspView* view;
    CMtlMaterialCallbacks callbacks;
    CDspContext context;
    std::vector<std::unique_ptr<CDspMaterial>> materials;
};

void FamilyBegin(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        for (int i = 0; i < kBegins; ++i) {
            benchmark::DoNotOptimize(scene.materials[size_t(i) % 10]->Begin(*scene.view, scene.context, nullptr));
        }
    }
    // Multiplied by the iterations, divided by the time and inverted, this shows seconds per
    // Begin: 1 ms for 5000 gives 200 ns.
    state.counters["per_begin"] =
        benchmark::Counter(double(kBegins), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(FamilyBegin)->Unit(benchmark::kMicrosecond);

// One member's Begin as plain calls.
struct SPlan {
    int32_t vertexShader = -1;
    int32_t pixelShader = -1;
    int32_t vertexRegister = -1;
    std::vector<float> vertexConstants;
    // The values hold four floats per register, so the register count is values.size() / 4.
    struct Block {
        uint32_t first;
        std::vector<float> values;
    };
    std::vector<Block> pixelBlocks;
    struct Sampler {
        uint32_t sampler;
        // Not owned by the plan, so the Scene it was recorded from has to outlive it.
        CDspTexture* texture;
        uint32_t filter, address;
    };
    std::vector<Sampler> samplers;
    uint32_t blendPreset = 0, alphaTest = 0;
    float alphaReference = 0.0f;
};

// Reads back what a member's Begin left in the caches and the device.
SPlan Record(Scene& scene, CDspMaterial& material, size_t index)
{
    CDspRenderStateCacheDX9& states = *DspEngine().renderStateCache;
    CDspVertexStateCacheDX9& vertex = *DspEngine().vertexStateCache;
    // Empties the slots so that a texture found after Begin was put there by this material and not
    // by the one recorded before.
    for (uint32_t s = 0; s < CDspRenderStateCacheDX9::kSamplers; ++s) {
        states.SetTexture(s, nullptr);
    }
    material.Begin(*scene.view, scene.context, nullptr);
    SPlan plan;
    plan.vertexShader = vertex.vertexShader;
    plan.pixelShader = states.pixelShader;
    // Vertex constants: the two coordinate transforms or the one layer or
    // diffuse transform; pixel constants: lights, ambient, material.
    // The blocks as the variants' tables lay them out (lights first, then
    // ambient, spots, the material's constant).
    const char* code = kCodes[index];
    const bool da = code[0] == 'd';
    const bool unshaded = code[1] == 'u' || code[1] == 'l' || code[1] == '#';
    plan.vertexRegister = 11;
    // Just the size matters here, as every float is 0.5 and not read back: two registers for "da",
    // none for "mu", one for the rest.
    plan.vertexConstants.assign(da ? 8 : unshaded && code[1] == 'u' ? 0 : 4, 0.5f);
    IDirect3DDevice9* device = scene.display->Device();
    std::vector<float> all(32 * 4);
    // Reads 32 registers, which covers the highest one used below, register 14.
    device->GetPixelShaderConstantF(0, all.data(), 32);
    auto block = [&](uint32_t first, uint32_t count) {
        plan.pixelBlocks.push_back({first, std::vector<float>(all.begin() + 4 * first, all.begin() + 4 * (first + count))});
    };
    // The split into blocks is kept because each block becomes a call of its own in the replay:
    // four calls and 15 registers for "da", two and 5 for "mx", three and 7 for the other shaded
    // ones, none for "mu", "ml" and "m#".
    if (da) {
        block(0, 6);
        block(6, 2);
        block(8, 6);
        block(14, 1);
    } else if (code[1] == 'x') {
        block(0, 4);
        block(4, 1);
    } else if (!unshaded) {
        block(0, 4);
        block(4, 2);
        block(6, 1);
    }
    for (uint32_t s = 0; s < CDspRenderStateCacheDX9::kSamplers; ++s) {
        // Slots that Begin left empty are skipped, so the replay touches just the samplers in use.
        if (states.textures[s]) {
            plan.samplers.push_back({s, states.textures[s], states.filter[s], states.address[s][0]});
        }
    }
    plan.blendPreset = states.blendPreset;
    plan.alphaTest = states.alphaTestMode;
    plan.alphaReference = states.alphaReference;
    return plan;
}

void SameFamilyCallsDirectly(benchmark::State& state)
{
    Scene scene;
    std::vector<SPlan> plans;
    // Recording happens before the timed loop, in the order of kCodes, so plan i belongs to
    // material i.
    for (size_t i = 0; i < scene.materials.size(); ++i) {
        plans.push_back(Record(scene, *scene.materials[i], i));
    }
    CDspRenderStateCacheDX9& states = *DspEngine().renderStateCache;
    CDspVertexStateCacheDX9& vertex = *DspEngine().vertexStateCache;
    for (auto _ : state) {
        for (int i = 0; i < kBegins; ++i) {
            const SPlan& p = plans[size_t(i) % 10];
            vertex.SetVertexShader(p.vertexShader);
            // The plan for "mu" has no vertex constants, so the call is left out instead of being
            // made with a count of zero.
            if (!p.vertexConstants.empty()) {
                vertex.SetVertexShaderConstants(uint32_t(p.vertexRegister), p.vertexConstants.data(),
                                                uint32_t(p.vertexConstants.size() / 4));
            }
            for (const SPlan::Block& b : p.pixelBlocks) {
                states.SetPixelShaderConstants(b.first, b.values.data(), uint32_t(b.values.size() / 4));
            }
            states.SetPixelShader(p.pixelShader);
            for (const SPlan::Sampler& s : p.samplers) {
                DspBindMaterialTexture(int32_t(s.sampler), s.texture);
                states.SetSamplerFilter(s.sampler, s.filter);
                states.SetSamplerAddress(s.sampler, s.address);
            }
            states.SetBlendMode(p.blendPreset, p.alphaTest, p.alphaReference);
            benchmark::DoNotOptimize(p.pixelShader);
        }
    }
    state.counters["per_begin"] =
        benchmark::Counter(double(kBegins), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(SameFamilyCallsDirectly)->Unit(benchmark::kMicrosecond);

}  // namespace
