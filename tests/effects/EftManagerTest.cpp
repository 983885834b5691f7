// The system layer as the library uses it: its tables hand out the first
// empty entry, shader handles release the display's shader once, effect
// files are searched folder by folder (archives included), and the library's
// flag word follows the device.
#include "tests/effects/EftTestSupport.h"

#include "display/DspIndices.h"
#include "display/DspVertices.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspShaderPoolDX9.h"

#include <algorithm>

#include <cstring>

namespace {

using efttest::EffectTest;

// Both texts are ordinary null-terminated strings, so they can be passed with their length or with
// 0. The last test step on shader handles relies on the latter.
constexpr const char* kVertexShader = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";
constexpr const char* kPixelShader = "ps_2_0\nmov oC0, c0\n";

// The file holds exactly one element. An element count of 1 therefore shows that the file was
// really read, since the library also makes a template, with 0 elements, when reading fails.
SToolEffectFile LightFile()
{
    SToolEffectFile file;
    file.entries.push_back(efttest::LightEntry(SToolPointLightRecord{}));
    return file;
}

// Three handles are taken from the end of the table, the middle one is released, and the next
// buffer must land in that gap. With a table of 5 entries the handles would be 5, 6 and 7, and
// after releasing 6 the next one would be 6 again and not 8.
TEST_F(EffectTest, ReleasedVertexBufferHandlesAreGivenOutAgain)
{
    const SFdxVertexElement layout[2] = {{0, 12, FdxTypeFloat3, FdxUsagePosition, 0},
                                         {12, 4, FdxTypeColor, FdxUsageColor, 0}};
    const size_t before = manager->VertexBufferTableSize();
    const int32_t a = manager->CreateVertexBuffer(4, layout, 2, false);
    const int32_t b = manager->CreateVertexBuffer(4, layout, 2, false);
    const int32_t c = manager->CreateVertexBuffer(4, layout, 2, false);
    // This expects the table to have no empty entry at the start. A gap left by earlier use would
    // be filled first and the handles would not begin at the old table size.
    EXPECT_EQ(int32_t(before), a);
    EXPECT_EQ(int32_t(before) + 1, b);
    EXPECT_EQ(int32_t(before) + 2, c);
    manager->ReleaseVertexBuffer(b);
    EXPECT_EQ(nullptr, manager->GetVertexBuffer(b));
    EXPECT_EQ(b, manager->CreateVertexBuffer(4, layout, 2, false));
    for (int32_t handle : {a, b, c}) {
        manager->ReleaseVertexBuffer(handle);
    }
}

// The layout mixes known codes with two unknown ones, type 9 and usage 12. They must come out as 5
// and 8, while offset and usage index pass through unchanged.
TEST_F(EffectTest, VertexLayoutsBecomeSixWordElementsWithTheirStride)
{
    // Unknown type and usage codes become the display's "unused" ones.
    const SFdxVertexElement layout[3] = {{0, 16, FdxTypeFloat4, FdxUsagePosition, 0},
                                         {16, 4, 9, FdxUsageColor, 1},
                                         {20, 8, FdxTypeFloat2, 12, 2}};
    const int32_t handle = manager->CreateVertexBuffer(10, layout, 3, true);
    CDspCustomVertices* vertices = manager->GetVertexBuffer(handle);
    ASSERT_NE(nullptr, vertices);
    // The stride is the sum of the element sizes, 16 + 4 + 8 = 28.
    EXPECT_EQ(28u, vertices->Stride());
    EXPECT_EQ(9u, vertices->Flags()) << "dynamic usage";
    ASSERT_EQ(3u, vertices->Elements().size());
    const SDspCustomVertexElement& second = vertices->Elements()[1];
    EXPECT_EQ(0u, second.stream);
    EXPECT_EQ(16u, second.offset);
    EXPECT_EQ(5u, second.type);
    EXPECT_EQ(4u, second.usage);
    EXPECT_EQ(1u, second.usageIndex);
    EXPECT_EQ(8u, vertices->Elements()[2].usage);
    manager->ReleaseVertexBuffer(handle);
}

// Each fill is followed by reading the buffer back through a lock. The cases cover a fill that is
// too long, handles that name no buffer and a buffer that is already locked.
TEST_F(EffectTest, FillsCopyAtMostTheBufferAndIgnoreBadHandles)
{
    const SFdxVertexElement layout[1] = {{0, 4, FdxTypeFloat1, FdxUsageTexCoord, 0}};
    // Two vertices of one float make 8 bytes. Of the 16 bytes offered next, only 1.5 and 2.5 fit.
    const int32_t handle = manager->CreateVertexBuffer(2, layout, 1, false);
    std::vector<float> data{1.5f, 2.5f, 3.5f, 4.5f};
    manager->FillVertexBuffer(handle, data.data(), 16);  // twice the buffer
    manager->FillVertexBuffer(handle + 7, data.data(), 16);
    manager->FillVertexBuffer(-1, data.data(), 16);
    CDspCustomVertices* vertices = manager->GetVertexBuffer(handle);
    void* locked = vertices->Lock();
    ASSERT_NE(nullptr, locked);
    float read[2];
    // The content is copied out before the fill into the locked buffer is tried. That fill can
    // therefore be judged only by the second lock further down.
    std::memcpy(read, locked, sizeof read);
    // A locked buffer receives nothing.
    const float other[2] = {9.0f, 9.0f};
    manager->FillVertexBuffer(handle, other, 8);
    vertices->Unlock();
    EXPECT_EQ(1.5f, read[0]);
    EXPECT_EQ(2.5f, read[1]);
    locked = vertices->Lock();
    ASSERT_NE(nullptr, locked);
    std::memcpy(read, locked, sizeof read);
    vertices->Unlock();
    EXPECT_EQ(1.5f, read[0]) << "the fill into a locked buffer was dropped";
    manager->ReleaseVertexBuffer(handle);

    const int32_t indices = manager->CreateIndexBuffer(3, true);
    CDspStdIndices* buffer = manager->GetIndexBuffer(indices);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(11u, buffer->Flags());
    const uint16_t values[4] = {7, 8, 9, 10};
    // The count is given in indices here, whereas the vertex fill takes bytes. Four values are
    // offered to a buffer of three, so the 10 is dropped.
    manager->FillIndexBuffer(indices, values, 4);
    manager->FillIndexBuffer(indices + 3, values, 4);
    void* indexData = buffer->Lock();
    ASSERT_NE(nullptr, indexData);
    uint16_t readIndices[3];
    std::memcpy(readIndices, indexData, sizeof readIndices);
    buffer->Unlock();
    EXPECT_EQ(7, readIndices[0]);
    EXPECT_EQ(9, readIndices[2]);
    manager->ReleaseIndexBuffer(indices);
    manager->ReleaseIndexBuffer(indices + 5);
}

// Two numbers are in play: the handle is an entry in the manager's table, the id belongs to the
// display's pool. Releasing must empty the entry, or a second release would pass on an id that may
// already belong to another shader.
TEST_F(EffectTest, AShaderHandleReleasedTwiceReleasesTheDisplaysShaderOnce)
{
    CDspShaderPoolDX9* pool = DspEngine().shaderPool;
    ASSERT_NE(nullptr, pool);
    const int32_t handle = manager->CreateVertexShader(0x200, kVertexShader, uint32_t(std::strlen(kVertexShader)));
    ASSERT_GE(handle, 0);
    const int32_t id = manager->GetShader(handle);
    ASSERT_GE(id, 0);
    manager->ReleaseVertexShader(handle);
    EXPECT_EQ(-1, manager->GetShader(handle));
    EXPECT_EQ(nullptr, pool->Shader(id));
    // The display gives the freed id to the next shader; the second release
    // of the handle must leave that one alone.
    int32_t other = -1;
    ASSERT_TRUE(display_->CreatePixelShaderFromAssembly(kPixelShader, other));
    const uint32_t count = pool->ShaderCount();
    // The handle was made for a vertex shader but is released as a pixel shader. Both kinds share
    // one table, as the reuse of the entry below shows, so this reaches the same emptied entry and
    // must do nothing.
    manager->ReleasePixelShader(handle);
    manager->ReleaseVertexShader(handle + 40);
    EXPECT_EQ(count, pool->ShaderCount());
    EXPECT_NE(nullptr, pool->Shader(other));
    display_->ReleaseShader(other);
    // The next shader takes the emptied entry.
    EXPECT_EQ(handle, manager->CreatePixelShader(0x200, kPixelShader, 0));
    manager->ReleasePixelShader(handle);
}

// A failed creation must leave no trace in the table. Text that does not assemble and a null text
// both give -1, and the table keeps its size.
TEST_F(EffectTest, ShaderTextTheDisplayRefusesGivesMinusOne)
{
    const size_t before = manager->ShaderTableSize();
    EXPECT_EQ(-1, manager->CreateVertexShader(0x200, "vs_2_0\nnot an instruction\n", 0));
    EXPECT_EQ(-1, manager->CreatePixelShader(0x200, nullptr, 0));
    EXPECT_EQ(before, manager->ShaderTableSize());
}

TEST_F(EffectTest, TexturesTakeTheBareFileNameAndTheFirstEmptyEntry)
{
    // The path mixes both kinds of separator. The test itself writes no texture file, so a valid
    // handle does not depend on one being placed in the data folder here.
    const int32_t handle = manager->LoadTexture("textures\\fx/Sparks.dds", 1);
    EXPECT_GE(handle, 0);
    EXPECT_LT(uint32_t(handle), CEftManager::kInitialTextureEntries) << "the table starts with ten empty entries";
    ASSERT_NE(nullptr, manager->GetTexture(handle));
    const int32_t second = manager->LoadTexture("smoke.dds", 0);
    EXPECT_NE(handle, second);
    manager->ReleaseTexture(handle);
    EXPECT_EQ(nullptr, manager->GetTexture(handle));
    // The entry is already empty and 1000 lies beyond the entries in use. Neither call may disturb
    // the table, which the reuse of the first handle then confirms.
    manager->ReleaseTexture(handle);
    manager->ReleaseTexture(1000);
    // The second texture still holds its entry, so the first empty one is again the entry released
    // above.
    EXPECT_EQ(handle, manager->LoadTexture("other.dds", 0));
    manager->ReleaseTexture(handle);
    manager->ReleaseTexture(second);
}

TEST_F(EffectTest, SearchFoldersAreTriedInOrderAfterTheBareName)
{
    const std::string previous = std::filesystem::current_path().string();
    // The search folders added next are relative, so the working directory is moved into the data
    // folder. It belongs to the whole process and is put back at the end, before the fixture
    // deletes that folder.
    std::filesystem::current_path(folder);
    manager->AddSearchPath("fx");
    manager->AddSearchPath("more\\");
    const std::vector<std::string>& folders = manager->SearchFolders();
    // The four are the empty name, the data folder added by the fixture, and the two added here. A
    // missing trailing backslash is supplied, and one already present is not doubled.
    ASSERT_EQ(4u, folders.size());
    EXPECT_EQ("", folders[0]);
    EXPECT_EQ("fx\\", folders[2]);
    EXPECT_EQ("more\\", folders[3]);

    TestWriteDiskFile(folder + "/fx/spark.fxb", ToolMakeEffectFile(LightFile()));
    std::string path;
    EXPECT_TRUE(manager->FindFile("spark.fxb", path));
    EXPECT_EQ("fx\\spark.fxb", path);
    // The bare name first.
    TestWriteDiskFile(folder + "/spark.fxb", ToolMakeEffectFile(LightFile()));
    // The file can now be reached by its bare name, through the data folder and through fx. The
    // returned path has no folder, so the bare name was tried first.
    EXPECT_TRUE(manager->FindFile("spark.fxb", path));
    EXPECT_EQ("spark.fxb", path);
    std::unique_ptr<CEftEffectTemplate> found(manager->LoadEffectTemplate("spark.fxb"));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(1u, found->GetFdxTemplate()->GetElementCount());

    EXPECT_FALSE(manager->FindFile("missing.fxb", path));
    // A file that is not found gives no template at all. This differs from a file that is found
    // but cannot be read, which gives an empty one.
    EXPECT_EQ(nullptr, manager->LoadEffectTemplate("missing.fxb"));
    std::filesystem::current_path(previous);
}

// The archive stores the file under a folder, and the search folder supplies that part of the
// name. The size reported must be that of the original file bytes.
TEST_F(EffectTest, AnEffectFileInsideAnArchiveIsFoundAndRead)
{
    Mount({{"effects\\torch.fxb", ToolMakeEffectFile(LightFile())}});
    manager->AddSearchPath("effects");
    std::unique_ptr<CEftEffectTemplate> effectTemplate(manager->LoadEffectTemplate("torch.fxb"));
    ASSERT_NE(nullptr, effectTemplate);
    EXPECT_EQ(1u, effectTemplate->GetFdxTemplate()->GetElementCount());
    EXPECT_EQ(ToolMakeEffectFile(LightFile()).size(), effectTemplate->LastFileSize());
}

TEST_F(EffectTest, AFileNamedInCapitalsIsReadThroughTheLowerCasedNameTheLibraryAsksFor)
{
    TestWriteDiskFile(folder + "/Torch.FXB", ToolMakeEffectFile(LightFile()));
    std::unique_ptr<CEftEffectTemplate> effectTemplate(manager->LoadEffectTemplate("Torch.FXB"));
    ASSERT_NE(nullptr, effectTemplate);
    // The count matters more than the pointer, because a file found but not read would still give
    // a template, with 0 elements.
    EXPECT_EQ(1u, effectTemplate->GetFdxTemplate()->GetElementCount());
}

// The file of 300000 bytes exceeds the capacity of 262144. The test first goes through the manager
// and then calls LoadFile directly with a buffer that reveals any stray write.
TEST_F(EffectTest, AFileLargerThanTheCapacityIsNotReadAndNothingIsWrittenPastTheBuffer)
{
    std::vector<uint8_t> big(300000, 0x5A);
    TestWriteDiskFile(folder + "/big.fxb", big);
    std::unique_ptr<CEftEffectTemplate> effectTemplate(manager->LoadEffectTemplate("big.fxb"));
    ASSERT_NE(nullptr, effectTemplate) << "the library makes an empty template";
    EXPECT_EQ(0u, effectTemplate->GetFdxTemplate()->GetElementCount());

    constexpr uint32_t kCapacity = 262144;
    constexpr uint32_t kGuard = 64;
    // The buffer is longer than the capacity passed to LoadFile, and all of it is filled with
    // 0xC3. A changed byte in the last 64 would mean a write past the stated capacity.
    std::vector<uint8_t> buffer(kCapacity + kGuard, 0xC3);
    EXPECT_EQ(0u, effectTemplate->LoadFile("big.fxb", buffer.data(), kCapacity));
    for (uint32_t i = kCapacity; i < kCapacity + kGuard; ++i) {
        ASSERT_EQ(0xC3, buffer[i]) << i;
    }
    EXPECT_EQ(0xC3, buffer[0]) << "a larger file is not read in part";
    // The size is recorded even though the read was refused, so a caller can tell a file that was
    // too large from an empty one.
    EXPECT_EQ(300000u, effectTemplate->LastFileSize());

    // A file that fits is read whole.
    std::vector<uint8_t> small(1000, 0x11);
    TestWriteDiskFile(folder + "/small.bin", small);
    EXPECT_EQ(1000u, effectTemplate->LoadFile("small.bin", buffer.data(), kCapacity));
    EXPECT_EQ(0x11, buffer[999]);
    // Exactly 1000 bytes are written. The next byte keeps its fill, so no terminator is added.
    EXPECT_EQ(0xC3, buffer[1000]);
    EXPECT_EQ(0u, effectTemplate->LoadFile("nowhere.bin", buffer.data(), kCapacity));
}

// LibraryFlags is static and needs no device, hence a plain test without the fixture.
TEST(EftManagerFlags, TheFlagWordFollowsTheShaderVersionsAndTheLayerFlag)
{
    struct Case {
        uint16_t vertex, pixel;
        bool layer;
        uint32_t flags;
    };
    // The word starts at 0x13. Vertex version 2.0 adds 0x4, pixel version 2.0 adds 0x20 and the
    // layer flag adds 0x80000. Version 3.0 for both gives 0x13 + 0x4 + 0x20 = 0x37, while pixel
    // version 1.4 adds nothing.
    const Case cases[] = {
        {0x0101, 0x0200, false, 0x33}, {0x0101, 0x0200, true, 0x80033}, {0x0200, 0x0101, false, 0x17},
        {0x0300, 0x0300, false, 0x37}, {0x0101, 0x0104, false, 0x13},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.flags, CEftManager::LibraryFlags(c.vertex, c.pixel, c.layer)) << c.vertex << " " << c.pixel;
    }
}

TEST_F(EffectTest, CreateInstanceTwiceKeepsOneManagerAndOneLibraryManager)
{
    FdxManager* library = manager->GetFdxManager();
    // The fixture has already created the instance with scale 10. This call must change nothing,
    // so its scale of 3 is ignored.
    CEftManager::CreateInstance(true, 3.0f);
    EXPECT_EQ(manager, CEftManager::GetInstance());
    EXPECT_EQ(library, CEftManager::GetInstance()->GetFdxManager());
    EXPECT_EQ(10.0f, CEftManager::GetInstance()->GetScale());
    ASSERT_NE(nullptr, manager->GetVertexStack());
    EXPECT_EQ(CEftManager::kDynamicVertexBytes, manager->GetVertexStack()->Capacity());
    CEftManager::DestroyInstance();
    EXPECT_EQ(nullptr, CEftManager::GetInstance());
    // The instance is created again and the member refreshed, because the old pointer is dead and
    // TearDown expects to destroy an instance.
    CEftManager::CreateInstance(false, 10.0f);
    manager = CEftManager::GetInstance();
    EXPECT_NE(nullptr, manager);
}

TEST_F(EffectTest, WhatTheLibraryLeftInTheTablesGoesWithTheManager)
{
    const SFdxVertexElement layout[1] = {{0, 16, FdxTypeFloat4, FdxUsagePosition, 0}};
    // The buffer is deliberately not released, so that only the end of the manager can free it.
    const int32_t handle = manager->CreateVertexBuffer(64, layout, 1, false);
    // The name must be built while the manager exists, since it is reached through the handle, the
    // display's buffer id and the device object.
    const std::string name =
        "VertexBuffer#" + std::to_string(platform::d3d9::test::ObjectId(
                              static_cast<CDspBufferDX9*>(DspEngine().bufferManager)
                                  ->Vertex(manager->GetVertexBuffer(handle)->BufferId())
                                  ->buffer));
    auto live = [&] {
        const std::vector<std::string> objects = platform::d3d9::test::LiveObjects(device_);
        return std::find(objects.begin(), objects.end(), name) != objects.end();
    };
    // This check gives the later one its meaning. If the name were built wrongly it would never be
    // in the list, and its absence afterwards would prove nothing.
    EXPECT_TRUE(live());
    CEftManager::DestroyInstance();
    EXPECT_FALSE(live()) << "not left behind";
    CEftManager::CreateInstance(false, 10.0f);
    manager = CEftManager::GetInstance();
}

// Both calls are made twice. A second camera in the same frame must leave the stack locked, and a
// second frame end must accept a stack that is already unlocked.
TEST_F(EffectTest, TheCameraOpensTheVertexStackAndTheFrameEndClosesIt)
{
    AimView();
    CDspVertexStack* stack = manager->GetVertexStack();
    EXPECT_FALSE(stack->IsLocked());
    manager->SetCamera(view_->camera);
    EXPECT_TRUE(stack->IsLocked());
    EXPECT_EQ(0u, stack->Used());
    manager->SetCamera(view_->camera);
    EXPECT_TRUE(stack->IsLocked());
    manager->EndFrame();
    EXPECT_FALSE(stack->IsLocked());
    manager->EndFrame();
    EXPECT_FALSE(stack->IsLocked());
}

}  // namespace
