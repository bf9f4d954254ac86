/*
 * Finds the scene objects that cut planes work with by going from the application to its renderer,
 * and answers identity or null where a link is absent. Nothing is cached here, so each call asks
 * the application again.
 */
#include "kernel/cutplanes/detail/CutPlaneScene.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxNode.h"

namespace kyd::detail {

namespace {

oxDMRenderer* rendererOf(const oxDMIApplication* application)
{
    return application ? application->getDMRenderer() : nullptr;
}

} // namespace

ox::oxGenericTransformation<float> modelRootTransform(const oxDMIApplication* application)
{
    const oxDMRenderer* renderer = rendererOf(application);
    // Identity makes local and world placement the same while there is no model root.
    if (!renderer || !renderer->getModelRoot())
        return ox::oxGenericTransformation<float>();
    return renderer->getModelRoot()->getLocalTransform();
}

ox::oxNode* cutPlaneRoot(const oxDMIApplication* application)
{
    const oxDMRenderer* renderer = rendererOf(application);
    return renderer ? renderer->getCutPlaneRoot() : nullptr;
}

ox::oxScene* engineScene(const oxDMIApplication* application)
{
    const oxDMRenderer* renderer = rendererOf(application);
    if (!renderer)
        return nullptr;
    // An engine that has no scene yet also falls through to the renderer's scene, which may itself
    // be null.
    if (renderer->getEngine() && renderer->getEngine()->getScene())
        return renderer->getEngine()->getScene();
    return renderer->getScene();
}

} // namespace kyd::detail
