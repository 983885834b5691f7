// The spatial index of scene objects (static entities, water instances): one
// record per object with a query stamp per view slot, over the box tree, with
// frustum, sphere and box queries.
#pragma once

#include "visual/GeoTrie.h"

#include "base/BaseSystemInfo.h"
#include "math/MatFrustum.h"

#include <algorithm>
#include <set>
#include <utility>

#if defined(__GNUC__) && defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define SCN_TRIE_WIDE 1
#endif

#if defined(SCN_TRIE_WIDE)
// Whether the processor runs the eight-box test below.
inline bool ScnTrieWideTests()
{
    return BaseCpuHasAvx();
}

// A frustum's planes for the eight-box test: each plane's normal and
// distance, and the rows of box bounds its positive corner takes.
struct SScnTrieEightPlanes {
    float plane[CMatFrustum::PlaneCount][4];
    const float* corner[CMatFrustum::PlaneCount][3];
};

// The planes for six rows of box bounds (minimum x, y, z, maximum x, y, z),
// each row stride floats after the one before.
inline SScnTrieEightPlanes ScnTrieEightPlanesOf(const SMatPlaneLanes& lanes, const float* rows, size_t stride)
{
    SScnTrieEightPlanes planes;
    for (int p = 0; p < CMatFrustum::PlaneCount; ++p) {
        planes.plane[p][0] = lanes.x[p];
        planes.plane[p][1] = lanes.y[p];
        planes.plane[p][2] = lanes.z[p];
        planes.plane[p][3] = lanes.d[p];
        planes.corner[p][0] = rows + (lanes.maxX[p] != 0 ? 3 : 0) * stride;
        planes.corner[p][1] = rows + (lanes.maxY[p] != 0 ? 4 : 1) * stride;
        planes.corner[p][2] = rows + (lanes.maxZ[p] != 0 ? 5 : 2) * stride;
    }
    return planes;
}

// The frustum test of eight boxes at once, one box per lane, from rows of
// box bounds: bit k is set when box first + k has no plane with its
// positive corner behind it. Each distance is taken as IntersectsBox takes
// it (the same corner, products and sums in the same order), so the
// answers agree to the last bit.
__attribute__((target("avx"), always_inline)) inline uint32_t ScnTrieEightInFrustum(const SScnTrieEightPlanes& planes,
                                                                                   size_t first)
{
    __m256 behind = _mm256_setzero_ps();
#pragma GCC unroll 6
    for (int p = 0; p < CMatFrustum::PlaneCount; ++p) {
        const float* plane = planes.plane[p];
        const __m256 x = _mm256_mul_ps(_mm256_broadcast_ss(plane), _mm256_loadu_ps(planes.corner[p][0] + first));
        const __m256 y = _mm256_mul_ps(_mm256_broadcast_ss(plane + 1), _mm256_loadu_ps(planes.corner[p][1] + first));
        const __m256 z = _mm256_mul_ps(_mm256_broadcast_ss(plane + 2), _mm256_loadu_ps(planes.corner[p][2] + first));
        const __m256 distance = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(x, y), z), _mm256_broadcast_ss(plane + 3));
        behind = _mm256_or_ps(behind, _mm256_cmp_ps(distance, _mm256_setzero_ps(), _CMP_LT_OQ));
    }
    return ~uint32_t(_mm256_movemask_ps(behind)) & 0xffu;
}
#endif

// The object's box is its GetWorldBox(), read whenever the tree needs it.
template <class T>
class CScnTrieObject {
public:
    const CMatBox& GetWorldBox() const { return object->GetWorldBox(); }

    T* object = nullptr;
    // One per stamp slot of the holder: in the record itself for up to
    // kInlineStamps slots (the frustum query reads them beside the object),
    // else in the holder's stamp store.
    uint32_t* stamps = nullptr;
    static constexpr uint32_t kInlineStamps = 2;
    uint32_t inlineStamps[kInlineStamps] = {};
};

template <class T>
class CScnTrie {
public:
    using Record = CScnTrieObject<T>;
    using Types = CGeoTrieTypesDefault<Record>;
    using Trie = CGeoTrie<Types>;
    using Node = typename Trie::Node;

    CScnTrie(const std::vector<T*>& list, uint32_t slots, uint32_t splitLimit, const CMatVector3& minChildSize)
        : records(list.size()), stampSlots(slots), params{splitLimit, minChildSize}
    {
        // One block of records (and of stamps when they do not fit in the
        // records), so a query walks neighbouring memory.
        if (stampSlots > Record::kInlineStamps)
            stampStore.assign(list.size() * size_t(stampSlots), 0u);
        objects.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            Record& record = records[i];
            record.object = list[i];
            if (stampSlots != 0)
                record.stamps = stampSlots > Record::kInlineStamps ? &stampStore[i * stampSlots] : record.inlineStamps;
            objects.push_back(&record);
        }
        trie.Build(params, objects);
        Flatten(trie.root);
    }
    CScnTrie(const CScnTrie&) = delete;
    CScnTrie& operator=(const CScnTrie&) = delete;

    // Reports each object whose stamp in the slot is below the stamp (unsigned)
    // and raises it, so an object in several leaves comes once per stamp. Leaf
    // items are not tested against the frustum themselves. A slot the holder
    // has none of reports nothing.
    void QueryFrustum(const CMatFrustum& frustum, uint32_t slot, uint32_t stamp, std::vector<T*>& out)
    {
        QueryFrustum(frustum, slot, stamp, out, [](T*) {});
    }
    // The same, with found(object) called for each object as it is reported.
    template <class TFound>
    void QueryFrustum(const CMatFrustum& frustum, uint32_t slot, uint32_t stamp, std::vector<T*>& out, TFound found)
    {
        if (slot >= stampSlots)
            return;
#if defined(SCN_TRIE_WIDE)
        if (wideTests) {
            QueryFrustumWide(frustum, slot, stamp, out, found);
            return;
        }
#endif
        // One forward pass over the nodes in the order a depth-first walk
        // pops them (see Flatten): a node that fails the frustum's test
        // skips its subtree, and nothing waits on a pointer to the next
        // node. The found objects go out in blocks, and the output count
        // and the position stay in registers.
        const SFlatNode* nodes = flatNodes.data();
        const size_t nodeCount = flatNodes.size();
        T* block[kFound];
        size_t count = 0;
        // The root is not tested.
        for (size_t i = 0; i < nodeCount;) {
            if (i != 0 && !frustum.IntersectsBoxInline(FlatBox(i))) {
                i = nodes[i].end;
                continue;
            }
            TakeItems(nodes[i], slot, stamp, block, count, out, found);
            ++i;
        }
        out.insert(out.end(), block, block + count);
    }

    // The distinct objects of the visited leaves, in ascending pointer order.
    void QuerySphere(const CMatSphere& sphere, std::vector<T*>& out)
    {
        Gather(trie.root, queryStack, out,
               [&sphere](const CMatBox& box) { return MatSphereIntersectsBox(sphere, box); });
    }
    void QueryBox(const CMatBox& query, std::vector<T*>& out)
    {
        Gather(trie.root, queryStack, out, [&query](const CMatBox& box) { return box.Intersects(query); });
    }
    // Every distinct object still in the tree, in ascending pointer order.
    void CollectObjects(std::vector<T*>& out) const
    {
        std::vector<Node*> stack;
        Gather(trie.root, stack, out, [](const CMatBox&) { return true; });
    }

    // Takes the object out of every leaf that holds it; the number of nodes.
    // Without searchAll only children meeting the object's current box are
    // visited, so an owner whose object moved since the build searches all.
    int Remove(const T* object, bool searchAll)
    {
        int count = 0;
        // The frustum query's walk, with the object's box for the frustum.
        for (size_t i = 0; i < flatNodes.size();) {
            SFlatNode& flat = flatNodes[i];
            if (i != 0 && !searchAll && !FlatBox(i).Intersects(object->GetWorldBox())) {
                i = flat.end;
                continue;
            }
            Node* node = flatOrder[i];
            for (Record* record : node->items) {
                if (record->object == object) {
                    node->RemoveItem(record);
                    // The node's items again, in their order; they only
                    // ever shrink.
                    std::copy(node->items.begin(), node->items.end(), flatItems.begin() + flat.firstItem);
                    flat.itemCount = uint32_t(node->items.size());
                    ++count;
                    break;
                }
            }
            ++i;
        }
        return count;
    }

    // The frustum query tests eight nodes at a time where the processor can
    // (the default), else one at a time; both give the same. For tests.
    void SetWideTests(bool on)
    {
#if defined(SCN_TRIE_WIDE)
        wideTests = on && ScnTrieWideTests();
#else
        (void)on;
#endif
    }
    bool GetWideTests() const
    {
#if defined(SCN_TRIE_WIDE)
        return wideTests;
#else
        return false;
#endif
    }

    const Trie& GetTrie() const { return trie; }
    const std::vector<Record*>& GetObjects() const { return objects; }
    uint32_t GetStampSlots() const { return stampSlots; }
    const SGeoTrieParams& GetParams() const { return params; }

private:
    // A node as the frustum query reads it: its items' range in flatItems,
    // and the index just past its subtree. Its box is in boxRows.
    struct SFlatNode {
        uint32_t firstItem;
        uint32_t itemCount;
        uint32_t end;
    };
    static constexpr size_t kFound = 64;

    CMatBox FlatBox(size_t i) const
    {
        const float* row = boxRows.data() + i;
        return CMatBox(CMatVector3(row[0], row[boxStride], row[2 * boxStride]),
                       CMatVector3(row[3 * boxStride], row[4 * boxStride], row[5 * boxStride]));
    }

    // Reports the node's objects not yet stamped, through the block found.
    template <class TFound>
    __attribute__((always_inline)) void TakeItems(const SFlatNode& node, uint32_t slot, uint32_t stamp, T** block,
                                                  size_t& count, std::vector<T*>& out, TFound& found)
    {
        Record* const* items = flatItems.data();
        const bool inlineStamps = stampSlots <= Record::kInlineStamps;
        for (uint32_t k = node.firstItem, end = node.firstItem + node.itemCount; k < end; ++k) {
            Record* record = items[k];
            uint32_t& recordStamp = inlineStamps ? record->inlineStamps[slot] : record->stamps[slot];
            if (recordStamp < stamp) {
                recordStamp = stamp;
                block[count++] = record->object;
                found(record->object);
                if (count == kFound) {
                    out.insert(out.end(), block, block + kFound);
                    count = 0;
                }
            }
        }
    }

#if defined(SCN_TRIE_WIDE)
    // The walk of QueryFrustum, with the boxes tested eight at a time from
    // the node to be tested on: while the walk stays within those eight,
    // their answers serve, and a skip past them tests the next eight.
    template <class TFound>
    __attribute__((target("avx"))) void QueryFrustumWide(const CMatFrustum& frustum, uint32_t slot, uint32_t stamp,
                                                         std::vector<T*>& out, TFound& found)
    {
        const SScnTrieEightPlanes planes = ScnTrieEightPlanesOf(frustum.GetPlaneLanes(), boxRows.data(), boxStride);
        const SFlatNode* nodes = flatNodes.data();
        const size_t nodeCount = flatNodes.size();
        T* block[kFound];
        size_t count = 0;
        // The root is not tested.
        size_t first = 0;
        uint32_t passed = ScnTrieEightInFrustum(planes, 0) | 1u;
        for (size_t i = 0; i < nodeCount;) {
            if (i - first >= 8) {
                first = i;
                passed = ScnTrieEightInFrustum(planes, i);
            }
            if (((passed >> (i - first)) & 1u) == 0) {
                i = nodes[i].end;
                continue;
            }
            TakeItems(nodes[i], slot, stamp, block, count, out, found);
            ++i;
        }
        out.insert(out.end(), block, block + count);
    }
#endif

    // The nodes in the order a depth-first walk that pushes the children
    // in order pops them: a node, then the subtrees of its children from
    // the last to the first. A subtree is one run, so a walk that skips it
    // only moves on. Each node's items keep their order and their room.
    void Flatten(Node* root)
    {
        // Each node with the index of its parent.
        std::vector<std::pair<Node*, uint32_t>> pending{{root, 0u}};
        std::vector<uint32_t> parents;
        while (!pending.empty()) {
            const auto [node, parent] = pending.back();
            pending.pop_back();
            const uint32_t index = uint32_t(flatOrder.size());
            flatOrder.push_back(node);
            parents.push_back(parent);
            for (Node* child : node->children)
                pending.push_back({child, index});
        }
        flatNodes.resize(flatOrder.size());
        // Six rows (minimum x, y, z, maximum x, y, z) with room for a read
        // of eight from the last node on.
        boxStride = flatOrder.size() + 8;
        boxRows.assign(6 * boxStride, 0.0f);
        size_t itemCount = 0;
        for (size_t i = 0; i < flatOrder.size(); ++i) {
            const Node* node = flatOrder[i];
            const float bounds[6] = {node->box.minimum.x, node->box.minimum.y, node->box.minimum.z,
                                     node->box.maximum.x, node->box.maximum.y, node->box.maximum.z};
            for (size_t row = 0; row < 6; ++row)
                boxRows[row * boxStride + i] = bounds[row];
            flatNodes[i].firstItem = uint32_t(itemCount);
            flatNodes[i].itemCount = uint32_t(node->items.size());
            flatNodes[i].end = uint32_t(i + 1);
            itemCount += node->items.size();
        }
        flatItems.reserve(itemCount);
        for (const Node* node : flatOrder)
            flatItems.insert(flatItems.end(), node->items.begin(), node->items.end());
        // A subtree is one run from its node: walking back, each node's end
        // is final before its parent's is raised to it.
        for (size_t i = flatOrder.size(); i-- > 1;)
            flatNodes[parents[i]].end = std::max(flatNodes[parents[i]].end, flatNodes[i].end);
    }

    // The distinct objects of the nodes reached through children that pass.
    template <class TTest>
    static void Gather(Node* root, std::vector<Node*>& stack, std::vector<T*>& out, TTest passes)
    {
        std::set<T*> found;
        stack.push_back(root);
        while (!stack.empty()) {
            const Node* node = stack.back();
            stack.pop_back();
            for (const Record* record : node->items)
                found.insert(record->object);
            for (Node* child : node->children)
                if (passes(child->box))
                    stack.push_back(child);
        }
        out.insert(out.end(), found.begin(), found.end());
    }

    // Built once at its final size: the record pointers stay valid.
    std::vector<Record> records;
    std::vector<uint32_t> stampStore;
    std::vector<Record*> objects;
    std::vector<Node*> queryStack;
    // The frustum query's copy of the tree.
    std::vector<SFlatNode> flatNodes;
    std::vector<Record*> flatItems;
    std::vector<float> boxRows;
    size_t boxStride = 0;
    // The tree's nodes in the same order, for the removal.
    std::vector<Node*> flatOrder;
    Trie trie;
    uint32_t stampSlots;
    SGeoTrieParams params;
#if defined(SCN_TRIE_WIDE)
    bool wideTests = ScnTrieWideTests();
#endif
};
