#include "scenegraph/testsupport/oxTestFactories.h"

#include "scenegraph/animation/oxAutoRotationSystemMD.h"

#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/core/oxSceneGraphRegistration.h"
#include "scenegraph/testsupport/oxTestObjects.h"

namespace ox::test {

void ensureTestFactories()
{
    oxRttiInterface::CreateFactoryMap();
    registerSceneGraphFactories();
    registerTestTypes();
    // The library leaves this factory to its clients; the stream tests and
    // the fuzzer read its records.
    oxAutoRotationSystemMD::RegisterFactory();
}

} // namespace ox::test
