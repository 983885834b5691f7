/*
 * Drives a CScnList through whole frames and checks which nodes, lights and fog volumes it takes,
 * how it sorts their draws and what each draw sees. The fixture makes a device, a view at the
 * origin looking along +z and a begun list. A test adds nodes and lights, calls Prepare, then
 * draws one render mode at a time. Tag materials write a record of each draw into a shared log,
 * from which the drawing order is read back. The light tests compare the list's ranking with
 * scores worked out here, and with a slow reference ranking. The last fixture runs 12000 nodes
 * twice to show that the second frame allocates nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <new>

#include "display/DspView.h"
#include "materials/MtlMaterialModifier.h"
#include "scene/ScnList.h"
#include "tests/display/DspTestSupport.h"
#include "tests/scene/ScnAllocationCount.h"
#include "tests/scene/ScnTestSupport.h"

namespace {

using dsptest::Calls;
using scntest::CTagMaterial;
using scntest::CTestNode;
using scntest::SBegin;

// Keeps the log's order, so comparing the result with a list of names checks both which draws ran
// and in what sequence.
std::vector<std::string> Tags(const std::vector<SBegin>& log)
{
    std::vector<std::string> tags;
    for (const SBegin& b : log) {
        tags.push_back(b.tag);
    }
    return tags;
}

// The default falloff of 1 makes lights tie on falloff, so that tests which leave it out rank them
// by score alone.
SDspLight PointLight(const CMatVector3& position, const CMatColor& color, float range, float falloff = 1.0f)
{
    SDspLight light;
    light.Set(color, SDspLight::TypePoint, position, range, falloff, 0);
    return light;
}

// Both `cone` and `edge` are in radians, and `cone` is the full opening: 4.0 is wider than half a
// turn. The light is white with a falloff of 1, so only place, direction and opening differ
// between spots.
SScnLight SpotLight(const CMatVector3& position, const CMatVector3& direction, float range, float cone, float edge)
{
    SScnLight light;
    light.Set(CMatColor(1, 1, 1), position, direction, range, 1.0f, cone, edge, 1.0f);
    return light;
}

// `half` is half the edge length: a centre at z = 20 with the default gives 19.5 to 20.5. A half
// of 0 gives a box that is a single point, which the random ranking test uses on purpose.
CMatBox BoxAt(const CMatVector3& centre, float half = 0.5f)
{
    return CMatBox(CMatVector3(centre.x - half, centre.y - half, centre.z - half),
                   CMatVector3(centre.x + half, centre.y + half, centre.z + half));
}

// Owns everything that the list refers to by pointer. Nodes and materials live until TearDown, so
// a test may prepare and draw the list at any point after adding them.
class ScnListTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        device_ = display_->Device();
        view_ = display_->CreateView(CDspView::Fog, 1);
        ASSERT_NE(view_, nullptr);
        view_->SetNearFar(0.5f, 5000.0f);
        // At the origin, looking along +z.
        view_->SetPerspective(CMatMatrix43(), 1.5f);
        mesh_ = scntest::MakeMeshFile();
        ASSERT_NE(mesh_, nullptr);
        list_ = std::make_unique<CScnList>(100, nullptr, nullptr, 0);
        // The list is begun only after the view has its near and far distances and its camera. A
        // test that turns the view has to call Begin again before it adds anything.
        list_->Begin(*view_, 1.0f, 0.02f);
    }
    void TearDown() override
    {
        // The list goes first because its entries and items point at the nodes and materials, and
        // the nodes draw with the materials and the mesh. The view is released before the base
        // class takes the display down.
        list_.reset();
        nodes_.clear();
        materials_.clear();
        mesh_.reset();
        // An ASSERT that fails in SetUp skips the test body but still runs TearDown, so the view
        // can be null here.
        if (view_) {
            view_->Release();
        }
        DisplayTest::TearDown();
    }

    CDspMesh& Mesh() { return *mesh_->subMeshes[0].mesh; }
    // The blend mode decides which bucket a draw goes to, and the type id is a sort key within
    // some buckets. Each material is allocated on its own, so the returned reference stays valid
    // when the vector grows. They all write to `log_`, which is how the order across materials can
    // be seen.
    CTagMaterial& Material(const std::string& tag, uint32_t blend, uint16_t typeId = 0, uint32_t flags = 0,
                           uint32_t layer = 1)
    {
        materials_.push_back(std::make_unique<CTagMaterial>(tag, blend, typeId, &log_, flags, layer));
        return *materials_.back();
    }
    // The node sits on the view axis, so `distance` is also its distance from the camera at the
    // origin. Without a material it has no draws, and the caller fills in `draws` itself.
    CTestNode& Node(uint32_t flags, float distance, CDspMaterial* material = nullptr)
    {
        nodes_.push_back(std::make_unique<CTestNode>(flags, CMatVector3(0, 0, distance)));
        if (material) {
            nodes_.back()->With(*material, Mesh());
        }
        return *nodes_.back();
    }
    // A node of its own with one draw of a material of its own, added.
    CTestNode& Add(const std::string& tag, uint32_t blend, uint16_t typeId, float distance, uint32_t flags = 0x1)
    {
        CTestNode& node = Node(flags, distance, &Material(tag, blend, typeId));
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(list_->AddNode(node, nullptr)) << tag;
        return node;
    }
    // Draws a single render mode and returns the tags of that pass alone, as the log is cleared
    // first. The list must have been prepared. The full records stay in `log_` until the next
    // call, for tests that look at lights, skins or contexts.
    std::vector<std::string> Draw(uint32_t mode)
    {
        log_.clear();
        view_->renderMode = mode;
        list_->RenderPass(*view_);
        return Tags(log_);
    }

    IDirect3DDevice9* device_ = nullptr;
    // Held by a plain pointer, so TearDown has to release it. The device above is only borrowed
    // from the display.
    CDspView* view_ = nullptr;
    std::unique_ptr<CDspMeshFile> mesh_;
    std::unique_ptr<CScnList> list_;
    std::vector<std::unique_ptr<CTestNode>> nodes_;
    std::vector<std::unique_ptr<CTagMaterial>> materials_;
    std::vector<SBegin> log_;
};

TEST_F(ScnListTest, HiddenNodesAndNodesAtTheMaximumDistanceAreNotTaken)
{
    CTagMaterial& m = Material("m", 0);
    list_->maximumViewDistance = 50.0f;
    CTestNode& hidden = Node(0x8000 | 0x1, 5, &m);
    CTestNode& far = Node(0x1, 50, &m);
    CTestNode& near = Node(0x1, 49.5f, &m);
    EXPECT_FALSE(list_->AddNode(hidden, nullptr));
    EXPECT_FALSE(list_->AddNode(far, nullptr));
    EXPECT_TRUE(list_->AddNode(near, nullptr));
    EXPECT_EQ(hidden.asked, 0);
    EXPECT_EQ(far.asked, 0);
    EXPECT_EQ(list_->ItemCount(), 1u);
    list_->Prepare();
    EXPECT_EQ(Draw(1).size(), 1u);
}

TEST_F(ScnListTest, ANodeOutsideTheViewIsNotTaken)
{
    CTagMaterial& m = Material("m", 0);
    CTestNode& behind = Node(0x1, -20, &m);
    EXPECT_FALSE(list_->AddNode(behind, nullptr));
    EXPECT_EQ(behind.asked, 0);
}

// A drawn node is taken only when its box is in view, it gives a distance
// and that distance is below the maximum: each answer alone turns it away.
TEST_F(ScnListTest, ANodeIsTakenOnlyInViewWithADistanceItGivesBelowTheMaximum)
{
    // Answers the distance question with fixed values, whatever its position. This separates the
    // three conditions: `z` alone decides whether the box is in view, `gives` whether there is a
    // distance, and `distance` how it compares with the maximum.
    class CDistanceNode final : public CScnNode {
    public:
        CDistanceNode(float z, bool gives, float distance)
            : CScnNode(CMatMatrix43(CMatMatrix33(), CMatVector3(0, 0, z))), gives(gives), distance(distance)
        {
            flags = kScnNodeDrawn;
            RefreshBounds();
        }
        bool GetViewDistance(const CMatVector3&, float, float& out) override
        {
            // The distance is written even when the answer is false. In the case without a
            // distance, 37 would pass the limit of 50, so the refusal can only come from the
            // return value.
            out = distance;
            return gives;
        }
        void UpdateLocalBounds() override { SetLocalBounds(CMatBox()); }
        void AddRenderItems(CScnList&, CDspContext*, SScnRenderItem* item) override
        {
            // Adds no draw to the list. It only counts the call and copies the distance from the
            // item, so `added` is 1 exactly when the list got as far as making an item.
            ++added;
            seenDistance = item->distance;
        }

        bool gives;
        float distance;
        int added = 0;
        float seenDistance = -1.0f;
    };
    list_->maximumViewDistance = 50.0f;
    const struct {
        const char* name;
        float z;
        bool gives;
        float distance;
        bool taken;
    } cases[] = {
        {"in view, a distance below the maximum", 10, true, 37, true},
        {"in view, no distance", 10, false, 37, false},
        {"in view, at the maximum", 10, true, 50, false},
        {"behind the camera, a distance below the maximum", -20, true, 3, false},
    };
    for (const auto& c : cases) {
        // The node lives for one round, while the item of the taken one stays in the list with a
        // pointer to it. Nothing after the loop may therefore prepare or draw this list; the test
        // only counts its items.
        CDistanceNode node(c.z, c.gives, c.distance);
        EXPECT_EQ(c.taken, list_->AddNode(node, nullptr)) << c.name;
        EXPECT_EQ(c.taken ? 1 : 0, node.added) << c.name;
        if (c.taken) {
            EXPECT_EQ(c.distance, node.seenDistance) << c.name << ": the item keeps the node's own distance";
        }
    }
    EXPECT_EQ(list_->ItemCount(), 1u);
}

// AddNode returns false here although the draw does go into bucket 0, because no item was made for
// it. The light at z = 5 has a range of 100 and would reach the node 35 away, so the light count
// of 0 comes from the missing item and not from distance.
TEST_F(ScnListTest, AnUnculledNodeAddsItsDrawsWithoutItemOrLights)
{
    CTagMaterial& m = Material("unculled", 0);
    list_->AddPointLight(PointLight(CMatVector3(0, 0, 5), CMatColor(1, 1, 1), 100));
    // Behind the camera: no culling at all.
    CTestNode& node = Node(0x2, -30, &m);
    EXPECT_FALSE(list_->AddNode(node, nullptr));
    EXPECT_EQ(node.asked, 1);
    EXPECT_EQ(node.seenContext, nullptr);
    EXPECT_EQ(node.seenItem, nullptr);
    EXPECT_EQ(list_->ItemCount(), 0u);
    ASSERT_EQ(list_->Bucket(0).size(), 1u);
    EXPECT_EQ(list_->Bucket(0)[0].item, nullptr);
    list_->Prepare();
    Draw(1);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].lightCount, 0);
}

// The node's flags are 0x1 with 0x4000 added, and the second is what SkipWater looks for. The same
// node is offered twice, so the list's flag is the only thing that differs between the refusal and
// the acceptance.
TEST_F(ScnListTest, WaterIsLeftOutOfListsThatSkipIt)
{
    CTagMaterial& m = Material("water", 0);
    CTestNode& water = Node(0x4001, 10, &m);
    list_->SetFlags(CScnList::SkipWater, true);
    EXPECT_FALSE(list_->AddNode(water, nullptr));
    EXPECT_EQ(water.asked, 0);
    EXPECT_EQ(list_->ItemCount(), 0u);
    list_->Prepare();
    EXPECT_TRUE(Draw(1).empty());

    list_->SetFlags(CScnList::SkipWater, false);
    EXPECT_TRUE(list_->AddNode(water, nullptr));
    EXPECT_EQ(water.asked, 1);
}

// The type id outweighs the distance: type 3 comes first although it is 50 away, and type 7 last
// although it is only 1 away. Within type 6 the draw at 2 precedes the one at 5.
TEST_F(ScnListTest, OpaqueDrawsGoByTypeIdThenNearestFirst)
{
    Add("5", 0, 6, 5);
    Add("2", 0, 6, 2);
    Add("type7", 0, 7, 1);
    Add("type3", 0, 3, 50);
    list_->Prepare();
    EXPECT_EQ(Draw(1), (std::vector<std::string>{"type3", "2", "5", "type7"}));
}

TEST_F(ScnListTest, EachDrawTakesTheTypeIdOfItsOwnMaterialAcrossRunsAndFrames)
{
    CTagMaterial& a = Material("a", 0, 6);
    CTagMaterial& b = Material("b", 0, 3);
    CTagMaterial& c = Material("c", 0, 6);
    CTagMaterial& blended = Material("blended", 3, 11);
    // Runs of one material, a change back, another material of the same
    // type, and a blended draw between (its key is its distance).
    const std::vector<CTagMaterial*> order = {&a, &a, &b, &a, &blended, &a, &c, &b, &b};
    // Reads a bucket before Prepare has sorted it, so the entries are still in the order of
    // addition. The cast holds because this test adds nothing but tag materials.
    auto keys = [&](uint32_t bucket) {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const SScnDrawEntry& entry : list_->Bucket(bucket)) {
            out.emplace_back(static_cast<CTagMaterial*>(entry.material)->tag, entry.secondKey);
        }
        return out;
    };
    for (CTagMaterial* material : order) {
        ASSERT_TRUE(list_->AddNode(Node(0x1, 4.0f, material), nullptr));
    }
    using Keys = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(keys(0), (Keys{{"a", 6}, {"a", 6}, {"b", 3}, {"a", 6}, {"a", 6}, {"c", 6}, {"b", 3}, {"b", 3}}));
    // The blended material has type id 11, but its second key stays 0: alpha draws are not sorted
    // by type.
    EXPECT_EQ(keys(3), (Keys{{"blended", 0}}));
    // The next frame may meet other materials where these were: a changed
    // id on the last material stands in for one.
    b.typeId = 9;
    list_->Begin(*view_, 2.0f, 0.02f);
    ASSERT_TRUE(list_->AddNode(Node(0x1, 4.0f, &b), nullptr));
    // The id changes after Begin and before the node is added, and the entry is expected to carry
    // the new 2 and not the 6 of the frame before. An id remembered per material from an earlier
    // frame would fail here.
    a.typeId = 2;
    ASSERT_TRUE(list_->AddNode(Node(0x1, 4.0f, &a), nullptr));
    EXPECT_EQ(keys(0), (Keys{{"b", 9}, {"a", 2}}));
}

// All 40 draws share type 4 and distance 7, so only a sort that keeps equal entries in place
// passes. Odd numbers have blend mode 0 and land in bucket 0, while even ones go to another
// bucket; mode 1 must therefore give 1, 3, 5 and so on up to 39.
TEST_F(ScnListTest, EqualKeysKeepTheOrderOfAddition)
{
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        Add(std::to_string(i), i % 2 ? 0 : 1, 4, 7);
    }
    list_->Prepare();
    for (int i = 0; i < 40; i += 2) {
        expected.push_back(std::to_string(i + 1));
    }
    EXPECT_EQ(Draw(1), expected);
}

// Bucket 3 gathers blend modes 2, 3 and 4, each with its own rule. Mode 2 leads, mode 3 runs from
// far to near (20 before 10), and mode 4 goes by type id first, so type 4 at 30 precedes type 9 at
// 3. The bucket is read directly since no single render mode draws all of it.
TEST_F(ScnListTest, BlendedDrawsComeRefractionFirstThenFarthestAlphaThenTypeAndDistance)
{
    Add("type9", 4, 9, 3);
    Add("type4", 4, 4, 30);
    Add("alpha10", 3, 1, 10);
    Add("alpha20", 3, 1, 20);
    Add("refraction", 2, 8, 40);
    list_->Prepare();
    std::vector<std::string> order;
    for (const SScnDrawEntry& e : list_->Bucket(3)) {
        order.push_back(static_cast<CTagMaterial*>(e.material)->tag);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"refraction", "alpha20", "alpha10", "type4", "type9"}));
}

TEST_F(ScnListTest, TheLastBucketDrawsInTheOrderOfAddition)
{
    Add("1", 5, 0, 1);
    Add("9", 5, 0, 9);
    Add("5", 5, 0, 5);
    list_->Prepare();
    EXPECT_EQ(Draw(8), (std::vector<std::string>{"1", "9", "5"}));
}

// Row n - 1 of the table is what render mode n draws. The distances are all 4, so the blend mode
// and node flags alone tell the entries apart. The refraction draw, whose node has 0x200, appears
// in modes 3, 5 and 6, while the alpha draw with 0x8 and 0x200 moves from mode 4 to mode 7. Modes
// outside 1 to 8 draw nothing.
TEST_F(ScnListTest, EachModeDrawsItsOwnEntries)
{
    Add("opaque", 0, 0, 4);
    Add("after-shadows", 0, 0, 4, 0x1 | 0x20);
    Add("blend1", 1, 0, 4);
    Add("refraction", 2, 0, 4, 0x1 | 0x200);
    Add("fogged", 3, 0, 4);
    Add("blended-pass", 3, 0, 4, 0x1 | 0x8 | 0x200);
    Add("last", 5, 0, 4);
    list_->Prepare();
    const std::vector<std::vector<std::string>> expected = {
        {"opaque", "after-shadows"}, {"blend1"}, {"refraction"}, {"fogged"}, {"refraction"},
        {"refraction"},             {"blended-pass"}, {"last"}};
    for (uint32_t mode = 1; mode <= 8; ++mode) {
        EXPECT_EQ(Draw(mode), expected[mode - 1]) << "mode " << mode;
    }
    EXPECT_TRUE(Draw(0).empty());
    EXPECT_TRUE(Draw(9).empty());
}

// Flag 0x40 hands the draw to the node. The log stays empty because the material is not begun,
// even though it was added with the node and put the draw into its bucket.
TEST_F(ScnListTest, ANodeThatDrawsItselfIsAskedInsteadOfItsMaterial)
{
    CTestNode& node = Node(0x41, 6, &Material("self", 0));
    list_->AddNode(node, nullptr);
    list_->Prepare();
    EXPECT_TRUE(Draw(1).empty());
    EXPECT_EQ(node.drawnItself, 1);
}

TEST_F(ScnListTest, DrawParametersReachTheItemsContextBeforeItsDraw)
{
    CTagMaterial& m = Material("m", 0);
    CTestNode& node = Node(0x1, 6);
    const SDspSkin skin;
    const SDspLightMapBinding binding;
    // Only the addresses of these three objects matter: the test checks that the same pointers
    // arrive at the draw.
    const int data = 0;
    node.draws.push_back({&m, &Mesh(), SScnDrawParams{&skin, &data, &binding}, true});
    // This draw uses the same item and context as the one before, but has no parameters. It must
    // see null pointers, which shows that the first draw's skin and light map do not linger in the
    // shared context.
    node.draws.push_back({&m, &Mesh(), {}, false});
    CDspContext environment;
    environment.skin = &skin;
    environment.itemData = &data;
    // The environment is handed over with a skin and item data set, and both must be dropped. Left
    // in, they would reach each draw that has no parameters of its own.
    list_->SetEnvironment(environment);
    EXPECT_EQ(list_->Environment().skin, nullptr);
    EXPECT_EQ(list_->Environment().itemData, nullptr);
    list_->AddNode(node, nullptr);
    list_->Prepare();
    Draw(1);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0].skin, &skin);
    EXPECT_EQ(log_[0].itemData, &data);
    EXPECT_EQ(log_[0].lightMap, &binding);
    EXPECT_EQ(log_[0].context, node.seenItem->lightContext);
    EXPECT_EQ(log_[1].skin, nullptr);
    EXPECT_EQ(log_[1].lightMap, nullptr);
}

TEST_F(ScnListTest, ItemFlagsFollowTheNodeFlagsAndTheCallersContext)
{
    CTagMaterial& m = Material("m", 0);
    CDspContext callers;
    struct Case {
        uint32_t nodeFlags;
        bool withContext;
        uint32_t itemFlags;
    };
    // In these cases 1 is set when the caller gives no context and the node lacks 0x8. 2 follows
    // node flag 0x20, and 8 follows 0x200. 4 is set unless the node has 0x8 without 0x100. So 0x1
    // | 0x8 | 0x200 with a context gives just 8: the context and 0x8 rule out 1, and 0x8 without
    // 0x100 rules out 4.
    const Case cases[] = {{0x1, false, 1 | 4},        {0x1, true, 4},
                          {0x1 | 0x8, false, 0},      {0x1 | 0x8 | 0x100, false, 4},
                          {0x1 | 0x20, false, 1 | 2 | 4}, {0x1 | 0x8 | 0x200, true, 8}};
    for (const Case& c : cases) {
        CTestNode& node = Node(c.nodeFlags, 8, &m);
        ASSERT_TRUE(list_->AddNode(node, c.withContext ? &callers : nullptr));
        ASSERT_NE(node.seenItem, nullptr);
        EXPECT_EQ(node.seenItem->flags, c.itemFlags) << std::hex << c.nodeFlags << " " << c.withContext;
        EXPECT_EQ(node.seenContext, node.seenItem->lightContext);
        EXPECT_EQ(node.seenItem->node, &node);
        EXPECT_FLOAT_EQ(node.seenItem->distance, 8.0f);
    }
}

// All five of the list's lights reach the node, being at most 4 away with a range of 50, so they
// would show up if Prepare lit this item. The count stays at the caller's 2, and the second light
// still has its own x of -7.
TEST_F(ScnListTest, AnItemWithTheCallersContextKeepsItsLights)
{
    CDspContext callers;
    callers.AddPointLight(PointLight(CMatVector3(7, 7, 7), CMatColor(0.1f, 0.2f, 0.3f), 5));
    callers.AddPointLight(PointLight(CMatVector3(-7, 7, 7), CMatColor(0.1f, 0.2f, 0.3f), 5));
    for (int i = 0; i < 5; ++i) {
        list_->AddPointLight(PointLight(CMatVector3(float(i), 0, 10), CMatColor(1, 1, 1), 50));
    }
    CTestNode& node = Node(0x1, 10, &Material("m", 0));
    ASSERT_TRUE(list_->AddNode(node, &callers));
    EXPECT_EQ(node.seenItem->flags & kScnItemLit, 0u);
    list_->Prepare();
    EXPECT_EQ(node.seenItem->lightContext->lightCount, 2);
    EXPECT_EQ(node.seenItem->lightContext->lightsA[1][0].x, -7.0f);

    // Without a context the item takes the list's lights.
    CTestNode& lit = Node(0x1, 10, &Material("m", 0));
    list_->AddNode(lit, nullptr);
    list_->Prepare();
    EXPECT_EQ(lit.seenItem->lightContext->lightCount, 5);
}

// The light at z = 30 has a range of 3, so it reaches the nodes at 30 and 31 but not the one at
// 10. The node at 20 has 0x8 and takes no lights at all. Only items that do get lights may leave
// the shared context, otherwise one item's lights would show on its neighbours.
TEST_F(ScnListTest, ItemsShareTheirContextUntilLightsGiveThemTheirOwn)
{
    CDspContext environment;
    environment.SetAmbientColor(CMatColor(0.2f, 0.3f, 0.4f), 1);
    list_->SetEnvironment(environment);
    // A light near the far node only, and none near the near one.
    list_->AddPointLight(PointLight(CMatVector3(0, 0, 30), CMatColor(0.5f, 0.25f, 1), 3));
    CTestNode& near = Node(0x1, 10, &Material("m", 0));
    CTestNode& far = Node(0x1, 30, &Material("m", 0));
    CTestNode& unlit = Node(0x1 | 0x8, 20, &Material("m", 0));
    CTestNode& farther = Node(0x1, 31, &Material("m", 0));
    for (CTestNode* node : {&near, &far, &unlit, &farther}) {
        ASSERT_TRUE(list_->AddNode(*node, nullptr));
        EXPECT_EQ(node->seenItem->lightContext, node->seenContext);
    }
    list_->Prepare();
    EXPECT_EQ(near.seenItem->lightContext->lightCount, 0);
    EXPECT_EQ(unlit.seenItem->lightContext->lightCount, 0);
    ASSERT_EQ(far.seenItem->lightContext->lightCount, 1);
    ASSERT_EQ(farther.seenItem->lightContext->lightCount, 1);
    EXPECT_NE(far.seenItem->lightContext, farther.seenItem->lightContext) << "each lit item has its own lights";
    EXPECT_EQ(far.seenItem->lightContext->lightsA[0][0].z, 30.0f);
    EXPECT_FLOAT_EQ(far.seenItem->lightContext->ambient[1].z, 0.4f) << "the rest comes from the environment";
    EXPECT_EQ(list_->Environment().lightCount, 0) << "the shared context keeps no item's lights";

    // A second Prepare refills the item's own context in place.
    list_->Prepare();
    EXPECT_EQ(far.seenItem->lightContext->lightCount, 1);
    EXPECT_EQ(list_->Environment().lightCount, 0);
}

// The score is the squared distance times 2 minus the mean colour, and the lowest comes first. The
// first light gives 9 x (2 - 0.9) = 9.9 and the sixth 3 x (2 - 0.1) = 5.7, so the sixth leads.
// Brightness can at most halve a score: black has the factor 2 and white 1.
TEST_F(ScnListTest, TheEightBestScoredLightsAreCollectedInScoreOrder)
{
    const CMatVector3 centre(0, 0, 20);
    // Around the box at uneven distances, with uneven colours.
    struct Light {
        CMatVector3 offset;
        CMatColor color;
    };
    const Light lights[12] = {
        {{3, 0, 0}, {1.0f, 0.9f, 0.8f}},  {{-4, 1, 0}, {0.2f, 0.1f, 0.1f}}, {{0, 5, 1}, {0.9f, 0.9f, 0.9f}},
        {{0, -2, 2}, {0.1f, 0.1f, 0.0f}}, {{6, 0, -1}, {1.0f, 1.0f, 1.0f}}, {{1, 1, 1}, {0.0f, 0.0f, 0.3f}},
        {{-2, -3, 0}, {0.5f, 0.5f, 0.5f}}, {{0, 0, -7}, {1.0f, 0.0f, 0.0f}}, {{2, 2, -2}, {0.3f, 0.6f, 0.9f}},
        {{-5, 0, 3}, {0.8f, 0.2f, 0.4f}}, {{0, 4, -4}, {0.6f, 0.6f, 0.1f}}, {{-1, -1, 6}, {0.05f, 0.9f, 0.2f}}};
    std::vector<std::pair<float, int>> scores;
    for (int i = 0; i < 12; ++i) {
        const CMatVector3 p(centre.x + lights[i].offset.x, centre.y + lights[i].offset.y,
                            centre.z + lights[i].offset.z);
        list_->AddPointLight(PointLight(p, lights[i].color, 40));
        const float mean = (lights[i].color.r + lights[i].color.g + lights[i].color.b) * 0.33333334f;
        scores.push_back({lights[i].offset.Dot(lights[i].offset) * (2.0f - mean), i});
    }
    ASSERT_EQ(list_->Lights().size(), 12u);
    std::sort(scores.begin(), scores.end());
    // The eighth and ninth scores must differ, or the choice of the last light taken would be a
    // tie. Here they are about 37 and 50.1.
    ASSERT_LT(scores[7].first, scores[8].first);

    CTestNode& node = Node(0x1, 20, &Material("m", 0));
    ASSERT_TRUE(list_->AddNode(node, nullptr));
    list_->Prepare();
    const CDspContext& context = *node.seenItem->lightContext;
    ASSERT_EQ(context.lightCount, 8);
    for (int n = 0; n < 8; ++n) {
        const Light& expected = lights[scores[n].second];
        EXPECT_FLOAT_EQ(context.lightsA[n][0].x, centre.x + expected.offset.x) << n;
        EXPECT_FLOAT_EQ(context.lightsA[n][0].y, centre.y + expected.offset.y) << n;
        EXPECT_FLOAT_EQ(context.lightsA[n][1].x, expected.color.r) << n;
    }

    std::vector<SScnLight> nearest;
    list_->GetNearestLights(nearest, BoxAt(centre), 3);
    ASSERT_EQ(nearest.size(), 3u);
    EXPECT_FLOAT_EQ(nearest[2].position.z, centre.z + lights[scores[2].second].offset.z);
    // The vector still holds the three lights from the call before and is not cleared: 3 + 12 =
    // 15. Asking for 20 when twelve act on the box gives just the twelve.
    list_->GetNearestLights(nearest, BoxAt(centre), 20);
    EXPECT_EQ(nearest.size(), 15u) << "appended, all twelve";
}

TEST_F(ScnListTest, NearlyEqualFalloffsGoByScoreOthersByFalloff)
{
    const CMatVector3 centre(0, 0, 20);
    // Ranks a light 2 away against one 6 away and returns the z of the winner. Both are white, so
    // their scores are 4 and 36. Begin empties the list for each call, and the farther light is
    // added first, so that the order of addition cannot explain a win for the nearer one.
    auto order = [&](float nearFalloff, float farFalloff) {
        list_->Begin(*view_, 0, 0);
        list_->AddPointLight(PointLight(CMatVector3(0, 0, 26), CMatColor(1, 1, 1), 40, farFalloff));
        list_->AddPointLight(PointLight(CMatVector3(0, 0, 22), CMatColor(1, 1, 1), 40, nearFalloff));
        std::vector<SScnLight> ranked;
        list_->GetNearestLights(ranked, BoxAt(centre), 2);
        EXPECT_EQ(ranked.size(), 2u);
        return ranked.size() == 2 ? ranked[0].position.z : 0.0f;
    };
    // 1.04 and 1.0 are less than 0.05 apart, so the scores decide and the nearer light wins. With
    // 1.1 against 1.0 the gap is too wide, and the lower falloff wins even from farther away.
    EXPECT_EQ(order(1.04f, 1.0f), 22.0f) << "by score";
    EXPECT_EQ(order(1.1f, 1.0f), 26.0f) << "by falloff";
    EXPECT_EQ(order(1.0f, 1.1f), 22.0f) << "by falloff";
}

// The ranking as first written: each light's range box, then its cone plane
// by plane through the box's eight corners, then an insertion sort.
std::vector<const SScnLight*> StraightforwardRanking(const std::vector<SScnLight>& lights,
                                                     const std::vector<bool>& spots, const CMatBox& box)
{
    struct SRanked {
        float score;
        float falloff;
        const SScnLight* light;
    };
    // Whether a light can affect the box at all. `spot` says whether the cone's planes are built;
    // a point light has a cone of a full turn, reaches the last return and does not need them.
    auto actsOn = [&](const SScnLight& light, bool spot) {
        const float p[3] = {light.position.x, light.position.y, light.position.z};
        const float lo[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
        const float hi[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
        for (int i = 0; i < 3; ++i) {
            // The range test grows the box by the range on each axis and asks whether the light is
            // inside. This is looser than a sphere test near the corners, and the list is expected
            // to be loose in the same way.
            if (p[i] < lo[i] - light.range || p[i] > hi[i] + light.range)
                return false;
        }
        SScnLightVolume volume{};
        if (spot)
            CScnList::BuildSpotVolume(light, volume);
        const float a = light.coneAngle + 2.0f * light.edgeWidth;
        // The edge counts on both sides of the cone, hence twice. Just under half a turn or less,
        // the cone is the space inside all its planes, so one plane with the box outside is enough
        // to refuse. A cone of 1.0 with an edge of 0.1 gives 1.2 and is tested here.
        if (a < 3.1414928f) {
            for (const CMatPlane& plane : volume.planes) {
                if (plane.ClassifyBox(box) == MatOutside)
                    return false;
            }
            return true;
        }
        // A cone wider than half a turn is the space inside at least one of its planes, so the
        // test is turned round: the box is refused only when it is outside them all. From almost a
        // full turn upwards no plane is asked.
        if (a < MatTwoPi - 0.0001f) {
            for (const CMatPlane& plane : volume.planes) {
                if (plane.ClassifyBox(box) != MatOutside)
                    return true;
            }
            return false;
        }
        return true;
    };
    const CMatVector3 centre = box.GetCenter();
    std::vector<SRanked> ranked;
    for (size_t i = 0; i < lights.size(); ++i) {
        if (!actsOn(lights[i], spots[i]))
            continue;
        const CMatVector3 d(lights[i].position.x - centre.x, lights[i].position.y - centre.y,
                            lights[i].position.z - centre.z);
        // The light is kept as a pointer into the caller's vector, so the result is valid only as
        // long as that vector is not changed.
        ranked.push_back({d.Dot(d) * (2.0f - ScnLightBrightness(lights[i])), lights[i].falloff, &lights[i]});
    }
    // The comparison is not a true ordering: falloffs 0 and 0.03 count as equal, as do 0.03 and
    // 0.06, but 0 and 0.06 do not. The result therefore depends on the steps taken, and std::sort,
    // which needs a consistent order, cannot stand in. Each light moves forward only past
    // neighbours it strictly beats, so full ties keep the order in which the lights were added.
    for (size_t i = 1; i < ranked.size(); ++i) {
        const SRanked moved = ranked[i];
        size_t j = i;
        while (j > 0 && (std::fabs(moved.falloff - ranked[j - 1].falloff) < 0.05f
                             ? moved.score < ranked[j - 1].score
                             : moved.falloff < ranked[j - 1].falloff)) {
            ranked[j] = ranked[j - 1];
            --j;
        }
        ranked[j] = moved;
    }
    std::vector<const SScnLight*> out;
    for (const SRanked& r : ranked)
        out.push_back(r.light);
    return out;
}

TEST_F(ScnListTest, RankingEqualsTheStraightforwardOneOverRandomLightsTiesIncluded)
{
    // The fixed seed makes the generator repeat the same numbers on each run. The distributions
    // built on it may still turn them into other values with another standard library.
    std::mt19937 random(1234);
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    // The list must not be empty, as the size minus one would wrap. Its values are worked out
    // before the choice is made, so a `uniform` among them uses up random numbers even when
    // another value is picked.
    auto pick = [&](std::initializer_list<float> values) {
        return *(values.begin() + std::uniform_int_distribution<size_t>(0, values.size() - 1)(random));
    };
    // Lattice points and a few colours and falloffs: equal scores and
    // falloffs just inside and outside each other's 0.05.
    auto lattice = [&] {
        return CMatVector3(std::round(uniform(-8, 8)) * 2.0f, std::round(uniform(-4, 4)) * 2.0f,
                           std::round(uniform(15, 45)));
    };
    size_t compared = 0, nonEmpty = 0;
    for (int frame = 0; frame < 60; ++frame) {
        list_->Begin(*view_, 0, 0);
        // Runs parallel to the list's lights: entry i tells whether light i was added as a spot,
        // which decides whether the reference builds its cone.
        std::vector<bool> spots;
        const int count = std::uniform_int_distribution<int>(0, 30)(random);
        for (int i = 0; i < count; ++i) {
            const CMatColor colour(pick({0.2f, 0.5f, 1.0f}), pick({0.5f, 1.0f}), 0.5f);
            const float range = pick({3.0f, 8.0f, 15.0f, uniform(1, 30)});
            const float falloff = pick({0.0f, 0.03f, 0.06f, 0.5f, 1.0f});
            const size_t before = list_->Lights().size();
            const bool spot = random() % 3 != 0;
            if (!spot) {
                list_->AddPointLight(PointLight(lattice(), colour, range, falloff));
            } else {
                CMatVector3 direction(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
                if (direction.Dot(direction) < 0.01f)
                    direction = CMatVector3(0, -1, 0);
                // The choices aim at the three cone branches of the reference. At most 2.5 + 2 x
                // 0.3 = 3.1 stays below half a turn, and 3.2 and above is past it. A full turn, or
                // 6.0 with an edge of 0.3, which makes 6.6, counts as all round.
                const float cone = pick({uniform(0.1f, 2.5f), uniform(3.2f, 6.0f), MatTwoPi});
                SScnLight light;
                light.Set(colour, lattice(), direction, range, falloff, cone, pick({0.0f, 0.1f, 0.3f}), 1.0f);
                list_->AddSpotLight(light);
            }
            // The list drops lights that are out of view. Noting a dropped one would shift the
            // later entries of `spots` against the list's indices.
            if (list_->Lights().size() > before)
                spots.push_back(spot);
        }
        for (int b = 0; b < 40; ++b) {
            const CMatVector3 centre = lattice();
            const float half = pick({0.0f, 0.5f, 2.0f, uniform(0.1f, 6.0f)});
            const CMatBox box = BoxAt(centre, half);
            const std::vector<const SScnLight*> expected = StraightforwardRanking(list_->Lights(), spots, box);
            std::vector<SScnLight> ranked;
            // At most 30 lights exist, so a limit of 100 cuts nothing off and the complete order
            // is compared.
            list_->GetNearestLights(ranked, box, 100);
            ASSERT_EQ(ranked.size(), expected.size()) << frame << ", " << b;
            for (size_t n = 0; n < ranked.size(); ++n) {
                const SScnLight& a = ranked[n];
                const SScnLight& e = *expected[n];
                // The list returns copies, so the lights are told apart by their values. Blue is
                // left out because it is 0.5 for each light here.
                const bool same = a.position.x == e.position.x && a.position.y == e.position.y &&
                                  a.position.z == e.position.z && a.range == e.range && a.falloff == e.falloff &&
                                  a.color.r == e.color.r && a.color.g == e.color.g && a.coneAngle == e.coneAngle &&
                                  a.edgeWidth == e.edgeWidth && a.direction.x == e.direction.x &&
                                  a.direction.y == e.direction.y && a.direction.z == e.direction.z;
                EXPECT_TRUE(same) << frame << ", " << b << ": " << n;
            }
            ++compared;
            nonEmpty += expected.empty() ? 0 : 1;
        }
    }
    // Empty rankings agree trivially. More than a quarter of the boxes must be reached by some
    // light for the comparison to mean anything.
    EXPECT_GT(nonEmpty, compared / 4) << "the fixture reaches boxes";
}

// The light at z = 35 with range 10 reaches down to z = 25. The box around 20 ends at 20.5 and is
// missed, while the one around 26 spans 25.5 to 26.5 and is lit. In between, the test fixes how a
// point light is stored: as a light with a full-turn cone, no edge and a direction straight down.
TEST_F(ScnListTest, LightsOutOfRangeOrOutOfViewDoNotCount)
{
    list_->AddPointLight(PointLight(CMatVector3(0, 0, -100), CMatColor(1, 1, 1), 10));
    EXPECT_TRUE(list_->Lights().empty()) << "behind the camera";
    list_->AddPointLight(PointLight(CMatVector3(0, 0, 35), CMatColor(1, 1, 1), 10));
    ASSERT_EQ(list_->Lights().size(), 1u);
    const SScnLight& stored = list_->Lights()[0];
    EXPECT_EQ(stored.direction.y, -1.0f);
    EXPECT_FLOAT_EQ(stored.coneAngle, MatTwoPi);
    EXPECT_EQ(stored.edgeWidth, 0.0f);
    EXPECT_EQ(stored.coneFactor, 1.0f);
    std::vector<SScnLight> ranked;
    list_->GetNearestLights(ranked, BoxAt(CMatVector3(0, 0, 20)), 8);
    EXPECT_TRUE(ranked.empty()) << "15 away, range 10";
    list_->GetNearestLights(ranked, BoxAt(CMatVector3(0, 0, 26)), 8);
    EXPECT_EQ(ranked.size(), 1u);
}

// Boxes and light spheres a few millionths either side of each plane of a
// turned view: the list's box and sphere tests give the frustum's own answer
// every time, however the distances round.
TEST_F(ScnListTest, BoxesAndLightsAtThePlanesAreTakenExactlyAsTheFrustumTestsThem)
{
    const float yaw = 0.7f, pitch = -0.3f;
    const CMatVector3 forward(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
    const CMatVector3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
    const CMatVector3 up = forward.Cross(right);
    view_->SetPerspective(CMatMatrix43(CMatMatrix33(right, up, forward), CMatVector3(13.0f, 4.0f, -27.0f)), 1.1f);
    // Begun again after the view was turned, and the frustum is read only then, so the list and
    // the expected answers use the same planes.
    list_->Begin(*view_, 1.0f, 0.02f);
    const CMatFrustum& frustum = list_->Frustum();
    std::mt19937 random(81);
    std::uniform_real_distribution<float> spread(-60.0f, 60.0f), steps(-4.0f, 4.0f), extent(0.0f, 3.0f);
    int taken = 0, refused = 0, lightsTaken = 0, lightsRefused = 0;
    for (int round = 0; round < 3000; ++round) {
        const CMatPlane& plane = frustum.GetPlane(round % CMatFrustum::PlaneCount);
        const uint32_t octant = frustum.GetOctant(round % CMatFrustum::PlaneCount);
        // A point of the plane, then moved off it by a few millionths.
        CMatVector3 q(spread(random) + 13.0f, spread(random) + 4.0f, spread(random) + 60.0f);
        // Taking `off` away along the unit normal leaves the point at the chosen small distance. A
        // point at distance 1 with a step of 2 gives off = 0.999998 and ends up 0.000002 from the
        // plane, apart from rounding.
        const float off = plane.GetDistance(q) - steps(random) * 1e-6f;
        q = CMatVector3(q.x - plane.normal.x * off, q.y - plane.normal.y * off, q.z - plane.normal.z * off);
        // The box whose corner farthest along the normal is q.
        const CMatVector3 size(extent(random), extent(random), extent(random));
        CMatBox box;
        // Each octant bit covers one axis, 4 for x, 2 for y and 1 for z. When it is set, q is the
        // box's maximum there and the box extends downwards from it; otherwise q is the minimum.
        // Octant 5 makes q the corner with the highest x, the lowest y and the highest z.
        box.minimum = CMatVector3((octant & 4) ? q.x - size.x : q.x, (octant & 2) ? q.y - size.y : q.y,
                                  (octant & 1) ? q.z - size.z : q.z);
        box.maximum = CMatVector3((octant & 4) ? q.x : q.x + size.x, (octant & 2) ? q.y : q.y + size.y,
                                  (octant & 1) ? q.z : q.z + size.z);
        CTestNode node(0x1, CMatVector3(), box);
        // Set directly, so that the list tests exactly this box. Millionths could be lost if the
        // bounds were worked out again.
        node.worldBounds = box;
        const bool expected = frustum.IntersectsBox(node.worldBounds);
        ASSERT_EQ(expected, list_->AddNode(node, nullptr)) << "box round " << round;
        (expected ? taken : refused) += 1;
        // A light whose sphere reaches the plane from behind by about as much.
        const float range = extent(random) + 0.5f;
        // Steps back from q by the radius against the normal, so the sphere just touches q and its
        // surface is as close to the plane as the box's corner is.
        const CMatVector3 centre(q.x - plane.normal.x * range, q.y - plane.normal.y * range,
                                 q.z - plane.normal.z * range);
        const size_t before = list_->Lights().size();
        list_->AddPointLight(PointLight(centre, CMatColor(1, 1, 1), range));
        const bool lit = frustum.ClassifySphere(CMatSphere(centre, range)) != MatOutside;
        ASSERT_EQ(lit, list_->Lights().size() > before) << "light round " << round;
        (lit ? lightsTaken : lightsRefused) += 1;
    }
    // Both answers came up often: the cases sit on the edge.
    EXPECT_GT(taken, 300);
    EXPECT_GT(refused, 300);
    EXPECT_GT(lightsTaken, 300);
    EXPECT_GT(lightsRefused, 300);
}

TEST_F(ScnListTest, SpotLightsActWithinTheirCone)
{
    const CMatVector3 apex(0, 0, 20);
    // Begin empties the list, so the spot is the only light in it. The size check makes sure that
    // a false answer means the cone or the range missed the box, not that the light was dropped as
    // out of view.
    auto acts = [&](const SScnLight& spot, const CMatVector3& boxCentre) {
        list_->Begin(*view_, 0, 0);
        list_->AddSpotLight(spot);
        EXPECT_EQ(list_->Lights().size(), 1u);
        std::vector<SScnLight> ranked;
        list_->GetNearestLights(ranked, BoxAt(boxCentre), 8);
        return !ranked.empty();
    };
    // Cone plus twice its edge just at the all-round limit: every box in range.
    const float allRound = MatTwoPi - 0.0001f;
    const SScnLight wide = SpotLight(apex, CMatVector3(1, 0, 0), 10, allRound - 1.0f, 0.5f);
    // Checks that the sum did not round away from the limit. The case is meant to sit exactly on
    // it, where the cone already counts as all round.
    ASSERT_EQ(wide.coneAngle + 2.0f * wide.edgeWidth, allRound);
    for (const CMatVector3& d : {CMatVector3(5, 0, 0), CMatVector3(-5, 0, 0), CMatVector3(0, 5, 0),
                                 CMatVector3(0, -5, 0), CMatVector3(0, 0, 5), CMatVector3(0, 0, -5)}) {
        EXPECT_TRUE(acts(wide, CMatVector3(apex.x + d.x, apex.y + d.y, apex.z + d.z))) << d.x << d.y << d.z;
    }
    EXPECT_FALSE(acts(wide, CMatVector3(0, 0, 32))) << "out of range";

    // A narrow spot pointing away from a box in range, then towards it.
    const float thirty = MatPi / 6.0f;
    EXPECT_FALSE(acts(SpotLight(apex, CMatVector3(0, 0, 1), 20, thirty, 0.0f), CMatVector3(0, 0, 15)));
    EXPECT_TRUE(acts(SpotLight(apex, CMatVector3(0, 0, -1), 20, thirty, 0.0f), CMatVector3(0, 0, 15)));
    // The box is 5 along the axis and 6 to the side, about 50 degrees off it, while the whole cone
    // opens only 30 degrees. It is within the range of 20, so the cone is what refuses it.
    EXPECT_FALSE(acts(SpotLight(apex, CMatVector3(0, 0, -1), 20, thirty, 0.0f), CMatVector3(6, 0, 15)))
        << "beside the cone";

    // A cone wider than half a turn lights its side but not its back.
    const SScnLight broad = SpotLight(apex, CMatVector3(0, 0, 1), 20, 4.0f, 0.0f);
    // An opening of 4 radians reaches 2 radians, about 115 degrees, to each side of the axis. The
    // box at 90 degrees is lit and the one straight behind, at 180, is not.
    EXPECT_TRUE(acts(broad, CMatVector3(6, 0, 20)));
    EXPECT_FALSE(acts(broad, CMatVector3(0, 0, 14)));
}

TEST_F(ScnListTest, AnItemTakesOnlyTheNearestOverlappingFogVolume)
{
    const CMatVector3 centre(0, 0, 20);
    SScnFogVolume nearer;
    nearer.f0 = 0.25f;
    nearer.f1 = 0;
    nearer.f2 = 20.5f;
    nearer.v.Set(1.5f, 1.5f, 1.5f);
    nearer.distance = 4;
    SScnFogVolume farther;
    farther.f0 = -0.5f;
    farther.f1 = 0;
    farther.f2 = 21;
    farther.v.Set(6, 3, 6);
    farther.angle = MatPi / 4;
    farther.distance = 8;
    SScnFogVolume apart = nearer;
    apart.f0 = 5;
    const CMatBox box = BoxAt(centre);
    // These checks guard the setup: two volumes must overlap the item's box and the third must
    // not, and the centre of `nearer` must be closer to the item's. Without them, a change to the
    // shapes could leave the test passing for the wrong reason.
    ASSERT_TRUE(CScnList::FogVolumeBox(farther).Intersects(box));
    ASSERT_TRUE(CScnList::FogVolumeBox(nearer).Intersects(box));
    ASSERT_FALSE(CScnList::FogVolumeBox(apart).Intersects(box));
    const CMatVector3 c1 = CScnList::FogVolumeBox(nearer).GetCenter(), c2 = CScnList::FogVolumeBox(farther).GetCenter();
    ASSERT_LT(CMatVector3(c1.x, c1.y, c1.z - 20).Length(), CMatVector3(c2.x, c2.y, c2.z - 20).Length());

    // The volume that should win is added last, so neither the first one added nor the first that
    // overlaps would pass.
    list_->AddFogVolume(apart);
    list_->AddFogVolume(farther);
    list_->AddFogVolume(nearer);
    ASSERT_EQ(list_->FogVolumes().size(), 3u);
    CTestNode& node = Node(0x1, 20, &Material("m", 0));
    list_->AddNode(node, nullptr);
    node.seenItem->lightContext->volumeFogCount = 1;  // left from elsewhere
    list_->Prepare();
    const CDspContext& context = *node.seenItem->lightContext;
    EXPECT_EQ(context.volumeFogCount, 1);
    // 0.25 identifies `nearer`, since `farther` carries -0.5 and `apart` 5 in that place. The
    // count of 1 above shows that the old entry was replaced and not added to.
    EXPECT_EQ(context.volumeFog[0].x, 0.25f);

    // Unfogged items are left alone; a fog volume outside the view is not kept.
    SScnFogVolume behind = nearer;
    behind.f2 = -50;
    list_->AddFogVolume(behind);
    EXPECT_EQ(list_->FogVolumes().size(), 3u);
}

// Fog is switched only when the need changes between draws, not around each one. The material on
// layer 2 sits between the two no-fog draws; it is neither drawn nor a cause for switching. The
// expected calls are a fogged draw, fog off, two draws, then fog on at the end.
TEST_F(ScnListTest, AfterANoFogMaterialTheFogIsSwitchedOnOnceAtThePassEnd)
{
    view_->fogRamps[0] = 3.0f;
    view_->fogRamps[1] = 40.0f;
    view_->UploadFogConstants(true);
    list_->AddNode(Node(0x1, 4, &Material("fogged", 0, 1)), nullptr);
    list_->AddNode(Node(0x1, 5, &Material("no-fog", 0, 2, 0x8)), nullptr);
    list_->AddNode(Node(0x1, 6, &Material("other-layer", 0, 2, 0x8, 2)), nullptr);
    list_->AddNode(Node(0x1, 7, &Material("no-fog-2", 0, 2, 0x8)), nullptr);
    list_->Prepare();
    // Clears the log after the upload above, which writes the same registers and would otherwise
    // be counted as a switch.
    dsptest::d3d::test::ClearLogs(device_);
    EXPECT_EQ(Draw(1), (std::vector<std::string>{"fogged", "no-fog", "no-fog-2"}));
    std::vector<std::string> sequence;
    for (const std::string& line : dsptest::d3d::test::CallLog(device_)) {
        if (line.rfind("SetVertexShaderConstantF(8, 2)", 0) == 0) {
            sequence.push_back("fog");
        } else if (line.rfind("DrawIndexedPrimitive", 0) == 0) {
            sequence.push_back("draw");
        }
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"draw", "fog", "draw", "draw", "fog"}));
    // The call log shows only that the registers were written. Reading back the 40 put into the
    // second ramp value shows that the last write turned the fog on, not off.
    float registers[4] = {};
    device_->GetVertexShaderConstantF(8, registers, 1);
    EXPECT_EQ(registers[1], 40.0f) << "fog on again";
}

TEST_F(ScnListTest, TheLastBucketSwitchesNoFog)
{
    list_->AddNode(Node(0x1, 4, &Material("no-fog", 5, 0, 0x8)), nullptr);
    list_->Prepare();
    dsptest::d3d::test::ClearLogs(device_);
    EXPECT_EQ(Draw(8).size(), 1u);
    EXPECT_TRUE(Calls(device_, "SetVertexShaderConstantF(8,").empty());
}

class ScnListCapacityTest : public ScnListTest {
protected:
    void SetUp() override
    {
        // Must be set before the base SetUp, which makes the device. It spares a log line for each
        // of the 24000 draws.
        config_.logCalls = false;
        ScnListTest::SetUp();
    }
};

// The list is made for 10000 and given 12000 nodes, so its storage has to grow in the first frame.
// The second frame has the same load and must get by with what the first one left.
TEST_F(ScnListCapacityTest, AFrameBeyondTheCapacityDrawsEveryNodeAndTheNextAllocatesNothing)
{
    list_ = std::make_unique<CScnList>(10000, nullptr, nullptr, 0);
    CTagMaterial& m = Material("m", 0, 1);
    int begun = 0;
    std::vector<SBegin> counted;
    m.log = &counted;
    for (int i = 0; i < 12000; ++i) {
        // Distances run from 10 to 29 and repeat. All of them are within the range of the light at
        // 20, so each item also needs a context of its own, which puts that storage under the same
        // check.
        Node(0x1, 10.0f + float(i % 20), &m);
    }
    list_->AddPointLight(PointLight(CMatVector3(0, 0, 20), CMatColor(1, 1, 1), 30));
    for (int frame = 0; frame < 2; ++frame) {
        counted.clear();
        // Reserved before the counting starts, so that the log's own growth stays out of the
        // result.
        counted.reserve(12000);
        scntest::StartCountingAllocations(frame == 1);
        list_->Begin(*view_, float(frame), 0.02f);
        list_->AddPointLight(PointLight(CMatVector3(0, 0, 20), CMatColor(1, 1, 1), 30));
        int taken = 0;
        for (auto& node : nodes_) {
            taken += list_->AddNode(*node, nullptr) ? 1 : 0;
        }
        list_->Prepare();
        // The value is taken before RenderPass, so it covers Begin, the additions and Prepare. In
        // the first frame counting is off and the result is 0 whatever was allocated.
        const long allocations = scntest::StopCountingAllocations();
        scntest::StartCountingAllocations(frame == 1);
        view_->renderMode = 1;
        list_->RenderPass(*view_);
        // The device layer's own per-draw records are not the list's.
        scntest::StopCountingAllocations();
        EXPECT_EQ(taken, 12000) << frame;
        EXPECT_EQ(list_->ItemCount(), 12000u);
        begun = int(counted.size());
        EXPECT_EQ(begun, 12000) << frame;
        EXPECT_EQ(counted.back().lightCount, 1);
        if (frame == 1) {
            EXPECT_EQ(allocations, 0) << "the second frame";
        }
    }
    // Items of the first frame stay where they were while nodes are added.
    EXPECT_EQ(nodes_[0]->seenItem, &list_->Item(0));
    // Index 11999 lies past the 10000 the list was made for, so this covers the part of the
    // storage that had to be added.
    EXPECT_EQ(nodes_[11999]->seenItem, &list_->Item(11999));
}

}  // namespace

// Each modifier wraps a material whose own blend mode is the opposite of the one it reports. Going
// by the wrapped material would swap the two buckets, and the pointers show that the entries hold
// the modifiers themselves.
TEST_F(ScnListTest, AModifierIsBucketedByTheBlendModeItReports)
{
    SMtlModifierParameters blended;
    blended.flags = 0x4;
    blended.blendMode = 3;
    SMtlModifierParameters opaque = blended;
    opaque.blendMode = 0;
    CMtlMaterialModifier toAlpha(&Material("opaque", 0), blended);
    CMtlMaterialModifier toOpaque(&Material("alpha", 3), opaque);
    EXPECT_TRUE(list_->AddNode(Node(0x1, 10, &toAlpha), nullptr));
    EXPECT_TRUE(list_->AddNode(Node(0x1, 12, &toOpaque), nullptr));
    list_->Prepare();
    ASSERT_EQ(list_->Bucket(3).size(), 1u);
    EXPECT_EQ(list_->Bucket(3)[0].material, &toAlpha);
    ASSERT_EQ(list_->Bucket(0).size(), 1u);
    EXPECT_EQ(list_->Bucket(0)[0].material, &toOpaque);
}
