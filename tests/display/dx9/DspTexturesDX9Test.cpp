// The Direct3D 9 texture manager over the headless device: file lookup and
// sharing, the fallback checker, the copy rules, locks and opacity, the slot
// table and statistics, device loss and reset.
#include "display/dx9/DspTexturesDX9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../DspTestSupport.h"
#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "platform/win32/Win32MessageBox.h"
#include "tools/ToolPakWriter.h"
#include "tools/d3dx/ToolImageFiles.h"

namespace {

namespace fs = std::filesystem;
namespace img = tools::d3dx;
namespace d3d = platform::d3d9;

// One list shared by the log sink and the tests. KeepLog has no context pointer, so the lines must
// live outside the fixture; they therefore outlast each test, and SetUp has to clear them.
std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void KeepLog(const std::string& message)
{
    LogLines().push_back(message);
}

// Gives each test a scratch folder of its own, a log sink that keeps every line, and small helpers
// that reach textures through the manager's Lock and Unlock.
class DspTextures : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // The process id keeps test programs running side by side out of each other's folder. The
        // remove_all that follows clears what an aborted run with the same id may have left.
        root_ = fs::temp_directory_path() / ("dsp_textures_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        LogLines().clear();
        previousSink_ = BaseSetLogSink(&KeepLog);
    }
    void TearDown() override
    {
        // The sink goes back before the base class tears down, so anything logged there reaches
        // the previous sink and not LogLines. The folder is removed last, after nothing in the
        // base teardown can need its files.
        BaseSetLogSink(previousSink_);
        DisplayTest::TearDown();
        fs::remove_all(root_);
    }

    // Makes the device on the first call and returns the same manager afterwards. A test that
    // changes config_ must do so before its first call here. The cast relies on the engine's
    // texture manager being the Direct3D 9 one.
    CDspTexturesDX9& Manager()
    {
        if (!display_)
            MakeDevice();
        return *static_cast<CDspTexturesDX9*>(DspEngine().textures);
    }
    // Dereferences display_ unchecked, so Manager() or a helper that calls it must have run first.
    IDirect3DDevice9* Device() { return display_->Device(); }

    // Writes the bytes under the scratch folder, making the parent folders as needed, and returns
    // the full path. The stream is a temporary, so the file is flushed and closed before the path
    // is handed out.
    std::string Write(const std::string& relative, const img::Bytes& bytes)
    {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return path.string();
    }

    // Texel (x, y) of level 0 as four bytes B, G, R, A.
    uint32_t Texel(int32_t id, uint32_t x, uint32_t y)
    {
        // Works only for formats of four bytes a texel. Rows are stepped by the pitch, which may
        // exceed width times 4: with a pitch of 16, texel (3, 2) lies at 2 * 16 + 3 * 4 = 44. Read
        // as a little-endian integer, the value has the form 0xAARRGGBB.
        SDspTextureLock lock;
        EXPECT_TRUE(Manager().Lock(id, lock, true));
        if (!lock.bits)
            return 0;
        uint32_t value = 0;
        std::memcpy(&value, static_cast<const uint8_t*>(lock.bits) + size_t(y) * uint32_t(lock.pitch) + x * 4, 4);
        Manager().Unlock(id);
        return value;
    }

    // Uses EXPECT because the ASSERT macros need a function returning void. After a failure the
    // test goes on with whatever id the manager left.
    int32_t Create(uint32_t format, uint32_t width, uint32_t height, uint32_t flags, uint32_t kind = 0)
    {
        int32_t id = -1;
        EXPECT_TRUE(Manager().CreateTexture(format, width, height, flags, id, kind, 1));
        return id;
    }

    // Writes one four-byte value to every texel of level 0. The lock is taken for writing, which
    // also drops a cached opacity answer. A failed ASSERT leaves this helper but does not stop the
    // calling test.
    void Fill(int32_t id, uint32_t value)
    {
        SDspTextureLock lock;
        ASSERT_TRUE(Manager().Lock(id, lock, false));
        for (int32_t y = 0; y < lock.height; ++y)
            for (uint32_t x = 0; x < lock.width; ++x)
                std::memcpy(static_cast<uint8_t*>(lock.bits) + size_t(y) * uint32_t(lock.pitch) + x * 4, &value, 4);
        Manager().Unlock(id);
    }

    fs::path root_;
    BaseLogSink previousSink_ = nullptr;
};

// The seed varies the pattern, so files made for the same test can differ in content as well as in
// size.
img::Bytes Argb(uint32_t width, uint32_t height, uint8_t seed = 0)
{
    img::DdsShape shape;
    shape.width = width;
    shape.height = height;
    shape.data = img::Pattern(size_t(width) * height * 4, seed);
    return img::DdsFile(shape);
}

TEST_F(DspTextures, AFileIsSharedByItsLowerCasedBaseName)
{
    const std::string path = Write("textures/Rock.DDS", Argb(8, 8));
    int32_t first = -1;
    int32_t second = -1;
    ASSERT_TRUE(Manager().LoadTexture(path, 0, first, 0, 0, nullptr, 26));
    // The bare name is no file on disk and no search path is set, so it can succeed without the
    // checker only by matching the key of the loaded texture: "textures/Rock.DDS" is reduced to
    // "rock".
    ASSERT_TRUE(Manager().LoadTexture("rock", 0, second, 0, 0, nullptr, 26));
    EXPECT_EQ(first, second);
    std::string name;
    ASSERT_TRUE(Manager().GetName(first, name));
    EXPECT_EQ("rock", name);
    // Two loads make two references on one slot, which is why the count of textures stays at 1 and
    // two releases are needed below.
    EXPECT_EQ(2u, Manager().Slot(first)->references);
    EXPECT_EQ(1u, Manager().GetCount());

    Manager().Release(first);
    EXPECT_TRUE(Manager().GetName(first, name)) << "the first release keeps it";
    Manager().Release(first);
    EXPECT_FALSE(Manager().GetName(first, name));
    EXPECT_EQ(0u, Manager().GetCount());
    int32_t again = -1;
    // The file still exists, but "rock" does not lead to it. A stale entry in the name map would
    // show here as something other than the checker.
    ASSERT_TRUE(Manager().LoadTexture("rock", 0, again, 0, 0, nullptr, 26));
    EXPECT_TRUE(Manager().IsFallback(again)) << "the name left the map with the slot";
}

TEST_F(DspTextures, AFileTexturesLevelsHoldExactlyTheFilesBytes)
{
    // New levels are not cleared for their loader: any byte it leaves
    // shows as the poison.
    config_.poisonNewLevels = true;
    d3d::SetConfig(config_);
    // Each case is a full chain down to 1x1, for example 3x3 then 1x1 for the L8 file. The small
    // DXT5 levels are the edge case: 2x1 and 1x1 still take a whole 16-byte block.
    const struct {
        const char* name;
        D3DFORMAT format;
        uint32_t width, height, levels;
    } cases[] = {
        {"dxt5.dds", D3DFMT_DXT5, 64, 32, 7},
        {"argb.dds", D3DFMT_A8R8G8B8, 16, 8, 5},
        {"l8.dds", D3DFMT_L8, 3, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        img::DdsShape shape = dsptest::DdsShapeOf(c.format, c.width, c.height, c.levels);
        const img::Bytes file = img::DdsFile(shape);
        int32_t id = -1;
        ASSERT_TRUE(Manager().LoadTexture(Write(c.name, file), 0, id, 0, 0, nullptr, 26));
        IDirect3DTexture9* texture = Manager().Slot(id)->texture;
        ASSERT_NE(nullptr, texture);
        ASSERT_EQ(c.levels, texture->GetLevelCount());
        // The pixel data starts after the 4-byte magic and the 124-byte DDS header.
        size_t offset = 128;
        for (uint32_t level = 0; level < c.levels; ++level) {
            const uint32_t w = std::max(1u, c.width >> level);
            const uint32_t h = std::max(1u, c.height >> level);
            const size_t bytes = size_t(img::DdsLevelBytes(c.format, w, h));
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(D3D_OK, texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY));
            // Compares the level as one run of bytes, so it relies on the locked rows being packed
            // as tightly as in the file, even for the L8 level three texels wide.
            ASSERT_EQ(0, std::memcmp(locked.pBits, file.data() + offset, bytes)) << "level " << level;
            texture->UnlockRect(level);
            offset += bytes;
        }
        // The levels together account for the whole file, so no trailing bytes went unchecked.
        EXPECT_EQ(file.size(), offset);
        Manager().Release(id);
    }
}

// The TGA is 4 wide and sits in search path 3, the JPEG is 8 wide and sits in path 7. The width of
// the result therefore tells which order won: all paths are tried for one extension before the
// next extension is tried.
TEST_F(DspTextures, ExtensionOrderComesBeforeSearchPathOrder)
{
    const std::string tga = Write("three/stone.tga", [] {
        img::TgaShape shape;
        shape.width = 4;
        shape.height = 4;
        shape.values = img::Pattern(64);
        return img::TgaFile(shape);
    }());
    const std::string jpg = Write("seven/stone.jpg", img::JpegFile(8, 8, img::Pattern(256)));
    Manager().SetSearchPath((root_ / "three").string(), 3);
    Manager().SetSearchPath((root_ / "seven").string() + "\\", 7);
    // Path 3 was given without a trailing backslash and comes back with one, so a file name can be
    // appended directly.
    EXPECT_EQ((root_ / "three").string() + "\\", Manager().GetSearchPath(3));
    int32_t id = -1;
    ASSERT_TRUE(Manager().LoadTexture("stone", 0, id, 0, 0, nullptr, 26));
    EXPECT_FALSE(Manager().IsFallback(id));
    EXPECT_EQ(8u, Manager().Slot(id)->width) << "the JPEG is found first";
    EXPECT_NE(std::string::npos, Manager().Slot(id)->path.find("seven"));
    // The reference has to go before the next load. Were "stone" still in the name map, the load
    // would be answered by sharing and the search would not run.
    Manager().Release(id);
    ASSERT_TRUE(Manager().LoadTexture("elsewhere\\Stone.tga", 0, id, 0, 0, nullptr, 26));
    EXPECT_EQ(8u, Manager().Slot(id)->width) << "a name not found as given is searched by its key";

    // The argument is both input and output. On success it becomes the path found, here the TGA
    // because the extension was asked for; on failure it is left as the lower-cased key without
    // folder or extension, "dir\Gone" becoming "gone".
    std::string name = "Stone.TGA";
    ASSERT_TRUE(Manager().FindTextureFile(name));
    EXPECT_NE(std::string::npos, name.find("three"));
    name = "dir\\Gone";
    EXPECT_FALSE(Manager().FindTextureFile(name));
    EXPECT_EQ("gone", name);
}

// The context is the test's own counter, so the callback must be removed before that variable goes
// out of scope.
void CountReport(void* context, int32_t, bool, const std::string&)
{
    ++*static_cast<int*>(context);
}

TEST_F(DspTextures, ANameOpensFromAnArchiveOrTheDiskAndAFolderIsNoFile)
{
    CToolPakWriter writer;
    writer.AddFile("maps\\Moss.dds", Argb(4, 4, 1));
    const std::vector<uint8_t> archive = writer.Build();
    // The file system singleton is given the address of this local object, so the test unmounts it
    // before returning.
    CFsPak pak(archive.data(), archive.size());
    ASSERT_TRUE(CFsFileSystem::GetInstance()->MountPak(&pak));
    int reports = 0;
    CFsFileSystem::GetInstance()->SetErrorCallback(&reports, &CountReport);
    // A folder that bears the very name asked for. A lookup that tested only for existence would
    // stop here and never reach the real file in search path 2.
    fs::create_directories(root_ / "grass.dds");
    Write("two/grass.dds", Argb(16, 16, 2));
    Manager().SetSearchPath((root_ / "two").string(), 2);

    int32_t moss = -1;
    // The name differs from the archive's entry in case and in the kind of slash, and is still
    // found. Flags 0x09 join the dynamic bit 0x01 with the default pool 0x08: the first lets Texel
    // lock it, the second makes the reset below rebuild it.
    ASSERT_TRUE(Manager().LoadTexture("Maps/MOSS.dds", 0x09, moss, 0, 0, nullptr, 26));
    EXPECT_FALSE(Manager().IsFallback(moss));
    EXPECT_EQ(4u, Manager().Slot(moss)->width);
    const uint32_t mossTexel = Texel(moss, 3, 2);
    int32_t grass = -1;
    ASSERT_TRUE(Manager().LoadTexture((root_ / "grass.dds").string(), 0, grass, 0, 0, nullptr, 26));
    EXPECT_EQ(16u, Manager().Slot(grass)->width) << "the folder is passed over for the search path's file";
    int32_t missing = -1;
    ASSERT_TRUE(Manager().LoadTexture("maps\\lichen.dds", 0, missing, 0, 0, nullptr, 26));
    EXPECT_TRUE(Manager().IsFallback(missing));

    ASSERT_TRUE(display_->ResetDevice());
    EXPECT_EQ(mossTexel, Texel(moss, 3, 2)) << "reloaded from the archive after the reset";
    EXPECT_EQ(0, reports) << "names not found are no failures";
    CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
    Manager().Release(moss);
    Manager().Release(grass);
    Manager().Release(missing);
    CFsFileSystem::GetInstance()->UnmountPak(&pak);
}

TEST_F(DspTextures, AMissingFileGivesTheCheckerAndIsNotMissing)
{
    CDspTexturesDX9& manager = Manager();
    const CDspStdTexture texture("no_such_texture", 0);
    EXPECT_FALSE(texture.IsMissing());
    ASSERT_TRUE(manager.IsFallback(texture.GetId()));
    EXPECT_EQ(64u, texture.GetWidth());
    EXPECT_EQ(1u, texture.GetInfo().format);
    const uint32_t magenta = 0xFFFF00FFu;
    const uint32_t green = 0xFF00FF00u;
    // The samples fit squares of four texels, green where x / 4 + y / 4 is even. For (4, 4) that
    // is 1 + 1 = 2, green; for (63, 59) it is 15 + 14 = 29, magenta.
    EXPECT_EQ(magenta, Texel(texture.GetId(), 4, 0));
    EXPECT_EQ(green, Texel(texture.GetId(), 0, 0));
    EXPECT_EQ(green, Texel(texture.GetId(), 4, 4));
    EXPECT_EQ(magenta, Texel(texture.GetId(), 63, 59));

    float uv[4] = {2, 3, 4, 5};
    int32_t second = -1;
    ASSERT_TRUE(manager.LoadTexture("other_missing", 0, second, 0, 0, uv, 26));
    // Different missing names share one checker texture, so the second load adds a reference
    // instead of taking a slot.
    EXPECT_EQ(texture.GetId(), second);
    EXPECT_EQ(2.0f, uv[0]) << "the caller's UV record is left alone";
    EXPECT_EQ(2u, manager.Slot(second)->references);
    manager.Release(second);
}

TEST_F(DspTextures, AFileThatCannotBeDecodedFails)
{
    img::Bytes junk(100, 0x5A);
    const std::string path = Write("bad.dds", junk);
    CDspStdTexture texture(path, 0);
    EXPECT_TRUE(texture.IsMissing());
    EXPECT_EQ(-1, texture.GetId());
    EXPECT_EQ(0u, Manager().GetCount());
}

// Source and target always have the same size and format, so the pool and render-target flags
// decide which device call is used. Each case expects exactly one such call.
TEST_F(DspTextures, CopyRulesInOrder)
{
    CDspTexturesDX9& manager = Manager();
    struct Case {
        const char* what;
        uint32_t sourceFlags;
        uint32_t targetFlags;
        uint32_t sourceKind;
        const char* call;
    };
    const Case cases[] = {
        {"system memory to default, same format", 0x04, 0x08, 0, "UpdateSurface("},
        {"two default surfaces", 0x20, 0x20, 0, "StretchRect("},
        {"render target to system memory", 0x20, 0x04, 0, "GetRenderTargetData("},
        {"render-target surface to system memory", 0x20, 0x04, 4, "GetRenderTargetData("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t source = Create(0, 16, 16, c.sourceFlags, c.sourceKind);
        const int32_t target = Create(0, 16, 16, c.targetFlags);
        // Cleared after both textures exist, so the log holds the calls of the copy and not those
        // of creation.
        d3d::test::ClearLogs(Device());
        EXPECT_TRUE(manager.Copy(source, target, 0, 0, 0));
        const auto calls = dsptest::Calls(Device(), c.call);
        ASSERT_EQ(1u, calls.size());
        if (std::string(c.call) == "StretchRect(") {
            // The filter is the last argument of StretchRect and NONE has the value 0, so the
            // logged call must end with it.
            EXPECT_NE(std::string::npos, calls[0].find(", 0) = D3D_OK")) << calls[0] << ": filter NONE";
        }
        manager.Release(source);
        manager.Release(target);
    }
}

TEST_F(DspTextures, TheGeneralCopyIsCutAtTheTargetsRightEdge)
{
    CDspTexturesDX9& manager = Manager();
    const int32_t source = Create(0, 256, 4, 0);
    const int32_t target = Create(0, 128, 4, 0);
    SDspTextureLock lock;
    ASSERT_TRUE(manager.Lock(source, lock, false));
    for (int32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            // Every texel carries its own position, the column in the green byte and the row in
            // the blue: column 77 of row 3 is 0xFF004D03. Columns stay below 256 and so fit in one
            // byte.
            const uint32_t value = 0xFF000000u | (x << 8) | uint32_t(y);
            std::memcpy(static_cast<uint8_t*>(lock.bits) + size_t(y) * uint32_t(lock.pitch) + x * 4, &value, 4);
        }
    manager.Unlock(source);
    d3d::test::ClearLogs(Device());
    ASSERT_TRUE(manager.Copy(source, target, 0, 0, 0));
    EXPECT_TRUE(dsptest::Calls(Device(), "StretchRect(").empty());
    // The texels arrive unscaled. Had the 256 columns been squeezed into 128, column 127 would
    // hold a value from near the source's right end instead of 127.
    for (uint32_t x : {0u, 1u, 77u, 127u})
        EXPECT_EQ(0xFF000000u | (x << 8) | 3u, Texel(target, x, 3)) << "column " << x;
}

TEST_F(DspTextures, LocksAndOpacity)
{
    CDspTexturesDX9& manager = Manager();
    const int32_t fixed = Create(0, 8, 8, 0x08);
    SDspTextureLock lock;
    EXPECT_FALSE(manager.Lock(fixed, lock, false)) << "default pool without the dynamic bit";
    const int32_t dynamic = Create(0, 8, 8, 0x01);
    // Only the dynamic bit was asked for; the manager adds the default pool bit itself.
    EXPECT_TRUE(manager.Slot(dynamic)->flags & 0x08);
    ASSERT_TRUE(manager.Lock(dynamic, lock, false));
    EXPECT_EQ(8u, lock.width);
    EXPECT_EQ(0u, lock.format);
    manager.Unlock(dynamic);

    const int32_t opaque = Create(0, 8, 8, 0);
    Fill(opaque, 0xFF102030u);
    EXPECT_TRUE(manager.IsOpaque(opaque));
    d3d::test::ClearLogs(Device());
    EXPECT_TRUE(manager.IsOpaque(opaque));
    // Testing opacity afresh creates a scratch texture, so an empty creation log shows that no new
    // test was run.
    EXPECT_TRUE(dsptest::Calls(Device(), "CreateTexture(").empty()) << "the answer is cached";

    ASSERT_TRUE(manager.Lock(opaque, lock, false));
    // Lowers the alpha byte of the single texel (7, 5) by one. That is enough to make the whole
    // texture not opaque, so the test must look at every texel and accept nothing below 255.
    static_cast<uint8_t*>(lock.bits)[size_t(5) * uint32_t(lock.pitch) + 7 * 4 + 3] = 254;
    manager.Unlock(opaque);
    EXPECT_FALSE(manager.IsOpaque(opaque)) << "a lock for writing forgets the cached answer";

    d3d::test::ClearLogs(Device());
    EXPECT_FALSE(manager.IsOpaque(fixed)) << "a default-pool texture cannot be read back";
    EXPECT_FALSE(manager.IsOpaque(fixed));
    // One scratch texture for each of the two questions: the failure was answered with false but
    // tried again.
    EXPECT_EQ(2u, dsptest::Calls(Device(), "CreateTexture(").size()) << "a failed test is not cached";
    EXPECT_EQ(3u, manager.GetCount()) << "the scratch textures are gone";
    EXPECT_FALSE(manager.IsOpaque(9999));
}

TEST_F(DspTextures, LargestAreaFollowsTheLiveTextures)
{
    CDspTexturesDX9& manager = Manager();
    ASSERT_NE(nullptr, DspEngine().statistics);
    SDspFrameStatistics& statistics = *DspEngine().statistics;
    // Cleared after the manager exists, so the totals below start from zero whatever making the
    // device has counted.
    statistics = SDspFrameStatistics{};
    const int32_t small = Create(0, 16, 8, 0);
    const int32_t large = Create(0, 64, 32, 0);
    const int32_t middle = Create(0, 32, 16, 0x04);
    EXPECT_EQ(64u * 32u, statistics.largestTextureArea);
    EXPECT_EQ(3u, statistics.surfaceCount);
    // The sum is (128 + 2048) * 4 = 8704 bytes. The system memory texture is left out of the
    // bytes, though it counts among the three surfaces.
    EXPECT_EQ((16u * 8u + 64u * 32u) * 4u, statistics.surfaceBytes) << "system memory is not counted";
    manager.Release(large);
    // The maximum must be found again among the textures still alive: 512 from the middle one,
    // which also shows that system memory takes part in the area.
    EXPECT_EQ(32u * 16u, statistics.largestTextureArea);
    manager.Release(middle);
    manager.Release(small);
    EXPECT_EQ(0u, statistics.largestTextureArea);
    EXPECT_EQ(0u, statistics.surfaceBytes);
    EXPECT_EQ(0u, statistics.surfaceCount);
}

TEST_F(DspTextures, SlotsAreTakenLowestFirstAndAFullTableFailsQuietly)
{
    CDspTexturesDX9& manager = Manager();
    std::vector<int32_t> ids;
    for (uint32_t i = 0; i < CDspTexturesDX9::kCapacity; ++i) {
        int32_t id = -1;
        ASSERT_TRUE(manager.CreateTexture(10, 1, 1, 0x04, id, 0, 1)) << i;
        ASSERT_EQ(int32_t(i), id);
        ids.push_back(id);
    }
    Win32ClearMessageBoxes();
    // Starts at a plausible slot number to show that a failed creation overwrites it with -1.
    int32_t id = 7;
    EXPECT_FALSE(manager.CreateTexture(10, 1, 1, 0x04, id, 0, 1));
    EXPECT_EQ(-1, id);
    EXPECT_TRUE(Win32GetMessageBoxes().empty());
    // The higher slot is freed first, so handing freed slots out in the order of their release
    // would give 17 before 5.
    manager.Release(17);
    manager.Release(5);
    EXPECT_TRUE(manager.CreateTexture(10, 1, 1, 0x04, id, 0, 1));
    EXPECT_EQ(5, id);
    EXPECT_TRUE(manager.CreateTexture(10, 1, 1, 0x04, id, 0, 1));
    EXPECT_EQ(17, id);
    manager.Release(5999);
    // Freeing the last slot moves the highest used one down to its neighbour. The loop below stops
    // at 5998 because 5999 is already free.
    EXPECT_EQ(5998u, manager.HighestUsed());
    for (int32_t i = 0; i < 5999; ++i)
        manager.Release(i);
    EXPECT_EQ(0u, manager.GetCount());
}

TEST_F(DspTextures, OutOfVideoMemory)
{
    // Set before Manager() makes the device. The texture needs 1024 * 1024 * 4 bytes, 4 MiB
    // against 64 KiB, so both creations must fail and differ only in whether a message box
    // appears.
    config_.videoMemoryBytes = 64 * 1024;
    CDspTexturesDX9& manager = Manager();
    int32_t id = -1;
    manager.quietOutOfVideoMemory = true;
    Win32ClearMessageBoxes();
    EXPECT_FALSE(manager.CreateTexture(0, 1024, 1024, 0x08, id, 0, 1));
    EXPECT_TRUE(Win32GetMessageBoxes().empty());
    manager.quietOutOfVideoMemory = false;
    EXPECT_FALSE(manager.CreateTexture(0, 1024, 1024, 0x08, id, 0, 1));
    ASSERT_EQ(1u, Win32GetMessageBoxes().size());
    EXPECT_NE(std::string::npos, Win32GetMessageBoxes()[0].text.find("Create texture"));
}

// Four kinds are compared across one reset: a default-pool texture without a file, one whose file
// remains, one whose file is deleted, and a managed one that the reset must not touch.
TEST_F(DspTextures, LossAndResetRebuildDefaultPoolTextures)
{
    CDspTexturesDX9& manager = Manager();
    const int32_t created = Create(0, 32, 32, 0x01);
    const std::string keptPath = Write("kept.dds", Argb(8, 8, 3));
    const std::string gonePath = Write("gone.dds", Argb(16, 16, 9));
    int32_t kept = -1;
    int32_t gone = -1;
    ASSERT_TRUE(manager.LoadTexture(keptPath, 0x09, kept, 0, 0, nullptr, 26));
    ASSERT_TRUE(manager.LoadTexture(gonePath, 0x09, gone, 0, 0, nullptr, 26));
    const int32_t managed = Create(0, 4, 4, 0);
    const uint32_t keptTexel = Texel(kept, 5, 6);
    IDirect3DResource9* managedResource = manager.Slot(managed)->Resource();
    // Removed only after the load, so the first load is genuine and the reload during the reset
    // finds nothing.
    fs::remove(gonePath);

    ASSERT_TRUE(display_->ResetDevice());
    EXPECT_NE(nullptr, manager.Slot(created)->Resource());
    EXPECT_EQ(managedResource, manager.Slot(managed)->Resource()) << "managed textures stay";
    EXPECT_EQ(keptTexel, Texel(kept, 5, 6)) << "reloaded from its path";
    ASSERT_NE(nullptr, manager.Slot(gone)->Resource());
    EXPECT_EQ(0xFFFF00FFu, Texel(gone, 4, 0)) << "the checker stands in";
    EXPECT_EQ(0xFF00FF00u, Texel(gone, 0, 0));
    std::string name;
    // The slot keeps its id and its name although its content is now the checker, so the owners'
    // ids stay usable.
    EXPECT_TRUE(manager.GetName(gone, name));
    EXPECT_EQ("gone", name);
    bool logged = false;
    for (const std::string& line : LogLines())
        logged = logged || line.find("gone.dds") != std::string::npos;
    EXPECT_TRUE(logged);
}

// The render-target switch holds the target's surface between switches: the
// hold ends with the texture (which then goes from the device), a slot taken
// again or rebuilt after a reset is switched to its new surface.
TEST_F(DspTextures, ARenderTargetSwitchHoldsTheSurfaceOnlyWhileItsTextureLives)
{
    CDspTexturesDX9& manager = Manager();
    IDirect3DDevice9* device = Device();
    d3d::test::ClearLogs(device);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(D3D_OK, device->GetRenderTarget(0, &backBuffer));
    // GetRenderTarget adds a reference, which is given back at once. The pointer returned is
    // borrowed: it is valid for as long as the surface stays bound.
    auto bound = [&] {
        IDirect3DSurface9* surface = nullptr;
        device->GetRenderTarget(0, &surface);
        if (surface)
            surface->Release();
        return surface;
    };
    // GetSurface also hands out a reference. Dropping it here matters, since a surface kept by the
    // test would itself keep the texture alive and spoil the check on live objects.
    auto levelZero = [&](int32_t id) {
        IDirect3DSurface9* surface = manager.GetSurface(id, 0);
        if (surface)
            surface->Release();
        return surface;
    };

    const int32_t first = Create(0, 16, 8, kDspTexRenderTarget);
    const int32_t second = Create(0, 8, 4, kDspTexRenderTarget);
    manager.SetRenderTarget(first, 0);
    EXPECT_EQ(levelZero(first), bound());
    manager.SetRenderTarget(second, 0);
    EXPECT_EQ(levelZero(second), bound());
    // Going back to the first target takes the path where its surface is already held from the
    // earlier switch.
    manager.SetRenderTarget(first, 0);
    EXPECT_EQ(levelZero(first), bound());

    // The name must be built while the slot still has its texture.
    const std::string name = "Texture#" + std::to_string(d3d::test::ObjectId(manager.Slot(first)->texture));
    // The device holds a reference to the bound target. Binding the back buffer drops it, so after
    // the release only a surface held by the manager could keep the texture alive.
    device->SetRenderTarget(0, backBuffer);
    manager.Release(first);
    const std::vector<std::string> live = d3d::test::LiveObjects(device);
    EXPECT_EQ(live.end(), std::find(live.begin(), live.end(), name)) << "the held surface kept its texture";

    const int32_t again = Create(0, 4, 4, kDspTexRenderTarget);
    ASSERT_EQ(first, again) << "the slot is taken again";
    manager.SetRenderTarget(again, 0);
    EXPECT_EQ(levelZero(again), bound());
    D3DSURFACE_DESC desc{};
    bound()->GetDesc(&desc);
    // The old texture in this slot was 16 wide, so a width of 4 proves that the surface is the new
    // one.
    EXPECT_EQ(4u, desc.Width);

    device->SetRenderTarget(0, backBuffer);
    // Direct3D 9 refuses a reset while references to default-pool surfaces or the back buffer are
    // outstanding, so the test gives back its own first.
    backBuffer->Release();
    ASSERT_TRUE(display_->ResetDevice());
    manager.SetRenderTarget(second, 0);
    EXPECT_EQ(levelZero(second), bound()) << "the rebuilt texture's surface";
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
}

TEST_F(DspTextures, SaveWritesAnImageFileWithItsLength)
{
    CDspTexturesDX9& manager = Manager();
    const int32_t id = Create(0, 8, 4, 0);
    Fill(id, 0xFF336699u);
    CBaseMemoryStreamOut out;
    ASSERT_TRUE(manager.Save(id, 5, out, true, 26, false, 0));  // DDS
    uint32_t length = 0;
    std::memcpy(&length, out.GetBuffer(), 4);
    // The length in front counts the image alone, without its own four bytes. It is read with a
    // plain copy, so it is in the machine's byte order.
    EXPECT_EQ(out.Tell() - 4, length);
    EXPECT_EQ(0, std::memcmp(out.GetBuffer() + 4, "DDS ", 4));

    CBaseMemoryStreamIn in(out.GetBuffer() + 4, length, false, false);
    int32_t loaded = -1;
    ASSERT_TRUE(manager.LoadTextureFromMemory(in, length, 0, loaded, 0, 0, 26));
    EXPECT_EQ(0xFF336699u, Texel(loaded, 7, 3));

    CBaseMemoryStreamOut converted;
    ASSERT_TRUE(manager.Save(id, 5, converted, false, 9, true, 0));  // as L8
    // This save wrote no length in front, so the image starts at the first byte and the whole
    // stream is its size.
    CBaseMemoryStreamIn again(converted.GetBuffer(), converted.Tell(), false, false);
    int32_t grey = -1;
    ASSERT_TRUE(manager.LoadTextureFromMemory(again, converted.Tell(), 0, grey, 0, 0, 26));
    EXPECT_EQ(9u, manager.Slot(grey)->format);
}

TEST_F(DspTextures, UnknownIdsAreRefused)
{
    CDspTexturesDX9& manager = Manager();
    SDspTextureInfo info;
    SDspTextureLock lock;
    std::string name;
    // One id below the table, two inside it that hold nothing, the first one past its end and one
    // far beyond. The calls without a result just have to return.
    for (int32_t id : {-1, 0, 5999, 6000, 123456}) {
        EXPECT_FALSE(manager.AddReference(id, &info));
        EXPECT_FALSE(manager.GetInfo(id, info));
        EXPECT_FALSE(manager.GetName(id, name));
        EXPECT_FALSE(manager.Lock(id, lock, true));
        EXPECT_FALSE(manager.IsFallback(id));
        manager.Release(id);
        manager.Unlock(id);
        manager.BindToSampler(0, id);
    }
}

TEST_F(DspTextures, HandlesAskTheManager)
{
    CDspTexturesDX9& manager = Manager();
    img::DdsShape shape;
    shape.width = 16;
    shape.height = 8;
    shape.levels = 5;
    const std::string path = Write("skipped.dds", img::DdsFile(shape));

    manager.extraMipSkip = 1;
    const CDspStdTexture halved(path, 0, 0);
    EXPECT_EQ(8u, halved.GetWidth()) << "the manager's extra skip is added";
    manager.extraMipSkip = -3;
    // A second file name is needed: "skipped" is still held by the first handle, so loading it
    // again would share the halved texture. The sum here is 1 - 3 = -2.
    const CDspStdTexture whole(Write("whole.dds", img::DdsFile(shape)), 0, 1);
    EXPECT_EQ(16u, whole.GetWidth()) << "a negative sum is clamped at 0";
    manager.extraMipSkip = 0;

    // A stream holding its size first, in the stream's byte order.
    const img::Bytes file = img::DdsFile(shape);
    img::Bytes prefixed(file.size() + 4);
    // Stores the size with its highest byte first, so 0x0304 would become 00 00 03 04. The stream
    // below is built with its last argument true to read it in that order.
    for (int i = 0; i < 4; ++i)
        prefixed[size_t(i)] = uint8_t(file.size() >> (24 - 8 * i));
    std::copy(file.begin(), file.end(), prefixed.begin() + 4);
    CBaseMemoryStreamIn stream(prefixed.data(), uint32_t(prefixed.size()), false, true);
    const CDspStdTexture streamed(stream, 0, 0, 26, true, 0);
    EXPECT_FALSE(streamed.IsMissing());
    EXPECT_EQ(5, streamed.GetInfo().levels);
    // The load consumed the size and exactly that many bytes, leaving the stream ready for
    // whatever follows.
    EXPECT_TRUE(stream.IsEnd());

    const CDspRendertargetTexture target(32, 16, 0, true, false);
    ASSERT_GE(target.GetId(), 0);
    // 0x68 is 0x40 + 0x20 + 0x08, so the render-target and default-pool bits are both set.
    EXPECT_EQ(0x68u, manager.Slot(target.GetId())->flags);
    const CDspRendertargetTexture multisampled(32, 16, 0, false, true);
    // A Direct3D 9 texture cannot be multisampled, so this target is a plain surface.
    EXPECT_EQ(kDspTextureSurface, multisampled.GetInfo().kind);
    const CDspDepthTexture depth(32, 16);
    EXPECT_EQ(kDspTextureDepth, depth.GetInfo().kind);
    EXPECT_EQ(DspEngine().deviceDepthFormat, depth.GetInfo().format);

    CDspStdTexture source(4, 4, 0, 0);
    CDspStdTexture copy(4, 4, 0, 0);
    SDspTextureLock lock;
    ASSERT_TRUE(source.Lock(lock));
    // Fills four whole rows by the pitch, any padding included. All four bytes of a texel are
    // equal, so the check below does not depend on channel order.
    std::memset(lock.bits, 0x5C, size_t(lock.pitch) * 4);
    source.Unlock();
    ASSERT_TRUE(source.CopyTo(copy, 0, 0, 0));
    EXPECT_EQ(0x5C5C5C5Cu, Texel(copy.GetId(), 3, 3));

    const uint32_t before = manager.GetCount();
    {
        const CDspStdTexture scoped(4, 4, 0, 0);
        EXPECT_EQ(before + 1, manager.GetCount());
    }
    EXPECT_EQ(before, manager.GetCount()) << "a handle holds one reference";
    std::vector<SDspTextureListEntry> list;
    manager.ListTextures(list);
    ASSERT_EQ(before, list.size());
    // The first texture created took slot 0 and is listed first, with the width it was loaded at
    // and not that of its file.
    EXPECT_EQ("skipped", list[0].name);
    EXPECT_EQ(8u, list[0].info.width);
}

}  // namespace
