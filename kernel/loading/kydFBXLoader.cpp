/*
 * Wraps the given component in a new kydInstance; a smart pointer holds the placeholder until the
 * returned pointer takes over.
 */
#include "kernel/loading/kydFBXLoader.h"

#include "kernel/database/kydInstance.h"

namespace kyd {

kydFBXLoader::kydFBXLoader() = default;

kydFBXLoader::~kydFBXLoader() = default;

ox::oxPointer<ox::oxSpatial> kydFBXLoader::instanciateComponent(ox::oxSpatial* component)
{
    ox::oxPointer<kydInstance> instance = new kydInstance;
    instance->setInstance(component);
    return instance.get();
}

} // namespace kyd
