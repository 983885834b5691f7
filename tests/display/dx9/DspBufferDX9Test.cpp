#include <gtest/gtest.h>

#include <cstring>

#include "base/BaseMemoryStream.h"
#include "display/DspIndices.h"
#include "display/DspVertices.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspShaderPoolDX9.h"
#include "tests/display/DspTestSupport.h"

namespace {

using namespace dsptest;

using DspBufferTest = DisplayTest;

std::string LockFlags(IDirect3DDevice9* device)
{
    const auto locks = Calls(device, "VertexBuffer::Lock");
    if (locks.empty()) {
        return "";
    }
    const std::string& line = locks.back();
    const size_t hex = line.rfind("0x");
    return line.substr(hex, 10);
}

std::string Hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

TEST_F(DspBufferTest, IdsAreReusedLowestFirst)
{
    MakeDevice();
    CDspBufferDX9& buffers = *DspEngine().bufferManager;
    int32_t a = -1, b = -1, c = -1;
    ASSERT_TRUE(buffers.CreateVertexBuffer(64, 0, 16, a));
    ASSERT_TRUE(buffers.CreateVertexBuffer(64, 0, 16, b));
    buffers.ReleaseVertexBuffer(a);
    ASSERT_TRUE(buffers.CreateVertexBuffer(240, 0, 24, c));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(buffers.Vertex(0)->vertexCount, 10u);
    EXPECT_EQ(DspStatistics().vertexBufferCount, 2u);
    EXPECT_EQ(DspStatistics().vertexBufferBytes, 64u + 240u);
}

TEST_F(DspBufferTest, LockFlagsFollowThePool)
{
    CDspMainDX9& display = MakeDevice();
    CDspBufferDX9& buffers = *DspEngine().bufferManager;
    IDirect3DDevice9* device = display.Device();
    struct Case {
        uint32_t flags;
        bool discard;
        DWORD sent;
    };
    const Case cases[] = {
        {0x08 | 0x10 | 0x01, false, D3DLOCK_NOOVERWRITE},
        {0x08 | 0x10 | 0x01, true, D3DLOCK_DISCARD},
        {0x08 | 0x01, false, D3DLOCK_DISCARD},
        {0x00, false, 0},
    };
    for (const Case& c : cases) {
        int32_t id = -1;
        ASSERT_TRUE(buffers.CreateVertexBuffer(128, c.flags, 32, id));
        EXPECT_EQ(buffers.Vertex(id)->flags & 0x02, (c.flags & 0x08) ? 0x02u : 0u);
        void* data = nullptr;
        ASSERT_TRUE(buffers.LockVertexBuffer(id, data, 0, 0, c.discard));
        EXPECT_EQ(LockFlags(device), Hex(c.sent)) << c.flags;
        buffers.UnlockVertexBuffer(id);
        buffers.UnlockVertexBuffer(id);  // not locked: nothing
        buffers.ReleaseVertexBuffer(id);
    }
}

TEST_F(DspBufferTest, StrideZeroBindsTheRecordsStride)
{
    CDspMainDX9& display = MakeDevice();
    CDspBufferDX9& buffers = *DspEngine().bufferManager;
    int32_t id = -1;
    ASSERT_TRUE(buffers.CreateVertexBuffer(96, 0, 24, id));
    d3d::test::ClearLogs(display.Device());
    ASSERT_TRUE(buffers.SetStreamSource(id, 1, 0, 0));
    const auto binds = Calls(display.Device(), "SetStreamSource");
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_NE(binds[0].find(", 0, 24)"), std::string::npos) << binds[0];
}

TEST_F(DspBufferTest, ARefusedBufferKeepsTheIdAndCountsIt)
{
    config_.videoMemoryBytes = 1024;
    MakeDevice();
    CDspBufferDX9& buffers = *DspEngine().bufferManager;
    int32_t id = 55;
    EXPECT_FALSE(buffers.CreateVertexBuffer(1 << 20, 0x08, 16, id));
    EXPECT_EQ(id, 55);
    EXPECT_EQ(DspStatistics().vertexBufferCount, 1u);
    ASSERT_EQ(Win32GetMessageBoxes().size(), 1u);
    EXPECT_NE(Win32GetMessageBoxes()[0].text.find("'Failed to create vertex buffer'"), std::string::npos);
}

TEST_F(DspBufferTest, IndexBuffersByWidth)
{
    MakeDevice();
    CDspBufferDX9& buffers = *DspEngine().bufferManager;
    int32_t small = -1, big = -1;
    ASSERT_TRUE(buffers.CreateIndexBuffer(9, 0, 0, small));
    ASSERT_TRUE(buffers.CreateIndexBuffer(9, 1, 0, big));
    EXPECT_EQ(buffers.Index(small)->bytes, 18u);
    EXPECT_EQ(buffers.Index(small)->format, D3DFMT_INDEX16);
    EXPECT_EQ(buffers.Index(big)->bytes, 36u);
    EXPECT_EQ(buffers.Index(big)->triangleCount, 3u);
    EXPECT_EQ(DspStatistics().indexBufferBytes, 54u);
    EXPECT_TRUE(buffers.SetIndices(big));
}

using DspVertexListTest = DisplayTest;

TEST_F(DspVertexListTest, StdVerticesWriteHeaderAndData)
{
    MakeDevice();
    CDspStdVertices vertices(3);
    EXPECT_EQ(vertices.Stride(), 32u);
    auto* data = static_cast<uint8_t*>(vertices.Lock());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(vertices.Lock(), nullptr);  // a second lock fails
    for (int i = 0; i < 96; ++i) {
        data[i] = uint8_t(i * 7 + 1);
    }
    vertices.Unlock();
    CBaseMemoryStreamOut out;
    vertices.Write(out);
    ASSERT_EQ(out.Tell(), 104u);
    const uint8_t* bytes = out.GetBuffer();
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16, 0x20801);
    EXPECT_EQ(bytes[4], 32);
    EXPECT_EQ(bytes[8 + 95], uint8_t(95 * 7 + 1));

    CBaseMemoryStreamIn in(bytes + 4, 100, false, false);
    CDspStdVertices read(in, 3);
    EXPECT_FALSE(read.LoadFailed());
    EXPECT_EQ(read.Stride(), 32u);
    CDspStdVertices copy(read);
    auto* copied = static_cast<const uint8_t*>(copy.Lock());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(std::memcmp(copied, bytes + 8, 96), 0);
    copy.Unlock();
}

TEST_F(DspVertexListTest, FormatClassesAndTheirStrides)
{
    MakeDevice();
    EXPECT_EQ(CDspSimpleVertices(1).Stride(), 12u);
    EXPECT_EQ(CDspUVVertices(1).Stride(), 20u);
    EXPECT_EQ(CDsp2ndUVVertices(1).Stride(), 8u);
    EXPECT_EQ(CDsp3rdUVVertices(1).GetFormat(), 0x80000u);
    EXPECT_EQ(CDspTangentVertices(1).Stride(), 24u);
    EXPECT_EQ(CDspSkinnedVertices(1).Stride(), 8u);
    EXPECT_EQ(CDspRigidSkinnedVertices(1).Stride(), 4u);
    EXPECT_EQ(CDspStdColoredVertices(1).Stride(), 24u);
    EXPECT_EQ(CDspCompressed32ByteVertices(1).Stride(), 32u);
    EXPECT_EQ(CDspCompressed16ByteVertices(1).Stride(), 16u);
    EXPECT_EQ(CDspScreenVertices(1).Stride(), 32u);
    EXPECT_EQ(CDspColorVertices(1).Stride(), 4u);
    EXPECT_EQ(CDspSingleScalarVertices(1).Stride(), 4u);
    CDspSimpleVertices empty(0);
    EXPECT_EQ(empty.BufferId(), -1);
    EXPECT_EQ(DspStatistics().vertexBufferCount, 0u);

    CDspScreenVertices screen(2);
    uint32_t id = 0;
    const uint32_t mask[1] = {0xC002};
    const uint32_t format[1] = {0xC002};
    ASSERT_TRUE(screen.GetVertexDeclaration(mask, format, 1, id));
    const auto* elements = DspEngine().shaderPool->DeclarationElements(id);
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(elements->size(), 4u);
    EXPECT_EQ((*elements)[0].Offset, 0);
    EXPECT_EQ((*elements)[1].Offset, 16);
    EXPECT_EQ((*elements)[2].Offset, 20);
}

TEST_F(DspVertexListTest, DamagedStreamsGetNoBuffer)
{
    MakeDevice();
    struct Case {
        uint32_t stride;
        uint32_t count;
        uint32_t dataBytes;
    };
    const Case cases[] = {
        {0x10000000u, 16, 60},  // count x stride wraps in 32 bits to 0
        {32, 3, 95},            // one byte short
        {0, 4, 60},             // no stride
        {4096, 0x8000, 60},     // more than a list may hold
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(4 + c.dataBytes, 0xAB);
        std::memcpy(bytes.data(), &c.stride, 4);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CDspStdVertices vertices(in, c.count);
        EXPECT_TRUE(vertices.LoadFailed()) << c.stride;
        EXPECT_EQ(vertices.BufferId(), -1);
        EXPECT_EQ(vertices.Count(), 0u);
        EXPECT_EQ(DspStatistics().vertexBufferCount, 0u);
    }
}

TEST_F(DspVertexListTest, CustomVerticesCopyTheStagingRecordsAndRoundTrip)
{
    MakeDevice();
    SDspCustomVertexElement* staging = DspCustomElementStaging();
    staging[0] = {0, 0, 12, 2, 0, 0};
    staging[1] = {0, 12, 4, 4, 4, 0};
    CDspCustomVertices vertices(0, 16, 2, 5);
    staging[0].type = 3;  // later changes do not reach the list
    ASSERT_EQ(vertices.Elements().size(), 2u);
    EXPECT_EQ(vertices.Elements()[0].type, 2u);
    uint32_t a = 0, b = 0;
    ASSERT_TRUE(vertices.GetVertexDeclaration(nullptr, nullptr, 0, a));
    CBaseMemoryStreamOut out;
    vertices.Write(out);
    ASSERT_EQ(out.Tell(), 8u + 80u + 4u + 48u);
    CBaseMemoryStreamIn in(out.GetBuffer() + 4, out.Tell() - 4, false, false);
    CDspCustomVertices read(in, 5);
    EXPECT_FALSE(read.LoadFailed());
    EXPECT_EQ(read.Elements()[1].offset, 12u);
    ASSERT_TRUE(read.GetVertexDeclaration(nullptr, nullptr, 0, b));
    EXPECT_EQ(a, b);

    const uint8_t none[] = {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0};
    CBaseMemoryStreamIn noElements(none, sizeof none, false, false);
    CDspCustomVertices bare(noElements, 1);
    EXPECT_FALSE(bare.LoadFailed());
    EXPECT_TRUE(bare.Elements().empty());
    EXPECT_NE(bare.BufferId(), -1);

    const uint8_t tooMany[] = {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 30, 0, 0, 0};
    CBaseMemoryStreamIn many(tooMany, sizeof tooMany, false, false);
    CDspCustomVertices refused(many, 1);
    EXPECT_TRUE(refused.LoadFailed());
}

TEST_F(DspVertexListTest, VertexStackHandsOutRoomUntilFull)
{
    MakeDevice();
    CDspVertexStack stack(1000);
    CDspVertexStackVertices first(stack, 1);
    CDspVertexStackVertices second(stack, 4, 0x200000);
    void* write = nullptr;
    EXPECT_FALSE(first.Allocate(1, write));  // not locked yet
    ASSERT_TRUE(stack.Lock());
    ASSERT_TRUE(first.Allocate(999, write));
    EXPECT_EQ(first.Offset(), 0u);
    void* next = nullptr;
    EXPECT_FALSE(second.Allocate(1, next));
    EXPECT_EQ(stack.Used(), 999u);
    stack.Unlock();
    ASSERT_TRUE(stack.Lock());
    ASSERT_TRUE(first.Allocate(10, write));
    ASSERT_TRUE(second.Allocate(5, next));
    EXPECT_EQ(second.Offset(), 10u);
    EXPECT_EQ(static_cast<uint8_t*>(next) - static_cast<uint8_t*>(write), 10);
    EXPECT_EQ(second.BufferId(), stack.Buffer().BufferId());
    stack.Unlock();
    const int32_t shared = stack.Buffer().BufferId();
    {
        CDspVertexStackVertices gone(stack, 4);
        ASSERT_TRUE(stack.Lock());
        ASSERT_TRUE(gone.Allocate(2, write));
        stack.Unlock();
    }
    EXPECT_NE(DspEngine().bufferManager->Vertex(shared), nullptr);
    EXPECT_EQ(DspEngine().bufferManager->Vertex(shared)->lockFlags, DWORD(D3DLOCK_NOOVERWRITE));
}

TEST_F(DspVertexListTest, IndexListsCopyByWidth)
{
    MakeDevice();
    CDspBigIndices big(3);
    auto* values = static_cast<uint32_t*>(big.Lock());
    ASSERT_NE(values, nullptr);
    values[0] = 0x11223344u;
    values[1] = 0x55667788u;
    values[2] = 0x99AABBCCu;
    big.Unlock();
    CDspBigIndices bigCopy(big);
    auto* copied = static_cast<const uint32_t*>(bigCopy.Lock());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied[2], 0x99AABBCCu);
    bigCopy.Unlock();

    CDspStdIndices small(3, 0);
    auto* shorts = static_cast<uint16_t*>(small.Lock());
    shorts[0] = 1;
    shorts[1] = 2;
    shorts[2] = 0xBEEF;
    small.Unlock();
    CDspStdIndices smallCopy(small);
    EXPECT_EQ(static_cast<const uint16_t*>(smallCopy.Lock())[2], 0xBEEF);
    smallCopy.Unlock();
    EXPECT_EQ(DspEngine().bufferManager->Index(smallCopy.BufferId())->bytes, 6u);

    const uint8_t stored[] = {1, 0, 2, 0, 3, 0, 4};
    CBaseMemoryStreamIn in(stored, sizeof stored, false, false);
    CDspStdIndices read(in, 3);
    EXPECT_FALSE(read.LoadFailed());
    CBaseMemoryStreamIn shortIn(stored, sizeof stored, false, false);
    CDspBigIndices refused(shortIn, 3);
    EXPECT_TRUE(refused.LoadFailed());
    EXPECT_EQ(refused.BufferId(), -1);
    EXPECT_TRUE(read.Resize(6));
    EXPECT_EQ(DspEngine().bufferManager->Index(read.BufferId())->bytes, 12u);
}

}  // namespace
