// The terrain's test ground: a headless display with a device, a physics
// main object of the case's own with the materials "ground" and "rock", and
// a world loaded from sections of the terrain section writer.
#pragma once

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "math/MatFrustum.h"
#include "display/DspTexture.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "terrain/TerrainBakeAtlas.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainWorld.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/PskTestWorld.h"
#include "tools/terrain/ToolTerrainSection.h"

#include <memory>
#include <set>

namespace terraintest {

constexpr float kCellSize = 5.0f;
constexpr float kHeightScale = 819.175f;
// 819.175 / 32767 gives 0.025, the world height of one step of a signed 16-bit height, so a stored
// 400 stands for 10 units.
constexpr float kUnit = kHeightScale / 32767.0f;
// SetUp writes these ids into the materials itself, so a test can compare against fixed numbers.
constexpr uint32_t kGroundId = 1;
constexpr uint32_t kRockId = 7;
constexpr uint16_t kTerrainGroupMask = 1u << 9;

// Neither flat nor symmetric: a slope across x and z with a bump.
inline float UnevenHeight(float x, float z)
{
    // The sine takes only x and the cosine only z, so swapped axes give other heights: (10, 0)
    // gives about 16.8 and (0, 10) gives 10.3, while the origin gives 12.
    return 0.31f * x - 0.17f * z + 2.0f * std::sin(x * 0.21f) * std::cos(z * 0.13f) + 12.0f;
}

// Patterns 0 "ground", 1 "rock", 2 an unknown material; three texture
// entries, the middle one absent; one layer mask with one entry.
inline Tools::STerrainSection BasicSection()
{
    // Patches and decals stay empty here; a test adds what it needs before the section is turned
    // into bytes.
    Tools::STerrainSection section;
    // The first two numbers index the texture entries below: ground and rock use entries 0 and 2
    // and pass over the absent entry 1, while moonstone has -1 as its second index.
    section.patterns = {{0, 0, 0, 0.0f, 1.0f, 1.0f, "ground"},
                        {2, 2, 2, 0.5f, 2.0f, 3.0f, "rock"},
                        {0, -1, 5, 0.0f, 1.0f, 1.0f, "moonstone"}};
    section.textures = {{true, "terrain_grass"}, {false, ""}, {true, "terrain_rock"}};
    section.maskImages = {Tools::TerrainMaskImage(4, 4, 3)};
    section.maskEntries = {{0, {0.5f, 0.25f, 0.125f, 0.75f}, 11, 12}};
    section.lightMaps.version = 4;
    section.lightMaps.sets = {{}};
    return section;
}

// Forwards to the display's texture manager but refuses the creations whose
// running numbers it is given.
class CRefusingTextures : public CDspTextures {
public:
    // The inner manager is held by reference and has to outlive this wrapper.
    CRefusingTextures(CDspTextures& inner, std::set<uint32_t> refused) : inner(inner), refused(std::move(refused)) {}

    bool AddReference(int32_t id, SDspTextureInfo* info) override { return inner.AddReference(id, info); }
    bool IsFallback(int32_t id) override { return inner.IsFallback(id); }
    void Release(int32_t id) override { inner.Release(id); }
    bool Lock(int32_t id, SDspTextureLock& lock, bool readOnly) override { return inner.Lock(id, lock, readOnly); }
    void Unlock(int32_t id) override { inner.Unlock(id); }
    bool Copy(int32_t source, int32_t target, int32_t x, int32_t y, uint32_t level) override
    {
        return inner.Copy(source, target, x, y, level);
    }
    bool StretchRect(int32_t source, int32_t target) override { return inner.StretchRect(source, target); }
    void SetRenderTarget(int32_t id, uint32_t index) override { inner.SetRenderTarget(id, index); }
    void BindToSampler(uint32_t sampler, int32_t id) override { inner.BindToSampler(sampler, id); }
    bool Save(int32_t id, uint32_t fileFormat, CBaseStreamOut& stream, bool lengthPrefix, uint32_t targetFormat,
              bool wholeTexture, uint32_t level) override
    {
        return inner.Save(id, fileFormat, stream, lengthPrefix, targetFormat, wholeTexture, level);
    }
    bool GetInfo(int32_t id, SDspTextureInfo& info) override { return inner.GetInfo(id, info); }
    bool GetName(int32_t id, std::string& name) override { return inner.GetName(id, name); }
    uint32_t GetCount() override { return inner.GetCount(); }
    void ListTextures(std::vector<SDspTextureListEntry>& list) override { inner.ListTextures(list); }
    bool LoadTexture(const std::string& name, uint32_t flags, int32_t& id, int32_t skip, uint32_t kind, float* uv,
                     uint32_t format) override
    {
        return inner.LoadTexture(name, flags, id, skip, kind, uv, format);
    }
    bool LoadTextureFromMemory(CBaseStreamIn& stream, uint32_t size, uint32_t flags, int32_t& id, int32_t skip,
                               uint32_t kind, uint32_t format) override
    {
        return inner.LoadTextureFromMemory(stream, size, flags, id, skip, kind, format);
    }
    bool CreateTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t flags, int32_t& id, uint32_t kind,
                       uint32_t depth) override
    {
        // The count starts at 0 and moves on with each call, refused or not: with {1} refused, the
        // second creation fails and the third goes through as number 2. Calls to the two load
        // methods do not move it.
        if (refused.count(created++) != 0) {
            id = -1;
            return false;
        }
        return inner.CreateTexture(format, width, height, flags, id, kind, depth);
    }

private:
    CDspTextures& inner;
    std::set<uint32_t> refused;
    uint32_t created = 0;
};

// A frustum that holds every patch of the tests.
inline CMatFrustum Everything()
{
    // Points are row vectors with the offset in the last row: clip x is x / 1000, clip y is z /
    // 1000 and depth is height / 10000 + 0.5. That takes in x and z from -1000 to 1000 and heights
    // from -5000 to 5000.
    const CMatMatrix44 m(1e-3f, 0, 0, 0, 0, 0, 1e-4f, 0, 0, 1e-3f, 0, 0, 0, 0, 0.5f, 1);
    return CMatFrustum(m);
}

// Keeps a section's bytes, the world loaded from them and the objects that world points to. A case
// either passes a section to Load, or fills bytes itself and calls LoadBytes.
class TerrainTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // The device has to exist before the atlas is made below, because the atlas pages are
        // textures.
        MakeDevice();
        physics = PskTestMakeMain();
        ASSERT_TRUE(CPskMain::SetInstance(physics.get()));
        ground = physics->CreateMaterial("ground");
        ground->id = kGroundId;
        rock = physics->CreateMaterial("rock");
        rock->id = kRockId;
        atlas = std::make_unique<PatchGround::CBakeAtlas>(2);
    }
    void TearDown() override
    {
        // The world goes first, since it was given plain pointers to the atlas and the ground
        // material. The materials are released before the main object that created them, and the
        // display goes last.
        world.reset();
        atlas.reset();
        if (physics) {
            rock->Release();
            ground->Release();
            physics.reset();
        }
        DisplayTest::TearDown();
    }

    // A fresh world from the section's bytes; after loading the stream's
    // position is in 'position'.
    bool Load(const Tools::STerrainSection& section, bool swap = false, uint32_t variant = 0)
    {
        // The same swap flag goes to the writer here and to the stream in LoadBytes; the two must
        // agree for the numbers to be read back as written.
        bytes = Tools::TerrainSectionBytes(section, swap);
        return LoadBytes(swap, variant);
    }
    bool LoadBytes(bool swap = false, uint32_t variant = 0)
    {
        // The new world is constructed before the assignment deletes the old one. Patches and
        // instances fetched from an earlier load are invalid after this line.
        world = std::make_unique<PatchGround::CWorld>(kCellSize, kHeightScale, ground, atlas.get());
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, swap);
        const bool ok = world->Load(in, progress, "terrain_test_color", "terrain_test_normal",
                                    "terrain_test_mask", variant);
        // Taken after a failed load as well, when it tells how far the reading came.
        position = in.Tell();
        return ok;
    }
    // An index past the last patch makes at() throw, which fails the test instead of reading
    // beyond the vector.
    PatchGround::CPatch* Patch(size_t index) const { return world->GetPatches().at(index); }

    PskTestMainPtr physics;
    // Both material pointers stand for a reference that TearDown gives back with Release.
    CPskMaterial* ground = nullptr;
    CPskMaterial* rock = nullptr;
    // Declared before the world, so plain member destruction would also take the world down first.
    std::unique_ptr<PatchGround::CBakeAtlas> atlas;
    std::unique_ptr<PatchGround::CWorld> world;
    CBaseProgress progress;
    Tools::TerrainBytes bytes;
    uint32_t position = 0;
};

}  // namespace terraintest
