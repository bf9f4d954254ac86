#include "meshlib/core/oxMeshLib.h"

#include "meshlib/simplification/oxSimplificationGeometry.h"

#include "system/LibInitCounter.h"

namespace ox {

namespace {

LibInitCounter& counter()
{
    static LibInitCounter instance("mesh");
    return instance;
}

} // namespace

void initializeOxMeshLibrary()
{
    if (counter().incrementInitCounter())
        (void)oxSimplificationGeometry::RegisterFactory();
}

void terminateOxMeshLibrary()
{
    // The counter refuses to go below zero, so a stray terminate changes
    // nothing and the next start still registers the type.
    if (counter().decrementInitCounter())
        (void)oxSimplificationGeometry::UnRegisterFactory();
}

} // namespace ox
