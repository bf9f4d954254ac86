#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

namespace Ui {
class MeasurementsWidget;
} // namespace Ui

namespace kyd {

class MeasurementFeatureWidget;
class MeasurementObject;
class MeasurementsSelector;
class ViewerApp;

// The measurement tool's panel: the choice between measuring one feature
// and the distance between two, the two feature rows, the computation modes
// that fit the two features, the distance with its components or the
// details of one feature, and storing or deleting a measurement of the
// active view. Its state lives in the measurement selector; the panel reads
// it and drives it. GUI thread only.
class KYD_VIEWER_API MeasurementsWidget : public QWidget {
    Q_OBJECT
public:
    MeasurementsWidget(ViewerApp* controller, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MeasurementsWidget() override;

    bool isChoosingType() const { return mChoosingType; }
    MeasurementFeatureWidget* getRowA() const { return mRowA; }
    MeasurementFeatureWidget* getRowB() const { return mRowB; }

public slots:
    void on_itemMeasureButton_clicked();
    void on_betweenMeasureButton_clicked();
    void on_computeMode_currentIndexChanged(int index);
    void on_keepMeasureButton_clicked();
    void on_deleteButton_clicked();
    void on_resetButton_clicked();
    void onMeasurementFeatureChanged();
    void updateFeatureAWidget();
    void updateFeatureBWidget();
    void onDistanceComputed();
    void refreshUI();
    void onFeatureProcessing();
    void onFeatureProcessed();
    void onFeatureWidgetSelected();
    void onUnitsChanged();

private:
    MeasurementsSelector* selector() const;
    void fillComputeModes(const MeasurementObject& measurement);

    std::unique_ptr<Ui::MeasurementsWidget> mForm;
    ViewerApp* mController;
    bool mChoosingType = true;
    // The measurement whose distanceComputed reaches onDistanceComputed; a
    // stored one may be deleted under the panel.
    QPointer<MeasurementObject> mTracked;
    MeasurementFeatureWidget* mRowA = nullptr;
    MeasurementFeatureWidget* mRowB = nullptr;
};

} // namespace kyd
