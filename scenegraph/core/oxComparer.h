#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/stream/oxBaseStream.h"

#include <utility>
#include <vector>

namespace ox {

// Compares two object graphs object by object. Registering an object in a
// stream collects it and everything it refers to in a fixed order, so two
// graphs of the same shape pair up by position.
class OX_SCENEGRAPH_API oxComparer : public oxBaseStream {
public:
    using Difference = std::pair<oxRttiInterface*, oxRttiInterface*>;

    oxComparer();
    ~oxComparer() override;

    // A null object answers false. Appends each unequal pair (first graph's
    // object, second graph's object) to differences; graphs of different sizes
    // answer false and append nothing.
    bool equals(const oxRttiInterface* first, const oxRttiInterface* second, std::vector<Difference>& differences);

private:
    void resetTables();
};

} // namespace ox
