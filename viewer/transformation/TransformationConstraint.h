#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMInstanceId.h"
// moc reads only the classes: it does not parse the C++20 library headers below.
#ifndef Q_MOC_RUN
#include "kernel/tools/FeatureManager.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector3.h"
#endif

#include <QtCore/QObject>

#include <vector>

namespace ox {
class oxSpatial;
} // namespace ox

namespace kyd {

class ViewerApp;
class oxDMIApplication;

// The align mode of the transformation tool: the instances to move are
// selected, a feature is picked on them (a point with its normal, a
// straight edge or an arc), then one on another instance; the rigid
// transformation that brings the first onto the second is recorded at once
// as an align record, and can be flipped, limited to a translation or
// offset until it is validated or cancelled. Each preview is one undo step:
// replacing or cancelling it undoes that step, so the undo stack and the
// view's active index always agree. GUI thread only.
class KYD_VIEWER_API TransformationConstraint : public QObject {
    Q_OBJECT
public:
    enum Step : int { SelectObjects = 0, PickOrigin = 1, PickTarget = 2, Preview = 3 };
    static constexpr float kPi = 3.1415927f;

    explicit TransformationConstraint(ViewerApp* controller);
    ~TransformationConstraint() override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return mEnabled; }
    int getStep() const { return mStep; }
    void setStep(int step);
    float getOffset() const { return mOffset; }
    void setOffset(float offset);
    // Qt::Checked (2) moves without turning.
    void setSkipRotation(int state);
    bool isOnlyTranslation() const { return mOnlyTranslation; }
    void flip();
    float getFlipAngle() const { return mFlipAngle; }
    void applyPreview();
    // Takes the preview back out of the view's records (an undo of its step)
    // and returns to the selection of the objects.
    void cancel();
    // Keeps the preview and returns to the selection of the objects.
    void validate();
    void displayFeature(size_t index);
    void clearFeatureDisplays();

    // The oriented points in world space, as a picked feature sets them.
    void setOrigin(const Wm4::Vector3<float>& point, const Wm4::Vector3<float>& direction, int kind);
    void setTarget(const Wm4::Vector3<float>& point, const Wm4::Vector3<float>& direction, int kind);
    const std::vector<oxDMInstanceId>& getObjects() const { return mObjects; }
    void setObjects(const std::vector<oxDMInstanceId>& ids) { mObjects = ids; }
    const std::vector<FeatureManager::SelectedFeature>& getPickedFeatures() const { return mPicked; }
    // The world transformation of the preview in force; identity without one.
    const ox::oxGenericTransformation<float>& getPreviewTransformation() const { return mPreviewTransformation; }
    bool hasRecordedPreview() const { return mPreviewRecorded; }

    // The world position and unit direction of a point, line or arc feature
    // for an instance placed at `world`; false for other kinds.
    static bool ReadFeature(const ox::oxSingleFeature& feature, const ox::oxGenericTransformation<float>& world,
                            Wm4::Vector3<float>& point, Wm4::Vector3<float>& direction);

public slots:
    void onFeatureChanged();
    void onSelectionChanged();

signals:
    void constraintStepChanged(int step);

private:
    void replacePreview();
    bool undoPreview();
    // The flip the preview starts with, by the kinds and directions picked.
    float defaultFlipAngle() const;

    ViewerApp* mController;
    oxDMIApplication* mApplication;
    bool mEnabled = false;
    int mStep = Preview;
    std::vector<oxDMInstanceId> mObjects;
    float mFlipAngle = 0.0f;
    float mOffset = 0.0f;
    bool mOnlyTranslation = false;
    Wm4::Vector3<float> mOriginDirection{0.0f, 0.0f, 1.0f};
    Wm4::Vector3<float> mTargetDirection{0.0f, 0.0f, 1.0f};
    Wm4::Vector3<float> mOriginPoint{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> mTargetPoint{0.0f, 0.0f, 0.0f};
    int mOriginKind = 0;
    int mTargetKind = 0;
    // Each holds a reference: the feature manager frees its own when cleared
    // while the preview still shows and reads them.
    std::vector<FeatureManager::SelectedFeature> mPicked;
    std::vector<ox::oxPointer<ox::oxSpatial>> mDisplays;
    ox::oxGenericTransformation<float> mPreviewTransformation;
    // The undo step of the preview in force, by its place on the stack.
    bool mPreviewRecorded = false;
    int mPreviewStackIndex = -1;
};

} // namespace kyd
