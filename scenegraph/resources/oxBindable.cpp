/*
 * Binds and unbinds a resource's GPU copy, with one AddBond per accepted bind and one RemoveBond
 * per matching unbind; release() invokes the callback but clears neither field itself.
 */
#include "scenegraph/resources/oxBindable.h"

#include "scenegraph/engine/oxLightRenderer.h"

namespace ox {

void oxBindable::release()
{
    if (mRelease)
        mRelease(this);
}

void oxBindable::onLoad(ReleaseFunction release, oxResourceIdentifier* identifier)
{
    if (mIdentifier)
        return;
    mRelease = release;
    mIdentifier = identifier;
    oxLightRenderer::AddBond();
}

void oxBindable::onRelease(oxResourceIdentifier* identifier)
{
    if (identifier != mIdentifier || !mIdentifier)
        return;
    mRelease = nullptr;
    mIdentifier = nullptr;
    oxLightRenderer::RemoveBond();
}

} // namespace ox
