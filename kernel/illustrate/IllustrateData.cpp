#include "kernel/illustrate/IllustrateData.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/tools/MeasurementObject.h"

#include "glview/widgets/oxQtUtils.h"
#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/images/oxImage.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace kyd {

namespace {

constexpr int kThumbnailSize = 96;

// A thumbnail of a view that cannot be captured now.
QImage emptyScreenshot()
{
    return QImage(QStringLiteral(":/empty/empty/emptyScreenshot.png")).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

IllustrateData::IllustrateData(oxDMIApplication* application, const IllustrateId& id, const IllustrateId& parentId)
    : mApplication(application), mParentId(parentId), mId(id), mReferenceFrame(DefaultReferenceFrame())
{}

IllustrateData::IllustrateData(const IllustrateData& other) : IllustrateData(nullptr, 0, 0)
{
    *this = other;
}

IllustrateData& IllustrateData::operator=(const IllustrateData& other)
{
    if (this == &other)
        return *this;
    mApplication = other.mApplication;
    mParentId = other.mParentId;
    mId = other.mId;
    mName = other.mName;
    mThumbnailCapturePending = other.mThumbnailCapturePending;
    copyViewState(other);
    mCutPlanes = other.mCutPlanes;
    if (mApplication)
        installAsFrameUpdater();
    return *this;
}

IllustrateData::~IllustrateData()
{
    for (const auto& measurement : mMeasurements)
        disconnectMeasurement(measurement.get());
    mMeasurements.clear();
    if (mApplication)
        mApplication->removeFrameUpdater(this);
}

const Wm4::Matrix3<float>& IllustrateData::DefaultReferenceFrame()
{
    // The third column is minus unit Y with its zeros negative: frames are
    // compared byte for byte, so a frame written with positive zeros differs.
    static const Wm4::Matrix3<float> frame(1.0f, 0.0f, -0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, -0.0f);
    return frame;
}

void IllustrateData::installAsFrameUpdater()
{
    // Refused when installed already: a view is updated once per frame.
    (void)mApplication->installFrameUpdater(this);
}

void IllustrateData::onFrameUpdate()
{
    if (!mThumbnailCapturePending)
        return;
    captureThumbnail();
    mThumbnailCapturePending = false;
}

void IllustrateData::cancelTreatment()
{}

void IllustrateData::setApplication(oxDMIApplication* application)
{
    mApplication = application;
    if (mApplication)
        installAsFrameUpdater();
    for (const auto& object : mCutPlanes)
        if (object)
            object->setApplication(application);
    // A stored name spells the length in the display unit of the session that
    // saved it: it is written again in this session's unit, from the stored
    // result, which is in the model's own unit.
    for (const auto& measurement : mMeasurements)
        if (measurement && !measurement->getApplication()) {
            measurement->setApplication(application);
            measurement->updateDefaultName();
        }
    // Each connection would take one more capture per camera change.
    if (!mCameraConnected) {
        connect(&mCamera, &CameraData::cameraDataChanged, this, &IllustrateData::takeThumbnail);
        mCameraConnected = true;
    }
}

void IllustrateData::setName(const QString& name)
{
    if (name == mName)
        return;
    mName = name;
    emit nameChanged();
}

void IllustrateData::setCameraData(const CameraData& camera)
{
    mCamera = camera;
    if (isActiveIllustrateId())
        captureThumbnail();
}

bool IllustrateData::isActiveIllustrateId() const
{
    return mApplication && mApplication->getActiveIllustrateId() == mId;
}

void IllustrateData::setRootOrientation(const Wm4::Matrix3<float>& orientation)
{
    if (std::memcmp(&orientation, &mRootOrientation, sizeof(mRootOrientation)) == 0)
        return;
    mRootOrientation = orientation;
    emit rootOrientationChanged(mRootOrientation);
}

void IllustrateData::setReferenceFrame(const Wm4::Matrix3<float>& frame)
{
    if (std::memcmp(&frame, &mReferenceFrame, sizeof(mReferenceFrame)) == 0)
        return;
    mReferenceFrame = frame;
    if (mCamera.isSet() && mApplication)
        captureThumbnail();
    emit referenceFrameChanged(mReferenceFrame);
}

void IllustrateData::takeThumbnail()
{
    if (mApplication)
        captureThumbnail();
}

void IllustrateData::setThumbnail(const QImage& image)
{
    // The views stream writes 32-bit pixels whatever the capture gave.
    mThumbnail = image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
    emit thumbnailReady();
}

void IllustrateData::captureThumbnail()
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    if (!renderer || !isActiveIllustrateId() || !mCamera.isSet()) {
        setThumbnail(emptyScreenshot());
        return;
    }
    ox::oxEngineInterface* engine = renderer->getEngine();
    ox::ox3DViewCoreInterface* view = engine ? engine->getView() : nullptr;
    ox::oxImage* shot = nullptr;
    const bool taken = view && view->screenShot(shot);
    const ox::oxPointer<ox::oxImage> image(shot);
    // The conversion turns the bottom-up frame upright.
    const QImage picture = taken ? ox::oxQtUtils::oxImageToQImage(image) : QImage();
    if (picture.isNull()) {
        std::cerr << "Unable to convert image" << std::endl;
        return;
    }
    if (picture.width() < kThumbnailSize || picture.height() < kThumbnailSize) {
        setThumbnail(picture);
        return;
    }
    // The largest centred square inside the picture: a square reaching past
    // its edges would bring blank rows or columns into the thumbnail.
    const int side = std::min(picture.width(), picture.height());
    const QImage square = picture.copy((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
    setThumbnail(square.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void IllustrateData::cloneDataFrom(const IllustrateData& other, CutPlaneManager* manager)
{
    mName = QStringLiteral("%1 - copy").arg(other.mName);
    copyViewState(other);
    oxDMIApplication* application = manager ? manager->getApplication() : mApplication;
    for (const auto& source : other.mCutPlanes) {
        if (!source)
            continue;
        ox::oxPointer<CutPlaneObject> copy(new CutPlaneObject(application, source->getId(), source->getType()));
        copy->copyCutPlaneData(*source);
        mCutPlanes.push_back(copy);
    }
    emit thumbnailReady();
}

void IllustrateData::copyViewState(const IllustrateData& other)
{
    mThumbnail = other.mThumbnail;
    mCamera = other.mCamera;
    mRootOrientation = other.mRootOrientation;
    mReferenceFrame = other.mReferenceFrame;
    mInternalHidden = other.mInternalHidden;
    mInternalGhosted = other.mInternalGhosted;
    mTransformations = other.mTransformations;
    mActiveTransformation = other.mActiveTransformation;
    // Shared, not copied: a measurement belongs to every view that shows it.
    setMeasurements(other.mMeasurements);
    mTags = other.mTags;
    mMaterialDifferences = other.mMaterialDifferences;
}

} // namespace kyd
