/*
 * Takes a snapshot of the camera matrices, viewport, clear colour and two drawing switches from a
 * rendering context and compares two such snapshots, so that a pass can tell whether a later frame
 * draws with the same settings.
 */
#include "kernel/passes/kydKeptView.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"

#include "scenegraph/camera/oxCamera.h"

#include <cstring>

namespace kyd {

kydKeptView kydKeptView::Of(const ox::oxOpenGLPassRenderingContext& context)
{
    kydKeptView out;
    // Without a camera both matrices stay zero, so two snapshots taken without one still agree on
    // them.
    if (const ox::oxCamera* camera = context.getCamera()) {
        std::memcpy(out.viewProjection.data(), static_cast<const float*>(camera->getViewProjection()),
                    sizeof(out.viewProjection));
        std::memcpy(out.view.data(), static_cast<const float*>(camera->getView()), sizeof(out.view));
    }
    out.viewport = {context.getViewportOrigin().X(), context.getViewportOrigin().Y(), context.getViewportWidth(),
                    context.getViewportHeight()};
    out.clearColour = context.getClearColor();
    out.wireframe = context.mWireframe;
    out.backFaceCulling = context.mBackFaceCulling;
    return out;
}

bool kydKeptView::operator==(const kydKeptView& other) const
{
    // Floats are compared exactly: the slightest camera move makes the views differ.
    return viewProjection == other.viewProjection && view == other.view && viewport == other.viewport &&
           clearColour == other.clearColour && wireframe == other.wireframe &&
           backFaceCulling == other.backFaceCulling;
}

} // namespace kyd
