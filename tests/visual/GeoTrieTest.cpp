// The box tree: root box, split modes and octant order, the all-items stop,
// touching boxes, and the bare form the terrain decals use.
#include "visual/GeoTrie.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// Smallest item the trie can hold. GetWorldBox hands out a reference to the stored box, and the
// trees keep pointers to the items, so the vector that owns them must outlive the tree.
struct SBoxItem {
    const CMatBox& GetWorldBox() const { return box; }
    CMatBox box;
};

using Trie = CGeoTrie<CGeoTrieTypesDefault<SBoxItem>>;
using Node = Trie::Node;

// Compares all six bounds for exact equality. That works because the tests use sizes whose halves
// are exact floats. The checks are not fatal, so one failing box reports every bound that is off.
void ExpectBox(const CMatBox& box, const CMatBox& expected, const char* what)
{
    EXPECT_EQ(box.minimum.x, expected.minimum.x) << what;
    EXPECT_EQ(box.minimum.y, expected.minimum.y) << what;
    EXPECT_EQ(box.minimum.z, expected.minimum.z) << what;
    EXPECT_EQ(box.maximum.x, expected.maximum.x) << what;
    EXPECT_EQ(box.maximum.y, expected.maximum.y) << what;
    EXPECT_EQ(box.maximum.z, expected.maximum.z) << what;
}

// Walks depth first in child order and calls visit on nodes without children. On the way down it
// checks the rule that items live in leaves only.
void ForEachLeaf(const Node* node, const std::function<void(const Node*)>& visit)
{
    if (node->children.empty())
        visit(node);
    for (const Node* child : node->children) {
        EXPECT_TRUE(node->items.empty()) << "a split node keeps no items";
        ForEachLeaf(child, visit);
    }
}

// The pointers aim into the caller's vector and keep its order, so the vector must not grow or
// move while a tree or list uses them.
std::vector<SBoxItem*> Pointers(std::vector<SBoxItem>& items)
{
    std::vector<SBoxItem*> out;
    for (SBoxItem& item : items)
        out.push_back(&item);
    return out;
}

TEST(GeoTrie, TwoBoxesSplitOnXOnly)
{
    std::vector<SBoxItem> items = {{CMatBox(CMatVector3(0, 0, 0), CMatVector3(10, 10, 10))},
                                   {CMatBox(CMatVector3(90, 0, 0), CMatVector3(100, 10, 10))}};
    Trie trie;
    // The root is 100 x 10 x 10, so its halves are 50, 5 and 5. Against the smallest child sides
    // 30, 50 and 30 only x is long enough to cut.
    trie.Build({1, CMatVector3(30, 50, 30)}, Pointers(items));
    const Node* root = trie.GetRoot();
    ExpectBox(root->box, CMatBox(CMatVector3(0, 0, 0), CMatVector3(100, 10, 10)), "root");
    EXPECT_TRUE(root->items.empty());
    ASSERT_EQ(root->children.size(), 2u) << "mode 1 creates octants 0 and 1 only";
    ExpectBox(root->children[0]->box, CMatBox(CMatVector3(0, 0, 0), CMatVector3(50, 10, 10)), "octant 0");
    ExpectBox(root->children[1]->box, CMatBox(CMatVector3(50, 0, 0), CMatVector3(100, 10, 10)), "octant 1");
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(root->children[i]->children.empty()) << "half of 50 is below 30";
        ASSERT_EQ(root->children[i]->items.size(), 1u);
        EXPECT_EQ(root->children[i]->items[0], &items[i]);
    }
}

// Octant order and the child boxes of every mode: bit 0 x, bit 1 y, bit 2 z.
TEST(GeoTrieNode, SplitModesCreateTheirOctantsInOrder)
{
    // Eight small boxes, one near each corner of (0,0,0)-(80,40,20), so that
    // every octant of every mode gets an item and none gets all.
    std::vector<SBoxItem> items;
    // The bits of j pick the corner, so item j belongs to octant j: j = 5 gives (79, 0, 19) to
    // (80, 1, 20).
    for (int j = 0; j < 8; ++j) {
        const CMatVector3 corner((j & 1) ? 79.0f : 0.0f, (j & 2) ? 39.0f : 0.0f, (j & 4) ? 19.0f : 0.0f);
        items.push_back({CMatBox(corner, CMatVector3(corner.x + 1, corner.y + 1, corner.z + 1))});
    }
    const CMatBox parent(CMatVector3(0, 0, 0), CMatVector3(80, 40, 20));
    struct SCase {
        CMatVector3 minChild;
        std::vector<uint32_t> octants;
    };
    // For the first eight cases the array index is the mode itself, one bit per axis that splits.
    // The parent's halves are 40, 20 and 10; a minimum equal to the half still splits and 50 never
    // does. Index 5 has (40, 50, 10), so x and z split and octants 0, 1, 4 and 5 appear. The last
    // case puts NaN in x, which must count as no split on x.
    const SCase cases[] = {
        {CMatVector3(50, 50, 50), {}},
        {CMatVector3(40, 50, 50), {0, 1}},
        {CMatVector3(50, 20, 50), {0, 2}},
        {CMatVector3(40, 20, 50), {0, 1, 2, 3}},
        {CMatVector3(50, 50, 10), {0, 4}},
        {CMatVector3(40, 50, 10), {0, 1, 4, 5}},
        {CMatVector3(50, 20, 10), {0, 2, 4, 6}},
        {CMatVector3(40, 20, 10), {0, 1, 2, 3, 4, 5, 6, 7}},
        {CMatVector3(NAN, 20, 10), {0, 2, 4, 6}},
    };
    const std::vector<SBoxItem*> list = Pointers(items);
    for (size_t m = 0; m < std::size(cases); ++m) {
        std::vector<Node*> children;
        // Eight items under a limit of 100 stop the split whatever the sides allow. The vector
        // stays empty, so the next call can fill the same one.
        const bool split = Node::Split({100, cases[m].minChild}, parent, list, children);
        EXPECT_TRUE(children.empty()) << "below the split limit: mode " << m;
        EXPECT_FALSE(split);
        EXPECT_EQ(Node::Split({1, cases[m].minChild}, parent, list, children), !cases[m].octants.empty());
        ASSERT_EQ(children.size(), cases[m].octants.size()) << "case " << m;
        const CMatVector3 half(40, 20, 10);
        for (size_t i = 0; i < children.size(); ++i) {
            const uint32_t j = cases[m].octants[i];
            const bool sx = !std::isnan(cases[m].minChild.x) && cases[m].minChild.x <= 40;
            const bool sy = cases[m].minChild.y <= 20, sz = cases[m].minChild.z <= 10;
            // An axis that does not split keeps the parent's full range. In mode 1, octant 1 runs
            // from (40, 0, 0) to (80, 40, 20).
            const CMatVector3 min(sx ? (j & 1) * half.x : 0, sy ? ((j >> 1) & 1) * half.y : 0,
                                  sz ? ((j >> 2) & 1) * half.z : 0);
            const CMatVector3 max(sx ? min.x + half.x : 80, sy ? min.y + half.y : 40, sz ? min.z + half.z : 20);
            ExpectBox(children[i]->box, CMatBox(min, max), "child");
            // The item whose corner lies in this octant is in it.
            const SBoxItem* own = &items[j];
            EXPECT_NE(std::find(children[i]->items.begin(), children[i]->items.end(), own), children[i]->items.end())
                << "case " << m << " octant " << j;
        }
        // Split hands its new nodes over through the vector, and no tree owns them here, so the
        // test deletes them.
        for (Node* child : children)
            delete child;
    }
}

TEST(GeoTrie, BoxesHoldingTheCentreStayInOneLeafAndTouchingGoesToBoth)
{
    // 40 boxes of uneven sizes, each around the centre (50, 50, 50), the
    // last one the whole root box.
    std::vector<SBoxItem> items;
    for (int i = 0; i < 39; ++i) {
        // a runs from 1 to 39 and b from 50 down to 12, so the centre is strictly inside each box
        // and none leaves 0..100. For i = 0 the box is (49, 0, 49.5) to (100, 51, 100).
        const float a = 1.0f + float(i), b = 50.0f - float(i);
        items.push_back({CMatBox(CMatVector3(50 - a, 50 - b, 50 - a * 0.5f), CMatVector3(50 + b, 50 + a, 50 + b))});
    }
    items.push_back({CMatBox(CMatVector3(0, 0, 0), CMatVector3(100, 100, 100))});
    Trie trie;
    // Neither the limit of 1 nor the smallest side of 1 prevents a split here. Each box reaches
    // into all eight octants, so every child would get all 40 items again and dividing would gain
    // nothing.
    trie.Build({1, CMatVector3(1, 1, 1)}, Pointers(items));
    EXPECT_TRUE(trie.GetRoot()->children.empty());
    EXPECT_EQ(trie.GetRoot()->items.size(), 40u);

    // Touching x = 50 exactly: in octant 0 and 1.
    std::vector<SBoxItem> touching = {{CMatBox(CMatVector3(0, 0, 0), CMatVector3(10, 10, 10))},
                                      {CMatBox(CMatVector3(40, 0, 0), CMatVector3(50, 10, 10))},
                                      {CMatBox(CMatVector3(90, 0, 0), CMatVector3(100, 10, 10))}};
    Trie split;
    // The outer boxes stretch the root to x = 0..100 and put the cut at 50. Octant 0 gets the
    // first two boxes and octant 1 the last two, so neither holds all three and the split goes
    // ahead.
    split.Build({1, CMatVector3(30, 50, 30)}, Pointers(touching));
    ASSERT_EQ(split.GetRoot()->children.size(), 2u);
    for (const Node* child : split.GetRoot()->children)
        EXPECT_NE(std::find(child->items.begin(), child->items.end(), &touching[1]), child->items.end());
}

TEST(GeoTrie, EmptyListGivesAnInvertedEmptyRoot)
{
    Trie trie;
    trie.Build({1, CMatVector3(30, 50, 30)}, {});
    const Node* root = trie.GetRoot();
    ASSERT_NE(root, nullptr);
    // The largest float as minimum and its negative as maximum is the start value for growing a
    // box, since any real box replaces both. With no items it stays as it is.
    EXPECT_EQ(root->box.minimum.x, 3.4028235e38f);
    EXPECT_EQ(root->box.maximum.z, -3.4028235e38f);
    EXPECT_TRUE(root->items.empty());
    EXPECT_TRUE(root->children.empty());
}

TEST(GeoTrieNode, RemoveItemTakesEveryOccurrence)
{
    SBoxItem a, b;
    // Three items are well below the limit of 10, so they stay in this node, with a listed twice.
    Node node(CMatBox(), {&a, &b, &a}, {10, CMatVector3(1, 1, 1)});
    EXPECT_TRUE(node.RemoveItem(&a));
    ASSERT_EQ(node.items.size(), 1u);
    EXPECT_EQ(node.items[0], &b);
    EXPECT_FALSE(node.RemoveItem(&a));
}

// The terrain decals' form: split limit 6, no split along y, flat boxes.
TEST(GeoTrie, BareDecalFormOverFlatBoxes)
{
    std::vector<SBoxItem> items;
    const float xs[8] = {0, 130, 260, 390, 520, 650, 780, 910};
    for (int i = 0; i < 8; ++i) {
        // The factor 3 shuffles the rows without repeating one: z becomes 0, 360, 720, 240, 600,
        // 120, 480, 840.
        const float z = float((i * 3) % 8) * 120.0f;
        items.push_back({CMatBox(CMatVector3(xs[i], 7, z), CMatVector3(xs[i] + 40 + i, 7, z + 25))});
    }
    Trie trie;
    trie.Build({6, CMatVector3(100, 0, 100)}, Pointers(items));
    // A box that crosses a cut is listed in several leaves. The set counts it once, so a size of 8
    // at the end means no item was lost.
    std::set<const SBoxItem*> found;
    int leaves = 0;
    ForEachLeaf(trie.GetRoot(), [&](const Node* leaf) {
        ++leaves;
        EXPECT_EQ(leaf->box.minimum.y, 7.0f);
        EXPECT_EQ(leaf->box.maximum.y, 7.0f);
        for (const SBoxItem* item : leaf->items) {
            found.insert(item);
            EXPECT_TRUE(item->box.Intersects(leaf->box));
        }
    });
    // Eight items exceed the limit of 6, and the root's halves of 478.5 in x and 432.5 in z exceed
    // 100, so the root has to split.
    EXPECT_GT(leaves, 1);
    EXPECT_EQ(found.size(), 8u);
}

}  // namespace
