// The scene-object index: frustum queries with per-slot stamps, sphere and
// box queries, collection and removal, and queries that allocate nothing.
#include "visual/ScnTrie.h"

#include "tests/support/TestAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct SObject {
    const CMatBox& GetWorldBox() const { return box; }
    CMatBox box;
};

CMatBox XBox(float minX, float maxX)
{
    return CMatBox(CMatVector3(minX, 0, 0), CMatVector3(maxX, 10, 10));
}

// Along x: a (0..10), b (60..70), c (40..110), d (140..150), e (190..200).
// Split limit 1, minimum child (30, 50, 30): leaves 0..50 {a, c}, 50..100
// {b, c}, 100..150 {c, d}, 150..200 {e}.
class ScnTrieFixture : public ::testing::Test {
protected:
    ScnTrieFixture()
    {
        objects[0].box = XBox(0, 10);
        objects[1].box = XBox(60, 70);
        objects[2].box = XBox(40, 110);
        objects[3].box = XBox(140, 150);
        objects[4].box = XBox(190, 200);
        // Given in descending address order: results come sorted anyway.
        for (int i = 4; i >= 0; --i)
            list.push_back(&objects[i]);
    }

    // An orthographic view over x in [left, left + width], all of y and z.
    static CMatFrustum View(float left, float width)
    {
        CMatMatrix44 projection;
        MatMatrix44OrthoLH(projection, width, 400.0f, -100.0f, 100.0f);
        // A view moved along x to the middle: x' = (x - middle) m00.
        projection.m[3][0] -= (left + width * 0.5f) * projection.m[0][0];
        return CMatFrustum(projection);
    }

    SObject objects[5];
    std::vector<SObject*> list;
    using Trie = CScnTrie<SObject>;
};

std::vector<SObject*> Sorted(std::vector<SObject*> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(ScnTrieFixture, FrustumStampsReportOncePerStampAndSlot)
{
    Trie trie(list, 2, 1, CMatVector3(30, 50, 30));
    const CMatFrustum left = View(-5, 50);  // leaf 0..50 only (and the root)
    std::vector<SObject*> out;
    trie.QueryFrustum(left, 0, 5, out);
    EXPECT_EQ(Sorted(out), (std::vector<SObject*>{&objects[0], &objects[2]}));
    out.clear();
    trie.QueryFrustum(left, 0, 5, out);
    EXPECT_TRUE(out.empty()) << "the same stamp again";
    trie.QueryFrustum(left, 0, 6, out);
    EXPECT_EQ(Sorted(out), (std::vector<SObject*>{&objects[0], &objects[2]})) << "the next stamp";
    out.clear();
    trie.QueryFrustum(left, 0, 4, out);
    EXPECT_TRUE(out.empty()) << "a lower stamp";
    trie.QueryFrustum(left, 1, 5, out);
    EXPECT_EQ(Sorted(out), (std::vector<SObject*>{&objects[0], &objects[2]})) << "slot 1 keeps its own stamps";
    out.clear();
    trie.QueryFrustum(left, 2, 9, out);
    EXPECT_TRUE(out.empty()) << "a slot the holder does not have";

    // The whole level in view: c sits in three visited leaves, reported once.
    const CMatFrustum all = View(-10, 230);
    trie.QueryFrustum(all, 0, 7, out);
    EXPECT_EQ(Sorted(out), Sorted(list));
}

TEST_F(ScnTrieFixture, SecondFrustumQueryAllocatesNothing)
{
    Trie trie(list, 2, 1, CMatVector3(30, 50, 30));
    const CMatFrustum all = View(-10, 230);
    std::vector<SObject*> out;
    out.reserve(16);
    trie.QueryFrustum(all, 0, 1, out);
    out.clear();
    const long before = TestAllocationCount();
    trie.QueryFrustum(all, 0, 2, out);
    EXPECT_EQ(TestAllocationCount(), before);
    EXPECT_EQ(out.size(), 5u);
}

TEST_F(ScnTrieFixture, SphereAndBoxQueriesReportDistinctObjectsInAddressOrder)
{
    Trie trie(list, 2, 1, CMatVector3(30, 50, 30));
    std::vector<SObject*> out;
    // Leaves 0..50, 50..100 and 100..150 are visited: c in all three.
    trie.QueryBox(CMatBox(CMatVector3(45, 0, 0), CMatVector3(120, 1, 1)), out);
    EXPECT_EQ(out, (std::vector<SObject*>{&objects[0], &objects[1], &objects[2], &objects[3]}));
    out.clear();
    trie.QuerySphere(CMatSphere(CMatVector3(75, 5, 5), 30.0f), out);
    EXPECT_EQ(out, (std::vector<SObject*>{&objects[0], &objects[1], &objects[2], &objects[3]}));
    out.clear();
    trie.QuerySphere(CMatSphere(CMatVector3(500, 5, 5), 10.0f), out);
    EXPECT_TRUE(out.empty());
    trie.CollectObjects(out);
    EXPECT_EQ(out, Sorted(list));
}

TEST_F(ScnTrieFixture, RemoveCountsNodesAndSearchAllFindsMovedObjects)
{
    Trie trie(list, 2, 1, CMatVector3(30, 50, 30));
    EXPECT_EQ(trie.Remove(&objects[2], false), 3);
    EXPECT_EQ(trie.Remove(&objects[2], false), 0);

    // b moved clear of its leaf after the build.
    objects[1].box = XBox(1000, 1010);
    EXPECT_EQ(trie.Remove(&objects[1], false), 0);
    std::vector<SObject*> out;
    trie.CollectObjects(out);
    EXPECT_NE(std::find(out.begin(), out.end(), &objects[1]), out.end()) << "still in the tree";
    EXPECT_EQ(trie.Remove(&objects[1], true), 1);
    out.clear();
    trie.CollectObjects(out);
    EXPECT_EQ(out, (std::vector<SObject*>{&objects[0], &objects[3], &objects[4]}));
    trie.QueryFrustum(View(-10, 230), 0, 1, out);
    EXPECT_EQ(std::count(out.begin(), out.end(), &objects[1]), 0);
}

TEST(ScnTrie, EmptyListAnswersNothing)
{
    CScnTrie<SObject> trie({}, 2, 1, CMatVector3(30, 50, 30));
    const CMatBox& root = trie.GetTrie().root->box;
    EXPECT_GT(root.minimum.x, root.maximum.x);
    std::vector<SObject*> out;
    trie.QueryFrustum(CMatFrustum(), 0, 1, out);
    trie.QuerySphere(CMatSphere(CMatVector3(), 1e30f), out);
    trie.QueryBox(CMatBox(CMatVector3(-1e30f, -1e30f, -1e30f), CMatVector3(1e30f, 1e30f, 1e30f)), out);
    trie.CollectObjects(out);
    EXPECT_TRUE(out.empty());
    SObject stranger;
    EXPECT_EQ(trie.Remove(&stranger, true), 0);
}

}  // namespace
