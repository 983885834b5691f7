// The image loader and our own DDS reader: level layouts, block formats,
// full chains made by the device, damaged headers and short data.
#include "display/dx9/DspImageLoaderDX9.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

#include "../DspTestSupport.h"
#include "base/BaseMemoryStream.h"
#include "display/dx9/DspTexturesDX9.h"
#include "platform/d3d9/d3dx9.h"
#include "tools/d3dx/ToolImageFiles.h"

namespace {

namespace img = tools::d3dx;

// Format codes as the texture slots hold them, separate from the D3DFORMAT values in the files.
// Each test has to give the code that belongs to its file's format.
constexpr uint32_t kDxt1 = 4;
constexpr uint32_t kDxt5 = 8;
constexpr uint32_t kL8 = 9;

// A slot asking for a texture of this size, level count and format code.
SDspTextureSlot Slot(uint32_t width, uint32_t height, int levels, uint32_t format)
{
    SDspTextureSlot slot;
    slot.width = width;
    slot.height = height;
    // The cast keeps -1 intact, which a test passes to ask for a full chain.
    slot.levels = int16_t(levels);
    slot.format = format;
    return slot;
}

// Size of one level stored without gaps. For the block formats a row is a row of 4 x 4 blocks, so
// rows is then the number of block rows and not the height.
struct Layout {
    uint32_t rowBytes;
    uint32_t rows;
};

// Works out the tight layout apart from the reader, so the comparisons do not rest on the code
// under test. A 256 x 128 level in DXT1 gives 64 blocks of 8 bytes, 512 bytes a row, and 32 rows.
Layout LevelLayout(D3DFORMAT format, uint32_t width, uint32_t height)
{
    const bool dxt = format == D3DFMT_DXT1 || format == D3DFMT_DXT5;
    if (dxt) {
        const uint32_t block = format == D3DFMT_DXT1 ? 8 : 16;
        // Sizes round up to whole blocks: a 2 x 1 level in DXT5 still takes (2 + 3) / 4 = 1 block,
        // so 16 bytes in one row.
        return {std::max(1u, (width + 3) / 4) * block, std::max(1u, (height + 3) / 4)};
    }
    // Formats other than L8 and the two DXT ones count as four bytes a texel. A 24-bit format
    // would get the wrong row size, so pass the format of the texture and not that of such a file.
    const uint32_t texel = format == D3DFMT_L8 ? 1 : 4;
    return {width * texel, height};
}

// A stream that is not a memory stream, so the reader reads from it as from
// a file; from failAt on a read fails whole and the stream ends, as a file
// whose read fails does.
class CPlainStream : public CBaseStreamIn {
public:
    // Keeps the pointer without copying, so the bytes must outlive the stream. The default failAt
    // lies beyond any reachable position and leaves failures to the stream's size.
    CPlainStream(const uint8_t* data, uint32_t size, uint32_t failAt = std::numeric_limits<uint32_t>::max())
        : data_(data), size_(size), failAt_(failAt)
    {
    }
    void Read(void* buffer, uint32_t count) override
    {
        // at_ stays at or below size_, so the subtraction cannot wrap, and the second sum is made
        // in 64 bits for the same reason. A read that ends exactly at failAt still succeeds; one
        // byte more fails.
        if (count > size_ - at_ || uint64_t(at_) + count > failAt_) {
            // Nothing is copied on failure, not even the bytes that were left. The caller's buffer
            // keeps its old content, and the jump to the end is the one sign of the failure.
            at_ = size_;
            return;
        }
        std::memcpy(buffer, data_ + at_, count);
        at_ += count;
    }
    bool IsEnd() const override { return at_ >= size_; }
    uint64_t Available() const override { return size_ - at_; }
    // Lets a test compare how far the reader got with Tell() of a memory stream.
    uint32_t Position() const { return at_; }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t failAt_;
    uint32_t at_ = 0;
};

// Fixture for both ways into the reader: Read() calls it directly on a slot the test owns, while
// Manager() gives the texture manager, which picks the loader and keeps the slot itself.
class DspDdsReader : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp runs. A fixture that changes the padding after that has to
        // pass the configuration on itself with SetConfig.
        config_.pitchPadding = 12;  // rows of locked levels lie further apart than the file's
        DisplayTest::SetUp();
    }
    // Makes the device on the first call and reuses it afterwards, so a test can still change
    // config_ up to its first use of the manager.
    CDspTexturesDX9& Manager()
    {
        if (!display_)
            MakeDevice();
        return *static_cast<CDspTexturesDX9*>(DspEngine().textures);
    }

    HRESULT Read(SDspTextureSlot& slot, const img::Bytes& file)
    {
        // Called for its side effect: display_ is null until the device has been made, and the
        // reader needs that device.
        Manager();
        // The reader expects a stream that starts at the header, behind the four-byte magic of a
        // DDS file. The file must hold at least those four bytes, or the size would wrap.
        CBaseMemoryStreamIn stream(file.data() + 4, uint32_t(file.size() - 4), false, false);
        return DspReadDdsTexture(slot, display_->Device(), stream);
    }

    // The level's texels compared with the file's tight bytes at offset.
    void ExpectLevel(IDirect3DTexture9* texture, uint32_t level, D3DFORMAT format, uint32_t width, uint32_t height,
                     const img::Bytes& data, size_t offset)
    {
        // The texture's rows lie Pitch bytes apart and the file's lie rowBytes apart, so a single
        // compare over the whole level would run into the padding. Each row is compared over its
        // texels alone.
        const Layout layout = LevelLayout(format, width, height);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(D3D_OK, texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY));
        for (uint32_t r = 0; r < layout.rows; ++r) {
            ASSERT_EQ(0, std::memcmp(static_cast<const uint8_t*>(locked.pBits) + size_t(r) * uint32_t(locked.Pitch),
                                     data.data() + offset + size_t(r) * layout.rowBytes, layout.rowBytes))
                << "level " << level << " row " << r;
        }
        texture->UnlockRect(level);
    }
    void ExpectCubeLevel(IDirect3DCubeTexture9* cube, uint32_t face, uint32_t level, D3DFORMAT format,
                         uint32_t width, uint32_t height, const img::Bytes& data, size_t offset)
    {
        // Same row-by-row compare as for a plain texture, but a differing row does not end it, so
        // a failure shows which rows of the face are wrong.
        const Layout layout = LevelLayout(format, width, height);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(D3D_OK, cube->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr, D3DLOCK_READONLY));
        for (uint32_t r = 0; r < layout.rows; ++r) {
            EXPECT_EQ(0, std::memcmp(static_cast<const uint8_t*>(locked.pBits) + size_t(r) * uint32_t(locked.Pitch),
                                     data.data() + offset + size_t(r) * layout.rowBytes, layout.rowBytes))
                << "face " << face << " level " << level << " row " << r;
        }
        cube->UnlockRect(D3DCUBEMAP_FACES(face), level);
    }

    // An 8 x 8 A8R8G8B8 cube file whose faces hold two levels each.
    static constexpr uint64_t kCubeFaceBytes = 8 * 8 * 4 + 4 * 4 * 4;
    // One face takes 256 + 64 = 320 bytes, and the six faces 1920. A DDS cube stores a face with
    // its levels before the next face, so level 1 of face f starts at 320 * f + 256.
    static img::DdsShape TwoLevelCube(uint8_t seed)
    {
        img::DdsShape shape = dsptest::DdsShapeOf(D3DFMT_A8R8G8B8, 8, 8, 2);
        shape.cube = true;
        shape.data = img::Pattern(size_t(kCubeFaceBytes * 6), seed);
        return shape;
    }
};

// Reads a complete chain, 256 x 128 down to 1 x 1, first directly and then through the manager.
// The smallest levels are the delicate ones: 4 x 2, 2 x 1 and 1 x 1 each still fill a block of 8
// bytes.
TEST_F(DspDdsReader, Dxt1WithAFullChainOfNineLevels)
{
    img::DdsShape shape = dsptest::DdsShapeOf(D3DFMT_DXT1, 256, 128, 9);
    // Twice the top level is 32768 bytes, more than the 21864 of the whole chain. The resize below
    // therefore cuts the pattern and adds no zeros, which could hide a level read from the wrong
    // place.
    shape.data = img::Pattern(size_t(img::DdsLevelBytes(D3DFMT_DXT1, 256, 128)) * 2, 11);
    uint64_t total = 0;
    for (uint32_t l = 0; l < 9; ++l)
        total += img::DdsLevelBytes(D3DFMT_DXT1, std::max(1u, 256u >> l), std::max(1u, 128u >> l));
    shape.data.resize(size_t(total));
    const img::Bytes file = img::DdsFile(shape);

    SDspTextureSlot slot = Slot(256, 128, 9, kDxt1);
    EXPECT_EQ(0, Read(slot, file));
    ASSERT_NE(nullptr, slot.texture);
    EXPECT_EQ(9u, slot.texture->GetLevelCount());
    EXPECT_EQ(64u * 8u * 32u, img::DdsLevelBytes(D3DFMT_DXT1, 256, 128)) << "64 x 32 blocks of 8 bytes";
    // Levels follow each other without gaps, so the running offset is the sum of the sizes before:
    // 0, 16384, 20480 and so on.
    size_t offset = 0;
    for (uint32_t l = 0; l < 9; ++l) {
        const uint32_t w = std::max(1u, 256u >> l);
        const uint32_t h = std::max(1u, 128u >> l);
        ExpectLevel(slot.texture, l, D3DFMT_DXT1, w, h, shape.data, offset);
        offset += size_t(img::DdsLevelBytes(D3DFMT_DXT1, w, h));
    }
    // The slot was filled without the manager, so the test has to let go of its texture itself.
    slot.ReleaseResource();

    // Through the manager: the reader, not D3DX, and the slot's record.
    CBaseMemoryStreamIn stream(file.data(), uint32_t(file.size()), false, false);
    int32_t id = -1;
    // The manager gets the file from its first byte, magic included, unlike Read().
    ASSERT_TRUE(Manager().LoadTextureFromMemory(stream, uint32_t(file.size()), 0, id, 0, 0, 26));
    EXPECT_EQ(9, Manager().Slot(id)->levels);
    EXPECT_EQ(kDxt1, Manager().Slot(id)->format);
    // The record counts the top level alone: 256 x 128 texels at half a byte are 16384 bytes, and
    // the eight lower levels are left out.
    EXPECT_EQ(256u * 128u / 2u, Manager().Slot(id)->bytes);
}

// The presentation's textures are loaded with flags 26: write-only, in the
// default pool.
TEST_F(DspDdsReader, WriteOnlyDefaultPoolTexturesLoad)
{
    img::DdsShape shape = dsptest::DdsShapeOf(D3DFMT_DXT5, 16, 8, 1);
    shape.data = img::Pattern(size_t(img::DdsLevelBytes(D3DFMT_DXT5, 16, 8)), 5);
    const img::Bytes file = img::DdsFile(shape);
    CBaseMemoryStreamIn stream(file.data(), uint32_t(file.size()), false, false);
    int32_t id = -1;
    ASSERT_TRUE(Manager().LoadTextureFromMemory(stream, uint32_t(file.size()), 26, id, 0, 0, 26));
    const SDspTextureSlot* slot = Manager().Slot(id);
    ASSERT_NE(nullptr, slot->texture);
    D3DSURFACE_DESC desc{};
    slot->texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(D3DPOOL_DEFAULT, desc.Pool);
    EXPECT_EQ(16u, desc.Width);
    EXPECT_EQ(kDxt5, slot->format);
    EXPECT_TRUE(dsptest::d3d::test::ValidationErrors(display_->Device()).empty());
    // The file's blocks reached the texture, which cannot be locked: two
    // rows of four 16-byte blocks.
    UINT pitch = 0;
    const uint8_t* bits = dsptest::d3d::test::StoredLevel(slot->texture, 0, pitch);
    ASSERT_NE(nullptr, bits);
    // The stored rows lie pitch bytes apart, as set by StoredLevel, while the file's lie 64 apart,
    // so the two offsets advance differently.
    for (size_t row = 0; row < 2; ++row) {
        EXPECT_EQ(0, std::memcmp(bits + row * pitch, shape.data.data() + row * 64, 64)) << row;
    }
}

// The file brings nine levels but the slot asks for -1 with flag 0x40. Only the top level is taken
// from the file, and the texture reports a single level because the device keeps the generated
// ones to itself.
TEST_F(DspDdsReader, AFullChainRequestLeavesTheLowerLevelsToTheDevice)
{
    img::DdsShape shape = dsptest::DdsShapeOf(D3DFMT_DXT1, 256, 128, 9);
    const img::Bytes file = img::DdsFile(shape);
    SDspTextureSlot slot = Slot(256, 128, -1, kDxt1);
    slot.flags = 0x40;
    EXPECT_EQ(1, Read(slot, file)) << "one visible level is not the full chain";
    ASSERT_NE(nullptr, slot.texture);
    EXPECT_EQ(1u, slot.texture->GetLevelCount());
    // The level data starts at byte 128, behind the magic of 4 bytes and the header of 124.
    ExpectLevel(slot.texture, 0, D3DFMT_DXT1, 256, 128, img::Bytes(file.begin() + 128, file.end()), 0);
    slot.ReleaseResource();

    CBaseMemoryStreamIn stream(file.data(), uint32_t(file.size()), false, false);
    int32_t id = -1;
    // Here the flag alone asks for the chain, with no level count passed, and the slot's record
    // must also say one level.
    ASSERT_TRUE(Manager().LoadTextureFromMemory(stream, uint32_t(file.size()), 0x40, id, 0, 0, 26));
    EXPECT_EQ(1, Manager().Slot(id)->levels);
}

// The 1 after id is the number of top levels to skip, so the 256 x 128 file arrives as 128 x 64.
// The test checks the resulting size, not the texels.
TEST_F(DspDdsReader, SkippedLevelsGoThroughD3dx)
{
    img::DdsShape shape = dsptest::DdsShapeOf(D3DFMT_DXT1, 256, 128, 9);
    const img::Bytes file = img::DdsFile(shape);
    CBaseMemoryStreamIn stream(file.data(), uint32_t(file.size()), false, false);
    int32_t id = -1;
    ASSERT_TRUE(Manager().LoadTextureFromMemory(stream, uint32_t(file.size()), 0, id, 1, 0, 26));
    EXPECT_EQ(128u, Manager().Slot(id)->width);
    EXPECT_EQ(64u, Manager().Slot(id)->height);
}

// Level shapes where row size, block count or header field is easy to get wrong. Each case builds
// a file with exactly the bytes its levels need, so reading too much of one level shifts the next
// or runs out of data.
TEST_F(DspDdsReader, LevelSizesAndLayouts)
{
    struct Case {
        const char* what;
        D3DFORMAT format;
        uint32_t code;
        uint32_t width, height, levels;
        // Value for the header's pitch or linear size field. Zero is written as such, which
        // differs from leaving the optional empty.
        std::optional<uint32_t> stored;
        // Distance between the top level's rows in the file; 0 means the rows are tight.
        uint32_t pitch;
    };
    const Case cases[] = {
        {"DXT5 with linear size 0", D3DFMT_DXT5, kDxt5, 64, 32, 1, 0u, 0},
        {"DXT5 of 2 x 2 texels in one block", D3DFMT_DXT5, kDxt5, 8, 2, 3, std::nullopt, 0},
        {"L8 3 x 3 with 2 levels", D3DFMT_L8, kL8, 3, 3, 2, std::nullopt, 0},
        {"L8 6 x 6: a lower level of 3-byte rows", D3DFMT_L8, kL8, 6, 6, 3, std::nullopt, 0},
        {"L8 with a pitch of 8 for rows of 5", D3DFMT_L8, kL8, 5, 4, 1, std::nullopt, 8},
        {"A8R8G8B8 with pitch 0 in a pitched header", D3DFMT_A8R8G8B8, 0, 5, 3, 2, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        img::DdsShape shape = dsptest::DdsShapeOf(c.format, c.width, c.height, c.levels);
        shape.pitchOrLinearSize = c.stored;
        shape.pitch = c.pitch;
        const Layout top = LevelLayout(c.format, c.width, c.height);
        // A pitch widens the top level only. Rows of 5 texels with a pitch of 8 take 8 * 4 = 32
        // bytes instead of 20, while lower levels are counted tight.
        uint64_t total = uint64_t(c.pitch ? c.pitch : top.rowBytes) * top.rows;
        for (uint32_t l = 1; l < c.levels; ++l)
            total += img::DdsLevelBytes(c.format, std::max(1u, c.width >> l), std::max(1u, c.height >> l));
        shape.data = img::Pattern(size_t(total), 29);
        const img::Bytes file = img::DdsFile(shape);
        SDspTextureSlot slot = Slot(c.width, c.height, c.levels, c.code);
        const HRESULT hr = Read(slot, file);
        // Both success codes are accepted because some cases hold fewer levels than a full chain:
        // 8 x 2 could have four levels and its file has three.
        EXPECT_TRUE(hr == 0 || hr == 1) << hr;
        ASSERT_NE(nullptr, slot.texture);
        if (c.pitch) {
            // Rows in the file lie 'pitch' apart; compare each row's texels.
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(D3D_OK, slot.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
            // Five bytes of each row are texels and the next three are filler in the file, which
            // the texture need not hold.
            for (uint32_t r = 0; r < c.height; ++r)
                EXPECT_EQ(0, std::memcmp(static_cast<const uint8_t*>(locked.pBits) + r * uint32_t(locked.Pitch),
                                         shape.data.data() + r * c.pitch, c.width));
            slot.texture->UnlockRect(0);
        } else {
            size_t offset = 0;
            for (uint32_t l = 0; l < c.levels; ++l) {
                const uint32_t w = std::max(1u, c.width >> l);
                const uint32_t h = std::max(1u, c.height >> l);
                ExpectLevel(slot.texture, l, c.format, w, h, shape.data, offset);
                offset += size_t(img::DdsLevelBytes(c.format, w, h));
            }
        }
        slot.ReleaseResource();
    }
}

// Damaged or contradicting files must give E_FAIL and leave no texture in the slot, whether the
// fault shows in the header or only when the data runs out.
TEST_F(DspDdsReader, InconsistentFilesFail)
{
    struct Case {
        const char* what;
        img::DdsShape shape;
        // Width given to the slot, which stands for what D3DX reported; the file's own width is in
        // shape. Just one case makes them differ.
        uint32_t slotWidth;
    };
    // Builds a 256 x 256 file and cuts the given number of bytes off its end. One byte is enough
    // to make the last level incomplete.
    auto dxt = [](uint32_t levels, uint32_t truncate) {
        img::DdsShape s = dsptest::DdsShapeOf(D3DFMT_DXT1, 256, 256, levels);
        s.truncate = truncate;
        return s;
    };
    img::DdsShape bytesForThree = dxt(3, 0);
    bytesForThree.levels = 3;
    img::Bytes threeLevels = img::DdsFile(bytesForThree);
    std::vector<Case> cases = {
        {"top level cut short", dxt(1, 1), 256},
        {"last level cut short", dxt(9, 1), 256},
        {"header wider than the D3DX information", dxt(1, 0), 128},
    };
    img::DdsShape narrowPitch;
    narrowPitch.format = D3DFMT_L8;
    narrowPitch.width = 8;
    narrowPitch.height = 8;
    narrowPitch.pitchOrLinearSize = 8;  // a whole level of 8 bytes: rows of 1
    cases.push_back({"linear size smaller than one row per row", narrowPitch, 8});
    img::DdsShape huge = dxt(1, 0);
    // This is 256 below the 32-bit limit, so adding an offset of 256 or more in 32 bits would wrap
    // to a small number and pass a check against the file's size.
    huge.pitchOrLinearSize = 0xFFFFFF00u;
    cases.push_back({"linear size beyond the file", huge, 256});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const img::Bytes file = img::DdsFile(c.shape);
        const uint32_t format = c.shape.format == D3DFMT_L8 ? kL8 : kDxt1;
        SDspTextureSlot slot = Slot(c.slotWidth, c.shape.height, c.shape.levels, format);
        EXPECT_EQ(E_FAIL, Read(slot, file));
        // A failure in a late level happens after earlier ones were read, so the reader has to
        // drop the texture it was filling.
        EXPECT_EQ(nullptr, slot.texture);
    }

    // Nine levels promised, bytes for three: the header says 9.
    img::Bytes promised = threeLevels;
    // The level count is at byte 24 of the header, behind the magic. It is stored low byte first,
    // so changing one byte is enough for counts below 256.
    promised[4 + 24] = 9;
    SDspTextureSlot slot = Slot(256, 256, 9, kDxt1);
    EXPECT_EQ(E_FAIL, Read(slot, promised));
    CBaseMemoryStreamIn stream(promised.data(), uint32_t(promised.size()), false, false);
    int32_t id = -1;
    EXPECT_FALSE(Manager().LoadTextureFromMemory(stream, uint32_t(promised.size()), 0, id, 0, 0, 26));
    // A failed load must not leave a slot behind. The count can be compared with 0 because nothing
    // was loaded through the manager before in this test.
    EXPECT_EQ(0u, Manager().GetCount());

    // More levels than a 256 x 256 chain has, even with only the top one asked for.
    img::Bytes beyond = img::DdsFile(dxt(9, 0));
    // A 256 x 256 chain ends at 1 x 1 with its ninth level, so ten is impossible. The data would
    // be enough for the single level asked for, yet the header alone must refuse the file.
    beyond[4 + 24] = 10;
    SDspTextureSlot top = Slot(256, 256, 1, kDxt1);
    EXPECT_EQ(E_FAIL, Read(top, beyond));
    EXPECT_EQ(nullptr, top.texture);
}

// A file with three bytes a texel fails with 26 as the last argument, which keeps the file's
// format in the other tests. With 1 it is widened to four bytes a texel.
TEST_F(DspDdsReader, TwentyFourBitFilesNeedAFormat)
{
    img::DdsShape shape;
    shape.format = D3DFMT_R8G8B8;
    shape.width = 4;
    shape.height = 2;
    shape.data = img::Pattern(4 * 2 * 3, 5);
    const img::Bytes file = img::DdsFile(shape);
    CBaseMemoryStreamIn first(file.data(), uint32_t(file.size()), false, false);
    int32_t id = -1;
    EXPECT_FALSE(Manager().LoadTextureFromMemory(first, uint32_t(file.size()), 0, id, 0, 0, 26));
    // The first attempt may have moved its stream, so the second load starts from a fresh one.
    CBaseMemoryStreamIn second(file.data(), uint32_t(file.size()), false, false);
    ASSERT_TRUE(Manager().LoadTextureFromMemory(second, uint32_t(file.size()), 0, id, 0, 0, 1));
    EXPECT_EQ(1u, Manager().Slot(id)->format);
    SDspTextureLock lock;
    ASSERT_TRUE(Manager().Lock(id, lock, true));
    // Texel 3 of row 1: one pitch down and 12 bytes in. In the file it is texel 4 + 3 = 7 of three
    // bytes each, so it starts at byte 21. A wrong step in either direction would show here.
    const uint8_t* texel = static_cast<const uint8_t*>(lock.bits) + uint32_t(lock.pitch) + 3 * 4;
    const uint8_t* source = shape.data.data() + (4 + 3) * 3;
    // Three bytes are compared; the fourth byte of the texel has no source in the file.
    EXPECT_EQ(source[0], texel[0]);
    EXPECT_EQ(source[1], texel[1]);
    EXPECT_EQ(source[2], texel[2]);
    Manager().Unlock(id);
}

TEST_F(DspDdsReader, CubeFacesInOrder)
{
    const img::DdsShape shape = TwoLevelCube(17);
    EXPECT_EQ(kCubeFaceBytes,
              img::DdsLevelBytes(D3DFMT_A8R8G8B8, 8, 8) + img::DdsLevelBytes(D3DFMT_A8R8G8B8, 4, 4));
    const img::Bytes file = img::DdsFile(shape);
    CBaseMemoryStreamIn stream(file.data(), uint32_t(file.size()), false, false);
    int32_t id = -1;
    ASSERT_TRUE(Manager().LoadTextureFromMemory(stream, uint32_t(file.size()), 0, id, 0, 5, 26));
    const SDspTextureSlot* slot = Manager().Slot(id);
    ASSERT_NE(nullptr, slot->cube);
    // A different pattern offset for each face and level shows swapped faces as well as shifted
    // levels. The last one, level 1 of face 5, starts at 1600 + 256 = 1856 and ends with the data
    // at 1920.
    for (uint32_t f = 0; f < 6; ++f) {
        ExpectCubeLevel(slot->cube, f, 0, D3DFMT_A8R8G8B8, 8, 8, shape.data, size_t(kCubeFaceBytes * f));
        ExpectCubeLevel(slot->cube, f, 1, D3DFMT_A8R8G8B8, 4, 4, shape.data, size_t(kCubeFaceBytes * f) + 8 * 8 * 4);
    }
    // A cube with a skipped level goes through D3DX at half size.
    CBaseMemoryStreamIn again(file.data(), uint32_t(file.size()), false, false);
    ASSERT_TRUE(Manager().LoadTextureFromMemory(again, uint32_t(file.size()), 0, id, 1, 3, 26));
    EXPECT_EQ(4u, Manager().Slot(id)->width);
}

TEST_F(DspDdsReader, AFullChainCubeTakesEachFaceFromItsOwnData)
{
    // Each face holds two levels in the file; the texture shows one and
    // the device makes the rest, so the faces lie further apart than what
    // is read of each.
    const img::DdsShape shape = TwoLevelCube(23);
    const img::Bytes file = img::DdsFile(shape);
    CBaseMemoryStreamIn stream(file.data(), uint32_t(file.size()), false, false);
    int32_t id = -1;
    ASSERT_TRUE(Manager().LoadTextureFromMemory(stream, uint32_t(file.size()), 0x40, id, 0, 5, 26));
    const SDspTextureSlot* slot = Manager().Slot(id);
    ASSERT_NE(nullptr, slot->cube);
    EXPECT_EQ(1u, slot->cube->GetLevelCount());
    // Face f must come from 320 * f even though 256 bytes of each face are used. Reading on
    // without the jump would fill face 1 from byte 256, which is the second level of face 0.
    for (uint32_t f = 0; f < 6; ++f)
        ExpectCubeLevel(slot->cube, f, 0, D3DFMT_A8R8G8B8, 8, 8, shape.data, size_t(kCubeFaceBytes * f));
}

// Flag 0x08 puts the texture in the default pool, where a plain texture cannot be locked. The
// levels are therefore filled in a system memory copy and moved with one UpdateSurface for each of
// the five, 16 x 8 down to 1 x 1.
TEST_F(DspDdsReader, DefaultPoolFilesAreFilledThroughASystemMemoryCopy)
{
    img::DdsShape shape = dsptest::DdsShapeOf(D3DFMT_A8R8G8B8, 16, 8, 5);
    const img::Bytes file = img::DdsFile(shape);
    CBaseMemoryStreamIn stream(file.data(), uint32_t(file.size()), false, false);
    int32_t id = -1;
    ASSERT_TRUE(Manager().LoadTextureFromMemory(stream, uint32_t(file.size()), 0x08, id, 0, 0, 26));
    EXPECT_EQ(5, Manager().Slot(id)->levels);
    EXPECT_TRUE(dsptest::d3d::test::ValidationErrors(display_->Device()).empty());
    EXPECT_EQ(5u, dsptest::Calls(display_->Device(), "UpdateSurface(").size());
}

// The reader from a file-like stream against the same bytes in memory, with
// locked rows as tight as the file's (read straight into the levels) and
// further apart (through a buffer).
class DspDdsStreamReader : public DspDdsReader, public ::testing::WithParamInterface<uint32_t> {
protected:
    // Manager() comes first because it makes the device that display_ then hands out.
    IDirect3DDevice9* Device()
    {
        Manager();
        return display_->Device();
    }
    void SetUp() override
    {
        DspDdsReader::SetUp();
        // The base SetUp has just written its own padding of 12, so the parameter has to follow
        // it. SetConfig then passes the change on before the first call of Device() makes the
        // device.
        config_.pitchPadding = GetParam();
        dsptest::d3d::SetConfig(config_);
    }
};

// The memory stream's result is the reference: return code, distance read and every texel row must
// be the same from the plain stream, for good files and for one cut short.
TEST_P(DspDdsStreamReader, FillsTheLevelsAMemoryStreamFills)
{
    struct Case {
        const char* what;
        img::DdsShape shape;
        uint32_t code;
        int16_t levels;
        // Kind 3 is a cube, whose six faces are compared; the other cases use 0, a plain texture.
        uint32_t kind;
        uint32_t flags = 0;
    };
    const auto shape = dsptest::DdsShapeOf;
    std::vector<Case> cases = {
        {"DXT1 256 x 128 with 9 levels", shape(D3DFMT_DXT1, 256, 128, 9), kDxt1, 9, 0},
        {"DXT5 with linear size 0", shape(D3DFMT_DXT5, 64, 32, 1), kDxt5, 1, 0},
        {"L8 3 x 3 with 2 levels", shape(D3DFMT_L8, 3, 3, 2), kL8, 2, 0},
        {"A8R8G8B8 cube with 2 levels", shape(D3DFMT_A8R8G8B8, 8, 8, 2), 0, 2, 3},
        {"R8G8B8 widened to X8R8G8B8", shape(D3DFMT_R8G8B8, 4, 2, 1), 1, 1, 0},
        {"last level cut short", shape(D3DFMT_DXT1, 64, 64, 7), kDxt1, 7, 0},
    };
    // These changes reach the cases by position, so a case inserted above them moves the indices.
    cases[1].shape.pitchOrLinearSize = 0u;
    cases[3].shape.cube = true;
    cases[5].shape.truncate = 1;
    // A linear size 5 bytes longer than the rows: the next level starts after it.
    Case longer{"DXT5 linear size longer than its rows", shape(D3DFMT_DXT5, 64, 32, 3), kDxt5, 3, 0};
    // The top level has 16 x 8 blocks of 16 bytes, 2048 in all. With the 5 extra bytes the second
    // level starts at 2053, and the file holds 2053 + 512 + 128 = 2693 bytes of data.
    const uint32_t top = uint32_t(img::DdsLevelBytes(D3DFMT_DXT5, 64, 32));
    longer.shape.pitchOrLinearSize = top + 5;
    longer.shape.data = img::Pattern(top + 5 + img::DdsLevelBytes(D3DFMT_DXT5, 32, 16) +
                                         img::DdsLevelBytes(D3DFMT_DXT5, 16, 8),
                                     3);
    cases.push_back(longer);
    Case pitched{"L8 with a pitch of 8 for rows of 5", shape(D3DFMT_L8, 5, 4, 1), kL8, 1, 0};
    pitched.shape.pitch = 8;
    cases.push_back(pitched);
    Case fullChainCube{"full-chain cube: faces further apart than what is read", shape(D3DFMT_A8R8G8B8, 8, 8, 2), 0,
                       -1, 3, 0x40};
    fullChainCube.shape.cube = true;
    cases.push_back(fullChainCube);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const img::Bytes file = img::DdsFile(c.shape);
        SDspTextureSlot inMemory = Slot(c.shape.width, c.shape.height, c.levels, c.code);
        inMemory.kind = c.kind;
        inMemory.flags = c.flags;
        // Copied before either read, so both slots start out equal and without a texture.
        SDspTextureSlot streamed = inMemory;
        CBaseMemoryStreamIn memory(file.data() + 4, uint32_t(file.size() - 4), false, false);
        CPlainStream plain(file.data() + 4, uint32_t(file.size() - 4));
        const HRESULT expected = DspReadDdsTexture(inMemory, Device(), memory);
        ASSERT_EQ(expected, DspReadDdsTexture(streamed, Device(), plain));
        // For the file cut short the plain stream jumps to its end, so the memory stream must
        // finish there too.
        EXPECT_EQ(memory.Tell(), plain.Position()) << "both read as far";
        IDirect3DBaseTexture9* a = inMemory.texture ? static_cast<IDirect3DBaseTexture9*>(inMemory.texture)
                                                    : inMemory.cube;
        IDirect3DBaseTexture9* b = streamed.texture ? static_cast<IDirect3DBaseTexture9*>(streamed.texture)
                                                    : streamed.cube;
        ASSERT_EQ(a == nullptr, b == nullptr);
        // The case that is cut short ends here: neither slot may hold a texture, and there is
        // nothing to compare.
        if (!a)
            continue;
        ASSERT_EQ(a->GetLevelCount(), b->GetLevelCount());
        for (uint32_t face = 0; face < (c.kind == 3 ? 6u : 1u); ++face) {
            for (uint32_t level = 0; level < a->GetLevelCount(); ++level) {
                D3DLOCKED_RECT la{}, lb{};
                D3DSURFACE_DESC desc{};
                if (inMemory.cube) {
                    inMemory.cube->GetLevelDesc(level, &desc);
                    ASSERT_EQ(D3D_OK, inMemory.cube->LockRect(D3DCUBEMAP_FACES(face), level, &la, nullptr, D3DLOCK_READONLY));
                    ASSERT_EQ(D3D_OK, streamed.cube->LockRect(D3DCUBEMAP_FACES(face), level, &lb, nullptr, D3DLOCK_READONLY));
                } else {
                    inMemory.texture->GetLevelDesc(level, &desc);
                    ASSERT_EQ(D3D_OK, inMemory.texture->LockRect(level, &la, nullptr, D3DLOCK_READONLY));
                    ASSERT_EQ(D3D_OK, streamed.texture->LockRect(level, &lb, nullptr, D3DLOCK_READONLY));
                }
                // The format comes from the texture, not from the file, so the widened R8G8B8 case
                // is compared over four bytes a texel.
                const Layout layout = LevelLayout(desc.Format, desc.Width, desc.Height);
                for (uint32_t r = 0; r < layout.rows; ++r)
                    ASSERT_EQ(0, std::memcmp(static_cast<const uint8_t*>(la.pBits) + size_t(r) * uint32_t(la.Pitch),
                                             static_cast<const uint8_t*>(lb.pBits) + size_t(r) * uint32_t(lb.Pitch),
                                             layout.rowBytes))
                        << "face " << face << " level " << level << " row " << r;
                if (inMemory.cube) {
                    inMemory.cube->UnlockRect(D3DCUBEMAP_FACES(face), level);
                    streamed.cube->UnlockRect(D3DCUBEMAP_FACES(face), level);
                } else {
                    inMemory.texture->UnlockRect(level);
                    streamed.texture->UnlockRect(level);
                }
            }
        }
        inMemory.ReleaseResource();
        streamed.ReleaseResource();
    }
}

TEST_P(DspDdsStreamReader, AReadThatFailsFailsTheTexture)
{
    img::DdsShape shape = dsptest::DdsShapeOf(D3DFMT_DXT1, 64, 64, 7);
    const img::Bytes file = img::DdsFile(shape);
    // The file fails inside its second level.
    const uint32_t failAt = 124 + uint32_t(img::DdsLevelBytes(D3DFMT_DXT1, 64, 64)) + 40;
    CPlainStream plain(file.data() + 4, uint32_t(file.size() - 4), failAt);
    SDspTextureSlot slot = Slot(64, 64, 7, kDxt1);
    EXPECT_EQ(E_FAIL, DspReadDdsTexture(slot, Device(), plain));
    EXPECT_EQ(nullptr, slot.texture);
}

INSTANTIATE_TEST_SUITE_P(Padding, DspDdsStreamReader, ::testing::Values(0u, 12u));

}  // namespace
