/*
 * Serves a view's screenshot requests by passing them to the attached engine; without an engine
 * the result is false and the image pointer stays untouched.
 */
#include "scenegraph/engine/ox3DViewCoreInterface.h"

#include "scenegraph/engine/oxEngineInterface.h"

namespace ox {

bool ox3DViewCoreInterface::screenShotInternal(oxImage*& image)
{
    oxEngineInterface* engine = getEngine();
    return engine && engine->screenShot(image);
}

bool ox3DViewCoreInterface::screenShotInternal(const std::string& fileName)
{
    oxEngineInterface* engine = getEngine();
    return engine && engine->screenShot(fileName);
}

} // namespace ox
