#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include <QtWidgets/QWidget>

#include <memory>

namespace Ui {
class MeasurementFeatureWidget;
} // namespace Ui

namespace ox {
class oxSingleFeature;
} // namespace ox

namespace kyd {

class oxDMIApplication;

// One feature of a measurement as a row of the measurement panel: a point
// with its position, a line with its length, an arc with its diameter, a
// whole geometry with its instance's name, or a hint that nothing is picked.
// The row is one checkable button; checking a row that shows a feature
// selects that feature's instance, so that the user can pick on it again.
// Positions and lengths are read in world space, as the instance lies now.
class KYD_VIEWER_API MeasurementFeatureWidget : public QWidget {
    Q_OBJECT
public:
    MeasurementFeatureWidget(oxDMIApplication* application, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~MeasurementFeatureWidget() override;

    // Not referenced: the measurement that shows it holds it.
    void setFeature(const ox::oxSingleFeature* feature, oxDMInstanceId instance);
    const ox::oxSingleFeature* getFeature() const { return mFeature; }
    oxDMInstanceId getInstance() const { return mInstance; }
    void refresh();
    void setSelected(bool selected);
    bool isSelected() const;

signals:
    void selectFeatureWidget();

private slots:
    void on_pushButton_clicked();

private:
    std::unique_ptr<Ui::MeasurementFeatureWidget> mForm;
    const ox::oxSingleFeature* mFeature = nullptr;
    oxDMInstanceId mInstance;
    oxDMIApplication* mApplication;
};

} // namespace kyd
