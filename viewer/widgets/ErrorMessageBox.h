#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <map>
#include <memory>
#include <vector>

namespace Ui {
class ErrorMessageBox;
}

namespace ox {
class oxMovableObject;
}

namespace kyd {

class KydErrorGroupWidget;

// Collects the messages of one user operation (loading, saving, cache
// handling) and shows them together, grouped by title in ascending order.
// A group keeps the level of its first message. Groups are reused after
// clearMessages.
class KYD_VIEWER_API ErrorMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit ErrorMessageBox(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ErrorMessageBox() override;

    void addMessage(const QString& title, int level, const QString& text);
    bool hasMessages() const;
    void clearMessages();

    // The group of a title, null when none was made.
    KydErrorGroupWidget* getGroup(const QString& title) const;
    // The groups in the box's layout, top to bottom.
    std::vector<KydErrorGroupWidget*> getShownGroups() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::ErrorMessageBox> mForm;
    std::map<QString, std::unique_ptr<KydErrorGroupWidget>> mGroups;
    std::unique_ptr<ox::oxMovableObject> mMover;
};

} // namespace kyd
