// The spatial index of scene objects (static entities, water instances): one
// record per object with a query stamp per view slot, over the box tree, with
// frustum, sphere and box queries.
#pragma once

#include "visual/GeoTrie.h"

#include "math/MatFrustum.h"

#include <algorithm>
#include <set>
#include <utility>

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
        if (slot >= stampSlots)
            return;
        // One forward pass over the nodes in the order a depth-first walk
        // pops them (see Flatten): a node that fails the frustum's test
        // skips its subtree, and nothing waits on a pointer to the next
        // node. The found objects go out in blocks, and the output count
        // and the position stay in registers.
        const SFlatNode* nodes = flatNodes.data();
        Record* const* items = flatItems.data();
        const size_t nodeCount = flatNodes.size();
        constexpr size_t kFound = 64;
        T* found[kFound];
        size_t count = 0;
        const bool inlineStamps = stampSlots <= Record::kInlineStamps;
        // The root is not tested.
        for (size_t i = 0; i < nodeCount;) {
            const SFlatNode& node = nodes[i];
            if (i != 0 && !frustum.IntersectsBoxInline(node.box)) {
                i = node.end;
                continue;
            }
            for (uint32_t k = node.firstItem, end = node.firstItem + node.itemCount; k < end; ++k) {
                Record* record = items[k];
                uint32_t& recordStamp = inlineStamps ? record->inlineStamps[slot] : record->stamps[slot];
                if (recordStamp < stamp) {
                    recordStamp = stamp;
                    found[count++] = record->object;
                    if (count == kFound) {
                        out.insert(out.end(), found, found + kFound);
                        count = 0;
                    }
                }
            }
            ++i;
        }
        out.insert(out.end(), found, found + count);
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
            if (i != 0 && !searchAll && !flat.box.Intersects(object->GetWorldBox())) {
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

    const Trie& GetTrie() const { return trie; }
    const std::vector<Record*>& GetObjects() const { return objects; }
    uint32_t GetStampSlots() const { return stampSlots; }
    const SGeoTrieParams& GetParams() const { return params; }

private:
    // A node as the frustum query reads it: its box, its items' range in
    // flatItems, and the index just past its subtree.
    struct SFlatNode {
        CMatBox box;
        uint32_t firstItem;
        uint32_t itemCount;
        uint32_t end;
    };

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
        size_t itemCount = 0;
        for (size_t i = 0; i < flatOrder.size(); ++i) {
            const Node* node = flatOrder[i];
            flatNodes[i].box = node->box;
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
    // The tree's nodes in the same order, for the removal.
    std::vector<Node*> flatOrder;
    Trie trie;
    uint32_t stampSlots;
    SGeoTrieParams params;
};
