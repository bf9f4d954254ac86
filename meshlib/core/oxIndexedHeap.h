#pragma once

#include "meshlib/oxMeshLibApi.h"

#include "system/oxAssert.h"

#include <cstdint>
#include <vector>

namespace ox {

// The keyed min-heap of the collapse loops: dense integer keys (edge
// indices) below the capacity, each with a handle so that it can be removed
// or re-costed in logarithmic time. A pointer-linked binary tree in a fixed
// pool: an insertion swaps the children of every node it passes on its way
// down, which keeps the tree balanced without a sift-up. The insertion and
// removal rules fix the order in which equal costs come out, which the
// collapse loops rely on being reproducible; an entry never displaces one of
// equal cost.
template <class Cost>
class oxIndexedHeapT {
public:
    struct Node {
        uint32_t key = 0;
        Cost cost = Cost();
        Node* left = nullptr;
        Node* right = nullptr;
        Node* parent = nullptr;
    };

    explicit oxIndexedHeapT(uint32_t capacity) : mHandles(capacity, nullptr), mPool(capacity) {}
    oxIndexedHeapT(const oxIndexedHeapT&) = delete;
    oxIndexedHeapT& operator=(const oxIndexedHeapT&) = delete;

    uint32_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    uint32_t capacity() const { return uint32_t(mHandles.size()); }
    bool contains(uint32_t key) const { return key < mHandles.size() && mHandles[key] != nullptr; }
    // The cheapest entry; only while not empty.
    const Node& top() const
    {
        OX_ASSERT(mRoot != nullptr);
        return *mRoot;
    }
    const Node* root() const { return mRoot; }

    // Inserts the key, or changes its cost. key < capacity().
    void update(uint32_t key, Cost cost)
    {
        OX_ASSERT(key < mHandles.size());
        remove(key);
        insertNode(key, cost, &mRoot, nullptr);
        ++mSize;
    }
    // Nothing happens for a key that is not in the heap.
    void remove(uint32_t key)
    {
        if (key >= mHandles.size() || !mHandles[key])
            return;
        Node* node = mHandles[key];
        if (node == mRoot) {
            removeNode(&mRoot);
        } else {
            Node* local = node;
            removeNode(&local);
        }
        mHandles[key] = nullptr;
        --mSize;
    }
    // Takes the cheapest entry off; only while not empty.
    Node pop()
    {
        const Node top = *mRoot;
        remove(top.key);
        return top;
    }

private:
    void insertNode(uint32_t key, Cost cost, Node** slot, Node* parent)
    {
        for (;;) {
            if (!*slot) {
                Node* node = &mPool[mSize];
                *node = Node{key, cost, nullptr, nullptr, parent};
                *slot = node;
                mHandles[key] = node;
                return;
            }
            Node* q = *slot;
            std::swap(q->left, q->right);
            if (cost < q->cost) {
                std::swap(key, q->key);
                std::swap(cost, q->cost);
                mHandles[q->key] = q;
            }
            slot = &q->left;
            parent = q;
        }
    }

    void removeNode(Node** slot)
    {
        Node* q = *slot;
        // Pull the cheaper child's entry up until q is a leaf; on equal
        // costs the right child comes up.
        while (q->left || q->right) {
            Node* chosen = (q->left && (!q->right || q->right->cost > q->left->cost)) ? q->left : q->right;
            q->key = chosen->key;
            q->cost = chosen->cost;
            mHandles[q->key] = q;
            q = chosen;
        }
        if (Node* parent = q->parent) {
            if (parent->left == q)
                parent->left = nullptr;
            else
                parent->right = nullptr;
        } else {
            mRoot = nullptr;
        }
        q->parent = nullptr;
        *slot = (*slot == q) ? nullptr : *slot;
        // Keep the pool dense: the last node in use moves into the hole.
        Node* last = &mPool[mSize - 1];
        if (q != last) {
            *q = *last;
            if (q->left)
                q->left->parent = q;
            if (q->right)
                q->right->parent = q;
            if (q->parent) {
                if (q->parent->left == last)
                    q->parent->left = q;
                else
                    q->parent->right = q;
            }
            if (mRoot == last)
                mRoot = q;
            mHandles[q->key] = q;
        }
    }

    std::vector<Node*> mHandles;
    std::vector<Node> mPool;
    Node* mRoot = nullptr;
    uint32_t mSize = 0;
};

// The collapse loops' heap of float costs; the minimum-degree ordering uses
// the same tree with unsigned priorities.
using oxIndexedHeap = oxIndexedHeapT<float>;

} // namespace ox
