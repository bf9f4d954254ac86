/*
 * Compares two object graphs by registering each in turn and matching the resulting lists by
 * position. Registration order therefore matters as well as content.
 */
#include "scenegraph/core/oxComparer.h"

namespace ox {

oxComparer::oxComparer() : oxBaseStream(nullptr)
{}

oxComparer::~oxComparer() = default;

void oxComparer::resetTables()
{
    clearObjectMap();
    RemoveAllToLevel();
}

bool oxComparer::equals(const oxRttiInterface* first, const oxRttiInterface* second,
                        std::vector<Difference>& differences)
{
    if (!first || !second)
        return false;
    resetTables();
    first->Register(*this);
    // A copy, because the second registration reuses mOrdered.
    const std::vector<const oxRttiInterface*> firstObjects = mOrdered;

    resetTables();
    second->Register(*this);
    const std::vector<const oxRttiInterface*>& secondObjects = mOrdered;

    // Graphs of different size are unequal, with no difference recorded.
    if (firstObjects.size() != secondObjects.size())
        return false;
    bool equal = true;
    for (size_t i = 0; i < firstObjects.size(); ++i) {
        // The loop does not stop at a mismatch, so every differing pair is appended.
        if (!firstObjects[i]->Equals(secondObjects[i])) {
            differences.emplace_back(const_cast<oxRttiInterface*>(firstObjects[i]),
                                     const_cast<oxRttiInterface*>(secondObjects[i]));
            equal = false;
        }
    }
    return equal;
}

} // namespace ox
