#pragma once

#include "glview/oxGlViewApi.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace ox {

class oxResizableWidget;

// A frameless dialog whose whole content is a resizable border.
class OX_GLVIEW_API oxResizableDialog : public QDialog {
    Q_OBJECT
public:
    explicit oxResizableDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~oxResizableDialog() override;

    void setResizableDialog(QDialog* dialog);
    void setResizableAreas(Qt::DockWidgetAreas areas);
    QWidget* getCentralWidget() const;

private:
    std::unique_ptr<oxResizableWidget> mResizable;
};

} // namespace ox
