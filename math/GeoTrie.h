// The axis-aligned box tree over items with a world box: built once from a
// complete item list, afterwards items can only be taken out. Nodes, children,
// items and boxes are public so that owners can walk it with their own queries.
#pragma once

#include "base/BaseSmallObject.h"
#include "math/MatVolume.h"

#include <algorithm>
#include <cstdint>
#include <vector>

struct SGeoTrieParams {
    // A node with fewer items stays a leaf.
    uint32_t splitLimit = 1;
    // An axis is split only when the child's extent along it is at least this.
    CMatVector3 minChildSize;
};

// Reads an item's world box; the trie keeps no copy of it.
template <class TItem>
struct CGeoTrieTypesDefault {
    using Item = TItem;
    static const CMatBox& GetBox(const TItem& item) { return item.GetWorldBox(); }
};

template <class TTypes>
class CGeoTrieNode : public CBaseSmallObject<> {
public:
    using Item = typename TTypes::Item;

    CGeoTrieNode(const CMatBox& nodeBox, const std::vector<Item*>& list, const SGeoTrieParams& params)
        : box(nodeBox)
    {
        if (!Split(params, box, list, children))
            items = list;
    }
    ~CGeoTrieNode() override
    {
        for (CGeoTrieNode* child : children)
            delete child;
    }
    CGeoTrieNode(const CGeoTrieNode&) = delete;
    CGeoTrieNode& operator=(const CGeoTrieNode&) = delete;

    // Octant j has bit 0 for x, 1 for y, 2 for z set when it is the upper half;
    // mode m creates the octants that use only its split axes.
    static bool Split(const SGeoTrieParams& params, const CMatBox& parent, const std::vector<Item*>& list,
                      std::vector<CGeoTrieNode*>& out)
    {
        const size_t n = list.size();
        if (n < params.splitLimit)
            return false;
        const CMatVector3 half((parent.maximum.x - parent.minimum.x) * 0.5f,
                               (parent.maximum.y - parent.minimum.y) * 0.5f,
                               (parent.maximum.z - parent.minimum.z) * 0.5f);
        // Written so that NaN leaves the axis whole.
        const bool splitX = params.minChildSize.x <= half.x;
        const bool splitY = params.minChildSize.y <= half.y;
        const bool splitZ = params.minChildSize.z <= half.z;
        const uint32_t mode = (splitX ? 1u : 0u) | (splitY ? 2u : 0u) | (splitZ ? 4u : 0u);
        if (mode == 0)
            return false;
        const CMatVector3 step(splitX ? half.x : 0.0f, splitY ? half.y : 0.0f, splitZ ? half.z : 0.0f);

        CMatBox boxes[8];
        std::vector<Item*> lists[8];
        uint32_t count = 0;
        for (uint32_t j = 0; j < 8; ++j) {
            if ((j & ~mode) != 0)
                continue;
            const float ox = (j & 1) ? 1.0f : 0.0f;
            const float oy = (j & 2) ? 1.0f : 0.0f;
            const float oz = (j & 4) ? 1.0f : 0.0f;
            CMatBox& child = boxes[count];
            child.minimum.Set(parent.minimum.x + ox * step.x, parent.minimum.y + oy * step.y,
                              parent.minimum.z + oz * step.z);
            child.maximum.Set(parent.maximum.x - (1.0f - ox) * step.x, parent.maximum.y - (1.0f - oy) * step.y,
                              parent.maximum.z - (1.0f - oz) * step.z);
            std::vector<Item*>& childList = lists[count];
            for (Item* item : list)
                if (TTypes::GetBox(*item).Intersects(child))
                    childList.push_back(item);
            // A child with every item would only repeat its parent.
            if (childList.size() == n)
                return false;
            ++count;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (!lists[i].empty())
                out.push_back(new CGeoTrieNode(boxes[i], lists[i], params));
        return !out.empty();
    }

    // Every occurrence; true when something was removed.
    bool RemoveItem(const Item* item)
    {
        const auto end = std::remove(items.begin(), items.end(), item);
        if (end == items.end())
            return false;
        items.erase(end, items.end());
        return true;
    }

    // Empty in every node that was split.
    std::vector<Item*> items;
    std::vector<CGeoTrieNode*> children;
    CMatBox box;
};

template <class TTypes, class TNode = CGeoTrieNode<TTypes>>
class CGeoTrie : public CBaseSmallObject<> {
public:
    using Item = typename TTypes::Item;
    using Node = TNode;

    CGeoTrie() = default;
    ~CGeoTrie() override { delete root; }
    CGeoTrie(const CGeoTrie&) = delete;
    CGeoTrie& operator=(const CGeoTrie&) = delete;

    // With no items the root keeps the inverted box and is an empty leaf.
    void Build(const SGeoTrieParams& params, const std::vector<Item*>& list)
    {
        delete root;
        constexpr float kLargest = 3.4028235e38f;
        CMatBox box(CMatVector3(kLargest, kLargest, kLargest), CMatVector3(-kLargest, -kLargest, -kLargest));
        for (const Item* item : list) {
            const CMatBox& itemBox = TTypes::GetBox(*item);
            box.minimum.Minimize(itemBox.minimum);
            box.maximum.Maximize(itemBox.maximum);
        }
        root = new Node(box, list, params);
    }

    Node* GetRoot() const { return root; }

    Node* root = nullptr;
};
