#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydFrameUpdater.h"
#include "kernel/illustrate/IllustrateId.h"

// moc reads only the classes: it does not parse the C++20 library headers below.
#ifndef Q_MOC_RUN
#include "manipulation/ox3DManipulatorMotionListener.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector3.h"
#endif

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <memory>

class QDoubleSpinBox;

namespace Ui {
class TransformationParameters;
} // namespace Ui

namespace kyd {

class EditionFrameWidget;
class TransformationConstraint;
class TransformationManager;
class ViewerApp;
class oxDMIApplication;

// The side panel of the transformation tool: the four modes, the numbers of
// the manipulator (location, angle, factor, and the distance of the last
// drag) and the align steps and options. A value moves the selection at
// once; a typed value becomes one record when it is taken, steps of the
// arrows or the wheel one record 500 ms after the last of them.
// Numbers are relative to each field's "prev" property, its value at the
// last commit. GUI thread only.
class KYD_VIEWER_API TransformationParameters : public QWidget,
                                                public ox::ox3DManipulatorMotionListener,
                                                public kydFrameUpdater {
    Q_OBJECT
public:
    enum Mode : int { Translate = 0, Rotate = 1, Scale = 2, Align = 3, None = 4 };
    enum Pending : int {
        PendingTranslate = 0,
        PendingRotate = 1,
        PendingScale = 2,
        NoPending = 4,
        PendingDistance = 5
    };
    static constexpr int kCommitDelayMs = 500;

    TransformationParameters(ViewerApp* controller, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TransformationParameters() override;

    void setMode(int mode);
    int getMode() const { return mMode; }
    int getPendingCommand() const { return mPendingCommand; }
    const QTimer& getCommitTimer() const { return mTimer; }
    EditionFrameWidget* getEditionFrame() const { return mEditionFrame; }
    Ui::TransformationParameters& form() const { return *mForm; }

    void beginEdit();
    void moveTo(const Wm4::Vector3<float>& target);
    void commitPendingEdit();
    void updateFromGizmo(bool storePrev);
    void setPosition(const Wm4::Vector3<float>& position, bool storePrev);
    void setScaleFactor(const Wm4::Vector3<float>& factor, bool storePrev);
    void updateDistance(bool storePrev);
    void setDistance(bool storePrev, float value);
    void updateUnits();

    // Ctrl+Z and the redo keys in a field: its own typing first, then the
    // model's changes, as they do elsewhere in the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

    void on3DManipulatorMoved(ox::oxGizmoNode* node) override;
    void onFrameUpdate() override;
    void cancelTreatment() override {}

public slots:
    void onUnitsChanged();
    void initializeTransformationParameters();
    void changeNeedUpdateRotateRef();
    void onCommandTriggered();
    void on_movePivotButton_clicked();
    void on_resetPivotButton_clicked();
    void onConstraintStepChanged(int step);
    void updateRotateRef();
    void on_axeXButton_clicked();
    void on_axeYButton_clicked();
    void on_axeZButton_clicked();
    void updateGizmoScale();
    void on_doubleXSpinBox_valueChanged(double value);
    void on_doubleYSpinBox_valueChanged(double value);
    void on_doubleZSpinBox_valueChanged(double value);
    void on_doubleDistanceSpinBox_valueChanged(double value);
    void on_scaleXSpinBox_valueChanged(double value);
    void on_doubleAngleSpinBox_valueChanged(double value);
    void on_translationModeButton_clicked();
    void on_rotationModeButton_clicked();
    void on_selectObjects_clicked();
    void on_flipButton_clicked();
    void on_skipRotationCheckbox_stateChanged(int state);
    void on_offsetSpinBox_valueChanged(double value);
    void on_validConstaintButton_clicked();
    void on_cancelConstraintButton_clicked();
    void on_scaleModeButton_clicked();
    void on_constraintButton_clicked();
    void on_uniformScaleCheck_stateChanged(int state);
    void onActiveIllustrateChanged(IllustrateId current, IllustrateId previous);
    void onTransformationActiveChanged();
    void on_transformationHistoryButton_clicked();
    void onTransformationChanged();
    void onTransformationAdded();
    void onTranslateManipulatorStart() override;
    void onTranslateManipulatorEnd(const ox::oxGenericTransformation<float>& translation) override;

private:
    TransformationManager* manager() const;
    TransformationConstraint* constraint() const;
    // Undoes the pending transformation, or starts an edit.
    void prepareEdit();
    void applyPending(int command);
    void editCoordinate(int index, double value);
    static double prev(const QDoubleSpinBox* field);
    static void setPrev(QDoubleSpinBox* field, double value);
    void showValue(QDoubleSpinBox* field, double value, bool storePrev);

    std::unique_ptr<Ui::TransformationParameters> mForm;
    ViewerApp* mController;
    oxDMIApplication* mApplication;
    QTimer mTimer;
    ox::oxGenericTransformation<float> mPendingTransformation;
    ox::oxGenericTransformation<float> mStartTransformation;
    Wm4::Matrix3<float> mRotationReference = Wm4::Matrix3<float>::IDENTITY;
    int mPendingCommand = NoPending;
    bool mNeedUpdateRotateRef = false;
    // Frames until the gizmo stands on a new selection: it is placed while a
    // frame is drawn, after the frame updaters have run.
    int mFramesBeforeGizmoRead = 0;
    // Frames until the gizmo stands where a change of the view's records
    // put the parts.
    int mFramesBeforeRefresh = 0;
    EditionFrameWidget* mEditionFrame = nullptr;
    Wm4::Vector3<float> mPosition{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> mDragStart{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> mDragEnd{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> mDragAxis{1.0f, 0.0f, 0.0f};
    // The record the last translation drag made, while it is the view's last.
    IllustrateId mDragView = 0;
    int mDragRecord = -1;
    bool mTranslating = false;
    int mMode = None;
};

} // namespace kyd
