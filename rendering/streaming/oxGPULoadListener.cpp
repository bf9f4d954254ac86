/*
 * Passes load reports on to the emitter by casting it to the listener type, which a client may
 * implement beside its own interface. A null emitter or one that does not listen is skipped
 * silently.
 */
#include "rendering/streaming/oxGPULoadListener.h"

#include "scenegraph/requests/oxResourceRequestClientInterface.h"

namespace ox {

void oxGPULoadListener::Notify(oxResourceRequestClientInterface* emitter, uint64_t resourceId)
{
    if (auto* listener = dynamic_cast<oxGPULoadListener*>(emitter))
        listener->mainthread_onLoadWithoutUpload(resourceId);
}

void oxGPULoadListener::NotifyTextureResidencyChanged(oxResourceRequestClientInterface* emitter, uint64_t resourceId)
{
    if (auto* listener = dynamic_cast<oxGPULoadListener*>(emitter))
        listener->mainthread_onTextureResidencyChanged(resourceId);
}

} // namespace ox
