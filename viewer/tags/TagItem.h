#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace kyd {

class oxDMIApplication;

// One tag of the selection shown as a rounded button (a pill): a click
// selects every instance of the tag, its close button takes the tag off the
// selected instances.
class KYD_VIEWER_API TagItem : public QWidget {
    Q_OBJECT
public:
    // The application is not owned and must outlive the pill.
    explicit TagItem(oxDMIApplication* application, QWidget* parent = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~TagItem() override;

    // Shows the name as typed and makes the pill as wide as the name needs.
    void setTagName(const QString& name);
    QString getTagName() const;
    QPushButton* getButton() const { return mButton; }
    QPushButton* getRemoveButton() const { return mRemoveButton; }

public slots:
    void on_pushButton_clicked();
    void on_removeButton_clicked();

private:
    oxDMIApplication* mApplication = nullptr;
    QPushButton* mButton = nullptr;
    QLabel* mLabel = nullptr;
    QPushButton* mRemoveButton = nullptr;
};

} // namespace kyd
