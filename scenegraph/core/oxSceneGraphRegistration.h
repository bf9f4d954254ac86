#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <vector>

namespace ox {

// One streamable class of the library's registration table.
struct OX_SCENEGRAPH_API oxClassRegistration {
    const char* className;
    bool (*registerFactory)();
    bool (*unregisterFactory)();
};

// The classes whose factories the library registers, in the fixed order:
// the scene classes, then the shared arrays, then the settings record.
OX_SCENEGRAPH_API const std::vector<oxClassRegistration>& sceneGraphClassRegistrations();

// Registers (unregisters) every entry of the table in table order.
OX_SCENEGRAPH_API void registerSceneGraphFactories();
OX_SCENEGRAPH_API void unregisterSceneGraphFactories();

} // namespace ox
