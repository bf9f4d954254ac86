#include "glview/oxGlView.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "system/LibInitCounter.h"

#include <QtCore/QtGlobal>

namespace ox {

namespace {
LibInitCounter sInitCounter("glview");
} // namespace

LibInitCounter& glViewInitCounter()
{
    return sInitCounter;
}

void initializeOxGlView()
{
    if (!sInitCounter.incrementInitCounter())
        return;
    initializeOxSceneGraph();
}

void terminateOxGlView()
{
    if (!sInitCounter.decrementInitCounter())
        return;
    terminateOxSceneGraph();
}

} // namespace ox
