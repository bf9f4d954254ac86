#include "kernel/illustrate/IllustrateData.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/tools/MeasurementObject.h"

#include <algorithm>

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

void IllustrateData::addCutPlaneObject(CutPlaneObject* object)
{
    if (!object)
        return;
    mCutPlanes.emplace_back(object);
    if (mApplication)
        mApplication->editActivityReport().updateCount("authoring/cutplane/created", 1, true);
}

void IllustrateData::removeCutPlaneObject(const CutPlaneId& id)
{
    const auto found = std::find_if(mCutPlanes.begin(), mCutPlanes.end(),
                                    [id](const ox::oxPointer<CutPlaneObject>& object) {
                                        return object && object->getId() == id;
                                    });
    if (found == mCutPlanes.end())
        return;
    mCutPlanes.erase(found);
    if (mApplication)
        mApplication->editActivityReport().updateCount("authoring/cutplane/deleted", 1, true);
}

void IllustrateData::setReferenceFrame(const Wm4::Matrix3<float>& frame)
{
    const bool differs = frame != mReferenceFrame;
    mReferenceFrame = frame;
    if (mApplication && mApplication->getDMManager())
        mApplication->getDMManager()->setReferenceFrame(frame.GetColumn(0), frame.GetColumn(1), frame.GetColumn(2),
                                                        false);
    emit referenceFrameChanged();
    if (differs)
        takeThumbnail();
}

void IllustrateData::takeThumbnail()
{
    mThumbnailCapturePending = true;
}

} // namespace kyd
