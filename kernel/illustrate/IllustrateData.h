#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/application/kydFrameUpdater.h"
#include "kernel/illustrate/CameraData.h"
#include "kernel/illustrate/IllustrateId.h"

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <QtCore/QObject>

#include <cstdint>
#include <vector>

namespace kyd {

class CutPlaneObject;
class MeasurementObject;
class oxDMIApplication;
using CutPlaneId = int32_t;

// One illustrate view: a saved view of the model with its own camera. The
// application keeps the list of views; a view follows the frames through
// the application's frame updaters once it is installed there.
class KYD_KERNEL_API IllustrateData : public QObject, public kydFrameUpdater {
    Q_OBJECT
public:
    // Not installed as frame updater yet.
    IllustrateData(oxDMIApplication* application, const IllustrateId& id, const IllustrateId& parentId);
    // Leaves the application's frame updaters.
    ~IllustrateData() override;

    void onFrameUpdate() override;
    void cancelTreatment() override;

    oxDMIApplication* getApplication() const { return mApplication; }
    // A view read from a document joins the application it is imported into.
    void setApplication(oxDMIApplication* application) { mApplication = application; }
    const IllustrateId& getId() const { return mId; }
    const IllustrateId& getParentId() const { return mParentId; }
    const CameraData& getCameraData() const { return mCamera; }
    CameraData& editCameraData() { return mCamera; }
    bool isThumbnailCapturePending() const { return mThumbnailCapturePending; }
    // The view's own instance states: 4 bits per instance id, 16 per word
    // (1 hidden); an id beyond the words has none set.
    const std::vector<uint64_t>& getInstanceStates() const { return mInstanceStates; }
    std::vector<uint64_t>& editInstanceStates() { return mInstanceStates; }

    // Cut planes, measurements and the reference frame of the view.
    const std::vector<ox::oxPointer<CutPlaneObject>>& getCutPlaneObjects() const { return mCutPlanes; }
    std::vector<ox::oxPointer<CutPlaneObject>>& editCutPlaneObjects() { return mCutPlanes; }
    // Holds a reference; both count in the usage report.
    void addCutPlaneObject(CutPlaneObject* object);
    void removeCutPlaneObject(const CutPlaneId& id);
    const std::vector<ox::oxPointer<MeasurementObject>>& getMeasurements() const { return mMeasurements; }
    std::vector<ox::oxPointer<MeasurementObject>>& editMeasurements() { return mMeasurements; }
    // Columns: the X, up and Z axes.
    const Wm4::Matrix3<float>& getReferenceFrame() const { return mReferenceFrame; }
    // Updates the model manager's current frame and renews the thumbnail
    // when the frame differs.
    void setReferenceFrame(const Wm4::Matrix3<float>& frame);

signals:
    void referenceFrameChanged();

public slots:
    // The thumbnail is captured on a later frame.
    void takeThumbnail();

private:
    oxDMIApplication* mApplication;
    IllustrateId mParentId;
    IllustrateId mId;
    CameraData mCamera;
    std::vector<uint64_t> mInstanceStates;
    bool mThumbnailCapturePending = false;
    std::vector<ox::oxPointer<CutPlaneObject>> mCutPlanes;
    std::vector<ox::oxPointer<MeasurementObject>> mMeasurements;
    Wm4::Matrix3<float> mReferenceFrame = Wm4::Matrix3<float>::IDENTITY;
};

} // namespace kyd
