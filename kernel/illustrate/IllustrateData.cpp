#include "kernel/illustrate/IllustrateData.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

IllustrateData::IllustrateData(oxDMIApplication* application, const IllustrateId& id, const IllustrateId& parentId)
    : mApplication(application), mParentId(parentId), mId(id)
{}

IllustrateData::~IllustrateData()
{
    if (mApplication)
        mApplication->removeFrameUpdater(this);
}

void IllustrateData::onFrameUpdate()
{}

void IllustrateData::cancelTreatment()
{}

void IllustrateData::takeThumbnail()
{
    mThumbnailCapturePending = true;
}

} // namespace kyd
