#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <map>
#include <string>
#include <utility>

namespace ox {

// Variables known while one configuration compiles: the globals and what the
// passes compiled so far have published. Every log message ends with "\n".
class OX_SCENEGRAPH_API oxGenericPassPipelineCompileContext {
public:
    using VariableMap = std::map<std::string, std::pair<std::string, void*>>;

    // Adds the entries of other whose names are not yet known here.
    void merge(const oxGenericPassPipelineCompileContext* other);

    VariableMap mGlobalVariables;
    VariableMap mOutputVariables;
    std::string mLog;
    bool mSuccess = true;
};

} // namespace ox
