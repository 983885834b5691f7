// The spatial index of scene objects (static entities, water instances): one
// record per object with a query stamp per view slot, over the box tree, with
// frustum, sphere and box queries.
#pragma once

#include "visual/GeoTrie.h"

#include "math/MatFrustum.h"

#include <set>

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
        queryStack.push_back(trie.root);
        while (!queryStack.empty()) {
            const Node* node = queryStack.back();
            queryStack.pop_back();
            for (Record* record : node->items) {
                if (record->stamps[slot] < stamp) {
                    record->stamps[slot] = stamp;
                    out.push_back(record->object);
                }
            }
            // The frustum's own box test, inline: a call per child cost more
            // than the test.
            for (Node* child : node->children) {
                if (frustum.IntersectsBoxInline(child->box)) {
                    // Its lists are read when it is popped: ask for them now.
                    __builtin_prefetch(child->items.data());
                    __builtin_prefetch(child->children.data());
                    queryStack.push_back(child);
                }
            }
        }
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
        std::vector<Node*> stack;
        int count = 0;
        stack.push_back(trie.root);
        while (!stack.empty()) {
            Node* node = stack.back();
            stack.pop_back();
            for (Record* record : node->items) {
                if (record->object == object) {
                    node->RemoveItem(record);
                    ++count;
                    break;
                }
            }
            for (Node* child : node->children)
                if (searchAll || child->box.Intersects(object->GetWorldBox()))
                    stack.push_back(child);
        }
        return count;
    }

    const Trie& GetTrie() const { return trie; }
    const std::vector<Record*>& GetObjects() const { return objects; }
    uint32_t GetStampSlots() const { return stampSlots; }
    const SGeoTrieParams& GetParams() const { return params; }

private:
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
    Trie trie;
    uint32_t stampSlots;
    SGeoTrieParams params;
};
