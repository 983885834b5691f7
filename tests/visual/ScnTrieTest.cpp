// The scene-object index: frustum queries with per-slot stamps, sphere and
// box queries, collection and removal, and queries that allocate nothing.
#include "visual/ScnTrie.h"

#include "tests/support/TestAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

// What the frustum query must give: a walk that pops a node, reports its
// objects not yet seen and pushes its children whose boxes the frustum
// lets through, in order.
std::vector<SObject*> WalkedObjects(const CScnTrie<SObject>& trie, const CMatFrustum& frustum)
{
    using Node = CScnTrie<SObject>::Node;
    std::vector<SObject*> out;
    std::vector<const SObject*> seen;
    std::vector<const Node*> stack{trie.GetTrie().root};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        for (const auto* record : node->items) {
            if (std::find(seen.begin(), seen.end(), record->object) == seen.end()) {
                seen.push_back(record->object);
                out.push_back(record->object);
            }
        }
        for (const Node* child : node->children) {
            if (frustum.IntersectsBox(child->box))
                stack.push_back(child);
        }
    }
    return out;
}

CMatMatrix44 Product(const CMatMatrix44& a, const CMatMatrix44& b)
{
    CMatMatrix44 out = CMatMatrix44::Zero;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out.m[r][c] += a.m[r][k] * b.m[k][c];
    return out;
}

// A camera at the eye looking at the target, seeing to the given distance.
CMatFrustum Looking(const CMatVector3& eye, const CMatVector3& target, float fov, float depth)
{
    CMatMatrix43 camera;
    MatMatrix43LookAt(target, camera, eye, CMatVector3(0, 1, 0));
    CMatMatrix44 view;
    MatMatrix43ToMatrix44(camera, view);
    CMatMatrix44 projection;
    MatMatrix44PerspectiveFovLH(projection, fov, 1.4f, 0.5f, depth);
    return CMatFrustum(Product(view, projection));
}

// Crates of uneven sizes on an uneven grid, some long enough to lie in
// several leaves, seen by cameras from every side, near and far; a few are
// taken out between the queries, one after it moved. Each query gives
// exactly what the walk gives, in its order.
TEST(ScnTrie, FrustumQueriesGiveWhatADepthFirstWalkGivesInItsOrder)
{
    std::vector<SObject> objects(240);
    uint32_t seed = 7;
    auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    for (size_t i = 0; i < objects.size(); ++i) {
        const float x = float(i % 20) * 17.0f + next(-4, 4);
        const float z = float(i / 20) * 23.0f + next(-4, 4);
        const float length = i % 9 == 0 ? next(20, 70) : next(0.5f, 3);
        objects[i].box = CMatBox(CMatVector3(x, next(-1, 1), z), CMatVector3(x + length, next(2, 12), z + next(0.5f, 3)));
    }
    std::vector<SObject*> list;
    for (SObject& object : objects)
        list.push_back(&object);
    CScnTrie<SObject> trie(list, 2, 1, CMatVector3(30, 50, 30));
    const CMatFrustum views[] = {
        Looking(CMatVector3(170, 5, -40), CMatVector3(170, 10, 120), 1.0f, 200.0f),
        Looking(CMatVector3(-30, 40, 130), CMatVector3(200, 0, 130), 0.8f, 150.0f),
        Looking(CMatVector3(350, 8, 300), CMatVector3(100, 0, 50), 1.3f, 400.0f),
        Looking(CMatVector3(90, 150, 140), CMatVector3(95, 0, 141), 1.1f, 300.0f),
        Looking(CMatVector3(170, 5, 500), CMatVector3(170, 5, 900), 1.0f, 100.0f),  // away from all
    };
    uint32_t stamp = 0;
    size_t reported = 0;
    for (int round = 0; round < 3; ++round) {
        for (size_t v = 0; v < std::size(views); ++v) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", view " << v);
            const std::vector<SObject*> expected = WalkedObjects(trie, views[v]);
            // Eight nodes at a time and one at a time.
            for (const bool wide : {true, false}) {
                trie.SetWideTests(wide);
                std::vector<SObject*> out;
                trie.QueryFrustum(views[v], round % 2, ++stamp, out);
                EXPECT_EQ(out, expected) << (wide ? "eight at a time" : "one at a time");
                reported += out.size();
            }
        }
        // Out before the next round: objects in one leaf, in several, and
        // one moved away first.
        trie.Remove(&objects[round * 40 + 3], false);
        trie.Remove(&objects[round * 9 * 5], false);
        objects[round * 40 + 21].box = CMatBox(CMatVector3(900, 0, 900), CMatVector3(901, 1, 901));
        trie.Remove(&objects[round * 40 + 21], true);
    }
    EXPECT_GT(reported, 400u) << "the views see something";
}

// Views whose side planes run along the nodes' faces, moved a few steps of
// rounding either way, so a face lies within rounding of a plane: each query
// gives what the walk with the frustum's box test gives, eight nodes at a
// time (the few nodes here leave lanes past the last one) and one at a time.
TEST_F(ScnTrieFixture, FrustumQueriesAlongNodeFacesAnswerAsTheBoxTest)
{
    Trie trie(list, 2, 1, CMatVector3(30, 50, 30));
#if defined(SCN_TRIE_WIDE)
    EXPECT_EQ(trie.GetWideTests(), ScnTrieWideTests()) << "eight at a time wherever the processor can";
#endif
    uint32_t stamp = 0;
    std::vector<std::vector<SObject*>> answers;
    for (const float face : {0.0f, 10.0f, 50.0f, 100.0f, 150.0f, 200.0f}) {
        for (int steps = -3; steps <= 3; ++steps) {
            float at = face;
            for (int i = 0; i < std::abs(steps); ++i)
                at = std::nextafter(at, steps < 0 ? -1000.0f : 1000.0f);
            // The left plane on the face, then the right one.
            for (const CMatFrustum& view : {View(at, 30.0f), View(at - 30.0f, 30.0f)}) {
                SCOPED_TRACE(testing::Message() << "face " << face << ", steps " << steps);
                const std::vector<SObject*> expected = WalkedObjects(trie, view);
                for (const bool wide : {true, false}) {
                    trie.SetWideTests(wide);
                    std::vector<SObject*> out;
                    trie.QueryFrustum(view, 0, ++stamp, out);
                    EXPECT_EQ(out, expected) << (wide ? "eight at a time" : "one at a time");
                }
                if (std::find(answers.begin(), answers.end(), expected) == answers.end())
                    answers.push_back(expected);
            }
        }
    }
    EXPECT_GE(answers.size(), 6u) << "the steps move faces in and out of view";
}

#if defined(SCN_TRIE_WIDE)
__attribute__((target("avx"))) uint32_t EightInFrustum(const SScnTrieEightPlanes& planes)
{
    return ScnTrieEightInFrustum(planes, 0);
}

// Small boxes at the middle of each face of tilted views, their positive
// corner moved step by step of rounding across the plane: the eight-box
// test answers for each box what the frustum's box test answers.
TEST(ScnTrie, EightBoxTestAnswersAsTheBoxTestWithinRoundingOfAPlane)
{
    if (!ScnTrieWideTests())
        GTEST_SKIP() << "the processor has no eight-wide registers";
    const CMatFrustum views[] = {
        Looking(CMatVector3(170, 5, -40), CMatVector3(190, 30, 120), 1.0f, 200.0f),
        Looking(CMatVector3(-30, 40, 130), CMatVector3(200, -7, 110), 0.8f, 150.0f),
        Looking(CMatVector3(90, 150, 140), CMatVector3(95, 0, 141), 1.1f, 300.0f),
    };
    size_t inside = 0;
    size_t outside = 0;
    for (size_t v = 0; v < std::size(views); ++v) {
        const CMatFrustum& view = views[v];
        const SMatPlaneLanes& lanes = view.GetPlaneLanes();
        for (int p = 0; p < CMatFrustum::PlaneCount; ++p) {
            SCOPED_TRACE(testing::Message() << "view " << v << ", plane " << p);
            // The middle of the face: the four corners nearest the plane.
            std::vector<std::pair<float, CMatVector3>> corners;
            for (int i = 0; i < 8; ++i) {
                const CMatVector3& c = view.GetCorners()[i];
                corners.push_back({std::fabs(lanes.x[p] * c.x + lanes.y[p] * c.y + lanes.z[p] * c.z + lanes.d[p]), c});
            }
            std::sort(corners.begin(), corners.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            CMatVector3 middle(0, 0, 0);
            for (int i = 0; i < 4; ++i)
                middle = CMatVector3(middle.x + corners[i].second.x * 0.25f, middle.y + corners[i].second.y * 0.25f,
                                     middle.z + corners[i].second.z * 0.25f);
            // The positive corner's x put on the plane, then moved by steps.
            const float half = 0.01f;
            const float y = lanes.maxY[p] != 0 ? middle.y + half : middle.y - half;
            const float z = lanes.maxZ[p] != 0 ? middle.z + half : middle.z - half;
            const float onPlane = -(lanes.y[p] * y + lanes.z[p] * z + lanes.d[p]) / lanes.x[p];
            std::vector<CMatBox> boxes;
            for (int steps = -48; steps < 48; ++steps) {
                float x = onPlane;
                for (int i = 0; i < std::abs(steps); ++i)
                    x = std::nextafter(x, steps < 0 ? -1e9f : 1e9f);
                const float minX = lanes.maxX[p] != 0 ? x - 2 * half : x;
                const float maxX = lanes.maxX[p] != 0 ? x : x + 2 * half;
                boxes.push_back(CMatBox(CMatVector3(minX, middle.y - half, middle.z - half),
                                        CMatVector3(maxX, middle.y + half, middle.z + half)));
            }
            // Eight boxes a call, from rows of bounds.
            for (size_t first = 0; first < boxes.size(); first += 8) {
                float rows[6][8];
                for (size_t k = 0; k < 8; ++k) {
                    const CMatBox& box = boxes[first + k];
                    const float bounds[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                                             box.maximum.x, box.maximum.y, box.maximum.z};
                    for (int row = 0; row < 6; ++row)
                        rows[row][k] = bounds[row];
                }
                const uint32_t passed = EightInFrustum(ScnTrieEightPlanesOf(lanes, rows[0], 8));
                for (size_t k = 0; k < 8; ++k) {
                    const bool expected = view.IntersectsBox(boxes[first + k]);
                    EXPECT_EQ(((passed >> k) & 1u) != 0, expected) << "box " << first + k;
                    (expected ? inside : outside) += 1;
                }
            }
        }
    }
    EXPECT_GT(inside, 100u);
    EXPECT_GT(outside, 100u);
}
#endif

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
