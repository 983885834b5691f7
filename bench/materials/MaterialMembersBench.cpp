// 5,000 Begin calls cycling the seven specular, normal-mapped, transparent
// and translucent members, each drawn as the mesh drawing asks it (Begin,
// the pass questions, EndRender: 'sl' answers two additive passes under
// five lights), beside the same cache and device calls made directly from
// values recorded once: the shader binds, the constants the selected
// variants received, the sampler states and the presets; headless, the
// call log off. The environment has a cube map, a background with its
// matrix, a reflection and two light maps.
// goal: 1.5x MemberCallsDirectly for MemberBegin
//
// Beside them the layered members the characters draw every frame: 5,000
// Begin calls alternating 'mn' (light-mapped, then not) and 'st' skinned by
// 40 bones, against the same calls made directly.
// goal: 1.5x LayeredCallsDirectly for LayeredBegin
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "materials/MtlLayered.h"
#include "materials/MtlMaterialCallbacks.h"
#include "materials/MtlSpecularNormal.h"
#include "materials/MtlTransparent.h"
#include "scene/ScnRenderEnvironment.h"
#include "tools/ToolMeshFileWriter.h"
#include "tools/ToolWindowedDisplay.h"

namespace {

// Times the material code and a recorded replay of its cache calls over the same draws, so that
// the difference is the cost of deciding what to set. A Scene holds the display, environment,
// lights and materials; LayeredScene adds two more materials and contexts with and without light
// map and skin. Record fills the shader constants with a marker, runs one Begin and keeps what it
// finds in an SPlan, and PlayPlans replays a list of plans for both direct benchmarks. Recording
// has to finish before the replay, as both work on the caches behind DspEngine().
constexpr int kBegins = 5000;
// Shader model 3 in Direct3D 9 has 224 float registers for pixel shaders and 256 for vertex
// shaders.
constexpr uint32_t kPixelRegisters = 224;
constexpr uint32_t kVertexRegisters = 256;
// Marks registers not yet written. The comparison is exact, which works because -12345 can be held
// by a float without rounding.
constexpr float kUnwritten = -12345.0f;
const char* const kCodes[] = {"sa", "sl", "tn", "mm", "tm", "mt", "tl"};
// Derived from the list, so the loops follow when a code is added. A new code with extra passes or
// state to restore also needs its case in Record.
constexpr size_t kMembers = sizeof(kCodes) / sizeof(kCodes[0]);

struct Scene {
    Scene()
    {
        display = ToolMakeWindowedDisplay();
        view = display->CreateView(0, 1);
        display->AddMaterialCallbacks(&callbacks);
        for (int i = 0; i < 5; ++i) {
            SDspLight light(2);
            light.Set(CMatColor(1.0f, 0.5f, 0.25f), 2, CMatVector3(float(i), 2.0f, 3.0f), 8.0f, 1.0f, 0);
            context.AddPointLight(light);
        }
        for (auto& t : textures) {
            t = std::make_unique<CDspStdTexture>(8, 8, 0, 0);
        }
        environment.SetExternalTexture(4, textures[0].get(), CMatMatrix44());
        environment.SetExternalTexture(8, textures[1].get(), CMatMatrix44());
        environment.SetExternalTexture(3, textures[2].get(), CMatMatrix44());
        environment.SetTexture(21, textures[3].get());
        environment.SetTexture(22, textures[4].get());
        // The binding names its textures by id, so 21 and 22 must match the two SetTexture calls
        // above.
        binding.textureIds[0] = 21;
        binding.textureIds[1] = 22;
        // The context keeps plain pointers to members of this Scene, so a Scene must stay where it
        // was built.
        context.environment = &environment;
        context.lightMap = &binding;
        context.SetRenderPass(3);
        for (const char* code : kCodes) {
            materials.emplace_back(Make(code, 0x3, {0, 1, 0, 1}));
        }
    }
    // A material of the code from a record with every slot.
    static CDspMaterial* Make(const char* code, uint32_t flags, std::vector<uint32_t> enumValues)
    {
        tool::SMaterialRecord r;
        r.code = uint16_t(uint8_t(code[0]) << 8 | uint8_t(code[1]));
        r.textures = {{kDspIdDiffuse, "diffuse", 0},
                      {kDspIdNormals, "normals", 0},
                      {kDspIdSpecular, "specular", 0},
                      {DspCustomId(1), "custom1", 0},
                      {DspCustomId(2), "custom2", 0}};
        r.flags = flags;
        r.enumValues = std::move(enumValues);
        const std::vector<uint8_t> bytes = tool::MaterialRecordBytes(r);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        return DspReadMaterial(in);
    }
    ~Scene()
    {
        // The materials go while the display and engine still exist, and the engine is cleared
        // last.
        materials.clear();
        context.environment = nullptr;
        display->RemoveMaterialCallbacks(&callbacks);
        view->Release();
        display->Release();
        DspClearEngine();
    }
    // One draw's material calls as the mesh drawing makes them.
    void Draw(CDspMaterial& material)
    {
        benchmark::DoNotOptimize(material.Begin(*view, context, nullptr));
        // Begin has set up pass 0, so the questions start at 1. With 'sl' passes 1 and 2 are
        // accepted and 3 refused, leaving pass at 3; a material with one pass leaves it at 1.
        // EndRender is thus told whether there were extra passes.
        uint32_t pass = 1;
        while (material.NextPass(*view, context, pass)) {
            ++pass;
        }
        material.EndRender(0, pass > 1);
    }
    CDspMainDX9* display;
    CDspView* view;
    CMtlMaterialCallbacks callbacks;
    CDspContext context;
    CScnRenderEnvironment environment;
    SDspLightMapBinding binding;
    std::unique_ptr<CDspTexture> textures[5];
    std::vector<std::unique_ptr<CDspMaterial>> materials;
};

void MemberBegin(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        for (int i = 0; i < kBegins; ++i) {
            scene.Draw(*scene.materials[size_t(i) % kMembers]);
        }
    }
    state.counters["per_begin"] =
        benchmark::Counter(double(kBegins), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(MemberBegin)->Unit(benchmark::kMicrosecond);

// One member's draw as plain calls.
struct SPlan {
    struct Block {
        uint32_t first;
        std::vector<float> values;
    };
    struct Sampler {
        uint32_t sampler;
        CDspTexture* texture;
        uint32_t filter, address;
    };
    int32_t vertexShader = -1;
    int32_t pixelShader = -1;
    std::vector<Block> vertexBlocks;
    std::vector<Block> pixelBlocks;
    std::vector<Sampler> samplers;
    uint32_t blendPreset = 0, alphaTest = 0, depthPreset = 0, cullMode = 0;
    float alphaReference = 0.0f;
    // Worked out from the code and the light count, since Record runs Begin alone and does not ask
    // for passes.
    uint32_t extraPasses = 0;
    // After the draw: back to opaque, or back to the depth found.
    bool endOpaque = false, endDepth = false, endLess = false;
    uint32_t depthBefore = 0;
};

// The runs of registers a Begin wrote over the marker.
std::vector<SPlan::Block> Written(const std::vector<float>& all, uint32_t registers)
{
    std::vector<SPlan::Block> blocks;
    for (uint32_t r = 0; r < registers;) {
        // A register counts as untouched when x and y both still hold the marker; z and w are not
        // looked at.
        if (all[4 * r] == kUnwritten && all[4 * r + 1] == kUnwritten) {
            ++r;
            continue;
        }
        // Extends the run to the next untouched register or the end. If 0, 1 and 3 were written,
        // the result is a block at 0 with 8 floats and one at 3 with 4. Writes to neighbouring
        // registers merge into one block.
        uint32_t end = r;
        while (end < registers && !(all[4 * end] == kUnwritten && all[4 * end + 1] == kUnwritten)) {
            ++end;
        }
        blocks.push_back({r, std::vector<float>(all.begin() + 4 * r, all.begin() + 4 * end)});
        r = end;
    }
    return blocks;
}

// Reads back what a member's draw left in the caches and the device.
SPlan Record(Scene& scene, CDspMaterial& material, const char* code, const CDspContext* drawn = nullptr)
{
    const CDspContext& context = drawn ? *drawn : scene.context;
    CDspRenderStateCacheDX9& states = *DspEngine().renderStateCache;
    CDspVertexStateCacheDX9& vertex = *DspEngine().vertexStateCache;
    IDirect3DDevice9* device = scene.display->Device();
    // Old bindings are dropped so that a texture found after Begin is this material's.
    for (uint32_t s = 0; s < CDspRenderStateCacheDX9::kSamplers; ++s) {
        states.SetTexture(s, nullptr);
    }
    const std::vector<float> marker(kVertexRegisters * 4, kUnwritten);
    states.SetPixelShaderConstants(0, marker.data(), kPixelRegisters);
    // Starts at 11 so that the view's constants in registers 0 to 10 stay intact for Begin; the
    // marker goes into the remaining 245.
    vertex.SetVertexShaderConstants(11, marker.data(), kVertexRegisters - 11);
    SPlan plan;
    plan.depthBefore = states.depthPreset;
    material.Begin(*scene.view, context, nullptr);
    plan.vertexShader = vertex.vertexShader;
    plan.pixelShader = states.pixelShader;
    std::vector<float> all(kVertexRegisters * 4);
    device->GetPixelShaderConstantF(0, all.data(), kPixelRegisters);
    plan.pixelBlocks = Written(all, kPixelRegisters);
    device->GetVertexShaderConstantF(0, all.data(), kVertexRegisters);
    // These were not marked, so Written would report them as the material's work. Setting x and y
    // is enough for its test.
    for (uint32_t r = 0; r < 11; ++r) {
        all[4 * r] = all[4 * r + 1] = kUnwritten;  // the view's block
    }
    plan.vertexBlocks = Written(all, kVertexRegisters);
    for (uint32_t s = 0; s < CDspRenderStateCacheDX9::kSamplers; ++s) {
        if (states.textures[s]) {
            plan.samplers.push_back({s, states.textures[s], states.filter[s], states.address[s][0]});
        }
    }
    // The presets are read before EndRender below, which may set them back.
    plan.blendPreset = states.blendPreset;
    plan.alphaTest = states.alphaTestMode;
    plan.alphaReference = states.alphaReference;
    plan.depthPreset = states.depthPreset;
    plan.cullMode = states.cullMode;
    const std::string c = code;
    // Two lights per extra pass, rounded down: five lights give 2, one light gives 0, and then
    // neither end step for 'sl' applies.
    plan.extraPasses = c == "sl" ? uint32_t(context.lightCount / 2) : 0u;
    plan.endOpaque = c == "tl" || (c == "sl" && plan.extraPasses > 0);
    plan.endLess = c == "sl" && plan.extraPasses > 0;
    plan.endDepth = c == "tm";
    material.EndRender(0, false);
    return plan;
}

// Plays the recorded plans in turn.
void PlayPlans(benchmark::State& state, const std::vector<SPlan>& plans);

void MemberCallsDirectly(benchmark::State& state)
{
    Scene scene;
    std::vector<SPlan> plans;
    // Recorded in the order MemberBegin draws, so both benchmarks go through the materials in the
    // same sequence.
    for (size_t i = 0; i < kMembers; ++i) {
        plans.push_back(Record(scene, *scene.materials[i], kCodes[i]));
    }
    PlayPlans(state, plans);
}
BENCHMARK(MemberCallsDirectly)->Unit(benchmark::kMicrosecond);

void PlayPlans(benchmark::State& state, const std::vector<SPlan>& plans)
{
    const size_t count = plans.size();
    CDspRenderStateCacheDX9& states = *DspEngine().renderStateCache;
    CDspVertexStateCacheDX9& vertex = *DspEngine().vertexStateCache;
    for (auto _ : state) {
        for (int i = 0; i < kBegins; ++i) {
            const SPlan& p = plans[size_t(i) % count];
            // Read per draw from the live cache, as the depth to return to is the one the previous
            // plan left.
            const uint32_t depthBefore = states.depthPreset;
            vertex.SetVertexShader(p.vertexShader);
            for (const SPlan::Block& b : p.vertexBlocks) {
                vertex.SetVertexShaderConstants(b.first, b.values.data(), uint32_t(b.values.size() / 4));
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
            states.SetDepthMode(p.depthPreset);
            states.SetCullMode(p.cullMode);
            // An extra pass costs the two preset calls; shaders, constants and textures are not
            // set again.
            for (uint32_t pass = 0; pass < p.extraPasses; ++pass) {
                states.SetBlendMode(1, 0, 0.5f);
                states.SetDepthMode(7);
            }
            // The end steps run blend first, then depth. Record does not set endLess and endDepth
            // together, so at most one depth call follows.
            if (p.endOpaque) {
                states.SetBlendMode(0, 0, 0.5f);
            }
            if (p.endLess) {
                states.SetDepthMode(3);
            }
            if (p.endDepth) {
                states.SetDepthMode(depthBefore);
            }
            benchmark::DoNotOptimize(p.pixelShader);
        }
    }
    state.counters["per_begin"] =
        benchmark::Counter(double(kBegins), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 'mn' with every slot, drawn light-mapped and not; 'st' with both
// overlays, skinned by 40 bones.
struct LayeredScene : Scene {
    static constexpr uint32_t kBones = 40;
    LayeredScene()
    {
        for (uint32_t b = 0; b < kBones; ++b) {
            const float t = 0.01f * float(b);
            bones.insert(bones.end(), {CMatVector4(1, t, 0, t), CMatVector4(-t, 1, 0, 0), CMatVector4(0, 0, 1, -t)});
            slots[b] = uint16_t(b);
        }
        // Stores the address of the vector's data, so bones must be complete here and not grow
        // later.
        skin = {slots, kBones, bones.data(), false};
        plain = context;
        plain.lightMap = nullptr;
        // Copied from plain after the light map is cleared, so the skinned draws have none either.
        skinned = plain;
        skinned.skin = &skin;
        for (const char* code : {"mn", "st"}) {
            layered.emplace_back(Make(code, 0x7, {2, 1}));
        }
        // The two materials alternate, also where the cycle wraps from 3 to 0, so no draw follows
        // one of the same material.
        draws[0] = {layered[0].get(), &context};
        draws[1] = {layered[1].get(), &skinned};
        draws[2] = {layered[0].get(), &plain};
        draws[3] = {layered[1].get(), &skinned};
    }
    struct SDraw {
        CDspMaterial* material;
        const CDspContext* context;
    };
    std::vector<CMatVector4> bones;
    uint16_t slots[kBones] = {};
    SDspSkin skin;
    CDspContext plain, skinned;
    // Destroyed before the base destructor's body runs, hence while display and engine still
    // exist.
    std::vector<std::unique_ptr<CDspMaterial>> layered;
    SDraw draws[4];
};

void LayeredBegin(benchmark::State& state)
{
    LayeredScene scene;
    for (auto _ : state) {
        for (int i = 0; i < kBegins; ++i) {
            const LayeredScene::SDraw& d = scene.draws[size_t(i) % 4];
            benchmark::DoNotOptimize(d.material->Begin(*scene.view, *d.context, nullptr));
            // Asked once with the answer unused: these draws are treated as having one pass, which
            // is also what Record assumes for them.
            d.material->NextPass(*scene.view, *d.context, 1);
            d.material->EndRender(0, false);
        }
    }
    state.counters["per_begin"] =
        benchmark::Counter(double(kBegins), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(LayeredBegin)->Unit(benchmark::kMicrosecond);

void LayeredCallsDirectly(benchmark::State& state)
{
    LayeredScene scene;
    std::vector<SPlan> plans;
    for (const LayeredScene::SDraw& d : scene.draws) {
        // The empty code matches none of the special cases in Record, so these plans get no extra
        // passes or end steps. There is one plan per draw, so 'mn' is recorded twice, once with
        // the light map and once without.
        plans.push_back(Record(scene, *d.material, "", d.context));
    }
    PlayPlans(state, plans);
}
BENCHMARK(LayeredCallsDirectly)->Unit(benchmark::kMicrosecond);

}  // namespace
