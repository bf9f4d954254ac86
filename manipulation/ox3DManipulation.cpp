/*
 * Hooks a callback into the overlay pass that empties the pass's geometry render batch when it is
 * handed a pass, and ignores the spatial. One counter shared by start-up and shut-down decides
 * which call registers or removes the callback, so the calls have to be paired.
 */
#include "manipulation/ox3DManipulation.h"

#include "manipulation/detail/ox3DManipulationAnalyse.h"

#include "rendering/overlay/ox2DPrimitivesPass.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "system/LibInitCounter.h"

namespace ox {

namespace {
LibInitCounter sInitCounter("3dmanip");
} // namespace

namespace detail {

void analyse3DManipulators(ox2DPrimitivesPass* pass, oxSpatial*)
{
    if (pass)
        pass->editGeometryRenderBatch().clear();
}

} // namespace detail

void initialize3DManipulationLibrary()
{
    if (!sInitCounter.incrementInitCounter())
        return;
    // False only says another start-up left it registered: nothing to undo.
    (void)ox2DPrimitivesPass::RegisterAnalyseFunction(&detail::analyse3DManipulators);
}

void terminate3DManipulationLibrary()
{
    if (!sInitCounter.decrementInitCounter())
        return;
    (void)ox2DPrimitivesPass::UnregisterAnalyseFunction(&detail::analyse3DManipulators);
}

} // namespace ox
