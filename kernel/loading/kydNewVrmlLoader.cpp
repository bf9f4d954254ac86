#include "kernel/loading/kydNewVrmlLoader.h"

#include "kernel/database/kydInstance.h"

namespace kyd {

kydNewVrmlLoader::kydNewVrmlLoader()
{
    setForceCompression(false);
}

kydNewVrmlLoader::~kydNewVrmlLoader() = default;

ox::oxSpatial* kydNewVrmlLoader::instanciateComponent(const ox::oxSpatial* spatial) const
{
    auto* instance = new kydInstance;
    // The placeholder only shares the node; the copy made from it later is
    // what may change.
    instance->setInstance(const_cast<ox::oxSpatial*>(spatial));
    return instance;
}

} // namespace kyd
