#pragma once

#include "viewer/KydViewerApi.h"

#include "viewer/mainwindow/GenericDialogContainer.h"

#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace ox {
class oxMovableObject;
}

namespace kyd {

class oxDMIApplication;

// The list of the viewer's keyboard shortcuts in sections, in a resizable
// frameless container. Rows of actions
// take key and text from the registered action, so the list follows the
// actions; it is built at the first show, when every action exists.
class KYD_VIEWER_API ShortcutWidget : public GenericDialogContainer {
    Q_OBJECT
public:
    explicit ShortcutWidget(oxDMIApplication* application, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ShortcutWidget() override;

    // The section titles and rows in order.
    const std::vector<QWidget*>& getRows() const { return mRows; }

public slots:
    void on_closeButton_clicked();
    void on_quitButton_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void fill();
    void addSection(const QString& title);
    void addShortcut(const QString& key, const QString& description);
    void addActionShortcut(const QString& name);
    void fitKeyColumn();

    oxDMIApplication* mApplication = nullptr;
    std::unique_ptr<ox::oxMovableObject> mMover;
    QVBoxLayout* mRowsLayout = nullptr;
    std::vector<QWidget*> mRows;
    std::vector<QLabel*> mKeyLabels;
};

} // namespace kyd
