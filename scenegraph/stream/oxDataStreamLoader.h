#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

class oxBaseStream;
class oxLink;
class oxObject;
class oxProgressNotifierInterface;

// Loads the bulk data of one type, possibly on threads of its own, while the
// records are read. Registered with a stream per type; not owned by it.
class OX_SCENEGRAPH_API oxDataStreamLoader {
public:
    virtual ~oxDataStreamLoader() = default;
    // Called by a class's Load to hand over the loading of that object's data.
    virtual bool onLoadData(oxObject* object, oxBaseStream& stream, oxLink* link) = 0;
    // Called after every object read; false stops a file load.
    virtual bool onCheckData() = 0;
    // Called once at the end of a load; false marks the load failed.
    virtual bool onWaitForFinished(oxProgressNotifierInterface* notifier) = 0;
    // Called when a load fails.
    virtual void cancelLoading() = 0;
};

} // namespace ox
