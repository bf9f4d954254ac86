#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/mainwindow/GenericContainer.h"

#include <memory>

namespace Ui {
class IdCardWidget;
}

namespace ox {
class oxMovableObject;
}

namespace kyd {

class oxDMIApplication;

// The frameless, movable window the identity card would float in when it is
// not docked; docking at start-up hides it for good.
class KYD_VIEWER_API IdCardWidget : public GenericContainer {
    Q_OBJECT
public:
    IdCardWidget(oxDMIApplication* application, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~IdCardWidget() override;

    // Where a hosted widget goes.
    QWidget* getMainContent() const;

public slots:
    void onCloseButtonClicked();

private:
    std::unique_ptr<Ui::IdCardWidget> mForm;
    std::unique_ptr<ox::oxMovableObject> mMover;
};

} // namespace kyd
