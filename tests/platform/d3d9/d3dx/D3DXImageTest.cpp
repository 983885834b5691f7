/*
 * Checks how D3DX loads and saves images by building small files in memory with the tools::d3dx
 * writers, passing them to the loader on a test device and comparing the level bytes read back
 * with values worked out by hand or by a second route. Two small helpers query and load a file,
 * and a third strips the device's row pitch so that results compare as plain byte vectors. The
 * save tests go the other way, from surface to file, and use the same helpers to read the result.
 * Tests that need padded device rows set the pitch in the configuration and recreate the device
 * before they load anything. A texture handed back by a helper belongs to the test, which releases
 * it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

#include "D3D9TestDevice.h"
#include "platform/d3d9/d3dx9.h"
#include "tools/d3dx/ToolImageFiles.h"

namespace {

using tools::d3dx::Bytes;

// Builds on the device fixture, which supplies the device, the config that tests may alter and
// Create() to apply it. The helpers are protected so that the test bodies, which are generated
// subclasses, can call them.
class D3DXImageTest : public d3d9test::DeviceTest {
protected:
    // Uses EXPECT rather than ASSERT because a fatal gtest assertion needs a function returning
    // void. After an unexpected result the test therefore goes on with whatever is in info, which
    // starts zeroed.
    D3DXIMAGE_INFO Info(const Bytes& file, HRESULT expected = S_OK)
    {
        D3DXIMAGE_INFO info{};
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info), expected);
        return info;
    }

    // The defaults ask for a single level in the file's own size and format, so a mip chain
    // appears only when a test passes another level count. Expected failures go through the same
    // helper with their HRESULT; the caller then checks for a null pointer. On success the caller
    // owns the one reference and must release it.
    IDirect3DTexture9* Load(const Bytes& file, UINT w = D3DX_DEFAULT, UINT h = D3DX_DEFAULT, UINT levels = 1,
                            D3DFORMAT format = D3DFMT_UNKNOWN, DWORD mipFilter = D3DX_FILTER_LINEAR,
                            HRESULT expected = S_OK, DWORD usage = 0, D3DPOOL pool = D3DPOOL_MANAGED)
    {
        // Starts null so that a refused load, which leaves no texture, can be told from a
        // successful one by the pointer alone.
        IDirect3DTexture9* texture = nullptr;
        // The D3DX call takes usage, format and pool in that order, while the helper puts format
        // and filter first because tests change those more often than usage and pool. The zero
        // after the filters is the colour key, which turns keying off.
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), w, h, levels, usage,
                                                      format, pool, D3DX_DEFAULT, mipFilter, 0, nullptr, nullptr,
                                                      &texture),
                  expected);
        return texture;
    }

    // Tight bytes of one level.
    static Bytes LevelBytes(IDirect3DTexture9* texture, UINT level)
    {
        // Format and size come from the level itself, not from the test's request, so the helper
        // also works on lower levels and on sizes the loader has rounded.
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(texture->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // A height of 1 gives the bytes of one stored row: one line of texels for plain formats,
        // one line of 4 x 4 blocks for DXT. For 64 texels of DXT1 that is 16 blocks of 8 bytes,
        // 128 in all.
        const size_t row = tools::d3dx::DdsLevelBytes(desc.Format, desc.Width, 1);
        // Block formats store one row for four lines of texels, rounded up so that small levels
        // still have a row: height 32 gives 8 rows, height 2 gives (2 + 3) / 4 = 1. Other formats
        // have one row for each line.
        const UINT rows = (desc.Format >= D3DFMT_DXT1 && desc.Format != D3DFMT_INDEX16) &&
                                  (desc.Format == D3DFMT_DXT1 || desc.Format == D3DFMT_DXT2 ||
                                   desc.Format == D3DFMT_DXT3 || desc.Format == D3DFMT_DXT4 ||
                                   desc.Format == D3DFMT_DXT5)
                              ? (desc.Height + 3) / 4
                              : desc.Height;
        Bytes out;
        for (UINT y = 0; y < rows; ++y) {
            // Steps by the device's pitch but copies only the tight row, so padding bytes, whose
            // content means nothing, stay out of the comparison.
            const auto* p = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch;
            out.insert(out.end(), p, p + row);
        }
        texture->UnlockRect(level);
        return out;
    }
};

// B, G, R, A texels of a 3 x 2 image, top row first; every texel differs.
const Bytes kTexels3x2 = {10, 20, 30, 200, 11, 21, 31, 201, 12, 22, 32, 202,
                          13, 23, 33, 203, 14, 24, 34, 204, 15, 25, 35, 205};

// Turns B, G, R, A into the B, G, R triples of 24-bit files: 10, 20, 30, 200 becomes 10, 20, 30.
// The length must be a multiple of four, as the loop reads three bytes from each start.
Bytes WithoutAlpha(const Bytes& bgra)
{
    Bytes out;
    for (size_t i = 0; i < bgra.size(); i += 4) out.insert(out.end(), {bgra[i], bgra[i + 1], bgra[i + 2]});
    return out;
}

// Gives the expected bytes for an X8R8G8B8 load, where the tests require 255 in the unused fourth
// byte. Works on its by-value copy, so shared constants such as kTexels3x2 stay unchanged.
Bytes OpaqueAlpha(Bytes bgra)
{
    for (size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
    return bgra;
}

// Rows of 'bgra' (width w) in the opposite order.
Bytes Flipped(const Bytes& texels, UINT w, UINT bytes)
{
    // The row count follows from the length: 24 bytes in rows of 3 x 4 = 12 make 2 rows. A length
    // that is no whole number of rows would lose its remainder.
    const size_t row = size_t(w) * bytes, rows = texels.size() / row;
    Bytes out;
    // The test compares before it decrements, so the body sees rows - 1 down to 0 and the unsigned
    // counter does not wrap inside the loop.
    for (size_t y = rows; y-- > 0;) out.insert(out.end(), texels.begin() + y * row, texels.begin() + (y + 1) * row);
    return out;
}

TEST_F(D3DXImageTest, Tga24BottomLeftStartsWithTheFilesLastRow)
{
    tools::d3dx::TgaShape shape;
    shape.type = 2;
    shape.bits = 24;
    shape.width = 3;
    shape.height = 2;
    shape.descriptor = 0;  // bottom-left origin, no alpha bits
    // With a bottom-left origin the first row in the file is the bottom one, so the texels are
    // flipped first. The flip runs on four-byte texels, hence the 4, and alpha is dropped
    // afterwards.
    shape.values = WithoutAlpha(Flipped(kTexels3x2, 3, 4));
    const Bytes file = tools::d3dx::TgaFile(shape);
    const D3DXIMAGE_INFO info = Info(file);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
    IDirect3DTexture9* t = Load(file);
    ASSERT_NE(t, nullptr);
    // The loader must undo the flip, giving the top row first, and fill the missing alpha with
    // 255.
    EXPECT_EQ(LevelBytes(t, 0), OpaqueAlpha(kTexels3x2));
    t->Release();
}

// Takes four TGA encodings of 5 x 3 images through the same loop, each with its own expected
// format and texels. Raw and run-length files share one set of texels, so a decoding error in the
// packets shows up against the raw case.
TEST_F(D3DXImageTest, TgaRleRawMappedAndGreyGiveTheSameTexels)
{
    // 5 x 3 with runs that cross row ends.
    Bytes bgra;
    for (int i = 0; i < 15; ++i) {
        // Texels 0 to 6 are 40 and 7 to 11 are 90, so with five to a row the first run goes over
        // the end of row 0 and the second over the end of row 1. The last three are 162, 163 and
        // 164, which form no run.
        const uint8_t v = uint8_t(i < 7 ? 40 : i < 12 ? 90 : 150 + i);
        bgra.insert(bgra.end(), {v, uint8_t(v + 1), uint8_t(v + 2), uint8_t(255 - v)});
    }
    tools::d3dx::TgaShape raw;
    raw.type = 2;
    raw.bits = 32;
    raw.width = 5;
    raw.height = 3;
    // Bit 5 (0x20) puts the origin at the top left, so no flip is needed here, and the low four
    // bits give 8 bits of alpha.
    raw.descriptor = 0x28;
    raw.values = bgra;
    tools::d3dx::TgaShape rle = raw;
    rle.type = 10;
    const Bytes rleFile = tools::d3dx::TgaFile(rle);
    // Makes sure that runs were really written; otherwise the compressed case could pass without
    // testing run packets.
    EXPECT_LT(rleFile.size(), tools::d3dx::TgaFile(raw).size());

    // Colour-mapped: the map starts at index 4; index values 4 to 6.
    tools::d3dx::TgaShape mapped;
    mapped.type = 9;
    mapped.bits = 8;
    mapped.width = 5;
    mapped.height = 3;
    mapped.descriptor = 0x20;
    mapped.mapFirst = 4;
    mapped.mapEntryBits = 24;
    mapped.map = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes expectedMapped;
    for (int i = 0; i < 15; ++i) {
        // Runs of indices 4 and 6, then 5, use the whole map out of order, so a loader that
        // ignored the map's first index or mixed up entries would give other colours.
        const uint8_t index = uint8_t(4 + (i < 7 ? 0 : i < 12 ? 2 : 1));
        mapped.values.push_back(index);
        // The map's first entry answers to index 4, so index 6 reads from (6 - 4) * 3 = 6, the
        // bytes 7, 8, 9. They are already in B, G, R order and only need an opaque alpha.
        const uint8_t* e = &mapped.map[(index - 4) * 3];
        expectedMapped.insert(expectedMapped.end(), {e[0], e[1], e[2], 255});
    }
    tools::d3dx::TgaShape grey;
    grey.type = 11;
    grey.bits = 8;
    grey.width = 5;
    grey.height = 3;
    grey.descriptor = 0x20;
    Bytes expectedGrey;
    for (int i = 0; i < 15; ++i) {
        // Seven equal values, then 193 falling to 186, so misplaced rows or columns are noticed.
        // Grey loads as L8, one byte a texel, which is why the values serve as the expected bytes
        // without change.
        grey.values.push_back(uint8_t(i < 7 ? 40 : 200 - i));
        expectedGrey.push_back(grey.values.back());
    }

    struct Case {
        const char* name;
        Bytes file;
        D3DFORMAT format;
        Bytes texels;
    };
    const Case cases[] = {
        {"raw", tools::d3dx::TgaFile(raw), D3DFMT_A8R8G8B8, bgra},
        {"rle", rleFile, D3DFMT_A8R8G8B8, bgra},
        {"mapped", tools::d3dx::TgaFile(mapped), D3DFMT_X8R8G8B8, expectedMapped},
        {"grey", tools::d3dx::TgaFile(grey), D3DFMT_L8, expectedGrey},
    };
    for (const Case& c : cases) {
        // Adds the case name to failure messages, since the assertions in the loop share their
        // source lines.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Info(c.file).Format, c.format);
        IDirect3DTexture9* t = Load(c.file);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(LevelBytes(t, 0), c.texels);
        t->Release();
    }
}

// A 24-bit row of three texels is 9 bytes, which BMP pads to 12, while a 32-bit row of 12 needs no
// padding. One file is stored bottom row first and the other top row first, yet both must load top
// row first.
TEST_F(D3DXImageTest, BmpRowsInBothOrdersSkipThePadding)
{
    const Bytes bottomUp = tools::d3dx::BmpFile(3, 2, 24, false, kTexels3x2);
    const Bytes topDown = tools::d3dx::BmpFile(3, 2, 32, true, kTexels3x2);
    EXPECT_EQ(Info(bottomUp).Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(Info(topDown).Format, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* a = Load(bottomUp);
    IDirect3DTexture9* b = Load(topDown);
    ASSERT_TRUE(a && b);
    // The 24-bit file has no alpha to give back, so 255 is expected; the 32-bit one below keeps
    // the alpha of the source texels.
    EXPECT_EQ(LevelBytes(a, 0), OpaqueAlpha(kTexels3x2));
    EXPECT_EQ(LevelBytes(b, 0), kTexels3x2);
    a->Release();
    b->Release();
}

TEST_F(D3DXImageTest, DxtDdsSkipDropsTopLevels)
{
    tools::d3dx::DdsShape shape;
    shape.format = D3DFMT_DXT1;
    shape.width = 256;
    shape.height = 128;
    // The full chain of 256 x 128 runs 256, 128, 64, 32, 16, 8, 4, 2, 1 by width, which is nine
    // levels.
    shape.levels = 9;
    const Bytes file = tools::d3dx::DdsFile(shape);
    const D3DXIMAGE_INFO info = Info(file);
    EXPECT_EQ(info.Width, 256u);
    EXPECT_EQ(info.Height, 128u);
    EXPECT_EQ(info.Depth, 1u);
    EXPECT_EQ(info.MipLevels, 9u);
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);

    // The number of levels to drop is packed into the mip filter argument. Dropping two makes 64 x
    // 32 the top level and leaves 9 - 2 = 7 levels.
    IDirect3DTexture9* t =
        Load(file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN, D3DX_SKIP_DDS_MIP_LEVELS(2, D3DX_FILTER_LINEAR));
    ASSERT_NE(t, nullptr);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 32u);
    EXPECT_EQ(t->GetLevelCount(), 7u);
    // DXT1 takes half a byte a texel, so 64 x 32 needs 1024 bytes and the level below it 256.
    const size_t level0 = 64 * 32 / 2, level1 = level0 / 4;
    // Skips the 128 bytes of magic and header, then the file's level 0 of 16384 bytes, sixteen
    // times 1024, and its level 1 of 4096. The data wanted starts at 20608.
    const size_t offset = 128 + level0 * 16 + level0 * 4;  // after levels 0 and 1
    EXPECT_EQ(LevelBytes(t, 0), Bytes(file.begin() + offset, file.begin() + offset + level0));
    EXPECT_EQ(LevelBytes(t, 1), Bytes(file.begin() + offset + level0, file.begin() + offset + level0 + level1));
    t->Release();

    // The information handed back is the file's, before the skip.
    D3DXIMAGE_INFO loaded{};
    // Calls the loader directly because Load passes no information pointer. The earlier texture
    // has been released, so t can take the new one.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                  D3DX_SKIP_DDS_MIP_LEVELS(2, D3DX_FILTER_LINEAR), 0, &loaded,
                                                  nullptr, &t),
              S_OK);
    EXPECT_EQ(loaded.Width, 256u);
    EXPECT_EQ(loaded.Height, 128u);
    EXPECT_EQ(loaded.MipLevels, 9u);
    t->Release();
}

TEST_F(D3DXImageTest, CubeFacesAndVolumeSlicesKeepTheirOrder)
{
    tools::d3dx::DdsShape cube;
    cube.format = D3DFMT_DXT5;
    cube.width = cube.height = 8;
    cube.levels = 4;
    cube.cube = true;
    const Bytes cubeFile = tools::d3dx::DdsFile(cube);
    EXPECT_EQ(Info(cubeFile).ResourceType, D3DRTYPE_CUBETEXTURE);
    IDirect3DCubeTexture9* c = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(device, cubeFile.data(), UINT(cubeFile.size()), D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, nullptr, &c),
              S_OK);
    // A DXT5 block is 16 bytes and covers 4 x 4 texels. The 8 x 8 level has four blocks, and the
    // levels of 4, 2 and 1 still take a whole block each, 112 bytes in all.
    const size_t faceBytes = 64 + 16 + 16 + 16;  // 8x8, 4x4, 2x2, 1x1 of DXT5
    EXPECT_EQ(c->GetLevelCount(), 4u);
    for (UINT face = 0; face < 6; ++face) {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(c->LockRect(D3DCUBEMAP_FACES(face), 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // A DDS cube stores the whole chain of one face before the next face, so face 1 starts at
        // 128 + 112 = 240.
        const uint8_t* expected = cubeFile.data() + 128 + faceBytes * face;
        // The top level is two rows of two blocks, 32 bytes each. They are compared one by one
        // because the second row lies at the device's pitch, not straight after the first.
        EXPECT_EQ(std::memcmp(lr.pBits, expected, 32), 0) << face;
        EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(lr.pBits) + lr.Pitch, expected + 32, 32), 0) << face;
        c->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    c->Release();

    tools::d3dx::DdsShape vol;
    vol.format = D3DFMT_A8R8G8B8;
    vol.width = vol.height = vol.depth = 4;
    vol.levels = 3;
    vol.volume = true;
    const Bytes volFile = tools::d3dx::DdsFile(vol);
    const D3DXIMAGE_INFO info = Info(volFile);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_VOLUMETEXTURE);
    EXPECT_EQ(info.Depth, 4u);
    IDirect3DVolumeTexture9* v = nullptr;
    ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemoryEx(device, volFile.data(), UINT(volFile.size()), D3DX_DEFAULT,
                                                        D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                        nullptr, &v),
              S_OK);
    EXPECT_EQ(v->GetLevelCount(), 3u);
    // A volume is stored level by level, with all slices of a level together, so one running
    // offset is enough.
    size_t offset = 128;
    for (UINT level = 0; level < 3; ++level) {
        const UINT e = 4 >> level;
        D3DLOCKED_BOX box{};
        ASSERT_EQ(v->LockBox(level, &box, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT z = 0; z < e; ++z) {
            for (UINT y = 0; y < e; ++y) {
                // The device side moves by slice and row pitch, the file side is tight. In the 4 x
                // 4 x 4 level, slice 1, row 2 lies (1 * 4 + 2) * 16 = 96 bytes into the level.
                EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(box.pBits) + box.SlicePitch * z + box.RowPitch * y,
                                      volFile.data() + offset + (size_t(z) * e + y) * e * 4, e * 4),
                          0)
                    << level << " " << z << " " << y;
            }
        }
        v->UnlockBox(level);
        // Depth halves along with width and height, so the levels take 256, 32 and 4 bytes and
        // level 1 starts at 384.
        offset += size_t(e) * e * e * 4;
    }
    v->Release();
}

TEST_F(D3DXImageTest, PitchesLinearSizeZeroAndPaddedRows)
{
    // Must be set before Create(), which makes the device anew with this configuration. With
    // padded device rows, a loader that copied the image in one block would put each row after the
    // first in the wrong place.
    config.pitchPadding = 12;
    Create();
    struct Case {
        const char* name;
        D3DFORMAT format;
        // The file's row pitch in bytes; 0 stands for tight rows. L8 rows of 5 are padded to 8 and
        // A8R8G8B8 rows of 5 x 4 = 20 to 28.
        uint32_t pitch;
        // A value is put into the header's pitch or linear size field as it is, even 0, so it has
        // to be kept apart from having no value.
        std::optional<uint32_t> stored;
    };
    const Case cases[] = {
        {"linear size 0", D3DFMT_DXT5, 0, 0u},
        {"padded pitch", D3DFMT_L8, 8, std::nullopt},
        {"padded rgb pitch", D3DFMT_A8R8G8B8, 28, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::d3dx::DdsShape shape;
        shape.format = c.format;
        // Gives DXT5 a width of 8, two whole blocks, and the plain formats an odd width of 5 at
        // which padding matters.
        shape.width = 5 + (c.format == D3DFMT_DXT5 ? 3 : 0);
        shape.height = 4;
        shape.pitch = c.pitch;
        shape.pitchOrLinearSize = c.stored;
        const Bytes file = tools::d3dx::DdsFile(shape);
        IDirect3DTexture9* t = Load(file);
        ASSERT_NE(t, nullptr);
        const size_t row = tools::d3dx::DdsLevelBytes(c.format, shape.width, 1);
        const size_t filePitch = c.pitch ? c.pitch : row;
        const Bytes got = LevelBytes(t, 0);
        // Counted from the bytes returned, so it fits both kinds: 8 x 4 DXT5 has one row of 32
        // bytes, 5 x 4 L8 has four rows of 5.
        const size_t rows = got.size() / row;
        for (size_t y = 0; y < rows; ++y) {
            EXPECT_EQ(Bytes(got.begin() + y * row, got.begin() + (y + 1) * row),
                      Bytes(file.begin() + 128 + y * filePitch, file.begin() + 128 + y * filePitch + row))
                << y;
        }
        t->Release();
    }
}

TEST_F(D3DXImageTest, JpegLevelsMatchWhateverPathLoadsThem)
{
    // Padded device rows and an uneven size: a single level of the file's
    // size is decoded straight into the level, a chain through a copy.
    config.pitchPadding = 12;
    Create();
    const UINT w = 37, h = 19;
    Bytes bgrx(size_t(w) * h * 4);
    for (UINT i = 0; i < w * h; ++i) {
        // The largest values are 36 * 6 = 216 and 18 * 12 = 216, and red falls no lower than 200 -
        // 108 = 92. Nothing wraps, so the gradients stay smooth and JPEG changes them little.
        bgrx[i * 4] = uint8_t(i % w * 6);
        bgrx[i * 4 + 1] = uint8_t(i / w * 12);
        bgrx[i * 4 + 2] = uint8_t(200 - i % w * 3);
        bgrx[i * 4 + 3] = 255;
    }
    const Bytes jpeg = tools::d3dx::JpegFile(w, h, bgrx, 100);
    IDirect3DTexture9* chain = Load(jpeg, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT);
    ASSERT_NE(chain, nullptr);
    // JPEG is lossy, so the source texels can't serve for an exact comparison. The chain's top
    // level becomes the reference after it has been held against the source with a tolerance.
    const Bytes expected = LevelBytes(chain, 0);
    chain->Release();
    ASSERT_EQ(expected.size(), bgrx.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Checks the three colour bytes only; JPEG carries no alpha.
        if (i % 4 != 3) {
            ASSERT_NEAR(expected[i], bgrx[i], 8) << i;
        }
    }
    struct Case {
        const char* name;
        UINT width, height, levels;
        D3DFORMAT format;
    };
    // Three ways to ask for a single level at the file's size. The size and format may be
    // defaulted, taken from the file or spelled out, and the outcome must be the same.
    const Case cases[] = {
        {"file size, one level", D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN},
        {"levels from the file", D3DX_DEFAULT, D3DX_DEFAULT, D3DX_FROM_FILE, D3DFMT_X8R8G8B8},
        {"explicit size of the file", w, h, 1, D3DFMT_FROM_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXIMAGE_INFO info{};
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, jpeg.data(), UINT(jpeg.size()), c.width, c.height,
                                                      c.levels, 0, c.format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, &info, nullptr, &t),
                  S_OK);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetLevelCount(), 1u);
        EXPECT_EQ(info.Width, w);
        EXPECT_EQ(info.Height, h);
        EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
        // Exact equality holds although the format is lossy, because both routes start from the
        // same file and must decode it alike.
        EXPECT_EQ(LevelBytes(t, 0), expected);
        t->Release();
    }
}

TEST_F(D3DXImageTest, PngLevelsMatchWhateverPathLoadsThem)
{
    // Padded device rows and an uneven size: a single level of the file's
    // size and a four-byte format is decoded straight into the level, a
    // chain through a decoded copy; both hold the same texels.
    config.pitchPadding = 12;
    Create();
    const UINT w = 37, h = 19;
    struct Case {
        const char* name;
        tools::d3dx::PngKind kind;
        int bitDepth;
        bool interlaced;
        D3DFORMAT format;
    };
    const Case cases[] = {
        {"rgb", tools::d3dx::PngKind::Rgb, 8, false, D3DFMT_X8R8G8B8},
        {"rgba", tools::d3dx::PngKind::Rgba, 8, false, D3DFMT_A8R8G8B8},
        {"rgba 16-bit interlaced", tools::d3dx::PngKind::Rgba, 16, true, D3DFMT_A8R8G8B8},
        {"grey with alpha", tools::d3dx::PngKind::GreyAlpha, 8, false, D3DFMT_A8R8G8B8},
        {"palette with transparency", tools::d3dx::PngKind::Palette, 8, false, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::d3dx::PngShape shape;
        shape.kind = c.kind;
        shape.width = w;
        shape.height = h;
        shape.bitDepth = c.bitDepth;
        shape.interlaced = c.interlaced;
        // Samples per pixel as the file stores them. A palette image has one index, and its
        // colours and alpha come from separate tables.
        const size_t channels = c.kind == tools::d3dx::PngKind::Rgb    ? 3
                                : c.kind == tools::d3dx::PngKind::Rgba ? 4
                                : c.kind == tools::d3dx::PngKind::GreyAlpha ? 2
                                                                            : 1;
        for (UINT i = 0; i < w * h; ++i) {
            // A 16-bit sample takes two bytes, so 16-bit RGBA adds 8 bytes a pixel. The sums wrap
            // at 256 in the cast, which does no harm because PNG is lossless.
            for (size_t k = 0; k < channels * size_t(c.bitDepth / 8); ++k) {
                shape.samples.push_back(uint8_t(i * 7 + k * 50 + i / w * 13));
            }
        }
        if (c.kind == tools::d3dx::PngKind::Palette) {
            // Fills all 256 entries since the sample bytes may take any value as an index. Colours
            // are in R, G, B order, and alpha is e * 5 modulo 256, so entry 51 is opaque and entry
            // 52 has 4.
            for (int e = 0; e < 256; ++e) {
                shape.palette.insert(shape.palette.end(), {uint8_t(e), uint8_t(255 - e), uint8_t(e * 3)});
                shape.transparency.push_back(uint8_t(e * 5));
            }
        }
        const Bytes png = tools::d3dx::PngFile(shape);
        IDirect3DTexture9* chain = Load(png, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT);
        ASSERT_NE(chain, nullptr);
        // Without more than one level the reference might come from the same direct route as the
        // textures compared with it, and the comparison would show nothing.
        ASSERT_GT(chain->GetLevelCount(), 1u);
        const Bytes expected = LevelBytes(chain, 0);
        chain->Release();
        ASSERT_EQ(expected.size(), size_t(w) * h * 4);
        // A texel of the file as the loader must give it.
        if (c.kind == tools::d3dx::PngKind::Rgba && c.bitDepth == 8) {
            // PNG stores R, G, B, A while A8R8G8B8 lies in memory as B, G, R, A, so bytes 0 and 2
            // change places. The first pixel 0, 50, 100, 150 must load as 100, 50, 0, 150.
            EXPECT_EQ(expected[0], shape.samples[2]);
            EXPECT_EQ(expected[1], shape.samples[1]);
            EXPECT_EQ(expected[2], shape.samples[0]);
            EXPECT_EQ(expected[3], shape.samples[3]);
        }
        // Leaving the format open, taking it from the file and naming it outright must all lead to
        // the same format and texels.
        for (D3DFORMAT asked : {D3DFMT_UNKNOWN, D3DFMT_FROM_FILE, c.format}) {
            D3DXIMAGE_INFO info{};
            IDirect3DTexture9* t = nullptr;
            ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, png.data(), UINT(png.size()), D3DX_DEFAULT,
                                                          D3DX_DEFAULT, D3DX_FROM_FILE, 0, asked, D3DPOOL_MANAGED,
                                                          D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &t),
                      S_OK);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->GetLevelCount(), 1u);
            D3DSURFACE_DESC desc{};
            t->GetLevelDesc(0, &desc);
            EXPECT_EQ(desc.Format, c.format);
            EXPECT_EQ(info.Format, c.format);
            EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
            EXPECT_EQ(LevelBytes(t, 0), expected);
            t->Release();
        }
    }
}

// Each damaged file must give D3DXERR_INVALIDDATA, a null texture and no object left on the
// device. A partly decoded image is not an accepted result.
TEST_F(D3DXImageTest, DamagedFilesAreRefusedWhole)
{
    tools::d3dx::DdsShape truncated;
    truncated.format = D3DFMT_DXT1;
    truncated.width = 16;
    truncated.height = 16;
    truncated.levels = 5;
    truncated.truncate = 1;
    tools::d3dx::DdsShape huge;
    huge.format = D3DFMT_DXT1;
    // Rounded up this is 16384 x 16384 blocks of 8 bytes, or 2^31 bytes, one more than a signed
    // 32-bit integer holds. The size check has to stand up to that while the file carries just 8
    // bytes.
    huge.width = huge.height = 65535;
    huge.data = Bytes(8, 1);
    tools::d3dx::DdsShape dx10;
    // This code announces a further header after the usual one, and the loader is expected to turn
    // such files down.
    dx10.fourCC = MakeFourCC('D', 'X', '1', '0');
    dx10.data = Bytes(256, 0);
    tools::d3dx::DdsShape levels;
    levels.width = levels.height = 4;
    levels.levels = 4;  // the chain of 4 x 4 has 3
    tools::d3dx::TgaShape run;
    run.type = 10;
    run.bits = 32;
    run.width = 2;
    run.height = 2;
    run.packed = true;
    // The high bit of 0x84 marks a run and the low seven bits hold the count less one: 4 + 1 = 5.
    // Packed tells the writer that these bytes are packets already.
    run.values = {0x84, 1, 2, 3, 4};  // five texels in an image of four
    // Copies the 2 x 2 size from the run case, so the type, depth and packing that differ have to
    // be set again.
    tools::d3dx::TgaShape index = run;
    index.type = 1;
    index.bits = 8;
    index.packed = false;
    index.mapEntryBits = 24;
    index.map = {1, 2, 3, 4, 5, 6};
    index.values = {0, 1, 2, 1};  // 2 is beyond the map of two
    tools::d3dx::TgaShape shortRaw = run;
    shortRaw.type = 2;
    // Four texels of 32 bits need 16 bytes, so the image is one byte short.
    shortRaw.values = Bytes(15, 7);
    Bytes bmp = tools::d3dx::BmpFile(3, 2, 24, false, kTexels3x2);
    bmp.pop_back();

    struct Case {
        const char* name;
        Bytes file;
    };
    // The last two cases carry a valid start and nothing more: the PNG stops after the length of
    // its header chunk, the JPEG inside its first segment. Recognising the format must not be
    // taken for a readable image.
    const Case cases[] = {
        {"truncated DDS", tools::d3dx::DdsFile(truncated)},
        {"65535 x 65535 DXT1 in 8 bytes", tools::d3dx::DdsFile(huge)},
        {"DX10 header", tools::d3dx::DdsFile(dx10)},
        {"more levels than the chain", tools::d3dx::DdsFile(levels)},
        {"RLE run past the image", tools::d3dx::TgaFile(run)},
        {"colour index beyond the map", tools::d3dx::TgaFile(index)},
        {"short raw TGA", tools::d3dx::TgaFile(shortRaw)},
        {"short BMP", bmp},
        {"PNG signature only", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}},
        {"JPEG markers only", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case, so that a texture created before the damage was found and
        // then left behind is pinned to the file that caused it.
        const auto before = platform::d3d9::test::LiveObjects(device).size();
        IDirect3DTexture9* t = Load(c.file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, D3DX_FILTER_LINEAR,
                                    D3DXERR_INVALIDDATA);
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(platform::d3d9::test::LiveObjects(device).size(), before);
    }
    // The index case loads once the map has a third entry.
    index.map.insert(index.map.end(), {7, 8, 9});
    IDirect3DTexture9* t = Load(tools::d3dx::TgaFile(index));
    ASSERT_NE(t, nullptr);
    t->Release();
}

TEST_F(D3DXImageTest, PngChunkLongerThanTheFileAllocatesNothing)
{
    // After the header a suggested-palette chunk claims 512 MiB and the file
    // ends: refused before anything of that size is allocated (or zeroed).
    tools::d3dx::PngShape shape;
    shape.width = 9;
    shape.height = 7;
    shape.samples = Bytes(9 * 7 * 4, 40);
    Bytes file = tools::d3dx::PngFile(shape);
    // The header chunk is 4 bytes of length, 4 of type, 13 of data and 4 of checksum, which makes
    // 25 after the 8 of the signature.
    file.resize(8 + 25);  // signature and header chunk
    // PNG lengths are big-endian, so 0x20000000 claims 536870912 bytes, of which only five follow
    // the chunk type.
    file.insert(file.end(), {0x20, 0x00, 0x00, 0x00, 's', 'P', 'L', 'T', 'p', 'a', 'l', 0, 8});
    rusage before{};
    // ru_maxrss is the peak resident size of the process and does not fall when memory is freed,
    // so a large buffer that was filled and released in between still shows.
    getrusage(RUSAGE_SELF, &before);
    IDirect3DTexture9* t = Load(file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, D3DX_FILTER_LINEAR,
                                D3DXERR_INVALIDDATA);
    EXPECT_EQ(t, nullptr);
    Info(file, D3DXERR_INVALIDDATA);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Linux reports kilobytes, so the limit is 128 MiB: wide enough for ordinary allocations, yet
    // far below the 512 MiB claimed. Both the load and the information query fall inside the
    // measured span.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 128 * 1024) << "kilobytes";
}

TEST_F(D3DXImageTest, GeneratedLevelsAverageOrTakeTheTopLeftTexel)
{
    tools::d3dx::TgaShape shape;
    shape.type = 3;
    shape.bits = 8;
    shape.width = shape.height = 4;
    shape.descriptor = 0x20;
    shape.values = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
    const Bytes file = tools::d3dx::TgaFile(shape);
    IDirect3DTexture9* linear = Load(file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN, D3DX_FILTER_LINEAR);
    IDirect3DTexture9* point = Load(file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN, D3DX_FILTER_POINT);
    ASSERT_TRUE(linear && point);
    EXPECT_EQ(linear->GetLevelCount(), 3u);
    // Each texel is the mean of a 2 x 2 square: (0 + 10 + 40 + 50) / 4 = 25, and the next level
    // (25 + 45 + 105 + 125) / 4 = 75. The outer parentheses keep the macro from splitting the
    // braces at their commas.
    EXPECT_EQ(LevelBytes(linear, 1), (Bytes{25, 45, 105, 125}));
    EXPECT_EQ(LevelBytes(linear, 2), (Bytes{75}));
    // Point filtering keeps the top-left texel of each square, here source texels 0, 2, 8 and 10,
    // and then the first of those.
    EXPECT_EQ(LevelBytes(point, 1), (Bytes{0, 20, 80, 100}));
    EXPECT_EQ(LevelBytes(point, 2), (Bytes{0}));
    linear->Release();
    point->Release();
}

TEST_F(D3DXImageTest, ExplicitSizesAreBoxFiltered)
{
    // 256 x 256 JPEG of 2 x 2 blocks of one colour loaded at 128 x 128.
    Bytes bgrx(256 * 256 * 4);
    for (UINT y = 0; y < 256; ++y)
        for (UINT x = 0; x < 256; ++x) {
            uint8_t* p = &bgrx[(size_t(y) * 256 + x) * 4];
            // Blue follows the column and green the row, so a sampled texel shows which part of
            // the source it came from.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 128;
            p[3] = 255;
        }
    const Bytes jpeg = tools::d3dx::JpegFile(256, 256, bgrx, 95);
    const D3DXIMAGE_INFO info = Info(jpeg);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    IDirect3DTexture9* t = Load(jpeg, 128, 128);
    ASSERT_NE(t, nullptr);
    const Bytes got = LevelBytes(t, 0);
    ASSERT_EQ(got.size(), 128u * 128 * 4);
    // Samples rows 8, 45, 82, 119 and columns 8, 37, 66, 95, which is enough to catch a shift or a
    // swap of axes.
    for (UINT y = 8; y < 120; y += 37)
        for (UINT x = 8; x < 120; x += 29) {
            const uint8_t* p = &got[(size_t(y) * 128 + x) * 4];
            // Column x averages source columns 2x and 2x + 1, hence 2x + 0.5: column 8 must be
            // near 16.5. The tolerance of 4 is for the JPEG loss.
            EXPECT_NEAR(p[0], 2 * x + 0.5, 4) << x << "," << y;
            EXPECT_NEAR(p[1], 2 * y + 0.5, 4) << x << "," << y;
            EXPECT_NEAR(p[2], 128, 4);
        }
    t->Release();

    // 64 x 64 BMP of columns 0..63 loaded at 100 x 60: exact size, values from the columns.
    Bytes bgra(64 * 64 * 4);
    for (UINT i = 0; i < 64 * 64; ++i) {
        // Steps of 4 over 64 columns end at 252, so no value wraps.
        bgra[i * 4] = uint8_t((i % 64) * 4);
        bgra[i * 4 + 1] = 7;
        bgra[i * 4 + 2] = 9;
        bgra[i * 4 + 3] = 255;
    }
    t = Load(tools::d3dx::BmpFile(64, 64, 24, false, bgra), 100, 60);
    ASSERT_NE(t, nullptr);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 100u);
    EXPECT_EQ(desc.Height, 60u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    const Bytes wide = LevelBytes(t, 0);
    // Destination column 51 covers source columns 32.64 to 33.28: 128 and 132 weighted 0.36 and 0.28.
    EXPECT_NEAR(wide[(30 * 100 + 51) * 4], (128 * 0.36 + 132 * 0.28) / 0.64, 0.5);
    // At 64 / 100 = 0.64 source columns each, column 50 covers 32.00 to 32.64 and lies wholly
    // inside source column 32, so the value is exactly 128.
    EXPECT_EQ(wide[(30 * 100 + 50) * 4], 128);
    EXPECT_EQ(wide[(30 * 100 + 0) * 4], 0);
    // Green is 7 throughout, so the weights must add up to one even in the last row, where a wrong
    // sum would change the constant.
    EXPECT_EQ(wide[(59 * 100 + 50) * 4 + 1], 7);
    t->Release();
}

TEST_F(D3DXImageTest, PngKindsDecodeToTheirFormats)
{
    // 3 x 2 samples of each kind.
    tools::d3dx::PngShape grey{tools::d3dx::PngKind::Grey, 3, 2, 8, false, {0, 50, 100, 150, 200, 250}, {}, {}};
    // Six indices into three colours, with alpha given for the first two only. PNG makes entries
    // without one opaque, so index 2 must load with 255.
    tools::d3dx::PngShape palette{tools::d3dx::PngKind::Palette, 3, 2, 8, false, {0, 1, 2, 2, 1, 0},
                                 {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 128}};
    tools::d3dx::PngShape wide{tools::d3dx::PngKind::Rgba, 3, 2, 16, false, {}, {}, {}};
    for (int i = 0; i < 24; ++i) {
        // Two equal bytes make the 16-bit value v * 257, which reduces to v whether the decoder
        // rounds or keeps the high byte, and whichever byte comes first.
        const uint8_t v = uint8_t(i * 10 + 3);
        wide.samples.insert(wide.samples.end(), {v, v});  // 16-bit v * 257
    }
    // At 9 x 7 all seven passes of PNG interlacing contain pixels, so the comparison with the
    // plain file reaches each of them.
    tools::d3dx::PngShape plain{tools::d3dx::PngKind::Rgb, 9, 7, 8, false, tools::d3dx::Pattern(9 * 7 * 3, 5), {}, {}};
    tools::d3dx::PngShape interlaced = plain;
    interlaced.interlaced = true;

    const Bytes greyFile = tools::d3dx::PngFile(grey);
    EXPECT_EQ(Info(greyFile).Format, D3DFMT_L8);
    IDirect3DTexture9* t = Load(greyFile);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(LevelBytes(t, 0), grey.samples);
    t->Release();

    const Bytes paletteFile = tools::d3dx::PngFile(palette);
    EXPECT_EQ(Info(paletteFile).Format, D3DFMT_A8R8G8B8);
    t = Load(paletteFile);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(LevelBytes(t, 0), (Bytes{30, 20, 10, 0, 60, 50, 40, 128, 90, 80, 70, 255,
                                       90, 80, 70, 255, 60, 50, 40, 128, 30, 20, 10, 0}));
    t->Release();

    t = Load(tools::d3dx::PngFile(wide));
    ASSERT_NE(t, nullptr);
    Bytes expectedWide;
    for (int i = 0; i < 24; i += 4) {
        const auto v = [&](int k) { return uint8_t((i + k) * 10 + 3); };
        // Reorders R, G, B, A to B, G, R, A: the first pixel 3, 13, 23, 33 becomes 23, 13, 3, 33.
        expectedWide.insert(expectedWide.end(), {v(2), v(1), v(0), v(3)});
    }
    EXPECT_EQ(LevelBytes(t, 0), expectedWide);
    t->Release();

    IDirect3DTexture9* a = Load(tools::d3dx::PngFile(plain));
    IDirect3DTexture9* b = Load(tools::d3dx::PngFile(interlaced));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(LevelBytes(a, 0), LevelBytes(b, 0));
    EXPECT_EQ(LevelBytes(a, 0)[0], plain.samples[2]);
    a->Release();
    b->Release();
}

TEST_F(D3DXImageTest, ConversionDecodesDxtAndRefusesToEncodeIt)
{
    // One DXT5 block: alpha 255 and 0 endpoints, colour endpoints white and black.
    tools::d3dx::DdsShape shape;
    shape.format = D3DFMT_DXT5;
    // The first 8 bytes are the alpha half and the rest the colour half. All indices are 0 and so
    // pick the first endpoint of each, alpha 255 and 0xFFFF, which makes the block opaque white.
    shape.data = {255, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    IDirect3DTexture9* t = Load(tools::d3dx::DdsFile(shape), D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8);
    ASSERT_NE(t, nullptr);
    const Bytes texels = LevelBytes(t, 0);
    ASSERT_EQ(texels.size(), 64u);
    EXPECT_EQ(Bytes(texels.begin(), texels.begin() + 4), (Bytes{255, 255, 255, 255}));
    t->Release();

    tools::d3dx::TgaShape tga;
    tga.type = 2;
    tga.bits = 24;
    tga.width = tga.height = 4;
    tga.values = Bytes(48, 9);
    // Load itself checks for E_NOTIMPL, so this line only adds that no texture came back. The
    // source is a sound 4 x 4 image of 48 bytes; what is refused is the conversion to DXT1.
    EXPECT_EQ(Load(tools::d3dx::TgaFile(tga), D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_DXT1, D3DX_FILTER_LINEAR, E_NOTIMPL),
              nullptr);
}

TEST_F(D3DXImageTest, CreateTextureAppliesTheRequirements)
{
    IDirect3DTexture9* t = nullptr;
    // The device is asked for a 24-bit texture but gets the 32-bit format without alpha, so
    // callers must read the format back before they write texels.
    ASSERT_EQ(D3DXCreateTexture(device, 3, 2, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &t), S_OK);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    t->Release();
    // DXT sizes go up to whole blocks, 5 x 3 to 8 x 4. Zero levels ask for the full chain: 8 x 4,
    // 4 x 2, 2 x 1 and 1 x 1.
    ASSERT_EQ(D3DXCreateTexture(device, 5, 3, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t), S_OK);
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    EXPECT_EQ(t->GetLevelCount(), 4u);
    t->Release();
}

TEST_F(D3DXImageTest, SurfaceCopyClipsAtTheTargetEdge)
{
    IDirect3DSurface9* src = nullptr;
    IDirect3DSurface9* dst = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(256, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &src, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(128, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &dst, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(src->LockRect(&lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 256; ++x) static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = x | (y << 16);
    src->UnlockRect();
    // As the texture manager copies at (0, 0): both right edges clipped to 128.
    const RECT sr = {0, 0, 128, 4}, dr = {0, 0, 128, 4};
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(dst, nullptr, &dr, src, nullptr, &sr, D3DX_FILTER_NONE, 0), S_OK);
    ASSERT_EQ(dst->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 128; ++x) ASSERT_EQ(static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x], x | (y << 16));
    dst->UnlockRect();
    // A rectangle 256 wide does not fit the target of 128. The call reports an error instead of
    // trimming it, so clipping is up to the caller.
    const RECT outside = {0, 0, 256, 4};
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(dst, nullptr, &outside, src, nullptr, &outside, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    src->Release();
    dst->Release();
}

// Derives from the loading fixture so that saved files can be queried and loaded back with Info
// and Load.
class D3DXSaveTest : public D3DXImageTest {
protected:
    // Copies the file out of the D3DX buffer before releasing it, because the buffer's memory goes
    // with its last reference. A refused save gives no buffer and so an empty vector; the HRESULT
    // has been checked by then.
    Bytes Save(D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface, HRESULT expected = S_OK)
    {
        ID3DXBuffer* buffer = nullptr;
        EXPECT_EQ(D3DXSaveSurfaceToFileInMemory(&buffer, format, surface, nullptr, nullptr), expected);
        if (!buffer) return {};
        const auto* p = static_cast<const uint8_t*>(buffer->GetBufferPointer());
        Bytes out(p, p + buffer->GetBufferSize());
        buffer->Release();
        return out;
    }
};

TEST_F(D3DXSaveTest, SavedFilesLoadBackWithTheirColours)
{
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(7, 5, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    Bytes texels = tools::d3dx::Pattern(7 * 5 * 4, 17);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Writes row by row, 7 x 4 = 28 bytes at a time, since the locked rows may be further apart
    // than that.
    for (UINT y = 0; y < 5; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &texels[y * 28], 28);
    t->UnlockRect(0);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &surface), D3D_OK);
    struct Case {
        D3DXIMAGE_FILEFORMAT format;
        bool alpha;
    };
    // Alpha is compared for PNG, DDS and TGA but not for BMP, where only the colours have to
    // survive.
    for (const Case& c : {Case{D3DXIFF_BMP, false}, Case{D3DXIFF_PNG, true}, Case{D3DXIFF_DDS, true},
                          Case{D3DXIFF_TGA, true}}) {
        SCOPED_TRACE(int(c.format));
        const Bytes file = Save(c.format, surface);
        const D3DXIMAGE_INFO info = Info(file);
        EXPECT_EQ(info.ImageFileFormat, c.format);
        // Asks for A8R8G8B8 whatever the file holds, so that the four formats return the same byte
        // layout as the source texels.
        IDirect3DTexture9* back = Load(file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8);
        ASSERT_NE(back, nullptr);
        const Bytes got = LevelBytes(back, 0);
        ASSERT_EQ(got.size(), texels.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (i % 4 == 3 && !c.alpha) continue;
            ASSERT_EQ(got[i], texels[i]) << i;
        }
        back->Release();
    }
    Save(D3DXIFF_PPM, surface, E_NOTIMPL);
    Save(D3DXIFF_HDR, surface, E_NOTIMPL);
    // GetSurfaceLevel added a reference of its own, so surface and texture are both released.
    surface->Release();
    t->Release();
}

TEST_F(D3DXSaveTest, JpegOfAGradientStaysWithinTolerance)
{
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 32, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 32; ++y)
        for (UINT x = 0; x < 64; ++x) {
            uint8_t* p = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4;
            // The gradients end at 63 * 4 = 252 and 31 * 8 = 248. Neither wraps, which would put a
            // sharp edge into the image and cost JPEG accuracy.
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 8);
            p[2] = 200;
            p[3] = 255;
        }
    s->UnlockRect();
    const Bytes file = Save(D3DXIFF_JPG, s);
    IDirect3DTexture9* back = Load(file);
    ASSERT_NE(back, nullptr);
    const Bytes got = LevelBytes(back, 0);
    for (UINT y = 0; y < 32; ++y)
        for (UINT x = 0; x < 64; ++x) {
            const uint8_t* p = &got[(y * 64 + x) * 4];
            ASSERT_NEAR(p[0], x * 4, 8);
            ASSERT_NEAR(p[1], y * 8, 8);
            ASSERT_NEAR(p[2], 200, 8);
        }
    back->Release();
    s->Release();
}

TEST_F(D3DXSaveTest, RenderTargetsAreSavedThroughASystemMemoryCopy)
{
    IDirect3DSurface9* rt = nullptr;
    // The FALSE makes the target not lockable, so its texels can't be read in place and the save
    // has to fetch them through a copy.
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, rt), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(0x80, 0x10, 0x20, 0x30), 1.0f, 0), D3D_OK);
    const Bytes file = Save(D3DXIFF_DDS, rt);
    IDirect3DTexture9* back = Load(file);
    ASSERT_NE(back, nullptr);
    const Bytes got = LevelBytes(back, 0);
    // The clear colour is given as A, R, G, B but lies in memory as B, G, R, A, so 0x80, 0x10,
    // 0x20, 0x30 comes back as 0x30, 0x20, 0x10, 0x80.
    for (size_t i = 0; i < got.size(); i += 4) ASSERT_EQ(Bytes(got.begin() + i, got.begin() + i + 4), (Bytes{0x30, 0x20, 0x10, 0x80}));
    back->Release();
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    // A depth surface is an invalid argument rather than a file format not supported, hence the
    // different error code. GetDepthStencilSurface adds a reference, released below.
    Save(D3DXIFF_DDS, depth, D3DERR_INVALIDCALL);
    depth->Release();
    rt->Release();
}

TEST_F(D3DXSaveTest, WholeTexturesAsDdsKeepEveryLevel)
{
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 3, 0, D3DFMT_L8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    for (UINT level = 0; level < 3; ++level) {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), D3D_OK);
        const UINT e = 4 >> level;
        for (UINT y = 0; y < e; ++y)
            for (UINT x = 0; x < e; ++x) static_cast<uint8_t*>(lr.pBits)[y * lr.Pitch + x] = uint8_t(level * 50 + y * e + x);
        t->UnlockRect(level);
    }
    ID3DXBuffer* buffer = nullptr;
    ASSERT_EQ(D3DXSaveTextureToFileInMemory(&buffer, D3DXIFF_DDS, t, nullptr), S_OK);
    const auto* p = static_cast<const uint8_t*>(buffer->GetBufferPointer());
    const Bytes file(p, p + buffer->GetBufferSize());
    buffer->Release();
    EXPECT_EQ(Info(file).MipLevels, 3u);
    // Takes the level count from the file; the helper's default of one level would hide the lower
    // ones.
    IDirect3DTexture9* back = Load(file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_FROM_FILE);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetLevelCount(), 3u);
    for (UINT level = 0; level < 3; ++level) EXPECT_EQ(LevelBytes(back, level), LevelBytes(t, level)) << level;
    back->Release();
    // The texture is the one just saved as DDS, so the refusal is down to the file format alone.
    EXPECT_EQ(D3DXSaveTextureToFileInMemory(&buffer, D3DXIFF_PFM, t, nullptr), E_NOTIMPL);
    t->Release();
}

}  // namespace
