#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/mainwindow/GenericContainer.h"

#include "kernel/illustrate/IllustrateId.h"

#include <memory>
#include <vector>

class QPushButton;

namespace Ui {
class TransformationHistoryWidget;
} // namespace Ui

namespace ox {
class oxMovableObject;
} // namespace ox

namespace kyd {

class oxDMIApplication;

// The floating list of the active view's transformation records, one
// checkable button per record below "ORIGINAL" for the untransformed state.
// The checked button is the view's active record; a click makes another one
// active through an undoable command. It never edits the records. GUI
// thread only.
class KYD_VIEWER_API TransformationHistoryWidget : public GenericContainer {
    Q_OBJECT
public:
    TransformationHistoryWidget(oxDMIApplication* application, QWidget* parent = nullptr,
                                Qt::WindowFlags flags = Qt::WindowFlags());
    ~TransformationHistoryWidget() override;

    void addHistoryEntry(int count, int activeIndex, int kind);
    void clearHistoryEntries();

    QPushButton* getInitialButton() const { return mInitialButton; }
    const std::vector<QPushButton*>& getEntries() const { return mEntries; }

public slots:
    void onActiveIllustrateChanged(IllustrateId current, IllustrateId previous);
    void onTransformationChanged();
    void onTransformationAdded();
    void onHistoryItemClicked();
    void onActiveTransformIndexChanged();
    void on_closeButton_clicked();
    void onInitialButtonClicked();

private:
    // Style rules select on the check state: set again after changes.
    void refreshStyle();
    QPushButton* makeButton();
    void insertButton(QPushButton* button);

    std::unique_ptr<Ui::TransformationHistoryWidget> mForm;
    oxDMIApplication* mApplication;
    ox::oxMovableObject* mMovable = nullptr;
    QPushButton* mInitialButton = nullptr;
    std::vector<QPushButton*> mEntries;
};

} // namespace kyd
