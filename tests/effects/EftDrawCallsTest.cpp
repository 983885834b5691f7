// An effect drawn through its effect node in a scene list on the headless
// back end, read back from the device's call log: per element the depth
// states by the depth-write byte, the blend preset, the template's shaders,
// the description's constants, the streams with the instance stream last at
// its stack offset, and the indexed draw over the mesh's vertices.
#include "tests/effects/EftTestSupport.h"

#include "display/DspVertices.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspShaderPoolDX9.h"
#include "fendrix/include/FdxRenderElement.h"

#include <algorithm>
#include <string>

namespace {

using efttest::EffectTest;
namespace d3dtest = platform::d3d9::test;

// Goes from a buffer id to its record and on to the object number the log prints. With no manager
// or an unknown id it gives "none", so the caller's string comparison fails with a readable text.
std::string VertexBufferName(int32_t id)
{
    auto* buffers = static_cast<CDspBufferDX9*>(DspEngine().bufferManager);
    const CDspBufferDX9::VertexRecord* record = buffers ? buffers->Vertex(id) : nullptr;
    return record ? "VertexBuffer#" + std::to_string(d3dtest::ObjectId(record->buffer)) : "none";
}

// The record holds only the device object, so the caller passes the kind that stands before the
// number in the log.
std::string ShaderName(const char* kind, int32_t id)
{
    const SDspShaderRecord* record = DspEngine().shaderPool->Shader(id);
    return record ? std::string(kind) + "#" + std::to_string(d3dtest::ObjectId(record->shader)) : "none";
}

// rfind from position 0 can match only at the start, so this is a starts-with test and whatever
// follows the prefix in a line is not compared.
bool Has(const std::vector<std::string>& lines, const std::string& prefix)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Keeps the log's order, which the constants and streams below rely on when they are compared
// index by index.
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

TEST_F(EffectTest, TheCallLogShowsEveryElementsStatesStreamsAndDraw)
{
    SToolEffectFile file;
    // The order of the entries fixes the node indices used below: Sparks is node 0 and Smoke is
    // node 1, although the smoke is drawn first.
    file.entries.push_back(efttest::EmitterEntry("Sparks", efttest::Emitter(30, 1, efttest::kLocalSpace)));
    file.entries.push_back(efttest::EmitterEntry("Smoke", efttest::Emitter(40, 0, efttest::kWorldSpace)));
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("fire.fxb", file);
    ASSERT_NE(nullptr, effectTemplate);
    AimView();
    CScnEffectNode node(*effectTemplate, CMatMatrix43());
    node.GetEffect()->GetFdxEffect()->Start(true);
    CScnList list(16, nullptr, nullptr, 0);
    // Builds one frame without drawing it. The camera is set first, and EndFrame comes after the
    // list is prepared, so that the vertex stack is unlocked before a pass draws from it.
    auto frame = [&](bool other) {
        manager->SetCamera(view_->camera);
        if (other) {
            // Someone else's records first, so the offset shows.
            CDspVertexStackVertices before(*manager->GetVertexStack(), 16);
            // Five records of 16 bytes take the first 80 bytes of the stack, which is the offset
            // expected of the instance stream below. The bytes are never filled, as nothing draws
            // them.
            void* write = nullptr;
            ASSERT_TRUE(before.Allocate(5, write));
        }
        node.Update(0.1f, 0.0f);
        list.Begin(*view_, 0.0f, 0.1f);
        list.AddNode(node, nullptr);
        list.Prepare();
        manager->EndFrame();
    };
    // Six steps of a tenth of a second let both emitters fill with particles, so that the logged
    // frame has triangles to draw.
    for (int i = 0; i < 6; ++i) {
        frame(false);
    }
    ASSERT_TRUE(display_->BeginFrame());
    // Cleared after the warm-up, so the first unlock and the first draw found in the log belong to
    // the one frame under test.
    d3dtest::ClearLogs(device_);
    frame(true);
    // The order of the two modes is the order of the blocks below: the smoke is drawn in the
    // first, the sparks in the second.
    for (uint32_t mode : {1u, 7u}) {
        view_->renderMode = mode;
        list.RenderPass(*view_);
    }
    // Taken before the display's EndFrame, whose calls would otherwise trail the last block and
    // hide the draw expected at its end.
    const std::vector<std::string> log = d3dtest::CallLog(device_);
    EXPECT_TRUE(d3dtest::ValidationErrors(device_).empty()) << d3dtest::ValidationErrors(device_).front();
    display_->EndFrame();

    const std::string stackName = VertexBufferName(manager->GetVertexStack()->Buffer().BufferId());
    // If the unlock is missing this is log.end(), which is not before the first draw, so the
    // comparison below fails in that case too.
    const auto unlock = std::find(log.begin(), log.end(), "VertexBuffer::Unlock(" + stackName + ") = D3D_OK");
    const auto firstDraw = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("DrawIndexedPrimitive(", 0) == 0;
    });
    ASSERT_NE(log.end(), firstDraw);
    EXPECT_LT(unlock, firstDraw) << "the stack is unlocked before the first draw";

    // One block of calls per element, from its index buffer to its draw:
    // the opaque world-space smoke in the first pass, the sparks blended.
    std::vector<std::vector<std::string>> blocks;
    // A block runs up to the next SetIndices, and calls before the first one are dropped. A state
    // set ahead of its element's SetIndices would therefore count for the block before it.
    for (auto it = log.begin(); it != log.end(); ++it) {
        if (it->rfind("SetIndices(", 0) == 0) {
            blocks.emplace_back();
        }
        if (!blocks.empty()) {
            blocks.back().push_back(*it);
        }
    }
    ASSERT_EQ(2u, blocks.size());
    const auto& smoke = static_cast<CEftEffectElementRenderNode&>(*node.GetEffect()->Nodes()[1]);
    const auto& sparks = static_cast<CEftEffectElementRenderNode&>(*node.GetEffect()->Nodes()[0]);
    struct Expect {
        const CEftEffectElementRenderNode* node;
        bool depthWrite;
        std::vector<std::string> blend;
    };
    // In the order of the blocks, not of the nodes. With blending off the factors have no effect,
    // so only the switch is checked for the smoke.
    const Expect expects[2] = {
        {&smoke, true, {dsptest::RS(D3DRS_ALPHABLENDENABLE, 0)}},
        {&sparks, false,
         {dsptest::RS(D3DRS_ALPHABLENDENABLE, 1), dsptest::RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
          dsptest::RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)}},
    };
    for (size_t b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        const std::vector<std::string>& block = blocks[b];
        const CEftEffectElementRenderNode& element = *expects[b].node;
        EXPECT_TRUE(Has(block, dsptest::RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL)));
        EXPECT_TRUE(Has(block, dsptest::RS(D3DRS_ZWRITEENABLE, expects[b].depthWrite ? 1 : 0)));
        for (const std::string& state : expects[b].blend) {
            EXPECT_TRUE(Has(block, state)) << state;
        }
        const SFdxRenderParameters& parameters = element.Material().ElementTemplate().GetRenderParameters();
        // Two lookups: the manager turns the library's shader handle into a pool id, and the
        // pool's record gives the logged object.
        const std::string vertexShader = ShaderName("VertexShader", manager->GetShader(parameters.vertexShader));
        // The cache binds a shader only when it differs from the bound one.
        if (b == 0 || parameters.vertexShader != smoke.Material().ElementTemplate().GetRenderParameters().vertexShader) {
            EXPECT_TRUE(Has(block, "SetVertexShader(" + vertexShader + ")")) << vertexShader;
        }
        // Checked for the first block only, because the second element may use the same pixel
        // shader and then no call is logged.
        if (b == 0) {
            EXPECT_TRUE(Has(block, "SetPixelShader(" +
                                       ShaderName("PixelShader", manager->GetShader(parameters.pixelShader)) + ")"));
        }
        // The description's constants, in order.
        std::vector<std::string> constants = Starting(block, "SetVertexShaderConstantF(");
        const CEftDrawData& data = element.DrawData();
        // Stops the test on a different count, since the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(data.vertexConstantCount, constants.size());
        for (uint32_t i = 0; i < data.vertexConstantCount; ++i) {
            EXPECT_EQ("SetVertexShaderConstantF(" + std::to_string(data.vertexConstants[i].firstRegister) + ", " +
                          std::to_string(data.vertexConstants[i].count) + ") = D3D_OK",
                      constants[i]);
        }
        // Only the number of pixel constant calls is compared, not their registers.
        EXPECT_EQ(data.pixelConstantCount, Starting(block, "SetPixelShaderConstantF(").size());
        // The streams, the instance stream last at its offset in the stack.
        const CEftMesh& mesh = element.Mesh();
        const std::vector<std::string> streams = Starting(block, "SetStreamSource(");
        ASSERT_EQ(mesh.streamCount, streams.size());
        for (uint32_t i = 0; i < mesh.streamCount; ++i) {
            const CDspVertices* vertices = mesh.GetVertices(i);
            EXPECT_EQ("SetStreamSource(" + std::to_string(i) + ", " + VertexBufferName(vertices->BufferId()) + ", " +
                          std::to_string(vertices->Offset()) + ", " + std::to_string(vertices->Stride()) +
                          ") = D3D_OK",
                      streams[i]);
        }
        // Five earlier records of 16 bytes give the offset 80, and one record gives the stride 16.
        // An element without an instance stream skips this.
        if (mesh.InstanceStream()) {
            EXPECT_EQ("SetStreamSource(" + std::to_string(mesh.streamCount - 1) + ", " + stackName + ", 80, 16) = D3D_OK",
                      streams.back());
        }
        // The draw: twice the template's most triangles as vertices, the
        // frame's triangles.
        const std::string draw = "DrawIndexedPrimitive(4, 0, 0, " + std::to_string(2 * parameters.maxPrimitiveCount) +
                                 ", 0, " + std::to_string(data.primitiveCountOverride) + ") = D3D_OK";
        // The draw has to be the block's last call, so nothing may be logged between it and the
        // next element's SetIndices.
        EXPECT_EQ(draw, block.back());
        EXPECT_GT(data.primitiveCountOverride, 0u);
    }
    // Makes sure the branch for the instance stream ran for one element and was skipped for the
    // other.
    ASSERT_NE(nullptr, smoke.Mesh().InstanceStream());
    EXPECT_EQ(nullptr, sparks.Mesh().InstanceStream());
}

}  // namespace
