#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QWidget>

class QPushButton;

namespace ox {
class oxComboBox;
} // namespace ox

namespace kyd {

class oxDMIApplication;

// The bar that chooses the manipulator's reference frame and locks it. Every
// bar shows the one state the gizmo manager holds and follows its changes;
// a new bar sets the shared mode back to "Auto".
class KYD_VIEWER_API EditionFrameWidget : public QWidget {
    Q_OBJECT
public:
    EditionFrameWidget(oxDMIApplication* application, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    ox::oxComboBox* comboBox() const { return mCombo; }
    QPushButton* lockButton() const { return mLock; }

public slots:
    void on_editionFrameComboBox_currentIndexChanged(int index);
    void on_lockEditionFrameButton_toggled(bool checked);
    void onFrameModeChanged();

private:
    oxDMIApplication* mApplication;
    ox::oxComboBox* mCombo;
    QPushButton* mLock;
};

} // namespace kyd
