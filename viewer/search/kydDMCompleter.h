#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/search/AttributesDictionary.h"
#include "kernel/search/kydSearchCompleter.h"

#include <QtWidgets/QListWidget>

#include <memory>
#include <vector>

class QListWidgetItem;

namespace kyd {

class kydDMSearchEngine;
class oxDMIApplication;

// The completer's list: the arrows and Ctrl+A stay with it, whatever the
// application's shortcuts on those keys.
class KYD_VIEWER_API kydCompleterListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit kydCompleterListWidget(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

// The pop-up of the search field: the model's attribute names as indexes
// (":name") while the word at the cursor begins like one, and "and", "or"
// and "not" after a blank that follows a search term. The items belong to
// the completer; the list only shows some of them at a time.
class KYD_VIEWER_API kydDMCompleter : public kydSearchCompleter {
    Q_OBJECT
public:
    kydDMCompleter(oxDMIApplication* application, kydDMSearchEngine* engine, QWidget* parent,
                   Qt::WindowFlags flags);
    ~kydDMCompleter() override;

    void onEditing(QWidget* editor, const QString& text, int cursor) override;
    void giveFocus() override;
    void onMainWidgetMoved(QWidget* editor) override;

    void setModel(const AttributesDictionary::Attributes& model);
    void clearModel();
    QListWidget* getList() const { return mList; }

signals:
    void wordSelected(const QString& word);
    void wordCancelled();

public slots:
    void onEditingFinished();
    void onEditingCancelled();
    void onFocusChanged(QWidget* old, QWidget* now);
    void onItemDoubleClicked(QListWidgetItem* item);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void takeItems();
    void followFocus(bool follow);

    kydDMSearchEngine* mEngine;
    oxDMIApplication* mApplication;
    std::vector<std::unique_ptr<QListWidgetItem>> mAttributeItems;
    std::vector<std::unique_ptr<QListWidgetItem>> mKeywordItems;
    kydCompleterListWidget* mList = nullptr;
    bool mFollowing = false;
};

} // namespace kyd
