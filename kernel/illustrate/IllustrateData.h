#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/application/kydFrameUpdater.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/illustrate/CameraData.h"
#include "kernel/illustrate/IllustrateId.h"
#include "kernel/materials/MaterialDifference.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <QtGui/QImage>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <vector>

namespace kyd {

class CutPlaneManager;
class CutPlaneObject;
class MeasurementObject;
class oxDMIApplication;
using CutPlaneId = int32_t;
using MeasurementId = unsigned;

// One illustrate view: a saved view of the model with its name, camera,
// frames, thumbnail, hidden and ghosted instances, tags, measurements, cut
// planes, transformation history and material changes. The application
// keeps the list of views; a view follows the frames through the
// application's frame updaters once it has an application.
//
// Instance states are not the view's: they are the application's live state
// words (4 bits per instance, 16 per word, 1 hidden, 2 ghosted); the view
// keeps a copy of the two bits in its internal lists.
class KYD_KERNEL_API IllustrateData : public QObject, public kydFrameUpdater {
    Q_OBJECT
public:
    enum RendererState : int32_t { Hidden = 0, Ghosted = 1 };

    // One step of the transformation history. mode: 0 translation, 1
    // rotation, 2 scale, 4 align; other kinds are kept but not counted.
    struct KYD_KERNEL_API Transformation {
        std::vector<oxDMInstanceId> instances;
        ox::oxGenericTransformation<float> transformation;
        int mode = 0;
    };

    using TagMap = std::map<QString, std::set<oxDMInstanceId>>;
    using MaterialDifferences = std::map<MaterialId, MaterialDifference>;
    using Measurements = std::vector<ox::oxPointer<MeasurementObject>>;
    using CutPlanes = std::vector<ox::oxPointer<CutPlaneObject>>;

    // Not installed as frame updater yet: setApplication does it.
    IllustrateData(oxDMIApplication* application, const IllustrateId& id, const IllustrateId& parentId);
    // An empty view, then assignment.
    IllustrateData(const IllustrateData& other);
    // Shares cut planes and measurements; installs the view with the
    // copied application. Emits no view signal.
    IllustrateData& operator=(const IllustrateData& other);
    // Leaves the application's frame updaters.
    ~IllustrateData() override;

    void onFrameUpdate() override;
    void cancelTreatment() override;

    // Name "<other> - copy"; cut planes are new objects of the manager's
    // application, measurements are shared.
    void cloneDataFrom(const IllustrateData& other, CutPlaneManager* manager);

    // Identity, name and camera.
    oxDMIApplication* getApplication() const { return mApplication; }
    // Installs the view as frame updater and hands the application to its
    // cut planes. The camera is connected to the thumbnail once, however
    // often the application is set.
    void setApplication(oxDMIApplication* application);
    const IllustrateId& getIllustrateId() const { return mId; }
    const IllustrateId& getId() const { return mId; }
    void setIllustrateId(const IllustrateId& id) { mId = id; }
    const IllustrateId& getParentIllustrateId() const { return mParentId; }
    const IllustrateId& getParentId() const { return mParentId; }
    const QString& getName() const { return mName; }
    void setName(const QString& name);
    const CameraData& getCameraData() const { return mCamera; }
    CameraData& editCameraData() { return mCamera; }
    // The active view renews its thumbnail at once.
    void setCameraData(const CameraData& camera);
    bool isActiveIllustrateId() const;
    bool isThumbnailCapturePending() const { return mThumbnailCapturePending; }

    // Frames, compared byte for byte (a negative zero differs).
    const Wm4::Matrix3<float>& getRootOrientation() const { return mRootOrientation; }
    void setRootOrientation(const Wm4::Matrix3<float>& orientation);
    // Columns: unit X, unit Z and minus unit Y by default.
    const Wm4::Matrix3<float>& getReferenceFrame() const { return mReferenceFrame; }
    void setReferenceFrame(const Wm4::Matrix3<float>& frame);
    static const Wm4::Matrix3<float>& DefaultReferenceFrame();

    // A square ARGB32 picture (96 x 96 when captured from a large view).
    const QImage& getThumbnail() const { return mThumbnail; }

    // Instance states on the application's words; ids past the words are
    // skipped (tests answer false). Hidden and Ghosted emit their signal,
    // even for an empty list.
    void addInstancesToState(RendererState state, const std::vector<oxDMInstanceId>& ids);
    void removeInstancesFromState(RendererState state, const std::vector<oxDMInstanceId>& ids);
    bool isInstanceHidden(const oxDMInstanceId& id) const;
    bool isInstanceGhosted(const oxDMInstanceId& id) const;
    std::vector<oxDMInstanceId> getHiddenInstances() const;
    std::vector<oxDMInstanceId> getVisibleInstances() const;
    std::vector<oxDMInstanceId> getGhostedInstances() const;
    std::vector<oxDMInstanceId> getUnGhostedInstances() const;
    // Copies the live hidden and ghosted bits into the view, and back.
    void saveInternalData();
    void applyInternalData();
    // The states of a view that is not active live in its internal lists
    // only: an edit of such a view goes there and leaves the live words to
    // the active view. The lists stay ascending, each id once.
    void changeInternalInstancesState(RendererState state, const std::vector<oxDMInstanceId>& ids, bool set);
    const std::vector<oxDMInstanceId>& getInternalHiddenInstances() const { return mInternalHidden; }
    const std::vector<oxDMInstanceId>& getInternalGhostedInstances() const { return mInternalGhosted; }

    // Material changes of this view against the collected materials.
    const MaterialDifferences& getMaterialDifferences() const { return mMaterialDifferences; }
    MaterialDifferences& editMaterialDifferences() { return mMaterialDifferences; }

    // Tags: a tag lives while it holds instances (or right after addTag).
    TagMap::iterator addTag(const QString& name);
    void tagInstances(const QString& name, const std::vector<oxDMInstanceId>& ids);
    void tagInstance(const QString& name, const oxDMInstanceId& id);
    void untagInstances(const QString& name, const std::vector<oxDMInstanceId>& ids);
    void untagInstance(const QString& name, const oxDMInstanceId& id);
    void removeTag(const QString& name);
    std::vector<QString> getTagsFromInstanceId(const oxDMInstanceId& id) const;
    const TagMap& getTagMap() const { return mTags; }
    TagMap& editTagMap() { return mTags; }

    // Measurements, found by id; a null measurement is refused.
    void addMeasurementObject(MeasurementObject* measurement);
    void removeMeasurementObject(const MeasurementId& id);
    const MeasurementObject* getMeasurementObject(const MeasurementId& id) const;
    MeasurementObject* editMeasurementObject(const MeasurementId& id);
    // Moves the signal connections to the new list; emits nothing.
    void setMeasurements(const Measurements& measurements);
    const Measurements& getMeasurementObjects() const { return mMeasurements; }
    Measurements& editMeasurementObjects() { return mMeasurements; }

    // Cut planes (no signals); a null object is refused.
    void addCutPlaneObject(CutPlaneObject* object);
    void removeCutPlaneObject(const CutPlaneId& id);
    const CutPlanes& getCutPlaneObjects() const { return mCutPlanes; }
    CutPlanes& editCutPlaneObjects() { return mCutPlanes; }
    CutPlaneObject* editCutPlaneObject(const CutPlaneId& id);
    void setCutPlaneObjects(const CutPlanes& objects);

    // Transformation history: records up to the active index are in effect.
    int addTransformation(const std::vector<oxDMInstanceId>& ids, const ox::oxGenericTransformation<float>& t,
                          int mode);
    bool removeTransformation(unsigned index);
    void setActiveTransformIndex(int index);
    int getActiveTransformIndex() const { return mActiveTransformation; }
    unsigned getNbTransformations() const { return unsigned(mTransformations.size()); }
    const std::list<Transformation>& getTransformations() const { return mTransformations; }
    // The active index becomes the last record.
    void setTransformations(const std::list<Transformation>& transformations);
    void editLastTransformationTranslate(const Wm4::Vector3<float>& delta);
    bool isTransformed(const oxDMInstanceId& id) const;
    void getTransformedInstances(std::vector<oxDMInstanceId>& out) const;

signals:
    void nameChanged();
    void thumbnailReady();
    void hiddenGeometriesChanged();
    void ghostedGeometriesChanged();
    void transformationAdded();
    void transformationChanged();
    void activeTransformIndexChanged();
    void measurementAdded();
    void measurementChanged();
    void measurementUpdated();
    void tagAdded(QString name);
    void tagContentChanged(QString name);
    void tagRemoved(QString name);
    void rootOrientationChanged(Wm4::Matrix3<float> orientation);
    void referenceFrameChanged(Wm4::Matrix3<float> frame);

public slots:
    // Captures at once when the view has an application.
    void takeThumbnail();

protected:
    // The views stream reads a view through the protected setters.
    friend class IllustrateViewRecord;

    void captureThumbnail();
    // Kept as ARGB32 whatever the layout given.
    void setThumbnail(const QImage& image);
    void addInstanceToState(RendererState state, const oxDMInstanceId& id);
    void removeInstanceFromState(RendererState state, const oxDMInstanceId& id);
    void retrieveInstanceIdVector(RendererState state, unsigned value, std::vector<oxDMInstanceId>& out) const;
    void setInternalHiddenInstances(const std::vector<oxDMInstanceId>& ids) { mInternalHidden = ids; }
    void setInternalGhostedInstances(const std::vector<oxDMInstanceId>& ids) { mInternalGhosted = ids; }
    void setMeasurementObjects(const Measurements& measurements);
    void setActiveTransformIndexSilently(int index) { mActiveTransformation = index; }

private:
    void installAsFrameUpdater();
    void connectMeasurement(MeasurementObject* measurement);
    void disconnectMeasurement(MeasurementObject* measurement);
    void countEvent(const char* prefix, bool created);
    static const char* TransformationCounter(int mode);
    std::vector<uint64_t>* editStateWords() const;
    std::vector<oxDMInstanceId> instancesWhere(RendererState state, unsigned value) const;
    void changeInstancesState(RendererState state, const std::vector<oxDMInstanceId>& ids, bool set);
    // What a copy and a clone both take over.
    void copyViewState(const IllustrateData& other);

    oxDMIApplication* mApplication;
    IllustrateId mParentId;
    IllustrateId mId;
    QString mName;
    QImage mThumbnail;
    CameraData mCamera;
    Wm4::Matrix3<float> mRootOrientation = Wm4::Matrix3<float>::IDENTITY;
    Wm4::Matrix3<float> mReferenceFrame;
    std::vector<oxDMInstanceId> mInternalHidden;
    std::vector<oxDMInstanceId> mInternalGhosted;
    MaterialDifferences mMaterialDifferences;
    std::list<Transformation> mTransformations;
    int mActiveTransformation = -1;
    CutPlanes mCutPlanes;
    Measurements mMeasurements;
    TagMap mTags;
    bool mThumbnailCapturePending = false;
    bool mCameraConnected = false;
};

} // namespace kyd
