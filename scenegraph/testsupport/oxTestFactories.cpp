#include "scenegraph/testsupport/oxTestFactories.h"

#include "scenegraph/oxRttiInterface.h"
#include "scenegraph/oxSceneGraphRegistration.h"
#include "scenegraph/testsupport/oxTestObjects.h"

namespace ox::test {

void ensureTestFactories()
{
    oxRttiInterface::CreateFactoryMap();
    registerSceneGraphFactories();
    registerTestTypes();
}

} // namespace ox::test
