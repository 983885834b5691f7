// The element nodes over the loaded library: drawn elements sort by the
// library's sort value and push their instance records four times into the
// frame's vertex stack, sound nodes play the element's sounds on the FMOD Ex
// back end without a device, and point lights are offered whatever their box.
#include "tests/effects/EftTestSupport.h"

#include "display/DspVertices.h"
#include "display/dx9/DspShaderPoolDX9.h"
#include "fendrix/include/FdxRenderElement.h"
#include "platform/fmod/fmod_output.h"
#include "sound/SndMainFMODEx.h"
#include "tools/sound/ToolSoundFiles.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using efttest::EffectTest;

// A world-space emitter of `count` particles that live two seconds.
SToolEffectFile WorldFile(uint32_t count)
{
    SToolEffectFile file;
    file.entries.push_back(efttest::EmitterEntry("Smoke", efttest::Emitter(count, 2, efttest::kWorldSpace)));
    return file;
}

// The cast is unchecked, so the entry at this index must be a drawn element; an index past the
// nodes throws from at().
CEftEffectElementRenderNode& RenderNode(CEftEffect& effect, size_t index = 0)
{
    return static_cast<CEftEffectElementRenderNode&>(*effect.Nodes().at(index));
}

// Started and run for `seconds` in steps of a tenth.
void RunEffect(CEftEffect& effect, float seconds)
{
    // The step of zero follows the start before any time passes. Time is rounded up to whole
    // steps: 0.25 seconds runs at t = 0, 0.1 and 0.2, so 0.3 seconds in all. Each call starts the
    // effect again.
    effect.GetFdxEffect()->Start(true);
    effect.Update(0.0f);
    for (float t = 0.0f; t < seconds; t += 0.1f) {
        effect.Update(0.1f);
    }
}

TEST_F(EffectTest, ARenderNodesViewDistanceIsTheElementsSortValue)
{
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("smoke.fxb", WorldFile(50));
    ASSERT_NE(nullptr, effectTemplate);
    AimView();
    manager->SetCamera(view_->camera);
    CEftEffect effect(*effectTemplate, CMatMatrix43(CMatMatrix33(), CMatVector3(3.0f, 0.0f, 5.0f)));
    RunEffect(effect, 0.5f);
    CEftEffectElementRenderNode& node = RenderNode(effect);
    const float sortValue = node.Element().GetSortValue();
    EXPECT_GT(sortValue, 0.0f);
    // The sort value is known to be above zero here, so a distance left at -1 cannot pass for it.
    float distance = -1.0f;
    // Asked from far away, the answer is still the library's value.
    EXPECT_TRUE(node.GetViewDistance(CMatVector3(500.0f, 0.0f, 0.0f), 1.0f, distance));
    EXPECT_EQ(sortValue, distance);
    EXPECT_TRUE(node.flags & kScnNodeUnlit);
    EXPECT_TRUE(node.flags & kScnNodeDrawn);
    // The node stands at the element, its box the element's about it; not
    // turned, the world box is the element's own.
    const CMatVector3 position = node.Element().GetPosition();
    const CMatBox& box = node.Element().GetBoundingBox();
    // The effect stands at x = 3 so that this is not zero; otherwise a transform that was never
    // set would pass the comparisons after it.
    EXPECT_NE(0.0f, position.x);
    EXPECT_EQ(position.x, node.transform.row3.x);
    EXPECT_EQ(position.z, node.transform.row3.z);
    // The local box is the element's box less its position: a minimum of 2 about a position of 3
    // would give -1. The world box adds the position back.
    EXPECT_NEAR(box.minimum.x - position.x, node.localBounds.minimum.x, 1e-4f);
    EXPECT_NEAR(box.maximum.z - position.z, node.localBounds.maximum.z, 1e-4f);
    EXPECT_NEAR(box.minimum.x, node.worldBounds.minimum.x, 1e-4f);
    EXPECT_NEAR(box.maximum.y, node.worldBounds.maximum.y, 1e-4f);
    EXPECT_NEAR(box.maximum.z, node.worldBounds.maximum.z, 1e-4f);
    manager->EndFrame();
}

TEST_F(EffectTest, TheMeshIsSizedByTheMaximumPrimitiveCountWithTheInstanceStreamLast)
{
    // The effect is never started here: the mesh gets its size, streams and declaration when the
    // effect is built, from the most primitives the template allows.
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("smoke.fxb", WorldFile(300));
    ASSERT_NE(nullptr, effectTemplate);
    CEftEffect effect(*effectTemplate, CMatMatrix43());
    CEftEffectElementRenderNode& node = RenderNode(effect);
    const SFdxRenderParameters& parameters = node.Material().ElementTemplate().GetRenderParameters();
    const SFdxRenderDescription& description =
        node.RenderElement().GetRenderDescription();
    ASSERT_NE(nullptr, description.instanceRecords);
    CEftMesh& mesh = node.Mesh();
    // A particle is a quad of four corners and two triangles, which makes two vertices for each
    // triangle.
    EXPECT_EQ(2 * parameters.maxPrimitiveCount, mesh.vertexCount);
    EXPECT_EQ(description.vertexStreamCount + 1, mesh.streamCount);
    EXPECT_EQ(mesh.InstanceStream(), mesh.GetVertices(description.vertexStreamCount));
    EXPECT_EQ(16u, mesh.InstanceStream()->Stride());
    for (uint32_t i = 0; i < description.vertexStreamCount; ++i) {
        // Compared as pointers: the mesh refers to the manager's own buffers for the library's
        // streams and for the indices, and only the instance stream is the mesh's own.
        EXPECT_EQ(manager->GetVertexBuffer(description.vertexStreams[i]), mesh.GetVertices(i));
    }
    EXPECT_EQ(manager->GetIndexBuffer(description.indexBuffer), mesh.GetIndices());
    uint32_t id = 0, streams = 0;
    ASSERT_TRUE(mesh.GetVertexDeclaration(0, id, streams));
    EXPECT_EQ(mesh.streamCount, streams);
    // The declaration ends with the instance stream's one float4 position.
    const std::vector<D3DVERTEXELEMENT9>* elements = DspEngine().shaderPool->DeclarationElements(id);
    ASSERT_NE(nullptr, elements);
    ASSERT_GE(elements->size(), 2u);
    // A Direct3D 9 declaration closes with an end marker, so the last real element is the one
    // before it. That is why at least two entries are required first.
    const D3DVERTEXELEMENT9& last = (*elements)[elements->size() - 2];
    EXPECT_EQ(description.vertexStreamCount, last.Stream);
    EXPECT_EQ(0, last.Offset);
    EXPECT_EQ(D3DDECLTYPE_FLOAT4, last.Type);
    EXPECT_EQ(D3DDECLUSAGE_POSITION, last.Usage);
}

// A world-space emitter of 300 particles run until its pool is full, in an
// open frame.
class FullPoolTest : public EffectTest {
protected:
    // Kept apart from SetUp so that a test can resize the vertex stack before anything is loaded.
    // A failed assertion here returns only from this method, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void Start()
    {
        effectTemplate = Load("smoke.fxb", WorldFile(300));
        ASSERT_NE(nullptr, effectTemplate);
        AimView();
        effect = std::make_unique<CEftEffect>(*effectTemplate, CMatMatrix43());
        manager->SetCamera(view_->camera);
        // Longer than the two seconds a particle lives, so the emitter has reached its full count.
        // The frame stays open, and the test ends it.
        RunEffect(*effect, 2.5f);
        ASSERT_EQ(300u, Node().RenderElement().GetRenderDescription().instanceCount) << "a full pool";
    }
    // The effect was built from the template, so it goes first, and both go before the base
    // fixture takes down what they were loaded through.
    void TearDown() override
    {
        effect.reset();
        effectTemplate.reset();
        EffectTest::TearDown();
    }
    CEftEffectElementRenderNode& Node() { return RenderNode(*effect); }

    std::unique_ptr<CEftEffectTemplate> effectTemplate;
    std::unique_ptr<CEftEffect> effect;
};

TEST_F(FullPoolTest, EachInstanceRecordIsPushedFourTimes)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    CEftEffectElementRenderNode& node = Node();
    const SFdxRenderDescription& description = node.RenderElement().GetRenderDescription();
    CDspVertexStack* stack = manager->GetVertexStack();
    // The frame opened in Start is still open, and a push needs the stack locked.
    ASSERT_TRUE(stack->IsLocked());
    // Something already in the stack, so the offset shows.
    CDspVertexStackVertices other(*stack, 16);
    void* ignored = nullptr;
    // Three records of 16 bytes put the node's data at offset 48. The pointer returned is the
    // start of the stack, since nothing was pushed before it.
    ASSERT_TRUE(other.Allocate(3, ignored));
    std::memset(ignored, 0, 48);
    const uint8_t* base = static_cast<const uint8_t*>(ignored);
    node.PushInstanceData();
    CDspVertexStackVertices* stream = node.Mesh().InstanceStream();
    EXPECT_EQ(1200u, stream->Count());
    EXPECT_EQ(48u, stream->Offset());
    // 300 records, four copies each, 16 bytes a copy, make 19200 bytes. The total also shows that
    // the updates in Start pushed nothing themselves.
    EXPECT_EQ(48u + 19200u, stack->Used());
    EXPECT_EQ(stack->Buffer().BufferId(), stream->BufferId());
    const uint8_t* written = base + 48;
    const auto* records = static_cast<const uint8_t*>(description.instanceRecords);
    for (uint32_t i = 0; i < 300; ++i) {
        for (uint32_t corner = 0; corner < 4; ++corner) {
            // Record i starts at 64 * i, and its copies follow 16 bytes apart: the second copy of
            // record 2 is at 144. This is read before EndFrame, while the locked memory may still
            // be used.
            ASSERT_EQ(0, std::memcmp(records + 16 * i, written + 64 * i + 16 * corner, 16)) << i << " " << corner;
        }
    }
    manager->EndFrame();
}

// Every copy (the whole-line moves, the 32-byte moves and the portable one
// the processors without either take) at every place of the output within
// a cache line, and at one off the 16-byte grid: an odd count leaves a
// record after the pairs, the whole-line moves write the lanes before the
// first boundary and after the last apart, and nothing outside the copies
// is written.
TEST(InstanceRecordsTest, EachRecordStandsFourTimesInARowWhateverTheMovesAndThePlace)
{
    const std::pair<EEftRecordMoves, const char*> moves[] = {{EEftRecordMoves::Avx512, "whole lines"},
                                                             {EEftRecordMoves::Avx, "32-byte"},
                                                             {EEftRecordMoves::Portable, "portable"}};
    for (const auto& [widest, name] : moves) {
        for (const size_t place : {size_t(0), size_t(16), size_t(32), size_t(48), size_t(3)}) {
            for (const uint32_t count : {0u, 1u, 2u, 3u, 7u}) {
                SCOPED_TRACE(testing::Message() << name << ", at " << place << ", " << count << " records");
                // The records start one byte into the buffer, so the source is off the 16-byte
                // grid as well. The extra byte also keeps the pointer valid for a count of zero.
                std::vector<uint8_t> from(1 + 16 * size_t(count));
                for (size_t i = 0; i < from.size(); ++i) {
                    // 37 is odd, so the values repeat only after 256 bytes. The longest source has
                    // 113, so no two of its bytes are equal and a record copied from the wrong
                    // place shows.
                    from[i] = uint8_t(i * 37 + 11);
                }
                // A guard line either side of the copies.
                std::vector<uint8_t> memory(64 + 64 + 64 * size_t(count) + 128, 0xA5);
                // The distance to the next 64-byte boundary: an address 16 past one gives 48. The
                // outer remainder turns the 64 of an aligned address into 0.
                const size_t lineStart = (64 - reinterpret_cast<uintptr_t>(memory.data()) % 64) % 64;
                // At least 64 bytes lie before this. At worst it is 63 + 64 + 48 = 175, which
                // still leaves 81 bytes after the copies.
                const size_t first = lineStart + 64 + place;
                EftQuadrupleInstanceRecords(from.data() + 1, memory.data() + first, count, widest);
                for (uint32_t r = 0; r < count; ++r) {
                    for (uint32_t corner = 0; corner < 4; ++corner) {
                        EXPECT_EQ(0, std::memcmp(from.data() + 1 + 16 * r, memory.data() + first + 64 * r + 16 * corner,
                                                 16))
                            << r << " " << corner;
                    }
                }
                // Looks at every byte outside the copies, so an overrun on either side fails. For
                // a count of zero that is the whole buffer.
                for (size_t i = 0; i < memory.size(); ++i) {
                    if (i < first || i >= first + 64 * size_t(count)) {
                        ASSERT_EQ(0xA5, memory[i]) << "byte " << i << " of the guard";
                    }
                }
            }
        }
    }
}

// Each rotation entry compared as a number: zeros of either sign count, any
// other bit in any one entry turns the node.
TEST(UnturnedTest, OnlyTheIdentitysRotationRowsAsNumbersAreUnturned)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The smallest number above zero. A comparison that took denormals for zero would wrongly call
    // the node unturned.
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float nextToOne = std::nextafter(1.0f, 2.0f);
    struct SCase {
        int entry;  // row * 3 + column, or -1 for none
        float value;
        bool unturned;
    };
    // Entries 0, 4 and 8 are the diagonal and must equal one; the others must equal zero. A
    // negative zero therefore passes at 1, 5 and 6 but not at 8, and a NaN equals nothing and
    // fails anywhere.
    const SCase cases[] = {
        {-1, 0.0f, true},       {1, -0.0f, true},   {5, -0.0f, true},    {6, -0.0f, true},
        {0, nextToOne, false},  {4, -1.0f, false},  {8, 0.99999994f, false}, {2, tiny, false},
        {3, -tiny, false},      {7, nan, false},    {0, nan, false},     {1, 1.0f, false},
        {5, 2.0f, false},       {6, -2.0f, false},  {8, -0.0f, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << " = " << c.value);
        // The translation is not zero, so the cases also show that moving a node does not count as
        // turning it.
        CMatMatrix43 m(CMatMatrix33(), CMatVector3(5.0f, -3.0f, 2.0f));
        CMatVector3* rows[3] = {&m.row0, &m.row1, &m.row2};
        if (c.entry >= 0) {
            // Entry 5 is row 5 / 3 = 1 and column 5 % 3 = 2, the z of the second row.
            CMatVector3& row = *rows[c.entry / 3];
            (c.entry % 3 == 0 ? row.x : c.entry % 3 == 1 ? row.y : row.z) = c.value;
        }
        EXPECT_EQ(c.unturned, EftIsUnturned(m));
    }
}

TEST_F(FullPoolTest, APushThatWouldEndExactlyAtTheStacksEndIsRefused)
{
    // Two full pushes of 19,200 bytes: the second would end at the end.
    manager->CreateDynamicVertexBuffers(2 * 19200);
    // Comes after the stack is given its new size, because Start opens the frame in which the
    // stack is used.
    ASSERT_NO_FATAL_FAILURE(Start());
    CEftEffectElementRenderNode& node = Node();
    node.PushInstanceData();
    CDspVertexStackVertices* stream = node.Mesh().InstanceStream();
    ASSERT_EQ(1200u, stream->Count());
    ASSERT_EQ(0u, stream->Offset());
    // It would take bytes 19200 to 38400, and 38400 is the size of the stack. The end of a push
    // must stay below the size, so this one is refused though it would just fit.
    node.PushInstanceData();
    EXPECT_EQ(1200u, stream->Count());
    EXPECT_EQ(0u, stream->Offset()) << "the stream keeps its previous contents";
    // The refused push takes no room, so the stack stands where the first push left it.
    EXPECT_EQ(19200u, manager->GetVertexStack()->Used());
    manager->EndFrame();
    // A closed stack takes nothing either.
    node.PushInstanceData();
    // The offset alone would also be 0 after a fresh push into an emptied stack; here it stays
    // because the frame has ended.
    EXPECT_EQ(0u, stream->Offset());
}

TEST_F(EffectTest, AnElementWithoutPrimitivesAddsNoDraw)
{
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("smoke.fxb", WorldFile(40));
    ASSERT_NE(nullptr, effectTemplate);
    AimView();
    CEftEffect effect(*effectTemplate, CMatMatrix43());
    CEftEffectElementRenderNode& node = RenderNode(effect);
    CScnList list(16, nullptr, nullptr, 0);
    list.Begin(*view_, 0.0f, 0.0f);
    // A new effect has had no update, so its draw data has no primitives and the node must leave
    // the list alone.
    ASSERT_EQ(0u, node.DrawData().primitiveCountOverride);
    node.AddRenderItems(list, nullptr, nullptr);
    EXPECT_EQ(0u, efttest::DrawCount(list));

    manager->SetCamera(view_->camera);
    // The same node in the same list now has particles, so the missing draw above came from the
    // count and not from the setup.
    RunEffect(effect, 1.0f);
    ASSERT_GT(node.DrawData().primitiveCountOverride, 0u);
    node.AddRenderItems(list, nullptr, nullptr);
    ASSERT_EQ(1u, list.Bucket(3).size()) << "blended: the translucent bucket";
    // The item points at the node's own draw data and holds no copy, so the node has to live until
    // the list has been drawn.
    EXPECT_EQ(&node.DrawData(), list.Bucket(3)[0].drawData);
    manager->EndFrame();
}

// The library's programs take a vertex through the view rows, then through
// the second matrix the camera gave it: for a turned and moved camera with a
// non-square projection, the rows are the view matrix (after the element's
// transform) and the two together give the camera's view-projection.
TEST_F(EffectTest, TheLibraryPlacesVerticesByTheViewCamerasViewAndViewProjection)
{
    SToolEffectFile file;
    file.entries.push_back(efttest::EmitterEntry("Sparks", efttest::Emitter(20, 1, efttest::kLocalSpace)));
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("sparks.fxb", file);
    ASSERT_NE(nullptr, effectTemplate);
    CMatMatrix33 turn;
    // A turn about a slanted axis leaves no rotation entry at a plain 0 or 1, so swapped rows or
    // columns show up in the results.
    MatMatrix33RotationAboutAxis(turn, 0.7f, CMatVector3(0.3f, 1.0f, -0.4f));
    const CMatMatrix43 cameraTransform(turn, CMatVector3(3.0f, -1.5f, -9.0f));
    CMatMatrix44 projection;
    MatMatrix44PerspectiveFovLH(projection, 0.9f, 1.7f, 0.5f, 200.0f);
    view_->SetProjection(cameraTransform, projection);
    const CDspViewCamera& camera = view_->camera;
    manager->SetCamera(camera);

    // Moved from the origin so that the element's transform differs from the identity, and view
    // rows that left it out would fail.
    CEftEffect effect(*effectTemplate, CMatMatrix43(CMatMatrix33(), CMatVector3(-2.0f, 0.5f, 4.0f)));
    RunEffect(effect, 0.5f);
    CEftEffectElementRenderNode& node = RenderNode(effect);
    const SFdxRenderDescription& description = node.RenderElement().GetRenderDescription();
    // The per-frame records: the view rows are the one of three registers,
    // the matrix after them the next, of four.
    const float* viewRows = nullptr;
    const float* second = nullptr;
    // Looks for a record of three registers followed at once by one of four, stopping one short of
    // the end because it reads i + 1. If several pairs fit, the last is taken.
    for (uint32_t i = description.firstPerFrameVertexConstant; i + 1 < description.vertexConstantCount; ++i) {
        if (description.vertexConstants[i].count == 3 && description.vertexConstants[i + 1].count == 4) {
            viewRows = description.vertexConstants[i].data;
            second = description.vertexConstants[i + 1].data;
        }
    }
    ASSERT_NE(nullptr, viewRows);
    ASSERT_NE(nullptr, second);

    const CMatMatrix43& element = node.RenderElement().GetTransform();
    const CMatVector3 points[] = {{0.0f, 0.0f, 0.0f}, {1.0f, -2.0f, 0.5f}, {-3.5f, 0.25f, 6.0f}};
    for (const CMatVector3& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << ", " << p.z);
        const float local[4] = {p.x, p.y, p.z, 1.0f};
        // The three view rows give only x, y and z, so w is set to 1 here and stays so for the
        // second matrix.
        float placed[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int r = 0; r < 3; ++r) {
            // A register is four floats, so row r starts at 4 * r, and its fourth float is the
            // translation, multiplied by the point's w of 1.
            for (int k = 0; k < 4; ++k)
                placed[r] += viewRows[4 * r + k] * local[k];
        }
        const CMatVector3 world = element.TransformPoint(p);
        const CMatVector3 inView = camera.view.TransformPoint(world);
        EXPECT_NEAR(inView.x, placed[0], 1e-3f);
        EXPECT_NEAR(inView.y, placed[1], 1e-3f);
        EXPECT_NEAR(inView.z, placed[2], 1e-3f);
        const float w[4] = {world.x, world.y, world.z, 1.0f};
        // The camera's matrix takes the point as a row, so clip component c sums over column c.
        // The library's matrix is dotted register by register, so its register c holds that
        // column.
        for (int c = 0; c < 4; ++c) {
            float expected = 0.0f;
            for (int k = 0; k < 4; ++k)
                expected += w[k] * camera.viewProjection.m[k][c];
            float clip = 0.0f;
            for (int k = 0; k < 4; ++k)
                clip += second[4 * c + k] * placed[k];
            // The tolerance grows with the value, as float error does: an expected 100 allows
            // about 0.1.
            EXPECT_NEAR(expected, clip, 1e-3f * (1.0f + std::fabs(expected))) << "clip " << c;
        }
    }
    manager->EndFrame();
}

// After every update the draw data gives the element's constant records as
// the library holds them that frame (registers, sizes and the values they
// point at), and this frame's primitive count.
TEST_F(EffectTest, TheDrawDataGivesTheElementsConstantRecordsOfTheFrame)
{
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("smoke.fxb", WorldFile(40));
    ASSERT_NE(nullptr, effectTemplate);
    AimView();
    CEftEffect effect(*effectTemplate, CMatMatrix43());
    CEftEffectElementRenderNode& node = RenderNode(effect);
    manager->SetCamera(view_->camera);
    // The effect is started and run again for each length, and the records are read afresh each
    // time, so draw data left over from an earlier run would differ.
    for (float seconds : {0.5f, 0.25f, 1.0f}) {
        RunEffect(effect, seconds);
        const SFdxRenderDescription& description = node.RenderElement().GetRenderDescription();
        const CEftDrawData& data = node.DrawData();
        ASSERT_EQ(description.primitiveCount, data.primitiveCountOverride);
        // Makes sure there are records that change per frame; without them the comparison would
        // cover only fixed ones.
        ASSERT_GT(description.vertexConstantCount, description.firstPerFrameVertexConstant);
        ASSERT_EQ(description.vertexConstantCount, data.vertexConstantCount);
        ASSERT_EQ(description.pixelConstantCount, data.pixelConstantCount);
        // An assertion in a lambda leaves only the lambda, so a bad record does not stop the loops
        // from checking the rest.
        auto same = [](const SFdxShaderConstant& expected, const SFdxShaderConstant& actual) {
            EXPECT_EQ(expected.firstRegister, actual.firstRegister);
            ASSERT_EQ(expected.count, actual.count);
            ASSERT_EQ(expected.data == nullptr, actual.data == nullptr);
            // Each register holds four floats, so a count of 3 compares 12. Records without data
            // on both sides are equal and skip the loop.
            for (uint32_t k = 0; expected.data && k < 4u * expected.count; ++k)
                EXPECT_EQ(expected.data[k], actual.data[k]) << "float " << k;
        };
        for (uint32_t i = 0; i < data.vertexConstantCount; ++i)
            same(description.vertexConstants[i], data.vertexConstants[i]);
        for (uint32_t i = 0; i < data.pixelConstantCount; ++i)
            same(description.pixelConstants[i], data.pixelConstants[i]);
    }
    manager->EndFrame();
}

TEST_F(EffectTest, APointLightIsOfferedEveryFrameWithoutTheNodesCulling)
{
    SToolEffectFile file;
    file.entries.push_back(efttest::LightEntry(SToolPointLightRecord{}));
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("light.fxb", file);
    ASSERT_NE(nullptr, effectTemplate);
    AimView();
    CEftEffect effect(*effectTemplate, CMatMatrix43(CMatMatrix33(), CMatVector3(1.0f, 0.0f, 4.0f)));
    auto& node = static_cast<CEftEffectElementPointLightNode&>(*effect.Nodes().at(0));
    EXPECT_FALSE(node.flags & kScnNodeDrawn);
    EXPECT_TRUE(node.flags & kScnNodeUnculled);
    EXPECT_TRUE(node.flags & kScnNodeUnlit);
    effect.GetFdxEffect()->Start(true);
    effect.Update(0.0f);
    CScnList list(16, nullptr, nullptr, 0);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        effect.Update(0.1f);
        list.Begin(*view_, float(frame), 0.1f);
        // Even with a node box the list would cull, the light is offered.
        node.worldBounds = CMatBox(CMatVector3(0.0f, 0.0f, -900.0f), CMatVector3(1.0f, 1.0f, -899.0f));
        // Confirms that the list would indeed cull this box; if it did not, the light's arrival
        // would prove nothing. The box is set after the update so that the update cannot replace
        // it.
        ASSERT_EQ(MatOutside, list.Frustum().ClassifyBox(node.worldBounds));
        effect.AddToList(list);
        EXPECT_EQ(0u, list.ItemCount()) << "no render item for a light";
        // Still one light in the second and third frames, because Begin clears those of the frame
        // before.
        ASSERT_EQ(1u, list.Lights().size());
        // The light takes its place from the effect at z = 4, not from the box moved to -900
        // above.
        EXPECT_EQ(4.0f, list.Lights()[0].position.z);
        EXPECT_EQ(SDspLight::TypePoint, list.Lights()[0].type);
        EXPECT_NEAR(5.0f, list.Lights()[0].range, 1e-4f);
        EXPECT_NEAR(0.8f, list.Lights()[0].color.r, 1e-4f);
    }
    // Far behind the camera the list itself drops the light by its sphere.
    effect.GetFdxEffect()->SetPosition(CMatVector3(0.0f, 0.0f, -900.0f));
    // The library's effect was moved, not the node, so an update is needed to carry the new
    // position to the light.
    effect.Update(0.1f);
    list.Begin(*view_, 4.0f, 0.1f);
    effect.AddToList(list);
    EXPECT_EQ(0u, list.Lights().size());
}

// This FMOD output needs no sound device and mixes only when the system is updated, so a sound
// does not run out by the clock while a test is checking it.
CSndMain* MakeSilentFMODEx(HWND)
{
    return new CSndMainFMODEx(FMOD_OUTPUTTYPE_NOSOUND_NRT);
}

class EffectSoundTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        // The maker has to be in place before SndCreateMain, which uses it to build the one main
        // object.
        SndSetMainMaker(kSndMainFMODEx, &MakeSilentFMODEx);
        SndCreateMain(kSndMainFMODEx, nullptr);
        ASSERT_NE(nullptr, dynamic_cast<CSndMainFMODEx*>(CSndMain::GetInstance()));
        // The effect names its sounds without a folder, so they are found through this search
        // folder. Both files are written before a test loads its template, as loading preloads
        // them.
        CSndMain::GetInstance()->searchFolders.push_back(folder + "/");
        const std::vector<uint8_t> wav = ToolWriteWav(ToolMakeConstantPcm(1, 48000, 96000, 1000));
        TestWriteDiskFile(folder + "/fire1.wav", wav);
        TestWriteDiskFile(folder + "/fire2.wav", wav);
    }
    void TearDown() override
    {
        // The sound main is shared by the whole process, so it is deleted and the usual maker put
        // back; otherwise later tests would get the silent one.
        delete CSndMain::GetInstance();
        SndSetMainMaker(kSndMainFMODEx, &CSndMainFMODEx::Make);
        EffectTest::TearDown();
    }

    static SToolEffectFile SoundFile()
    {
        SToolSoundRecord record;
        record.selectionMode = 1;
        record.minDistance = 2.0f;
        record.maxDistance = 12.0f;
        // The last name is never written to disk, which gives the tests a sound that cannot be
        // made.
        record.sounds = {SToolSoundEntry{0.8f, 1.0f, "fire1.wav", 6}, SToolSoundEntry{0.6f, 1.0f, "fire2.wav", 2},
                         SToolSoundEntry{0.6f, 1.0f, "missing.wav", 2}};
        SToolEffectFile file;
        file.entries.push_back(efttest::SoundEntry(record));
        return file;
    }
};

TEST_F(EffectSoundTest, SoundNodesPlayScaledMuteAndLeaveAPlayingSoundAlone)
{
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("fire.fxb", SoundFile());
    ASSERT_NE(nullptr, effectTemplate);
    CEftEffect effect(*effectTemplate, CMatMatrix43(CMatMatrix33(), CMatVector3(4.0f, 0.0f, 1.0f)));
    auto& node = static_cast<CEftEffectElementSoundNode&>(*effect.Nodes().at(0));
    EXPECT_TRUE(node.flags & kScnNodeUnlit);
    // All three entries keep their place, the failed one as null, so the index the library plays
    // by still matches the record.
    ASSERT_EQ(3u, node.Sounds().size());
    EXPECT_NE(nullptr, node.Sounds()[0]);
    EXPECT_NE(nullptr, node.Sounds()[1]);
    EXPECT_EQ(nullptr, node.Sounds()[2]) << "a sound that cannot be made leaves a null entry";
    CSndSound* first = node.Sounds()[0];
    CSndSound* second = node.Sounds()[1];

    // The sound is given the node's position and the volume and pitch passed here, and the
    // record's distances are multiplied by 10: 2 becomes 20 and 12 becomes 120.
    node.Play(0, 0.5f, 1.25f, true);
    ASSERT_TRUE(first->IsPlaying());
    EXPECT_EQ(20.0f, first->minDistance) << "the template's 2 at scale 10";
    EXPECT_EQ(120.0f, first->maxDistance);
    EXPECT_FLOAT_EQ(0.5f, first->GetVolume());
    EXPECT_EQ(1.25f, first->pitch);
    EXPECT_EQ(4.0f, first->GetSoundPosition().x);
    // A play on a playing sound changes nothing.
    node.Play(0, 0.9f, 2.0f, false);
    EXPECT_FLOAT_EQ(0.5f, first->GetVolume());
    EXPECT_EQ(1.25f, first->pitch);
    // Index 2 is the null entry and 7 is past the three sounds. Both calls must simply return, so
    // there is nothing to expect after them.
    node.Play(2, 1.0f, 1.0f, false);
    node.Play(7, 1.0f, 1.0f, false);

    // Muting stops what is playing, and while muted both Play and SetPosition do nothing. Neither
    // is remembered, so after unmuting the caller has to send the position and the play again.
    node.SetMuted(true);
    EXPECT_FALSE(first->IsPlaying());
    node.Play(1, 1.0f, 1.0f, false);
    EXPECT_FALSE(second->IsPlaying()) << "muted: nothing plays";
    const CMatVector3 moved(-3.0f, 1.0f, 2.0f);
    node.SetPosition(&moved);
    EXPECT_EQ(4.0f, first->GetSoundPosition().x) << "muted: positions are ignored";
    node.SetMuted(false);
    EXPECT_FALSE(first->IsPlaying()) << "unmuting restarts nothing";
    // The same position that was ignored above is now taken, so x goes from 4 to -3.
    node.SetPosition(&moved);
    EXPECT_EQ(-3.0f, first->GetSoundPosition().x);

    node.Play(1, 1.0f, 1.0f, false);
    EXPECT_TRUE(second->IsPlaying());
    node.Stop();
    EXPECT_FALSE(second->IsPlaying());
}

TEST_F(EffectSoundTest, TheLibraryPlaysThroughTheNodeAndTemplatesPreloadTheirSounds)
{
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("fire.fxb", SoundFile());
    ASSERT_NE(nullptr, effectTemplate);
    // At least two, for the two files that exist; the missing one need not have a template.
    EXPECT_LE(2u, CSndMain::GetInstance()->GetTemplateCount()) << "preloaded while the file was read";
    CEftEffect effect(*effectTemplate, CMatMatrix43());
    auto& node = static_cast<CEftEffectElementSoundNode&>(*effect.Nodes().at(0));
    effect.GetFdxEffect()->Start(true);
    // From here the test never calls Play itself: the library does so through the node once time
    // has passed in the update after this one.
    effect.Update(0.0f);
    effect.Update(0.25f);
    EXPECT_TRUE(node.Sounds()[0]->IsPlaying());
    EXPECT_EQ(20.0f, node.Sounds()[0]->minDistance);
    // A stop with no delay reaches the node at once, so no further update is needed before the
    // sounds are silent.
    effect.GetFdxEffect()->Stop(0.0f);
    EXPECT_FALSE(node.Sounds()[0]->IsPlaying());
    EXPECT_FALSE(node.Sounds()[1]->IsPlaying());
}

}  // namespace
