// The program's cursors and icon as the window layer shows them.
#include <gtest/gtest.h>

#include "client/ClientCursor.h"
#include "client/ClientResources.h"
#include "platform/win32/Win32Cursor.h"
#include "platform/win32/Win32Resource.h"
#include "tools/client/ToolCursorResources.h"

#include <algorithm>
#include <set>

namespace {

// Checks that the program's cursors and icon arrive at the window layer pixel for pixel as they
// were drawn. The compiled resources are registered first, then loaded by number through the usual
// Windows calls, and their pictures are compared with the drawing tool's output. Registrations are
// shared by the whole process, so the test that replaces a cursor with damaged data registers the
// real ones again before it ends.
TEST(ClientResources, TwentyNineDistinctCursorsWithAlphaAndTheirHotSpots)
{
    DunmarchRegisterCompiledResources();
    HINSTANCE program = GetModuleHandleA(nullptr);
    std::set<std::vector<uint8_t>> pictures;
    for (int id = 102; id <= 130; ++id) {
        SCOPED_TRACE(id);
        HCURSOR cursor = LoadCursorA(program, MAKEINTRESOURCEA(id));
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(Win32GetResourceId(cursor), id);
        SWin32Picture picture;
        ASSERT_TRUE(Win32GetPicture(cursor, picture));
        EXPECT_EQ(picture.width, 32);
        EXPECT_EQ(picture.height, 32);
        const SToolCursorPicture drawn = ToolDrawCursor(id);
        EXPECT_EQ(picture.hotX, drawn.hotX);
        EXPECT_EQ(picture.hotY, drawn.hotY);
        // Top-down as drawn, with see-through and solid pixels.
        size_t clear = 0, solid = 0;
        for (size_t i = 0; i < drawn.pixels.size(); ++i) {
            const uint32_t argb = drawn.pixels[i];
            // The picture stores blue, green, red, alpha, while the drawn value has alpha in its
            // top byte. For 0x80FF0010, byte 0 is 0x10 and byte 3 is 0x80.
            EXPECT_EQ(picture.bgra[4 * i + 0], argb & 0xFF);
            EXPECT_EQ(picture.bgra[4 * i + 3], argb >> 24);
            clear += (argb >> 24) == 0 ? 1 : 0;
            solid += (argb >> 24) == 0xFF ? 1 : 0;
        }
        EXPECT_GT(clear, 100u);
        EXPECT_GT(solid, 30u);
        // The hot spot lies inside what the picture covers.
        int left = 32, top = 32, right = -1, bottom = -1;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (picture.bgra[4 * (y * 32 + x) + 3] != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_TRUE(picture.hotX >= left && picture.hotX <= right && picture.hotY >= top && picture.hotY <= bottom);
        pictures.insert(picture.bgra);
    }
    // A set keeps equal pictures once, so a size of 29 for the ids 102 to 130 means that no two
    // are alike.
    EXPECT_EQ(pictures.size(), 29u);
    EXPECT_EQ(LoadCursorA(program, MAKEINTRESOURCEA(131)), nullptr);
    SWin32Picture none;
    // The system's arrow is not one of the program's resources, so there is no picture to hand
    // out.
    EXPECT_FALSE(Win32GetPicture(LoadCursorA(nullptr, IDC_ARROW), none));

    SWin32Picture icon;
    ASSERT_TRUE(Win32GetPicture(LoadIconA(program, MAKEINTRESOURCEA(101)), icon));
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(pictures.count(icon.bgra), 0u);
}

TEST(ClientResources, EveryShapeOfTheCursorHasAPicture)
{
    DunmarchRegisterCompiledResources();
    for (int32_t id : Client::CCursor::kShapeIds) {
        SWin32Picture picture;
        EXPECT_TRUE(Win32GetPicture(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id)), picture)) << id;
    }
}

TEST(ClientResources, ADamagedCursorResourceShowsNoPicture)
{
    // Cut BMP, wrong depth: no picture, and no read past the block.
    static const uint8_t kShort[] = {1, 0, 1, 0, 'B', 'M', 0, 0};
    Win32RegisterResource("CURSOR", "#130", kShort, sizeof(kShort));
    SWin32Picture picture;
    EXPECT_FALSE(Win32GetPicture(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(130)), picture));
    std::vector<uint8_t> bytes = ToolCursorResource(130);
    // The bitmap begins after 4 bytes, and a BMP file holds its bits per pixel at offset 28. Only
    // the depth is changed, so the size and the rest of the data stay valid.
    bytes[4 + 28] = 24;
    // Static, so the registered bytes stay in memory beyond this test.
    static std::vector<uint8_t> kept;
    kept = bytes;
    Win32RegisterResource("CURSOR", "#130", kept.data(), uint32_t(kept.size()));
    EXPECT_FALSE(Win32GetPicture(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(130)), picture));
    DunmarchRegisterCompiledResources();
    EXPECT_TRUE(Win32GetPicture(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(130)), picture));
}

}  // namespace
