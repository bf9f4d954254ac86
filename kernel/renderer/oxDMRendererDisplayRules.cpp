/*
 * Decides from an item's visibility flag, its metadata and the space being shown whether the item
 * is displayed, ghosted or solid. The answers depend on the arguments alone, and null metadata
 * counts as neither ghosted nor solid.
 */
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

namespace kyd {

bool oxDMRenderer::IsObjectGhosted(const RendererMetaData* md, VisibleSpace space, bool ignoreXRay)
{
    if (space != NormalSpace && space != HiddenSpace)
        return false;
    // Selection wins over ghosting: a selected item is not ghosted, even with its ghost flag or
    // X-ray set.
    if (!md || md->isSelected())
        return false;
    return md->isGhosted() || (!ignoreXRay && md->isXRay());
}

bool oxDMRenderer::IsObjectGhosted(bool visible, const RendererMetaData* md, VisibleSpace space, bool ignoreXRay)
{
    if (!IsObjectGhosted(md, space, ignoreXRay))
        return false;
    // Only NormalSpace and HiddenSpace get this far. HiddenSpace turns the flag round, so a
    // ghosted item counts there when it is not visible.
    return space == NormalSpace ? visible : !visible;
}

bool oxDMRenderer::IsObjectDisplayed(bool ignoreVisibleSpace, bool visible, const RendererMetaData* md,
                                     VisibleSpace space)
{
    if (ignoreVisibleSpace)
        return visible;
    switch (space) {
    case NormalSpace:
        return visible;
    case HiddenSpace:
        return !visible;
    case GhostSpace:
        return md && md->isGhosted();
    }
    return false;
}

void oxDMRenderer::IsObjectDisplayed(bool ignoreVisibleSpace, bool visible, const RendererMetaData* md,
                                     VisibleSpace space, bool& displayed, bool& solid)
{
    if (ignoreVisibleSpace) {
        displayed = visible;
        solid = false;
        return;
    }
    const bool ghosted = md && md->isGhosted();
    switch (space) {
    case NormalSpace:
        displayed = visible;
        solid = visible && md && !md->isGhosted();
        return;
    case HiddenSpace:
        displayed = !visible;
        solid = !visible && md && !md->isGhosted();
        return;
    case GhostSpace:
        displayed = ghosted;
        // Solid follows the ghost flag here, the reverse of the two cases above, and visibility
        // plays no part.
        solid = ghosted;
        return;
    }
    displayed = false;
    solid = false;
}

} // namespace kyd
