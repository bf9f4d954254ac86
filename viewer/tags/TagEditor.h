#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/illustrate/IllustrateId.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class FlowLayout;
class QCompleter;
class QLineEdit;
class QPushButton;
class QStringListModel;

namespace kyd {

class TagItem;
class oxDMIApplication;

// The tags of the selected instances as pills, a name field that adds a tag
// to the whole selection (completing the view's tag names), and through each
// pill the removal of a tag from the selection and the selection of a tag's
// instances. Every change is one undo step.
class KYD_VIEWER_API TagEditor : public QWidget {
    Q_OBJECT
public:
    explicit TagEditor(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~TagEditor() override;

    // Not owned; must outlive the editor.
    void setApplication(oxDMIApplication* application);

    QLineEdit* getAddTagEdit() const { return mAddTagEdit; }
    QPushButton* getAddTagButton() const { return mAddTagButton; }
    QCompleter* getCompleter() const { return mCompleter.get(); }
    const std::vector<TagItem*>& getTagItems() const { return mTagItems; }
    QWidget* getTagItemFrame() const { return mTagItemFrame; }

public slots:
    void on_addTagButton_clicked();
    void on_addTagEdit_editingFinished();
    void onIllustrateDataChanged(const kyd::IllustrateId& current, const kyd::IllustrateId& previous);
    void onSelectionChanged();
    void updateCompleter();
    void updateTags();
    void setTags(std::vector<QString> names);

private:
    oxDMIApplication* mApplication = nullptr;
    QWidget* mTagItemFrame = nullptr;
    ::FlowLayout* mFlow = nullptr;
    QLineEdit* mAddTagEdit = nullptr;
    QPushButton* mAddTagButton = nullptr;
    std::unique_ptr<QStringListModel> mCompleterModel;
    std::unique_ptr<QCompleter> mCompleter;
    std::vector<TagItem*> mTagItems;
};

} // namespace kyd
