/*
 * Follows the token stream of a VRML file and measures how deep its group nodes nest, so that
 * reading can stop at a bound. Each '{' opens a node and each '}' closes it, passing its depth to
 * the node around it. The depth of a DEF is stored under its name and counted again at each USE.
 * Once the bound is passed, accept() keeps returning false.
 */
#include "drivers/vrml/detail/VrmlNesting.h"

#include "drivers/vrml/detail/VrmlTokens.h"

#include <algorithm>

namespace ox::vrml {

bool VrmlNesting::accept(int token, std::string_view text)
{
    switch (token) {
    case VRML_DEF: mExpect = Expect::DefName; return !mPastBound;
    case VRML_USE: mExpect = Expect::UseName; return !mPastBound;
    case VRML_ID:
        if (mExpect == Expect::DefName) {
            // The name waits for the next '{', which attaches it to the node opened there.
            mPendingDefinition = text;
        } else if (mExpect == Expect::UseName) {
            const auto found = mDefinitions.find(std::string(text));
            // An unknown name counts as 0 levels. So does a USE inside its own DEF, as a depth is
            // stored only when the node closes.
            const size_t levels = found == mDefinitions.end() ? 0 : found->second;
            if (mOpen.empty() && levels > 0)
                ++mTopNodes;
            reach(levels);
        } else {
            mLastType = text;
        }
        mExpect = Expect::Any;
        return !mPastBound;
    case '{': {
        const bool group = mLastType == "Group" || mLastType == "Anchor" || mLastType == "Transform" ||
                           mLastType == "LOD" || mLastType == "Inline" || (mShapesAreNodes && mLastType == "Shape");
        // A top node that is no group (a shape) still makes a root needed.
        if (mOpen.empty() && (group || mLastType == "Shape"))
            ++mTopNodes;
        mOpen.push_back({group, std::move(mPendingDefinition), 0});
        // A moved-from string has no guaranteed content, so it is cleared before the next node can
        // inherit it.
        mPendingDefinition.clear();
        mLastType.clear();
        if (group && ++mOpenGroups > mMaxLevels)
            mPastBound = true;
        return !mPastBound;
    }
    case '}':
        if (!mOpen.empty())
            close();
        return !mPastBound;
    default: mExpect = Expect::Any; return !mPastBound;
    }
}

void VrmlNesting::close()
{
    Open open = std::move(mOpen.back());
    mOpen.pop_back();
    if (open.group)
        --mOpenGroups;
    // A Transform inside a Group closes with 1 level, and the Group then with 2. A node that is no
    // group passes on its children's depth unchanged.
    const size_t levels = open.below + (open.group ? 1 : 0);
    if (!open.definition.empty())
        mDefinitions[open.definition] = levels;
    reach(levels);
}

void VrmlNesting::reach(size_t levels)
{
    if (mOpen.empty()) {
        mDeepestTop = std::max(mDeepestTop, levels);
    } else {
        mOpen.back().below = std::max(mOpen.back().below, levels);
    }
    // With a bound of 5, a USE of 3 levels inside 3 open groups makes 6 and is refused.
    if (mOpenGroups + levels > mMaxLevels)
        mPastBound = true;
}

size_t VrmlNesting::levels() const
{
    // Nodes still open (a file cut short) count as far as they were read.
    size_t deepest = mDeepestTop;
    size_t below = 0;
    for (auto open = mOpen.rbegin(); open != mOpen.rend(); ++open) {
        below = std::max(below, open->below) + (open->group ? 1 : 0);
        deepest = std::max(deepest, below);
    }
    // Several top nodes need a common root, which adds a level: two flat Groups give 2.
    return deepest + (mTopNodes > 1 ? 1 : 0);
}

std::string VrmlNesting::refusal() const
{
    return "nodes nest " + std::to_string(levels()) + " levels deep, more than " + std::to_string(mMaxLevels);
}

} // namespace ox::vrml
