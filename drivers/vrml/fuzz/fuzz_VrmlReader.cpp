// The scanner, the grammar and the node parsers over arbitrary bytes in
// memory, with the scene graph started: every node type, DEF and USE, face
// sets and transforms are built from what the input says.
#include "drivers/vrml/detail/VrmlLoader.h"
#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "scenegraph/core/oxSceneGraph.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        ox::initializeOxSceneGraph();
        return true;
    }();
    (void)started;
    static ox::oxVrmlMeshDriver driver;
    static ox::vrml::VrmlLoader loader(driver);
    (void)loader.loadMemory(reinterpret_cast<const char*>(data), size, driver.getDefaultMaterial(), "/nonexistent");
    loader.clearResults();
    return 0;
}
