// An effect of a local-space emitter (three streams, blend index 1), a
// world-space emitter (instance stream, blend index 2) and a point light
// over the lit scene's ground, updated for half a second and drawn through
// its effect node in a scene list on the OpenGL back end: the frame equals
// the reference renderer's, which runs the library's own programs in the
// interpreter over the same streams.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMesh.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspShaderPoolDX9.h"
#include "effects/EftEffect.h"
#include "effects/EftEffectNodes.h"
#include "effects/EftEffectTemplate.h"
#include "effects/EftManager.h"
#include "materials/DspStaticMesh.h"
#include "fendrix/include/FdxRenderElement.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnList.h"
#include "scene/ScnNode.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/platform/d3d9/gl/scene/GLRepeatingNodes.h"
#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolEmitterRecord.h"

namespace {

namespace d3d = platform::d3d9;
namespace sh = platform::d3d9::shader;
using gltest::CapturedImage;

using gltest::CMeshNode;
using gltest::CRepeatingMaterial;

// Builds an effect file in memory, loads it through the effect manager, runs it for half a second
// and draws it over the lit ground, then compares the frame with a reference renderer. The ground
// meshes are mirrored into the reference while the device draws them. The two particle draws are
// repeated afterwards from their draw snapshots, with shader constants and textures read back from
// the device. That second step therefore runs before the view ends. The node is built from the
// template and the template is loaded by the manager, so teardown frees them in the reverse order.
SToolEffectEntry Emitter(const char* name, uint32_t space, uint32_t blend, uint32_t count)
{
    SToolEmitterRecord record;
    record.count.maxCount = count;
    record.count.lifetime = 1.5f;
    record.look.blendMode = blend;
    record.look.textureName = "crate.dds";
    // With a lifetime of 1.5 and a run of half a second, a particle is at most a third of the way
    // through its life when the frame is drawn.
    record.look.frames = {{0.0f, 0.0f, 1.0f, 1.0f}};
    record.ramp.colorKeys = {{1.0f, 0.6f, 0.2f, 0.0f}, {0.3f, 0.3f, 0.9f, 1.0f}};
    record.ramp.sizeKeys = {{0.25f, 0.0f}, {0.5f, 1.0f}};
    record.ramp.alphaPair = {0.9f, 0.9f, 0.0f, 0.0f};
    record.motion.flags = space;
    record.motion.words[1] = 1.0f;
    record.motion.words[7] = 0.8f;  // speed
    record.motion.words[24] = 0.1f;
    record.motion.words[25] = 0.4f;
    record.motion.words[26] = 0.0f;
    SToolEffectEntry entry;
    entry.name = name;
    entry.tag = kToolEffectTagEmitter;
    entry.record = ToolMakeEmitterRecord(record);
    return entry;
}

std::vector<uint8_t> EffectFile()
{
    SToolEffectFile file;
    // The order of the entries matters: the test takes the effect's node 0 for the first emitter
    // and node 1 for the second, and casts both without a check.
    file.entries.push_back(Emitter("Sparks", 0x2, 1, 12));
    file.entries.push_back(Emitter("Smoke", 0x8, 2, 16));
    SToolEffectEntry light;
    light.name = "Glow";
    light.tag = kToolEffectTagPointLight;
    SToolPointLightRecord record;
    // Both keys carry the same colour, and both range keys the same 4.0, so the light looks the
    // same at any age and the frame doesn't depend on when it started.
    record.colorKeys = {{1.0f, 0.5f, 0.1f, 0.0f}, {1.0f, 0.5f, 0.1f, 1.0f}};
    record.rangeKeys = {{4.0f, 0.0f}, {4.0f, 1.0f}};
    light.record = ToolMakePointLightRecord(record);
    file.entries.push_back(light);
    return ToolMakeEffectFile(file);
}

// Copies the whole vertex buffer behind a buffer manager id. An unknown id, a record without a
// buffer or a failed lock gives an empty vector, which RepeatElement treats as a failure.
std::vector<uint8_t> ReadVertexBuffer(int32_t id)
{
    auto* buffers = static_cast<CDspBufferDX9*>(DspEngine().bufferManager);
    const CDspBufferDX9::VertexRecord* record = buffers->Vertex(id);
    std::vector<uint8_t> bytes;
    if (!record || !record->buffer) {
        return bytes;
    }
    D3DVERTEXBUFFER_DESC desc;
    record->buffer->GetDesc(&desc);
    void* bits = nullptr;
    // A lock with offset 0 and size 0 covers the entire buffer. The copy thus begins at the
    // buffer's first byte, and the caller has to add a stream's own offset.
    if (record->buffer->Lock(0, 0, &bits, D3DLOCK_READONLY) == D3D_OK) {
        bytes.assign(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + desc.Size);
        record->buffer->Unlock();
    }
    return bytes;
}

std::vector<uint16_t> ReadIndexBuffer(int32_t id)
{
    auto* buffers = static_cast<CDspBufferDX9*>(DspEngine().bufferManager);
    const CDspBufferDX9::IndexRecord* record = buffers->Index(id);
    std::vector<uint16_t> indices;
    if (!record || !record->buffer) {
        return indices;
    }
    D3DINDEXBUFFER_DESC desc;
    record->buffer->GetDesc(&desc);
    void* bits = nullptr;
    if (record->buffer->Lock(0, 0, &bits, D3DLOCK_READONLY) == D3D_OK) {
        // The buffer is taken to hold 16-bit indices, so 72 bytes give 36 entries. Buffers with
        // 32-bit indices would come out as twice as many wrong values.
        indices.resize(desc.Size / 2);
        std::memcpy(indices.data(), bits, indices.size() * 2);
        record->buffer->Unlock();
    }
    return indices;
}

// Goes from the manager's handle to the pool's id and from there to the pool's record. The result
// points into that record and isn't a copy, so it is good only while the pool keeps the record;
// null means there is none.
const std::vector<DWORD>* ShaderCode(const CEftManager& manager, int32_t handle)
{
    const SDspShaderRecord* record = DspEngine().shaderPool->Shader(manager.GetShader(handle));
    return record ? &record->code : nullptr;
}

// Adds the effect objects to the lit scene fixture, along with the code that replays one particle
// draw in the reference renderer.
class EftEffectFrameTest : public gltest::LitSceneFixture {
protected:
    void TearDown() override
    {
        // The node holds on to the template it was built from, and the template came from the
        // manager, so each goes before what it depends on. The base fixture, whose display they
        // were made on, is taken down last.
        node_.reset();
        effectTemplate_.reset();
        CEftManager::DestroyInstance();
        LitSceneFixture::TearDown();
    }

    static CDspContext Environment()
    {
        CDspContext context;
        context.SetAmbientColor(CMatColor(0.12f, 0.12f, 0.15f), 0);
        SDspDirectionalLight sun;
        sun.SetDirectionColor(CMatVector3(0.4f, -0.8f, 0.45f), CMatColor(0.25f, 0.24f, 0.22f));
        context.SetDirectionalLight(sun);
        return context;
    }

    // Repeats one element's draw of the frame: the library's programs, the
    // device's constants with the element's own on top (they were the last
    // its draw saw), the element's streams and indices, the draw's states
    // and the texture bound.
    void RepeatElement(d3d::test::ReferenceRenderer& reference, const d3d::DrawSnapshot& draw,
                       const CEftEffectElementRenderNode& element)
    {
        const CEftManager& manager = *CEftManager::GetInstance();
        const SFdxRenderParameters& parameters = element.Material().ElementTemplate().GetRenderParameters();
        const std::vector<DWORD>* vertexCode = ShaderCode(manager, parameters.vertexShader);
        const std::vector<DWORD>* pixelCode = ShaderCode(manager, parameters.pixelShader);
        // A fatal assertion in this helper leaves only the helper. The test's loop goes on with
        // the next element, so one broken draw can be followed by further failures.
        ASSERT_TRUE(vertexCode && pixelCode);
        // The pool stores DWORDs and the reference takes uint32_t, which need not be the same
        // type, so the code is converted element by element.
        ASSERT_TRUE(reference.SetShaders(std::vector<uint32_t>(vertexCode->begin(), vertexCode->end()),
                                         std::vector<uint32_t>(pixelCode->begin(), pixelCode->end())));
        IDirect3DDevice9* device = frame_.Device();
        // Room for 256 registers of four floats. The same array then serves the 224 pixel
        // registers, which is why the vertex constants are handed over before the second read.
        float constants[256 * 4];
        device->GetVertexShaderConstantF(0, constants, 256);
        reference.SetVertexConstants(0, constants, 256);
        device->GetPixelShaderConstantF(0, constants, 224);
        reference.SetPixelConstants(0, constants, 224);
        const CEftDrawData& data = element.DrawData();
        // The device is read after both elements have drawn, so a register that both use holds the
        // later element's value. Writing this element's own constants last puts back what its draw
        // used.
        for (uint32_t i = 0; i < data.vertexConstantCount; ++i) {
            reference.SetVertexConstants(data.vertexConstants[i].firstRegister, data.vertexConstants[i].data,
                                         data.vertexConstants[i].count);
        }
        for (uint32_t i = 0; i < data.pixelConstantCount; ++i) {
            reference.SetPixelConstants(data.pixelConstants[i].firstRegister, data.pixelConstants[i].data,
                                        data.pixelConstants[i].count);
        }
        for (uint32_t s = 0; s < draw.samplerCount; ++s) {
            const d3d::SamplerSnapshot& sampler = draw.samplers[s];
            IDirect3DBaseTexture9* base = nullptr;
            // The snapshot keeps only an id of the texture, so the object is fetched from the
            // device and compared with that id. GetTexture adds a reference, which the Release
            // below gives back.
            device->GetTexture(sampler.sampler, &base);
            ASSERT_NE(nullptr, base);
            ASSERT_EQ(d3d::test::ObjectId(base), sampler.texture) << "the texture is still bound";
            auto* texture = static_cast<IDirect3DTexture9*>(base);
            D3DSURFACE_DESC desc;
            ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
            D3DLOCKED_RECT rect;
            ASSERT_EQ(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
            // The texture is built between lock and unlock because the locked bits may be read
            // only in that span. Only the top mip level is taken.
            textures_.push_back(std::make_unique<d3d::test::CodecTexture>(
                desc.Format, desc.Width, desc.Height, static_cast<const uint8_t*>(rect.pBits), size_t(rect.Pitch)));
            texture->UnlockRect(0);
            base->Release();
            ASSERT_TRUE(textures_.back()->Ok());
            sh::SamplerSettings settings;
            settings.addressU = gltest::Address(sampler.states[D3DSAMP_ADDRESSU]);
            settings.addressV = gltest::Address(sampler.states[D3DSAMP_ADDRESSV]);
            settings.magFilter = gltest::Filter(sampler.states[D3DSAMP_MAGFILTER]);
            settings.minFilter = gltest::Filter(sampler.states[D3DSAMP_MINFILTER]);
            // The reference gets a bare pointer, so the texture stays in the fixture's list until
            // the test is over. The list holds unique pointers, and its growth leaves the textures
            // where they are.
            reference.SetTexture(sampler.sampler, textures_.back().get(), settings);
        }
        // From here on the states come from the snapshot and not from the device, because a later
        // draw may have changed the device's states since.
        reference.SetCull(D3DCULL(draw.RenderState(D3DRS_CULLMODE)));
        reference.SetDepth(draw.RenderState(D3DRS_ZENABLE) != 0, draw.RenderState(D3DRS_ZWRITEENABLE) != 0,
                           D3DCMPFUNC(draw.RenderState(D3DRS_ZFUNC)));
        reference.SetBlend(draw.RenderState(D3DRS_ALPHABLENDENABLE) != 0, D3DBLENDOP(draw.RenderState(D3DRS_BLENDOP)),
                           D3DBLEND(draw.RenderState(D3DRS_SRCBLEND)), D3DBLEND(draw.RenderState(D3DRS_DESTBLEND)));
        reference.SetAlphaTest(draw.RenderState(D3DRS_ALPHATESTENABLE) != 0,
                               D3DCMPFUNC(draw.RenderState(D3DRS_ALPHAFUNC)), draw.RenderState(D3DRS_ALPHAREF));
        reference.SetColorWrite(draw.RenderState(D3DRS_COLORWRITEENABLE));

        const CEftMesh& mesh = element.Mesh();
        const std::vector<D3DVERTEXELEMENT9>* declaration =
            DspEngine().shaderPool->DeclarationElements(uint32_t(mesh.DeclarationId()));
        ASSERT_NE(nullptr, declaration);
        // The pool's list ends with the D3DDECL_END marker. The reference takes real elements
        // only, so the last entry is left off.
        std::vector<D3DVERTEXELEMENT9> elements(declaration->begin(), declaration->end() - 1);
        std::vector<std::vector<uint8_t>> bytes;
        std::vector<d3d::test::ReferenceRenderer::Stream> streams;
        for (uint32_t i = 0; i < mesh.streamCount; ++i) {
            const CDspVertices* vertices = mesh.GetVertices(i);
            // Buffer and offset are checked against the recorded draw, to make sure that the bytes
            // read back are the ones this draw used and not those of the other element.
            ASSERT_EQ(d3d::test::ObjectId(static_cast<CDspBufferDX9*>(DspEngine().bufferManager)
                                              ->Vertex(vertices->BufferId())
                                              ->buffer),
                      draw.streams[i].buffer);
            ASSERT_EQ(vertices->Offset(), draw.streams[i].offset);
            bytes.push_back(ReadVertexBuffer(vertices->BufferId()));
            ASSERT_FALSE(bytes.back().empty());
        }
        for (uint32_t i = 0; i < mesh.streamCount; ++i) {
            const CDspVertices* vertices = mesh.GetVertices(i);
            // The streams point into the copies, past each stream's own offset, so the copies must
            // stay alive until the reference has drawn.
            streams.push_back({bytes[i].data() + vertices->Offset(), vertices->Stride()});
        }
        const std::vector<uint16_t> all = ReadIndexBuffer(mesh.GetIndices()->BufferId());
        std::vector<uint32_t> indices;
        // The draw is a triangle list of three indices per primitive. A start of 6 with 2
        // primitives reads entries 6 to 11.
        for (UINT i = draw.start; i < draw.start + draw.primitiveCount * 3; ++i) {
            ASSERT_LT(i, all.size());
            ASSERT_LT(all[i], mesh.vertexCount) << "within the draw's vertex range";
            indices.push_back(all[i]);
        }
        reference.DrawTriangles(elements, streams, indices);
    }

    std::unique_ptr<CEftEffectTemplate> effectTemplate_;
    std::unique_ptr<CScnEffectNode> node_;
    // Owns the decoded textures, which the reference renderer knows only by pointer.
    std::vector<std::unique_ptr<d3d::test::CodecTexture>> textures_;
};

PICTURE_CHECK_F(EftEffectFrameTest, AnEffectThroughItsNodeInAListMatchesTheReference)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(LoadScene());
    const std::filesystem::path effects = scene_->Folder() / "effects";
    std::filesystem::create_directories(effects);
    const std::vector<uint8_t> file = EffectFile();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the manager opens it. Binary mode keeps the bytes unchanged on Windows.
    std::ofstream(effects / "fire.fxb", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    CEftManager::CreateInstance(false, 10.0f);
    CEftManager& manager = *CEftManager::GetInstance();
    manager.AddSearchPath(effects.string());
    effectTemplate_.reset(manager.LoadEffectTemplate("fire.fxb"));
    ASSERT_NE(nullptr, effectTemplate_);
    // The file has three entries, but the point light isn't a render template, which leaves the
    // two emitters.
    ASSERT_EQ(2u, effectTemplate_->RenderTemplateCount());

    CDspView& view = *frame_.view;
    view.SetNearFar(0.5f, 40.0f);
    // The camera has no rotation and stands at z = -2.5, the effect at z = 3. They are 5.5 apart
    // along z, well within the near and far planes of 0.5 and 40.
    view.SetPerspective(CMatMatrix43(CMatMatrix33(), CMatVector3(0.2f, 1.5f, -2.5f)), 1.0f);
    node_ = std::make_unique<CScnEffectNode>(*effectTemplate_, CMatMatrix43(CMatMatrix33(), CMatVector3(0.3f, 0.6f, 3.0f)));
    node_->GetEffect()->GetFdxEffect()->Start(true);
    manager.SetCamera(view.camera);
    // The first update advances no time; the five that follow add 0.1 each, 0.5 in sum.
    node_->Update(0.0f, 0.0f);
    for (int i = 0; i < 5; ++i) {
        node_->Update(0.1f, 0.0f);
    }
    const auto& sparks = static_cast<const CEftEffectElementRenderNode&>(*node_->GetEffect()->Nodes()[0]);
    const auto& smoke = static_cast<const CEftEffectElementRenderNode&>(*node_->GetEffect()->Nodes()[1]);
    ASSERT_EQ(3u, sparks.Mesh().streamCount) << "corner, offset and direction streams";
    ASSERT_NE(nullptr, smoke.Mesh().InstanceStream());
    // The instance stream is the last of the mesh's streams, so RepeatElement's loop over the
    // stream count covers it as well.
    EXPECT_EQ(smoke.Mesh().GetVertices(smoke.Mesh().streamCount - 1), smoke.Mesh().InstanceStream());

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    // Moves the sample point by half of what the half-pixel share leaves over: a share of 1 would
    // give no offset, a share of 0 would give 0.5.
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(gltest::CLitScene::kBackground, 1.0f);
    gltest::DrawMirror mirror(reference);
    // Each mesh node refers to its material, so the materials are held by pointer; growth of the
    // vector then can't move them.
    std::vector<std::unique_ptr<CRepeatingMaterial>> materials;
    std::vector<std::unique_ptr<CMeshNode>> ground;
    for (const auto& sub : scene_->Mesh()->subMeshes) {
        materials.push_back(
            std::make_unique<CRepeatingMaterial>(*sub.material, [&] { mirror.Repeat(frame_.Device()); }));
        ground.push_back(std::make_unique<CMeshNode>(*sub.mesh, *materials.back()));
    }

    ASSERT_TRUE(frame_.display->BeginFrame());
    ASSERT_TRUE(view.Begin(1, true, true));
    view.Clear(3, gltest::CLitScene::kBackground);
    // Emptied just before the list draws, so that the count of five further down covers the list's
    // draws alone.
    d3d::test::ClearLogs(frame_.Device());
    CScnList list(256, nullptr, nullptr, 0);
    list.Begin(view, 0.0f, 0.1f);
    list.SetEnvironment(Environment());
    for (auto& mesh : ground) {
        EXPECT_TRUE(list.AddNode(*mesh, nullptr));
    }
    EXPECT_TRUE(list.AddNode(*node_, nullptr));
    EXPECT_EQ(1u, list.Lights().size()) << "the effect's light";
    list.Prepare();
    manager.EndFrame();
    list.RenderPass(view);
    // The lit ground alone, before the blended pass draws the particles.
    CapturedImage groundOnly;
    EXPECT_TRUE(frame_.Capture(groundOnly));
    for (uint32_t mode = 2; mode <= 7; ++mode) {
        view.SetRenderMode(mode, true);
        list.RenderPass(view);
    }
    CapturedImage image;
    EXPECT_TRUE(frame_.Capture(image));
    const std::vector<d3d::DrawSnapshot> draws = d3d::test::Draws(frame_.Device());
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
    ASSERT_EQ(5u, draws.size()) << "three scene meshes, two elements";
    // The first three draws are the ground, which the mirror has already repeated. The two
    // elements may come in either order, so the declaration tells which one drew; this works only
    // while the two meshes have different declarations.
    for (size_t i = 3; i < 5; ++i) {
        // Each element draws with its own declaration.
        const auto declared = [&](const CEftEffectElementRenderNode& element) {
            return d3d::test::ObjectId(DspEngine().shaderPool->Declaration(uint32_t(element.Mesh().DeclarationId())));
        };
        ASSERT_TRUE(draws[i].declaration == declared(smoke) || draws[i].declaration == declared(sparks));
        RepeatElement(reference, draws[i], draws[i].declaration == declared(smoke) ? smoke : sparks);
    }
    view.End(nullptr, true);
    EXPECT_TRUE(frame_.display->EndFrame());
    gltest::ExpectLikeReference(image, reference, "effect_frame");
    size_t particlePixels = 0;
    // Compares four bytes per pixel with the picture taken before the blended passes. More than
    // one percent of the pixels must differ: a frame of 64000 pixels needs over 640. Without this,
    // two pictures that both lack particles would pass.
    for (size_t i = 0; i + 3 < image.bytes.size(); i += 4) {
        particlePixels += std::memcmp(&image.bytes[i], &groundOnly.bytes[i], 4) != 0 ? 1 : 0;
    }
    EXPECT_GT(particlePixels, size_t(kWidth) * kHeight / 100) << "the particles show";
}

}  // namespace
