// Terrain decals: variants, templates, boxes and the tree query.
#include "base/BaseLog.h"
#include "terrain/TerrainDecal.h"
#include "tests/terrain/TerrainTestSupport.h"

#include <algorithm>
#include <set>

namespace {

using namespace terraintest;
using PatchGround::CDecal;
using PatchGround::CDecalManager;

// Checks terrain decals from loading to lookup: which are kept for a variant, how their world
// boxes are formed, how the tree answers a box query and what a ramp change does to the patches
// below. Each test edits the section from DecalSection, loads it into the world and asks the
// world's decal manager. The log lines land in this global because the sink is a plain function
// with no state of its own, so a test clears it before counting.
std::vector<std::string> gLog;
void Record(const std::string& message)
{
    gLog.push_back(message);
}

// Sets only what the tests vary. Angle, scale, heights and ramp keep the defaults of the record.
Tools::STerrainDecal Decal(uint16_t templateId, uint32_t mask, uint32_t id, float x, float z)
{
    Tools::STerrainDecal decal;
    decal.templateId = templateId;
    decal.variantMask = mask;
    decal.id = id;
    decal.positionX = x;
    decal.positionZ = z;
    return decal;
}

Tools::STerrainSection DecalSection()
{
    Tools::STerrainSection section = BasicSection();
    section.decals.headerValue1 = 0xFEED;
    section.decals.headerValue2 = 7;
    section.decals.textures = {{9, "decal_track", "decal_track_n"}};
    // In order: id 4, pass 1, texture entry 9, size 4 x 2, the texture rectangle's corners (0,
    // 0.25) and (0.5, 1), and normal flag 1. The box and query tests below build on the 4 x 2
    // size.
    section.decals.templates = {{4, 1, 9, 4.0f, 2.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1}};
    return section;
}

TEST_F(TerrainTest, DecalsOfOtherVariantsAndUnknownTemplatesAreDropped)
{
    gLog.clear();
    const BaseLogSink previous = BaseSetLogSink(Record);
    Tools::STerrainSection section = DecalSection();
    // Ids 1 and 2 have a known template but one variant each. Ids 3 and 4 belong to both variants
    // and are dropped only because templates 5 and 6 do not exist.
    section.decals.decals = {Decal(4, 0b10, 1, 0, 0), Decal(4, 0b01, 2, 0, 0), Decal(5, 0b11, 3, 0, 0),
                             Decal(6, 0b11, 4, 0, 0)};
    struct SCase {
        uint32_t variant;
        std::vector<uint32_t> kept;
    };
    // Only the low five bits of the variant choose the mask bit, so 33 acts as 1 and keeps the
    // same decal.
    const SCase cases[] = {{1, {1}}, {0, {2}}, {33, {1}}};
    for (const SCase& c : cases) {
        gLog.clear();
        ASSERT_TRUE(Load(section, false, c.variant)) << c.variant;
        std::vector<uint32_t> ids;
        for (const CDecal* decal : world->GetDecalManager()->GetDecals())
            ids.push_back(decal->id);
        EXPECT_EQ(ids, c.kept) << c.variant;
        ASSERT_EQ(gLog.size(), 1u) << "one line for both orphans";
        EXPECT_NE(gLog[0].find("2 decal"), std::string::npos) << gLog[0];
    }
    // The sink outlives the test, so the previous one is put back.
    BaseSetLogSink(previous);

    const CDecalManager& decals = *world->GetDecalManager();
    EXPECT_EQ(decals.headerValue1, 0xFEEDu);
    EXPECT_EQ(decals.headerValue2, 7);
    const PatchGround::CDecalTemplate* decalTemplate = decals.FindTemplate(4);
    ASSERT_NE(decalTemplate, nullptr);
    EXPECT_EQ(decalTemplate->pass, 1u);
    EXPECT_EQ(decalTemplate->normalFlag, 1);
    EXPECT_FLOAT_EQ(decalTemplate->v0, 0.25f);
    const PatchGround::SDecalTextures* textures = decals.FindTextures(9);
    ASSERT_NE(textures, nullptr);
    EXPECT_EQ(textures->normalName, "decal_track_n");
    EXPECT_NE(textures->colour, nullptr);
}

TEST_F(TerrainTest, DecalBoxIsTheTemplateQuadScaledTurnedAndMoved)
{
    struct SCase {
        float angle;
        float scaleX, scaleZ;
        float minimum[3], maximum[3];
    };
    // The 4 x 2 quad around (10, 20) spans x 8 to 12 and z 19 to 21. Scaling by (2, 0.5) makes it
    // 8 x 1, and a quarter turn swaps the sides to x 9 to 11 and z 18 to 22. The heights -3 and 7
    // are taken over unchanged in each case.
    const SCase cases[] = {
        {0.0f, 1.0f, 1.0f, {8, -3, 19}, {12, 7, 21}},
        {0.0f, 2.0f, 0.5f, {6, -3, 19.5f}, {14, 7, 20.5f}},
        {float(M_PI / 2), 1.0f, 1.0f, {9, -3, 18}, {11, 7, 22}},
    };
    for (const SCase& c : cases) {
        Tools::STerrainSection section = DecalSection();
        Tools::STerrainDecal decal = Decal(4, 1, 1, 10.0f, 20.0f);
        decal.angle = c.angle;
        decal.scaleX = c.scaleX;
        decal.scaleZ = c.scaleZ;
        decal.bottomY = -3.0f;
        decal.topY = 7.0f;
        section.decals.decals = {decal};
        ASSERT_TRUE(Load(section));
        const CMatBox& box = world->GetDecalManager()->GetDecals().front()->GetWorldBox();
        const float actual[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                                 box.maximum.x, box.maximum.y, box.maximum.z};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(actual[i], c.minimum[i], 1e-5f) << c.angle << " " << i;
            EXPECT_NEAR(actual[3 + i], c.maximum[i], 1e-5f) << c.angle << " " << i;
        }
    }
}

// A decal over the whole area lies in many tree nodes; a query finds it once.
TEST_F(TerrainTest, DecalsHeldBySeveralTreeNodesAreFoundOnce)
{
    Tools::STerrainSection section = DecalSection();
    section.decals.templates.push_back({8, 0, 9, 1000.0f, 1000.0f});
    for (uint32_t i = 0; i < 24; ++i)
        section.decals.decals.push_back(Decal(4, 1, 100 + i, float(i % 6) * 90.0f + 3.0f, float(i / 6) * 110.0f));
    section.decals.decals.push_back(Decal(8, 1, 1, 250.0f, 200.0f));
    ASSERT_TRUE(Load(section));
    CDecalManager& decals = *world->GetDecalManager();
    ASSERT_NE(decals.GetTrie(), nullptr);
    const CDecal* big = nullptr;
    for (const CDecal* decal : decals.GetDecals())
        if (decal->id == 1)
            big = decal;
    uint32_t holders = 0;
    // Walks the tree with its own stack and counts the nodes that list the big decal. The check
    // after it matters: with a single holder the query could not return duplicates and the test
    // would show nothing.
    std::vector<const CDecalManager::Trie::Node*> stack = {decals.GetTrie()->GetRoot()};
    while (!stack.empty()) {
        const CDecalManager::Trie::Node* node = stack.back();
        stack.pop_back();
        holders += uint32_t(std::count(node->items.begin(), node->items.end(), big));
        stack.insert(stack.end(), node->children.begin(), node->children.end());
    }
    ASSERT_GT(holders, 1u);

    std::vector<CDecal*> found;
    decals.QueryBox(CMatBox(CMatVector3(-1000, -1000, -1000), CMatVector3(1000, 1000, 1000)), found);
    EXPECT_EQ(found.size(), 25u);
    EXPECT_EQ(std::set<CDecal*>(found.begin(), found.end()).size(), 25u);
    // Results come in ascending address order, not in the order of ids or of loading. The ids
    // below are therefore sorted before they are compared.
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), std::less<CDecal*>()));

    // A small box: the big decal and the one decal at (93, 110).
    found.clear();
    decals.QueryBox(CMatBox(CMatVector3(92, 0, 109), CMatVector3(94, 1, 111)), found);
    std::vector<uint32_t> ids;
    for (const CDecal* decal : found)
        ids.push_back(decal->id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 107}));
}

TEST_F(TerrainTest, InvalidateDecalSetsTheRampAndRebakesThePatchesUnderIt)
{
    Tools::STerrainSection section = DecalSection();
    Tools::STerrainGrid grid;
    grid.columns = 2;
    section.patches = Tools::TerrainPatchGrid(grid);  // x 0..20 and 20..40
    section.decals.decals = {Decal(4, 1, 1, 30.0f, 10.0f)};
    ASSERT_TRUE(Load(section));
    std::vector<PatchGround::CPatchInstance*> visible, stale;
    // With row vectors this maps x and z within 100 units and y within 1000 into the clip volume,
    // with w fixed at 1, so both patches are in view.
    const CMatMatrix44 all(0.01f, 0, 0, 0, 0, 0, 0.0005f, 0, 0, 0.01f, 0, 0, 0, 0, 0.5f, 1);
    world->CollectVisible(CMatFrustum(all), visible, stale);
    ASSERT_EQ(visible.size(), 2u);
    CDecal& decal = *world->GetDecalManager()->GetDecals().front();
    world->InvalidateDecal(decal, 0.75f);
    EXPECT_EQ(decal.rampCentre, 0.75f);
    // The decal covers x 28 to 32, wholly on the second patch. Only that patch loses its instance,
    // and the first keeps the very same one.
    EXPECT_EQ(world->GetInstances()[0], visible[0]);
    EXPECT_EQ(world->GetInstances()[1], nullptr);
}

}  // namespace
