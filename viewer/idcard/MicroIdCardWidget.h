#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QWidget>

#include <memory>

namespace Ui {
class MicroIdCardWidget;
}

namespace kyd {

class oxDMIApplication;

// The status bar's one-line summary of the selection: the name of one
// selected instance under the default naming policy, or how many are
// selected; disabled while nothing is.
class KYD_VIEWER_API MicroIdCardWidget : public QWidget {
    Q_OBJECT
public:
    // The application is not owned and must outlive the widget.
    explicit MicroIdCardWidget(oxDMIApplication* application, QWidget* parent = nullptr);
    ~MicroIdCardWidget() override;

    Ui::MicroIdCardWidget& form() const { return *mForm; }

public slots:
    void onSelectionChanged();

private:
    std::unique_ptr<Ui::MicroIdCardWidget> mForm;
    oxDMIApplication* mApplication;
};

} // namespace kyd
