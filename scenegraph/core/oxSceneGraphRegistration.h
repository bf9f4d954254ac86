#pragma once

#include <vector>

namespace ox {

// One streamable class of the library's registration table.
struct oxClassRegistration {
    const char* className;
    bool (*registerFactory)();
    bool (*unregisterFactory)();
};

// The classes whose factories the library registers, in the fixed order:
// the scene classes, then the shared arrays, then the settings record.
const std::vector<oxClassRegistration>& sceneGraphClassRegistrations();

// Registers (unregisters) every entry of the table in table order.
void registerSceneGraphFactories();
void unregisterSceneGraphFactories();

} // namespace ox
