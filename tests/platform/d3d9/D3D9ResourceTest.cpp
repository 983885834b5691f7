/*
 * Checks how the device creates, locks, counts and frees textures, surfaces and buffers. The
 * DeviceTest fixture has a device ready before each body runs; a test that needs other settings
 * edits config and calls Create again, which replaces the device and so comes before any resource
 * is made. Results are checked through return codes, through the bytes and pitches that locks
 * expose, and through the layer's own lists of errors, warnings, draws and live objects. Calls
 * that are refused count as errors, while questionable but accepted ones count as warnings.
 */
#include <gtest/gtest.h>

#include "platform/d3d9/core/D3D9Objects.h"
#include "tests/platform/d3d9/D3D9TestDevice.h"

namespace d3d9test {
namespace {

namespace test = platform::d3d9::test;

TEST_F(DeviceTest, TextureLockRulesByPoolAndUsage)
{
    // A default-pool texture can be locked only when it is dynamic. Four levels have indices 0 to
    // 3, so level 3 is the last valid one.
    const struct {
        const char* name;
        UINT levels;
        DWORD usage;
        D3DPOOL pool;
        UINT lockLevel;
        HRESULT expected;
    } cases[] = {
        {"managed", 1, 0, D3DPOOL_MANAGED, 0, D3D_OK},
        {"system memory", 1, 0, D3DPOOL_SYSTEMMEM, 0, D3D_OK},
        {"default", 1, 0, D3DPOOL_DEFAULT, 0, D3DERR_INVALIDCALL},
        {"default dynamic", 1, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, 0, D3D_OK},
        {"render target", 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 0, D3DERR_INVALIDCALL},
        {"autogen level 1", 0, D3DUSAGE_AUTOGENMIPMAP, D3DPOOL_MANAGED, 1, D3DERR_INVALIDCALL},
        {"autogen level 0", 0, D3DUSAGE_AUTOGENMIPMAP, D3DPOOL_MANAGED, 0, D3D_OK},
        {"managed level 3 of 4", 4, 0, D3DPOOL_MANAGED, 3, D3D_OK},
    };
    for (const auto& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(64, 64, c.levels, c.usage, D3DFMT_A8R8G8B8, c.pool, &texture, nullptr), D3D_OK)
            << c.name;
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(texture->LockRect(c.lockLevel, &lr, nullptr, 0), c.expected) << c.name;
        if (c.expected == D3D_OK) {
            texture->UnlockRect(c.lockLevel);
        }
        // These rows ask for 0 levels, yet only the top one is exposed; that is why locking level
        // 1 is refused.
        if (c.usage & D3DUSAGE_AUTOGENMIPMAP) {
            EXPECT_EQ(texture->GetLevelCount(), 1u) << c.name;
        }
        texture->Release();
    }
    // Kept out of the table because its rows share one colour format.
    IDirect3DTexture9* depth = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, &depth, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(depth->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    depth->Release();
}

TEST_F(DeviceTest, TextureCreationRefusesUsagesThatDoNotFit)
{
    // Each row breaks one rule. A 64 x 64 chain is 64, 32, 16, 8, 4, 2, 1, so seven levels fit and
    // eight do not. DXT stores blocks of 4 x 4 texels, so a width of 30 is refused.
    const struct {
        const char* name;
        UINT w, h, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    } cases[] = {
        {"render target outside the default pool", 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"dynamic managed", 64, 64, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"depth format without depth usage", 64, 64, 1, 0, D3DFMT_D24S8, D3DPOOL_DEFAULT},
        {"depth usage with a colour format", 64, 64, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT},
        {"DXT not a multiple of 4", 30, 32, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED},
        {"R8G8B8 is not creatable", 64, 64, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED},
        {"more levels than the chain", 64, 64, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"zero width", 0, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"beyond the device", 16384, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
    };
    for (const auto& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(c.w, c.h, c.levels, c.usage, c.format, c.pool, &texture, nullptr),
                  D3DERR_INVALIDCALL)
            << c.name;
        EXPECT_EQ(texture, nullptr) << c.name;
    }
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain, seven for 64 x 64.
    ASSERT_EQ(device->CreateTexture(64, 64, 0, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 7u);
    texture->Release();
    // D3DOK_NOAUTOGEN is a success code: the texture exists and has to be released.
    EXPECT_EQ(device->CreateTexture(64, 64, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr),
              D3DOK_NOAUTOGEN);
    texture->Release();
}

TEST_F(DeviceTest, LockedLevelLockedAgainAndUnlockWithoutLock)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // The lock belongs to a level, not to the texture. The refused second lock is not counted
    // either: one unlock frees level 0 and the next one fails.
    EXPECT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(1, &lr, nullptr, 0), D3D_OK) << "another level is free";
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(1), D3D_OK);
    EXPECT_FALSE(Errors().empty());
    texture->Release();
}

TEST_F(DeviceTest, SubRectangleLocksPointIntoTheLevel)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT whole{}, part{};
    // The pointer is kept after the unlock only to compare addresses, which relies on the level's
    // storage staying in place between locks.
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    texture->UnlockRect(0);
    EXPECT_EQ(whole.Pitch, 4 * 8) << "4 block columns of 8 bytes";
    // Left 4 is block column 1 and top 8 is block row 2, so the offset is 2 * 32 + 8 = 72 bytes.
    const RECT rect = {4, 8, 12, 16};
    ASSERT_EQ(texture->LockRect(0, &part, &rect, 0), D3D_OK);
    texture->UnlockRect(0);
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 2 * whole.Pitch + 8);
    // Left 2 falls inside a block; a compressed level can only be locked on the 4-texel grid.
    const RECT offGrid = {2, 0, 8, 4};
    EXPECT_EQ(texture->LockRect(0, &part, &offGrid, 0), D3DERR_INVALIDCALL);
    // Aligned, but right 20 lies past the width of 16.
    const RECT outside = {0, 0, 20, 4};
    EXPECT_EQ(texture->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);
    texture->Release();
}

TEST_F(DeviceTest, PitchesAreTightUnlessPadded)
{
    for (UINT padding : {0u, 12u}) {
        config.pitchPadding = padding;
        // Padding reaches the layer only through Create, which also drops the device of the
        // previous pass.
        Create();
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(10, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Ten texels of 2 bytes give 20, or 32 with the 12 bytes of padding.
        EXPECT_EQ(lr.Pitch, INT(20 + padding));
        // The last byte of the last row is inside the level.
        static_cast<uint8_t*>(lr.pBits)[3 * lr.Pitch + 19] = 1;
        texture->UnlockRect(0);
        texture->Release();
    }
}

TEST_F(DeviceTest, BufferLocksNestAndDrawsWaitForTheLastUnlock)
{
    IDirect3DVertexBuffer9* vb = PositionBuffer(3);
    BindPipeline(vb);
    void* a = nullptr;
    void* b = nullptr;
    // Size 0 locks the whole buffer. Unlike a texture level, a buffer accepts a second lock while
    // the first is held.
    ASSERT_EQ(vb->Lock(0, 0, &a, 0), D3D_OK);
    ASSERT_EQ(vb->Lock(12, 12, &b, 0), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 12);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    // Binding a locked buffer is allowed; it is the draw that is refused, because one of the two
    // locks is still open.
    ASSERT_EQ(device->SetStreamSource(1, vb, 0, 12), D3D_OK);
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // Both locks are already closed, so a third unlock has nothing to match.
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    device->EndScene();
    // 30 + 8 = 38 bytes, 2 more than three 12-byte positions take.
    EXPECT_EQ(vb->Lock(30, 8, &a, 0), D3DERR_INVALIDCALL) << "range past the end of 36 bytes";
    vb->Release();
}

TEST_F(DeviceTest, DiscardPoisonsWhatIsNotWritten)
{
    config.poisonDiscard = true;
    config.poisonByte = 0xCD;
    Create();
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    uint8_t* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&data), 0), D3D_OK);
    // Fills the buffer with a known value, so that the later reads can tell kept contents from
    // poisoned ones.
    std::memset(data, 0x11, 64);
    vb->Unlock();
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&data), D3DLOCK_NOOVERWRITE), D3D_OK);
    EXPECT_EQ(data[40], 0x11) << "NOOVERWRITE keeps the contents";
    vb->Unlock();
    // After a discard the old 0x11 bytes must be gone. Only the first 32 bytes are rewritten, so
    // the other 32 must show the poison byte.
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&data), D3DLOCK_DISCARD), D3D_OK);
    std::memset(data, 0x22, 32);
    for (int i = 32; i < 64; ++i) {
        ASSERT_EQ(data[i], 0xCD) << i;
    }
    EXPECT_EQ(data[0], 0x22);
    vb->Unlock();
    EXPECT_TRUE(Errors().empty());
    vb->Release();
}

TEST_F(DeviceTest, NewLevelsReadZeroUnlessAWholeWriteLockDefinesThem)
{
    config.poisonNewLevels = true;
    config.poisonByte = 0xCD;
    Create();
    // The first access to a new level decides its contents. A write lock over the whole level
    // promises to fill it, so it gets the poison byte; the other kinds of access find zeros.
    enum class First { WholeWrite, WholeRectWrite, ReadOnly, PartWrite, DeviceRead };
    const struct {
        const char* name;
        First first;
        uint8_t expected;
    } cases[] = {
        {"whole write lock", First::WholeWrite, 0xCD},
        {"write lock of the whole rectangle", First::WholeRectWrite, 0xCD},
        {"read-only lock", First::ReadOnly, 0x00},
        {"write lock of a part", First::PartWrite, 0x00},
        {"read by the device", First::DeviceRead, 0x00},
    };
    for (const auto& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(8, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT lr{};
        // Covers the full 8 x 4 level, so passing it must act like passing null.
        const RECT whole = {0, 0, 8, 4};
        const RECT part = {0, 0, 4, 2};
        switch (c.first) {
        case First::WholeWrite:
        case First::WholeRectWrite:
            ASSERT_EQ(texture->LockRect(0, &lr, c.first == First::WholeRectWrite ? &whole : nullptr, 0), D3D_OK);
            // A marker at byte 5 shows that the later lock keeps what was written and does not
            // poison the level again.
            static_cast<uint8_t*>(lr.pBits)[5] = 0x11;
            texture->UnlockRect(0);
            break;
        case First::ReadOnly:
            ASSERT_EQ(texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
            texture->UnlockRect(0);
            break;
        case First::PartWrite:
            ASSERT_EQ(texture->LockRect(0, &lr, &part, 0), D3D_OK);
            texture->UnlockRect(0);
            break;
        case First::DeviceRead: {
            IDirect3DSurface9* level = nullptr;
            ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
            // Bits() is the implementation's own view of the level, reached by a cast because the
            // public interface has none. Byte 31 ends the first row: 8 texels of 4 bytes.
            EXPECT_EQ(dynamic_cast<platform::d3d9::CD3D9Surface*>(level)->Bits()[31], 0x00) << c.name;
            level->Release();
            break;
        }
        }
        // A later whole write lock finds what the first access left.
        ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
        const uint8_t* bits = static_cast<const uint8_t*>(lr.pBits);
        // Four rows of 32 bytes, read as one run, which holds because no pitch padding is set
        // here.
        for (int i = 0; i < 4 * 32; ++i) {
            const bool written = i == 5 && (c.first == First::WholeWrite || c.first == First::WholeRectWrite);
            ASSERT_EQ(bits[i], written ? 0x11 : c.expected) << c.name << ", byte " << i;
        }
        texture->UnlockRect(0);
        // The level below was never locked: the device reads it as zero.
        IDirect3DSurface9* below = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(1, &below), D3D_OK);
        const auto* core = dynamic_cast<platform::d3d9::CD3D9Surface*>(below);
        for (size_t i = 0; i < core->ByteSize(); ++i) {
            ASSERT_EQ(core->Bits()[i], 0x00) << c.name << ", level 1 byte " << i;
        }
        below->Release();
        texture->Release();
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DeviceTest, WriteOnlyTexturesAreCreatedWithAWarning)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_WRITEONLY, D3DFMT_DXT1, D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    // The texture is created as if WRITEONLY had not been passed, so its description must not
    // report it.
    EXPECT_EQ(desc.Usage, 0u) << "the flag is not kept";
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    texture->Release();
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 1, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                        &cube, nullptr),
              D3D_OK);
    cube->Release();
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(4, 4, 4, 1, D3DUSAGE_WRITEONLY, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume,
                                          nullptr),
              D3D_OK);
    volume->Release();
    const std::vector<std::string> warnings = test::ValidationWarnings(device);
    // One warning for each of the three creations, in call order, so the first is the 2D
    // texture's.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("CreateTexture: WRITEONLY"), std::string::npos) << warnings[0];
    // Checked before the refused call below, since a refusal may add an error.
    EXPECT_TRUE(Errors().empty());
    // The other rules still hold for what is left.
    EXPECT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                    &texture, nullptr),
              D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, DiscardOnNonDynamicBuffersAndReadOnlyOnWriteOnlyWarn)
{
    IDirect3DIndexBuffer9* ib = nullptr;
    // WRITEONLY without DYNAMIC makes both locks below questionable: DISCARD is meant for dynamic
    // buffers and READONLY contradicts the usage. Both still succeed, with one warning each.
    ASSERT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
    void* data = nullptr;
    EXPECT_EQ(ib->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    ib->Unlock();
    EXPECT_EQ(ib->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    ib->Unlock();
    EXPECT_EQ(test::ValidationWarnings(device).size(), 2u);
    EXPECT_TRUE(Errors().empty());
    // Together the two flags contradict each other, so this is refused and not just warned about.
    EXPECT_EQ(ib->Lock(0, 0, &data, D3DLOCK_DISCARD | D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    ib->Release();
}

TEST_F(DeviceTest, SurfacesShareTheirTexturesCount)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DSurface9* level1 = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level1), D3D_OK);
    // Creation gives 1, the level surface adds 1 and this call makes 3. Surface and texture share
    // one count.
    EXPECT_EQ(texture->AddRef(), 3u);
    EXPECT_EQ(texture->Release(), 2u);
    EXPECT_EQ(texture->Release(), 1u) << "the surface keeps the texture";
    D3DSURFACE_DESC desc{};
    // The texture's own references are gone by now, so this works only because the surface keeps
    // it alive. Level 1 of an 8-texel width is 4.
    ASSERT_EQ(level1->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    // Releasing the surface brings the shared count to 0 and frees the texture too.
    EXPECT_EQ(level1->Release(), 0u);
    for (const std::string& name : test::LiveObjects(device)) {
        // With position 0, rfind tests only the start of the name, so npos means the object is not
        // a texture.
        EXPECT_EQ(name.rfind("Texture#", 0), std::string::npos) << name;
    }
}

TEST_F(DeviceTest, ReleasedBoundTextureLivesUntilUnbound)
{
    config.logCalls = true;
    Create();
    IDirect3DVertexBuffer9* vb = PositionBuffer(3);
    BindPipeline(vb);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // Taken while the test still holds a reference; after the Release below the name is the only
    // handle the test uses.
    const std::string name = "Texture#" + std::to_string(test::ObjectId(texture));
    device->SetTexture(0, texture);
    // The count returned is 0 although the texture lives on: a binding keeps the object alive
    // without showing in the public count.
    EXPECT_EQ(texture->Release(), 0u);
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();
    ASSERT_FALSE(test::Draws(device).empty());
    // Dropping the 8 characters of "Texture#" leaves the id, which the recorded draw must show on
    // sampler 0.
    EXPECT_EQ(test::Draws(device).back().samplers[0].texture, std::stoul(name.substr(8)));
    auto live = test::LiveObjects(device);
    EXPECT_NE(std::find(live.begin(), live.end(), name), live.end());
    // Unbinding removes the last hold, so the name must disappear from the live list.
    device->SetTexture(0, nullptr);
    live = test::LiveObjects(device);
    EXPECT_EQ(std::find(live.begin(), live.end(), name), live.end());
    vb->Release();
}

TEST_F(DeviceTest, CubeAndVolumeTextures)
{
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // 16, 8, 4, 2, 1.
    EXPECT_EQ(cube->GetLevelCount(), 5u);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 1, &lr, nullptr, 0), D3D_OK);
    static_cast<uint8_t*>(lr.pBits)[0] = 0x77;
    cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 1);
    IDirect3DSurface9* face = nullptr;
    // The face surface must expose the same storage as the cube's own lock, so the byte written
    // above is read back through it.
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 1, &face), D3D_OK);
    ASSERT_EQ(face->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[0], 0x77);
    face->UnlockRect();
    face->Release();
    // Faces are numbered 0 to 5, so 6 is the first invalid value.
    EXPECT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(6), 0, &face), D3DERR_INVALIDCALL);
    cube->Release();

    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(8, 4, 4, 0, 0, D3DFMT_L8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
    // The largest side sets the chain: 8, 4, 2, 1. Each level halves every side down to 1, so
    // level 1 is 4 x 2 x 2.
    EXPECT_EQ(volume->GetLevelCount(), 4u);
    D3DVOLUME_DESC vd{};
    ASSERT_EQ(volume->GetLevelDesc(1, &vd), D3D_OK);
    EXPECT_EQ(vd.Width, 4u);
    EXPECT_EQ(vd.Depth, 2u);
    D3DLOCKED_BOX lb{};
    ASSERT_EQ(volume->LockBox(0, &lb, nullptr, 0), D3D_OK);
    // L8 takes one byte per texel: a row is 8 bytes and a slice of 4 rows is 32.
    EXPECT_EQ(lb.RowPitch, 8);
    EXPECT_EQ(lb.SlicePitch, 32);
    EXPECT_EQ(volume->LockBox(0, &lb, nullptr, 0), D3DERR_INVALIDCALL);
    volume->UnlockBox(0);
    // The last two fields are front and back: slices 3 to 5 run past the depth of 4.
    const D3DBOX box = {0, 0, 8, 4, 3, 5};
    EXPECT_EQ(volume->LockBox(0, &lb, &box, 0), D3DERR_INVALIDCALL);
    volume->Release();
}

TEST_F(DeviceTest, MemoryBudgetRefusesOversizedResources)
{
    // A budget of 4 MiB, while the render target below needs 2048 * 2048 * 4 bytes, or 16 MiB.
    config.videoMemoryBytes = 4u << 20;
    Create();
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(2048, 2048, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                    nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture, nullptr);
    const UINT before = device->GetAvailableTextureMem();
    ASSERT_EQ(device->CreateTexture(512, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // 512 * 512 * 4 bytes is exactly 1 MiB. Managed textures count against the budget too, and
    // releasing one gives the whole amount back.
    EXPECT_EQ(before - device->GetAvailableTextureMem(), 1u << 20);
    texture->Release();
    EXPECT_EQ(device->GetAvailableTextureMem(), before);
}

}  // namespace
}  // namespace d3d9test
