#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ox::vrml {

// The levels of nodes the scene of a file takes, followed token by token
// as the scanner hands them to the grammar: the grammar builds the scene
// from the innermost node out, so a file nesting too deep must be stopped
// before its nodes are read at all. Grouping nodes (Group, Anchor,
// Transform, LOD, Inline, and Shape when shapes load as nodes) are a level
// each, and a USE of a DEF name adds the levels of what the name defines.
// The scene's root is counted when the file holds more than one top node.
class VrmlNesting {
public:
    VrmlNesting(size_t maxLevels, bool shapesAreNodes) : mMaxLevels(maxLevels), mShapesAreNodes(shapesAreNodes) {}

    // One token (identifiers with their text); false once the nodes open
    // at this point nest past the bound.
    bool accept(int token, std::string_view text);
    // The levels of the whole scene, once the last token was accepted.
    size_t levels() const;
    bool tooDeep() const { return levels() > mMaxLevels; }
    // Why the file is refused.
    std::string refusal() const;

private:
    struct Open {
        bool group;
        std::string definition;
        size_t below;
    };
    void close();
    void reach(size_t levels);

    size_t mMaxLevels;
    bool mShapesAreNodes;
    std::vector<Open> mOpen;
    size_t mOpenGroups = 0;
    size_t mDeepestTop = 0;
    size_t mTopNodes = 0;
    std::unordered_map<std::string, size_t> mDefinitions;
    // What the identifiers just read are: a DEF's name, then the node's type.
    enum class Expect { Any, DefName, UseName } mExpect = Expect::Any;
    std::string mPendingDefinition;
    std::string mLastType;
    bool mPastBound = false;
};

} // namespace ox::vrml
