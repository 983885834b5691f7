/*
 * Checks how a render environment fills its numbered slots and who owns the textures in them. A
 * slot can take a texture loaded from a file, a render target with its own view, or an external
 * texture that stays the caller's; setting a slot again replaces what it held. Beside the slots,
 * textures can be registered under ids, with slot 1 as the fallback. SetReflection then works on
 * the view that CreateRenderTarget put in a slot, so the target has to be made first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/display/DspTestSupport.h"

namespace {

// The diagonal entries 1.5 and -2 are what the reflection test expects back as the projection
// scale; their different sizes and signs show up a swap or a lost sign.
CMatMatrix44 Uneven()
{
    return CMatMatrix44(1.5f, 0.25f, 0, 0, 0, -2.0f, 0.5f, 0, 0.1f, 0.3f, 1.001f, 1, 0, 0.7f, -0.5f, 0);
}

bool Same(const CMatMatrix44& a, const CMatMatrix44& b)
{
    // Exact comparison is intended, as the matrices are stored and not recomputed. Unlike a byte
    // comparison it takes 0 and -0 as equal, which matters for negated zeros.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (a.m[r][c] != b.m[r][c]) {
                return false;
            }
        }
    }
    return true;
}

class ScnRenderEnvironmentTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // The tests create textures and views, so the device has to exist before any test body
        // runs.
        MakeDevice();
    }
};

TEST_F(ScnRenderEnvironmentTest, SlotZeroHoldsABlackTextureOfItsOwnAndTheMatricesAreIdentity)
{
    CScnRenderEnvironment environment;
    CDspTexture* black = environment.Slot(0).texture;
    ASSERT_NE(black, nullptr);
    EXPECT_FALSE(environment.Slot(0).external);
    EXPECT_TRUE(black->IsUsable());
    EXPECT_EQ(black->GetWidth(), 16u);
    EXPECT_EQ(black->GetHeight(), 16u);
    SDspTextureLock lock;
    ASSERT_TRUE(black->Lock(lock, true));
    // Gathers all 16 rows of 64 bytes into one result, so a wrong texture gives one failure and
    // not up to 1024.
    bool zero = true;
    for (int32_t y = 0; y < lock.height; ++y) {
        // Rows are found through the pitch, which may be larger than the 16 * 4 bytes of texels;
        // any padding after them is not checked.
        const uint8_t* row = static_cast<const uint8_t*>(lock.bits) + y * lock.pitch;
        for (uint32_t x = 0; x < 16 * 4; ++x) {
            zero = zero && row[x] == 0;
        }
    }
    black->Unlock();
    EXPECT_TRUE(zero);
    for (uint32_t slot = 0; slot < CScnRenderEnvironment::kSlots; ++slot) {
        EXPECT_TRUE(Same(environment.Slot(slot).textureMatrix, CMatMatrix44::Identity)) << slot;
        if (slot > 0) {
            EXPECT_EQ(environment.Slot(slot).texture, nullptr) << slot;
        }
    }
}

TEST_F(ScnRenderEnvironmentTest, UnregisteredIdsGiveSlotOnesTexture)
{
    CScnRenderEnvironment environment;
    EXPECT_EQ(environment.GetTexture(7), nullptr) << "slot 1 still empty";
    // Declared after the environment, so these are destroyed before it while slot 1 still points
    // at grey. The environment's destructor must therefore not touch an external texture.
    CDspStdTexture grey(4, 4, 1, 0), lightMap(8, 8, 1, 0), other(2, 2, 1, 0);
    environment.SetExternalTexture(1, &grey, CMatMatrix44::Identity);
    EXPECT_EQ(environment.GetTexture(7), &grey);
    environment.SetTexture(7, &lightMap);
    // One texture may stand under several ids; replacing id 7 below concerns that id alone.
    environment.SetTexture(9, &lightMap);
    EXPECT_EQ(environment.GetTexture(7), &lightMap);
    environment.SetTexture(7, &other);
    EXPECT_EQ(environment.GetTexture(7), &other);
    EXPECT_EQ(environment.GetTexture(8), &grey);
    // Empties the id table but not the slots, so both ids fall back to slot 1 again.
    environment.ClearTextures();
    EXPECT_EQ(environment.GetTexture(7), &grey);
    EXPECT_EQ(environment.GetTexture(9), &grey);
}

TEST_F(ScnRenderEnvironmentTest, SlotTexturesAreMadeFromTheirFilesACubeForSlotFour)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "scn_environment_textures";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of its statement, so each file is complete before a
    // slot loads it.
    auto write = [&](const char* name, bool cube) {
        tools::d3dx::DdsShape shape;
        shape.width = shape.height = 8;
        shape.cube = cube;
        const tools::d3dx::Bytes bytes = tools::d3dx::DdsFile(shape);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    // The same name in both slots: only the slot decides the kind.
    write("sky.dds", true);
    write("detail.dds", false);
    // Lets the slots find the files by bare name: "sky" below resolves to sky.dds in this folder.
    DspEngine().textures->SetSearchPath(folder.string(), 2);
    {
        // The inner scope destroys the environment and its textures before the folder is removed.
        CScnRenderEnvironment environment;
        const CMatMatrix44 matrix = Uneven();
        environment.SetSlotTexture(4, "sky", matrix);
        environment.SetSlotTexture(0, "detail", CMatMatrix44::Identity);
        environment.SetSlotTexture(10, "detail", matrix);
        ASSERT_NE(environment.Slot(4).texture, nullptr);
        EXPECT_EQ(environment.Slot(4).texture->GetInfo().kind, kDspTextureCube);
        EXPECT_TRUE(Same(environment.Slot(4).textureMatrix, matrix));
        ASSERT_NE(environment.Slot(0).texture, nullptr);
        EXPECT_EQ(environment.Slot(0).texture->GetInfo().kind, kDspTexture2D);
        EXPECT_EQ(environment.Slot(0).texture->GetWidth(), 8u) << "the black texture replaced";
        EXPECT_EQ(environment.Slot(10).texture->GetInfo().kind, kDspTexture2D);
        EXPECT_FALSE(environment.Slot(10).external);
    }
    // With an error code remove_all does not throw, so a failed clean-up does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(ScnRenderEnvironmentTest, RenderTargetsOnlyForSlotsTwoAndThree)
{
    CScnRenderEnvironment environment;
    CDspStdTexture owned(4, 4, 1, 0);
    // Slot 5 starts with an external texture to show that the call below empties the slot and
    // resets its external mark, although it makes no target there. The matrix is stored even so,
    // and the caller's texture survives.
    environment.SetExternalTexture(5, &owned, CMatMatrix44::Identity);
    const CMatMatrix44 matrix = Uneven();
    environment.CreateRenderTarget(5, 64, 32, nullptr, matrix);
    EXPECT_EQ(environment.Slot(5).texture, nullptr);
    EXPECT_EQ(environment.Slot(5).view, nullptr);
    EXPECT_FALSE(environment.Slot(5).external);
    EXPECT_TRUE(Same(environment.Slot(5).textureMatrix, matrix));
    EXPECT_TRUE(owned.IsUsable());

    environment.CreateRenderTarget(3, 64, 32, nullptr, matrix);
    ASSERT_NE(environment.Slot(3).texture, nullptr);
    EXPECT_TRUE(environment.Slot(3).texture->IsUsable()) << "a colour target the display can make";
    EXPECT_EQ(environment.Slot(3).texture->GetWidth(), 64u);
    ASSERT_NE(environment.Slot(3).view, nullptr);

    // Slot 2 is made with an existing view passed in, slot 3 with null; both must end up with a
    // view of their own slot.
    CDspView* main = display_->CreateView(0, 1);
    ASSERT_NE(main, nullptr);
    environment.CreateRenderTarget(2, 32, 16, main, CMatMatrix44::Identity);
    EXPECT_NE(environment.Slot(2).view, nullptr);
    // Made again: the old target and view go.
    environment.CreateRenderTarget(3, 32, 16, nullptr, matrix);
    EXPECT_EQ(environment.Slot(3).texture->GetWidth(), 32u);
    // The test created this view itself, so it gives it back; the environment lives on until the
    // end of the scope.
    main->Release();
}

TEST_F(ScnRenderEnvironmentTest, AnExternalTextureIsNeverDeleted)
{
    // Both textures outlive the environment, so they can be examined after its destructor has run.
    auto first = std::make_unique<CDspStdTexture>(4, 4, 1, 0);
    auto second = std::make_unique<CDspStdTexture>(8, 8, 1, 0);
    {
        CScnRenderEnvironment environment;
        environment.SetExternalTexture(5, first.get(), CMatMatrix44::Identity);
        EXPECT_TRUE(environment.Slot(5).external);
        environment.SetExternalTexture(5, second.get(), CMatMatrix44::Identity);
        EXPECT_EQ(environment.Slot(5).texture, second.get());
        // Here an external texture takes the place of the black one that the environment made for
        // itself, the opposite case to replacing one external texture by another.
        environment.SetExternalTexture(0, first.get(), CMatMatrix44::Identity);
    }
    // Still whole: the sanitizer would see a second delete or a use after it.
    EXPECT_EQ(first->GetWidth(), 4u);
    EXPECT_EQ(second->GetWidth(), 8u);
}

TEST_F(ScnRenderEnvironmentTest, TheReflectionMirrorsTheCameraAtTheWaterAndFlipsTheProjection)
{
    CScnRenderEnvironment environment;
    environment.CreateRenderTarget(3, 64, 64, nullptr, CMatMatrix44::Identity);
    CDspView* view = environment.Slot(3).view;
    ASSERT_NE(view, nullptr);
    CMatMatrix33 turn;
    MatMatrix33FromEulerAngles(turn, CMatVector3(0.4f, 0.2f, 0.0f));
    const CMatMatrix43 camera(turn, CMatVector3(3, 10, -4));
    const CMatMatrix44 projection = Uneven();

    struct Case {
        float water, expectedY;
    };
    // The mirrored height is 2 * water - y: with the camera at 10, water at 0 gives -10 and water
    // at 5 gives 0. Each call starts from the original camera, so the second pass does not build
    // on the first.
    for (const Case c : {Case{0, -10}, Case{5, 0}}) {
        environment.SetReflection(3, camera, projection, c.water, 2.5f);
        const CMatMatrix43& reflected = view->camera.camera;
        EXPECT_FLOAT_EQ(reflected.row3.x, 3);
        EXPECT_FLOAT_EQ(reflected.row3.y, c.expectedY);
        EXPECT_FLOAT_EQ(reflected.row3.z, -4);
        // Every axis keeps x and z and turns y over.
        EXPECT_FLOAT_EQ(reflected.row2.x, camera.row2.x);
        EXPECT_FLOAT_EQ(reflected.row2.y, -camera.row2.y);
        EXPECT_FLOAT_EQ(reflected.row0.z, camera.row0.z);
    }
    // Negating column 1 turns the projected y over. Mirroring the camera reverses the winding of
    // triangles, and this second flip reverses it back.
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) {
            EXPECT_EQ(view->projection.m[r][col], col == 1 ? -projection.m[r][col] : projection.m[r][col]);
        }
    }
    // Taken from the projection as passed in: the second value stays -2 although the view's own
    // entry is now +2.
    EXPECT_EQ(environment.Slot(3).projectionScale[0], 1.5f);
    EXPECT_EQ(environment.Slot(3).projectionScale[1], -2.0f);
    EXPECT_TRUE(view->flags & CDspView::ClipPlane);
    // The plane is y - 2.5 = 0, from the last argument; the water height, 0 or 5, does not enter
    // into it.
    EXPECT_EQ(view->clipPlane[1], 1.0f);
    EXPECT_EQ(view->clipPlane[3], -2.5f);

    // A slot without a view takes the two values only.
    environment.SetReflection(7, camera, projection, 0, 0);
    EXPECT_EQ(environment.Slot(7).projectionScale[0], 1.5f);
    EXPECT_EQ(environment.Slot(7).projectionScale[1], -2.0f);
    EXPECT_EQ(environment.Slot(7).view, nullptr);
}

}  // namespace
