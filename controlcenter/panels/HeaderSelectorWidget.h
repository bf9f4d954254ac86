#pragma once

#include "controlcenter/KydControlCenterApi.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <memory>

class QListWidget;
class QListWidgetItem;

namespace Ui {
class HeaderSelectorWidget;
}

namespace kyd {

class oxDMIApplication;

// Chooses and orders the columns of a bill-of-materials export: every
// attribute name of the model is listed as available, and the names moved
// to "To be exported" are the columns, in their order.
class KYD_CONTROLCENTER_API HeaderSelectorWidget : public QWidget {
    Q_OBJECT
public:
    explicit HeaderSelectorWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~HeaderSelectorWidget() override;

    // The application whose attribute dictionary fills the lists; not owned.
    void setApplication(oxDMIApplication* application) { mApplication = application; }
    // Shows the names the model knows as the exported columns, each once;
    // emits nothing.
    void setHeaders(const QStringList& names);
    QStringList getHeaders() const;
    // As setHeaders, but a name the model does not list (a stored column
    // of another model) is kept at its place instead of being dropped.
    void showHeaders(const QStringList& names);
    // The same against the model's names as they were read earlier
    // (AllNamesOf), for a widget that shows a refresh it missed.
    void showHeaders(const QStringList& names, const QStringList& modelNames);
    // The attribute names of the model, sorted, each once.
    QStringList getAllNames() const;
    static QStringList AllNamesOf(oxDMIApplication* application);

signals:
    void headersChanged();

public slots:
    void addItems(const QList<QListWidgetItem*>& items);
    void removeItems(const QList<QListWidgetItem*>& items);
    void on_mPushButtonMvSrcToDest_pressed();
    void on_mPushButtonMvDestToSrc_pressed();
    void on_mPushButtonAddAll_pressed();
    void on_mPushButtonClearAll_pressed();
    void on_mPushButtonUp_pressed();
    void on_mPushButtonDown_pressed();
    void on_mListWidgetColumnSrc_itemDoubleClicked(QListWidgetItem* item);
    void on_mListWidgetColumnDest_itemDoubleClicked(QListWidgetItem* item);

private:
    // Every name of the model on offer and none exported, as Clear all
    // leaves them; false without an application.
    bool clearTo(const QStringList& modelNames);
    void moveItems(const QList<QListWidgetItem*>& items, QListWidget* from, QListWidget* to);
    void moveSelection(int offset);

    std::unique_ptr<Ui::HeaderSelectorWidget> mForm;
    oxDMIApplication* mApplication = nullptr;
};

} // namespace kyd
