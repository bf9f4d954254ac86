#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <string>

namespace ox {

// A named pipeline configuration offered to the user. Modes are told apart
// by name only.
struct OX_SCENEGRAPH_API RenderingMode {
    explicit RenderingMode(std::string name = {}, std::string description = {})
        : mName(std::move(name)), mDescription(description.empty() ? "No description" : std::move(description))
    {
    }

    const std::string& getName() const { return mName; }
    const std::string& getDescription() const { return mDescription; }

    bool operator==(const RenderingMode& other) const { return mName == other.mName; }
    bool operator==(const std::string& name) const { return mName == name; }

    std::string mName;
    std::string mDescription;
};

} // namespace ox
