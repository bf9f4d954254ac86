#include "scenegraph/testsupport/oxTestFactories.h"

#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/core/oxSceneGraphRegistration.h"
#include "scenegraph/testsupport/oxTestObjects.h"

namespace ox::test {

void ensureTestFactories()
{
    oxRttiInterface::CreateFactoryMap();
    registerSceneGraphFactories();
    registerTestTypes();
}

} // namespace ox::test
