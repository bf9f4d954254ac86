#include "scenegraph/engine/ox3DViewCoreInterface.h"

#include "scenegraph/engine/oxEngineInterface.h"

namespace ox {

bool ox3DViewCoreInterface::screenShotInternal(oxImage*& image)
{
    oxEngineInterface* engine = getEngine();
    return engine && engine->screenShot(image);
}

} // namespace ox
