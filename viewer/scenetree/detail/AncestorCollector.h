#pragma once

#include "kernel/database/oxDMInstanceId.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kyd::detail {

// Gathers the ancestors of changed instances once each, so that their
// rolled-up values can be recomputed children first.
template <class ParentOf>
class AncestorCollector {
public:
    explicit AncestorCollector(ParentOf parentOf) : mParentOf(std::move(parentOf)) { mSeen.insert(0); }

    void add(oxDMInstanceId id, uint32_t depth)
    {
        // The depth bounds the climb: a damaged parent chain cannot loop.
        for (uint32_t level = depth; level > 0; --level) {
            const oxDMInstanceId parent = mParentOf(id);
            if (!mSeen.insert(parent.id).second)
                return;
            mEntries.emplace_back(parent, level - 1);
            id = parent;
        }
        const oxDMInstanceId parent = mParentOf(id);
        if (mSeen.insert(parent.id).second)
            mEntries.emplace_back(parent, 0);
    }

    // Deepest first; equal depths keep the order they were found in.
    const std::vector<std::pair<oxDMInstanceId, uint32_t>>& sorted()
    {
        std::stable_sort(mEntries.begin(), mEntries.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        return mEntries;
    }

private:
    ParentOf mParentOf;
    std::unordered_set<uint32_t> mSeen;
    std::vector<std::pair<oxDMInstanceId, uint32_t>> mEntries;
};

} // namespace kyd::detail
